// key_script.cpp: parsing key scripts, and handing their codes to the machine's two key reads.
#include "platform/key_script.h"

#include <cctype>
#include <cstdio>

#include "platform/pc_keys.h"
#include "files/whole_file.h"
#include "quoted.h"
#include "text.h"

namespace {

// A script names the keys of pc_keys.h in braces ({Enter}, {F7}, {Ctrl+Left}), F1..F10 with a
// modifier ({Shift+F7}) and Ctrl with a letter ({Ctrl+C}: the control codes 1 to 26).
constexpr std::string_view kCtrl = "Ctrl+";
constexpr uint8_t kCtrlLetterCodes = 26;

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Characters a script types as they are written. Of the control characters only these four:
// any other (a NUL above all, which a key read takes for the first half of an extended key)
// is refused, so that stray bytes in a key file cannot press keys nobody wrote.
bool typed_as_written(long cp) {
    if (cp == kKeyTab || cp == kKeyEnter || cp == kKeyEsc || cp == kKeyBackspace) return true;
    return !(cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0));
}

// "{After N}": N a decimal number of passes, 0 to 2^64 - 1. Returns false for a bad number.
bool parse_passes(std::string_view digits, uint64_t& n) {
    if (digits.empty()) return false;
    n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        const uint64_t d = uint64_t(c - '0');
        if (n > (UINT64_MAX - d) / 10) return false;
        n = n * 10 + d;
    }
    return true;
}

// Whether `name` starts with `prefix` (in any case) and goes on past it.
bool has_prefix(std::string_view name, std::string_view prefix) {
    return name.size() > prefix.size() && same_name(name.substr(0, prefix.size()), prefix);
}

// The codes of a key name, as a PC gives them: false for a name no key has.
bool key_by_name(std::string_view name, uint8_t& first, uint8_t& second) {
    for (const PcKeyCodes& k : kPcKeys) {
        if (!same_name(name, k.name)) continue;
        first = k.first;
        second = k.second;
        return true;
    }
    if (has_prefix(name, kCtrl))
        for (const PcKeyCodes& k : kPcKeys) {
            if (k.ctrl_second == 0 || !same_name(name.substr(kCtrl.size()), k.name)) continue;
            first = 0;
            second = k.ctrl_second;
            return true;
        }
    for (const PcFunctionBank& bank : kPcFunctionBanks) {
        if (!has_prefix(name, bank.name) || name[bank.name.size()] != '+') continue;
        const std::string_view key = name.substr(bank.name.size() + 1);
        uint64_t f = 0;
        if (key.size() < 2 || std::toupper(static_cast<unsigned char>(key[0])) != 'F' ||
            key[1] == '0' || !parse_passes(key.substr(1), f) || f < 1 || f > 10)
            continue;
        first = 0;
        second = uint8_t(bank.f1 + f - 1);
        return true;
    }
    if (name.size() == kCtrl.size() + 1 && has_prefix(name, kCtrl) &&
        std::isalpha(static_cast<unsigned char>(name.back()))) {
        first = pc_ctrl_letter_code(name.back());
        second = 0;
        return true;
    }
    return false;
}

// The keys of a script as it is read, and what an {After N} left for the key after it.
struct ScriptReader {
    // Where each byte of the text stood in what the user wrote (a key file with its line
    // breaks), for messages; null when the text is what was written.
    const std::vector<std::size_t>* origin = nullptr;
    std::vector<ScriptKey> keys;
    bool timed = false;      // an {After N} is waiting for its key
    uint64_t after = 0;
    std::string after_text;  // as written, for the message when no key follows

    void add(uint8_t first, uint8_t second, uint8_t length) {
        keys.push_back(ScriptKey{{first, second}, length, timed, timed ? after : 0});
        timed = false;
    }
    bool plain_character(std::string_view text, std::size_t& at, std::string& error);
    bool brace_token(std::string_view text, std::size_t& at, std::string& error);
    std::size_t offset(std::size_t at) const { return origin ? (*origin)[at] : at; }
};

