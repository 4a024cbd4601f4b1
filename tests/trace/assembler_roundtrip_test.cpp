// assembler_roundtrip_test.cpp: every instruction text, fed to a Z80 assembler, gives back the
// bytes it was disassembled from, as many as the processor's opcode facts say the instruction
// has. This checks the whole table and the facts' lengths against a second, independent idea
// of the Z80 instruction set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/opcode_facts.h"
#include "support/process.h"
#include "trace/trace.h"
#include "trace/trace_fixture.h"

namespace {

struct Placed {
    uint16_t address;
    std::vector<uint8_t> bytes;
    std::string text;  // the line without its address
};

TEST(DisassemblerRoundTrip, EveryTextAssemblesToItsBytes) {
    ram_for_trace();
    const uint8_t leads[5] = {0x00, 0xCB, 0xDD, 0xED, 0xFD};
    std::vector<Placed> placed;
    uint16_t address = 0x1000;  // targets stay below 0xa000, so every number starts with a digit
    for (int t = 0; t < 5; ++t) {
        for (int op = 0; op < 256; ++op) {
            const Mnemonic& m = MnemonicTable[t].entry[op];
            if (m.format == nullptr || m.format == kUndefinedMnemonic) continue;
            // Not instructions an assembler writes: RLCA and RRCA under their CB names, and the
            // raw DD CB / FD CB rows.
            if (t == kMainTable && (op == 0x07 || op == 0x0F)) continue;
            if ((t == kDdTable || t == kFdTable) && op == 0xCB) continue;
            Placed p{address, {}, {}};
            if (t != kMainTable) p.bytes.push_back(leads[t]);
            p.bytes.push_back(static_cast<uint8_t>(op));
            // As many bytes after the opcode as the processor's opcode facts give the
            // instruction: the assembler has to make as many.
            uint8_t head[4] = {p.bytes[0], p.bytes.size() > 1 ? p.bytes[1] : uint8_t{0}, 0, 0};
            const DecodedInstruction d = decode_instruction(head);
            const std::size_t after = d.length - p.bytes.size();
            if (after == 1) p.bytes.push_back(d.facts->operand == Operand::kRelative ? 0x10 : 0x12);
            if (after == 2) p.bytes.insert(p.bytes.end(), {0x34, 0x12});
            ASSERT_LE(after, 2u) << std::hex << op;
            uint16_t at = address;
            for (const uint8_t b : p.bytes) mem_write_byte(at++, b);
            char line[kTraceLineMax + 1];
            trace_instruction_line(address, line);
            p.text = line + 5;  // past "%04x\t"
            address = at;
            placed.push_back(p);
        }
    }

    const std::string base = ::testing::TempDir() + "korvalt_roundtrip";
    {
        std::ofstream source(base + ".asm");
        source << "\torg\t1000h\n";
        for (const Placed& p : placed) source << '\t' << p.text << '\n';
    }
    ProcessCommand command;
    command.argv = {KORVALT_Z80ASM, "-o", base + ".bin", base + ".asm"};
    command.timeout_seconds = 60;
    const ProcessEnd end = run_process(command);
    ASSERT_TRUE(end.exited) << end.describe();
    ASSERT_EQ(end.status, 0) << end.err;

    std::ifstream binary(base + ".bin", std::ios::binary);
    const std::vector<uint8_t> assembled((std::istreambuf_iterator<char>(binary)),
                                         std::istreambuf_iterator<char>());
    ASSERT_EQ(assembled.size(), static_cast<std::size_t>(address - 0x1000));
    for (const Placed& p : placed) {
        const std::vector<uint8_t> got(assembled.begin() + (p.address - 0x1000),
                                       assembled.begin() + (p.address - 0x1000) + static_cast<std::ptrdiff_t>(p.bytes.size()));
        EXPECT_EQ(got, p.bytes) << "\"" << p.text << "\" at " << std::hex << p.address;
    }
    for (const char* ext : {".asm", ".bin"}) std::remove((base + ext).c_str());
}

}  // namespace
