// operands.h: the operand encodings of the opcode map, shared by the instruction groups.
//
// Legend:
//   r   3 bits: 0 B, 1 C, 2 D, 3 E, 4 H (h_ref), 5 L (l_ref), 6 (HL) (memory at hl_ref), 7 A
//   rr  2 bits: 0 BC, 1 DE, 2 HL (hl_ref), 3 SP; in PUSH and POP 3 is AF
//   cc  3 bits: NZ, Z, NC, C, PO, PE, P, M
//   n   the byte at PC; nn the little-endian word at PC (PC is the handler's `pc`: cpu.h)
#pragma once

#include <cstdint>

#include "cpu/registers.h"
#include "memory/memory.h"

namespace ops {

[[gnu::always_inline]] inline uint8_t fetch_byte(uint16_t& pc) {
    const uint8_t v = mem_read_byte(pc);
    pc = static_cast<uint16_t>(pc + 1);
    return v;
}

[[gnu::always_inline]] inline uint16_t fetch_word(uint16_t& pc) {
    const uint16_t v = mem_read_word(pc);
    pc = static_cast<uint16_t>(pc + 2);
    return v;
}

// An 8-bit register by its r code (not 6).
template <int r>
[[gnu::always_inline]] inline uint8_t& reg8() {
    static_assert(r >= 0 && r <= 7 && r != 6, "r = 6 is memory at hl_ref");
    if constexpr (r == 0) return reg::b();
    else if constexpr (r == 1) return reg::c();
    else if constexpr (r == 2) return reg::d();
    else if constexpr (r == 3) return reg::e();
    else if constexpr (r == 4) return reg::h();
    else if constexpr (r == 5) return reg::l();
    else return reg::a();
}

// The operand s of r code r: a register, or the byte at the word at hl_ref.
template <int r>
[[gnu::always_inline]] inline uint8_t read_r() {
    if constexpr (r == 6) return mem_read_byte(reg::hl());
    else return reg8<r>();
}

template <int r>
[[gnu::always_inline]] inline void write_r(uint8_t v) {
    if constexpr (r == 6) mem_write_byte(reg::hl(), v);
    else reg8<r>() = v;
}

// A register pair by its rr code; 3 is SP (or AF where `af` is set).
template <int rr, bool af = false>
[[gnu::always_inline]] inline uint16_t& reg16() {
    if constexpr (rr == 0) return reg::bc();
    else if constexpr (rr == 1) return reg::de();
    else if constexpr (rr == 2) return reg::hl();
    else if constexpr (af) return reg::af();
    else return reg::sp();
}

template <int cc>
[[gnu::always_inline]] inline bool condition() {
    const FlagSet& f = reg::flags();
    if constexpr (cc == 0) return f.Z == 0;
    else if constexpr (cc == 1) return f.Z != 0;
    else if constexpr (cc == 2) return f.C == 0;
    else if constexpr (cc == 3) return f.C != 0;
    else if constexpr (cc == 4) return f.PV == 0;
    else if constexpr (cc == 5) return f.PV != 0;
    else if constexpr (cc == 6) return f.S == 0;
    else return f.S != 0;
}

[[gnu::always_inline]] inline void push(uint16_t value) {
    uint16_t& sp = reg::sp();
    sp = static_cast<uint16_t>(sp - 2);
    mem_write_word(sp, value);
}

[[gnu::always_inline]] inline uint16_t pop() {
    uint16_t& sp = reg::sp();
    const uint16_t v = mem_read_word(sp);
    sp = static_cast<uint16_t>(sp + 2);
    return v;
}

}  // namespace ops
