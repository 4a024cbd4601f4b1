// rewind_bench.cpp: how long the reverse commands take on the demo's sieve. Run by hand:
//
//   rewind_bench [seconds] [rounds]
//
// The demo runs to its first emulated second (started, the first sieve under way: the point),
// then `seconds` emulated seconds more (default 10, 300000 passes each) recorded as the monitor's
// session records a run (timeline_start, default options), F3 typed at every key wait and a
// breakpoint at `sieve` (hit once a sieve) run past at each hit. The range held is then those
// seconds. From the end of that run each way back is timed, the machine put back at the end
// (untimed) before each, the ways alternating within each round (default 5 rounds); the
// median and the slowest of the rounds are printed with where it landed, against the goals:
//   reverse-step 1, reverse-step 1000      back by instructions                 0.2 s
//   reverse-continue to the breakpoint     (breakpoint at sieve)                0.2 s
//   reverse-continue to a write watch      (watch sieve_count, the sieve's)     0.2 s
//   last-write sieve_count                 changed once early in the range      1 s
//   last-write of a byte never written     every stretch compared               1 s
// and, for the lead's information, the worst of reverse-continue (nothing to stop at in the
// range held: every stretch run, at the breakpoints' speed, or instruction by instruction
// for a watch). Each way is called through the engine (monitor/reverse.h) as the monitor's
// commands call it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "frame/timeline.h"
#include "memory/memory.h"
#include "monitor/monitor.h"
#include "monitor/reverse.h"
#include "monitor/session.h"
#include "sieve_run.h"

