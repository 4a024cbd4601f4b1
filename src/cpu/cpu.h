// cpu.h: the Z80 processor: the main dispatch table, one instruction at a time, interrupts.
//
// Handlers. Every opcode of the main table (ops_main.cpp) has a handler `pc = handler(pc)`,
// entered with pc past its opcode (under a prefix: past the opcode after it) and returning pc
// past the whole instruction, or the target of a jump. PC travels as a value in a host
// register, so the operand fetches of an instruction never wait on the register file; the
// register file's PC is stale inside a handler and exact again once the instruction is done
// (cpu_dispatch, the loop). Handlers reach registers through reg:: (registers.h) and memory
// only through the four access operations (memory.h). The CB group (ops_cb.cpp) never moves
// PC and takes nothing; ED (ops_ed.cpp) has its own 124-entry table for 40-BB.
//
// Flags. The six flags live outside F, in emu.cpu.flags, one int32 each, set when non-zero:
// the value is the masked bit the operation left (C = 0x100 after an 8-bit add, S = 0x8000
// after a 16-bit one), only ever tested against zero; N, P/V and Z are 0 or 1. Every flag rule is
// an operation of alu.h. F in AF is stale except where F is a byte: flags_pack before PUSH AF
// and EX AF,AF', flags_unpack after POP AF, EX AF,AF' and IN F,(C); AND writes F whole. Bits
// 3 and 5 are not computed: they keep what the last whole-byte write left.
//
// Index prefixes (index.cpp). DD and FD have no tables of their own. For one instruction they
// aim hl_ref at IX or IY (and h_ref, l_ref at its bytes, unless a displacement follows), add
// the d of an (IX+d) form to the register itself, and run the main table's handler, so every
// HL form is also its IX and IY form. index_undo takes d off and aims the three back at HL.
//
// HALT returns its own address: the loop fetches it again every pass while the clock runs,
// and cpu_interrupt, finding the HALT at PC, pushes the address after it.
//
// Threaded runs (cpu_run). Each main-table handler has a wrapper, its chain entry, made from
// the same grid: it runs the handler, counts the pass off the budget, fetches the next opcode
// and jumps to that opcode's entry as a tail call, so a run is one chain of jumps with PC and
// the passes left in host registers. The chain stops when the budget is spent or an entry
// ends it early: after EI, and after any ED, DD, FD or OUT (n),A instruction, when an
// interrupt the hardware requests could now be taken (the caller delivers it, interrupt_deliver,
// as the end of that pass); or when an entry hands its instruction over to the caller unrun
// (chain_hand_over). Where tail calls are not certain (no optimisation, AddressSanitizer) each
// entry runs one instruction and returns, and a loop drives them: kChainedRun says which.
// The web build (KORVALT_SWITCHED_RUN) drives them so too, and its loop runs the plain entries
// of the processor's own set itself: a switch over the opcode with each entry's pass inlined
// into its case, so most passes make no call at all (a browser makes a frame for every call,
// tail calls too: the switch gives about twice the chain's passes per second); an entry not
// the processor's own plain one (installed, stopping) is called as usual.
// frame/ puts entries of its own in the machine's dispatch (emu.cpu.dispatch) for the length
// of a slice (chain_install, chain_restore); cpu_step and the main table never see them.
// A debugger's runs (chain_stops) use two more sets made from the same template: one marks
// where the flow went, the other also stops the chain before an address of the debugger's map,
// so that without the debugger the plain set pays nothing for either.
//
// Opcode fields, as the tables are read (row comments 0x-Fx are the high nibble):
//   x = op >> 6          the table's quarter; in CB the group: shift, BIT, RES, SET
//   y = (op >> 3) & 7    r destination `dst`, ALU and shift `kind`, condition `cc`, `bit`
//   z = op & 7           r source `src` (CB: `operand`); in ED the family of a row
//   p = (op >> 4) & 3    register pair `rr`
//   q = (op >> 3) & 1    the line of a row: entries 0-7 or 8-F
// Codes: r 0-7 B C D E H L (HL) A; rr BC DE HL SP (AF in PUSH, POP); cc NZ Z NC C PO PE P M.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cpu/registers.h"
#include "hardware/clock.h"
#include "memory/memory.h"

using InstructionHandler = uint16_t (*)(uint16_t pc);
// The operations after CB, which never move PC.
using CbHandler = void (*)();

// The 256 handlers of the unprefixed opcodes; CB, DD, ED and FD lead to the prefixed groups.
extern const InstructionHandler main_table[256];

// The CB group on the current state (also the fourth byte of DD CB d op and FD CB d op).
void cb_execute(uint8_t op);
// Entries of the main table for CB, ED, DD (IX) and FD (IY).
uint16_t cb_prefix(uint16_t pc);
uint16_t ed_prefix(uint16_t pc);
uint16_t index_prefix_ix(uint16_t pc);
uint16_t index_prefix_iy(uint16_t pc);
// End of instruction: take the displacement off the index register, aim the references back
// at HL, H, L.
void index_undo();

// Opcode fetch at `pc`: current_opcode := the byte there; pc + 1.
[[gnu::always_inline]] inline uint8_t cpu_fetch_at(uint16_t& pc) {
    const uint8_t op = mem_read_byte(pc);
    pc = static_cast<uint16_t>(pc + 1);
    emu.cpu.current_opcode = op;
    return op;
}

// Run the handler of the fetched opcode with PC past it and end the instruction's prefix;
// returns PC after the instruction (the caller stores it back into the register file).
[[gnu::always_inline]] inline uint16_t cpu_execute(uint8_t op, uint16_t pc) {
    pc = main_table[op](pc);
    if (emu.cpu.index_active) index_undo();
    return pc;
}

