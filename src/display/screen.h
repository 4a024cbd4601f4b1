// screen.h: drawing the Z88's screen map into the upper part of the graphics screen.
#pragma once

#include <cstdint>

// Draw the cells of the 2048-byte map at (address, bank) that differ from the ScreenCache.
// Banks below 0x20 draw nothing.
void render_screen(uint16_t address, uint8_t bank);
