// ops_cb.cpp: the operations after CB: rotates and shifts, BIT, RES and SET on eight operands.
//
// op: bits 7-6 group (00 shift, 01 BIT, 10 RES, 11 SET), bits 5-3 kind or bit number b,
// bits 2-0 operand (r code; 6 is the byte at hl_ref, which is IX+d or IY+d after DD CB d or
// FD CB d). h_ref and l_ref are the plain H and L here, since DD CB always carries a d.
#include <array>
#include <utility>

#include "cpu/alu.h"
#include "cpu/cpu.h"
#include "cpu/operands.h"

namespace {

using namespace ops;

template <uint8_t op>
void cb_shift() {
    constexpr int operand = op & 7, kind = (op >> 3) & 7;
    if constexpr (operand == 6) {
        // The flags describe the byte read back: in write-protected memory that is the old one.
        const uint16_t address = reg::hl();
        mem_write_byte(address, alu_shift<kind>(mem_read_byte(address)));
        flags_shift(mem_read_byte(address));
    } else {
        uint8_t& r = reg8<operand>();
        r = alu_shift<kind>(r);
        flags_shift(r);
    }
}

template <uint8_t op>
void cb_bit() { alu_bit<(op >> 3) & 7>(read_r<op & 7>()); }

template <uint8_t op>
void cb_res() { write_r<op & 7>(read_r<op & 7>() & static_cast<uint8_t>(~(1u << ((op >> 3) & 7)))); }

template <uint8_t op>
void cb_set() { write_r<op & 7>(read_r<op & 7>() | static_cast<uint8_t>(1u << ((op >> 3) & 7))); }

template <uint8_t op>
constexpr CbHandler cb_handler() {
    if constexpr (op < 0x40) return cb_shift<op>;
    else if constexpr (op < 0x80) return cb_bit<op>;
    else if constexpr (op < 0xC0) return cb_res<op>;
    else return cb_set<op>;
}

template <std::size_t... ops>
constexpr auto make_cb_table(std::index_sequence<ops...>) {
    return std::array<CbHandler, 256>{cb_handler<static_cast<uint8_t>(ops)>()...};
}

// The grid of this table is the bit-field decode above: 00-3F shifts (eight kinds of eight
// operands), 40-7F BIT, 80-BF RES, C0-FF SET.
constexpr auto cb_table = make_cb_table(std::make_index_sequence<256>{});

}  // namespace

void cb_execute(uint8_t op) { cb_table[op](); }

uint16_t cb_prefix(uint16_t pc) {
    cb_execute(fetch_byte(pc));
    return pc;
}
