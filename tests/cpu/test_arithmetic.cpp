// test_arithmetic.cpp: the arithmetic instructions against an independent model of the Z80.
//
// The model works flags out from the arithmetic itself (signed sums for overflow, nibble sums
// for half carry, a bit count for parity), not from lookup tables, and is compared with the
// processor over every operand value (8-bit) or a wide sample (16-bit). Bits 5 and 3 of F are
// not computed: the model expects them to keep what F held, except after AND, which clears
// them.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "cpu_fixture.h"

namespace {

constexpr uint8_t S = kFlagS, Z = kFlagZ, H = kFlagH, P = kFlagPV, N = kFlagN, C = kFlagC;
constexpr uint8_t B53 = kFlag5 | kFlag3;
constexpr uint16_t kProgram = 0x1000;

uint8_t sz(uint8_t v) { return static_cast<uint8_t>((v & 0x80) | (v == 0 ? Z : 0)); }
uint8_t szp(uint8_t v) { return static_cast<uint8_t>(sz(v) | (std::popcount(v) % 2 == 0 ? P : 0)); }

struct ByteResult {
    uint8_t value;
    uint8_t f;
};

// ADD ADC SUB SBC AND XOR OR CP (the order of the opcode map) of A and b.
ByteResult model_alu(int op, uint8_t a, uint8_t b, uint8_t f_in) {
    const int c = (op == 1 || op == 3) ? (f_in & C) : 0;
    const uint8_t kept = f_in & B53;
    const int sa = static_cast<int8_t>(a), sb = static_cast<int8_t>(b);
    switch (op) {
        case 0:
        case 1: {
            const int r = a + b + c, s = sa + sb + c;
            const auto v = static_cast<uint8_t>(r);
            return {v, static_cast<uint8_t>(sz(v) | (((a & 15) + (b & 15) + c) > 15 ? H : 0) |
                                            (s < -128 || s > 127 ? P : 0) | (r > 255 ? C : 0) | kept)};
        }
        case 2:
        case 3:
        case 7: {
            const int r = a - b - c, s = sa - sb - c;
            const auto v = static_cast<uint8_t>(r);
            const auto f = static_cast<uint8_t>(sz(v) | (((a & 15) - (b & 15) - c) < 0 ? H : 0) |
                                                (s < -128 || s > 127 ? P : 0) | N | (r < 0 ? C : 0) | kept);
            return {op == 7 ? a : v, f};
        }
        case 4: return {static_cast<uint8_t>(a & b), static_cast<uint8_t>(szp(a & b) | H)};
        case 5: return {static_cast<uint8_t>(a ^ b), static_cast<uint8_t>(szp(a ^ b) | kept)};
        default: return {static_cast<uint8_t>(a | b), static_cast<uint8_t>(szp(a | b) | kept)};
    }
}

// The first few mismatches of a sweep, so that one wrong table entry does not flood the log.
class Mismatches {
public:
    void add(const std::string& text) {
        if (count_++ < 8) text_ += "  " + text + "\n";
    }
    ~Mismatches() { EXPECT_EQ(count_, 0) << "first mismatches:\n" << text_; }

private:
    int count_ = 0;
    std::string text_;
};

std::string hex2(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}
std::string hex4(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}

void load_program(std::initializer_list<uint8_t> bytes) {
    uint16_t a = kProgram;
    for (uint8_t b : bytes) poke(a++, b);
}

// Run the instruction at kProgram with A and F as given; F packed afterwards.
void step_with(uint8_t a, uint8_t f) {
    reg::pc() = kProgram;
    reg::a() = a;
    reg::f() = f;
    flags_unpack();
    cpu_step();
    flags_pack();
}

// An 8-bit operand by its r code; 6 is the byte at HL (HL points into RAM).
uint8_t& operand(int r) {
    static uint8_t* const regs[8] = {&reg::b(), &reg::c(), &reg::d(), &reg::e(),
                                     &reg::h(), &reg::l(), nullptr,   &reg::a()};
    return r == 6 ? emu.mem.InternalRam[emu.cpu.HL] : *regs[r];
}

// A varied F for the sweeps: every bit takes both values, so flags an instruction should leave
// alone are seen to be left alone.
uint8_t junk_flags(unsigned x, unsigned y) { return static_cast<uint8_t>((x * 37u + y * 11u) ^ (y >> 3)); }

// A fixed-seed sequence for the samples (so failures repeat).
uint32_t next_random(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

const char* const kAluNames[8] = {"ADD", "ADC", "SUB", "SBC", "AND", "XOR", "OR", "CP"};

TEST_F(CpuTest, AluGroupWithRegisterBMatchesTheModelForEveryOperand) {
    for (int op = 0; op < 8; ++op) {
        Mismatches bad;
        load_program({static_cast<uint8_t>(0x80 + op * 8)});
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned b = 0; b < 256; ++b)
                for (unsigned c = 0; c < 2; ++c) {
                    const auto f_in = static_cast<uint8_t>((junk_flags(a, b) & ~unsigned{C}) | c);
                    reg::b() = static_cast<uint8_t>(b);
                    step_with(static_cast<uint8_t>(a), f_in);
                    const ByteResult want = model_alu(op, static_cast<uint8_t>(a), static_cast<uint8_t>(b), f_in);
                    if (reg::a() != want.value || reg::f() != want.f || reg::pc() != kProgram + 1)
                        bad.add(std::string(kAluNames[op]) + " A=" + hex2(a) + " B=" + hex2(b) + " F=" +
                                hex2(f_in) + ": want A=" + hex2(want.value) + " F=" + hex2(want.f) +
                                ", got A=" + hex2(reg::a()) + " F=" + hex2(reg::f()));
                }
    }
}

TEST_F(CpuTest, AluGroupWithEveryOtherOperandFormMatchesTheModel) {
    const uint8_t operands[] = {0x00, 0x01, 0x0F, 0x10, 0x7F, 0x80, 0x81, 0xF0, 0xFE, 0xFF, 0x5A, 0xA5};
    for (int op = 0; op < 8; ++op) {
        // r = 1..7 (C, D, E, H, L, (HL), A), then the immediate form (r = 8 here).
        for (int r = 1; r <= 8; ++r) {
            Mismatches bad;
            SCOPED_TRACE(std::string(kAluNames[op]) + " operand form " + std::to_string(r));
            const bool immediate = r == 8;
            if (immediate) load_program({static_cast<uint8_t>(0xC6 + op * 8), 0});
            else load_program({static_cast<uint8_t>(0x80 + op * 8 + r)});
            for (unsigned a = 0; a < 256; ++a)
                for (uint8_t b : operands)
                    for (unsigned c = 0; c < 2; ++c) {
                        emu.cpu.HL = 0x4000;
                        if (immediate) poke(kProgram + 1, b);
                        else if (r != 7) operand(r) = b;
                        const uint8_t used = r == 7 ? static_cast<uint8_t>(a) : b;
                        const auto f_in = static_cast<uint8_t>((junk_flags(a, b) & ~unsigned{C}) | c);
                        step_with(static_cast<uint8_t>(a), f_in);
                        const ByteResult want = model_alu(op, static_cast<uint8_t>(a), used, f_in);
                        const unsigned pc_want = kProgram + (immediate ? 2 : 1);
                        if (reg::a() != want.value || reg::f() != want.f || reg::pc() != pc_want)
                            bad.add("A=" + hex2(a) + " operand=" + hex2(used) + " F=" + hex2(f_in) +
                                    ": want A=" + hex2(want.value) + " F=" + hex2(want.f) + ", got A=" +
                                    hex2(reg::a()) + " F=" + hex2(reg::f()) + " PC=" + hex4(reg::pc()));
                    }
        }
    }
}

TEST_F(CpuTest, IncAndDecMatchTheModelForEveryValueAndKeepCarry) {
    for (int r = 0; r < 8; ++r)
        for (int dec = 0; dec < 2; ++dec) {
            Mismatches bad;
            SCOPED_TRACE(std::string(dec ? "DEC" : "INC") + " r=" + std::to_string(r));
            load_program({static_cast<uint8_t>(0x04 + 8 * r + dec)});
            for (unsigned v = 0; v < 256; ++v)
                for (uint8_t f_in : {uint8_t{0x00}, uint8_t{0xFF}, junk_flags(v, unsigned(r))}) {
                    emu.cpu.HL = 0x4000;
                    reg::a() = 0x33;
                    operand(r) = static_cast<uint8_t>(v);
                    const uint8_t a_in = reg::a();
                    step_with(a_in, f_in);
                    const auto result = static_cast<uint8_t>(dec ? v - 1 : v + 1);
                    const bool half = dec ? (v & 0xF) == 0 : (v & 0xF) == 0xF;
                    const bool overflow = dec ? v == 0x80 : v == 0x7F;
                    const auto f_want = static_cast<uint8_t>(sz(result) | (half ? H : 0) | (overflow ? P : 0) |
                                                             (dec ? N : 0) | (f_in & (C | B53)));
                    const uint8_t got = operand(r);
                    if (got != result || reg::f() != f_want)
                        bad.add("value " + hex2(v) + " F=" + hex2(f_in) + ": want " + hex2(result) + " F=" +
                                hex2(f_want) + ", got " + hex2(got) + " F=" + hex2(reg::f()));
                }
        }
}

// DAA as on the Z80: correct by 0x06 when H is set or the low digit is above 9, by 0x60 (and
// set C) when C is set or A is above 0x99; add after an addition, subtract after a subtraction.
ByteResult model_daa(uint8_t a, uint8_t f_in) {
    const bool n = f_in & N, c = f_in & C, h = f_in & H;
    const unsigned lo = a & 0x0F;
    unsigned correction = 0;
    bool carry = false;
    if (h || lo > 9) correction |= 0x06;
    if (c || a > 0x99) {
        correction |= 0x60;
        carry = true;
    }
    const auto result = static_cast<uint8_t>(n ? a - correction : a + correction);
    const bool half = n ? (h && lo < 6) : lo > 9;
    return {result, static_cast<uint8_t>(szp(result) | (half ? H : 0) | (n ? N : 0) | (carry ? C : 0) |
                                         (f_in & B53))};
}

TEST_F(CpuTest, DaaMatchesTheZ80ForEveryAAndNAndCAndH) {
    Mismatches bad;
    load_program({0x27});
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned nch = 0; nch < 8; ++nch) {
            // N, C and H from nch; S, Z, P/V, 5 and 3 junk to show S, Z and P/V are recomputed.
            const auto f_in = static_cast<uint8_t>((junk_flags(a, nch) & (S | Z | P | B53)) | (nch & 1 ? N : 0) |
                                                   (nch & 2 ? C : 0) | (nch & 4 ? H : 0));
            step_with(static_cast<uint8_t>(a), f_in);
            const ByteResult want = model_daa(static_cast<uint8_t>(a), f_in);
            if (reg::a() != want.value || reg::f() != want.f)
                bad.add("A=" + hex2(a) + " F=" + hex2(f_in) + ": want A=" + hex2(want.value) + " F=" +
                        hex2(want.f) + ", got A=" + hex2(reg::a()) + " F=" + hex2(reg::f()));
        }
}

