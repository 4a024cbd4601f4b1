// screen_text_test.cpp: the screen map as text: which codes become which characters, where the
// map is found, and the text of the file it is written to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/screen_text.h"
#include "frame/machine.h"
#include "memory/memory.h"
#include "state.h"

namespace {

class ScreenText : public ::testing::Test {
protected:
    void SetUp() override { machine_reset(); }

    // Cells from (row, column) on at the map starting at RAM offset `base`, with `attribute`.
    static void put(uint32_t base, int row, int column, const std::vector<uint8_t>& codes,
                    uint8_t attribute = 0x01) {
        for (uint8_t code : codes) {
            const uint32_t cell = (base + uint32_t(row * 256 + column++ * 2)) & (kInternalRamSize - 1);
            emu.mem.InternalRam[cell] = code;
            emu.mem.InternalRam[cell + 1] = attribute;
        }
    }
};

}  // namespace

// Each kind of code, as the console would show it, in one row.
TEST_F(ScreenText, CodesBecomeCharacters) {
    struct Case {
        const char* name;
        std::vector<uint8_t> codes;
        std::string text;
    };
    const Case cases[] = {
        {"printable ASCII", {'A', 'z', '0', '~', ' ', '!'}, "Az0~ !"},
        {"code 0 and 0xA0 are blank", {'a', 0x00, 'b', 0xA0, 'c'}, "a b c"},
        {"Latin-1 as UTF-8", {0xE9, 0xFC, 0xA3, 0xFF}, "\xC3\xA9\xC3\xBC\xC2\xA3\xC3\xBF"},
        {"control codes and DEL as dots", {0x01, 0x1F, 0x7F, 0x80, 0x9F}, "....."},
        {"trailing blanks trimmed, inner kept", {'x', ' ', ' ', 'y', ' ', 0x00, 0xA0}, "x  y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        machine_reset();
        put(0x0000, 3, 0, c.codes);
        const std::vector<std::string> lines = screen_text(0x0000, 0x20);
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[3], c.text);
        for (int row : {0, 1, 2, 4, 5, 6, 7}) EXPECT_EQ(lines[std::size_t(row)], "") << "row " << row;
    }
}

// The map is found as the drawing finds it: 256-byte boundary, RAM bank by the bank's bit 0,
// wrapping at the end of the RAM; no screen before a bank of 0x20 or above. Attributes do not
// change the text, and the whole row of 128 cells is read.
TEST_F(ScreenText, MapIsWhereTheDrawingReadsIt) {
    put(0x4000 + 0x1200, 0, 0, {'B', '1'}, 0x10);  // inverse
    put(0x1200, 0, 0, {'B', '0'}, 0x00);
    put(0x1200, 7, 127, {'E'}, 0x06);              // last cell, grey underlined
    put(0x7800, 0, 0, {'L', 'a', 's', 't'});       // the last map that fits
    put(0x7900, 7, 0, {'r', 'a', 'p'});            // row 7 of a map at 0x7900 wraps to 0x0000

    EXPECT_EQ(screen_text(0x1234, 0x20)[0], "B0");
    EXPECT_EQ(screen_text(0x1234, 0x22)[0], "B0") << "0x22 is RAM bank 0 again";
    EXPECT_EQ(screen_text(0x1234, 0x21)[0], "B1");
    EXPECT_EQ(screen_text(0x1200, 0x20)[7], std::string(127, ' ') + "E");
    EXPECT_EQ(screen_text(0x38C5, 0x21)[0], "Last");
    EXPECT_EQ(screen_text(0x3900, 0x21)[7], "rap");
    EXPECT_EQ(emu.mem.InternalRam[0x0000], 'r') << "written where the wrapped row reads";
    EXPECT_EQ(screen_text(0x1234, 0x1F), std::vector<std::string>(8, ""));

    emu.frame.captured_screen_base = 0x1234;
    emu.frame.captured_screen_bank = 0x21;
    EXPECT_EQ(screen_text()[0], "B1") << "the captured position";
}

TEST_F(ScreenText, DocumentHoldsOneLinePerRow) {
    put(0x0000, 0, 0, {'H', 'i', 0xE9});
    put(0x0000, 2, 5, {'x'});
    emu.frame.captured_screen_base = 0x0000;
    emu.frame.captured_screen_bank = 0x20;
    EXPECT_EQ(screen_text_document(), "Hi\xC3\xA9\n\n     x\n\n\n\n\n\n");
}