// One character typed as it is written: UTF-8, with a code a PC keyboard can give.
bool ScriptReader::plain_character(std::string_view text, std::size_t& at, std::string& error) {
    const std::size_t start = at;
    const long cp = decode_utf8(text, at);
    if (cp < 0) {
        error = "key script is not UTF-8 text at byte offset " + std::to_string(offset(start));
        return false;
    }
    if (!typed_as_written(cp)) {
        char code[24];
        std::snprintf(code, sizeof code, "0x%02lX", cp);
        error = std::string("control character ") + code + " at byte offset " +
                std::to_string(offset(start)) +
                " of the key script (special keys are written in braces, such as {Enter})";
        return false;
    }
    if (cp > 0xFF) {
        error = "character " + quoted_name(text.substr(start, at - start)) + " has no PC key code";
        return false;
    }
    add(uint8_t(cp), 0, 1);
    return true;
}

// What starts with a brace at `at`: "{{", a key name, or {After N}.
bool ScriptReader::brace_token(std::string_view text, std::size_t& at, std::string& error) {
    if (at + 1 < text.size() && text[at + 1] == '{') {  // "{{": the brace itself
        add('{', 0, 1);
        at += 2;
        return true;
    }
    const std::size_t close = text.find('}', at);
    const std::size_t reopen = text.find('{', at + 1);
    if (close == std::string_view::npos || reopen < close) {
        error = "unclosed '{' in key script at byte offset " + std::to_string(offset(at));
        return false;
    }
    const std::string_view written = text.substr(at, close + 1 - at);
    // Inside the braces spaces lay the name out ({ After 50 }); any other blank is part of it.
    const std::string_view inside = trim(text.substr(at + 1, close - at - 1), " ");
    at = close + 1;

    if (inside.size() >= 5 && same_name(inside.substr(0, 5), "After") &&
        (inside.size() == 5 || inside[5] == ' ')) {
        if (timed) {
            error = quoted_name(after_text) + " is followed by " + quoted_name(written) +
                    ", not by a key";
            return false;
        }
        if (!parse_passes(trim(inside.substr(5), " "), after)) {
            error = "bad number of passes in " + quoted_name(written) +
                    " (a whole number from 0 is needed)";
            return false;
        }
        timed = true;
        after_text = written;
        return true;
    }
    uint8_t first = 0, second = 0;
    if (!key_by_name(inside, first, second)) {
        error = "unknown key name " + quoted_name(written) + " in key script";
        return false;
    }
    if (first != 0) add(first, 0, 1);
    else add(0, second, 2);
    return true;
}

bool parse_script(std::string_view text, const std::vector<std::size_t>* origin,
                  KeyScript& script, std::string& error) {
    ScriptReader reader;
    reader.origin = origin;
    for (std::size_t at = 0; at < text.size();) {
        const bool read = text[at] == '{' ? reader.brace_token(text, at, error)
                                          : reader.plain_character(text, at, error);
        if (!read) return false;
    }
    if (reader.timed) {
        error = quoted_name(reader.after_text) + " at the end of the key script is not followed by a key";
        return false;
    }
    script.keys.insert(script.keys.end(), reader.keys.begin(), reader.keys.end());
    return true;
}

}  // namespace

