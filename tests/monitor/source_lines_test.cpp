// source_lines_test.cpp: source lines from z80asm listings and plain line maps: the demo's own
// listing against its labels and its images, both ways through a small program with an
// include and a macro, bad lines, and listings that do not match memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "demo_images.h"
#include "monitor/source_lines.h"
#include "monitor/symbols.h"

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

SourceLines load(const std::string& path) {
    SourceLines lines;
    std::vector<std::string> warnings;
    std::string error;
    EXPECT_TRUE(source_lines_load(lines, path, warnings, error)) << error;
    EXPECT_EQ(warnings, std::vector<std::string>{});
    return lines;
}

std::optional<SourcePlace> line_at(const SourceLines& lines, uint16_t address) {
    SourcePlace place;
    if (!source_line_at(lines, address, place)) return std::nullopt;
    return place;
}

// The demo's memory while it runs: segment 0 (and the low area's copy) ROM block 0, segment 3
// ROM block 1; RAM elsewhere, here zeros.
uint8_t demo_memory(uint16_t address) {
    if (address < 0x4000) return korvalt_demo_rom[address];
    if (address >= 0xC000) return korvalt_demo_rom[0x4000 + (address - 0xC000)];
    return 0;
}

}  // namespace

// Every label the demo's source defines on a line of its own ("name:") is where the listing
// puts that line, or the first instruction after it, both ways.
TEST(SourceLines, DemoListingAgreesWithItsLabels) {
    SourceLines lines = load(DEMO_LISTING);
    SymbolTable symbols;
    std::vector<std::string> warnings;
    std::string error;
    ASSERT_TRUE(symbols_load(symbols, DEMO_SYMBOLS, warnings, error)) << error;

    int labels_seen = 0;
    for (const char* file : {"boot.asm", "main.asm"}) {
        std::istringstream source(read_text(std::string(DEMO_SOURCE) + "/" + file));
        std::string text;
        for (uint32_t number = 1; std::getline(source, text); ++number) {
            const std::size_t colon = text.find(':');
            if (text.empty() || text[0] == ' ' || text[0] == ';' || colon == std::string::npos)
                continue;
            const std::string name = text.substr(0, colon);
            if (text.find(" equ ") != std::string::npos) continue;  // a name for a value
            uint16_t expected = 0;
            ASSERT_TRUE(symbol_find(symbols, name, expected)) << name;
            uint16_t address = 0;
            SourcePlace used;
            ASSERT_TRUE(source_address_of(lines, file, number, address, used)) << file << ":" << number;
            EXPECT_EQ(address, expected) << name;
            EXPECT_EQ(used.file, file);
            EXPECT_GE(used.line, number) << name;
            const auto back = line_at(lines, expected);
            ASSERT_TRUE(back) << name;
            EXPECT_EQ(back->file, file);
            EXPECT_EQ(back->line, used.line) << name;
            ++labels_seen;
        }
    }
    EXPECT_GT(labels_seen, 50);

    // handle_key: on a line of its own; its first instruction is the line after.
    const std::string main_asm = read_text(std::string(DEMO_SOURCE) + "/main.asm");
    uint32_t label_line = 1;
    for (std::size_t at = 0; at < main_asm.find("\nhandle_key:"); ++at)
        if (main_asm[at] == '\n') ++label_line;
    ++label_line;
    uint16_t handle_key = 0;
    ASSERT_TRUE(symbol_find(symbols, "handle_key", handle_key));
    const auto at = line_at(lines, handle_key);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->file, "main.asm");
    EXPECT_EQ(at->line, label_line + 1);

    // The files as z80asm opened them, the font from the build's folder among them.
    EXPECT_EQ(source_files(lines),
              (std::vector<std::string>{"rom.asm", "boot.asm", "main.asm", "font.inc"}));

    // The demo's own images are what it lists (block 0's code, not the fonts and texts that
    // use the same addresses in other banks).
    EXPECT_EQ(source_lines_check(lines, demo_memory), std::vector<std::string>{});
    EXPECT_TRUE(line_at(lines, handle_key));
}

