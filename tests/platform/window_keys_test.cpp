// window_keys_test.cpp: SDL key presses and text become PC codes; a window with no display to
// show it on is a graphics failure, not a crash.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/backends.h"
#include "platform/key_script.h"
#include "platform/window_keys.h"
#include "support/not_utf8.h"
#include "support/picture.h"

namespace {

struct KeyCase {
    SDL_Keycode key;
    uint16_t modifiers;
    std::vector<int> codes;
};

TEST(WindowKeys, KeyPressesGiveThePcCodes) {
    const KeyCase cases[] = {
        {SDLK_RETURN, 0, {0x0D}},     {SDLK_KP_ENTER, 0, {0x0D}},  {SDLK_TAB, 0, {0x09}},
        {SDLK_ESCAPE, 0, {0x1B}},     {SDLK_BACKSPACE, 0, {0x08}},
        {SDLK_F1, 0, {0, 0x3B}},      {SDLK_F5, 0, {0, 0x3F}},     {SDLK_F7, 0, {0, 0x41}},
        {SDLK_F8, 0, {0, 0x42}},      {SDLK_F10, 0, {0, 0x44}},    {SDLK_HOME, 0, {0, 0x47}},
        {SDLK_UP, 0, {0, 0x48}},      {SDLK_PAGEUP, 0, {0, 0x49}}, {SDLK_LEFT, 0, {0, 0x4B}},
        {SDLK_RIGHT, 0, {0, 0x4D}},   {SDLK_END, 0, {0, 0x4F}},    {SDLK_DOWN, 0, {0, 0x50}},
        {SDLK_PAGEDOWN, 0, {0, 0x51}}, {SDLK_INSERT, 0, {0, 0x52}}, {SDLK_DELETE, 0, {0, 0x53}},
        // Ctrl+letter: the control codes 1 to 26, from either Ctrl key, shifted or not.
        {SDLK_a, KMOD_LCTRL, {1}},    {SDLK_z, KMOD_RCTRL, {26}},
        {SDLK_c, KMOD_LCTRL | KMOD_LSHIFT, {3}},
        {SDLK_a, KMOD_LCTRL | KMOD_LALT, {}},  // not a control code
        // F1-F10 with Shift, Ctrl or Alt have scan codes of their own (Shift+F7 is not F7, which
        // would switch the trace on); of several modifiers Alt counts, then Ctrl.
        {SDLK_F1, KMOD_LSHIFT, {0, 0x54}}, {SDLK_F7, KMOD_RSHIFT, {0, 0x5A}},
        {SDLK_F10, KMOD_LSHIFT, {0, 0x5D}}, {SDLK_F1, KMOD_LCTRL, {0, 0x5E}},
        {SDLK_F8, KMOD_RCTRL, {0, 0x65}},  {SDLK_F1, KMOD_LALT, {0, 0x68}},
        {SDLK_F10, KMOD_RALT, {0, 0x71}},  {SDLK_F2, KMOD_LALT | KMOD_LCTRL, {0, 0x69}},
        {SDLK_F3, KMOD_LCTRL | KMOD_LSHIFT, {0, 0x60}},
        // Ctrl with the cursor block, the keypad's with Num Lock off.
        {SDLK_LEFT, KMOD_LCTRL, {0, 0x73}}, {SDLK_RIGHT, KMOD_LCTRL, {0, 0x74}},
        {SDLK_END, KMOD_LCTRL, {0, 0x75}},  {SDLK_PAGEDOWN, KMOD_LCTRL, {0, 0x76}},
        {SDLK_HOME, KMOD_LCTRL, {0, 0x77}}, {SDLK_PAGEUP, KMOD_LCTRL, {0, 0x84}},
        {SDLK_KP_4, KMOD_LCTRL, {0, 0x73}}, {SDLK_KP_4, KMOD_LCTRL | KMOD_NUM, {}},
        {SDLK_UP, KMOD_LCTRL, {0, 0x48}},   // Up, Down, Ins and Del keep their codes
        // Text keys type through text input, not here.
        {SDLK_a, 0, {}},              {SDLK_SPACE, 0, {}},         {SDLK_F11, 0, {}},
        // The keypad is the cursor block with Num Lock off, digits (text) with it on.
        {SDLK_KP_8, 0, {0, 0x48}},    {SDLK_KP_1, 0, {0, 0x4F}},   {SDLK_KP_PERIOD, 0, {0, 0x53}},
        {SDLK_KP_8, KMOD_NUM, {}},
    };
    for (const KeyCase& c : cases) {
        uint8_t codes[2] = {0xEE, 0xEE};
        const int n = pc_codes_for_key(c.key, c.modifiers, codes);
        EXPECT_EQ(std::vector<int>(codes, codes + n), c.codes) << SDL_GetKeyName(c.key);
    }
}

TEST(WindowKeys, TextGivesItsLatin1Codes) {
    uint8_t codes[8];
    // 'a', e-acute (two UTF-8 bytes), the euro sign (no PC code: dropped), 'Q'.
    const int n = pc_codes_for_text("a\xC3\xA9\xE2\x82\xAC" "Q", codes, 8);
    EXPECT_EQ(std::vector<int>(codes, codes + n), (std::vector<int>{'a', 0xE9, 'Q'}));
    // Control characters come from key presses, never from text (U+0085 is one too).
    EXPECT_EQ(pc_codes_for_text("\x01\x7F\xC2\x85" "b", codes, 8), 1);
    EXPECT_EQ(codes[0], 'b');
    EXPECT_EQ(pc_codes_for_text("abc", codes, 2), 2);  // never more than there is room for
}

// Text input and a key script read UTF-8 alike: bytes the script refuses as not UTF-8 type
// nothing in the window, and the text after them types on. An overlong form of a letter would
// otherwise type the letter.
TEST(WindowKeys, TextThatIsNotUtf8TypesNothingAsInAKeyScript) {
    for (const char* bytes : kNotUtf8) {
        const std::string shown = testing::PrintToString(std::string(bytes));
        KeyScript script;
        std::string error;
        EXPECT_FALSE(parse_key_script(bytes, script, error)) << shown;
        uint8_t codes[8];
        const int n = pc_codes_for_text((std::string(bytes) + "b").c_str(), codes, 8);
        EXPECT_EQ(std::vector<int>(codes, codes + n), std::vector<int>{'b'}) << shown;
    }
}

// SDL settles for a memory-only video driver when asked for one or when nothing else works;
// nobody would see that screen, so it must be reported as a graphics failure.
TEST(WindowPlatform, MemoryOnlyVideoDriverIsAGraphicsFailure) {
    for (const char* driver : {"offscreen", "dummy"}) {
        setenv("SDL_VIDEODRIVER", driver, 1);
        KeyScript keys;
        std::string error;
        ASSERT_TRUE(parse_key_script("k", keys, error));
        auto host = make_window_platform(2, keys);
        std::string message;
        EXPECT_NE(host->open_graphics(message), 0) << driver;
        EXPECT_NE(message.find(driver), std::string::npos) << message;
        // Everything still works on the screen in memory; the one scripted key is typed, then
        // no key can ever come.
        Picture().paint(1, 1, 7).give(*host, {0, 0, 2, 2});
        host->present();
        EXPECT_EQ(host->pixel(1, 1), 7);
        EXPECT_EQ(host->poll_key(0), -1);
        EXPECT_EQ(host->wait_key(0), 'k');
        EXPECT_EQ(host->wait_key(0), -1);
        EXPECT_FALSE(host->quit_requested());
        unsetenv("SDL_VIDEODRIVER");
    }
}

}  // namespace
