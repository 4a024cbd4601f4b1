// hardware.h: the hardware latches as the machine has them when it is switched on.
#pragma once

// Timer status TCK, SEC, MIN all raised (so no timer request can come until the system
// acknowledges them through port 0xB4), masks, gates, clock counters, font offset, clock hold
// and speaker all zero; no speaker change waiting for the platform (ports.h). The platform's
// speaker itself is not touched.
void hardware_reset();