// lines.asm: 5 ld a,1 (8000); 6 blank; 7 ld ix,1234 (8002-8005); 8 include lines_inc.asm
// (3 ld (6001),a at 8006, 4 ret at 8009); 9 call sub (800a); 10-13 a macro; 14 its call
// (800d-800f); 15 halt (8010); 16 defb (8011); 17 defm "text" (8014-8017); 18 jp (8018-801a).
TEST(SourceLines, AddressToLine) {
    const SourceLines lines = load(LINES_LISTING);
    struct Case {
        uint16_t address;
        const char* file;  // nullptr: no line
        uint32_t line;
    };
    const Case cases[] = {
        {0x8000, "lines.asm", 5},
        {0x8001, "lines.asm", 5},       // the operand of ld a,1
        {0x8005, "lines.asm", 7},       // the last byte of a four-byte instruction
        {0x8006, "lines_inc.asm", 3},   // in the included file, by its own line numbers
        {0x8009, "lines_inc.asm", 4},
        {0x800c, "lines.asm", 9},       // after the include, back in lines.asm
        {0x800e, "lines.asm", 14},      // code from a macro: the line that calls it
        {0x800f, "lines.asm", 14},
        {0x8012, "lines.asm", 16},
        {0x8017, "lines.asm", 17},      // a string's bytes run to the next line's address
        {0x801a, "lines.asm", 18},
        {0x801b, nullptr, 0},           // past the end
        {0x7fff, nullptr, 0},
        {0x0000, nullptr, 0},           // the org line has no code
    };
    for (const Case& c : cases) {
        const auto place = line_at(lines, c.address);
        if (c.file == nullptr) {
            EXPECT_FALSE(place) << std::hex << c.address << " gave " << place->file << ":" << place->line;
            continue;
        }
        ASSERT_TRUE(place) << std::hex << c.address;
        EXPECT_EQ(place->file, c.file) << std::hex << c.address;
        EXPECT_EQ(place->line, c.line) << std::hex << c.address;
    }
    EXPECT_EQ(source_files(lines), (std::vector<std::string>{"lines.asm", "lines_inc.asm"}));
}

TEST(SourceLines, LineToAddress) {
    const SourceLines lines = load(LINES_LISTING);
    struct Case {
        const char* file;
        uint32_t line;
        std::optional<uint16_t> address;  // none: no line with code from there on
        uint32_t used;                    // the line the address belongs to
    };
    const Case cases[] = {
        {"lines.asm", 5, 0x8000, 5},
        {"lines.asm", 1, 0x8000, 5},        // comments and org move on to the first code
        {"lines.asm", 4, 0x8000, 5},        // a label on a line of its own
        {"lines.asm", 6, 0x8002, 7},        // a blank line
        {"lines.asm", 8, 0x800a, 9},        // the include line: the next line of the same file
        {"lines.asm", 10, 0x800d, 14},      // a macro's definition: its call
        {"lines.asm", 14, 0x800d, 14},
        {"lines.asm", 17, 0x8014, 17},
        {"lines_inc.asm", 1, 0x8006, 3},
        {"lines_inc.asm", 4, 0x8009, 4},
        {"lines_inc.asm", 5, std::nullopt, 0},  // past the last line with code
        {"lines.asm", 19, std::nullopt, 0},
        {"other.asm", 1, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        uint16_t address = 0;
        SourcePlace used;
        const bool found = source_address_of(lines, c.file, c.line, address, used);
        ASSERT_EQ(found, c.address.has_value()) << c.file << ":" << c.line;
        if (!found) continue;
        EXPECT_EQ(address, *c.address) << c.file << ":" << c.line;
        EXPECT_EQ(used.file, c.file);
        EXPECT_EQ(used.line, c.used) << c.file << ":" << c.line;
    }
}

// A plain map: entries in any order, each reaching the next entry or 4 bytes; bad lines named
// by their number, the rest read.
TEST(SourceLines, PlainLineMap) {
    const std::string text =
        "# made from another assembler's output\n"
        "\n"
        "8003 prog.asm:12\n"
        "8000 prog.asm:10   # ld ix,...: four bytes\n"
        "0x8010 my folder/x:y.asm:3\n"
        "8020\n"                      // 6: no place
        "zz prog.asm:1\n"             // 7
        "10000 prog.asm:1\n"          // 8
        "8030 prog.asm\n"             // 9
        "8030 prog.asm:0\n"           // 10
        "8030 prog.asm:12a\n"         // 11
        "$8040 prog.asm:20\n";
    SourceLines lines;
    std::vector<std::string> warnings;
    source_lines_parse(lines, text, "prog.map", warnings);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "prog.map:6: expected 'ADDRESS FILE:LINE'",
                            "prog.map:7: not a number: 'zz'",
                            "prog.map:8: address out of range: '10000'",
                            "prog.map:9: expected FILE:LINE, not 'prog.asm'",
                            "prog.map:10: not a line number: '0'",
                            "prog.map:11: not a line number: '12a'",
                        }));
    struct Case {
        uint16_t address;
        const char* file;
        uint32_t line;
    };
    const Case cases[] = {
        {0x8000, "prog.asm", 10}, {0x8002, "prog.asm", 10}, {0x8003, "prog.asm", 12},
        {0x8006, "prog.asm", 12}, {0x8007, nullptr, 0},     {0x8010, "my folder/x:y.asm", 3},
        {0x8043, "prog.asm", 20}, {0x8044, nullptr, 0},     {0x7fff, nullptr, 0},
    };
    for (const Case& c : cases) {
        const auto place = line_at(lines, c.address);
        ASSERT_EQ(place.has_value(), c.file != nullptr) << std::hex << c.address;
        if (!place) continue;
        EXPECT_EQ(place->file, c.file) << std::hex << c.address;
        EXPECT_EQ(place->line, c.line) << std::hex << c.address;
    }
    uint16_t address = 0;
    SourcePlace used;
    ASSERT_TRUE(source_address_of(lines, "prog.asm", 11, address, used));
    EXPECT_EQ(address, 0x8003);
    EXPECT_EQ(used.line, 12u);
}

