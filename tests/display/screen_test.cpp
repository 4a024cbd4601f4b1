// screen_test.cpp: drawing the screen map into the display's framebuffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/screen.h"
#include "frame/machine.h"
#include "memory/memory.h"
#include "state.h"

namespace {

constexpr uint8_t kUntouched = 0xEE;  // no palette colour: a pixel nobody drew

// Glyph rows as the font holds them; the top two bits are set in some rows to show that only
// the low six bits are drawn.
constexpr uint8_t kGlyphA[8] = {0xE1, 0x12, 0x0C, 0x3F, 0x00, 0x21, 0xEA, 0x15};  // code 0x41, window 0
constexpr uint8_t kGlyphB[8] = {0x3F, 0x00, 0x3F, 0x00, 0x3F, 0x00, 0x3F, 0x00};  // code 0x41, window 1
constexpr uint8_t kGlyphC[8] = {0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00, 0x3F};  // code 0x00, window 0
constexpr uint8_t kGlyphD[8] = {0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x1E, 0x0C};  // code 0xFF, window 7

// The same glyphs as they must look: '#' black, '+' dark grey, '.' unlit (light grey).
const std::vector<std::string> kPictureA = {
    "#....#", ".#..#.", "..##..", "######", "......", "#....#", "#.#.#.", ".#.#.#"};
const std::vector<std::string> kPictureB = {
    "######", "......", "######", "......", "######", "......", "######", "......"};
const std::vector<std::string> kPictureC = {
    "#.....", ".#....", "..#...", "...#..", "....#.", ".....#", "......", "######"};
const std::vector<std::string> kPictureD = {
    ".....#", "....##", "...###", "..####", ".#####", "######", ".####.", "..##.."};

std::vector<std::string> repaint(std::vector<std::string> rows, char from, char to) {
    for (auto& row : rows)
        for (auto& ch : row) ch = ch == from ? to : ch;
    return rows;
}
std::vector<std::string> inverse(std::vector<std::string> rows, char lit) {
    for (auto& row : rows)
        for (auto& ch : row) ch = ch == '.' ? lit : '.';
    return rows;
}
std::vector<std::string> underlined(std::vector<std::string> rows, char lit) {
    rows[7] = std::string(6, lit);
    return rows;
}
const std::vector<std::string> kBlank(8, "......");
const std::vector<std::string> kSolid(8, "######");

// The area of one cell of the map, as the framebuffer has it.
ScreenArea cell_area(int row, int column) {
    return {column * 6, 32 + row * 8, column * 6 + 6, 32 + row * 8 + 8};
}

bool same_area(const ScreenArea& a, const ScreenArea& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class Screen : public ::testing::Test {
protected:
    void SetUp() override {
        machine_reset();
        emu.hw = HardwareState{};
        clear_framebuffer(kUntouched);
        uint8_t* font = emu.mem.MemoryImage + kFontAreaStart;
        std::memcpy(font + 0x41 * 8, kGlyphA, 8);
        std::memcpy(font + 0x800 + 0x41 * 8, kGlyphB, 8);
        std::memcpy(font + 0x00 * 8, kGlyphC, 8);
        std::memcpy(font + 0x3800 + 0xFF * 8, kGlyphD, 8);
        // The cache agrees with the all-zero RAM, so only the cells a test writes are drawn.
        std::memset(emu.display.ScreenCache, 0, kScreenMapSize);
    }
    // Every pixel `colour`, nothing drawn: what the drawing touches from here on shows.
    static void clear_framebuffer(uint8_t colour) {
        std::memset(framebuffer.pixels, colour, sizeof framebuffer.pixels);
        framebuffer.drawn = {};
    }
    // The pixels drawn on since the framebuffer was cleared.
    static long touched() {
        long n = 0;
        for (const auto& row : framebuffer.pixels)
            for (uint8_t colour : row) n += colour != kUntouched;
        return n;
    }

    static void put_cell(uint32_t base, int row, int column, uint8_t code, uint8_t attribute) {
        const uint32_t at = base + static_cast<uint32_t>(row * 256 + column * 2);
        emu.mem.InternalRam[at] = code;
        emu.mem.InternalRam[at + 1] = attribute;
    }

    std::vector<std::string> picture(int row, int column) const {
        std::vector<std::string> rows;
        for (int k = 0; k < 8; ++k) {
            std::string line;
            for (int p = 0; p < 6; ++p) {
                switch (framebuffer.pixels[32 + row * 8 + k][column * 6 + p]) {
                case 0: line += '#'; break;
                case 8: line += '+'; break;
                case 7: line += '.'; break;
                case kUntouched: line += ' '; break;
                default: line += '?'; break;
                }
            }
            rows.push_back(line);
        }
        return rows;
    }
};

TEST_F(Screen, OneCell) {
    struct Case {
        const char* why;
        uint8_t code, attribute;
        uint16_t font_offset;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"plain glyph, low six bits", 0x41, 0x01, 0x0000, kPictureA},
        {"grey", 0x41, 0x05, 0x0000, repaint(kPictureA, '#', '+')},
        {"inverse", 0x41, 0x10, 0x0000, inverse(kPictureA, '#')},
        {"underline over the last glyph row", 0x41, 0x02, 0x0000, underlined(kPictureA, '#')},
        {"grey inverse underline", 0x41, 0x16, 0x0000, underlined(inverse(kPictureA, '+'), '+')},
        {"font window 1", 0x41, 0x01, 0x0800, kPictureB},
        {"port value 0x09 names window 1 too", 0x41, 0x80, 0x4800, kPictureB},
        {"window 7 from port value 0x1F", 0xFF, 0x08, 0xF800, kPictureD},
        {"attribute 0 ignores the font window", 0x41, 0x00, 0x0800, kPictureA},
        {"attribute 0 draws code 0 from the font", 0x00, 0x00, 0x0800, kPictureC},
        {"code 0 with an attribute is blank", 0x00, 0x01, 0x0000, kBlank},
        {"code 0 inverse is solid", 0x00, 0x11, 0x0000, kSolid},
        {"code 0 underlined", 0x00, 0x06, 0x0000, underlined(kBlank, '+')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SetUp();
        emu.hw.font_offset = c.font_offset;
        // Any cell but the first, so that its position counts. Code 0 attribute 0 equals the
        // preset cache, so start that case from a cache that differs.
        if (c.code == 0 && c.attribute == 0) emu.display.ScreenCache[3 * 256 + 5 * 2] = 0xFF;
        put_cell(0, 3, 5, c.code, c.attribute);
        render_screen(0x0000, 0x20);
        EXPECT_EQ(c.want, picture(3, 5));
        EXPECT_EQ(48, touched()) << "the cell's pixels and no other";
        EXPECT_TRUE(same_area(cell_area(3, 5), framebuffer.drawn));
        EXPECT_EQ(repaint(kBlank, '.', ' '), picture(3, 4)) << "the neighbour is left alone";
        EXPECT_EQ(c.code, emu.display.ScreenCache[3 * 256 + 10]);
        EXPECT_EQ(c.attribute, emu.display.ScreenCache[3 * 256 + 11]);
    }
}

TEST_F(Screen, FirstDrawingCoversEveryCellButPresetLookalikes) {
    std::memset(emu.display.ScreenCache, 0xFF, kScreenMapSize);  // as at start-up
    put_cell(0, 2, 7, 0xFF, 0xFF);
    render_screen(0x0000, 0x20);
    // Columns 0-105 whole, 4 pixels of column 106; the rest lie past x 639.
    EXPECT_EQ(8 * (106 * 48 + 4 * 8) - 48, touched()) << "every cell on the screen but one";
    EXPECT_TRUE(same_area({0, 32, 640, 96}, framebuffer.drawn));
    EXPECT_EQ(kPictureC, picture(0, 0)) << "a zero cell is code 0 through the plain lookup";
    EXPECT_EQ(repaint(kBlank, '.', ' '), picture(2, 7)) << "0xFF 0xFF equals the preset";
    EXPECT_EQ(0x00, emu.display.ScreenCache[7 * 256 + 254]) << "cells past x 639 count as drawn";

    clear_framebuffer(kUntouched);
    render_screen(0x0000, 0x20);
    EXPECT_EQ(0, touched()) << "nothing changed, nothing drawn";
    EXPECT_TRUE(framebuffer.drawn.empty());
}

TEST_F(Screen, CacheComparesTheTwoCellBytesOnly) {
    put_cell(0, 1, 1, 0x41, 0x01);
    render_screen(0x0000, 0x20);
    ASSERT_EQ(48, touched());

    struct Step {
        const char* why;
        void (*change)();
        long touched;
    };
    const Step steps[] = {
        {"font window alone", [] { emu.hw.font_offset = 0x0800; }, 0},
        {"font bytes alone", [] { emu.mem.MemoryImage[kFontAreaStart + 0x41 * 8] ^= 0xFF; }, 0},
        {"attribute alone", [] { emu.mem.InternalRam[1 * 256 + 3] = 0x05; }, 48},
        {"code alone", [] { emu.mem.InternalRam[1 * 256 + 2] = 0x42; }, 48},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        clear_framebuffer(kUntouched);
        s.change();
        render_screen(0x0000, 0x20);
        EXPECT_EQ(s.touched, touched());
        EXPECT_EQ(s.touched == 0, framebuffer.drawn.empty());
    }
}

TEST_F(Screen, ScreenBase) {
    struct Case {
        uint16_t address;
        uint8_t bank;
        uint32_t base;
    };
    const Case cases[] = {
        {0x0000, 0x20, 0x0000}, {0x0000, 0x22, 0x0000}, {0x0000, 0x21, 0x4000},
        {0x38C5, 0x21, 0x7800},  // rounded down to 256 bytes
        {0xC1FF, 0x20, 0x0100},  // only the low 14 bits of the address count
        {0x2A00, 0x3E, 0x2A00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "address 0x" << c.address << " bank 0x" << int(c.bank));
        SetUp();
        put_cell(c.base, 0, 0, 0x41, 0x01);
        put_cell(c.base, 7, 127, 0x00, 0x11);
        render_screen(c.address, c.bank);
        EXPECT_EQ(48, touched()) << "exactly the two marked cells, one of them past x 639";
        EXPECT_EQ(kPictureA, picture(0, 0));
        EXPECT_EQ(0x11, emu.display.ScreenCache[7 * 256 + 255]) << "the other";
    }
}

TEST_F(Screen, BanksBelowRamDrawNothing) {
    std::memset(emu.display.ScreenCache, 0xFF, kScreenMapSize);
    put_cell(0, 0, 0, 0x41, 0x01);
    for (uint8_t bank : {uint8_t{0x00}, uint8_t{0x07}, uint8_t{0x1F}}) {
        render_screen(0x0000, bank);
        EXPECT_EQ(0, touched()) << int(bank);
        EXPECT_TRUE(framebuffer.drawn.empty());
        EXPECT_EQ(0xFF, emu.display.ScreenCache[0]) << "the cache is not touched";
    }
}

TEST_F(Screen, MapPastTheEndOfRamWrapsToItsStart) {
    // Base 0x7F00: row 0 is the last 256 bytes of RAM, rows 1 to 7 come from its start.
    put_cell(0x7F00, 0, 0, 0x41, 0x01);
    put_cell(0x0000, 0, 0, 0x41, 0x10);  // row 1, column 0
    put_cell(0x0000, 6, 127, 0x00, 0x11);  // row 7, column 127: the very last cell
    render_screen(0x3F00, 0x21);
    EXPECT_EQ(2 * 48, touched()) << "and the last cell, past x 639";
    EXPECT_EQ(0x11, emu.display.ScreenCache[7 * 256 + 255]);
    EXPECT_EQ(kPictureA, picture(0, 0));
    EXPECT_EQ(inverse(kPictureA, '#'), picture(1, 0));
}

TEST_F(Screen, CellsPastPixelColumn639AreCutAtTheScreensEdge) {
    put_cell(0, 0, 106, 0x00, 0x11);  // x 636-641
    put_cell(0, 0, 127, 0x00, 0x11);  // x 762-767
    render_screen(0x0000, 0x20);
    EXPECT_EQ(4 * 8, touched());
    EXPECT_TRUE(same_area({636, 32, 640, 40}, framebuffer.drawn));
    for (int y = 32; y < 40; ++y) {
        for (int x = 636; x < 640; ++x) EXPECT_EQ(0, framebuffer.pixels[y][x]) << x << "," << y;
        EXPECT_EQ(kUntouched, framebuffer.pixels[y][635]);
    }
    EXPECT_EQ(0x11, emu.display.ScreenCache[255]) << "both count as drawn";
}

// The display draws on its own: what it drew waits in its framebuffer, its area growing over
// drawing after drawing, until frame/ gives it to the platform and empties the area.
TEST_F(Screen, DrawnAreaGathersCellsUntilGiven) {
    put_cell(0, 1, 2, 0x41, 0x01);
    render_screen(0x0000, 0x20);
    EXPECT_TRUE(same_area(cell_area(1, 2), framebuffer.drawn));
    EXPECT_EQ(0x41, emu.display.ScreenCache[1 * 256 + 4]) << "taken into the cache";

    put_cell(0, 6, 40, 0x41, 0x10);
    render_screen(0x0000, 0x20);
    EXPECT_TRUE(same_area({12, 40, 246, 88}, framebuffer.drawn)) << "both cells";
    EXPECT_EQ(kPictureA, picture(1, 2)) << "the first cell's pixels are still there";
    EXPECT_EQ(inverse(kPictureA, '#'), picture(6, 40));

    framebuffer_reset();
    EXPECT_TRUE(framebuffer.drawn.empty());
    EXPECT_EQ(0, framebuffer.pixels[40][12]) << "black, as a new screen";
}

// A whole screen of varied cells over a pseudo-random font, fingerprinted, so the picture of
// the 640 x 480 screen cannot change unnoticed. The fingerprint was worked out by a separate
// model of the drawing rules, not read back from this code.
TEST_F(Screen, GoldenScreen) {
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < 0x4000; ++i) {
        seed = seed * 1103515245u + 12345u;
        emu.mem.MemoryImage[kFontAreaStart + i] = static_cast<uint8_t>(seed >> 16);
    }
    const uint8_t attributes[] = {0x00, 0x01, 0x02, 0x04, 0x10, 0x16, 0x13, 0x80, 0x21};
    for (int row = 0; row < 8; ++row)
        for (int column = 0; column < 128; ++column)
            put_cell(0x4100, row, column, static_cast<uint8_t>(row * 37 + column * 11),
                     attributes[(row + column) % 9]);
    std::memset(emu.display.ScreenCache, 0xFF, kScreenMapSize);
    emu.hw.font_offset = 0x1800;
    framebuffer_reset();

    render_screen(0x0123, 0x21);

    uint32_t hash = 2166136261u;  // FNV-1a over the pixel colours
    for (const auto& row : framebuffer.pixels)
        for (uint8_t colour : row) hash = (hash ^ colour) * 16777619u;
    EXPECT_TRUE(same_area({0, 32, 640, 96}, framebuffer.drawn)) << "every cell";
    EXPECT_EQ(0xF119D8E5u, hash);
}

}  // namespace
