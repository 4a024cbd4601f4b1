// alu.h: the operations that produce Z80 flags, and their five tables.
//
// Flags are stored as the masked bit of the wide result (C = 0x100 after an 8-bit add), never
// normalised; consumers test only zero against non-zero. H and P/V come from 8-entry tables
// indexed by one bit of each operand and of the result: bit 2 from the first operand, bit 1
// from the second, bit 0 from the result (bit 3 of each for H, bit 7 for P/V, so the index of an
// 8-bit operation is ((X & 0x88) >> 1) | ((Y & 0x88) >> 2) | ((R & 0x88) >> 3): H uses
// index & 7, P/V index >> 4). Bits 3 and 5 of F are not computed.
#pragma once

#include <cstdint>

#include "cpu/registers.h"

// 1 where the index has an even number of set bits.
extern const uint8_t parity_table[256];
// Carry or borrow out of the examined bit, and signed overflow, from (X bit, Y bit, R bit).
// The four lie in one block, so that an operation reaches both of its tables from one address.
inline constexpr int16_t carry_overflow_tables[4][8] = {
    {0, 0, 1, 0, 1, 0, 1, 1},  // half_carry_add_table
    {0, 1, 1, 1, 0, 0, 0, 1},  // half_carry_subtract_table
    {0, 1, 0, 0, 0, 0, 1, 0},  // overflow_add_table
    {0, 0, 0, 1, 1, 0, 0, 0},  // overflow_subtract_table
};
inline constexpr const int16_t (&half_carry_add_table)[8] = carry_overflow_tables[0];
inline constexpr const int16_t (&half_carry_subtract_table)[8] = carry_overflow_tables[1];
inline constexpr const int16_t (&overflow_add_table)[8] = carry_overflow_tables[2];
inline constexpr const int16_t (&overflow_subtract_table)[8] = carry_overflow_tables[3];

[[gnu::always_inline]] inline unsigned flag_index8(unsigned x, unsigned y, unsigned r) {
    return ((x & 0x88u) >> 1) | ((y & 0x88u) >> 2) | ((r & 0x88u) >> 3);
}
[[gnu::always_inline]] inline unsigned flag_index16(uint32_t x, uint32_t y, uint32_t r) {
    return ((x & 0x8800u) >> 9) | ((y & 0x8800u) >> 10) | ((r & 0x8800u) >> 11);
}

// A := A + operand + carry_in.
[[gnu::always_inline]] inline void alu_add8(uint8_t operand, unsigned carry_in) {
    FlagSet& f = reg::flags();
    const unsigned x = reg::a();
    const unsigned r = x + operand + carry_in;
    const unsigned index = flag_index8(x, operand, r);
    f.C = static_cast<int32_t>(r & 0x100);
    f.Z = (r & 0xFF) == 0;
    f.S = static_cast<int32_t>(r & 0x80);
    f.H = half_carry_add_table[index & 7];
    f.PV = overflow_add_table[index >> 4];
    f.N = 0;
    reg::a() = static_cast<uint8_t>(r);
}

// The flags of A - (operand + carry_in); A is written unless `compare_only`.
[[gnu::always_inline]] inline void alu_subtract8(uint8_t operand, unsigned carry_in, bool compare_only) {
    FlagSet& f = reg::flags();
    const unsigned x = reg::a();
    const unsigned r = (x - (operand + carry_in)) & 0xFFFF;
    const unsigned index = flag_index8(x, operand, r);
    f.C = static_cast<int32_t>(r & 0x100);
    f.Z = (r & 0xFF) == 0;
    f.S = static_cast<int32_t>(r & 0x80);
    f.H = half_carry_subtract_table[index & 7];
    f.PV = overflow_subtract_table[index >> 4];
    f.N = 1;
    if (!compare_only) reg::a() = static_cast<uint8_t>(r);
}
[[gnu::always_inline]] inline void alu_sub8(uint8_t operand, unsigned carry_in) { alu_subtract8(operand, carry_in, false); }
[[gnu::always_inline]] inline void alu_cp8(uint8_t operand) { alu_subtract8(operand, 0, true); }

