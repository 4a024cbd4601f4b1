// hardware.cpp: power-on values of the hardware latches.
#include "hardware/hardware.h"

#include <cstring>

#include "hardware/ports.h"

#include "state.h"

void hardware_start_values(HardwareState& hw) {
    std::memset(static_cast<void*>(&hw), 0, sizeof hw);  // the padding too (frame/machine.h)
    // All three sources start raised, without a request: a source interrupts only after its
    // flag has been acknowledged and the clock has raised it again.
    hw.timer_status = kTimerTck | kTimerSec | kTimerMin;
}

void hardware_reset() {
    hardware_start_values(emu.hw);
    speaker_events.count = 0;  // a machine switched on has made no sound yet
}
