// test_opcode_facts.cpp: the opcode facts against what the processor does with the bytes, and
// against hand-written rows of each group. The disassembler's lengths are checked against an
// assembler in tests/trace/assembler_roundtrip_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/cpu_fixture.h"
#include "cpu/opcode_facts.h"

namespace {

std::string where(MemoryOperand m) {
    static const char* const names[] = {"-", "(bc)", "(de)", "(hl)", "(nn)", "(sp)", "(sp-2)", "hl..", "de.."};
    if (m.at == MemoryAt::kNone) return "-";
    return std::string(names[static_cast<int>(m.at)]) + "x" + std::to_string(m.width);
}

// Each row written down from the instruction set, not from the table's own rules: a sample of
// every group, with the cases a rule of the table could most easily get wrong.
TEST(OpcodeFacts, HandWrittenRowsOfEachGroup) {
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        int length;
        Control control;
        const char* read;
        const char* write;
        bool displaced;
    };
    using C = Control;
    const Row rows[] = {
        {"nop", {0x00}, 1, C::kNone, "-", "-", false},
        {"djnz e", {0x10, 0xFE}, 2, C::kJump, "-", "-", false},
        {"jr nz,e", {0x20, 0x00}, 2, C::kJump, "-", "-", false},
        {"ld hl,(nn)", {0x2A, 0, 0}, 3, C::kNone, "(nn)x2", "-", false},
        {"ld (nn),a", {0x32, 0, 0}, 3, C::kNone, "-", "(nn)x1", false},
        {"ld (de),a", {0x12}, 1, C::kNone, "-", "(de)x1", false},
        {"inc (hl)", {0x34}, 1, C::kNone, "(hl)x1", "(hl)x1", false},
        {"ld (hl),n", {0x36, 0}, 2, C::kNone, "-", "(hl)x1", false},
        {"halt", {0x76}, 1, C::kHalt, "-", "-", false},
        {"ld (hl),a", {0x77}, 1, C::kNone, "-", "(hl)x1", false},
        {"cp (hl)", {0xBE}, 1, C::kNone, "(hl)x1", "-", false},
        {"ret nz", {0xC0}, 1, C::kReturn, "(sp)x2", "-", false},
        {"pop bc", {0xC1}, 1, C::kNone, "(sp)x2", "-", false},
        {"jp nn", {0xC3, 0, 0}, 3, C::kJump, "-", "-", false},
        {"call z,nn", {0xCC, 0, 0}, 3, C::kCall, "-", "(sp-2)x2", false},
        {"out (n),a", {0xD3, 0}, 2, C::kNone, "-", "-", false},
        {"rst 20h", {0xE7}, 1, C::kRst, "-", "(sp-2)x2", false},
        {"ex (sp),hl", {0xE3}, 1, C::kNone, "(sp)x2", "(sp)x2", false},
        {"jp (hl)", {0xE9}, 1, C::kJump, "-", "-", false},
        {"push af", {0xF5}, 1, C::kNone, "-", "(sp-2)x2", false},
        {"rlc b", {0xCB, 0x00}, 2, C::kNone, "-", "-", false},
        {"bit 7,(hl)", {0xCB, 0x7E}, 2, C::kNone, "(hl)x1", "-", false},
        {"set 0,(hl)", {0xCB, 0xC6}, 2, C::kNone, "(hl)x1", "(hl)x1", false},
        {"ld (nn),bc", {0xED, 0x43, 0, 0}, 4, C::kNone, "-", "(nn)x2", false},
        {"ld sp,(nn)", {0xED, 0x7B, 0, 0}, 4, C::kNone, "(nn)x2", "-", false},
        {"ed 63: ld (nn),hl once more", {0xED, 0x63, 0, 0}, 4, C::kNone, "-", "(nn)x2", false},
        {"retn", {0xED, 0x45}, 2, C::kReturn, "(sp)x2", "-", false},
        {"ed 55: nothing here", {0xED, 0x55}, 2, C::kNone, "-", "-", false},
        {"rrd", {0xED, 0x67}, 2, C::kNone, "(hl)x1", "(hl)x1", false},
        {"ldi", {0xED, 0xA0}, 2, C::kNone, "hl..x1", "de..x1", false},
        {"cpdr", {0xED, 0xB9}, 2, C::kBlockRepeat, "hl..x1", "-", false},
        {"inir", {0xED, 0xB2}, 2, C::kBlockRepeat, "-", "hl..x1", false},
        {"ed 00: nothing", {0xED, 0x00}, 2, C::kNone, "-", "-", false},
        {"ld ix,nn", {0xDD, 0x21, 0, 0}, 4, C::kNone, "-", "-", false},
        {"ld (ix+d),n", {0xFD, 0x36, 0, 0}, 4, C::kNone, "-", "(hl)x1", true},
        {"ld h,(ix+d): H stays H", {0xDD, 0x66, 0}, 3, C::kNone, "(hl)x1", "-", true},
        {"ld ixh,n", {0xDD, 0x26, 0}, 3, C::kNone, "-", "-", false},
        {"jp (iy)", {0xFD, 0xE9}, 2, C::kJump, "-", "-", false},
        {"call nn behind a prefix", {0xDD, 0xCD, 0, 0}, 4, C::kCall, "-", "(sp-2)x2", false},
        {"a prefix before a prefix stands alone", {0xDD, 0xFD, 0x21, 0}, 1, C::kNone, "-", "-", false},
        {"ldir behind a prefix", {0xFD, 0xED, 0xB0}, 3, C::kBlockRepeat, "hl..x1", "de..x1", false},
        {"bit 0,(ix+d)", {0xDD, 0xCB, 0, 0x46}, 4, C::kNone, "(hl)x1", "-", true},
        {"rl (ix+d),b", {0xDD, 0xCB, 0, 0x10}, 4, C::kNone, "(hl)x1", "(hl)x1", true},
    };
    for (const Row& row : rows) {
        std::array<uint8_t, 4> bytes{};
        std::copy_n(row.bytes.begin(), std::min<std::size_t>(row.bytes.size(), 4), bytes.begin());
        const DecodedInstruction d = decode_instruction(bytes.data());
        EXPECT_EQ(d.length, row.length) << row.name;
        EXPECT_EQ(d.facts->control, row.control) << row.name;
        EXPECT_EQ(where(d.facts->read), row.read) << row.name;
        EXPECT_EQ(where(d.facts->write), row.write) << row.name;
        EXPECT_EQ(d.facts->displaced, row.displaced) << row.name;
    }
}