// A := A AND operand. F is written as a whole byte (bits 3 and 5 cleared), and the six flags
// get the values unpacking that byte would give: S, Z, P/V 0 or 1 from A, H 1, N and C 0.
[[gnu::always_inline]] inline void alu_and8(uint8_t operand) {
    const uint8_t r = reg::a() & operand;
    reg::a() = r;
    reg::f() = static_cast<uint8_t>((r & 0x80) | (r == 0 ? 0x40 : 0) | 0x10 |
                                    (parity_table[r] ? 0x04 : 0));
    FlagSet& f = reg::flags();
    f.S = (r & 0x80) != 0;
    f.Z = r == 0;
    f.H = 1;
    f.PV = parity_table[r];
    f.N = 0;
    f.C = 0;
}

// S, Z, P/V from value; H, N, C cleared.
[[gnu::always_inline]] inline void flags_logic(uint8_t value) {
    FlagSet& f = reg::flags();
    f.Z = value == 0;
    f.S = value & 0x80;
    f.PV = parity_table[value];
    f.H = 0;
    f.C = 0;
    f.N = 0;
}

// As flags_logic, C untouched: the rotates and shifts set C themselves.
[[gnu::always_inline]] inline void flags_shift(uint8_t value) {
    FlagSet& f = reg::flags();
    f.H = 0;
    f.N = 0;
    f.PV = parity_table[value];
    f.Z = value == 0;
    f.S = value & 0x80;
}

[[gnu::always_inline]] inline uint8_t alu_inc8(uint8_t value) {
    FlagSet& f = reg::flags();
    const uint8_t r = static_cast<uint8_t>(value + 1);
    f.PV = r == 0x80;
    f.Z = r == 0;
    f.S = r & 0x80;
    f.H = (r & 0x0F) == 0;
    f.N = 0;
    return r;
}

[[gnu::always_inline]] inline uint8_t alu_dec8(uint8_t value) {
    FlagSet& f = reg::flags();
    const uint8_t r = static_cast<uint8_t>(value - 1);
    f.PV = r == 0x7F;
    f.Z = r == 0;
    f.S = r & 0x80;
    f.H = (r & 0x0F) == 0x0F;
    f.N = 1;
    return r;
}

// ---------------------------------------------------------------- rotates of A, C, H, N only

[[gnu::always_inline]] inline uint8_t alu_rlca(uint8_t value) {
    FlagSet& f = reg::flags();
    f.C = value & 0x80;
    f.H = 0;
    f.N = 0;
    return static_cast<uint8_t>((value << 1) | (f.C ? 1 : 0));
}

[[gnu::always_inline]] inline uint8_t alu_rrca(uint8_t value) {
    FlagSet& f = reg::flags();
    f.C = value & 1;
    f.H = 0;
    f.N = 0;
    return static_cast<uint8_t>((value >> 1) | (f.C ? 0x80 : 0));
}

// Through the carry: the old C comes in at the other end.
[[gnu::always_inline]] inline uint8_t alu_rla(uint8_t value) {
    FlagSet& f = reg::flags();
    const unsigned carry_in = f.C ? 1 : 0;
    f.C = value & 0x80;
    f.H = 0;
    f.N = 0;
    return static_cast<uint8_t>((unsigned{value} << 1) | carry_in);
}

[[gnu::always_inline]] inline uint8_t alu_rra(uint8_t value) {
    FlagSet& f = reg::flags();
    const unsigned carry_in = f.C ? 0x80 : 0;
    f.C = value & 1;
    f.H = 0;
    f.N = 0;
    return static_cast<uint8_t>((value >> 1) | carry_in);
}