TEST_F(CpuTest, DaaAfterAdditionsAndSubtractions) {
    // Whole sums, to show DAA gives the decimal answer: ADD A,B then DAA; SUB B then DAA.
    struct Sum {
        uint8_t opcode, a, b, result;
        bool carry;
    };
    const Sum sums[] = {
        {0x80, 0x15, 0x27, 0x42, false}, {0x80, 0x99, 0x01, 0x00, true}, {0x80, 0x50, 0x50, 0x00, true},
        {0x80, 0x38, 0x38, 0x76, false}, {0x90, 0x10, 0x01, 0x09, false}, {0x90, 0x00, 0x01, 0x99, true},
        {0x90, 0x42, 0x15, 0x27, false}, {0x90, 0x20, 0x11, 0x09, false},
    };
    for (const Sum& s : sums) {
        SCOPED_TRACE(hex2(s.a) + (s.opcode == 0x80 ? " + " : " - ") + hex2(s.b));
        load_program({s.opcode, 0x27});
        reg::b() = s.b;
        reg::pc() = kProgram;
        reg::a() = s.a;
        cpu_step();
        cpu_step();
        flags_pack();
        EXPECT_EQ(reg::a(), s.result);
        EXPECT_EQ((reg::f() & C) != 0, s.carry);
        EXPECT_EQ((reg::f() & N) != 0, s.opcode == 0x90) << "DAA keeps N";
    }
}

