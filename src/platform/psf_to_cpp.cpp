// psf_to_cpp: turns a PC console font (PSF1 or PSF2, already decompressed) into the C++ table
// ConsoleFont[256][16] that the console text draws with, one 8 x 16 glyph per character code.
//
//   psf_to_cpp FONT.psf OUTPUT.cpp
//
// Console text is written as bytes; a byte is taken as the Latin-1 character of that code, and
// the font's Unicode table says which glyph shows it. A font without a table is laid out by
// code already. Codes the font has no glyph for get its replacement glyph (U+FFFD, else '?').
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kGlyphWidth = 8;
constexpr int kGlyphHeight = 16;
constexpr uint32_t kNoGlyph = 0xFFFFFFFF;

struct Font {
    uint32_t glyph_count = 0;
    uint32_t bytes_per_glyph = 0;
    std::vector<uint8_t> glyphs;             // glyph_count * bytes_per_glyph
    std::vector<uint32_t> glyph_for_code;    // code point 0..255 -> glyph index
    uint32_t replacement = kNoGlyph;         // glyph of U+FFFD, if the table names one
    bool has_table = false;
};

uint32_t le32(const std::vector<uint8_t>& b, std::size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void note_code_point(Font& font, uint32_t code_point, uint32_t glyph) {
    if (code_point < 256 && font.glyph_for_code[code_point] == kNoGlyph)
        font.glyph_for_code[code_point] = glyph;
    if (code_point == 0xFFFD && font.replacement == kNoGlyph) font.replacement = glyph;
}

// PSF1: 2 magic bytes 36 04, mode, height; 256 or 512 glyphs of `height` bytes, 8 pixels wide.
// The Unicode table follows: per glyph, 16-bit code points, 0xFFFE opens a combining sequence
// (skipped), 0xFFFF ends the glyph's list.
bool parse_psf1(const std::vector<uint8_t>& b, Font& font, std::string& error) {
    const uint8_t mode = b[2];
    const uint8_t height = b[3];
    if (height != kGlyphHeight) {
        error = "glyphs are " + std::to_string(height) + " rows high, not 16";
        return false;
    }
    font.glyph_count = (mode & 0x01) ? 512 : 256;
    font.bytes_per_glyph = height;
    const std::size_t table_at = 4 + std::size_t(font.glyph_count) * height;
    if (b.size() < table_at) {
        error = "the file ends inside its glyphs";
        return false;
    }
    font.glyphs.assign(b.begin() + 4, b.begin() + std::ptrdiff_t(table_at));
    font.has_table = (mode & 0x06) != 0;
    if (!font.has_table) return true;
    std::size_t at = table_at;
    for (uint32_t glyph = 0; glyph < font.glyph_count; ++glyph) {
        bool in_sequence = false;
        for (;;) {
            if (at + 2 > b.size()) {
                error = "the file ends inside its Unicode table";
                return false;
            }
            const uint32_t unit = uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
            at += 2;
            if (unit == 0xFFFF) break;
            if (unit == 0xFFFE) in_sequence = true;
            else if (!in_sequence) note_code_point(font, unit, glyph);
        }
    }
    return true;
}

// PSF2: a 32-byte little-endian header (magic 72 B5 4A 86, version, header size, flags, glyph
// count, bytes per glyph, height, width). Flag bit 0: a Unicode table follows the glyphs, per
// glyph UTF-8 text, 0xFE opens a combining sequence (skipped), 0xFF ends the glyph's list.
bool parse_psf2(const std::vector<uint8_t>& b, Font& font, std::string& error) {
    if (b.size() < 32) {
        error = "the file ends inside its header";
        return false;
    }
    const uint32_t header_size = le32(b, 8);
    const uint32_t flags = le32(b, 12);
    font.glyph_count = le32(b, 16);
    font.bytes_per_glyph = le32(b, 20);
    const uint32_t height = le32(b, 24);
    const uint32_t width = le32(b, 28);
    if (width != kGlyphWidth || height != kGlyphHeight || font.bytes_per_glyph != kGlyphHeight) {
        error = "glyphs are " + std::to_string(width) + " x " + std::to_string(height) +
                ", not 8 x 16";
        return false;
    }
    const std::size_t table_at = header_size + std::size_t(font.glyph_count) * height;
    if (header_size < 32 || b.size() < table_at) {
        error = "the file ends inside its glyphs";
        return false;
    }
    font.glyphs.assign(b.begin() + std::ptrdiff_t(header_size), b.begin() + std::ptrdiff_t(table_at));
    font.has_table = (flags & 0x01) != 0;
    if (!font.has_table) return true;
    std::size_t at = table_at;
    for (uint32_t glyph = 0; glyph < font.glyph_count; ++glyph) {
        bool in_sequence = false;
        for (;;) {
            if (at >= b.size()) {
                error = "the file ends inside its Unicode table";
                return false;
            }
            const uint8_t lead = b[at];
            if (lead == 0xFF) { ++at; break; }
            if (lead == 0xFE) { ++at; in_sequence = true; continue; }
            // One UTF-8 character.
            const std::size_t extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
            uint32_t cp = extra == 0 ? lead : lead & (0x3Fu >> extra);
            if (at + 1 + extra > b.size()) {
                error = "the file ends inside its Unicode table";
                return false;
            }
            for (std::size_t i = 1; i <= extra; ++i) cp = cp << 6 | (b[at + i] & 0x3F);
            at += 1 + extra;
            if (!in_sequence) note_code_point(font, cp, glyph);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: psf_to_cpp FONT.psf OUTPUT.cpp\n");
        return 2;
    }
    const std::string in_path = argv[1], out_path = argv[2];
    std::ifstream in(in_path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "psf_to_cpp: cannot read %s\n", in_path.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};

    Font font;
    font.glyph_for_code.assign(256, kNoGlyph);
    std::string error;
    bool ok;
    if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) ok = parse_psf1(bytes, font, error);
    else if (bytes.size() >= 4 && bytes[0] == 0x72 && bytes[1] == 0xB5 && bytes[2] == 0x4A &&
             bytes[3] == 0x86)
        ok = parse_psf2(bytes, font, error);
    else {
        ok = false;
        error = "not a PSF1 or PSF2 font";
    }
    if (!ok) {
        std::fprintf(stderr, "psf_to_cpp: %s: %s\n", in_path.c_str(), error.c_str());
        return 1;
    }

    if (!font.has_table)
        for (uint32_t code = 0; code < 256 && code < font.glyph_count; ++code)
            font.glyph_for_code[code] = code;
    uint32_t fallback = font.replacement != kNoGlyph ? font.replacement : font.glyph_for_code['?'];
    int missing = 0;
    for (uint32_t code = 0; code < 256; ++code) {
        if (font.glyph_for_code[code] != kNoGlyph) continue;
        // Control codes have no picture of their own; anything else shows the replacement.
        font.glyph_for_code[code] = (code < 0x20 || (code >= 0x7F && code < 0xA0)) ? kNoGlyph
                                                                                     : fallback;
        if (code >= 0x20 && (code < 0x7F || code >= 0xA0)) ++missing;
    }

    std::FILE* out = std::fopen(out_path.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "psf_to_cpp: cannot write %s\n", out_path.c_str());
        return 1;
    }
    std::fprintf(out,
                 "// console_font.cpp: generated by psf_to_cpp from %s, do not edit.\n"
                 "// One 8 x 16 glyph per Latin-1 code, top row first, bit 7 leftmost.\n"
                 "#include \"platform/console_font.h\"\n\n"
                 "const uint8_t ConsoleFont[256][16] = {\n",
                 in_path.substr(in_path.find_last_of('/') + 1).c_str());
    for (uint32_t code = 0; code < 256; ++code) {
        const uint32_t glyph = font.glyph_for_code[code];
        std::fprintf(out, "    /* %02x */ {", code);
        for (int row = 0; row < kGlyphHeight; ++row) {
            const uint8_t bits =
                glyph == kNoGlyph ? 0 : font.glyphs[std::size_t(glyph) * font.bytes_per_glyph + std::size_t(row)];
            std::fprintf(out, "0x%02x%s", bits, row + 1 < kGlyphHeight ? ", " : "");
        }
        std::fprintf(out, "},\n");
    }
    std::fprintf(out, "};\n");
    if (std::fclose(out) != 0) {
        std::fprintf(stderr, "psf_to_cpp: cannot write %s\n", out_path.c_str());
        return 1;
    }
    if (missing > 0)
        std::fprintf(stderr, "psf_to_cpp: %d printable Latin-1 codes have no glyph in %s\n",
                     missing, in_path.c_str());
    return 0;
}
