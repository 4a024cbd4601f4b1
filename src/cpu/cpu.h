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
// The references and the prefix in force are the host's (emu_host.cpu, host.h), not the
// machine's: between two instructions they are always on HL, H and L, with no prefix.
//
// HALT returns its own address: the loop fetches it again every pass while the clock runs,
// and cpu_interrupt, finding the HALT at PC, pushes the address after it.
//
// Threaded runs (cpu_run): run.h, included here for the callers; the entries made from the
// main table live in the processor's own dispatch, emu_host.run.dispatch.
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
#include "cpu/run.h"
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
    if (emu_host.cpu.index_active) index_undo();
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
// the return address and continue at 0x0038. IM and I play no part. Returns the address pushed.
uint16_t cpu_interrupt();

// The end of a pass: a request the hardware holds with its delivery gate open is accepted when
// IFF1 lets it in.
[[gnu::always_inline]] inline void interrupt_deliver() {
    if (interrupt_requested() && emu.cpu.IFF1) [[unlikely]] cpu_interrupt();
}
