// window_keys.cpp: the PC keyboard codes of SDL key presses and text input.
#include "platform/window_keys.h"

#include <string_view>

#include "platform/key_script.h"
#include "platform/pc_keys.h"

namespace {

struct SdlKey {
    SDL_Keycode key;
    PcKey pc;
};

// Keys that type no text but give a code on a PC (pc_keys.h gives the codes).
constexpr SdlKey kSdlKeys[] = {
    {SDLK_RETURN, PcKey::kEnter}, {SDLK_KP_ENTER, PcKey::kEnter}, {SDLK_TAB, PcKey::kTab},
    {SDLK_ESCAPE, PcKey::kEsc},   {SDLK_BACKSPACE, PcKey::kBackspace},
    {SDLK_F1, PcKey::kF1}, {SDLK_F2, PcKey::kF2}, {SDLK_F3, PcKey::kF3}, {SDLK_F4, PcKey::kF4},
    {SDLK_F5, PcKey::kF5}, {SDLK_F6, PcKey::kF6}, {SDLK_F7, PcKey::kF7}, {SDLK_F8, PcKey::kF8},
    {SDLK_F9, PcKey::kF9}, {SDLK_F10, PcKey::kF10},
    {SDLK_HOME, PcKey::kHome}, {SDLK_UP, PcKey::kUp},       {SDLK_PAGEUP, PcKey::kPgUp},
    {SDLK_LEFT, PcKey::kLeft}, {SDLK_RIGHT, PcKey::kRight}, {SDLK_END, PcKey::kEnd},
    {SDLK_DOWN, PcKey::kDown}, {SDLK_PAGEDOWN, PcKey::kPgDn}, {SDLK_INSERT, PcKey::kIns},
    {SDLK_DELETE, PcKey::kDel},
};

// The keypad with Num Lock off is the cursor block (with Num Lock on it types digits as text).
constexpr SdlKey kKeypadKeys[] = {
    {SDLK_KP_7, PcKey::kHome}, {SDLK_KP_8, PcKey::kUp},    {SDLK_KP_9, PcKey::kPgUp},
    {SDLK_KP_4, PcKey::kLeft}, {SDLK_KP_6, PcKey::kRight}, {SDLK_KP_1, PcKey::kEnd},
    {SDLK_KP_2, PcKey::kDown}, {SDLK_KP_3, PcKey::kPgDn},  {SDLK_KP_0, PcKey::kIns},
    {SDLK_KP_PERIOD, PcKey::kDel},
};

// The PC key an SDL key is, with `modifiers`; false for a key that has none.
bool pc_key_of(SDL_Keycode key, uint16_t modifiers, PcKey& pc) {
    for (const SdlKey& k : kSdlKeys)
        if (k.key == key) { pc = k.pc; return true; }
    if (!(modifiers & KMOD_NUM))
        for (const SdlKey& k : kKeypadKeys)
            if (k.key == key) { pc = k.pc; return true; }
    return false;
}

}  // namespace

int pc_codes_for_key(SDL_Keycode key, uint16_t modifiers, uint8_t codes[2]) {
    const PcModifiers held{(modifiers & KMOD_SHIFT) != 0, (modifiers & KMOD_CTRL) != 0,
                           (modifiers & KMOD_ALT) != 0};
    // Ctrl+letter gives the control codes 1 to 26 (SDL sends no text for it).
    if (held.ctrl && !held.alt && key >= SDLK_a && key <= SDLK_z) {
        codes[0] = pc_ctrl_letter_code(key);
        return 1;
    }
    PcKey pc;
    if (!pc_key_of(key, modifiers, pc)) return 0;
    return pc_key_codes(pc, held, codes);
}

int pc_codes_for_text(const char* utf8, uint8_t* codes, int room) {
    const std::string_view text(utf8);
    int count = 0;
    for (std::size_t at = 0; at < text.size() && count < room;) {
        const long cp = decode_utf8(text, at);
        if (cp < 0) { ++at; continue; }  // not UTF-8: the byte types nothing
        if (pc_types_as_text(cp)) codes[count++] = uint8_t(cp);
    }
    return count;
}
