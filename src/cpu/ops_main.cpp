// ops_main.cpp: the unprefixed instructions, the main dispatch table, and the entries of
// threaded runs made from it.
//
// Each family is one template over its opcode; the fields (r, rr, cc, the ALU operation) are
// taken from the opcode at compile time. Under a DD or FD prefix the same handlers run with
// hl_ref, h_ref and l_ref aimed at IX or IY, so every HL form has its index forms for free.
// The entries (run.h) are made at the end from entries.h, here where every handler can be
// inlined into its entries.
#include <array>
#include <utility>

#include "cpu/alu.h"
#include "cpu/cpu.h"
#include "cpu/operands.h"
#include "hardware/ports.h"

namespace {

using namespace ops;

// ---------------------------------------------------------------- 8-bit loads

uint16_t nop(uint16_t pc) { return pc; }

template <uint8_t op>  // LD r,r'   01 rrr r'r'r'
uint16_t ld_r_r(uint16_t pc) {
    constexpr int dst = (op >> 3) & 7, src = op & 7;
    if constexpr (dst != src) write_r<dst>(read_r<src>());
    return pc;
}

template <uint8_t op>  // LD r,n    00 rrr 110; n is fetched before (HL) is taken
uint16_t ld_r_n(uint16_t pc) {
    const uint8_t n = fetch_byte(pc);
    write_r<(op >> 3) & 7>(n);
    return pc;
}

template <uint8_t op>  // LD A,(BC) / LD A,(DE)
uint16_t ld_a_ind(uint16_t pc) {
    reg::a() = mem_read_byte(op == 0x0A ? reg::bc() : reg::de());
    return pc;
}

template <uint8_t op>  // LD (BC),A / LD (DE),A
uint16_t ld_ind_a(uint16_t pc) {
    mem_write_byte(op == 0x02 ? reg::bc() : reg::de(), reg::a());
    return pc;
}

uint16_t ld_a_nn(uint16_t pc) {
    reg::a() = mem_read_byte(fetch_word(pc));
    return pc;
}

uint16_t ld_nn_a(uint16_t pc) {
    mem_write_byte(fetch_word(pc), reg::a());
    return pc;
}

// ---------------------------------------------------------------- 16-bit loads and the stack

template <uint8_t op>  // LD rr,nn
uint16_t ld_rr_nn(uint16_t pc) {
    reg16<(op >> 4) & 3>() = fetch_word(pc);
    return pc;
}

uint16_t ld_hl_nn_ind(uint16_t pc) {
    reg::hl() = mem_read_word(fetch_word(pc));
    return pc;
}

uint16_t ld_nn_ind_hl(uint16_t pc) {
    mem_write_word(fetch_word(pc), reg::hl());
    return pc;
}

uint16_t ld_sp_hl(uint16_t pc) {
    reg::sp() = reg::hl();
    return pc;
}

template <uint8_t op>  // PUSH rr (3 = AF, with F made current first)
[[gnu::always_inline]] inline uint16_t push_rr(uint16_t pc) {
    if constexpr (op == 0xF5) flags_pack();
    push(reg16<(op >> 4) & 3, true>());
    return pc;
}

template <uint8_t op>  // POP rr (3 = AF, with the flags taken from F afterwards)
uint16_t pop_rr(uint16_t pc) {
    reg16<(op >> 4) & 3, true>() = pop();
    if constexpr (op == 0xF1) flags_unpack();
    return pc;
}

// ---------------------------------------------------------------- exchanges

[[gnu::always_inline]] inline uint16_t ex_af_af(uint16_t pc) {
    RegisterFile& r = emu.cpu;
    flags_pack();
    std::swap(r.AF, r.AF_alt);
    flags_unpack();
    return pc;
}

// EXX swaps the HL storage itself: under a prefix it still exchanges HL, never IX or IY.
uint16_t exx(uint16_t pc) {
    RegisterFile& r = emu.cpu;
    std::swap(r.BC, r.BC_alt);
    std::swap(r.DE, r.DE_alt);
    std::swap(r.HL, r.HL_alt);
    return pc;
}

uint16_t ex_de_hl(uint16_t pc) {
    std::swap(reg::de(), reg::hl());
    return pc;
}

uint16_t ex_sp_hl(uint16_t pc) {
    const uint16_t t = mem_read_word(reg::sp());
    mem_write_word(reg::sp(), reg::hl());
    reg::hl() = t;
    return pc;
}

// ---------------------------------------------------------------- 8-bit arithmetic and logic

template <int kind>
inline void alu_op(uint8_t s) {
    const unsigned carry = reg::flags().C ? 1 : 0;
    if constexpr (kind == 0) alu_add8(s, 0);
    else if constexpr (kind == 1) alu_add8(s, carry);
    else if constexpr (kind == 2) alu_sub8(s, 0);
    else if constexpr (kind == 3) alu_sub8(s, carry);
    else if constexpr (kind == 4) alu_and8(s);
    else if constexpr (kind == 5) flags_logic(reg::a() ^= s);
    else if constexpr (kind == 6) flags_logic(reg::a() |= s);
    else alu_cp8(s);
}

template <uint8_t op>  // ADD ADC SUB SBC AND XOR OR CP with r   10 kkk rrr
uint16_t alu_r(uint16_t pc) {
    alu_op<(op >> 3) & 7>(read_r<op & 7>());
    return pc;
}

template <uint8_t op>  // the same with n   11 kkk 110
uint16_t alu_n(uint16_t pc) {
    alu_op<(op >> 3) & 7>(fetch_byte(pc));
    return pc;
}

template <uint8_t op>  // INC r   00 rrr 100
uint16_t inc_r(uint16_t pc) {
    constexpr int r = (op >> 3) & 7;
    if constexpr (r == 6) {
        const uint16_t address = reg::hl();
        mem_write_byte(address, alu_inc8(mem_read_byte(address)));
    } else {
        reg8<r>() = alu_inc8(reg8<r>());
    }
    return pc;
}

template <uint8_t op>  // DEC r   00 rrr 101
uint16_t dec_r(uint16_t pc) {
    constexpr int r = (op >> 3) & 7;
    if constexpr (r == 6) {
        const uint16_t address = reg::hl();
        mem_write_byte(address, alu_dec8(mem_read_byte(address)));
    } else {
        reg8<r>() = alu_dec8(reg8<r>());
    }
    return pc;
}

// ---------------------------------------------------------------- 16-bit arithmetic

template <uint8_t op>
uint16_t inc_rr(uint16_t pc) {
    ++reg16<(op >> 4) & 3>();
    return pc;
}

template <uint8_t op>
uint16_t dec_rr(uint16_t pc) {
    --reg16<(op >> 4) & 3>();
    return pc;
}

template <uint8_t op>  // ADD HL,rr
uint16_t add_hl_rr(uint16_t pc) {
    alu_add16(reg16<(op >> 4) & 3>());
    return pc;
}

// ---------------------------------------------------------------- rotates of A and specials

uint16_t rlca(uint16_t pc) {
    reg::a() = alu_rlca(reg::a());
    return pc;
}

uint16_t rrca(uint16_t pc) {
    reg::a() = alu_rrca(reg::a());
    return pc;
}

uint16_t rla(uint16_t pc) {
    reg::a() = alu_rla(reg::a());
    return pc;
}

uint16_t rra(uint16_t pc) {
    reg::a() = alu_rra(reg::a());
    return pc;
}

uint16_t cpl(uint16_t pc) {
    reg::a() = alu_cpl(reg::a());
    return pc;
}

uint16_t scf(uint16_t pc) {
    alu_scf();
    return pc;
}

uint16_t ccf(uint16_t pc) {
    alu_ccf();
    return pc;
}

uint16_t daa(uint16_t pc) {
    reg::a() = alu_daa(reg::a());
    return pc;
}

// ---------------------------------------------------------------- input and output
// The port address is A:n; only its low byte selects the register.

uint16_t out_n_a(uint16_t pc) {
    const uint8_t n = fetch_byte(pc);
    port_out(static_cast<uint16_t>((reg::a() << 8) | n), reg::a());
    return pc;
}

uint16_t in_a_n(uint16_t pc) {
    const uint8_t n = fetch_byte(pc);
    reg::a() = port_in(static_cast<uint16_t>((reg::a() << 8) | n));
    return pc;
}

// ---------------------------------------------------------------- control flow
// The conditional forms are always inlined: left to itself the compiler splits them, and their
// threaded entries would call out for the half that jumps.

uint16_t jp_nn(uint16_t pc) { return fetch_word(pc); }

template <uint8_t op>  // JP cc,nn; not taken, the operand is skipped unread
[[gnu::always_inline]] inline uint16_t jp_cc(uint16_t pc) {
    if (condition<(op >> 3) & 7>()) return fetch_word(pc);
    return static_cast<uint16_t>(pc + 2);
}

uint16_t jp_hl(uint16_t) { return reg::hl(); }

inline uint16_t jump_relative(uint16_t pc, uint8_t e) {
    return static_cast<uint16_t>(pc + static_cast<int8_t>(e));
}

uint16_t jr(uint16_t pc) {
    const uint8_t e = fetch_byte(pc);
    return jump_relative(pc, e);
}

template <uint8_t op>  // JR NZ/Z/NC/C,e: e is always fetched
uint16_t jr_cc(uint16_t pc) {
    const uint8_t e = fetch_byte(pc);
    if (condition<(op >> 3) & 3>()) return jump_relative(pc, e);
    return pc;
}

uint16_t djnz(uint16_t pc) {
    const uint8_t e = fetch_byte(pc);
    if (--reg::b() != 0) return jump_relative(pc, e);
    return pc;
}

[[gnu::always_inline]] inline uint16_t call_nn(uint16_t pc) {
    const uint16_t target = fetch_word(pc);
    push(pc);
    return target;
}

template <uint8_t op>
[[gnu::always_inline]] inline uint16_t call_cc(uint16_t pc) {
    if (condition<(op >> 3) & 7>()) return call_nn(pc);
    return static_cast<uint16_t>(pc + 2);
}

uint16_t ret(uint16_t) { return pop(); }

template <uint8_t op>
[[gnu::always_inline]] inline uint16_t ret_cc(uint16_t pc) {
    if (condition<(op >> 3) & 7>()) return pop();
    return pc;
}

template <uint8_t op>  // RST p: p = op & 0x38
uint16_t rst(uint16_t pc) {
    push(pc);
    return op & 0x38;
}

// HALT stays on itself: the loop fetches it again every pass until an interrupt moves PC
// (cpu_interrupt, which returns past it).
uint16_t halt(uint16_t pc) { return static_cast<uint16_t>(pc - 1); }

uint16_t di(uint16_t pc) {
    emu.cpu.IFF1 = emu.cpu.IFF2 = 0;
    return pc;
}

uint16_t ei(uint16_t pc) {  // at once: no one-instruction delay
    emu.cpu.IFF1 = emu.cpu.IFF2 = 1;
    return pc;
}

}  // namespace

