// screen.cpp: the Z88's liquid-crystal screen, drawn cell by cell into the graphics screen.
//
// The screen map is 8 rows of 128 cells in RAM, a code byte and an attribute byte per cell, 256
// bytes a row. A cell is 6 x 8 pixels; the map starts at pixel row 32. Glyphs come from the last
// 16 KB of the ROM image, 8 bytes a glyph, bit 5 the leftmost pixel. Only cells whose two bytes
// differ from the ScreenCache are drawn, into the framebuffer, each noted in its drawn area.
#include "display/screen.h"

#include "state.h"

namespace {

constexpr int kCellWidth = 6;
constexpr int kCellHeight = 8;
constexpr int kTopPixelRow = kMapTopPixelRow;

constexpr uint8_t kAttrUnderline = 0x02;
constexpr uint8_t kAttrGrey = 0x04;
constexpr uint8_t kAttrInverse = 0x10;

constexpr uint8_t kColourBlack = 0;
constexpr uint8_t kColourUnlit = 7;     // light grey
constexpr uint8_t kColourDarkGrey = 8;

constexpr uint32_t kFontMask = 0x3FFF;  // glyph addresses stay inside the 16 KB font area

void draw_cell(int row, int column, uint8_t code, uint8_t attribute) {
    const int x0 = column * kCellWidth;
    const int y0 = kTopPixelRow + row * kCellHeight;
    // Columns 107-127 lie wholly past x 639, column 106 in part: what is off the screen is not
    // drawn, and the cell counts as drawn all the same (the cache takes its bytes).
    const int width = kScreenWidth - x0 < kCellWidth ? kScreenWidth - x0 : kCellWidth;
    if (width <= 0) return;

    const uint8_t* font = emu.mem.MemoryImage + kFontAreaStart;
    const uint8_t foreground = (attribute & kAttrGrey) ? kColourDarkGrey : kColourBlack;
    for (int k = 0; k < kCellHeight; ++k) {
        uint8_t glyph;
        if (attribute == 0) {
            // A plain cell takes its glyph from the start of the font area, whatever font
            // window port 0x70 has chosen.
            glyph = font[(code * 8u + unsigned(k)) & kFontMask];
        } else if (code == 0) {
            glyph = 0;
        } else {
            const uint16_t address = static_cast<uint16_t>(code * 8u + emu.hw.font_offset + unsigned(k));
            glyph = font[address & kFontMask];
        }
        if (attribute & kAttrInverse) glyph = static_cast<uint8_t>(~glyph);
        // The last glyph row of an underlined cell is the line, all in the foreground.
        if (k == kCellHeight - 1 && (attribute & kAttrUnderline)) glyph = 0x3F;
        uint8_t* const pixels = &framebuffer.pixels[y0 + k][x0];
        for (int p = 0; p < width; ++p) {
            const bool lit = (glyph >> (5 - p)) & 1;
            pixels[p] = lit ? foreground : kColourUnlit;
        }
    }
    framebuffer.drawn.add(x0, y0, x0 + width, y0 + kCellHeight);
}

}  // namespace

void render_screen(uint16_t address, uint8_t bank) {
    if (bank < 0x20) return;  // no screen has been announced yet

    const uint32_t base = screen_map_base(address, bank);
    const uint8_t* ram = emu.mem.InternalRam;
    uint8_t* cache = emu.display.ScreenCache;

    for (int row = 0; row < kScreenRows; ++row) {
        for (int column = 0; column < kScreenColumns; ++column) {
            const uint32_t cell = static_cast<uint32_t>(row * kScreenRowBytes + column * 2);
            const uint8_t code = ram[(base + cell) & kScreenRamMask];
            const uint8_t attribute = ram[(base + cell + 1) & kScreenRamMask];
            if (cache[cell] == code && cache[cell + 1] == attribute) continue;
            cache[cell] = code;
            cache[cell + 1] = attribute;
            draw_cell(row, column, code, attribute);
        }
    }
}

void render_screen_cache() {
    const uint8_t* cache = emu.display.ScreenCache;
    for (int row = 0; row < kScreenRows; ++row) {
        for (int column = 0; column < kScreenColumns; ++column) {
            const int cell = row * kScreenRowBytes + column * 2;
            if (cache[cell] == 0xFF && cache[cell + 1] == 0xFF) continue;
            draw_cell(row, column, cache[cell], cache[cell + 1]);
        }
    }
}
