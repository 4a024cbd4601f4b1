// screen_test.cpp: drawing the screen map through a recording platform.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/screen.h"
#include "memory/memory.h"
#include "state.h"
#include "support/recording_platform.h"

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

class Screen : public ::testing::Test {
protected:
    RecordingPlatform rec{kUntouched};

    void SetUp() override {
        memory_init();
        emu.hw = HardwareState{};
        rec.clear_pixels(kUntouched);
        platform = &rec;
        uint8_t* font = emu.mem.MemoryImage + kFontAreaStart;
        std::memcpy(font + 0x41 * 8, kGlyphA, 8);
        std::memcpy(font + 0x800 + 0x41 * 8, kGlyphB, 8);
        std::memcpy(font + 0x00 * 8, kGlyphC, 8);
        std::memcpy(font + 0x3800 + 0xFF * 8, kGlyphD, 8);
        // The cache agrees with the all-zero RAM, so only the cells a test writes are drawn.
        std::memset(emu.display.ScreenCache, 0, kScreenMapSize);
    }
    void TearDown() override { platform = nullptr; }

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
                switch (rec.pixel(column * 6 + p, 32 + row * 8 + k)) {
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
        long pixel_calls;
    };
    const Case cases[] = {
        {"plain glyph, low six bits", 0x41, 0x01, 0x0000, kPictureA, 48},
        {"grey", 0x41, 0x05, 0x0000, repaint(kPictureA, '#', '+'), 48},
        {"inverse", 0x41, 0x10, 0x0000, inverse(kPictureA, '#'), 48},
        {"underline over the last glyph row", 0x41, 0x02, 0x0000, underlined(kPictureA, '#'), 54},
        {"grey inverse underline", 0x41, 0x16, 0x0000, underlined(inverse(kPictureA, '+'), '+'), 54},
        {"font window 1", 0x41, 0x01, 0x0800, kPictureB, 48},
        {"port value 0x09 names window 1 too", 0x41, 0x80, 0x4800, kPictureB, 48},
        {"window 7 from port value 0x1F", 0xFF, 0x08, 0xF800, kPictureD, 48},
        {"attribute 0 ignores the font window", 0x41, 0x00, 0x0800, kPictureA, 48},
        {"attribute 0 draws code 0 from the font", 0x00, 0x00, 0x0800, kPictureC, 48},
        {"code 0 with an attribute is blank", 0x00, 0x01, 0x0000, kBlank, 48},
        {"code 0 inverse is solid", 0x00, 0x11, 0x0000, kSolid, 48},
        {"code 0 underlined", 0x00, 0x06, 0x0000, underlined(kBlank, '+'), 54},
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
        EXPECT_EQ(c.pixel_calls, rec.pixel_calls);
        EXPECT_EQ(repaint(kBlank, '.', ' '), picture(3, 4)) << "the neighbour is left alone";
        EXPECT_EQ(c.code, emu.display.ScreenCache[3 * 256 + 10]);
        EXPECT_EQ(c.attribute, emu.display.ScreenCache[3 * 256 + 11]);
    }
}

TEST_F(Screen, FirstDrawingCoversEveryCellButPresetLookalikes) {
    std::memset(emu.display.ScreenCache, 0xFF, kScreenMapSize);  // as at start-up
    put_cell(0, 2, 7, 0xFF, 0xFF);
    render_screen(0x0000, 0x20);
    EXPECT_EQ(1023 * 48, rec.pixel_calls);
    EXPECT_EQ(kPictureC, picture(0, 0)) << "a zero cell is code 0 through the plain lookup";
    EXPECT_EQ(repaint(kBlank, '.', ' '), picture(2, 7)) << "0xFF 0xFF equals the preset";

    rec.clear_pixels(kUntouched);
    render_screen(0x0000, 0x20);
    EXPECT_EQ(0, rec.pixel_calls) << "nothing changed, nothing drawn";
}

