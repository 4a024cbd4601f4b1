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

// The unchained form's driver runs entries while this holds; chain_stop clears it.
extern bool chain_running;
// The pass number the run's budget would end at, in stopping runs (an entry's next pass is
// this less the passes it leaves).
extern uint64_t flow_end_pass;

// The switched loop (run.h): the budget's passes from the register file's PC; returns the
// passes left.
int64_t switched_run(int64_t left);

// The chain stops after an instruction (or, for a hand-over, before one): PC into the register
// file, and the driver of the unchained form told.
[[gnu::always_inline]] inline int64_t chain_stop(uint16_t pc, int64_t left) {
    emu.cpu.PC = pc;
    chain_running = false;
    return left;
}

