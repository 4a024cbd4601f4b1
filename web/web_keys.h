// web_keys.h: browser keydown events turned into the codes a PC keyboard gives.
#pragma once

#include <cstdint>
#include <string_view>

// A keydown: `key` is the event's key value (a character as UTF-8, or a name such as "Enter",
// "F3" or "ArrowUp"), `ctrl` and `alt` its modifiers. Writes the codes to `codes` and returns
// how many: 1 for a character (Latin-1), Enter, Tab, Esc, Backspace and Ctrl+letter; 2, a 0 and
// the scan code, for the extended keys; 0 for a key that means nothing to the machine (Shift,
// F11, F12, a character beyond Latin-1), which the page then leaves to the browser.
int pc_codes_for_dom_key(std::string_view key, bool ctrl, bool alt, uint8_t codes[2]);
