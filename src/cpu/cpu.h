// cpu.h: one Z80 instruction at a time, through the main dispatch table.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/registers.h"
#include "hardware/clock.h"
#include "memory/memory.h"

// A handler is entered with PC past its opcode (or past the opcode after a prefix) and returns
// PC past the whole instruction, or the target of a jump. PC travels as a value so that the
// operand fetches of one instruction never wait on the register file in memory; the register
// file's PC is exact again once cpu_dispatch returns.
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
