// clock.h: the real-time clock, counted in executed instructions, and its interrupt requests.
//
// A tick is 1500 passes, a second 200 ticks. A status flag raised by the clock requests an
// interrupt until it is acknowledged through port 0xB4.
#pragma once

#include <cstdint>

#include "state.h"

constexpr unsigned kPassesPerTick = 1500;
constexpr unsigned kTicksPerSecond = 200;

constexpr uint8_t kDeliveryGate = 0x01;  // interrupt_control bit 0
constexpr uint8_t kTimerGate = 0x02;     // interrupt_control bit 1

// The rare halves, out of line: a held clock and a tick.
void clock_held();
void clock_tick();

// Count one pass; on a tick, step the counters and raise TCK, SEC, MIN where allowed. On 1499
// of 1500 passes this is one increment and one comparison.
inline void clock_advance() {
    HardwareState& hw = emu.hw;
    if (hw.clock_hold) [[unlikely]] {
        clock_held();
        return;
    }
    if (++hw.clock_step_count == kPassesPerTick) [[unlikely]] clock_tick();
}

// For the loop's threaded stretches, which stop short of a tick: the passes that can run
// before the one that ends the current tick (no bound while the clock is held), and the count
// of such passes at once.
inline uint64_t clock_passes_before_tick() {
    const HardwareState& hw = emu.hw;
    return hw.clock_hold ? UINT64_MAX : kPassesPerTick - 1u - hw.clock_step_count;
}
inline void clock_advance_within_tick(uint64_t passes) {
    HardwareState& hw = emu.hw;
    if (hw.clock_hold) [[unlikely]] {
        clock_held();
        return;
    }
    hw.clock_step_count = static_cast<uint16_t>(hw.clock_step_count + passes);
}

// The hardware's half of an interrupt: a request stands and the delivery gate is open. The
// processor's own gate (IFF1) and the acceptance are cpu/'s (interrupt_deliver). With no
// request standing this is one test of one byte.
inline bool interrupt_requested() {
    return emu.hw.interrupt_pending && (emu.hw.interrupt_control & kDeliveryGate);
}