// The lines a listing gives are used only while its instructions are what memory holds.
TEST(SourceLines, ListingCheckedAgainstMemory) {
    const std::string image = read_text(LINES_IMAGE);
    ASSERT_EQ(image.size(), 0x1bu);
    struct Case {
        const char* name;
        std::vector<std::pair<uint16_t, uint8_t>> changes;  // bytes memory holds otherwise
        std::vector<std::string> messages;
    };
    const std::string listing = LINES_LISTING;
    const std::string differ = ": the image was built from another source";
    const Case cases[] = {
        {"the image it lists", {}, {}},
        {"an operand changed", {{0x8004, 0x99}}, {listing + ": bytes at 8004 differ from memory" + differ}},
        {"reported once, at the first", {{0x8018, 0}, {0x8007, 0}},
         {listing + ": bytes at 8007 differ from memory" + differ}},
        {"in the included file", {{0x8009, 0xc8}}, {listing + ": bytes at 8009 differ from memory" + differ}},
        {"from a macro", {{0x800e, 6}}, {listing + ": bytes at 800e differ from memory" + differ}},
        // Data is a program's to change as it runs.
        {"data changed", {{0x8012, 7}, {0x8015, 0}}, {}},
    };
    for (const Case& c : cases) {
        SourceLines lines = load(LINES_LISTING);
        std::vector<uint8_t> memory(0x10000, 0);
        for (std::size_t i = 0; i < image.size(); ++i) memory[0x8000 + i] = static_cast<uint8_t>(image[i]);
        for (auto [address, value] : c.changes) memory[address] = value;
        const auto read = [&](uint16_t address) { return memory[address]; };
        EXPECT_EQ(source_lines_check(lines, read), c.messages) << c.name;
        const bool used = c.messages.empty();
        EXPECT_EQ(line_at(lines, 0x8000).has_value(), used) << c.name;
        uint16_t address = 0;
        SourcePlace place;
        EXPECT_EQ(source_address_of(lines, "lines.asm", 5, address, place), used) << c.name;
        EXPECT_EQ(source_files(lines).empty(), !used) << c.name;
        // Once set aside it is not reported again.
        EXPECT_EQ(source_lines_check(lines, read), std::vector<std::string>{}) << c.name;
    }
}

// A mismatching listing sets aside only its own lines: a line map read beside it stays.
TEST(SourceLines, MismatchKeepsOtherFiles) {
    SourceLines lines = load(LINES_LISTING);
    std::vector<std::string> warnings;
    source_lines_parse(lines, "9000 other.asm:1\n", "other.map", warnings);
    const auto read = [](uint16_t) -> uint8_t { return 0; };
    EXPECT_EQ(source_lines_check(lines, read).size(), 1u);
    EXPECT_FALSE(line_at(lines, 0x8000));
    const auto other = line_at(lines, 0x9000);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->file, "other.asm");
    EXPECT_EQ(source_files(lines), std::vector<std::string>{"other.asm"});
}

// Lines a listing cannot hold are named with their number; the rest is read.
TEST(SourceLines, BadListingLines) {
    const std::string text =
        "# File t.asm\n"
        "8000 3e 01\t\t\tld a, 1\n"
        "80zz 00\t\t\tnop\n"                 // 3
        "8002 3e g1\t\t\tld a, 1\n"          // 4
        "# End of file other.asm\n"          // 5
        "# Something else\n"                 // 6
        "8004 00\t\t\tnop\n"
        "# End of file t.asm\n"
        "8005 00\t\t\tnop\n"                 // 9: outside any file
        "8006\n";
    SourceLines lines;
    std::vector<std::string> warnings;
    source_lines_parse(lines, text, "t.lst", warnings);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "t.lst:3: expected an address of four hex digits: '80zz 00\\t\\t\\tnop'",
                            "t.lst:4: not a byte: 'g1'",
                            "t.lst:5: end of 'other.asm', which is not open",
                            "t.lst:6: not a listing line: '# Something else'",
                            "t.lst:9: bytes outside any file",
                        }));
    // Bad lines still count as lines of their file: the nop at 8004 is t.asm's line 4.
    const auto place = line_at(lines, 0x8004);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->line, 4u);
    EXPECT_TRUE(line_at(lines, 0x8000));
    EXPECT_FALSE(line_at(lines, 0x8005));
}