TEST_F(Screen, CacheComparesTheTwoCellBytesOnly) {
    put_cell(0, 1, 1, 0x41, 0x01);
    render_screen(0x0000, 0x20);
    ASSERT_EQ(48, rec.pixel_calls);

    struct Step {
        const char* why;
        void (*change)();
        long pixel_calls;
    };
    const Step steps[] = {
        {"font window alone", [] { emu.hw.font_offset = 0x0800; }, 0},
        {"font bytes alone", [] { emu.mem.MemoryImage[kFontAreaStart + 0x41 * 8] ^= 0xFF; }, 0},
        {"attribute alone", [] { emu.mem.InternalRam[1 * 256 + 3] = 0x05; }, 48},
        {"code alone", [] { emu.mem.InternalRam[1 * 256 + 2] = 0x42; }, 48},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        rec.clear_pixels(kUntouched);
        s.change();
        render_screen(0x0000, 0x20);
        EXPECT_EQ(s.pixel_calls, rec.pixel_calls);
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
        EXPECT_EQ(96, rec.pixel_calls) << "exactly the two marked cells";
        EXPECT_EQ(kPictureA, picture(0, 0));
    }
}

TEST_F(Screen, BanksBelowRamDrawNothing) {
    std::memset(emu.display.ScreenCache, 0xFF, kScreenMapSize);
    put_cell(0, 0, 0, 0x41, 0x01);
    for (uint8_t bank : {0x00, 0x07, 0x1F}) {
        render_screen(0x0000, bank);
        EXPECT_EQ(0, rec.pixel_calls) << int(bank);
        EXPECT_EQ(0xFF, emu.display.ScreenCache[0]) << "the cache is not touched";
    }
}

TEST_F(Screen, MapPastTheEndOfRamWrapsToItsStart) {
    // Base 0x7F00: row 0 is the last 256 bytes of RAM, rows 1 to 7 come from its start.
    put_cell(0x7F00, 0, 0, 0x41, 0x01);
    put_cell(0x0000, 0, 0, 0x41, 0x10);  // row 1, column 0
    put_cell(0x0000, 6, 127, 0x00, 0x11);  // row 7, column 127: the very last cell
    render_screen(0x3F00, 0x21);
    EXPECT_EQ(3 * 48, rec.pixel_calls);
    EXPECT_EQ(kPictureA, picture(0, 0));
    EXPECT_EQ(inverse(kPictureA, '#'), picture(1, 0));
}

TEST_F(Screen, CellsPastPixelColumn639AreHandedOnAndIgnored) {
    put_cell(0, 0, 106, 0x00, 0x11);  // x 636-641
    put_cell(0, 0, 127, 0x00, 0x11);  // x 762-767
    render_screen(0x0000, 0x20);
    EXPECT_EQ(96, rec.pixel_calls);
    EXPECT_EQ(2 * 8 + 48, rec.offscreen_pixel_calls);
    for (int y = 32; y < 40; ++y) {
        for (int x = 636; x < 640; ++x) EXPECT_EQ(0, rec.pixel(x, y)) << x << "," << y;
        EXPECT_EQ(kUntouched, rec.pixel(635, y));
    }
}

TEST_F(Screen, NoPlatformNoDrawing) {
    platform = nullptr;
    put_cell(0, 0, 0, 0x41, 0x01);
    render_screen(0x0000, 0x20);
    EXPECT_EQ(0, emu.display.ScreenCache[0]) << "undrawn cells stay due";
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
    rec.clear_pixels(0);

    render_screen(0x0123, 0x21);

    uint32_t hash = 2166136261u;  // FNV-1a over the pixel colours
    for (uint8_t colour : rec.pixels) hash = (hash ^ colour) * 16777619u;
    EXPECT_EQ(1024 * 48 + 342 * 6, rec.pixel_calls) << "every cell; 342 of them underlined";
    EXPECT_EQ(0xF119D8E5u, hash);
}

}  // namespace