struct AccumulatorOp {
    const char* name;
    std::initializer_list<uint8_t> bytes;
    ByteResult (*model)(uint8_t a, uint8_t f);
};

constexpr uint8_t kSzp53 = S | Z | P | B53;

const AccumulatorOp kAccumulatorOps[] = {
    {"RLCA", {0x07}, [](uint8_t a, uint8_t f) -> ByteResult {
         return {static_cast<uint8_t>(a << 1 | a >> 7), static_cast<uint8_t>((f & kSzp53) | (a >> 7))};
     }},
    {"RRCA", {0x0F}, [](uint8_t a, uint8_t f) -> ByteResult {
         return {static_cast<uint8_t>(a >> 1 | a << 7), static_cast<uint8_t>((f & kSzp53) | (a & 1))};
     }},
    {"RLA", {0x17}, [](uint8_t a, uint8_t f) -> ByteResult {
         return {static_cast<uint8_t>(a << 1 | (f & C)), static_cast<uint8_t>((f & kSzp53) | (a >> 7))};
     }},
    {"RRA", {0x1F}, [](uint8_t a, uint8_t f) -> ByteResult {
         return {static_cast<uint8_t>(a >> 1 | (f & C) << 7), static_cast<uint8_t>((f & kSzp53) | (a & 1))};
     }},
    {"CPL", {0x2F}, [](uint8_t a, uint8_t f) -> ByteResult {
         return {static_cast<uint8_t>(~a), static_cast<uint8_t>(f | H | N)};
     }},
    {"SCF", {0x37}, [](uint8_t a, uint8_t f) -> ByteResult {
         return {a, static_cast<uint8_t>((f & kSzp53) | C)};
     }},
    // CCF: H takes the old carry.
    {"CCF", {0x3F}, [](uint8_t a, uint8_t f) -> ByteResult {
         return {a, static_cast<uint8_t>((f & kSzp53) | ((f & C) ? H : C))};
     }},
    {"NEG", {0xED, 0x44}, [](uint8_t a, uint8_t f) -> ByteResult { return model_alu(2, 0, a, f); }},
};

