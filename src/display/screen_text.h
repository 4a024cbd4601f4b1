// screen_text.h: the machine's screen as text, read from the screen map rather than the pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The 8 rows of the screen map at (address, bank), the map render_screen draws, one UTF-8
// line per row, 128 cells a row, trailing blanks trimmed. Codes 0x20-0x7E are their ASCII
// characters, 0xA1-0xFF the Latin-1 characters the console font shows for them, 0x00 and 0xA0
// a blank, every other code '.'. Attributes (inverse, grey, underline) do not change the text.
// A bank below 0x20 (no screen announced yet) gives 8 empty lines.
std::vector<std::string> screen_text(uint16_t address, uint8_t bank);

// The same at the position captured from the system's last screen-info call.
std::vector<std::string> screen_text();

// screen_text() as the text of a file: each line ended by "\n".
std::string screen_text_document();
