// png_writer.h: writing the graphics screen as a PNG file in the palette's colours.
#pragma once

#include <cstdint>
#include <string>

// `indices` holds width x height palette indices (0-15), row by row from the top. Returns false
// and a message naming the path when the file cannot be written.
bool write_png(const std::string& path, const uint8_t* indices, int width, int height,
               std::string& error);
