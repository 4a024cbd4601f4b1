// png_writer_web.cpp: the screen as a PNG file in the page's file system, encoded by the
// browser's own PNG encoder (a canvas), in the palette's colours.
#include <emscripten.h>

#include <vector>

#include "platform/palette.h"
#include "platform/png_writer.h"

namespace {

// RGBA pixels in, PNG file at `path` out; 0 on success, else the browser's reason in `reason`
// (room for `room` bytes).
EM_JS(int, page_write_png, (const char* path, const uint8_t* rgba, int width, int height,
                            char* reason, int room), {
    try {
        const canvas = document.createElement("canvas");
        canvas.width = width;
        canvas.height = height;
        const pixels = HEAPU8.slice(rgba, rgba + width * height * 4);
        canvas.getContext("2d").putImageData(
            new ImageData(new Uint8ClampedArray(pixels.buffer), width, height), 0, 0);
        const data = atob(canvas.toDataURL("image/png").split(",")[1]);
        const bytes = new Uint8Array(data.length);
        for (let i = 0; i < data.length; ++i) bytes[i] = data.charCodeAt(i);
        FS.writeFile(UTF8ToString(path), bytes);
        return 0;
    } catch (e) {
        stringToUTF8(String(e), reason, room);
        return 1;
    }
});

}  // namespace

bool write_png(const std::string& path, const uint8_t* indices, int width, int height,
               std::string& error) {
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    std::vector<uint8_t> rgba(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        const PaletteColour& c = kPalette[indices[i] & 0x0F];
        rgba[i * 4 + 0] = c.r;
        rgba[i * 4 + 1] = c.g;
        rgba[i * 4 + 2] = c.b;
        rgba[i * 4 + 3] = 0xFF;
    }
    char reason[256] = {};
    if (page_write_png(path.c_str(), rgba.data(), width, height, reason, int(sizeof reason)) != 0) {
        error = "cannot write screenshot \"" + path + "\": " + reason;
        return false;
    }
    return true;
}
