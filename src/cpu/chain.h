// chain.h: what the entries of threaded runs (entries.h) and their driver (run.cpp) share.
#pragma once

#include <array>
#include <cstdint>

#include "state.h"

// The three sets of entries: the plain one, and for stopping runs one that marks the flow and
// one that also looks at the stop map before its instruction.
enum class Flow : uint8_t { kPlain, kMarked, kChecked };

extern const std::array<ChainEntry, 256> marked_entries;
extern const std::array<ChainEntry, 256> checked_entries;

// Cleared by an entry that ends the run early (chain_stop); a span's end leaves it, and the
// driver goes on with the next span while it holds.
extern bool chain_running;
// current_opcode as it was before the end of a span set it to the span's last instruction's,
// for the driver to put back when the run goes on: a run's stop shows only what the run did.
extern uint8_t span_opcode;
// The pass number the run's budget would end at, in stopping runs (an entry's next pass is
// this less the passes it leaves).
extern uint64_t flow_end_pass;

// The switched loop (run.h): the budget's passes from the register file's PC; returns the
// passes left.
int64_t switched_run(int64_t left);

// The run stops early, after an instruction (or, for a hand-over, before one): PC into the
// register file, and the driver told.
[[gnu::always_inline]] inline int64_t chain_stop(uint16_t pc, int64_t left) {
    emu.cpu.PC = pc;
    chain_running = false;
    return left;
}

