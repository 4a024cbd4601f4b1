// hardware.h: the hardware latches as the machine has them when it is switched on.
#pragma once

#include "state.h"

// Timer status TCK, SEC, MIN all raised (so no timer request can come until the system
// acknowledges them through port 0xB4), masks, gates, clock counters, font offset, clock hold
// and speaker all zero. The values alone, into `hw` (emu.hw, or a copy of the machine's).
void hardware_start_values(HardwareState& hw);
// The machine's latches at their start values, and no speaker change waiting for the platform
// (ports.h). The platform's speaker itself is not touched.
void hardware_reset();
