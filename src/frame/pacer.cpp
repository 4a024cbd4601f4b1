// pacer.cpp: pacing the machine to host time, and the speed it achieves.
#include "frame/pacer.h"

#include <cmath>
#include <cstdio>
#include <thread>

namespace {

HostClock::time_point host_now() { return HostClock::now(); }
// Returns at once when `t` has already passed, so a late machine is not delayed further.
void host_sleep_until(HostClock::time_point t) { std::this_thread::sleep_until(t); }

}  // namespace

const HostTimer kHostTimer = {host_now, host_sleep_until};

void pacer_start(Pacer& pacer, double speed, HostClock::time_point now, uint64_t pass) {
    // Zero or a negative speed gives rate 0, unpaced; speed 2 gives 600000 passes a second.
    pacer.rate = speed > 0 ? speed * kMachinePassesPerSecond : 0;
    pacer.held_time = {};
    pacer.held_passes = 0;
    // Set before pacer_restart, which moves the measurement's start only when it finds the
    // measurement held.
    pacer.held = true;  // the measurement starts here
    pacer_restart(pacer, now, pass);
}

void pacer_restart(Pacer& pacer, HostClock::time_point now, uint64_t pass) {
    pacer.anchor_time = now;
    pacer.anchor_pass = pass;
    // Without a hold, as when the host fell behind, only the anchor moves: the slow stretch still
    // counts in the speed achieved.
    if (pacer.held) {
        pacer.measured_since = now;
        pacer.measured_pass = pass;
        pacer.held = false;
    }
}

namespace {

// `elapsed` must not be zero, since it divides; both callers first require a minimum time. 150000
// passes in 0.5 s give speed 0.5 and 50 percent.
void set_achieved(Pacer& pacer, HostClock::duration elapsed, uint64_t passes) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double speed = double(passes) / seconds / kMachinePassesPerSecond;
    pacer.achieved_percent = static_cast<int>(std::lround(speed * 100));
    pacer.achieved_speed = speed;
    pacer.held_time = {};
    pacer.held_passes = 0;
}

}  // namespace

bool pacer_hold(Pacer& pacer, HostClock::time_point now, uint64_t pass) {
    // A second hold would add the time away, counted from the old `measured_since`.
    if (pacer.held) return false;
    pacer.held_time += now - pacer.measured_since;
    pacer.held_passes += pass - pacer.measured_pass;
    pacer.held = true;
    if (pacer.rate > 0 || pacer.held_time < kPacerShortestMeasure) return false;
    set_achieved(pacer, pacer.held_time, pacer.held_passes);
    return true;
}

uint64_t pacer_due(const Pacer& pacer, HostClock::time_point t) {
    // Also keeps a negative time from being converted to an unsigned count.
    if (t <= pacer.anchor_time) return pacer.anchor_pass;
    const double seconds = std::chrono::duration<double>(t - pacer.anchor_time).count();
    return pacer.anchor_pass + static_cast<uint64_t>(seconds * pacer.rate);
}

uint64_t pacer_slice_end(Pacer& pacer, HostClock::time_point now, uint64_t pass,
                         HostClock::duration slice) {
    // Behind means that the pass due 250 ms ago is still ahead of `pass`: at speed 1, a lag of
    // more than 75000 passes.
    if (pacer_due(pacer, now - kPacerGiveUpBehind) > pass)
        pacer_restart(pacer, now, pass);  // the host cannot keep up
    return pacer_due(pacer, now + slice);
}

// Needs a rate above 0, as it divides by it. At 300000 passes a second, one pass takes 3333.3 ns,
// given as 3334; at 3333 pacer_due would still count 0.
HostClock::time_point pacer_time_of(const Pacer& pacer, uint64_t pass) {
    if (pass <= pacer.anchor_pass) return pacer.anchor_time;
    // Rounded up, so that the pass is due at the time given (pacer_due never falls short).
    const double nanoseconds = std::ceil(double(pass - pacer.anchor_pass) / pacer.rate * 1e9);
    return pacer.anchor_time +
           std::chrono::duration_cast<HostClock::duration>(std::chrono::nanoseconds(
               static_cast<int64_t>(nanoseconds)));
}

bool pacer_measure(Pacer& pacer, HostClock::time_point now, uint64_t pass) {
    if (pacer.held) return false;
    const auto elapsed = pacer.held_time + (now - pacer.measured_since);
    if (elapsed < kPacerMeasureTime) return false;
    set_achieved(pacer, elapsed, pacer.held_passes + (pass - pacer.measured_pass));
    // set_achieved empties only the held part; the running part must restart here or its passes
    // would count twice.
    pacer.measured_since = now;
    pacer.measured_pass = pass;
    return true;
}

std::string speed_title(const Pacer& pacer) {
    // snprintf cuts a title that would not fit.
    char title[48];
    if (pacer.rate > 0)
        std::snprintf(title, sizeof title, "Korvalt - %d %%", pacer.achieved_percent);
    else
        std::snprintf(title, sizeof title, "Korvalt - %.1fx", pacer.achieved_speed);
    return title;
}
