// screen_test.cpp: the shared graphics screen, console text over it, and the speaker record.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/backends.h"
#include "platform/console_font.h"
#include "support/picture.h"

namespace {

class Screen : public testing::Test {
protected:
    std::unique_ptr<HostPlatform> host = make_headless_platform({});

    int lit_pixels() const {
        int n = 0;
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x) n += host->pixel(x, y) != 0;
        return n;
    }
    // The 8 x 16 cell at 1-based (column, row) as it would look holding `code`.
    ::testing::AssertionResult cell_shows(int column, int row, uint8_t code) const {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) {
                const int want = (ConsoleFont[code][y] & (0x80 >> x)) ? 7 : 0;
                const int got = host->pixel((column - 1) * 8 + x, (row - 1) * 16 + y);
                if (got != want)
                    return ::testing::AssertionFailure()
                           << "cell " << column << "," << row << " pixel " << x << "," << y
                           << " is " << got << ", not " << want;
            }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(Screen, StartsBlackAndTakesOnlyTheAreaOnTheScreen) {
    EXPECT_EQ(lit_pixels(), 0);
    Picture white;
    white.fill({0, 0, kScreenWidth, kScreenHeight}, 15);
    // Areas wholly off the edges take nothing (in particular nothing wrapped onto the next row).
    const ScreenArea outside[] = {{-1, 0, 0, 1},     {640, 0, 641, 1}, {642, 40, 700, 96},
                                  {0, -1, 1, 0},     {0, 480, 1, 481}, {-5, -5, -1, -1},
                                  {100000, 3, 100001, 4}, {5, 5, 5, 9}};
    for (const ScreenArea& area : outside) white.give(*host, area);
    EXPECT_EQ(lit_pixels(), 0);
    // Areas over an edge take their part on the screen; the four corners are on it.
    white.give(*host, {-3, -3, 1, 1});
    white.give(*host, {639, -1, 641, 1});
    white.give(*host, {-1, 479, 1, 10000});
    white.give(*host, {636, 478, 700, 480});
    EXPECT_EQ(host->pixel(0, 0), 15);
    EXPECT_EQ(host->pixel(639, 0), 15);
    EXPECT_EQ(host->pixel(0, 479), 15);
    EXPECT_EQ(host->pixel(639, 479), 15);
    EXPECT_EQ(lit_pixels(), 1 + 1 + 1 + 4 * 2);
    // Only the area is looked at: the rest of the picture may say what it likes.
    Picture grey;
    grey.fill({0, 0, kScreenWidth, kScreenHeight}, 7).give(*host, {100, 200, 101, 201});
    EXPECT_EQ(host->pixel(100, 200), 7);
    EXPECT_EQ(host->pixel(0, 0), 15);
    EXPECT_EQ(lit_pixels(), 12);
}

TEST(ConsoleFont, IsTheRealVgaFontLaidOutByCharacter) {
    // Rows of 'A' and of e-acute in the VGA 8 x 16 font; a font taken in glyph order instead
    // of through its Unicode table would put other glyphs here.
    const uint8_t a[16] = {0x00, 0x00, 0x10, 0x38, 0x6c, 0xc6, 0xc6, 0xfe,
                           0xc6, 0xc6, 0xc6, 0xc6, 0x00, 0x00, 0x00, 0x00};
    for (int row = 0; row < 16; ++row) EXPECT_EQ(ConsoleFont[unsigned{'A'}][row], a[row]) << row;
    // e-acute (0xE9) is the e with an accent above it; at glyph position 0xE9 this font keeps
    // another picture altogether.
    const uint8_t e_acute[16] = {0x00, 0x00, 0x0c, 0x18, 0x00, 0x7c, 0xc6, 0xfe,
                                 0xc0, 0xc0, 0xc6, 0x7c, 0x00, 0x00, 0x00, 0x00};
    for (int row = 0; row < 16; ++row) EXPECT_EQ(ConsoleFont[0xE9][row], e_acute[row]) << row;
    for (int row = 0; row < 16; ++row) EXPECT_EQ(ConsoleFont[unsigned{' '}][row], 0);
}

TEST_F(Screen, TextLandsInItsCellInLightGreyOnBlack) {
    host->gotoxy(3, 2);
    host->write_text("A");
    EXPECT_TRUE(cell_shows(3, 2, 'A'));
    EXPECT_EQ(host->pixel(16 + 3, 16 + 3), 7);  // a lit pixel of the A, in colour 7
    EXPECT_EQ(host->cursor_column(), 4);
    EXPECT_EQ(host->cursor_row(), 2);
    // Nothing outside the cell was touched.
    int lit_in_cell = 0;
    for (int y = 16; y < 32; ++y)
        for (int x = 16; x < 24; ++x) lit_in_cell += host->pixel(x, y) != 0;
    EXPECT_EQ(lit_pixels(), lit_in_cell);

    host->write_text("Bc");  // goes on at the cursor
    EXPECT_TRUE(cell_shows(4, 2, 'B'));
    EXPECT_TRUE(cell_shows(5, 2, 'c'));
    EXPECT_EQ(host->cursor_column(), 6);
}

TEST_F(Screen, NewTextCoversTheOldStatus) {
    // The hand-over's two status texts: the second, padded with spaces, must blank the first.
    Picture().fill({0, 144, 200, 160}, 15).give(*host, {0, 144, 200, 160});
    host->gotoxy(1, 10);
    host->write_text("Awaiting input...");
    host->gotoxy(1, 10);
    host->write_text("Busy              ");
    for (int column = 1; column <= 4; ++column) EXPECT_TRUE(cell_shows(column, 10, static_cast<uint8_t>("Busy"[column - 1])));
    for (int column = 5; column <= 18; ++column) EXPECT_TRUE(cell_shows(column, 10, ' '));
    EXPECT_EQ(host->pixel(18 * 8, 150), 15);  // column 19 was never written
}

TEST_F(Screen, CursorMovesLikeAConsole) {
    host->gotoxy(5, 3);
    host->write_text("ab\ncd");
    EXPECT_TRUE(cell_shows(5, 3, 'a'));
    EXPECT_TRUE(cell_shows(1, 4, 'c'));  // "\n": column 1 of the next row
    EXPECT_EQ(host->cursor_column(), 3);
    EXPECT_EQ(host->cursor_row(), 4);

    host->gotoxy(80, 5);
    host->write_text("xy");              // the last column, then on to the next row
    EXPECT_TRUE(cell_shows(80, 5, 'x'));
    EXPECT_TRUE(cell_shows(1, 6, 'y'));

    // Positions outside 80 x 30 leave the cursor where it was.
    for (const auto& p : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 31}}) {
        host->gotoxy(p.first, p.second);
        EXPECT_EQ(host->cursor_column(), 2);
        EXPECT_EQ(host->cursor_row(), 6);
    }
}

