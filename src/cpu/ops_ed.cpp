// ops_ed.cpp: the operations after ED: 16-bit arithmetic with carry, 16-bit loads through
// memory, I/O through the port in BC, NEG, the interrupt returns and modes, I and R, RRD and
// RLD, and the block instructions. Codes 0x40-0xBB are looked up in a table of 124 entries;
// every other code, and the empty entries, only consume the two bytes.
//
// HL means the register that hl_ref designates (IX or IY after DD ED or FD ED); the port
// address of every input and output is BC.
#include "cpu/alu.h"
#include "cpu/cpu.h"
#include "cpu/opcode_facts.h"
#include "cpu/operands.h"
#include "hardware/ports.h"

namespace {

using namespace ops;

uint16_t ed_none(uint16_t pc) { return pc; }

// IN r,(C), and IN F,(C) (r = 6), which writes F whole and spreads it over the flags.
// P/V is the parity of the byte read, as on the Z80.
template <uint8_t op>
uint16_t in_r_c(uint16_t pc) {
    constexpr int r = (op >> 3) & 7;
    const uint8_t v = port_in(reg::bc());
    if constexpr (r == 6) {
        reg::f() = v;
        flags_unpack();
    } else {
        reg8<r>() = v;
    }
    flags_in(v);
    return pc;
}

template <uint8_t op>
uint16_t out_c_r(uint16_t pc) {
    port_out(reg::bc(), reg8<(op >> 3) & 7>());
    return pc;
}

template <uint8_t op>
uint16_t sbc_hl_rr(uint16_t pc) {
    alu_sbc16(reg16<(op >> 4) & 3>(), reg::flags().C ? 1 : 0);
    return pc;
}

template <uint8_t op>
uint16_t adc_hl_rr(uint16_t pc) {
    alu_adc16(reg16<(op >> 4) & 3>(), reg::flags().C ? 1 : 0);
    return pc;
}

template <uint8_t op>
uint16_t ld_nn_rr(uint16_t pc) {
    mem_write_word(fetch_word(pc), reg16<(op >> 4) & 3>());
    return pc;
}

template <uint8_t op>
uint16_t ld_rr_nn_ind(uint16_t pc) {
    reg16<(op >> 4) & 3>() = mem_read_word(fetch_word(pc));
    return pc;
}

uint16_t neg(uint16_t pc) {
    const uint8_t t = reg::a();
    reg::a() = 0;
    alu_sub8(t, 0);
    return pc;
}

uint16_t retn(uint16_t) {
    emu.cpu.IFF1 = emu.cpu.IFF2;
    return pop();
}

uint16_t reti(uint16_t) { return pop(); }

template <uint8_t mode>
uint16_t im(uint16_t pc) {
    emu.cpu.IM = mode;
    return pc;
}

uint16_t ld_i_a(uint16_t pc) {
    emu.cpu.I = reg::a();
    return pc;
}

uint16_t ld_r_a(uint16_t pc) {
    emu.cpu.R = reg::a();
    return pc;
}

uint16_t ld_a_i(uint16_t pc) {
    reg::a() = emu.cpu.I;
    flags_ld_a_ir(reg::a(), emu.cpu.IFF2);
    return pc;
}

// R is never advanced, so LD A,R gives a number of its own: the classic C library generator
// (0 to 32767, never seeded, the same sequence at every start) scaled to 0..254.
// random_state holds the generator's state XOR 1, so the all-zero start is its seed of 1.
unsigned next_random() {
    uint32_t next = emu.cpu.random_state ^ 1u;
    next = next * 1103515245u + 12345u;
    emu.cpu.random_state = next ^ 1u;
    return (next / 65536u) % 32768u;
}

uint16_t ld_a_r(uint16_t pc) {
    reg::a() = static_cast<uint8_t>(next_random() * 255u / 32768u);
    flags_ld_a_ir(reg::a(), emu.cpu.IFF2);
    return pc;
}

uint16_t rrd(uint16_t pc) {
    const uint16_t address = reg::hl();
    const uint8_t m = mem_read_byte(address);
    uint8_t& a = reg::a();
    const uint8_t byte = static_cast<uint8_t>((a << 4) | (m >> 4));
    a = static_cast<uint8_t>((a & 0xF0) | (m & 0x0F));
    flags_in(a);
    mem_write_byte(address, byte);
    return pc;
}

uint16_t rld(uint16_t pc) {
    const uint16_t address = reg::hl();
    const uint8_t m = mem_read_byte(address);
    uint8_t& a = reg::a();
    const uint8_t byte = static_cast<uint8_t>((m << 4) | (a & 0x0F));
    a = static_cast<uint8_t>((a & 0xF0) | (m >> 4));
    flags_in(a);
    mem_write_byte(address, byte);
    return pc;
}

// ---------------------------------------------------------------- block instructions
// step is +1 for the incrementing forms, -1 for the decrementing ones. The repeating forms run
// to their end inside the one instruction: the test comes after each pass, so a counter that is
// 0 at the start runs the full 65536 (BC) or 256 (B) passes. They add the rounds they ran to
// block_rounds, which the loop counts toward its next look at the host: one instruction may
// run for a while.

template <int step>
inline void transfer_pass() {
    uint16_t& hl = reg::hl();
    uint16_t& de = reg::de();
    mem_write_byte(de, mem_read_byte(hl));
    de = static_cast<uint16_t>(de + step);
    hl = static_cast<uint16_t>(hl + step);
    --reg::bc();
}

template <int step>
uint16_t ldx(uint16_t pc) {
    transfer_pass<step>();
    flags_block_transfer(reg::bc());
    return pc;
}

template <int step>
uint16_t ldxr(uint16_t pc) {
    uint32_t rounds = 0;
    do {
        transfer_pass<step>();
        ++rounds;
    } while (reg::bc() != 0);
    emu_host.run.block_rounds += rounds;
    flags_block_transfer(0);
    return pc;
}

template <int step>
inline void compare_pass() {
    uint16_t& hl = reg::hl();
    const uint8_t value = mem_read_byte(hl);
    hl = static_cast<uint16_t>(hl + step);
    alu_block_compare(value, --reg::bc());
}

template <int step>
uint16_t cpx(uint16_t pc) {
    compare_pass<step>();
    return pc;
}

template <int step>
uint16_t cpxr(uint16_t pc) {
    uint32_t rounds = 0;
    do {
        compare_pass<step>();
        ++rounds;
    } while (reg::bc() != 0 && reg::flags().Z == 0);
    emu_host.run.block_rounds += rounds;
    return pc;
}

template <int step>
inline void input_pass() {
    uint16_t& hl = reg::hl();
    mem_write_byte(hl, port_in(reg::bc()));
    --reg::b();
    hl = static_cast<uint16_t>(hl + step);
}

template <int step>
inline void output_pass() {
    uint16_t& hl = reg::hl();
    port_out(reg::bc(), mem_read_byte(hl));  // the port of BC before B is counted down
    --reg::b();
    hl = static_cast<uint16_t>(hl + step);
}

template <int step, bool input>
inline void io_pass() {
    if constexpr (input) input_pass<step>();
    else output_pass<step>();
}

template <int step>
uint16_t inx(uint16_t pc) {
    io_pass<step, true>();
    flags_block_io(reg::b());
    return pc;
}

template <int step>
uint16_t outx(uint16_t pc) {
    io_pass<step, false>();
    flags_block_io(reg::b());
    return pc;
}

template <int step, bool input>
inline void io_repeat() {
    uint32_t rounds = 0;
    do {
        io_pass<step, input>();
        ++rounds;
    } while (reg::b() != 0);
    emu_host.run.block_rounds += rounds;
    flags_block_io(0);
}

template <int step>
uint16_t inxr(uint16_t pc) {
    io_repeat<step, true>();
    return pc;
}

template <int step>
uint16_t outxr(uint16_t pc) {
    io_repeat<step, false>();
    return pc;
}

// ---------------------------------------------------------------- the table, 0x40-0xBB
// A row of 16 per high nibble, as in the disassembler's table (trace/mnemonic_table.cpp).
// In rows 4x-7x z picks the family (IN r,(C), OUT (C),r, SBC/ADC HL,rr by q, LD (nn),rr and
// LD rr,(nn) by q) with r in y and rr in p; 71 (OUT (C),0) is empty, and the other encodings
// of NEG, RETN and IM (54, 5C, 55, 5D, 4E, 66, ...) do nothing here. In Ax and Bx z picks LD,
// CP, IN, OUT; q the direction (+1 I, -1 D), Bx the repeating forms.

constexpr InstructionHandler ed_table[kEdLast - kEdFirst + 1] = {
    /* 4x */ in_r_c<0x40>, out_c_r<0x41>, sbc_hl_rr<0x42>, ld_nn_rr<0x43>, neg, retn, im<0>, ld_i_a,
             in_r_c<0x48>, out_c_r<0x49>, adc_hl_rr<0x4A>, ld_rr_nn_ind<0x4B>, ed_none, reti, ed_none, ld_r_a,
    /* 5x */ in_r_c<0x50>, out_c_r<0x51>, sbc_hl_rr<0x52>, ld_nn_rr<0x53>, ed_none, ed_none, im<1>, ld_a_i,
             in_r_c<0x58>, out_c_r<0x59>, adc_hl_rr<0x5A>, ld_rr_nn_ind<0x5B>, ed_none, ed_none, im<2>, ld_a_r,
    /* 6x */ in_r_c<0x60>, out_c_r<0x61>, sbc_hl_rr<0x62>, ld_nn_rr<0x63>, ed_none, ed_none, ed_none, rrd,
             in_r_c<0x68>, out_c_r<0x69>, adc_hl_rr<0x6A>, ld_rr_nn_ind<0x6B>, ed_none, ed_none, ed_none, rld,
    /* 7x */ in_r_c<0x70>, ed_none, sbc_hl_rr<0x72>, ld_nn_rr<0x73>, ed_none, ed_none, ed_none, ed_none,
             in_r_c<0x78>, out_c_r<0x79>, adc_hl_rr<0x7A>, ld_rr_nn_ind<0x7B>, ed_none, ed_none, ed_none, ed_none,
    /* 8x */ ed_none, ed_none, ed_none, ed_none, ed_none, ed_none, ed_none, ed_none,
             ed_none, ed_none, ed_none, ed_none, ed_none, ed_none, ed_none, ed_none,
    /* 9x */ ed_none, ed_none, ed_none, ed_none, ed_none, ed_none, ed_none, ed_none,
             ed_none, ed_none, ed_none, ed_none, ed_none, ed_none, ed_none, ed_none,
    /* Ax */ ldx<+1>, cpx<+1>, inx<+1>, outx<+1>, ed_none, ed_none, ed_none, ed_none,
             ldx<-1>, cpx<-1>, inx<-1>, outx<-1>, ed_none, ed_none, ed_none, ed_none,
    /* Bx */ ldxr<+1>, cpxr<+1>, inxr<+1>, outxr<+1>, ed_none, ed_none, ed_none, ed_none,
             ldxr<-1>, cpxr<-1>, inxr<-1>, outxr<-1>,
};

}  // namespace

uint16_t ed_prefix(uint16_t pc) {
    const uint8_t op = fetch_byte(pc);
    if (op >= kEdFirst && op <= kEdLast) return ed_table[op - kEdFirst](pc);
    return pc;
}
