// window_keys.h: SDL keyboard events turned into the codes a PC keyboard gives.
#pragma once

#include <cstdint>

#include <SDL_keyboard.h>

// A key press: writes its codes to `codes` and returns how many (0 when the key types text,
// which arrives as text input instead, or means nothing to the machine; 1 for Enter, Tab, Esc,
// Backspace and Ctrl+letter; 2, a 0 and the scan code, for the extended keys).
int pc_codes_for_key(SDL_Keycode key, uint16_t modifiers, uint8_t codes[2]);

// Text input (UTF-8): the character codes of the characters a PC keyboard can give (Latin-1),
// up to `room` of them; returns how many.
int pc_codes_for_text(const char* utf8, uint8_t* codes, int room);