// Every instruction of every group, run on the processor from a place where it cannot jump
// back into itself: the instructions that do not move the program counter end where their
// length says.
TEST_F(CpuTest, EveryInstructionThatGoesStraightOnEndsAtItsLength) {
    struct Lead {
        std::vector<uint8_t> prefix;
        OpcodeGroup group;
    };
    const Lead leads[] = {{{}, OpcodeGroup::kMain},       {{0xCB}, OpcodeGroup::kCb},
                          {{0xED}, OpcodeGroup::kEd},     {{0xDD}, OpcodeGroup::kIndexed},
                          {{0xFD}, OpcodeGroup::kIndexed}, {{0xDD, 0xED}, OpcodeGroup::kEd}};
    int checked = 0;
    for (const Lead& lead : leads) {
        for (int op = 0; op < 256; ++op) {
            const OpcodeFacts& f = opcode_facts(lead.group, static_cast<uint8_t>(op));
            if (f.leads || f.control != Control::kNone) continue;
            cpu_fixture_reset();
            std::vector<uint8_t> bytes = lead.prefix;
            bytes.push_back(static_cast<uint8_t>(op));
            for (int i = 0; i < 3; ++i) bytes.push_back(0x00);  // d and operands: 0
            for (std::size_t i = 0; i < bytes.size(); ++i) poke(static_cast<uint16_t>(0x4000 + i), bytes[i]);
            emu.cpu.PC = 0x4000;
            emu.cpu.SP = 0x7000;
            emu.cpu.BC = 0x0001;  // a block instruction's one round
            cpu_step();
            const int length = f.length + (lead.prefix.size() == 2);
            EXPECT_EQ(emu.cpu.PC, 0x4000 + length) << "opcode " << std::hex << op << " after "
                                                   << lead.prefix.size() << " prefix bytes";
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000);
}

// The flow record's view: which unprefixed opcodes it marks after always, if they jumped, or
// never; a prefix is marked always where its instructions can jump or write a port.
TEST(OpcodeFacts, FlowKindsOfTheUnprefixedOpcodes) {
    const uint8_t always[] = {0xD3, 0xDD, 0xED, 0xFD};
    const uint8_t if_jumped[] = {0x10, 0x18, 0x20, 0x38, 0x76, 0xC0, 0xC2, 0xC3, 0xC4, 0xC7,
                                 0xC9, 0xCD, 0xE9, 0xF8, 0xFA, 0xFC, 0xFF};
    const uint8_t never[] = {0x00, 0x01, 0x22, 0x36, 0x77, 0xC1, 0xC5, 0xCB, 0xDB, 0xE3, 0xF3, 0xFB};
    for (uint8_t op : always) EXPECT_EQ(flow_kind(op), FlowKind::kAlways) << std::hex << int(op);
    for (uint8_t op : if_jumped) EXPECT_EQ(flow_kind(op), FlowKind::kIfJumped) << std::hex << int(op);
    for (uint8_t op : never) EXPECT_EQ(flow_kind(op), FlowKind::kNever) << std::hex << int(op);
}

}  // namespace