// A row of 16 per high nibble, as in the disassembler's table (trace/mnemonic_table.cpp).
constexpr InstructionHandler main_table[256] = {
    /* 0x */ nop, ld_rr_nn<0x01>, ld_ind_a<0x02>, inc_rr<0x03>, inc_r<0x04>, dec_r<0x05>, ld_r_n<0x06>, rlca,
             ex_af_af, add_hl_rr<0x09>, ld_a_ind<0x0A>, dec_rr<0x0B>, inc_r<0x0C>, dec_r<0x0D>, ld_r_n<0x0E>, rrca,
    /* 1x */ djnz, ld_rr_nn<0x11>, ld_ind_a<0x12>, inc_rr<0x13>, inc_r<0x14>, dec_r<0x15>, ld_r_n<0x16>, rla,
             jr, add_hl_rr<0x19>, ld_a_ind<0x1A>, dec_rr<0x1B>, inc_r<0x1C>, dec_r<0x1D>, ld_r_n<0x1E>, rra,
    /* 2x */ jr_cc<0x20>, ld_rr_nn<0x21>, ld_nn_ind_hl, inc_rr<0x23>, inc_r<0x24>, dec_r<0x25>, ld_r_n<0x26>, daa,
             jr_cc<0x28>, add_hl_rr<0x29>, ld_hl_nn_ind, dec_rr<0x2B>, inc_r<0x2C>, dec_r<0x2D>, ld_r_n<0x2E>, cpl,
    /* 3x */ jr_cc<0x30>, ld_rr_nn<0x31>, ld_nn_a, inc_rr<0x33>, inc_r<0x34>, dec_r<0x35>, ld_r_n<0x36>, scf,
             jr_cc<0x38>, add_hl_rr<0x39>, ld_a_nn, dec_rr<0x3B>, inc_r<0x3C>, dec_r<0x3D>, ld_r_n<0x3E>, ccf,
    /* 4x */ ld_r_r<0x40>, ld_r_r<0x41>, ld_r_r<0x42>, ld_r_r<0x43>, ld_r_r<0x44>, ld_r_r<0x45>, ld_r_r<0x46>, ld_r_r<0x47>,
             ld_r_r<0x48>, ld_r_r<0x49>, ld_r_r<0x4A>, ld_r_r<0x4B>, ld_r_r<0x4C>, ld_r_r<0x4D>, ld_r_r<0x4E>, ld_r_r<0x4F>,
    /* 5x */ ld_r_r<0x50>, ld_r_r<0x51>, ld_r_r<0x52>, ld_r_r<0x53>, ld_r_r<0x54>, ld_r_r<0x55>, ld_r_r<0x56>, ld_r_r<0x57>,
             ld_r_r<0x58>, ld_r_r<0x59>, ld_r_r<0x5A>, ld_r_r<0x5B>, ld_r_r<0x5C>, ld_r_r<0x5D>, ld_r_r<0x5E>, ld_r_r<0x5F>,
    /* 6x */ ld_r_r<0x60>, ld_r_r<0x61>, ld_r_r<0x62>, ld_r_r<0x63>, ld_r_r<0x64>, ld_r_r<0x65>, ld_r_r<0x66>, ld_r_r<0x67>,
             ld_r_r<0x68>, ld_r_r<0x69>, ld_r_r<0x6A>, ld_r_r<0x6B>, ld_r_r<0x6C>, ld_r_r<0x6D>, ld_r_r<0x6E>, ld_r_r<0x6F>,
    /* 7x */ ld_r_r<0x70>, ld_r_r<0x71>, ld_r_r<0x72>, ld_r_r<0x73>, ld_r_r<0x74>, ld_r_r<0x75>, halt, ld_r_r<0x77>,
             ld_r_r<0x78>, ld_r_r<0x79>, ld_r_r<0x7A>, ld_r_r<0x7B>, ld_r_r<0x7C>, ld_r_r<0x7D>, ld_r_r<0x7E>, ld_r_r<0x7F>,
    /* 8x */ alu_r<0x80>, alu_r<0x81>, alu_r<0x82>, alu_r<0x83>, alu_r<0x84>, alu_r<0x85>, alu_r<0x86>, alu_r<0x87>,
             alu_r<0x88>, alu_r<0x89>, alu_r<0x8A>, alu_r<0x8B>, alu_r<0x8C>, alu_r<0x8D>, alu_r<0x8E>, alu_r<0x8F>,
    /* 9x */ alu_r<0x90>, alu_r<0x91>, alu_r<0x92>, alu_r<0x93>, alu_r<0x94>, alu_r<0x95>, alu_r<0x96>, alu_r<0x97>,
             alu_r<0x98>, alu_r<0x99>, alu_r<0x9A>, alu_r<0x9B>, alu_r<0x9C>, alu_r<0x9D>, alu_r<0x9E>, alu_r<0x9F>,
    /* Ax */ alu_r<0xA0>, alu_r<0xA1>, alu_r<0xA2>, alu_r<0xA3>, alu_r<0xA4>, alu_r<0xA5>, alu_r<0xA6>, alu_r<0xA7>,
             alu_r<0xA8>, alu_r<0xA9>, alu_r<0xAA>, alu_r<0xAB>, alu_r<0xAC>, alu_r<0xAD>, alu_r<0xAE>, alu_r<0xAF>,
    /* Bx */ alu_r<0xB0>, alu_r<0xB1>, alu_r<0xB2>, alu_r<0xB3>, alu_r<0xB4>, alu_r<0xB5>, alu_r<0xB6>, alu_r<0xB7>,
             alu_r<0xB8>, alu_r<0xB9>, alu_r<0xBA>, alu_r<0xBB>, alu_r<0xBC>, alu_r<0xBD>, alu_r<0xBE>, alu_r<0xBF>,
    /* Cx */ ret_cc<0xC0>, pop_rr<0xC1>, jp_cc<0xC2>, jp_nn, call_cc<0xC4>, push_rr<0xC5>, alu_n<0xC6>, rst<0xC7>,
             ret_cc<0xC8>, ret, jp_cc<0xCA>, cb_prefix, call_cc<0xCC>, call_nn, alu_n<0xCE>, rst<0xCF>,
    /* Dx */ ret_cc<0xD0>, pop_rr<0xD1>, jp_cc<0xD2>, out_n_a, call_cc<0xD4>, push_rr<0xD5>, alu_n<0xD6>, rst<0xD7>,
             ret_cc<0xD8>, exx, jp_cc<0xDA>, in_a_n, call_cc<0xDC>, index_prefix_ix, alu_n<0xDE>, rst<0xDF>,
    /* Ex */ ret_cc<0xE0>, pop_rr<0xE1>, jp_cc<0xE2>, ex_sp_hl, call_cc<0xE4>, push_rr<0xE5>, alu_n<0xE6>, rst<0xE7>,
             ret_cc<0xE8>, jp_hl, jp_cc<0xEA>, ex_de_hl, call_cc<0xEC>, ed_prefix, alu_n<0xEE>, rst<0xEF>,
    /* Fx */ ret_cc<0xF0>, pop_rr<0xF1>, jp_cc<0xF2>, di, call_cc<0xF4>, push_rr<0xF5>, alu_n<0xF6>, rst<0xF7>,
             ret_cc<0xF8>, ld_sp_hl, jp_cc<0xFA>, ei, call_cc<0xFC>, index_prefix_iy, alu_n<0xFE>, rst<0xFF>,
};

// ---------------------------------------------------------------- the entries of threaded runs
// Made here, where each handler is inlined into its entries (run.h); their template comes after
// the grid, which it reads at compile time.
#include "cpu/entries.h"

constexpr std::array<ChainEntry, 256> chain_entries = make_set<Flow::kPlain>();
constexpr std::array<ChainEntry, 256> marked_entries = make_set<Flow::kMarked>();
constexpr std::array<ChainEntry, 256> checked_entries = make_set<Flow::kChecked>();

#if defined(KORVALT_SWITCHED_RUN)
int64_t switched_run(int64_t left) { return switched_loop(left); }
#endif
