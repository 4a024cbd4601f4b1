// ops_main.cpp: the unprefixed instructions and the main dispatch table.
//
// Each family is one template over its opcode; the fields (r, rr, cc, the ALU operation) are
// taken from the opcode at compile time. Under a DD or FD prefix the same handlers run with
// hl_ref, h_ref and l_ref aimed at IX or IY, so every HL form has its index forms for free.
#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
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

// ---------------------------------------------------------------- the threaded chain

namespace {

// The three sets of entries: the plain one, and for stopping runs one that marks the flow and
// one that also looks at the stop map before its instruction.
enum class Flow : uint8_t { kPlain, kMarked, kChecked };

template <uint8_t op, Flow flow>
int64_t chained(uint32_t pc, int64_t left);

template <Flow flow, std::size_t... ops>
constexpr std::array<ChainEntry, 256> make_chain_entries(std::index_sequence<ops...>) {
    return {chained<static_cast<uint8_t>(ops), flow>...};
}

constexpr std::array<ChainEntry, 256> marked_entries =
    make_chain_entries<Flow::kMarked>(std::make_index_sequence<256>{});
constexpr std::array<ChainEntry, 256> checked_entries =
    make_chain_entries<Flow::kChecked>(std::make_index_sequence<256>{});

}  // namespace

constexpr std::array<ChainEntry, 256> chain_entries =
    make_chain_entries<Flow::kPlain>(std::make_index_sequence<256>{});
ChainEntry chain_stopping_entries[256];

FlowMark flow_marks[kFlowMarks];
uint64_t flow_mark_count = 0;

