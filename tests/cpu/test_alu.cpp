// test_alu.cpp: the flag operations called directly, at the edges where a wrong table entry,
// a wrong mask or a flag touched that should be left shows.
#include <gtest/gtest.h>

#include "cpu/alu.h"
#include "cpu_fixture.h"

namespace {

// Drives the flag operations directly, without fetching an instruction. Every table row holds A, F
// and HL before the call, a lambda that makes the call, and the same three registers as they
// should be afterwards. The single test loads a row's inputs, runs its lambda and compares all
// three, so a row also checks the registers its operation should leave alone. The operations work
// on unpacked flags in global state, so unpacking has to come between writing F and the call, and
// packing between the call and reading F.
struct AluCase {
    const char* why;
    uint8_t a_in, f_in;  // F as a byte, unpacked before the call
    uint16_t hl_in;
    // A plain function pointer, so the lambdas capture nothing: operands are literals inside them
    // and results come back through the global registers. Operations that return their result,
    // such as alu_inc8, are wrapped in an assignment to A so that they can be compared like the
    // rest.
    void (*operation)();
    uint8_t a_out, f_out;  // F packed after the call
    uint16_t hl_out;
};

// F bits, short.
constexpr uint8_t S = kFlagS, Z = kFlagZ, H = kFlagH, P = kFlagPV, N = kFlagN, C = kFlagC;
// Rows set these two bits on input to tell operations that keep them, such as alu_add8 and
// flags_logic, from alu_and8, which clears them.
constexpr uint8_t B53 = kFlag5 | kFlag3;

// Carry-in rows catch a carry folded into the operand too early: 0x1234 - 0xFFFF - 1 leaves HL at
// 0x1234 but must set C, while 0xFFFF + 1 cut to 16 bits would be 0 and lose the borrow. Other
// rows set C in F and pass 0 as carry-in, because the operation must use its argument and not the
// flag.
const AluCase kCases[] = {
    {"add: carry out of bit 3", 0x0F, 0, 0, [] { alu_add8(0x01, 0); }, 0x10, H, 0},
    {"add: carry-in makes the overflow", 0x7F, 0, 0, [] { alu_add8(0x00, 1); }, 0x80, S | H | P, 0},
    {"add: carry-in wraps to zero", 0xFF, 0, 0, [] { alu_add8(0x00, 1); }, 0x00, Z | H | C, 0},
    {"add: the carry flag is not the carry-in", 0x10, C, 0, [] { alu_add8(0x10, 0); }, 0x20, 0, 0},
    {"add: negative plus negative overflows", 0x80, 0, 0, [] { alu_add8(0x80, 0); }, 0x00, Z | P | C, 0},
    {"add: bits 5 and 3 of F kept", 0x01, B53, 0, [] { alu_add8(0x01, 0); }, 0x02, B53, 0},
    {"sub: borrow with carry-in", 0x00, 0, 0, [] { alu_sub8(0xFF, 1); }, 0x00, Z | H | N | C, 0},
    {"sub: positive result from negative overflows", 0x80, 0, 0, [] { alu_sub8(0x01, 0); }, 0x7F, H | P | N, 0},
    {"sub: positive minus negative overflows", 0x7F, 0, 0, [] { alu_sub8(0xFF, 0); }, 0x80, S | P | N | C, 0},
    {"cp: A kept, borrow and sign", 0x10, 0, 0, [] { alu_cp8(0x20); }, 0x10, S | N | C, 0},
    {"cp: equal gives Z only", 0x42, C, 0, [] { alu_cp8(0x42); }, 0x42, Z | N, 0},
    {"and: F written whole, bits 5 and 3 cleared", 0xF0, B53 | C | N, 0, [] { alu_and8(0x0F); }, 0x00, Z | H | P, 0},
    {"and: sign and even parity", 0xFF, B53, 0, [] { alu_and8(0x81); }, 0x81, S | H | P, 0},
    {"and: odd parity", 0xFF, 0, 0, [] { alu_and8(0x01); }, 0x01, H, 0},
    {"logic: zero is even parity, C H N cleared", 0x00, B53 | C | H | N, 0, [] { flags_logic(0x00); }, 0x00, B53 | Z | P, 0},
    {"logic: one bit is odd parity", 0x00, 0, 0, [] { flags_logic(0x01); }, 0x00, 0, 0},
    {"logic: sign", 0x00, 0, 0, [] { flags_logic(0x80); }, 0x00, S, 0},
    {"shift: C kept when set", 0x00, C | H | N, 0, [] { flags_shift(0x00); }, 0x00, Z | P | C, 0},
    {"shift: C kept when clear", 0x00, 0, 0, [] { flags_shift(0x81); }, 0x00, S | P, 0},
    {"inc: 0x7F overflows, C kept", 0x7F, C, 0, [] { reg::a() = alu_inc8(reg::a()); }, 0x80, S | H | P | C, 0},
    {"inc: 0xFF wraps to zero, C kept clear", 0xFF, 0, 0, [] { reg::a() = alu_inc8(reg::a()); }, 0x00, Z | H, 0},
    {"inc: carry out of bit 3 only", 0x0F, N, 0, [] { reg::a() = alu_inc8(reg::a()); }, 0x10, H, 0},
    {"dec: 0x80 overflows", 0x80, 0, 0, [] { reg::a() = alu_dec8(reg::a()); }, 0x7F, H | P | N, 0},
    {"dec: 0x00 wraps, C kept", 0x00, C, 0, [] { reg::a() = alu_dec8(reg::a()); }, 0xFF, S | H | N | C, 0},
    {"dec: borrow from bit 4 only", 0x10, 0, 0, [] { reg::a() = alu_dec8(reg::a()); }, 0x0F, H | N, 0},
    {"dec: to zero", 0x01, 0, 0, [] { reg::a() = alu_dec8(reg::a()); }, 0x00, Z | N, 0},
    {"rlca: S Z P/V kept, H N cleared", 0x80, S | Z | P | H | N, 0, [] { reg::a() = alu_rlca(reg::a()); }, 0x01, S | Z | P | C, 0},
    {"rlca: C cleared when bit 7 was clear", 0x41, C, 0, [] { reg::a() = alu_rlca(reg::a()); }, 0x82, 0, 0},
    {"adc16: carry-in makes the overflow", 0, 0, 0x7FFF, [] { alu_adc16(0x0000, 1); }, 0, S | H | P, 0x8000},
    {"adc16: wraps to zero", 0, 0, 0xFFFF, [] { alu_adc16(0x0001, 0); }, 0, Z | H | C, 0x0000},
    {"adc16: H is the carry out of bit 11", 0, 0, 0x0FFF, [] { alu_adc16(0x0000, 1); }, 0, H, 0x1000},
    {"adc16: no carry out of bit 7 counts", 0, 0, 0x00FF, [] { alu_adc16(0x0001, 0); }, 0, 0, 0x0100},
    {"sbc16: 0xFFFF plus carry-in borrows", 0, 0, 0x1234, [] { alu_sbc16(0xFFFF, 1); }, 0, H | N | C, 0x1234},
    {"sbc16: zero", 0, C, 0x0000, [] { alu_sbc16(0x0000, 0); }, 0, Z | N, 0x0000},
    {"sbc16: negative to positive overflows", 0, 0, 0x8000, [] { alu_sbc16(0x0001, 0); }, 0, H | P | N, 0x7FFF},
    {"sbc16: 16-bit sign", 0, 0, 0x0000, [] { alu_sbc16(0x0001, 0); }, 0, S | H | N | C, 0xFFFF},
};

TEST_F(CpuTest, FlagOperationsAtTheirEdges) {
    for (const AluCase& c : kCases) {
        SCOPED_TRACE(c.why);
        // All three inputs are written again for each row, since the fixture is set up once for
        // the whole test and the previous row's results are still in the registers.
        reg::a() = c.a_in;
        reg::f() = c.f_in;
        flags_unpack();
        emu.cpu.HL = c.hl_in;
        c.operation();
        flags_pack();
        EXPECT_EQ(reg::a(), c.a_out);
        // The unary plus promotes uint8_t to int; without it the stream would print the flags as
        // characters and std::hex would have no effect.
        EXPECT_EQ(reg::f(), c.f_out) << std::hex << "F: expected " << +c.f_out << ", got " << +reg::f();
        EXPECT_EQ(emu.cpu.HL, c.hl_out);
    }
}

}  // namespace
