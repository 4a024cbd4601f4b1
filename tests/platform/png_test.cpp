// png_test.cpp: the screenshot, read back through libpng, shows the screen in the VGA colours.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "platform/backends.h"

namespace {

// The standard VGA palette, as the screen's colour numbers mean it.
const uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                           0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                           0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

TEST(Screenshot, RoundTripGivesEveryPixelInItsPaletteColour) {
    auto host = make_headless_platform({});
    // A band per colour, a diagonal that breaks the bands' regularity, and some text.
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) host->set_pixel(x, y, uint8_t(x / 40));
    for (int i = 0; i < kScreenHeight; ++i) host->set_pixel(i, i, uint8_t(15 - i % 16));
    host->gotoxy(1, 24);
    host->write_text("F1=<>  End=Quit");

    const std::string path = testing::TempDir() + "screenshot_test.png";
    std::string error;
    ASSERT_TRUE(host->screenshot(path, error)) << error;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    EXPECT_EQ(image.width, 640u);
    EXPECT_EQ(image.height, 480u);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    std::remove(path.c_str());

    int wrong = 0;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const uint8_t* p = &rgb[(std::size_t(y) * kScreenWidth + x) * 3];
            const uint32_t got = uint32_t(p[0]) << 16 | p[1] << 8 | p[2];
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