TEST_F(CpuTest, AccumulatorOperationsMatchTheModelForEveryAAndF) {
    for (const AccumulatorOp& op : kAccumulatorOps) {
        Mismatches bad;
        SCOPED_TRACE(op.name);
        load_program(op.bytes);
        for (unsigned a = 0; a < 256; ++a)
            for (unsigned f = 0; f < 256; ++f) {
                step_with(static_cast<uint8_t>(a), static_cast<uint8_t>(f));
                const ByteResult want = op.model(static_cast<uint8_t>(a), static_cast<uint8_t>(f));
                if (reg::a() != want.value || reg::f() != want.f || reg::pc() != kProgram + op.bytes.size())
                    bad.add("A=" + hex2(a) + " F=" + hex2(f) + ": want A=" + hex2(want.value) + " F=" +
                            hex2(want.f) + ", got A=" + hex2(reg::a()) + " F=" + hex2(reg::f()));
            }
    }
}

// 16-bit operand pairs: the edges of bits 11 and 15 in every combination, then a sample.
template <typename Visit>
void for_word_pairs(Visit visit) {
    const uint16_t edges[] = {0x0000, 0x0001, 0x00FF, 0x0100, 0x07FF, 0x0800, 0x0FFF, 0x1000,
                              0x7FFE, 0x7FFF, 0x8000, 0x8001, 0xF000, 0xF7FF, 0xFFFE, 0xFFFF};
    for (uint16_t x : edges)
        for (uint16_t y : edges)
            for (unsigned c = 0; c < 2; ++c) visit(x, y, c);
    uint32_t state = 0x2545F491u;
    for (int i = 0; i < 20000; ++i) {
        const uint32_t r = next_random(state);
        visit(static_cast<uint16_t>(r), static_cast<uint16_t>(r >> 16), (r >> 7) & 1);
    }
}

