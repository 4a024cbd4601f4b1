// web_keys.cpp: the PC keyboard codes of browser key values.
#include "web_keys.h"

#include "platform/key_script.h"

namespace {

struct DomKey {
    std::string_view name;  // KeyboardEvent.key
    uint8_t first;          // the character code, or 0 for an extended key
    uint8_t second;         // the scan code of an extended key
};

// Keys that have a name rather than a character. The keypad with Num Lock off already arrives
// under the names of the cursor block.
constexpr DomKey kDomKeys[] = {
    {"Enter", kKeyEnter, 0}, {"Tab", kKeyTab, 0}, {"Escape", kKeyEsc, 0}, {"Esc", kKeyEsc, 0},
    {"Backspace", kKeyBackspace, 0},
    {"Home", 0, kScanHome}, {"ArrowUp", 0, kScanUp},       {"PageUp", 0, kScanPgUp},
    {"ArrowLeft", 0, kScanLeft}, {"ArrowRight", 0, kScanRight}, {"End", 0, kScanEnd},
    {"ArrowDown", 0, kScanDown}, {"PageDown", 0, kScanPgDn}, {"Insert", 0, kScanIns},
    {"Delete", 0, kScanDel},
};

// The cursor block with Ctrl held; the keys Ctrl leaves alone give their plain codes.
constexpr DomKey kCtrlCursorKeys[] = {
    {"ArrowLeft", 0, kScanCtrlLeft}, {"ArrowRight", 0, kScanCtrlRight}, {"Home", 0, kScanCtrlHome},
    {"End", 0, kScanCtrlEnd},        {"PageUp", 0, kScanCtrlPgUp},      {"PageDown", 0, kScanCtrlPgDn},
};

int codes_of(const DomKey& k, uint8_t codes[2]) {
    codes[0] = k.first;
    codes[1] = k.second;
    return k.first != 0 ? 1 : 2;
}

// F1..F10 give ten scan codes each: plain, with Shift, with Ctrl and with Alt (of several
// modifiers, Alt counts before Ctrl and Ctrl before Shift, as on a PC).
int function_key_codes(std::string_view key, DomModifiers held, uint8_t codes[2]) {
    if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return 0;
    int number = 0;
    for (const char c : key.substr(1)) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + (c - '0');
    }
    if (number < 1 || number > 10 || (key.size() == 3 && number < 10)) return 0;  // not "F01"
    const uint8_t f1 = held.alt ? kScanAltF1 : held.ctrl ? kScanCtrlF1 : held.shift ? kScanShiftF1
                                                                                  : kScanF1;
    codes[0] = 0;
    codes[1] = uint8_t(f1 + number - 1);
    return 2;
}

// The key value as one Unicode character: its code point, or -1 when it is a name or not
// UTF-8.
long single_character(std::string_view key) {
    std::size_t at = 0;
    const long cp = decode_utf8(key, at);
    return at == key.size() ? cp : -1;
}

}  // namespace

int pc_codes_for_dom_key(std::string_view key, DomModifiers held, uint8_t codes[2]) {
    if (const int n = function_key_codes(key, held, codes)) return n;
    if (held.ctrl && !held.alt)
        for (const DomKey& k : kCtrlCursorKeys)
            if (k.name == key) return codes_of(k, codes);
    for (const DomKey& k : kDomKeys)
        if (k.name == key) return codes_of(k, codes);
    const long cp = single_character(key);
    // Ctrl+letter gives the control codes 1 to 26. Ctrl with Alt is AltGr on many layouts,
    // which types the character itself.
    if (held.ctrl && !held.alt) {
        if (cp >= 'a' && cp <= 'z') { codes[0] = uint8_t(cp - 'a' + 1); return 1; }
        if (cp >= 'A' && cp <= 'Z') { codes[0] = uint8_t(cp - 'A' + 1); return 1; }
        return 0;  // Ctrl with anything but a letter means nothing to the machine
    }
    // A PC keyboard types only the 256 codes of its character set, and text is printable:
    // control codes come from the named keys above.
    const bool printable = (cp >= 0x20 && cp < 0x7F) || (cp >= 0xA0 && cp <= 0xFF);
    if (!printable) return 0;
    codes[0] = uint8_t(cp);
    return 1;
}
