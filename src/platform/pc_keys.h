// pc_keys.h: the keys of a PC keyboard that give codes without typing text, and the codes they
// give, for every front end that reads a keyboard (the window, the web page) and for key scripts.
//
// A front end names its keys its own way (SDL key codes, a browser's key values) and finds
// here what a PC gives for them, so the window, the page and a script give the same codes for
// the same key. A key gives one character code, or 0 and then a scan code (an extended key).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "platform/platform.h"

enum class PcKey : uint8_t {
    kEnter, kTab, kEsc, kBackspace,
    kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10,
    kHome, kUp, kPgUp, kLeft, kRight, kEnd, kDown, kPgDn, kIns, kDel,
};

// The modifiers held with a key.
struct PcModifiers {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

struct PcKeyCodes {
    PcKey key;
    std::string_view name;  // as a key script writes it in braces
    uint8_t first;          // the character code, or 0 for an extended key
    uint8_t second;         // the scan code of an extended key
    uint8_t ctrl_second;    // the scan code with Ctrl (and no Alt); 0 where Ctrl leaves it alone
};

// Every key of PcKey, in its order. F1..F10 with Shift, Ctrl or Alt have scan codes of their
// own (pc_function_key_scan), not a column here.
inline constexpr PcKeyCodes kPcKeys[] = {
    {PcKey::kEnter, "Enter", kKeyEnter, 0, 0},
    {PcKey::kTab, "Tab", kKeyTab, 0, 0},
    {PcKey::kEsc, "Esc", kKeyEsc, 0, 0},
    {PcKey::kBackspace, "Backspace", kKeyBackspace, 0, 0},
    {PcKey::kF1, "F1", 0, kScanF1, 0},
    {PcKey::kF2, "F2", 0, kScanF2, 0},
    {PcKey::kF3, "F3", 0, kScanF3, 0},
    {PcKey::kF4, "F4", 0, kScanF4, 0},
    {PcKey::kF5, "F5", 0, kScanF5, 0},
    {PcKey::kF6, "F6", 0, kScanF6, 0},
    {PcKey::kF7, "F7", 0, kScanF7, 0},
    {PcKey::kF8, "F8", 0, kScanF8, 0},
    {PcKey::kF9, "F9", 0, kScanF9, 0},
    {PcKey::kF10, "F10", 0, kScanF10, 0},
    {PcKey::kHome, "Home", 0, kScanHome, kScanCtrlHome},
    {PcKey::kUp, "Up", 0, kScanUp, 0},
    {PcKey::kPgUp, "PgUp", 0, kScanPgUp, kScanCtrlPgUp},
    {PcKey::kLeft, "Left", 0, kScanLeft, kScanCtrlLeft},
    {PcKey::kRight, "Right", 0, kScanRight, kScanCtrlRight},
    {PcKey::kEnd, "End", 0, kScanEnd, kScanCtrlEnd},
    {PcKey::kDown, "Down", 0, kScanDown, 0},
    {PcKey::kPgDn, "PgDn", 0, kScanPgDn, kScanCtrlPgDn},
    {PcKey::kIns, "Ins", 0, kScanIns, 0},
    {PcKey::kDel, "Del", 0, kScanDel, 0},
};

// F1..F10 held with a modifier: ten scan codes from `f1` on. Of several modifiers, Alt counts
// before Ctrl and Ctrl before Shift, as on a PC.
struct PcFunctionBank {
    std::string_view name;  // the modifier as a key script writes it ("Shift" of {Shift+F7})
    uint8_t f1;
};
inline constexpr PcFunctionBank kPcFunctionBanks[] = {
    {"Shift", kScanShiftF1}, {"Ctrl", kScanCtrlF1}, {"Alt", kScanAltF1},
};

constexpr bool pc_keys_in_order() {
    for (std::size_t i = 0; i < std::size(kPcKeys); ++i)
        if (static_cast<std::size_t>(kPcKeys[i].key) != i) return false;
    return true;
}
static_assert(pc_keys_in_order(), "kPcKeys lists the keys in PcKey's order");

inline constexpr const PcKeyCodes& pc_key(PcKey key) { return kPcKeys[static_cast<int>(key)]; }

// The scan code of F`number` (1 to 10) with `held`.
inline constexpr uint8_t pc_function_key_scan(int number, PcModifiers held) {
    const uint8_t f1 = held.alt ? kScanAltF1 : held.ctrl ? kScanCtrlF1 : held.shift ? kScanShiftF1
                                                                                  : kScanF1;
    return static_cast<uint8_t>(f1 + number - 1);
}

// The codes of `key` with `held` into `codes`; returns how many (1, or 2 for 0 and a scan code).
inline int pc_key_codes(PcKey key, PcModifiers held, uint8_t codes[2]) {
    const PcKeyCodes& k = pc_key(key);
    codes[0] = k.first;
    codes[1] = k.second;
    if (key >= PcKey::kF1 && key <= PcKey::kF10)
        codes[1] = pc_function_key_scan(1 + static_cast<int>(key) - static_cast<int>(PcKey::kF1),
                                        held);
    else if (held.ctrl && !held.alt && k.ctrl_second != 0)
        codes[1] = k.ctrl_second;
    return k.first != 0 ? 1 : 2;
}

// Ctrl with a letter (either case) gives the control codes 1 to 26; 0 for anything else.
inline uint8_t pc_ctrl_letter_code(long character) {
    if (character >= 'a' && character <= 'z') return static_cast<uint8_t>(character - 'a' + 1);
    if (character >= 'A' && character <= 'Z') return static_cast<uint8_t>(character - 'A' + 1);
    return 0;
}

// Whether a character (a Unicode code point) is one a PC keyboard types as text: the printable
// ones of its 256 codes (Latin-1). Control codes come from key presses, never from text.
inline constexpr bool pc_types_as_text(long character) {
    return (character >= 0x20 && character < 0x7F) || (character >= 0xA0 && character <= 0xFF);
}