struct WordOp {
    const char* name;
    uint8_t prefix;  // 0, or ED
    uint8_t base;    // opcode for rr = BC; + 0x10 per pair
    int kind;        // 0 ADD HL, 1 ADC HL, 2 SBC HL
};

TEST_F(CpuTest, SixteenBitArithmeticMatchesTheModel) {
    const WordOp ops[] = {{"ADD HL", 0, 0x09, 0}, {"ADC HL", 0xED, 0x4A, 1}, {"SBC HL", 0xED, 0x42, 2}};
    for (const WordOp& op : ops)
        for (int rr = 0; rr < 4; ++rr) {
            Mismatches bad;
            SCOPED_TRACE(std::string(op.name) + " rr=" + std::to_string(rr));
            const auto code = static_cast<uint8_t>(op.base + 0x10 * rr);
            if (op.prefix) load_program({op.prefix, code});
            else load_program({code});
            const unsigned length = op.prefix ? 2 : 1;
            for_word_pairs([&](uint16_t hl, uint16_t v, unsigned c) {
                if (rr == 2) v = hl;
                emu.cpu.BC = rr == 0 ? v : 0x1111;
                emu.cpu.DE = rr == 1 ? v : 0x2222;
                emu.cpu.SP = rr == 3 ? v : 0x3333;
                emu.cpu.HL = hl;
                const auto f_in = static_cast<uint8_t>((junk_flags(hl, v) & ~unsigned{C}) | c);
                step_with(0x77, f_in);
                const unsigned carry = op.kind == 0 ? 0 : c;
                const int sum = op.kind == 2 ? hl - v - static_cast<int>(carry) : hl + v + static_cast<int>(carry);
                const int signed_sum = op.kind == 2 ? int16_t(hl) - int16_t(v) - static_cast<int>(carry)
                                                    : int16_t(hl) + int16_t(v) + static_cast<int>(carry);
                const int low12 = op.kind == 2 ? (hl & 0xFFF) - (v & 0xFFF) - static_cast<int>(carry)
                                               : (hl & 0xFFF) + (v & 0xFFF) + static_cast<int>(carry);
                const auto result = static_cast<uint16_t>(sum);
                const bool half = op.kind == 2 ? low12 < 0 : low12 > 0xFFF;
                const bool carry_out = op.kind == 2 ? sum < 0 : sum > 0xFFFF;
                uint8_t f_want;
                if (op.kind == 0) {
                    // ADD HL,rr: H from bit 11, C, N cleared; S, Z and P/V kept.
                    f_want = static_cast<uint8_t>((f_in & kSzp53) | (half ? H : 0) | (carry_out ? C : 0));
                } else {
                    f_want = static_cast<uint8_t>((result & 0x8000 ? S : 0) | (result == 0 ? Z : 0) |
                                                  (half ? H : 0) |
                                                  (signed_sum < -32768 || signed_sum > 32767 ? P : 0) |
                                                  (op.kind == 2 ? N : 0) | (carry_out ? C : 0) | (f_in & B53));
                }
                if (emu.cpu.HL != result || reg::f() != f_want || reg::a() != 0x77 || reg::pc() != kProgram + length)
                    bad.add("HL=" + hex4(hl) + " operand=" + hex4(v) + " F=" + hex2(f_in) + ": want HL=" +
                            hex4(result) + " F=" + hex2(f_want) + ", got HL=" + hex4(emu.cpu.HL) + " F=" +
                            hex2(reg::f()));
            });
        }
}

}  // namespace
