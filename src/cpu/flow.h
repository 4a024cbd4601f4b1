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
#pragma once

#include <cstddef>
#include <cstdint>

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