namespace {

// A breakpoint or watchpoint set by its command; exits when the monitor refuses it.
void command(const std::string& line) {
    const std::size_t before = monitor.breakpoints.size() + monitor.watchpoints.size();
    std::string out;
    monitor_command(line, out);
    if (monitor.breakpoints.size() + monitor.watchpoints.size() != before + 1) {
        std::fprintf(stderr, "rewind_bench: %s: %s", line.c_str(), out.c_str());
        std::exit(1);
    }
}

struct Way {
    std::string name;
    std::vector<std::string> setup;                  // monitor commands before it (untimed)
    std::function<std::string(std::string&)> run;    // the error, or "" with `why` set
    double goal;                                     // seconds; 0: no goal, for information
    std::vector<double> times;
    std::string said;  // the first round's result
    uint64_t landed = 0;
};

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    return n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

// A byte of RAM, at an address bound now, that holds the same value in every keyframe and now:
// written nowhere in the range held, as far as the keyframes tell.
uint16_t unchanging_byte() {
    const std::size_t keyframes = timeline_keyframe_passes().size();
    for (uint32_t a = 0x4000; a < 0x8000; ++a) {
        const auto address = static_cast<uint16_t>(a);
        const uint8_t* at = write_at(address);
        if (at < emu.mem.InternalRam || at >= emu.mem.InternalRam + kInternalRamSize) continue;
        const auto offset = static_cast<uint32_t>(at - emu.mem.InternalRam);
        bool same = true;
        for (std::size_t k = 0; k < keyframes && same; ++k) same = timeline_keyframe_ram(k, offset) == *at;
        if (same) return address;
    }
    std::fprintf(stderr, "rewind_bench: no unchanging byte in 4000-7fff\n");
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::strtod(argv[1], nullptr) : 10;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (seconds <= 0 || rounds < 1) {
        std::fprintf(stderr, "usage: rewind_bench [seconds] [rounds]\n");
        return 2;
    }
    SieveHost host;
    start_sieve(host, "rewind_bench");
    std::string error;
    std::vector<std::string> warnings;
    if (!monitor_prepare({KORVALT_DEMO_SYMBOLS}, {}, error, warnings)) {
        std::fprintf(stderr, "rewind_bench: %s\n", error.c_str());
        return 1;
    }

    const uint64_t point = kPassesPerSecond;
    run_sieve_to(point);
    timeline_start();
    command("break sieve");
    monitor_hook = monitor_pass;
    monitor_stops = monitor.break_at;
    const auto recorded_from = std::chrono::steady_clock::now();
    const uint64_t hits = run_sieve_to(point + static_cast<uint64_t>(seconds * kPassesPerSecond));
    const double recording = std::chrono::duration<double>(std::chrono::steady_clock::now() - recorded_from).count();
    monitor_hook = nullptr;
    monitor_stops = nullptr;
    const Moment end = timeline_frontier();
    const TimelineHeld held = timeline_held();
    const std::vector<uint64_t> keyframes = timeline_keyframe_passes();

    const uint16_t quiet = unchanging_byte();
    char quiet_hex[8];
    std::snprintf(quiet_hex, sizeof quiet_hex, "%04x", quiet);
    const uint16_t count = 0x600A;  // sieve_count
    const std::string quiet_name = std::string(quiet_hex);
    std::vector<Way> ways = {
        {"reverse-step 1", {}, [](std::string& why) { return reverse_step(1, why); }, 0.2, {}, {}, 0},
        {"reverse-step 1000", {}, [](std::string& why) { return reverse_step(1000, why); }, 0.2, {}, {}, 0},
        {"reverse-continue, break sieve", {"break sieve"}, reverse_continue, 0.2, {}, {}, 0},
        {"reverse-continue, watch sieve_count", {"watch sieve_count"}, reverse_continue, 0.2, {}, {}, 0},
        {"last-write sieve_count", {}, [&](std::string& why) { return last_write(count, 1, why); }, 1.0, {}, {}, 0},
        {"last-write " + quiet_name + " (never written)", {},
         [&](std::string& why) { return last_write(quiet, 1, why); }, 1.0, {}, {}, 0},
        {"reverse-continue, break fff0 (never hit)", {"break fff0"}, reverse_continue, 0, {}, {}, 0},
        {"reverse-continue, watch " + quiet_name + " (never hit)", {"watch " + quiet_name}, reverse_continue, 0,
         {}, {}, 0},
    };
    for (int round = 0; round < rounds; ++round) {
        for (Way& w : ways) {
            if (!timeline_goto_moment(end, error)) {
                std::fprintf(stderr, "rewind_bench: back to the end: %s\n", error.c_str());
                return 1;
            }
            monitor_reset();
            for (const std::string& line : w.setup) command(line);
            std::string why;
            const auto start = std::chrono::steady_clock::now();
            const std::string failed = w.run(why);
            w.times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            if (round == 0) {
                w.said = failed.empty() ? why : failed;
                w.landed = emu.frame.pass_count;
            }
        }
    }
    timeline_stop();
    platform = nullptr;

    std::printf("rewind_bench: the demo's sieve, %.0f emulated seconds recorded from pass %llu (%.2f s of host "
                "time), breakpoint at sieve hit %llu times\n",
                seconds, static_cast<unsigned long long>(point), recording, static_cast<unsigned long long>(hits));
    std::printf("  held: passes %llu to %llu, %zu keyframes (the newest at %llu), %.2f MB of %.0f MB\n",
                static_cast<unsigned long long>(held.first_pass), static_cast<unsigned long long>(held.last_pass),
                held.keyframes, static_cast<unsigned long long>(keyframes.back()),
                static_cast<double>(held.bytes) / (1 << 20), static_cast<double>(held.budget_bytes) / (1 << 20));
    std::printf("  from pass %llu, median and slowest of %d rounds:\n", static_cast<unsigned long long>(end.pass),
                rounds);
    bool missed = false;
    for (const Way& w : ways) {
        const double m = median(w.times);
        const double slowest = *std::max_element(w.times.begin(), w.times.end());
        char goal[48] = "";
        if (w.goal > 0) {
            const bool met = slowest <= w.goal;
            missed = missed || !met;
            std::snprintf(goal, sizeof goal, "goal %.1f s: %s", w.goal, met ? "met" : "MISSED");
        }
        std::printf("  %-44s %8.4f s  %8.4f s  %s\n", w.name.c_str(), m, slowest, goal);
        std::printf("      at pass %llu (%llu back): %s\n", static_cast<unsigned long long>(w.landed),
                    static_cast<unsigned long long>(end.pass - w.landed), w.said.c_str());
    }
    return missed ? 1 : 0;
}
