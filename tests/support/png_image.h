// png_image.h: PNG files read as 8-bit RGB, compared pixel by pixel, and written back (for a
// diff image a failing test leaves behind).
//
// The one PNG reader of the tests: screenshots of korvalt, grabs of an X screen, the expected
// screens in tests/*/expected. Link korvalt_test_support.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
    uint32_t value() const { return uint32_t(r) << 16 | uint32_t(g) << 8 | b; }  // 0xRRGGBB
};

struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;  // row-major
    const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// False and a message naming the file when it is not a readable PNG.
bool read_png(const std::string& path, Image& image, std::string& error);
bool write_png(const std::string& path, const Image& image, std::string& error);

// "#RRGGBB", for messages.
std::string rgb_text(const Rgb& colour);

// The pixels where two images differ, outside the rows [skip_top, skip_bottom) if given; a
// count of -1 when their sizes differ.
struct Difference {
    long count = 0;
    int first_x = -1, first_y = -1;
};
Difference compare_images(const Image& a, const Image& b, int skip_top = -1, int skip_bottom = -1);