// The same two halves on the register file's PC.
[[gnu::always_inline]] inline uint8_t cpu_fetch() { return cpu_fetch_at(emu.cpu.PC); }
[[gnu::always_inline]] inline void cpu_dispatch(uint8_t op) {
    emu.cpu.PC = cpu_execute(op, emu.cpu.PC);
}

// One instruction as the execution loop runs it, without the machine around the processor
// (intercepts, redraw, clock, interrupts).
[[gnu::always_inline]] inline void cpu_step() { cpu_dispatch(cpu_fetch()); }

// Accept a mode-1 interrupt at the register file's PC: leave a HALT, clear IFF1 and IFF2, push
// the return address and continue at 0x0038. IM and I play no part.
void cpu_interrupt();

// The end of a pass: a request the hardware holds with its delivery gate open is accepted when
// IFF1 lets it in.
[[gnu::always_inline]] inline void interrupt_deliver() {
    if (interrupt_requested() && emu.cpu.IFF1) [[unlikely]] cpu_interrupt();
}

// ---------------------------------------------------------------- threaded runs

// WebAssembly chains only with its tail-call feature: without it a chain would be nested calls,
// a stack frame per pass, growing toward the module's data. The switched loop needs no chain.
#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__) || \
    (defined(__wasm__) && !defined(__wasm_tail_call__)) || defined(KORVALT_SWITCHED_RUN)
inline constexpr bool kChainedRun = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kChainedRun = false;
#else
inline constexpr bool kChainedRun = true;
#endif
#else
inline constexpr bool kChainedRun = true;
#endif

// ChainEntry (state.h): an entry of the machine's dispatch, entered with `pc` past its opcode
// and `left` passes to go, its own included. pc is widened to 32 bits and may be 0x10000 after
// an opcode at 0xFFFF: taken as a uint16_t it is the Z80's PC. An entry returns the passes left
// once the chain has stopped (in the unchained form: once its instruction is done, PC stored).

// The processor's own entry for each opcode: its main-table handler, then on to the next.
extern const std::array<ChainEntry, 256> chain_entries;
// The processor's own entries of a stopping run (chain_stops), as they stand now.
extern ChainEntry chain_stopping_entries[256];

// Run up to `budget` instructions from the register file's PC through the machine's dispatch;
// returns how many ran; `first_pass` numbers the first of them, for a stopping run's marks.
// Afterwards PC is on an instruction's first byte and current_opcode is the last
// instruction's (after a hand-over: unchanged, except that a HALT stopped at reads as not
// run; the caller runs that instruction).
// Fewer than `budget` means an entry ended the chain early. Each instruction is one pass:
// neither the clock, the redraw nor interrupts happen in between: the caller's, per run.
uint64_t cpu_run(uint64_t budget, uint64_t first_pass = 0);

// frame/'s own entry for `opcode` in the machine's dispatch, and every entry back to the
// processor's own (and the runs no longer stopping). An installed entry ends by calling the
// processor's own entry for its opcode, of the set under it (chain_entries, or in stopping
// runs chain_stopping_entries: the instruction runs as usual, and the chain goes on), or
// chain_hand_over.
// register_refs_init puts the processor's own in, so a snapshot load (which calls it) removes
// installed entries too.
void chain_install(uint8_t opcode, ChainEntry entry);
void chain_restore();

// Stopping runs, for a debugger: with the stopping entries in the dispatch and a map of 65536
// bytes, a run stops before every instruction at an address whose byte is non-zero (its first
// instruction too), leaving it unrun as a hand-over does, and marks the flow as it goes. The
// map is copied in: a change to it counts from the next call. Installed entries go in after
// this call, and must hand over every output to the ports that bind memory (0xB0, 0xD0-0xD3).
// Where every stop is in memory that cannot be written, only the entries of the opcodes found
// there look at the map; chain_stops_refresh, before each run, finds them again as the memory
// is bound then.
void chain_stops(const uint8_t* map);
void chain_stops_refresh();

// The flow record: where the instructions of stopping runs and of their callers ran. A mark
// says that the instruction of pass `pass` starts at `to` and, unless `from` is
// kFlowFromUnknown, that the one before it was at `from`. Between two marks the instructions
// ran one after another, so their addresses follow from their lengths; `from` shows whether
// they still do (the code may have changed since). A stopping run marks the pass after each
// instruction that left the straight line (a jump, call, return or RST taken, HALT), and
// after each prefixed instruction and OUT (n),A, which may rebind the memory under the code;
// the caller marks the first pass of each run, and each pass it runs itself (flow_mark).
struct FlowMark {
    uint64_t pass;
    uint32_t from;
    uint16_t to;
};
constexpr uint32_t kFlowFromUnknown = 0x10000;
constexpr std::size_t kFlowMarks = 4096;  // a ring: the newest at flow_mark_count - 1
extern FlowMark flow_marks[kFlowMarks];
extern uint64_t flow_mark_count;

// The caller's mark for pass `pass`, at `to`; a mark of that pass already made stands.
inline void flow_mark(uint64_t pass, uint16_t to) {
    if (flow_mark_count != 0 && flow_marks[(flow_mark_count - 1) % kFlowMarks].pass == pass) return;
    flow_marks[flow_mark_count++ % kFlowMarks] = {pass, kFlowFromUnknown, to};
}

// An installed entry's way out: the chain stops with PC back on the opcode (at pc - 1), the
// instruction unrun and not counted, for the caller to run its own way.
int64_t chain_hand_over(uint32_t pc, int64_t left);
