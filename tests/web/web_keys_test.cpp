// web_keys_test.cpp: browser key values become the codes a PC keyboard gives, and the keys the
// machine has no use for stay with the browser.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "web_keys.h"

namespace {

struct DomCase {
    const char* key;
    bool ctrl;
    bool alt;
    std::vector<int> codes;
};

TEST(WebKeys, KeyValuesGiveThePcCodes) {
    const DomCase cases[] = {
        {"Enter", false, false, {0x0D}},   {"Tab", false, false, {0x09}},
        {"Escape", false, false, {0x1B}},  {"Esc", false, false, {0x1B}},  // older browsers
        {"Backspace", false, false, {0x08}},
        {"F1", false, false, {0, 0x3B}},   {"F2", false, false, {0, 0x3C}},
        {"F3", false, false, {0, 0x3D}},   {"F5", false, false, {0, 0x3F}},
        {"F7", false, false, {0, 0x41}},   {"F10", false, false, {0, 0x44}},
        {"Home", false, false, {0, 0x47}}, {"ArrowUp", false, false, {0, 0x48}},
        {"PageUp", false, false, {0, 0x49}}, {"ArrowLeft", false, false, {0, 0x4B}},
        {"ArrowRight", false, false, {0, 0x4D}}, {"End", false, false, {0, 0x4F}},
        {"ArrowDown", false, false, {0, 0x50}}, {"PageDown", false, false, {0, 0x51}},
        {"Insert", false, false, {0, 0x52}}, {"Delete", false, false, {0, 0x53}},
        // Characters: their Latin-1 code, shifted or not.
        {"a", false, false, {'a'}},        {"H", false, false, {'H'}},
        {" ", false, false, {' '}},        {"{", false, false, {'{'}},
        {"\xC3\xA9", false, false, {0xE9}},  // e-acute, two bytes of UTF-8
        {"\xC3\xA9", true, true, {0xE9}},    // typed with AltGr, which is Ctrl+Alt
        // Ctrl+letter: the control codes 1 to 26, shifted or not.
        {"a", true, false, {1}},           {"Z", true, false, {26}},
        {"c", true, false, {3}},
    };
    for (const DomCase& c : cases) {
        uint8_t codes[2] = {0xEE, 0xEE};
        const int n = pc_codes_for_dom_key(c.key, c.ctrl, c.alt, codes);
        EXPECT_EQ(std::vector<int>(codes, codes + n), c.codes)
            << c.key << (c.ctrl ? " with Ctrl" : "") << (c.alt ? " with Alt" : "");
    }
}

TEST(WebKeys, KeysTheMachineDoesNotUseStayWithTheBrowser) {
    // The page leaves these to the browser: F11 full screen, F12 its tools, modifiers alone,
    // dead keys, characters no PC code has, Ctrl with anything but a letter, names it never
    // heard of, and text that is not one character.
    const DomCase cases[] = {
        {"F11", false, false, {}},        {"F12", false, false, {}},
        {"Shift", false, false, {}},      {"Control", false, false, {}},
        {"Dead", false, false, {}},       {"\xE2\x82\xAC", false, false, {}},  // euro sign
        {"1", true, false, {}},           {"Unidentified", false, false, {}},
        {"", false, false, {}},           {"ab", false, false, {}},
        {"\xC3", false, false, {}},       // a UTF-8 lead byte alone
    };
    for (const DomCase& c : cases) {
        uint8_t codes[2];
        EXPECT_EQ(pc_codes_for_dom_key(c.key, c.ctrl, c.alt, codes), 0) << c.key;
    }
}

}  // namespace
