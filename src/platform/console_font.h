// console_font.h: the bitmap font of the console text, 8 x 16 pixels per character cell.
//
// Generated at build time from a Debian console font (psf_to_cpp); indexed by the byte written
// (Latin-1), one byte per pixel row from the top, bit 7 the leftmost pixel. Control codes are
// blank.
#pragma once

#include <cstdint>

extern const uint8_t ConsoleFont[256][16];
