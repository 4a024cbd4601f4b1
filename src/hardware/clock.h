// clock.h: the real-time clock, counted in executed instructions, and interrupt delivery.
//
// A tick is 1500 passes, a second 200 ticks. A raised status flag requests an interrupt for the
// pass in which it was raised only.
#pragma once

#include "state.h"

constexpr unsigned kPassesPerTick = 1500;
constexpr unsigned kTicksPerSecond = 200;

// The rare halves, out of line: a held clock, a tick, and delivery once a request is pending
// (interrupt_accept tests IFF1 and the delivery gate).
void clock_held();
void clock_tick();
void interrupt_accept();

// Count one pass; on a tick, step the counters and raise TCK, SEC, MIN where allowed. On 1499
// of 1500 passes this is one increment and one comparison.
inline void clock_advance() {
    HardwareState& hw = emu.hw;
    hw.interrupt_pending = 0;
    if (hw.clock_hold) [[unlikely]] {
        clock_held();
        return;
    }
    if (++hw.clock_step_count == kPassesPerTick) [[unlikely]] clock_tick();
}

// If a request was raised this pass and both IFF1 and the delivery gate are set, push PC and
// continue at 0x0038.
inline void interrupt_deliver() {
    if (emu.hw.interrupt_pending) [[unlikely]] interrupt_accept();
}
