// window_keys.cpp: the PC keyboard codes of SDL key presses and text input.
#include "platform/window_keys.h"

#include "platform/key_script.h"

namespace {

struct KeyCode {
    SDL_Keycode key;
    uint8_t first;   // the character code, or 0 for an extended key
    uint8_t second;  // the scan code of an extended key
};

// Keys that type no text but give a code on a PC.
constexpr KeyCode kKeyCodes[] = {
    {SDLK_RETURN, kKeyEnter, 0}, {SDLK_KP_ENTER, kKeyEnter, 0}, {SDLK_TAB, kKeyTab, 0},
    {SDLK_ESCAPE, kKeyEsc, 0},   {SDLK_BACKSPACE, kKeyBackspace, 0},
    {SDLK_HOME, 0, kScanHome}, {SDLK_UP, 0, kScanUp},       {SDLK_PAGEUP, 0, kScanPgUp},
    {SDLK_LEFT, 0, kScanLeft}, {SDLK_RIGHT, 0, kScanRight}, {SDLK_END, 0, kScanEnd},
    {SDLK_DOWN, 0, kScanDown}, {SDLK_PAGEDOWN, 0, kScanPgDn}, {SDLK_INSERT, 0, kScanIns},
    {SDLK_DELETE, 0, kScanDel},
};

// The cursor block with Ctrl held; the keys Ctrl leaves alone give their plain codes.
constexpr KeyCode kCtrlCursorCodes[] = {
    {SDLK_LEFT, 0, kScanCtrlLeft}, {SDLK_RIGHT, 0, kScanCtrlRight}, {SDLK_HOME, 0, kScanCtrlHome},
    {SDLK_END, 0, kScanCtrlEnd},   {SDLK_PAGEUP, 0, kScanCtrlPgUp}, {SDLK_PAGEDOWN, 0, kScanCtrlPgDn},
    {SDLK_KP_4, 0, kScanCtrlLeft}, {SDLK_KP_6, 0, kScanCtrlRight}, {SDLK_KP_7, 0, kScanCtrlHome},
    {SDLK_KP_1, 0, kScanCtrlEnd},  {SDLK_KP_9, 0, kScanCtrlPgUp},  {SDLK_KP_3, 0, kScanCtrlPgDn},
};

// The keypad with Num Lock off is the cursor block (with Num Lock on it types digits as text).
constexpr KeyCode kKeypadCodes[] = {
    {SDLK_KP_7, 0, kScanHome}, {SDLK_KP_8, 0, kScanUp},    {SDLK_KP_9, 0, kScanPgUp},
    {SDLK_KP_4, 0, kScanLeft}, {SDLK_KP_6, 0, kScanRight}, {SDLK_KP_1, 0, kScanEnd},
    {SDLK_KP_2, 0, kScanDown}, {SDLK_KP_3, 0, kScanPgDn},  {SDLK_KP_0, 0, kScanIns},
    {SDLK_KP_PERIOD, 0, kScanDel},
};

int codes_of(const KeyCode& k, uint8_t codes[2]) {
    codes[0] = k.first;
    codes[1] = k.second;
    return k.first != 0 ? 1 : 2;
}

// F1..F10 give ten scan codes each: plain, with Shift, with Ctrl and with Alt (of several
// modifiers, Alt counts before Ctrl and Ctrl before Shift, as on a PC).
int function_key_codes(SDL_Keycode key, uint16_t modifiers, uint8_t codes[2]) {
    if (key < SDLK_F1 || key > SDLK_F10) return 0;
    const uint8_t f1 = (modifiers & KMOD_ALT)     ? kScanAltF1
                       : (modifiers & KMOD_CTRL)  ? kScanCtrlF1
                       : (modifiers & KMOD_SHIFT) ? kScanShiftF1
                                                  : kScanF1;
    codes[0] = 0;
    codes[1] = uint8_t(f1 + (key - SDLK_F1));
    return 2;
}

}  // namespace

int pc_codes_for_key(SDL_Keycode key, uint16_t modifiers, uint8_t codes[2]) {
    // Ctrl+letter gives the control codes 1 to 26 (SDL sends no text for it).
    if ((modifiers & KMOD_CTRL) && !(modifiers & KMOD_ALT) && key >= SDLK_a && key <= SDLK_z) {
        codes[0] = uint8_t(key - SDLK_a + 1);
        return 1;
    }
    if (const int n = function_key_codes(key, modifiers, codes)) return n;
    const bool cursor_block = !(modifiers & KMOD_NUM) || key < SDLK_KP_1 || key > SDLK_KP_0;
    if ((modifiers & KMOD_CTRL) && !(modifiers & KMOD_ALT) && cursor_block)
        for (const KeyCode& k : kCtrlCursorCodes)
            if (k.key == key) return codes_of(k, codes);
    for (const KeyCode& k : kKeyCodes)
        if (k.key == key) return codes_of(k, codes);
    if (!(modifiers & KMOD_NUM))
        for (const KeyCode& k : kKeypadCodes)
            if (k.key == key) return codes_of(k, codes);
    return 0;
}

int pc_codes_for_text(const char* utf8, uint8_t* codes, int room) {
    int count = 0;
    for (const auto* p = reinterpret_cast<const unsigned char*>(utf8); *p && count < room;) {
        uint32_t cp;
        int extra;
        if (*p < 0x80) { cp = *p; extra = 0; }
        else if ((*p & 0xE0) == 0xC0) { cp = *p & 0x1F; extra = 1; }
        else if ((*p & 0xF0) == 0xE0) { cp = *p & 0x0F; extra = 2; }
        else if ((*p & 0xF8) == 0xF0) { cp = *p & 0x07; extra = 3; }
        else { ++p; continue; }
        ++p;
        bool whole = true;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) { whole = false; break; }
            cp = cp << 6 | (*p & 0x3F);
        }
        // A PC keyboard types only the 256 codes of its character set, and text is printable:
        // control codes come from key presses.
        const bool printable = (cp >= 0x20 && cp < 0x7F) || (cp >= 0xA0 && cp <= 0xFF);
        if (whole && printable) codes[count++] = uint8_t(cp);
    }
    return count;
}
