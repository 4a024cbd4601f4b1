// call_stack.cpp: following the flow record's calls and returns (call_stack.h).
#include "frame/call_stack.h"

#include <algorithm>

CallStack call_stack;

namespace {

// A call, RST or interrupt that pushed its return address at `m.sp`.
void push_frame(CallStack& s, const FlowMark& m) {
    const uint16_t sp = m.sp;
    // The newest frames whose return address this push overwrote or left above SP: dropped.
    uint32_t i = s.depth;
    while (i > 0) {
        CallFrame& f = s.frames[i - 1];
        if (!f.dropped) {
            if (f.sp > sp) break;
            f.dropped = 1;
            f.also = 0;
        }
        --i;
    }
    // Everything above the newest live frame is dropped now: one entry, the outermost.
    if (s.depth - i > 1) {
        CallFrame& kept = s.frames[i];
        for (uint32_t j = i + 1; j < s.depth; ++j) kept.also += 1 + s.frames[j].also;
        s.depth = i + 1;
    }
    if (s.depth == kCallStackFrames) {  // the outermost is let go
        if (!s.frames[0].dropped) ++s.lost;
        std::copy(s.frames.begin() + 1, s.frames.end(), s.frames.begin());
        --s.depth;
    }
    s.frames[s.depth++] = {m.pass, static_cast<uint16_t>(m.from), m.to, sp, m.transfer, 0, 0};
}

// A return taken, which read its address at the SP before it.
void pop_frame(CallStack& s, const FlowMark& m) {
    const auto read_at = static_cast<uint16_t>(m.sp - 2);
    uint32_t i = s.depth;
    while (i > 0) {
        const CallFrame& f = s.frames[i - 1];
        if (f.sp == read_at && !f.dropped) {  // the frame's own return
            s.depth = i - 1;
            return;
        }
        if (f.sp > read_at) break;  // above the frames left: not theirs (PUSH; RET)
        --i;                        // the return went past it
    }
    const bool past_every_frame = i == 0;
    s.depth = i;
    if (past_every_frame && s.lost > 0) --s.lost;
}

}  // namespace

void call_stack_follow() {
    CallStack& s = call_stack;
    if (flow_mark_count < s.followed) s.followed = flow_mark_count;  // a record emptied since
    if (flow_mark_count - s.followed > kFlowMarks) {
        // The record went round unfollowed: what was called before its oldest mark is unknown.
        s.followed = flow_mark_count - kFlowMarks;
        s.depth = 0;
        s.lost = 0;
        s.known_from = flow_marks[s.followed % kFlowMarks].pass;
    }
    for (; s.followed < flow_mark_count; ++s.followed) {
        const FlowMark& m = flow_marks[s.followed % kFlowMarks];
        switch (m.transfer) {
        case Transfer::kOther: break;
        case Transfer::kReturn: pop_frame(s, m); break;
        case Transfer::kCall:
        case Transfer::kRst:
        case Transfer::kInterrupt: push_frame(s, m); break;
        }
    }
}

void call_stack_clear(uint64_t pass) {
    call_stack = CallStack{};
    call_stack.known_from = pass;
    call_stack.followed = flow_mark_count;
}

void call_stack_put_back(const CallStack& copy) {
    call_stack = copy;
    call_stack.followed = flow_mark_count;
}

uint32_t call_stack_live_depth(uint16_t sp) {
    uint32_t live = 0;
    for (uint32_t i = 0; i < call_stack.depth; ++i) {
        const CallFrame& f = call_stack.frames[i];
        live += !f.dropped && f.sp >= sp;
    }
    return live;
}
