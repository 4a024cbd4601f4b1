// disassembler_test.cpp: instruction lines from bytes in memory, and the shape of the table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "trace/trace.h"
#include "trace/trace_fixture.h"

namespace {

struct LineCase {
    uint16_t address;
    std::vector<uint8_t> bytes;
    const char* line;
};

std::string line_at(uint16_t address) {
    char out[kTraceLineMax + 1];
    const std::size_t length = trace_instruction_line(address, out);
    EXPECT_EQ(length, std::strlen(out));
    return out;
}

const LineCase kLineCases[] = {
    // No operand; the address is always four digits.
    {0x0005, {0x02}, "0005\tld\t(bc),a"},
    {0x0000, {0x08}, "0000\tex\taf,af'"},
    {0x0000, {0x76}, "0000\thalt"},
    {0x0000, {0xE9}, "0000\tjp\t(hl)"},
    // RLCA and RRCA read like their CB twins; RLA and RRA keep their names.
    {0x0000, {0x07}, "0000\trlc\ta"},
    {0x0000, {0x0F}, "0000\trrc\ta"},
    {0x0000, {0x17}, "0000\trla"},
    {0x0000, {0xCB, 0x07}, "0000\trlc\ta"},
    // Restart targets.
    {0x0000, {0xC7}, "0000\trst\t0"},
    {0x0000, {0xCF}, "0000\trst\t8"},
    {0x0000, {0xE7}, "0000\trst\t20h"},
    {0x0000, {0xFF}, "0000\trst\t38h"},
    // One operand byte: lower-case hex, no leading zero before a letter.
    {0x1234, {0x3E, 0x05}, "1234\tld\ta,05h"},
    {0x0010, {0xD3, 0xFE}, "0010\tout\t(feh),a"},
    {0x0010, {0xDB, 0x01}, "0010\tin\ta,(01h)"},
    {0x0010, {0xC6, 0x80}, "0010\tadd\ta,80h"},
    {0x0010, {0xD6, 0x09}, "0010\tsub\t09h"},
    {0x0010, {0x36, 0xAB}, "0010\tld\t(hl),abh"},
    // Two operand bytes: a little-endian word, high byte shown first.
    {0x0100, {0x01, 0x34, 0x12}, "0100\tld\tbc,1234h"},
    {0x1000, {0xCD, 0xD2, 0xC4}, "1000\tcall\tc4d2h"},
    {0x0010, {0x22, 0xCD, 0xAB}, "0010\tld\t(abcdh),hl"},
    {0x0010, {0x3A, 0x00, 0x80}, "0010\tld\ta,(8000h)"},
    {0x0010, {0xFA, 0x0F, 0x00}, "0010\tjp\tm,000fh"},
    // Relative targets: the address after the instruction plus the signed displacement.
    {0x0200, {0x18, 0xFE}, "0200\tjr\t0200h"},
    {0x0000, {0x10, 0x80}, "0000\tdjnz\tff82h"},
    {0x1000, {0x20, 0x7F}, "1000\tjr\tnz,1081h"},
    {0x1000, {0x38, 0x00}, "1000\tjr\tc,1002h"},
    {0xFFFE, {0x18, 0x05}, "fffe\tjr\t0005h"},
    // CB.
    {0x0000, {0xCB, 0x7E}, "0000\tbit\t7,(hl)"},
    {0x0000, {0xCB, 0x9E}, "0000\tres\t3,(hl)"},
    {0x0000, {0xCB, 0xFF}, "0000\tset\t7,a"},
    {0x0000, {0xCB, 0x38}, "0000\tsrl\tb"},
    // Index registers; the displacement is shown unsigned.
    {0x3000, {0xDD, 0x21, 0x34, 0x12}, "3000\tld\tix,1234h"},
    {0x3000, {0xFD, 0x22, 0xCD, 0xAB}, "3000\tld\t(abcdh),iy"},
    {0x3000, {0xFD, 0x7E, 0xFF}, "3000\tld\ta,(iy+ffh)"},
    {0x3000, {0xDD, 0x96, 0x80}, "3000\tsub\t(ix+80h)"},
    {0x3000, {0xDD, 0xE9}, "3000\tjp\t(ix)"},
    // ld (ix+d),n takes its bytes in memory order: displacement, then immediate.
    {0x3000, {0xDD, 0x36, 0x05, 0x20}, "3000\tld\t(ix+05h),20h"},
    {0x3000, {0xFD, 0x36, 0xFF, 0x7A}, "3000\tld\t(iy+ffh),7ah"},
    // DD CB d op and FD CB d op are not decoded: operation byte first, then the displacement.
    {0x3000, {0xDD, 0xCB, 0x05, 0x46}, "3000\tdd cb\t46,05"},
    {0x3000, {0xFD, 0xCB, 0x80, 0xFE}, "3000\tfd cb\tfe,80"},
    // ED.
    {0x0000, {0xED, 0x43, 0x34, 0x12}, "0000\tld\t(1234h),bc"},
    {0x0000, {0xED, 0x7B, 0x00, 0xC0}, "0000\tld\tsp,(c000h)"},
    {0x0000, {0xED, 0x47}, "0000\tld\ti,a"},
    {0x0000, {0xED, 0x4D}, "0000\treti"},
    {0x0000, {0xED, 0xB0}, "0000\tldir"},
    {0x0000, {0xED, 0xBB}, "0000\totdr"},
    // Undefined rows after each prefix (and ld r,a / ld a,r, which are not in the table).
    {0x0000, {0xED, 0x4F}, "0000\tundefined"},
    {0x0000, {0xED, 0x5F}, "0000\tundefined"},
    {0x0000, {0xED, 0x63}, "0000\tundefined"},
    {0x0000, {0xED, 0x00}, "0000\tundefined"},
    {0x0000, {0xED, 0xBC}, "0000\tundefined"},
    {0x0000, {0xDD, 0x00}, "0000\tundefined"},
    {0x0000, {0xDD, 0x7C}, "0000\tundefined"},  // ld a,ixh: undocumented
    {0x0000, {0xFD, 0x40}, "0000\tundefined"},
    {0x0000, {0xCB, 0x30}, "0000\tundefined"},
    {0x0000, {0xCB, 0x37}, "0000\tundefined"},
    // Every byte is read with 16-bit wrap: opcode, prefix and operands.
    {0xFFFF, {0x3E, 0x07}, "ffff\tld\ta,07h"},
    {0xFFFF, {0xDD, 0x7E, 0x05}, "ffff\tld\ta,(ix+05h)"},
    {0xFFFE, {0xED, 0x4B, 0x34, 0x12}, "fffe\tld\tbc,(1234h)"},
    {0xFFFE, {0xDD, 0x36, 0x05, 0x20}, "fffe\tld\t(ix+05h),20h"},
};

TEST(Disassembler, LinesFromMemory) {
    for (const LineCase& c : kLineCases) {
        ram_for_trace();
        uint16_t address = c.address;
        for (const uint8_t b : c.bytes) mem_write_byte(address++, b);
        EXPECT_EQ(line_at(c.address), c.line) << "at " << std::hex << c.address;
    }
}

TEST(Disassembler, ReadsUnderTheCurrentBinding) {
    ram_for_trace();
    poke(0x4000, {0x3E, 0x21});  // RAM bank 0x21 at 0x4000: ld a,21h
    bind_segment(2, 0x21);       // the same bank again at 0x8000
    EXPECT_EQ(line_at(0x8000), "8000\tld\ta,21h");
    bind_segment(2, 0x80);       // nothing: unbound memory reads 0x55 (ld d,l)
    EXPECT_EQ(line_at(0x8000), "8000\tld\td,l");
}

// The placeholders of a format: 1 per "%02x", -1 for a single "%04x"; anything else is an error.
int kind_of_format(const char* format) {
    int bytes = 0;
    int words = 0;
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') continue;
        if (std::strncmp(f, "%02x", 4) == 0) {
            ++bytes;
        } else if (std::strncmp(f, "%04x", 4) == 0) {
            ++words;
        } else {
            ADD_FAILURE() << "unknown placeholder in \"" << format << "\"";
        }
        f += 3;
    }
    if (words == 1 && bytes == 0) return -1;
    if (words != 0) ADD_FAILURE() << "mixed placeholders in \"" << format << "\"";
    return bytes;
}