namespace {

auto& dispatch = emu.cpu.dispatch;

// The unchained form's driver runs entries while this holds; chain_stop clears it.
bool chain_running = false;

// Stopping runs: the map, copied into emu.stop_map (one on); the addresses it marks, when there are few
// enough to go through at every run; and the pass number the run's budget would end at (an
// entry's next pass is this less the passes it leaves).
bool stopping_runs = false;
auto& stop_map = emu.stop_map;
constexpr std::size_t kStopListMax = 64;
uint16_t stop_list[kStopListMax];
std::size_t stop_list_size = 0;  // kStopListMax + 1: too many to list
bool stops_changed = false;      // chain_stops put every entry back to checked
uint64_t flow_end_pass = 0;

// The chain stops after an instruction (or, for a hand-over, before one): PC into the register
// file, and the driver of the unchained form told.
[[gnu::always_inline]] inline int64_t chain_stop(uint16_t pc, int64_t left) {
    emu.cpu.PC = pc;
    chain_running = false;
    return left;
}

// On to the next instruction: fetch its opcode and jump to its entry, or, unchained, back to
// the driver with PC stored. It has an entry's signature, as a guaranteed tail call requires;
// `at` is the widened PC, so the page shift needs no mask.
[[gnu::always_inline]] inline int64_t chain_next(uint32_t at, int64_t left) {
    if constexpr (kChainedRun) {
        const auto* byte = reinterpret_cast<const uint8_t*>(emu.mem.binding.read_map[at >> 13] + at);
        const uint8_t op = *byte;
#if defined(__clang__) && !defined(KORVALT_SWITCHED_RUN)
        [[clang::musttail]] return dispatch[op](at + 1, left);
#else
        return dispatch[op](at + 1, left);
#endif
    } else {
        emu.cpu.PC = static_cast<uint16_t>(at);
        return left;
    }
}

// How the flow record sees an unprefixed opcode: a mark after it every time (a prefix, whose
// instruction may be anything; OUT (n),A, which may rebind the memory the code runs in), only
// when it left the straight line (a jump, call, return, RST; HALT, which stays), or never.
enum class FlowKind : uint8_t { kNever, kIfJumped, kAlways };

constexpr FlowKind flow_kind(uint8_t op) {
    if (op == 0xDD || op == 0xFD || op == 0xED || op == 0xD3) return FlowKind::kAlways;
    const bool relative = op == 0x10 || op == 0x18 || (op & 0xE7) == 0x20;  // DJNZ, JR, JR cc
    const bool jumps = op == 0x76 || op == 0xC3 || op == 0xC9 || op == 0xCD || op == 0xE9 ||
                       (op & 0xC7) == 0xC0 || (op & 0xC7) == 0xC2 || (op & 0xC7) == 0xC4 ||
                       (op & 0xC7) == 0xC7;  // RET cc, JP cc, CALL cc, RST
    return relative || jumps ? FlowKind::kIfJumped : FlowKind::kNever;
}

// Bytes after the opcode of the instructions that may jump: where the straight line goes on.
constexpr uint16_t operand_bytes(uint8_t op) {
    if (op == 0x10 || op == 0x18 || (op & 0xE7) == 0x20) return 1;
    if (op == 0xC3 || op == 0xCD || (op & 0xC7) == 0xC2 || (op & 0xC7) == 0xC4) return 2;
    return 0;
}

[[gnu::always_inline]] inline void flow_push(uint32_t from, uint16_t to, int64_t left) {
    FlowMark& mark = flow_marks[flow_mark_count++ % kFlowMarks];
    mark.pass = flow_end_pass - static_cast<uint64_t>(left);
    mark.from = from;
    mark.to = to;
}

// One pass of opcode `op`'s entry: the grid's handler, inlined, then the end-of-instruction
// steps that belong to the processor. `at` comes in past the opcode and goes out as the next
// instruction's address; false when the chain stops here (PC stored, `left` what it returns).
// A stopping run's entries also mark the flow, and the checked ones first hand their
// instruction over where the stop map says.
template <uint8_t op, Flow flow>
[[gnu::always_inline]] inline bool chained_pass(uint32_t& at, int64_t& left) {
    const uint32_t entry_pc = at;
    if constexpr (flow == Flow::kChecked) {
        if (stop_map[entry_pc] != 0) [[unlikely]] {
            // A HALT stopped at has not run (the one before it was another instruction, or
            // a run stops at it first): an interrupt taken now returns to it, whatever
            // current_opcode the last chain stop left.
            if constexpr (op == 0x76) emu.cpu.current_opcode = 0x00;
            left = chain_hand_over(entry_pc, left);
            return false;
        }
    }
    uint16_t pc = static_cast<uint16_t>(entry_pc);
    constexpr bool index_prefix = op == 0xDD || op == 0xFD;
    // A prefix leaves the opcode after it in current_opcode; a chain of prefixes, its own.
    if constexpr (index_prefix) emu.cpu.current_opcode = op;
    constexpr InstructionHandler handler = main_table[op];  // a direct call, inlined
    pc = handler(pc);
    if constexpr (index_prefix) index_undo();
    --left;
    if constexpr (flow != Flow::kPlain) {
        constexpr FlowKind kind = flow_kind(op);
        const uint32_t from = entry_pc - 1;
        if constexpr (kind == FlowKind::kAlways) {
            flow_push(from, pc, left);
        } else if constexpr (kind == FlowKind::kIfJumped) {
            if (pc != static_cast<uint16_t>(entry_pc + operand_bytes(op))) flow_push(from, pc, left);
        }
    }
    // EI, RETN (ED), a write to the interrupt ports (OUT (n),A, the ED outputs), also behind a
    // prefix: a request the hardware holds may be let in now, at the end of this pass.
    if constexpr (op == 0xFB || op == 0xED || op == 0xD3 || index_prefix) {
        if (interrupt_requested() && emu.cpu.IFF1) [[unlikely]] {
            if constexpr (!index_prefix) emu.cpu.current_opcode = op;
            left = chain_stop(pc, left);
            return false;
        }
    }
    if (left == 0) [[unlikely]] {
        if constexpr (!index_prefix) emu.cpu.current_opcode = op;
        left = chain_stop(pc, 0);
        return false;
    }
    at = pc;
    return true;
}

// The entry of opcode `op`: its pass, then on to the next instruction. Everything it calls is
// inlined into it (flatten), so an entry is straight code ending in one jump. The switched loop
// (cpu.h) runs the plain set's passes itself, and these entries only as called.
template <uint8_t op, Flow flow>
[[gnu::flatten]] int64_t chained(uint32_t at, int64_t left) {
    if (!chained_pass<op, flow>(at, left)) return left;
    // The jump in chain_next stays a tail call only when this call to it is one too: clang
    // inlines chain_next here and keeps its musttail only at a musttail call site. The
    // switched build has no chain, and no tail calls to ask for.
#if defined(__clang__) && !defined(KORVALT_SWITCHED_RUN)
    [[clang::musttail]] return chain_next(at, left);
#else
    return chain_next(at, left);
#endif
}

// Whether a write to `address` lands there, as memory is bound now.
bool writable(uint16_t address) {
    const uint8_t* at = write_at(address);
    return at >= emu.mem.InternalRam && at < emu.mem.InternalRam + kInternalRamSize;
}

}  // namespace

void chain_install(uint8_t opcode, ChainEntry entry) { dispatch[opcode] = entry; }

void chain_restore() {
    std::copy(chain_entries.begin(), chain_entries.end(), dispatch);
    if (stopping_runs) std::fill(std::begin(stop_map), std::end(stop_map), uint8_t{0});
    stopping_runs = false;
}

void chain_stops(const uint8_t* map) {
    std::copy(map, map + 0x10000, stop_map + 1);
    stop_list_size = 0;
    for (std::size_t at = 0; at < 0x10000 && stop_list_size <= kStopListMax; ++at) {
        if (map[at] == 0) continue;
        if (stop_list_size < kStopListMax) stop_list[stop_list_size] = static_cast<uint16_t>(at);
        ++stop_list_size;
    }
    std::copy(checked_entries.begin(), checked_entries.end(), chain_stopping_entries);
    std::copy(checked_entries.begin(), checked_entries.end(), dispatch);
    stopping_runs = true;
    stops_changed = true;
    chain_stops_refresh();
}

