// sieve_run.h: the demo's sieve run again and again, for the benchmarks of the recorded run
// (rewind_bench, rewind_memory_bench). Link korvalt_frame, korvalt_demo_images, korvalt_testkit.
//
// At every key wait the host types F3 (0, then scan code 3D): the demo runs its timed sieve
// (about 370000 passes: the clock's interrupts, the redraws, 16 KB of RAM written), shows the
// result and waits for the next key. One emulated second is 300000 passes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/machine.h"
#include "frame/seam.h"
#include "silent_platform.h"
#include "testkit/demo_machine.h"

constexpr uint64_t kPassesPerSecond = 300000;

class SieveHost final : public SilentPlatform {
public:
    int wait_key(uint64_t) override { return typed++ % 2 == 0 ? 0 : 0x3D; }
    uint64_t typed = 0;
};

// The demo started with `host` as the platform; exits on a failed start-up.
inline void start_sieve(SieveHost& host, const char* bench) {
    platform = &host;
    if (!start_demo_machine("/dev/null")) {
        std::fprintf(stderr, "%s: start-up failed\n", bench);
        std::exit(1);
    }
}

// Run on to pass `until` with the keys from `platform` (the timeline's, when the run is
// recorded), each slice followed by `after_slice()`; a stop of the monitor's hook (a
// breakpoint) is counted and run past, as `continue` does. Returns the stops counted.
template <typename AfterSlice>
uint64_t run_sieve_to(uint64_t until, AfterSlice after_slice) {
    uint64_t stops = 0;
    while (emu.frame.pass_count < until) {
        const SliceResult s = run_slice({until});
        after_slice();
        if (s.end == SliceEnd::kStopped) {
            std::fprintf(stderr, "the demo's run ended at pass %llu\n",
                         static_cast<unsigned long long>(emu.frame.pass_count));
            std::exit(1);
        }
        if (s.end == SliceEnd::kKeyWait) {
            machine_key(platform->wait_key(emu.frame.pass_count));
        } else if (s.end == SliceEnd::kBreak) {
            ++stops;
            const PassHook hook = monitor_hook;
            monitor_hook = nullptr;
            run_slice({emu.frame.pass_count + 1});
            after_slice();
            monitor_hook = hook;
        }
    }
    return stops;
}

inline uint64_t run_sieve_to(uint64_t until) {
    return run_sieve_to(until, [] {});
}

// The process's resident memory (VmRSS of /proc/self/status), in KB; 0 when it cannot be read.
inline long resident_kb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
    std::fclose(status);
    return kb;
}
