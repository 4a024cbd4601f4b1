// clock.cpp: the real-time clock, counted in executed instructions, and its interrupt requests.
//
// Counter 0 counts ticks (0-199), 1 seconds (0-59), 2 minutes (0-255), 3 units of 256 minutes
// (0-255), 4 units of 65536 minutes (0-31). One second is 300000 instructions.
#include "hardware/clock.h"

#include "state.h"

namespace {

// A source raises its status flag only when it is enabled, its previous raise has been
// acknowledged, and the timer gate is open. The raise requests an interrupt until the system
// acknowledges it through port 0xB4, as a Z80's interrupt line stays asserted until its source
// is served: a tick while interrupts are off (after DI, or in the service routine) is delivered
// later.
void raise(uint8_t source) {
    HardwareState& hw = emu.hw;
    if ((hw.timer_mask & source) && !(hw.timer_status & source) &&
        (hw.interrupt_control & kTimerGate)) {
        hw.timer_status |= source;
        hw.interrupt_pending |= source;
    }
}

}  // namespace

// While held, every pass zeroes the clock; counting starts from zero once it is released.
void clock_held() {
    HardwareState& hw = emu.hw;
    hw.clock_step_count = 0;
    for (auto& counter : hw.clock_counters) counter = 0;
}

void clock_tick() {
    HardwareState& hw = emu.hw;
    hw.clock_step_count = 0;

    uint16_t* const c = hw.clock_counters;
    // TCK comes on even ticks only: at most every 3000 instructions.
    if ((++c[0] & 1) == 0) raise(kTimerTck);
    if (c[0] != kTicksPerSecond) return;
    c[0] = 0;

    raise(kTimerSec);
    if (++c[1] != 60) return;
    c[1] = 0;

    raise(kTimerMin);
    if (++c[2] != 256) return;
    c[2] = 0;

    if (++c[3] != 256) return;
    c[3] = 0;

    if (++c[4] == 32) c[4] = 0;
}