TEST_F(Screen, TextPastTheLastRowScrollsTheScreenUp) {
    host->gotoxy(1, 30);
    host->write_text("Z\nQ");
    EXPECT_TRUE(cell_shows(1, 29, 'Z'));
    EXPECT_TRUE(cell_shows(1, 30, 'Q'));
    EXPECT_EQ(host->cursor_row(), 30);
}

// A window shows again only the area drawn on since it last showed the screen: the area must
// take in every pixel that changed, and nothing that did not.
TEST_F(Screen, TheChangedAreaHoldsWhatWasDrawnInANewColour) {
    EXPECT_EQ(host->changed_area().right, 640) << "all of it at start";
    EXPECT_EQ(host->changed_area().bottom, 480);

    struct Case {
        const char* name;
        void (*draw)(HostPlatform&);
        ScreenArea want;  // left, top, right, bottom; all 0 for none
    };
    const Case cases[] = {
        {"a pixel", [](HostPlatform& h) { Picture().paint(5, 7, 3).give(h, {5, 7, 6, 8}); }, {5, 7, 6, 8}},
        {"a pixel in the colour it has", [](HostPlatform& h) { Picture().give(h, {5, 7, 6, 8}); }, {}},
        {"off the screen", [](HostPlatform& h) { Picture().fill({0, 0, 640, 480}, 3).give(h, {640, 7, 641, 8}); }, {}},
        {"two far apart",
         [](HostPlatform& h) { Picture().paint(600, 40, 1).paint(10, 90, 2).give(h, {10, 40, 601, 91}); },
         {10, 40, 601, 91}},
        {"an area larger than what changed in it",
         [](HostPlatform& h) { Picture().paint(600, 40, 1).paint(10, 90, 2).give(h, {0, 0, 640, 480}); },
         {10, 40, 601, 91}},
        {"a cell redrawn as it was, beside one that changed",
         [](HostPlatform& h) {
             Picture().fill({6, 32, 12, 40}, 7).give(h, {0, 32, 12, 40});
             h.present();
             Picture().fill({6, 32, 12, 40}, 7).paint(0, 39, 8).give(h, {0, 32, 12, 40});
         },
         {0, 39, 1, 40}},
        {"text",
         [](HostPlatform& h) {
             h.gotoxy(2, 3);
             h.write_text("ab");
         },
         {8, 32, 24, 48}},
        {"a line break only",
         [](HostPlatform& h) {
             h.gotoxy(2, 3);
             h.write_text("\n");
         },
         {}},
        {"a scroll",
         [](HostPlatform& h) {
             h.gotoxy(1, 30);
             h.write_text("\n");
         },
         {0, 0, 640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host = make_headless_platform({});
        host->present();  // shown: nothing is left to show
        EXPECT_TRUE(host->changed_area().empty());
        c.draw(*host);
        const ScreenArea& got = host->changed_area();
        if (c.want.empty()) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        EXPECT_EQ(got.left, c.want.left);
        EXPECT_EQ(got.top, c.want.top);
        EXPECT_EQ(got.right, c.want.right);
        EXPECT_EQ(got.bottom, c.want.bottom);
    }
}

TEST(SpeakerLog, RecordsEachChangeWithItsPass) {
    auto host = make_headless_platform({});
    const std::pair<uint64_t, int> calls[] = {
        {3, 0},                    // silence while silent: no change
        {10, 3200}, {20, 3200},    // the tone set up again: still one change
        {30, 0}, {40, 0}, {50, 3200}};
    for (const auto& [pass, hertz] : calls) {
        if (hertz) host->tone(hertz, pass);
        else host->silence(pass);
    }
    const std::string path = testing::TempDir() + "speaker_test.log";
    std::string error;
    ASSERT_TRUE(host->write_speaker_log(path, error)) << error;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "10 tone 3200\n30 silence\n50 tone 3200\n");
    std::remove(path.c_str());

    EXPECT_FALSE(host->write_speaker_log("/nonexistent/speaker.log", error));
    EXPECT_NE(error.find("/nonexistent/speaker.log"), std::string::npos) << error;
}

// A system image that switches the speaker on every instruction must not make the record grow
// without bound: the first changes are kept, the rest counted, and the log says so.
TEST(SpeakerLog, KeepsABoundedRecordAndSaysWhatItLeftOut) {
    auto host = make_headless_platform({});
    const std::size_t limit = HostPlatform::kSpeakerRecordLimit;
    for (std::size_t i = 0; i < limit + 10; ++i) {
        if (i % 2 == 0) host->tone(3200, i);
        else host->silence(i);
    }
    EXPECT_EQ(host->speaker_changes().size(), limit);
    EXPECT_EQ(host->speaker_changes_dropped(), 10u);

    const std::string path = testing::TempDir() + "speaker_limit_test.log";
    std::string error;
    ASSERT_TRUE(host->write_speaker_log(path, error)) << error;
    std::ifstream in(path);
    std::string line, last;
    std::size_t lines = 0;
    while (std::getline(in, line)) {
        last = line;
        ++lines;
    }
    EXPECT_EQ(lines, limit + 1);
    EXPECT_EQ(last, "# 10 later changes not recorded");
    std::remove(path.c_str());
}

}  // namespace
