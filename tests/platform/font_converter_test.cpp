// font_converter_test.cpp: psf_to_cpp places glyphs by the font's Unicode table, in both PSF
// versions, and refuses fonts that do not fit 8 x 16 cells.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Glyph g: every row holds 0x10 + g, so each glyph is recognisable in the output.
void put_glyphs(Bytes& b, int count) {
    for (int g = 0; g < count; ++g)
        for (int row = 0; row < 16; ++row) b.push_back(uint8_t(0x10 + g));
}

std::string write_file(const std::string& name, const Bytes& bytes) {
    const std::string path = testing::TempDir() + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
    return path;
}

// Runs the converter; the generated text, or "" when it failed.
std::string convert(const std::string& font, std::string* messages = nullptr) {
    const std::string out = font + ".cpp";
    ProcessCommand command;
    command.argv = {PSF_TO_CPP, font, out};
    command.timeout_seconds = 60;
    const ProcessEnd end = run_process(command);
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    if (messages) *messages = end.err;
    std::remove(out.c_str());
    return end.exited && end.status == 0 ? text.str() : "";
}

// The first row of the glyph the table gives for `code`, read from the generated line.
int first_row(const std::string& cpp, int code) {
    char label[16];
    std::snprintf(label, sizeof label, "/* %02x */ {", code);
    const auto at = cpp.find(label);
    if (at == std::string::npos) return -1;
    return int(std::strtol(cpp.c_str() + at + std::strlen(label), nullptr, 16));
}

TEST(FontConverter, Psf2GlyphsGoWhereTheUnicodeTableSays) {
    Bytes b = {0x72, 0xB5, 0x4A, 0x86};
    for (uint32_t v : {0u, 32u, 1u, 3u, 16u, 16u, 8u}) put32(b, v);  // 3 glyphs of 8 x 16
    put_glyphs(b, 3);
    // Glyph 0: '?' and the replacement character U+FFFD.
    b.insert(b.end(), {'?', 0xEF, 0xBF, 0xBD, 0xFF});
    // Glyph 1: 'A'; then a combining sequence ('C' + accent) that shows no plain character.
    b.insert(b.end(), {'A', 0xFE, 'C', 0xCC, 0x81, 0xFF});
    // Glyph 2: e-acute, written in UTF-8.
    b.insert(b.end(), {0xC3, 0xA9, 0xFF});
    const std::string cpp = convert(write_file("font2.psf", b));
    ASSERT_FALSE(cpp.empty());
    EXPECT_EQ(first_row(cpp, 'A'), 0x11);
    EXPECT_EQ(first_row(cpp, 0xE9), 0x12);
    EXPECT_EQ(first_row(cpp, '?'), 0x10);
    EXPECT_EQ(first_row(cpp, 'C'), 0x10);  // no glyph of its own: the replacement
    EXPECT_EQ(first_row(cpp, 0x01), 0x00); // control codes stay blank
}

TEST(FontConverter, Psf1GlyphsGoWhereTheUnicodeTableSays) {
    Bytes b = {0x36, 0x04, 0x02, 16};  // mode: has a table; 256 glyphs of 16 rows
    put_glyphs(b, 256);
    for (int g = 0; g < 256; ++g) {
        // Glyph 0x41 shows 'B', glyph 0x42 shows 'A'; every other glyph its own code.
        const int cp = g == 0x41 ? 'B' : g == 0x42 ? 'A' : g;
        b.insert(b.end(), {uint8_t(cp), uint8_t(cp >> 8)});
        if (g == 0x41) b.insert(b.end(), {0xFE, 0xFF, 'Z', 0});  // a sequence: skipped
        b.insert(b.end(), {0xFF, 0xFF});
    }
    const std::string cpp = convert(write_file("font1.psf", b));
    ASSERT_FALSE(cpp.empty());
    EXPECT_EQ(first_row(cpp, 'A'), (0x10 + 0x42) & 0xFF);
    EXPECT_EQ(first_row(cpp, 'B'), (0x10 + 0x41) & 0xFF);
    EXPECT_EQ(first_row(cpp, 'Z'), (0x10 + 'Z') & 0xFF);
}

TEST(FontConverter, RefusesFontsThatDoNotFitTheCells) {
    Bytes psf1 = {0x36, 0x04, 0x00, 8};  // 8 rows high
    put_glyphs(psf1, 128);
    Bytes truncated = {0x36, 0x04, 0x00, 16};
    put_glyphs(truncated, 10);
    Bytes unknown = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
    for (const auto& [name, bytes] : {std::pair{"short.psf", psf1}, {"cut.psf", truncated},
                                      {"other.psf", unknown}}) {
        std::string messages;
        EXPECT_EQ(convert(write_file(name, bytes), &messages), "") << name;
        EXPECT_NE(messages.find(name), std::string::npos) << messages;
    }
}

}  // namespace
