// clock.h: the real-time clock, counted in executed instructions, and interrupt delivery.
//
// A tick is 1500 passes, a second 200 ticks. A raised status flag requests an interrupt for the
// pass in which it was raised only.
#pragma once

constexpr unsigned kPassesPerTick = 1500;
constexpr unsigned kTicksPerSecond = 200;

// Count one pass; on a tick, step the counters and raise TCK, SEC, MIN where allowed.
void clock_advance();
// If a request was raised this pass and both IFF1 and the delivery gate are set, push PC and
// continue at 0x0038.
void interrupt_deliver();
