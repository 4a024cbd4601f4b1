// web_keys.cpp: the PC keyboard codes of browser key values.
#include "web_keys.h"

#include "platform/key_script.h"
#include "platform/pc_keys.h"

namespace {

struct DomKey {
    std::string_view name;  // KeyboardEvent.key
    PcKey pc;
};

// Keys that have a name rather than a character (pc_keys.h gives their codes). The keypad with
// Num Lock off already arrives under the names of the cursor block.
constexpr DomKey kDomKeys[] = {
    {"Enter", PcKey::kEnter}, {"Tab", PcKey::kTab}, {"Escape", PcKey::kEsc}, {"Esc", PcKey::kEsc},
    {"Backspace", PcKey::kBackspace},
    {"F1", PcKey::kF1}, {"F2", PcKey::kF2}, {"F3", PcKey::kF3}, {"F4", PcKey::kF4},
    {"F5", PcKey::kF5}, {"F6", PcKey::kF6}, {"F7", PcKey::kF7}, {"F8", PcKey::kF8},
    {"F9", PcKey::kF9}, {"F10", PcKey::kF10},
    {"Home", PcKey::kHome}, {"ArrowUp", PcKey::kUp},       {"PageUp", PcKey::kPgUp},
    {"ArrowLeft", PcKey::kLeft}, {"ArrowRight", PcKey::kRight}, {"End", PcKey::kEnd},
    {"ArrowDown", PcKey::kDown}, {"PageDown", PcKey::kPgDn}, {"Insert", PcKey::kIns},
    {"Delete", PcKey::kDel},
};

// The key value as one Unicode character: its code point, or -1 when it is a name or not
// UTF-8.
long single_character(std::string_view key) {
    std::size_t at = 0;
    const long cp = decode_utf8(key, at);
    return at == key.size() ? cp : -1;
}

}  // namespace

int pc_codes_for_dom_key(std::string_view key, DomModifiers held, uint8_t codes[2]) {
    const PcModifiers modifiers{held.shift, held.ctrl, held.alt};
    for (const DomKey& k : kDomKeys)
        if (k.name == key) return pc_key_codes(k.pc, modifiers, codes);
    const long cp = single_character(key);
    // Ctrl+letter gives the control codes 1 to 26. Ctrl with Alt is AltGr on many layouts,
    // which types the character itself.
    if (held.ctrl && !held.alt) {
        codes[0] = pc_ctrl_letter_code(cp);
        return codes[0] != 0 ? 1 : 0;  // Ctrl with anything but a letter means nothing
    }
    // Control codes come from the named keys above, never from a character.
    if (!pc_types_as_text(cp)) return 0;
    codes[0] = uint8_t(cp);
    return 1;
}
