// web_keys.h: browser keydown events turned into the codes a PC keyboard gives.
#pragma once

#include <cstdint>
#include <string_view>

// The modifiers held with a key.
struct DomModifiers {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
};

// A keydown: `key` is the event's key value (a character as UTF-8, or a name such as "Enter",
// "F3" or "ArrowUp"). Writes the codes to `codes` and returns how many: 1 for a character
// (Latin-1), Enter, Tab, Esc, Backspace and Ctrl+letter; 2, a 0 and the scan code, for the
// extended keys (F1..F10 with Shift, Ctrl or Alt and the cursor block with Ctrl have scan codes
// of their own, as in the window); 0 for a key that means nothing to the machine (Shift alone,
// F11, F12, a character beyond Latin-1), which the page then leaves to the browser.
int pc_codes_for_dom_key(std::string_view key, DomModifiers modifiers, uint8_t codes[2]);
