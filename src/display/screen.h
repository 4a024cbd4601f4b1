// screen.h: drawing the Z88's screen map into the upper part of the graphics screen.
//
// The display draws into a framebuffer of its own (Framebuffer: the 640 x 480 graphics screen
// as palette indices) and notes the rectangle it drew on; frame/ gives that rectangle to the
// platform at the end of every slice and before each present (machine_output). The framebuffer
// is host output, not the machine: no snapshot holds it, and the machine's start clears it.
#pragma once

#include <cstdint>
#include <cstring>

#include "screen_area.h"
#include "state.h"

// The screen map: 8 rows of 128 cells, a code byte and an attribute byte per cell, 256 bytes a
// row.
constexpr int kScreenRows = 8;
constexpr int kScreenColumns = 128;
constexpr int kScreenRowBytes = 256;
constexpr uint32_t kScreenRamMask = kInternalRamSize - 1;

// Where on the graphics screen the map is drawn, cells of 6 x 8 pixels from pixel row 32, cut
// at x 640; the display draws nowhere else (the console text around it is the platform's).
constexpr int kMapTopPixelRow = 32;
constexpr ScreenArea kScreenMapArea{0, kMapTopPixelRow, kScreenWidth, kMapTopPixelRow + kScreenRows * 8};

// The graphics screen the display draws on: 640 x 480 pixels. The map's 128 cells of 6 pixels
// are 768 wide; the pixels of columns past x 639 do not exist and are not drawn.
struct Framebuffer {
    uint8_t pixels[kScreenHeight][kScreenWidth];  // palette indices (0 black, 7, 8 the greys)
    ScreenArea drawn;  // every cell drawn since frame/ last gave the picture to the platform
};

inline Framebuffer framebuffer;

// Black, nothing drawn: the graphics screen as a new platform has it. At the machine's start.
inline void framebuffer_reset() {
    std::memset(framebuffer.pixels, 0, sizeof framebuffer.pixels);
    framebuffer.drawn = {};
}

// Where the map at (address, bank) starts in InternalRam: on a 256-byte boundary in RAM bank
// (bank & 1). A map that would run past the end of the RAM continues at its start (offsets
// from here are taken & kScreenRamMask), so nothing outside the RAM is ever read.
inline uint32_t screen_map_base(uint16_t address, uint8_t bank) {
    return ((bank & 1u) * 0x4000u + (address & 0x3FFFu)) & 0xFF00u;
}

// Draw the cells of the 2048-byte map at (address, bank) that differ from the ScreenCache into
// the framebuffer. Banks below 0x20 draw nothing.
void render_screen(uint16_t address, uint8_t bank);

// The ScreenCache as at start, every byte 0xFF: the next drawing covers every cell whose two
// bytes are not FF FF. At start-up, and when the font window moves (port 0x70).
inline void screen_cache_reset(DisplayState& display = emu.display) {
    std::memset(display.ScreenCache, 0xFF, sizeof display.ScreenCache);
}

// Draw every cell as the ScreenCache holds it (all but the cells still at the preset FF FF):
// the screen as it was last drawn, for a machine restored from a snapshot onto a new screen.
void render_screen_cache();
