// web_keys_test.cpp: browser key values become the codes a PC keyboard gives, and the keys the
// machine has no use for stay with the browser.
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/key_script.h"
#include "support/not_utf8.h"
#include "web_keys.h"

namespace {

struct DomCase {
    const char* key;
    DomModifiers held;
    std::vector<int> codes;
};

constexpr DomModifiers kNone{};
constexpr DomModifiers kCtrl{.ctrl = true};
constexpr DomModifiers kAlt{.alt = true};
constexpr DomModifiers kShift{.shift = true};
constexpr DomModifiers kCtrlAlt{.ctrl = true, .alt = true};

std::string described(const DomCase& c) {
    return std::string(c.key) + (c.held.ctrl ? " +Ctrl" : "") + (c.held.alt ? " +Alt" : "") +
           (c.held.shift ? " +Shift" : "");
}

TEST(WebKeys, KeyValuesGiveThePcCodes) {
    const DomCase cases[] = {
        {"Enter", kNone, {0x0D}},   {"Tab", kNone, {0x09}},
        {"Escape", kNone, {0x1B}},  {"Esc", kNone, {0x1B}},  // older browsers
        {"Backspace", kNone, {0x08}},
        {"F1", kNone, {0, 0x3B}},   {"F2", kNone, {0, 0x3C}},
        {"F3", kNone, {0, 0x3D}},   {"F5", kNone, {0, 0x3F}},
        {"F7", kNone, {0, 0x41}},   {"F10", kNone, {0, 0x44}},
        {"Home", kNone, {0, 0x47}}, {"ArrowUp", kNone, {0, 0x48}},
        {"PageUp", kNone, {0, 0x49}}, {"ArrowLeft", kNone, {0, 0x4B}},
        {"ArrowRight", kNone, {0, 0x4D}}, {"End", kNone, {0, 0x4F}},
        {"ArrowDown", kNone, {0, 0x50}}, {"PageDown", kNone, {0, 0x51}},
        {"Insert", kNone, {0, 0x52}}, {"Delete", kNone, {0, 0x53}},
        // Characters: their Latin-1 code, shifted or not.
        {"a", kNone, {'a'}},        {"H", kNone, {'H'}},
        {" ", kNone, {' '}},        {"{", kNone, {'{'}},
        {"\xC3\xA9", kNone, {0xE9}},  // e-acute, two bytes of UTF-8
        {"\xC3\xA9", kCtrlAlt, {0xE9}},    // typed with AltGr, which is Ctrl+Alt
        // Ctrl+letter: the control codes 1 to 26, shifted or not.
        {"a", kCtrl, {1}},           {"Z", kCtrl, {26}},
        {"c", kCtrl, {3}},
        // F1..F10 with a modifier have scan codes of their own, as in the window; of several,
        // Alt counts before Ctrl and Ctrl before Shift.
        {"F1", kShift, {0, 0x54}},         {"F7", kShift, {0, 0x5A}},
        {"F1", kCtrl, {0, 0x5E}},          {"F10", kCtrl, {0, 0x67}},
        {"F3", kAlt, {0, 0x6A}},           {"F1", kCtrlAlt, {0, 0x68}},
        // The cursor block with Ctrl; the keys Ctrl leaves alone, and Ctrl with Alt, are plain.
        {"ArrowLeft", kCtrl, {0, 0x73}},   {"ArrowRight", kCtrl, {0, 0x74}},
        {"End", kCtrl, {0, 0x75}},         {"PageDown", kCtrl, {0, 0x76}},
        {"Home", kCtrl, {0, 0x77}},        {"PageUp", kCtrl, {0, 0x84}},
        {"ArrowUp", kCtrl, {0, 0x48}},     {"Delete", kCtrl, {0, 0x53}},
        {"ArrowLeft", kCtrlAlt, {0, 0x4B}},
        {"A", kShift, {'A'}},              // Shift alone changes only the character
    };
    for (const DomCase& c : cases) {
        uint8_t codes[2] = {0xEE, 0xEE};
        const int n = pc_codes_for_dom_key(c.key, c.held, codes);
        EXPECT_EQ(std::vector<int>(codes, codes + n), c.codes) << described(c);
    }
}

TEST(WebKeys, KeysTheMachineDoesNotUseStayWithTheBrowser) {
    // The page leaves these to the browser: F11 full screen, F12 its tools, modifiers alone,
    // dead keys, characters no PC code has, Ctrl with anything but a letter, names it never
    // heard of, and text that is not one character.
    const DomCase cases[] = {
        {"F11", kNone, {}},        {"F12", kNone, {}},
        {"Shift", kNone, {}},      {"Control", kNone, {}},
        {"Dead", kNone, {}},       {"\xE2\x82\xAC", kNone, {}},  // euro sign
        {"1", kCtrl, {}},          {"Unidentified", kNone, {}},
        {"", kNone, {}},           {"ab", kNone, {}},
        {"\xC3", kNone, {}},       // a UTF-8 lead byte alone
        {"\xC2\x85", kNone, {}},   // a C1 control character: never text
        {"F01", kNone, {}},        {"F0", kNone, {}},
    };
    for (const DomCase& c : cases) {
        uint8_t codes[2];
        EXPECT_EQ(pc_codes_for_dom_key(c.key, c.held, codes), 0) << described(c);
    }
}

// A key value and a key script read UTF-8 alike: what the script refuses as not UTF-8, the
// page types nothing for. Overlong forms of a letter would otherwise type the letter.
TEST(WebKeys, BytesThatAreNotUtf8AreRefusedAsInAKeyScript) {
    std::vector<const char*> cases(std::begin(kNotUtf8), std::end(kNotUtf8));
    cases.push_back("\xC3\x41");  // a lead byte followed by a letter: one key value, not UTF-8
    for (const char* bytes : cases) {
        KeyScript script;
        std::string error;
        const std::string shown = testing::PrintToString(std::string(bytes));
        EXPECT_FALSE(parse_key_script(bytes, script, error)) << shown;
        EXPECT_NE(error.find("not UTF-8"), std::string::npos) << shown << ": " << error;
        uint8_t codes[2];
        EXPECT_EQ(pc_codes_for_dom_key(bytes, kNone, codes), 0) << shown;
    }
}

}  // namespace
