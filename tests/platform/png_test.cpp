// png_test.cpp: the screenshot, read back through libpng, shows the screen in the VGA colours.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/backends.h"
#include "support/picture.h"
#include "support/png_image.h"

namespace {

// The standard VGA palette, as the screen's colour numbers mean it.
const uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                           0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                           0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

TEST(Screenshot, RoundTripGivesEveryPixelInItsPaletteColour) {
    auto host = make_headless_platform({});
    // A band per colour, a diagonal that breaks the bands' regularity, and some text.
    Picture picture;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) picture.paint(x, y, uint8_t(x / 40));
    for (int i = 0; i < kScreenHeight; ++i) picture.paint(i, i, uint8_t(15 - i % 16));
    picture.give(*host);
    host->gotoxy(1, 24);
    host->write_text("F1=<>  End=Quit");

    const std::string path = testing::TempDir() + "screenshot_test.png";
    std::string error;
    ASSERT_TRUE(host->screenshot(path, error)) << error;

    Image image;
    ASSERT_TRUE(read_png(path, image, error)) << error;
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
    ASSERT_EQ(image.pixels.size(), std::size_t(kScreenWidth) * kScreenHeight);
    std::remove(path.c_str());

    int wrong = 0;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const uint32_t got = image.at(x, y).value();
            if (got != kVga[host->pixel(x, y)] && ++wrong < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << got;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(host->pixel(5, 100), 0);     // the bands really are there
    EXPECT_EQ(host->pixel(605, 100), 15);
}

TEST(Screenshot, UnwritablePathIsNamed) {
    auto host = make_headless_platform({});
    // A missing folder fails at once; /dev/full only when the bytes are written.
    for (const char* path : {"/nonexistent/folder/shot.png", "/dev/full"}) {
        std::string error;
        EXPECT_FALSE(host->screenshot(path, error)) << path;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

}  // namespace