// ---------------------------------------------------------------- the carry and A's specials

[[gnu::always_inline]] inline void alu_scf() {
    FlagSet& f = reg::flags();
    f.C = 1;
    f.H = 0;
    f.N = 0;
}

// The old carry goes to H, as on the Z80.
[[gnu::always_inline]] inline void alu_ccf() {
    FlagSet& f = reg::flags();
    f.H = f.C != 0;
    f.C = f.C == 0;
    f.N = 0;
}

[[gnu::always_inline]] inline uint8_t alu_cpl(uint8_t value) {
    FlagSet& f = reg::flags();
    f.H = 1;
    f.N = 1;
    return static_cast<uint8_t>(~value);
}

// DAA: value corrected to two BCD digits after an addition (N clear) or a subtraction (N set).
// 0x06 when H is set or the low digit is above 9; 0x60 (and carry) when C is set or the value
// is above 0x99. H afterwards: after an addition, the low digit was above 9; after a
// subtraction, H was set and the low digit below 6. N is kept.
[[gnu::always_inline]] inline uint8_t alu_daa(uint8_t value) {
    FlagSet& f = reg::flags();
    const unsigned low = value & 0x0F;
    uint8_t correction = 0;
    int32_t carry = f.C ? 1 : 0;
    if (f.H || low > 9) correction |= 0x06;
    if (f.C || value > 0x99) {
        correction |= 0x60;
        carry = 1;
    }
    uint8_t r;
    if (f.N) {
        f.H = f.H && low < 6;
        r = static_cast<uint8_t>(value - correction);
    } else {
        f.H = low > 9;
        r = static_cast<uint8_t>(value + correction);
    }
    f.C = carry;
    f.S = r & 0x80;
    f.Z = r == 0;
    f.PV = parity_table[r];
    return r;
}

// ---------------------------------------------------------------- CB shifts and BIT

// Shift kind 0-7 (RLC RRC RL RR SLA SRA SLL SRL) of value: C is the bit shifted out, the
// other flags as flags_shift gives them for the new value. SLL shifts left and sets bit 0.
template <int kind>
[[gnu::always_inline]] inline uint8_t alu_shift(uint8_t v) {
    FlagSet& f = reg::flags();
    const int carry_in = f.C ? 1 : 0;
    int r;  // at int width, as v is promoted
    if constexpr (kind == 0) {  // RLC
        f.C = v & 0x80;
        r = (v << 1) | (v >> 7);
    } else if constexpr (kind == 1) {  // RRC
        f.C = v & 1;
        r = (v >> 1) | (v << 7);
    } else if constexpr (kind == 2) {  // RL
        f.C = v & 0x80;
        r = (v << 1) | carry_in;
    } else if constexpr (kind == 3) {  // RR
        f.C = v & 1;
        r = (v >> 1) | (carry_in << 7);
    } else if constexpr (kind == 4) {  // SLA
        f.C = v & 0x80;
        r = v << 1;
    } else if constexpr (kind == 5) {  // SRA: bit 7 keeps its value
        f.C = v & 1;
        r = (v >> 1) | (v & 0x80);
    } else if constexpr (kind == 6) {  // SLL
        f.C = v & 0x80;
        r = (v << 1) | 1;
    } else {  // SRL
        f.C = v & 1;
        r = v >> 1;
    }
    return static_cast<uint8_t>(r);
}

// BIT b of value: Z when the bit is clear, S only for bit 7; H 1, N 0; C and P/V kept.
template <int bit>
[[gnu::always_inline]] inline void alu_bit(uint8_t value) {
    FlagSet& f = reg::flags();
    f.Z = (value & (1u << bit)) == 0;
    f.H = 1;
    f.N = 0;
    f.S = bit == 7 ? (value & 0x80) : 0;
}

// ---------------------------------------------------------------- 16-bit arithmetic

