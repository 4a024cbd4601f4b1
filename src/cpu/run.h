// run.h: threaded runs of the processor: the chain of entries, its three sets, stopping runs.
//
// Entries. Each main-table handler (ops_main.cpp) has a wrapper, its entry, made from the same
// grid: it runs the handler, counts the pass off the budget, fetches the next opcode and jumps
// to that opcode's entry as a tail call, so a run is one chain of jumps with PC and the passes
// left in host registers. An entry has the type ChainEntry (host.h): entered with `pc` past
// its opcode and `left` passes to go, its own included; pc is widened to 32 bits and may be
// 0x10000 after an opcode at 0xFFFF: taken as a uint16_t it is the Z80's PC. An entry returns
// the passes left of its span once the chain has stopped (in the unchained form: once its
// instruction is done, PC stored).
//
// Stops. The chain stops when its span (below) is spent, or an entry ends the run early: after
// EI, and after any ED, DD, FD or OUT (n),A instruction, when an interrupt the hardware
// requests could now be taken (the caller delivers it, interrupt_deliver, as the end of that
// pass); or when an entry hands its instruction over to the caller unrun (chain_hand_over).
//
// Spans. Where the compiler makes the jumps tail calls the stack stays where the run began.
// That is a promise only from clang ([[clang::musttail]], which fails the build where it cannot
// be kept), and only for the processor's own entries: an installed entry goes on to them by a
// plain call. GCC makes the jumps tail calls where it optimises sibling calls (-O2 and above),
// not at -O1 or -Og, where each pass nests one frame deeper. So the driver gives a chain the
// run's passes in spans of at most kChainSpan; an entry that spends its span returns to the
// driver, which starts the next span where it ended. The stack goes at most one span of frames
// deep, whatever the compiler and its flags; where the jumps are tail calls, a span costs one
// return and one call more.
//
// The web build (KORVALT_SWITCHED_RUN) has no chain: a loop drives the entries, each running
// one instruction and returning (the unchained form), and runs the plain entries of the
// processor's own set itself: a switch over the opcode with each entry's pass inlined into its
// case, so most passes make no call at all (a browser makes a frame for every call, tail calls
// too: the switch gives about twice the chain's passes per second); an entry not the
// processor's own plain one (installed, stopping) is called as usual.
//
// Sets. frame/ puts entries of its own in the machine's dispatch (emu_host.run.dispatch) for the
// length of a slice (chain_install, chain_restore); cpu_step and the main table never see
// them. A debugger's runs (chain_stops) use two more sets made from the same template: the
// marked one marks where the flow went, the checked one also stops the chain before an address
// of the debugger's map, so that without the debugger the plain set pays nothing for either.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/flow.h"
#include "host.h"
#include "state.h"


// Whether the compiler keeps every jump from one of the processor's entries to the next a tail
// call. WebAssembly has tail calls only with its tail-call feature; without it clang cannot
// keep the promise.
#if defined(__clang__) && !defined(KORVALT_SWITCHED_RUN) && \
    (!defined(__wasm__) || defined(__wasm_tail_call__))
#define KORVALT_TAIL_CALLS_PROMISED 1
#else
#define KORVALT_TAIL_CALLS_PROMISED 0
#endif

// Whether entries jump on to the next instruction (a chain) or return after their own (the
// switched loop's unchained form).
#if defined(KORVALT_SWITCHED_RUN)
inline constexpr bool kChainedRun = false;
#else
inline constexpr bool kChainedRun = true;
#endif

// The most passes a chain runs before it returns to its driver. Where every pass nests a frame,
// a frame is at most about 350 bytes (unoptimised, under AddressSanitizer), so a span stays
// within a megabyte of stack; where the jumps are tail calls, the return and call of each span
// are lost among its passes. The switched loop, which nests nothing, takes a run in one span.
inline constexpr int64_t kChainSpan = kChainedRun ? 2048 : INT64_MAX;

// The processor's own entry for each opcode: its main-table handler, then on to the next.
extern const std::array<ChainEntry, 256> chain_entries;
// The processor's own entries of a stopping run (chain_stops), as they stand now.
extern ChainEntry chain_stopping_entries[256];

// Run up to `budget` instructions from the register file's PC through the machine's dispatch;
// returns how many ran; `first_pass` numbers the first of them, for a stopping run's marks.
// Afterwards PC is on an instruction's first byte and current_opcode is the last
// instruction's (after a hand-over: unchanged, except that a HALT stopped at reads as not
// run; the caller runs that instruction). The end of a span within the run changes neither.
// Fewer than `budget` means an entry ended the chain early. Each instruction is one pass:
// neither the clock, the redraw nor interrupts happen in between: the caller's, per run.
uint64_t cpu_run(uint64_t budget, uint64_t first_pass = 0);

// frame/'s own entry for `opcode` in the machine's dispatch, and every entry back to the
// processor's own (and the runs no longer stopping). An installed entry ends by calling the
// processor's own entry for its opcode, of the set under it (chain_entries, or in stopping
// runs chain_stopping_entries: the instruction runs as usual, and the chain goes on), or
// chain_hand_over; `left` goes on as it came (the passes left of the span, not of the run).
// register_refs_init puts the processor's own in, at start-up; a snapshot load leaves the
// dispatch as it stands.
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

// An installed entry's way out: the chain stops with PC back on the opcode (at pc - 1), the
// instruction unrun and not counted, for the caller to run its own way.
int64_t chain_hand_over(uint32_t pc, int64_t left);
