// call_stack.h: the call stack of the program the monitor runs, followed from the flow record.
//
// Every call, RST and accepted interrupt (cpu/flow.h: the mark's transfer) pushes a frame:
// where it came from, where it went, the SP it pushed its return address at and the pass.
// A return taken pops by SP, never by count: the return reads its address at the SP before
// it (the mark's SP less 2), and pops the frame that pushed there, with everything newer.
//
// The program may move SP itself (POP, LD SP, INC SP, EX (SP),HL). Nothing is guessed then:
// - a return that reads above a frame's SP went past that frame: it is gone with the return;
// - a return that reads below every frame (PUSH; RET, a jump table) pops nothing;
// - a call or interrupt that pushes at or above a frame's SP has overwritten, or left behind,
//   that frame's return address: the frame is kept, marked dropped, under the new one. The
//   frames dropped together between two live ones are one entry (the outermost of them, and
//   how many it stands for), so that a program that leaves routines so again and again never
//   fills the stack with them.
// Live frames' SPs therefore go down from the oldest to the newest.
//
// Bound: kCallStackFrames entries. Deeper, the outermost are let go and counted (`lost`);
// a return that reads above every frame kept while frames were let go is taken as the return
// of the newest of them. When the flow record went round before its marks were followed (a
// run not watched by the loop, cpu/flow.h), the frames are not known: the stack starts empty
// from the oldest mark still held, and says from which pass (`known_from`).
//
// The stack is one plain value (call_stack), copied and put back with the machine by whoever
// goes back in time; the loop follows the marks while the monitor runs the machine, after
// every stretch of its passes and at the end of every slice, so the record never goes round
// between two looks.
#pragma once

#include <array>
#include <cstdint>

#include "cpu/flow.h"

constexpr uint32_t kCallStackFrames = 256;

struct CallFrame {
    uint64_t pass;      // the pass the frame's first instruction ran in
    uint16_t from;      // the CALL or RST; an interrupt: where it came in (its return address)
    uint16_t to;        // where it went
    uint16_t sp;        // where the return address was pushed
    Transfer kind;      // kCall, kRst or kInterrupt
    uint8_t dropped;    // 1: the program moved SP above its return address
    uint32_t also;      // dropped: the frames dropped with it, not kept
};

struct CallStack {
    std::array<CallFrame, kCallStackFrames> frames{};  // the oldest first
    uint32_t depth = 0;        // frames (entries) kept
    uint64_t lost = 0;         // outer frames let go, past the bound
    uint64_t known_from = 0;   // the pass from which the calls are known
    uint64_t followed = 0;     // flow_mark_count up to which the marks were followed
};

extern CallStack call_stack;

// Follow the flow record's marks made since the last look.
void call_stack_follow();
// Empty, knowing every call from pass `pass` on; marks made before now are not followed.
void call_stack_clear(uint64_t pass);
// Put back a copy taken earlier, with the machine of that moment: the marks made since the
// copy are not followed, the next look starts at the newest mark.
void call_stack_put_back(const CallStack& copy);

// Frames live now: the entries kept, less those dropped, less those whose return address SP
// is above now (the program moved SP past them since the last transfer).
uint32_t call_stack_live_depth(uint16_t sp);