// A stop in read-only memory keeps its opcode while the binding stays (stopping runs hand
// over every output that could change it): only the entries of the opcodes there need look at
// the map. A stop in RAM may be written, so there every entry looks.
void chain_stops_refresh() {
    // The opcodes to look for, as a set of 256 bits, with one more for "every one".
    std::array<uint64_t, 5> look{};
    bool everywhere = stop_list_size > kStopListMax;
    for (std::size_t i = 0; i < stop_list_size && !everywhere; ++i) {
        everywhere = writable(stop_list[i]);
        const uint8_t op = mem_read_byte(stop_list[i]);
        look[op >> 6] |= uint64_t{1} << (op & 63);
    }
    if (everywhere) look = {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, 1};
    static std::array<uint64_t, 5> in_use{};  // as chain_stopping_entries stands
    if (look == in_use && !stops_changed) return;
    in_use = look;
    stops_changed = false;
    for (int op = 0; op < 256; ++op) {
        const bool checked = (look[op >> 6] >> (op & 63)) & 1;
        const ChainEntry entry = checked ? checked_entries[op] : marked_entries[op];
        if (dispatch[op] == chain_stopping_entries[op]) dispatch[op] = entry;  // installed ones stay
        chain_stopping_entries[op] = entry;
    }
}

int64_t chain_hand_over(uint32_t pc, int64_t left) {
    return chain_stop(static_cast<uint16_t>(pc - 1), left);
}

uint64_t cpu_run(uint64_t budget, uint64_t first_pass) {
    if (budget == 0) return 0;
    const int64_t start = budget > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX
                                                                   : static_cast<int64_t>(budget);
    if (stopping_runs) {
        if (stop_map[emu.cpu.PC + 1u] != 0) return 0;
        flow_end_pass = first_pass + static_cast<uint64_t>(start);
    }
    int64_t left = start;
    chain_running = true;
#if defined(KORVALT_SWITCHED_RUN)
    // The switched loop (cpu.h): PC stays in `at` while the processor's own plain entries run;
    // any other entry in the dispatch is called, unchained, and leaves PC in the register file.
    uint32_t at = emu.cpu.PC;
    for (;;) {
        const auto* byte = reinterpret_cast<const uint8_t*>(emu.mem.binding.read_map[at >> 13] + at);
        const uint8_t op = *byte;
        ++at;
        switch (op) {
#define KORVALT_PASS_CASE(k) \
    case k: \
        if (dispatch[k] == chain_entries[k]) [[likely]] { \
            if (chained_pass<k, Flow::kPlain>(at, left)) continue; \
            return static_cast<uint64_t>(start - left); \
        } \
        break;
#define KORVALT_PASS_CASES4(k) \
    KORVALT_PASS_CASE(k) KORVALT_PASS_CASE(k + 1) KORVALT_PASS_CASE(k + 2) KORVALT_PASS_CASE(k + 3)
#define KORVALT_PASS_CASES16(k) \
    KORVALT_PASS_CASES4(k) KORVALT_PASS_CASES4(k + 4) KORVALT_PASS_CASES4(k + 8) \
    KORVALT_PASS_CASES4(k + 12)
#define KORVALT_PASS_CASES64(k) \
    KORVALT_PASS_CASES16(k) KORVALT_PASS_CASES16(k + 16) KORVALT_PASS_CASES16(k + 32) \
    KORVALT_PASS_CASES16(k + 48)
            KORVALT_PASS_CASES64(0x00) KORVALT_PASS_CASES64(0x40) KORVALT_PASS_CASES64(0x80)
            KORVALT_PASS_CASES64(0xC0)
#undef KORVALT_PASS_CASE
#undef KORVALT_PASS_CASES4
#undef KORVALT_PASS_CASES16
#undef KORVALT_PASS_CASES64
        }
        left = dispatch[op](at, left);
        if (!chain_running) break;
        at = emu.cpu.PC;
    }
#else
    do {
        uint16_t pc = emu.cpu.PC;
        const uint8_t op = mem_read_byte(pc);
        left = dispatch[op](pc + 1u, left);
    } while (!kChainedRun && chain_running);
#endif
    return static_cast<uint64_t>(start - left);
}

// ---------------------------------------------------------------- interrupts

void cpu_interrupt() {
    constexpr uint8_t kHaltOpcode = 0x76;
    constexpr uint16_t kInterruptVector = 0x0038;
    RegisterFile& cpu = emu.cpu;

    // HALT leaves PC on its own opcode; an interrupt ends the HALT and returns after it. Only a
    // HALT that really sits at PC counts: the byte there is looked at as well as the opcode.
    uint16_t ret = cpu.PC;
    if (cpu.current_opcode == kHaltOpcode && mem_read_byte(ret) == kHaltOpcode)
        ret = static_cast<uint16_t>(ret + 1);

    // Accepting the interrupt disables further ones until the service code re-enables them.
    cpu.IFF1 = 0;
    cpu.IFF2 = 0;
    push(ret);
    cpu.PC = kInterruptVector;
}
