// rewind_memory_bench.cpp: the recorded run's memory on the demo's sieve. Run by hand:
//
//   rewind_memory_bench [budget_mb] [seconds]
//
// The demo runs its sieve (F3 at every key wait) for `seconds` emulated seconds (default 36000,
// 300000 passes each) recorded from the start in a ring of `budget_mb` MB (default 256, the
// monitor's default; 0 < budget_mb). After every slice (each keyframe's pass ends one) the
// ring's bytes (timeline_held().bytes) are compared with the budget: the largest seen is
// printed against it, and the bench fails if it ever exceeded it. The process's resident
// memory (VmRSS of /proc/self/status) is printed before recording starts, after the run,
// beside the bytes the ring counts, and after the timeline stopped. One budget a run, so that the resident memory is that
// budget's alone: a small budget shows the ring wrapping many times
// (rewind_memory_bench 4 36000), the default one what a long session holds
// (rewind_memory_bench 256 36000).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "frame/timeline.h"
#include "sieve_run.h"

int main(int argc, char** argv) {
    const double budget_mb = argc > 1 ? std::strtod(argv[1], nullptr) : 256;
    const double seconds = argc > 2 ? std::strtod(argv[2], nullptr) : 36000;
    if (budget_mb <= 0 || seconds <= 0) {
        std::fprintf(stderr, "usage: rewind_memory_bench [budget_mb] [seconds]\n");
        return 2;
    }
    SieveHost host;
    start_sieve(host, "rewind_memory_bench");
    const long rss_before = resident_kb();

    TimelineOptions options;
    options.budget_bytes = static_cast<std::size_t>(budget_mb * (1 << 20));
    timeline_start(options);
    std::size_t most = 0;
    uint64_t over = 0;     // slices after which the ring held more than its budget
    uint64_t wrapped = 0;  // the first pass at which the oldest keyframe had gone; 0: never
    const auto start = std::chrono::steady_clock::now();
    run_sieve_to(static_cast<uint64_t>(seconds * kPassesPerSecond), [&] {
        const TimelineHeld held = timeline_held();
        if (held.bytes > most) most = held.bytes;
        if (held.bytes > held.budget_bytes) ++over;
        if (wrapped == 0 && held.first_pass > 0) wrapped = emu.frame.pass_count;
    });
    const double host_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const TimelineHeld held = timeline_held();
    const long rss_after = resident_kb();
    timeline_stop();
    const long rss_stopped = resident_kb();
    platform = nullptr;

    const double mb = 1 << 20;
    std::printf("rewind_memory_bench: the demo's sieve, %.0f emulated seconds recorded (%llu passes, %.1f s of host "
                "time), ring of %.0f MB\n",
                seconds, static_cast<unsigned long long>(held.last_pass), host_seconds, budget_mb);
    std::printf("  held at the end: passes %llu to %llu (%.0f emulated seconds), %zu keyframes, %.2f MB\n",
                static_cast<unsigned long long>(held.first_pass), static_cast<unsigned long long>(held.last_pass),
                static_cast<double>(held.last_pass - held.first_pass) / kPassesPerSecond, held.keyframes,
                static_cast<double>(held.bytes) / mb);
    if (wrapped != 0)
        std::printf("  the ring first let its oldest keyframe go at pass %llu\n", static_cast<unsigned long long>(wrapped));
    else
        std::printf("  the ring never filled: every keyframe since the start is held\n");
    std::printf("  the most the ring held after a slice: %.2f MB of its %.2f MB budget: %s\n",
                static_cast<double>(most) / mb, static_cast<double>(held.budget_bytes) / mb,
                over == 0 ? "never over" : "OVER");
    std::printf("  resident memory: %.1f MB before recording, %.1f MB after (%+.1f MB; the ring counts %.1f MB)\n",
                static_cast<double>(rss_before) / 1024, static_cast<double>(rss_after) / 1024,
                static_cast<double>(rss_after - rss_before) / 1024, static_cast<double>(held.bytes) / mb);
    std::printf("  resident memory after timeline_stop: %.1f MB\n", static_cast<double>(rss_stopped) / 1024);
    return over == 0 ? 0 : 1;
}
