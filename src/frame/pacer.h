// pacer.h: the machine at a chosen multiple of its own speed, in host time.
//
// One emulated second is 300000 passes (200 ticks of 1500). The pacer holds an anchor, the host
// time and the pass count where pacing last started: the pass due at host time t is the
// anchor's pass + (t - anchor's time) x rate. A front end runs each slice up to the pass due at
// the slice's end and then sleeps until the machine's count falls due, so nothing waits busily
// and nothing drifts: every figure is reckoned from the anchor, never added up slice by slice.
// After a key wait or a pause pacing starts afresh from a new anchor, and so it does when the
// host has fallen far behind: time away never comes back as a burst of catching up. The speed
// achieved is measured over the time the machine ran, key waits and pauses left out.
#pragma once

#include <cstdint>
#include <string>

#include "frame/machine.h"
#include "hardware/clock.h"

constexpr double kMachinePassesPerSecond = double(kPassesPerTick) * kTicksPerSecond;

// The host's clock and its sleep, as the front end's driver uses them: the real ones
// (kHostTimer), or a test's.
struct HostTimer {
    HostClock::time_point (*now)();
    void (*sleep_until)(HostClock::time_point);
};
extern const HostTimer kHostTimer;

struct Pacer {
    double rate = 0;                       // passes per host second; 0: as fast as the host can
    HostClock::time_point anchor_time{};
    uint64_t anchor_pass = 0;
    // The speed achieved, measured over half a second or more of host time spent running: a
    // key wait or a pause holds the measurement (what ran before it is kept, the time away is
    // not counted), so runs cut short by keys, such as sieve after sieve, still add up to one.
    HostClock::time_point measured_since{};
    uint64_t measured_pass = 0;
    HostClock::duration held_time{};       // run before the last hold, since the last measure
    uint64_t held_passes = 0;
    bool held = false;                     // waiting for a key or paused
    int achieved_percent = 0;              // of the machine's own speed
    double achieved_speed = 0;             // the same as a multiple of it
};

// How long the achieved speed is measured over, and how far behind the host may fall before
// pacing starts afresh.
constexpr auto kPacerMeasureTime = std::chrono::milliseconds(500);
constexpr auto kPacerGiveUpBehind = std::chrono::milliseconds(250);
constexpr auto kPacerShortestMeasure = std::chrono::milliseconds(10);

// Pacing at `speed` times the machine's own (0: none), from pass `pass` at host time `now`.
void pacer_start(Pacer& pacer, double speed, HostClock::time_point now, uint64_t pass);
// Pacing afresh from here: after a key wait or a pause, or a host that fell behind. A held
// measurement goes on from here.
void pacer_restart(Pacer& pacer, HostClock::time_point now, uint64_t pass);
// The machine stops running for a while (a key wait, a pause): the measurement keeps what ran
// so far and leaves out the time until pacer_restart. Holding again while held does nothing.
// As fast as the host can, the run since the last measurement is measured here once it took
// kPacerShortestMeasure or more (true: a new speed achieved): a sieve at max takes about a
// millisecond, so a session of sieves would never run for half a second on end.
// Paced, a run to a key wait is measured only with the rest: a few instructions for a key
// typed run at the host's full speed and would say nothing of the pacing.
bool pacer_hold(Pacer& pacer, HostClock::time_point now, uint64_t pass);
// The pass due at host time `t` (the anchor's pass for any time before the anchor).
uint64_t pacer_due(const Pacer& pacer, HostClock::time_point t);
// The pass a slice of `slice` host time from `now` runs up to, the machine being at `pass`;
// where the host has fallen more than kPacerGiveUpBehind behind, pacing starts afresh first.
uint64_t pacer_slice_end(Pacer& pacer, HostClock::time_point now, uint64_t pass,
                         HostClock::duration slice);
// The host time at which pass `pass` falls due (the anchor's time for passes before it).
HostClock::time_point pacer_time_of(const Pacer& pacer, uint64_t pass);
// At `pass` and host time `now`: true when a new achieved speed is measured.
bool pacer_measure(Pacer& pacer, HostClock::time_point now, uint64_t pass);
// The window's title for the speed achieved: paced, the share of the machine's own speed
// ("Korvalt - 100 %", "Korvalt - 50 %"); as fast as the host can, where a share means little,
// how many times the machine's own speed the host gives ("Korvalt - 41.7x").
std::string speed_title(const Pacer& pacer);