long decode_utf8(std::string_view text, std::size_t& at) {
    if (at >= text.size()) return -1;
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t extra;
    if (lead < 0x80) extra = 0;
    else if (lead >= 0xC2 && lead < 0xE0) extra = 1;
    else if (lead >= 0xE0 && lead < 0xF0) extra = 2;
    else if (lead >= 0xF0 && lead < 0xF5) extra = 3;
    else return -1;
    if (at + extra >= text.size()) return -1;
    long cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto b = static_cast<unsigned char>(text[at + i]);
        if ((b & 0xC0) != 0x80) return -1;
        cp = cp << 6 | (b & 0x3F);
    }
    constexpr long kSmallest[] = {0, 0x80, 0x800, 0x10000};  // by extra bytes; below is overlong
    if (cp < kSmallest[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return -1;
    at += 1 + extra;
    return cp;
}

bool parse_key_script(std::string_view text, KeyScript& script, std::string& error) {
    return parse_script(text, nullptr, script, error);
}

bool read_key_script_file(const std::string& path, KeyScript& script, std::string& error) {
    // Far more keys than anyone types; a file that goes on past it (/dev/zero, a pipe that
    // never ends) is refused instead of being read for ever.
    constexpr std::size_t kLongestKeyFile = 1 << 20;
    std::string text, reason;
    if (!read_file_start(path, kLongestKeyFile + 1, text, reason)) {
        error = "cannot read key file " + quoted_name(path) + ": " + reason;
        return false;
    }
    if (text.size() > kLongestKeyFile) {
        error = "key file " + quoted_name(path) + " is longer than 1 MB";
        return false;
    }
    std::string laid_out;
    std::vector<std::size_t> origin;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') continue;
        laid_out += text[i];
        origin.push_back(i);
    }
    std::string detail;
    if (!parse_script(laid_out, &origin, script, detail)) {
        error = "key file " + quoted_name(path) + ": " + detail;
        return false;
    }
    return true;
}

int KeyScriptPlayer::take(uint64_t pass) {
    const ScriptKey& key = script.keys[next_key];
    const int code = key.codes[next_code++];
    if (next_code == key.length) {
        ++next_key;
        next_code = 0;
        taken_pass = pass;
    }
    return code;
}

int KeyScriptPlayer::take_waited(uint64_t pass) {
    if (used_up()) return -1;
    return take(pass);
}

int KeyScriptPlayer::take_polled(uint64_t pass) {
    if (used_up()) return -1;
    const ScriptKey& key = script.keys[next_key];
    const bool started = next_code > 0;  // its second code is in the keyboard buffer already
    if (started || (key.timed && pass >= taken_pass && pass - taken_pass >= key.after))
        return take(pass);
    return -1;
}

namespace {

std::string braced(std::string_view name) {
    std::string text(1, '{');
    text.append(name);
    text.push_back('}');
    return text;
}

}  // namespace

std::string key_script_text(const uint8_t* codes, int length) {
    if (length == 2 && codes[0] == 0) {
        const uint8_t scan = codes[1];
        for (const PcKeyCodes& k : kPcKeys) {
            if (k.first == 0 && k.second == scan) return braced(k.name);
            if (k.ctrl_second != 0 && k.ctrl_second == scan)
                return braced(std::string(kCtrl) + std::string(k.name));
        }
        for (const PcFunctionBank& bank : kPcFunctionBanks)
            if (scan >= bank.f1 && scan < bank.f1 + 10)
                return braced(std::string(bank.name) + "+F" + std::to_string(scan - bank.f1 + 1));
        return {};
    }
    if (length != 1) return {};
    const uint8_t code = codes[0];
    for (const PcKeyCodes& k : kPcKeys)
        if (k.first == code) return braced(k.name);
    if (code >= 1 && code <= kCtrlLetterCodes)
        return braced(std::string(kCtrl) + char('A' + code - 1));
    if (code == '{') return "{{";
    if (!typed_as_written(code)) return {};
    if (code < 0x80) return std::string(1, char(code));
    return {char(0xC0 | code >> 6), char(0x80 | (code & 0x3F))};  // Latin-1 as UTF-8
}

void KeyRecorder::take(int code, uint64_t pass, bool polled) {
    if (code < 0) return;
    if (have_ == 0) {
        first_polled_ = polled;
        first_pass_ = pass;
    }
    codes_[have_++] = uint8_t(code);
    if (codes_[0] == 0 && have_ < 2) return;  // an extended key: its scan code is next
    if (first_polled_) text += "{After " + std::to_string(first_pass_ - taken_pass) + "}";
    text += key_script_text(codes_, have_);
    taken_pass = pass;
    have_ = 0;
}
