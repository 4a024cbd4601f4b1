// png_image.cpp: reading and writing PNG files through libpng's simplified interface.
#include "support/png_image.h"

#include <cstdio>
#include <cstring>

#include <png.h>

// Moves pictures between PNG files and Image, and finds where two images differ. Reading has
// libpng convert the file to packed RGB bytes, which are then regrouped into Rgb; writing flattens
// them back the same way. Both return false with the path and libpng's message in `error`, and
// read_png touches `image` only after decoding has succeeded, so a failed read leaves it as it
// was.
bool read_png(const std::string& path, Image& image, std::string& error) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        error = "cannot read PNG " + path + ": " + png.message;
        return false;
    }
    // Has to sit between the two calls: the begin call fills in the file's own format, and both
    // the buffer size and the finish call go by this one.
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) {
        error = "cannot decode PNG " + path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = {bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]};
    return true;
}

bool write_png(const std::string& path, const Image& image, std::string& error) {
    std::vector<uint8_t> bytes;
    bytes.reserve(image.pixels.size() * 3);
    for (const Rgb& p : image.pixels) bytes.insert(bytes.end(), {p.r, p.g, p.b});
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&png, path.c_str(), 0, bytes.data(), 0, nullptr)) {
        error = "cannot write PNG " + path + ": " + png.message;
        return false;
    }
    return true;
}

std::string rgb_text(const Rgb& colour) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.r, colour.g, colour.b);
    return text;
}

Difference compare_images(const Image& a, const Image& b, int skip_top, int skip_bottom) {
    Difference d;
    if (a.width != b.width || a.height != b.height) {
        d.count = -1;
        return d;
    }
    for (int y = 0; y < a.height; ++y) {
        // With the defaults of -1 no row passes this test; 1 and 2 skip row 1 alone.
        if (y >= skip_top && y < skip_bottom) continue;
        for (int x = 0; x < a.width; ++x) {
            if (a.at(x, y) == b.at(x, y)) continue;
            // Only the first hit sets the position, so it is the topmost difference, and the
            // leftmost in that row.
            if (d.count++ == 0) {
                d.first_x = x;
                d.first_y = y;
            }
        }
    }
    return d;
}
