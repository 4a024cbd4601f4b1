// key_script_test.cpp: parsing key scripts, and when the machine's two key reads see their keys.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/backends.h"
#include "platform/key_script.h"

namespace {

// The codes a script gives, flattened in reading order, for comparing with a PC's codes.
std::vector<int> codes_of(const KeyScript& script) {
    std::vector<int> codes;
    for (const ScriptKey& key : script.keys)
        for (int i = 0; i < key.length; ++i) codes.push_back(key.codes[i]);
    return codes;
}

struct ParseCase {
    const char* text;
    std::vector<int> codes;
};

TEST(KeyScriptParse, EveryKeyNameGivesThePcCodes) {
    const ParseCase cases[] = {
        {"{Enter}", {0x0D}},     {"{Tab}", {0x09}},      {"{Esc}", {0x1B}},
        {"{Backspace}", {0x08}},
        {"{F1}", {0, 0x3B}},     {"{F2}", {0, 0x3C}},    {"{F3}", {0, 0x3D}},
        {"{F4}", {0, 0x3E}},     {"{F5}", {0, 0x3F}},    {"{F6}", {0, 0x40}},
        {"{F7}", {0, 0x41}},     {"{F8}", {0, 0x42}},    {"{F9}", {0, 0x43}},
        {"{F10}", {0, 0x44}},    {"{Home}", {0, 0x47}},  {"{Up}", {0, 0x48}},
        {"{PgUp}", {0, 0x49}},   {"{Left}", {0, 0x4B}},  {"{Right}", {0, 0x4D}},
        {"{End}", {0, 0x4F}},    {"{Down}", {0, 0x50}},  {"{PgDn}", {0, 0x51}},
        {"{Ins}", {0, 0x52}},    {"{Del}", {0, 0x53}},
        // Characters are their own codes, including those that name nothing special.
        {"aZ 9q", {'a', 'Z', ' ', '9', 'q'}},
        {"}", {'}'}},                          // a closing brace alone is just a character
        {"{{", {'{'}},                         // the brace itself
        {"{{Enter}", {'{', 'E', 'n', 't', 'e', 'r', '}'}},  // "{{" is taken first
        {"x{F7}y{Enter}", {'x', 0, 0x41, 'y', 0x0D}},
        {"{enter}{f10}{PGDN}", {0x0D, 0, 0x44, 0, 0x51}},  // names in any case
        {"\xC3\xA9", {0xE9}},                  // UTF-8 e-acute: its Latin-1 code
        {"", {}},
        // Keys with a modifier, as a PC gives them.
        {"{Shift+F1}{Shift+F7}{shift+f10}", {0, 0x54, 0, 0x5A, 0, 0x5D}},
        {"{Ctrl+F1}{Ctrl+F10}{Alt+F1}{Alt+F10}", {0, 0x5E, 0, 0x67, 0, 0x68, 0, 0x71}},
        {"{Ctrl+Left}{Ctrl+Right}{Ctrl+End}{Ctrl+PgDn}{Ctrl+Home}{Ctrl+PgUp}",
         {0, 0x73, 0, 0x74, 0, 0x75, 0, 0x76, 0, 0x77, 0, 0x84}},
        {"{Ctrl+A}{ctrl+c}{Ctrl+Z}", {1, 3, 26}},
        // The four control characters that are keys of their own may be typed as they are.
        {"a\tb\rc\x1B\x08", {'a', 0x09, 'b', 0x0D, 'c', 0x1B, 0x08}},
    };
    for (const ParseCase& c : cases) {
        KeyScript script;
        std::string error;
        ASSERT_TRUE(parse_key_script(c.text, script, error)) << c.text << ": " << error;
        EXPECT_EQ(codes_of(script), c.codes) << c.text;
        for (const ScriptKey& key : script.keys) EXPECT_FALSE(key.timed) << c.text;
    }
}

TEST(KeyScriptParse, AfterTimesTheKeyThatFollowsOnly) {
    KeyScript script;
    std::string error;
    ASSERT_TRUE(parse_key_script("{F7}{After 1000}q{after 0}{End}{After 18446744073709551615}x",
                                 script, error))
        << error;
    ASSERT_EQ(script.keys.size(), 4u);
    EXPECT_FALSE(script.keys[0].timed);
    EXPECT_TRUE(script.keys[1].timed);
    EXPECT_EQ(script.keys[1].after, 1000u);
    EXPECT_EQ(script.keys[1].codes[0], 'q');
    EXPECT_TRUE(script.keys[2].timed);
    EXPECT_EQ(script.keys[2].after, 0u);
    EXPECT_EQ(script.keys[2].length, 2);
    EXPECT_EQ(script.keys[2].codes[1], 0x4F);
    EXPECT_EQ(script.keys[3].after, UINT64_MAX);
}

struct ErrorCase {
    const char* text;
    const char* names;  // what the message must point at
};

TEST(KeyScriptParse, ErrorsSayWhatIsWrongAndLeaveTheScriptAlone) {
    const ErrorCase cases[] = {
        {"ab{Foo}", "{Foo}"},
        {"{}", "{}"},
        {"{F11}", "{F11}"},
        {"{After x}q", "{After x}"},
        {"{After}q", "{After}"},
        {"{After -1}q", "{After -1}"},
        {"{After 1.5}q", "{After 1.5}"},
        {"{After 18446744073709551616}q", "{After 18446744073709551616}"},  // 2^64
        {"{Enter", "unclosed"},
        {"ab{", "unclosed"},
        {"{Ent{Enter}", "unclosed"},
        {"\xC3\xA9{Enter", "unclosed '{' in key script at byte offset 2"},  // after an e-acute
        {"q{After 5}", "{After 5}"},
        {"{After 5}{After 6}x", "{After 6}"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},  // the euro sign: no PC key gives it
        {"a\xFF", "UTF-8"},
        {"ab\xFF", "not UTF-8 text at byte offset 2"},
        {"{Shift+F11}", "{Shift+F11}"},
        {"{Shift+F0}", "{Shift+F0}"},
        {"{Ctrl+F01}", "{Ctrl+F01}"},
        {"{Ctrl+1}", "{Ctrl+1}"},
        {"{Alt+A}", "{Alt+A}"},
        // Other control characters are refused where they stand: a NUL would be read as the
        // first half of an extended key, so "Hello\0OWorld" pressed End.
        {"Hello\0OWorld", "control character 0x00 at byte offset 5"},
        {"\x01", "control character 0x01 at byte offset 0"},
        {"line\nbreak", "control character 0x0A at byte offset 4"},
        {"ab\x7F", "control character 0x7F at byte offset 2"},
        {"\xC2\x85", "control character 0x85 at byte offset 0"},
        {"{Enter}\x1F", "control character 0x1F at byte offset 7"},
    };
    for (const ErrorCase& c : cases) {
        KeyScript script;
        std::string error;
        ASSERT_TRUE(parse_key_script("ok", script, error));
        const std::string text = c.text[0] == 'H' ? std::string(c.text, 12) : std::string(c.text);
        EXPECT_FALSE(parse_key_script(text, script, error)) << c.text;
        EXPECT_NE(error.find(c.names), std::string::npos) << c.text << " gave: " << error;
        EXPECT_EQ(codes_of(script), (std::vector<int>{'o', 'k'})) << c.text;
    }
}

TEST(KeyScriptFile, ReadsTheSameSyntaxWithLineBreaksIgnored) {
    const std::string path = testing::TempDir() + "keys_test.txt";
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("ab{Enter}\r\n{After 7}{F8}\n", f);
    std::fclose(f);
    KeyScript script;
    std::string error;
    ASSERT_TRUE(read_key_script_file(path, script, error)) << error;
    EXPECT_EQ(codes_of(script), (std::vector<int>{'a', 'b', 0x0D, 0, 0x42}));
    EXPECT_TRUE(script.keys[3].timed);
    EXPECT_EQ(script.keys[3].after, 7u);

    f = std::fopen(path.c_str(), "w");
    std::fputs("{Bogus}", f);
    std::fclose(f);
    EXPECT_FALSE(read_key_script_file(path, script, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("{Bogus}"), std::string::npos) << error;
    std::remove(path.c_str());
}

// A message points at the byte of the file, line breaks counted.
TEST(KeyScriptFile, ErrorPositionsAreThoseOfTheFile) {
    const std::string path = testing::TempDir() + "keys_offsets.txt";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite("ab\r\ncd\0e", 1, 8, f);
    std::fclose(f);
    KeyScript script;
    std::string error;
    EXPECT_FALSE(read_key_script_file(path, script, error));
    EXPECT_NE(error.find("control character 0x00 at byte offset 6"), std::string::npos) << error;
    std::remove(path.c_str());
}

// Every key a window can give has a script text that types it again: what --record-keys
// writes. Codes no key gives (a lone NUL, other control codes) have none.
TEST(KeyScriptText, TypesTheSameCodesBack) {
    std::vector<std::vector<uint8_t>> keys;
    for (int code = 1; code < 256; ++code) keys.push_back({uint8_t(code)});
    for (int scan = 0; scan < 256; ++scan) keys.push_back({0, uint8_t(scan)});
    int written = 0;
    for (const std::vector<uint8_t>& key : keys) {
        const std::string text = key_script_text(key.data(), int(key.size()));
        if (text.empty()) continue;
        ++written;
        KeyScript script;
        std::string error;
        ASSERT_TRUE(parse_key_script(text, script, error)) << text << ": " << error;
        EXPECT_EQ(codes_of(script), std::vector<int>(key.begin(), key.end())) << text;
    }
    // 26 Ctrl letters, Esc, 95 printable ASCII, 96 Latin-1; 20 named scan codes, 30 with a
    // modifier and F1-F10, 6 with Ctrl.
    EXPECT_EQ(written, 26 + 1 + 95 + 96 + 10 + 10 + 30 + 6);
    for (const std::vector<uint8_t>& none :
         std::vector<std::vector<uint8_t>>{{0x1C}, {0x7F}, {0x85}, {0, 0x45}, {0, 0x3A}})
        EXPECT_EQ(key_script_text(none.data(), int(none.size())), "") << int(none.back());
}

TEST(KeyScriptFile, UnreadableFileIsNamed) {
    for (const std::string& path : {std::string("/nonexistent/keys.txt"), testing::TempDir()}) {
        KeyScript script;
        std::string error;
        EXPECT_FALSE(read_key_script_file(path, script, error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

KeyScriptPlayer player_for(const char* text) {
    KeyScriptPlayer player;
    std::string error;
    EXPECT_TRUE(parse_key_script(text, player.script, error)) << error;
    return player;
}

TEST(KeyScriptPlayer, HandOverTakesKeysInOrderAndThePollSeesNoPlainKey) {
    KeyScriptPlayer p = player_for("a{F7}{Enter}");
    EXPECT_EQ(p.take_polled(100), -1);  // the trace hook never eats a plain script key
    EXPECT_EQ(p.take_waited(100), 'a');
    EXPECT_EQ(p.take_polled(5000), -1);
    EXPECT_EQ(p.take_waited(100), 0);   // an extended key is two reads
    EXPECT_EQ(p.take_waited(100), 0x41);
    EXPECT_EQ(p.take_waited(100), 0x0D);
    EXPECT_TRUE(p.used_up());
    EXPECT_EQ(p.take_waited(100), -1);
    EXPECT_EQ(p.take_polled(100), -1);
}

TEST(KeyScriptPlayer, TimedKeyIsDueNPassesAfterThePreviousKeyWasTaken) {
    KeyScriptPlayer p = player_for("{F7}{After 1000}q");
    EXPECT_EQ(p.take_waited(5), 0);
    EXPECT_EQ(p.take_waited(5), 0x41);  // F7 taken at pass 5
    EXPECT_EQ(p.take_polled(6), -1);
    EXPECT_EQ(p.take_polled(1004), -1);
    EXPECT_EQ(p.take_polled(1005), 'q');
    EXPECT_EQ(p.take_polled(1006), -1);
    EXPECT_EQ(p.take_waited(1006), -1);
}

TEST(KeyScriptPlayer, FirstTimedKeyCountsFromPassZero) {
    KeyScriptPlayer p = player_for("{After 10}x{After 5}y");
    EXPECT_EQ(p.take_polled(9), -1);
    EXPECT_EQ(p.take_polled(12), 'x');  // polled late: taken at pass 12
    EXPECT_EQ(p.take_polled(16), -1);   // so y is due at 17, not 15
    EXPECT_EQ(p.take_polled(17), 'y');
}

TEST(KeyScriptPlayer, HandOverReachedFirstTakesATimedKeyAtOnce) {
    KeyScriptPlayer p = player_for("{After 1000}q{After 3}r");
    EXPECT_EQ(p.take_waited(2), 'q');
    EXPECT_EQ(p.take_polled(4), -1);
    EXPECT_EQ(p.take_polled(5), 'r');  // three passes after q was taken at pass 2
}

TEST(KeyScriptPlayer, PlainKeyHoldsBackTheTimedKeyBehindIt) {
    KeyScriptPlayer p = player_for("a{After 0}b");
    EXPECT_EQ(p.take_polled(50), -1);
    EXPECT_EQ(p.take_waited(50), 'a');
    EXPECT_EQ(p.take_polled(50), 'b');
}

TEST(KeyScriptPlayer, SecondCodeOfAStartedKeyWaitsForEitherRead) {
    KeyScriptPlayer p = player_for("{After 2}{F8}{After 2}{End}");
    EXPECT_EQ(p.take_polled(2), 0);
    EXPECT_EQ(p.take_polled(3), 0x42);  // the next pass's poll reads the scan code
    EXPECT_EQ(p.take_polled(4), -1);    // End is due two passes after F8 was taken at 3
    EXPECT_EQ(p.take_polled(5), 0);
    EXPECT_EQ(p.take_waited(5), 0x4F);  // the hand-over reads the rest of a started key
    EXPECT_TRUE(p.used_up());
}

TEST(HeadlessPlatform, KeysFollowThePassCountTheyAreGiven) {
    KeyScript keys;
    std::string error;
    ASSERT_TRUE(parse_key_script("{After 3}q{Up}", keys, error));
    auto host = make_headless_platform(keys);
    std::string message = "stale";
    EXPECT_EQ(host->open_graphics(message), 0);
    EXPECT_TRUE(message.empty());
    EXPECT_EQ(host->poll_key(2), -1);
    EXPECT_EQ(host->poll_key(3), 'q');
    EXPECT_EQ(host->poll_key(3), -1);
    EXPECT_EQ(host->wait_key(3), 0);
    EXPECT_EQ(host->wait_key(3), 0x48);
    EXPECT_EQ(host->wait_key(3), -1);  // used up: the run ends as End would end it
    EXPECT_FALSE(host->quit_requested());
}

}  // namespace

namespace {

// One read the machine made: the pass, whether the trace hook polled (or the hand-over
// waited), and the code it got (-1: none).
struct Read {
    uint64_t pass;
    bool polled;
    int code;
};

// Recording the reads of a run and playing the record back gives every read the same code:
// waited keys as they are, polled ones timed from the key before, an extended key split
// between a poll and a wait, a brace, text.
TEST(KeyRecorder, ItsScriptGivesEveryReadTheSameCode) {
    const std::vector<Read> reads = {
        {0, false, 'H'},  {0, false, '{'},  {10, true, -1},  {12, true, 'q'},
        {12, false, 0},   {12, false, 0x41},                       // F7 at the hand-over
        {20, true, -1},   {25, true, 0},    {26, true, 0x5A},      // Shift+F7, both polled
        {40, true, 0},    {40, false, 0x3B},                       // F1: polled, then waited
        {41, true, -1},   {90, false, 0xE9}, {95, true, 1},         // e-acute, Ctrl+A polled
    };
    KeyRecorder recorder;
    for (const Read& r : reads) recorder.take(r.code, r.pass, r.polled);
    EXPECT_EQ(recorder.text, "H{{{After 12}q{F7}{After 13}{Shift+F7}{After 14}{F1}\xC3\xA9{After 5}{Ctrl+A}");

    KeyScriptPlayer player;
    std::string error;
    ASSERT_TRUE(parse_key_script(recorder.text, player.script, error)) << error;
    for (const Read& r : reads) {
        const int got = r.polled ? player.take_polled(r.pass) : player.take_waited(r.pass);
        EXPECT_EQ(got, r.code) << "pass " << r.pass;
    }
    EXPECT_TRUE(player.used_up());
}

}  // namespace
