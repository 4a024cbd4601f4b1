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
inline constexpr int16_t half_carry_add_table[8] = {0, 0, 1, 0, 1, 0, 1, 1};
inline constexpr int16_t half_carry_subtract_table[8] = {0, 1, 1, 1, 0, 0, 0, 1};
inline constexpr int16_t overflow_add_table[8] = {0, 1, 0, 0, 0, 0, 1, 0};
inline constexpr int16_t overflow_subtract_table[8] = {0, 0, 0, 1, 1, 0, 0, 0};

inline unsigned flag_index8(unsigned x, unsigned y, unsigned r) {
    return ((x & 0x88u) >> 1) | ((y & 0x88u) >> 2) | ((r & 0x88u) >> 3);
}
inline unsigned flag_index16(uint32_t x, uint32_t y, uint32_t r) {
    return ((x & 0x8800u) >> 9) | ((y & 0x8800u) >> 10) | ((r & 0x8800u) >> 11);
}

// A := A + operand + carry_in.
inline void alu_add8(uint8_t operand, unsigned carry_in) {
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
inline void alu_subtract8(uint8_t operand, unsigned carry_in, bool compare_only) {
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
inline void alu_sub8(uint8_t operand, unsigned carry_in) { alu_subtract8(operand, carry_in, false); }
inline void alu_cp8(uint8_t operand) { alu_subtract8(operand, 0, true); }

// A := A AND operand; F is written as a whole byte (bits 3 and 5 cleared), then unpacked.
inline void alu_and8(uint8_t operand) {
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
inline void flags_logic(uint8_t value) {
    FlagSet& f = reg::flags();
    f.Z = value == 0;
    f.S = value & 0x80;
    f.PV = parity_table[value];
    f.H = 0;
    f.C = 0;
    f.N = 0;
}

// As flags_logic, C untouched: the rotates and shifts set C themselves.
inline void flags_shift(uint8_t value) {
    FlagSet& f = reg::flags();
    f.H = 0;
    f.N = 0;
    f.PV = parity_table[value];
    f.Z = value == 0;
    f.S = value & 0x80;
}

inline uint8_t alu_inc8(uint8_t value) {
    FlagSet& f = reg::flags();
    const uint8_t r = static_cast<uint8_t>(value + 1);
    f.PV = r == 0x80;
    f.Z = r == 0;
    f.S = r & 0x80;
    f.H = (r & 0x0F) == 0;
    f.N = 0;
    return r;
}

inline uint8_t alu_dec8(uint8_t value) {
    FlagSet& f = reg::flags();
    const uint8_t r = static_cast<uint8_t>(value - 1);
    f.PV = r == 0x7F;
    f.Z = r == 0;
    f.S = r & 0x80;
    f.H = (r & 0x0F) == 0x0F;
    f.N = 1;
    return r;
}

inline uint8_t alu_rlca(uint8_t value) {
    FlagSet& f = reg::flags();
    f.C = value & 0x80;
    f.H = 0;
    f.N = 0;
    return static_cast<uint8_t>((value << 1) | (f.C ? 1 : 0));
}

// The word at hl_ref := itself + operand + carry_in.
inline void alu_adc16(uint16_t operand, unsigned carry_in) {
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
inline void alu_sbc16(uint16_t operand, unsigned carry_in) {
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
