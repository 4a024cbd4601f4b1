// key_script.h: scripted keys (--keys, --keys-file) and the rule by which the machine sees them.
//
// A script is text: characters as typed, special keys in braces ({Enter}, {F7}, {Up},
// {Shift+F7}, {Ctrl+C}, ...), "{{" for a literal brace, and {After N} before a key to type it
// while the machine runs. Every key becomes the codes a PC keyboard gives: a character code, or
// 0 and a scan code. Control characters other than Tab, Enter, Esc and Backspace are not typed
// as they are (a NUL would read as the first half of an extended key): they are refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

struct ScriptKey {
    uint8_t codes[2];  // one character code, or 0 and a scan code
    uint8_t length;    // 1 or 2
    bool timed;        // written with {After N}: typed while the machine runs
    uint64_t after;    // N of {After N}: passes after the previous key was taken
};

struct KeyScript {
    std::vector<ScriptKey> keys;
};

// Parse script text and append its keys to `script`. On an error (unknown key name, bad number,
// unclosed brace, {After N} with no key after it, a control character) `script` is left as it
// was, the result is false and `error` says what is wrong and where.
bool parse_key_script(std::string_view text, KeyScript& script, std::string& error);
// The same for the text of a file; line breaks in the file only lay it out and type nothing.
// An unreadable file gives an error naming it; positions in errors are those in the file.
bool read_key_script_file(const std::string& path, KeyScript& script, std::string& error);

// Writes down every code the machine takes, with the pass and the read that took it, as a
// script that types them again the same way (KeyScriptPlayer's rule): a key the key hand-over
// waited for as it is, a key the trace hook polled with the {After N} that makes it due at the
// same pass. Replayed with the same images, the machine reads the same keys at the same passes.
struct KeyRecorder {
    std::string text;          // the script so far
    uint64_t taken_pass = 0;   // pass at which the previous key was taken (its last code read)

    void take(int code, uint64_t pass, bool polled);

private:
    uint8_t codes_[2] = {};
    int have_ = 0;              // codes of the key being read so far
    bool first_polled_ = false;
    uint64_t first_pass_ = 0;
};

// One character of UTF-8 text at `at`: its code point, with `at` moved past it; -1 (and `at`
// unmoved) when the bytes there are not UTF-8: a stray or missing continuation byte, an overlong
// form, a UTF-16 surrogate, a code point past U+10FFFF, or nothing left. Key scripts and the web
// page's key values are read with it.
long decode_utf8(std::string_view text, std::size_t& at);

// The script text that types one key (its one or two codes): the character itself, "{{" for a
// brace, or the key's name in braces. Empty for codes no script can write.
std::string key_script_text(const uint8_t* codes, int length);

// Hands out a script's codes, one per read, by the two ways the machine reads keys:
// - the key hand-over waits for a key (take_waited): it gets the next key of the script at
//   once, whatever {After} says;
// - the trace hook polls (take_polled): it sees only a timed key, and only from the pass at
//   which it is due: N passes after the pass at which the previous key was taken (pass 0 for
//   the first key). A key whose first code was read has its second waiting for either read.
// Passes are the machine's count of executed instructions, given by the caller.
struct KeyScriptPlayer {
    KeyScript script;
    std::size_t next_key = 0;    // index of the key being typed
    uint8_t next_code = 0;       // codes of that key already read
    uint64_t taken_pass = 0;     // pass at which the previous key was taken

    int take_waited(uint64_t pass);   // -1 when the script is used up
    int take_polled(uint64_t pass);   // -1 when no script key is waiting
    bool used_up() const { return next_key >= script.keys.size(); }

private:
    int take(uint64_t pass);
};
