// flow.h: the flow record: where the instructions of stopping runs and of their callers ran.
//
// A mark says that the instruction of pass `pass` starts at `to` and, unless `from` is
// kFlowFromUnknown, that the one before it was at `from`. Between two marks the instructions
// ran one after another, so their addresses follow from their lengths; `from` shows whether
// they still do (the code may have changed since). A stopping run (run.h) marks the pass after
// each instruction that left the straight line (a jump, call, return or RST taken, HALT), and
// after each prefixed instruction and OUT (n),A, which may rebind the memory under the code;
// the caller marks the first pass of each run, and each pass it runs itself (flow_mark). The
// monitor reads the record back as its history.
//
// A mark also says what kind of transfer its instruction made (`transfer`) and where SP was
// after it, so that a call stack can be followed from the record (frame/call_stack.h): a call,
// an RST or a return taken (a CALL cc or RET cc whose condition failed is kOther), and, a mark
// of its own, an interrupt accepted at the end of the pass before: `from` is then where the
// interrupt came in (the address it pushed), not an instruction, and `to` its vector.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cpu/opcode_facts.h"

enum class Transfer : uint8_t { kOther, kCall, kRst, kReturn, kInterrupt };

struct FlowMark {
    uint64_t pass;
    uint32_t from : 24;
    Transfer transfer : 8;
    uint16_t to;
    uint16_t sp;  // after the instruction (after the interrupt's push)
};
static_assert(sizeof(FlowMark) == 16, "a mark is two words");
constexpr uint32_t kFlowFromUnknown = 0x10000;
// A ring: the newest at flow_mark_count - 1. A pass makes two marks at most (its transfer and
// an interrupt after it), so the ring holds the marks of twice kHostCheckPasses passes (the
// loop's stretches under the monitor, after each of which the call stack follows them).
constexpr std::size_t kFlowMarks = 65536;
extern FlowMark flow_marks[kFlowMarks];
extern uint64_t flow_mark_count;

// The caller's mark for pass `pass`, at `to`; a mark of that pass already made stands.
inline void flow_mark(uint64_t pass, uint16_t to) {
    if (flow_mark_count != 0 && flow_marks[(flow_mark_count - 1) % kFlowMarks].pass == pass) return;
    flow_marks[flow_mark_count++ % kFlowMarks] = {pass, kFlowFromUnknown, Transfer::kOther, to, 0};
}

// A mark with everything said.
[[gnu::always_inline]] inline void flow_note(uint64_t pass, uint32_t from, uint16_t to,
                                             uint16_t sp, Transfer transfer) {
    FlowMark& mark = flow_marks[flow_mark_count++ % kFlowMarks];
    mark.pass = pass;
    mark.from = from & 0x1FFFF;
    mark.transfer = transfer;
    mark.to = to;
    mark.sp = sp;
}

// The transfer an unprefixed opcode makes when it moves the stack (a call, RST or return taken).
constexpr Transfer opcode_transfer(uint8_t op) {
    switch (opcode_facts(OpcodeGroup::kMain, op).control) {
    case Control::kCall: return Transfer::kCall;
    case Control::kRst: return Transfer::kRst;
    case Control::kReturn: return Transfer::kReturn;
    default: return Transfer::kOther;
    }
}
// RETN and RETI, the ED group's only transfers.
constexpr Transfer ed_transfer(uint8_t op) {
    return op == 0x45 || op == 0x4D ? Transfer::kReturn : Transfer::kOther;
}

// The transfer the instruction at `at` (first byte `op`) made, just run with SP `sp_before`
// before it: a call, RST or return moves SP, one whose condition failed does not. Behind DD or
// FD, current_opcode is the opcode the prefix ran (the prefix itself for DD CB and a chain of
// prefixes).
Transfer flow_transfer_made(uint8_t op, uint16_t at, uint16_t sp_before);
