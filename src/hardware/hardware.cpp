// hardware.cpp: power-on values of the hardware latches.
#include "hardware/hardware.h"

#include "state.h"

void hardware_reset() {
    emu.hw = HardwareState{};
    // All three sources start raised: a source interrupts only after its flag has been
    // acknowledged, and the system has not done that yet.
    emu.hw.timer_status = kTimerTck | kTimerSec | kTimerMin;
}
