// png_writer.cpp: the screen as an 8-bit palette PNG, through libpng.
#include "platform/png_writer.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "platform/palette.h"
#include "files/whole_file.h"
#include "quoted.h"

namespace {

// libpng reports a failure through this handler and never returns to the caller's code: the
// handler keeps the text and jumps back to the setjmp in encode().
struct PngFailure {
    char text[256];
};

void on_png_error(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->text, sizeof failure->text, "%s", message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// Only trivially destructible objects live in this frame, so leaving it by longjmp is safe.
bool encode(std::FILE* file, const uint8_t* indices, int width, int height, PngFailure& failure) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, on_png_error, on_png_warning);
    if (!png) {
        std::snprintf(failure.text, sizeof failure.text, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        if (!info) std::snprintf(failure.text, sizeof failure.text, "out of memory");
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = {kPalette[i].r, kPalette[i].g, kPalette[i].b};
    png_set_PLTE(png, info, colours, 16);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(indices + std::size_t(y) * std::size_t(width)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png(const std::string& path, const uint8_t* indices, int width, int height,
               std::string& error) {
    WholeFile file;
    std::string reason;
    PngFailure failure{};
    if (!file.open(path, reason)) {
        error = "cannot write screenshot " + quoted_name(path) + ": " + reason;
        return false;
    }
    if (!encode(file.stream(), indices, width, height, failure)) {
        error = "cannot write screenshot " + quoted_name(path) + ": " + failure.text;
        return false;  // the half-written file goes with `file`
    }
    // Buffered bytes reach the disk only here; a full disk shows up at this point.
    if (!file.commit(reason)) {
        error = "cannot write screenshot " + quoted_name(path) + ": " + reason;
        return false;
    }
    return true;
}