// ADD HL,rr: C from bit 16, H from the carry out of bit 11, N cleared; S, Z, P/V kept.
[[gnu::always_inline]] inline void alu_add16(uint16_t operand) {
    FlagSet& f = reg::flags();
    const uint32_t x = reg::hl();
    const uint32_t r = x + operand;
    f.C = static_cast<int32_t>(r & 0x10000);
    f.H = static_cast<int32_t>(((x & 0x0FFF) + (operand & 0x0FFFu)) & 0x1000);
    f.N = 0;
    reg::hl() = static_cast<uint16_t>(r);
}

// The word at hl_ref := itself + operand + carry_in.
[[gnu::always_inline]] inline void alu_adc16(uint16_t operand, unsigned carry_in) {
    FlagSet& f = reg::flags();
    const uint32_t x = reg::hl();
    const uint32_t r = x + operand + carry_in;
    const unsigned index = flag_index16(x, operand, r);
    f.C = static_cast<int32_t>(r & 0x10000);
    f.Z = (r & 0xFFFF) == 0;
    f.H = half_carry_add_table[index & 7];
    f.PV = overflow_add_table[index >> 4];
    f.S = static_cast<int32_t>(r & 0x8000);
    f.N = 0;
    reg::hl() = static_cast<uint16_t>(r);
}

// The word at hl_ref := itself - operand - carry_in, at 32 bits so bit 16 is the borrow.
[[gnu::always_inline]] inline void alu_sbc16(uint16_t operand, unsigned carry_in) {
    FlagSet& f = reg::flags();
    const uint32_t x = reg::hl();
    const uint32_t r = x - operand - carry_in;
    const unsigned index = flag_index16(x, operand, r);
    f.C = static_cast<int32_t>(r & 0x10000);
    f.Z = (r & 0xFFFF) == 0;
    f.H = half_carry_subtract_table[index & 7];
    f.PV = overflow_subtract_table[index >> 4];
    f.S = static_cast<int32_t>(r & 0x8000);
    f.N = 1;
    reg::hl() = static_cast<uint16_t>(r);
}

// ---------------------------------------------------------------- flags of a byte moved in

// IN r,(C), LD A,I and LD A,R, RLD and RRD: S and Z from the byte, H and N cleared, C kept;
// P/V is the parity of the byte, except for LD A,I and LD A,R, which copy IFF2 there.
[[gnu::always_inline]] inline void flags_in(uint8_t value) {
    FlagSet& f = reg::flags();
    f.S = value & 0x80;
    f.Z = value == 0;
    f.H = 0;
    f.N = 0;
    f.PV = parity_table[value];
}

[[gnu::always_inline]] inline void flags_ld_a_ir(uint8_t value, uint8_t iff2) {
    FlagSet& f = reg::flags();
    f.S = value & 0x80;
    f.Z = value == 0;
    f.H = 0;
    f.N = 0;
    f.PV = iff2 != 0;
}

// ---------------------------------------------------------------- block instructions

// LDI, LDD: P/V while BC has not run out; LDIR, LDDR end with BC 0, so P/V clear. H, N clear.
[[gnu::always_inline]] inline void flags_block_transfer(uint16_t bc) {
    FlagSet& f = reg::flags();
    f.PV = bc != 0;
    f.H = 0;
    f.N = 0;
}

// CPI, CPD: the compare of A with the byte, the carry left as it was, P/V while BC has not
// run out.
[[gnu::always_inline]] inline void alu_block_compare(uint8_t value, uint16_t bc) {
    FlagSet& f = reg::flags();
    const int32_t carry = f.C;
    alu_cp8(value);
    f.C = carry;
    f.PV = bc != 0;
}

// INI, IND, OUTI, OUTD and their repeats: Z when B has run out, N set; the others kept.
[[gnu::always_inline]] inline void flags_block_io(uint8_t b) {
    FlagSet& f = reg::flags();
    f.Z = b == 0;
    f.N = 1;
}