TEST(MnemonicTable, EveryKindMatchesItsFormat) {
    const uint8_t prefixes[4] = {0xCB, 0xDD, 0xED, 0xFD};
    for (int t = 0; t < 5; ++t) {
        for (int op = 0; op < 256; ++op) {
            const Mnemonic& m = MnemonicTable[t].entry[op];
            if (m.format == nullptr) {
                // Only the four prefixes lead on, each to its own sub-table.
                ASSERT_EQ(t, kMainTable) << "opcode " << op;
                ASSERT_GE(m.operand_kind, 0);
                ASSERT_LT(m.operand_kind, 4);
                EXPECT_EQ(prefixes[m.operand_kind], op);
                continue;
            }
            EXPECT_EQ(m.operand_kind, kind_of_format(m.format))
                << "table " << t << " opcode " << op << " \"" << m.format << "\"";
            // One shared text for all undefined rows.
            EXPECT_EQ(std::strcmp(m.format, "undefined") == 0, m.format == kUndefinedMnemonic);
        }
    }
}

TEST(MnemonicTable, DefinedRowsPerSubTable) {
    const int expected[5] = {252, 248, 40, 54, 40};  // main without its four prefixes
    for (int t = 0; t < 5; ++t) {
        int defined = 0;
        for (const Mnemonic& m : MnemonicTable[t].entry) {
            defined += m.format != nullptr && m.format != kUndefinedMnemonic;
        }
        EXPECT_EQ(defined, expected[t]) << "table " << t;
    }
}

TEST(MnemonicTable, IyRowsAreTheIxRowsWithIy) {
    for (int op = 0; op < 256; ++op) {
        const Mnemonic& ix = MnemonicTable[kDdTable].entry[op];
        const Mnemonic& iy = MnemonicTable[kFdTable].entry[op];
        std::string text = ix.format;
        for (std::size_t at = text.find("ix"); at != std::string::npos; at = text.find("ix")) {
            text.replace(at, 2, "iy");
        }
        if (text.rfind("dd cb", 0) == 0) text.replace(0, 2, "fd");
        EXPECT_EQ(text, iy.format) << "opcode " << op;
        EXPECT_EQ(ix.operand_kind, iy.operand_kind) << "opcode " << op;
    }
}

TEST(MnemonicTable, EveryLineFitsTheTraceLine) {
    // Operand bytes ff ff; the address is fixed width, so this is the longest each row gets.
    const uint8_t leads[5] = {0x00, 0xCB, 0xDD, 0xED, 0xFD};
    for (int t = 0; t < 5; ++t) {
        for (int op = 0; op < 256; ++op) {
            if (MnemonicTable[t].entry[op].format == nullptr) continue;
            ram_for_trace();
            if (t == kMainTable) {
                poke(0x1000, {static_cast<uint8_t>(op), 0xFF, 0xFF});
            } else {
                poke(0x1000, {leads[t], static_cast<uint8_t>(op), 0xFF, 0xFF});
            }
            EXPECT_LE(line_at(0x1000).size(), kTraceLineMax) << "table " << t << " opcode " << op;
        }
    }
}

}  // namespace
