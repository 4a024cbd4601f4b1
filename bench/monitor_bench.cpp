// monitor_bench.cpp: what the monitor costs the machine loop, on ZEXDOC.
//
//   monitor_bench [--plain-only] [--no-record] [passes] [rounds] [zexdoc.com]
//
// ZEXDOC runs through the machine's own loop in slices (run_slice: trace test, fetch, the two
// intercepts, the redraw count, dispatch, clock, interrupts) on 32 KB of RAM. Its BDOS calls
// reach a CALL 0C4D2h, the key hand-over, which ends a slice; the bench prints what the call
// asked for and hands the key back. Three ways are timed, one after the other, each round:
//   plain     no pass hook: the monitor not in use
//   RAM       the monitor's stop map and hook with 8 breakpoints in RAM (7E00-7E07) that are
//             never reached, and the history recorded: every instruction looks at the map
//   ROM       the same with the 8 breakpoints in ROM (C000-C007): only the instructions with
//             the opcode found there look
// The best round of each is printed, and each as a share of plain. --plain-only runs the
// first alone, so the same source can measure a tree from before the monitor (bench/monitor_cost).
//
// Each of the three is timed again with the run recorded for going back (frame/timeline.h:
// timeline_start with the default options, as the monitor's session starts it, started inside
// the timing; keyframes every 2^20 passes, the keys taken through the timeline's platform and
// recorded). The six ways alternate within each round, and the medians of the rounds give each
// recorded way as a share of the same way unrecorded (the goal: 85 % or more) and of plain, with
// what the ring held after one recorded run. --no-record leaves the recorded ways out.
// Default: the first 2000 million passes (about a third of ZEXDOC), 3 rounds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/registers.h"
#include "frame/machine.h"
#include "frame/seam.h"
#include "memory/memory.h"
#include "silent_platform.h"
#include "state.h"
#include "testkit/blank_machine.h"
#include "testkit/flat_ram.h"
#include "trace/trace.h"
#ifndef MONITOR_BENCH_PLAIN_ONLY
#include "frame/timeline.h"
#include "monitor/monitor.h"
#include "monitor/session.h"
#endif

namespace {

constexpr uint16_t kLoad = 0x0100;
constexpr uint16_t kBdos = 0x7F00;  // CALL 0C4D2h; RET

std::vector<uint8_t> program;
std::string output;

// The host of the recorded ways: the key hand-over's key comes from wait_key, through the
// timeline's platform, which records it as a session's keys are.
class KeyHost final : public SilentPlatform {
public:
    int wait_key(uint64_t) override { return ' '; }
};

void start_machine() {
    trace_close();
    if (!start_blank_machine("/dev/null")) {
        std::fprintf(stderr, "monitor_bench: start-up failed\n");
        std::exit(1);
    }
    // 0x0000-0x7FFF RAM: the low area, segment 0 on the upper half of bank 0, segment 1 bank 1.
    use_ram(kRamBelow8000);
    for (std::size_t i = 0; i < program.size(); ++i)
        mem_write_byte(static_cast<uint16_t>(kLoad + i), program[i]);
    const uint8_t warm_start[] = {0xCD, 0xD2, 0xC4};           // 0000: the end
    const uint8_t bdos_jump[] = {0xC3, kBdos & 0xFF, kBdos >> 8};  // 0005: JP BDOS
    const uint8_t bdos[] = {0xCD, 0xD2, 0xC4, 0xC9};           // BDOS: the key hand-over, RET
    for (std::size_t i = 0; i < 3; ++i) mem_write_byte(static_cast<uint16_t>(i), warm_start[i]);
    for (std::size_t i = 0; i < 3; ++i) mem_write_byte(static_cast<uint16_t>(5 + i), bdos_jump[i]);
    for (std::size_t i = 0; i < 4; ++i) mem_write_byte(static_cast<uint16_t>(kBdos + i), bdos[i]);
    emu.cpu.SP = kBdos - 2;
    mem_write_word(emu.cpu.SP, 0x0000);
    emu.cpu.PC = kLoad;
    output.clear();
}

// The BDOS call the key hand-over stands for; false at the warm start (the end of the program).
bool bdos_call() {
    if (emu.cpu.PC == 0x0003) return false;
    const uint8_t function = reg::c();
    if (function == 2) output.push_back(static_cast<char>(reg::e()));
    if (function == 9)
        for (uint16_t p = reg::de(); mem_read_byte(p) != '$'; ++p) output.push_back(static_cast<char>(mem_read_byte(p)));
    return true;
}

// `record`: the run recorded from its start (the timeline is left recording; the caller stops it).
double run_zexdoc(uint64_t passes, bool record = false) {
    start_machine();
    const auto start = std::chrono::steady_clock::now();
#ifndef MONITOR_BENCH_PLAIN_ONLY
    if (record) timeline_start();
#endif
    for (;;) {
        const SliceResult s = run_slice({passes});
        if (s.end == SliceEnd::kKeyWait) {
            if (!bdos_call()) break;
            machine_key(record ? platform->wait_key(emu.frame.pass_count) : ' ');
            continue;
        }
        if (s.end == SliceEnd::kBreak) continue;  // the monitor's look at the host
        // A recorded run's slices end at each keyframe's pass too.
        if (s.end == SliceEnd::kPassLimit && emu.frame.pass_count < passes) continue;
        break;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

#ifndef MONITOR_BENCH_PLAIN_ONLY
double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    return n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    bool plain_only = false;
    [[maybe_unused]] bool record = true;  // not read where the timeline is left out
    std::vector<const char*> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plain-only") == 0) plain_only = true;
        else if (std::strcmp(argv[i], "--no-record") == 0) record = false;
        else args.push_back(argv[i]);
    }
    const uint64_t passes = args.size() > 0 ? std::strtoull(args[0], nullptr, 10) : 2000000000ull;
    const int rounds = args.size() > 1 ? std::atoi(args[1]) : 3;
    const char* path = args.size() > 2 ? args[2] : KORVALT_ZEXDOC;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr || passes == 0 || rounds < 1) {
        std::fprintf(stderr, "usage: monitor_bench [--plain-only] [--no-record] [passes] [rounds] [zexdoc.com]\n");
        return 2;
    }
    program.resize(0x7000);
    program.resize(std::fread(program.data(), 1, program.size(), file));
    std::fclose(file);

    KeyHost host;
    platform = &host;
    double best_plain = 1e30, best_ram = 1e30, best_rom = 1e30;
    uint64_t ran = 0;
    // Every round's time of each way: [0] unrecorded, [1] recorded; plain, RAM, ROM.
    std::vector<double> times[2][3];
#ifndef MONITOR_BENCH_PLAIN_ONLY
    TimelineHeld held;
    // A recorded run of the way set up now, beside its unrecorded one: the time, the same
    // passes as plain, and what the ring held at the end.
    auto recorded = [&](int way) {
        if (!record || plain_only) return true;
        times[1][way].push_back(run_zexdoc(passes, true));
        held = timeline_held();
        timeline_stop();
        return emu.frame.pass_count == ran;
    };
#endif
    for (int round = 0; round < rounds; ++round) {
        monitor_hook = nullptr;
        times[0][0].push_back(run_zexdoc(passes));
        best_plain = std::min(best_plain, times[0][0].back());
        ran = emu.frame.pass_count;
#ifndef MONITOR_BENCH_PLAIN_ONLY
        if (!recorded(0)) {
            std::fprintf(stderr, "monitor_bench: the recorded run differs\n");
            return 1;
        }
        if (plain_only) continue;
        for (const uint16_t first : {uint16_t{0x7E00}, uint16_t{0xC000}}) {
            std::string error;
            std::vector<std::string> warnings;
            std::vector<std::string> breaks;
            for (int b = 0; b < 8; ++b) {
                char address[8];
                std::snprintf(address, sizeof address, "%04X", first + b);
                breaks.push_back(address);
            }
            if (!monitor_prepare({}, breaks, error, warnings)) {
                std::fprintf(stderr, "monitor_bench: %s\n", error.c_str());
                return 1;
            }
            monitor_hook = monitor_pass;
            monitor_stops = monitor.break_at;
            double& best = first < 0x8000 ? best_ram : best_rom;
            const int way = first < 0x8000 ? 1 : 2;
            times[0][way].push_back(run_zexdoc(passes));
            best = std::min(best, times[0][way].back());
            if (emu.frame.pass_count != ran || !recorded(way)) {
                std::fprintf(stderr, "monitor_bench: the runs differ\n");
                return 1;
            }
            monitor_hook = nullptr;
            monitor_stops = nullptr;
        }
#endif
    }
    trace_close();
    platform = nullptr;
    const std::size_t oks = [] {
        std::size_t n = 0;
        for (std::size_t at = output.find("OK"); at != std::string::npos; at = output.find("OK", at + 2)) ++n;
        return n;
    }();
    std::printf("monitor_bench: ZEXDOC through run_slice, %llu passes, best of %d rounds, %zu groups OK so far\n",
                static_cast<unsigned long long>(ran), rounds, oks);
    std::printf("  plain (no monitor)        %8.1f M passes/s\n", double(ran) / best_plain / 1e6);
    if (!plain_only && best_ram < 1e30) {
        std::printf("  8 breakpoints in RAM      %8.1f M passes/s  %5.1f %% of plain\n",
                    double(ran) / best_ram / 1e6, 100.0 * best_plain / best_ram);
        std::printf("  8 breakpoints in ROM      %8.1f M passes/s  %5.1f %% of plain\n",
                    double(ran) / best_rom / 1e6, 100.0 * best_plain / best_rom);
        std::printf("  (goal: 90 %% or more)\n");
    }
#ifndef MONITOR_BENCH_PLAIN_ONLY
    if (record && !plain_only) {
        const double plain = median(times[0][0]);
        std::printf("recorded (timeline_start, default options) against the same way unrecorded, medians of %d rounds:\n",
                    rounds);
        const char* const names[3] = {"no breakpoint", "8 breakpoints in RAM", "8 breakpoints in ROM"};
        for (int way = 0; way < 3; ++way) {
            const double off = median(times[0][way]), on = median(times[1][way]);
            std::printf("  %-22s %8.1f -> %8.1f M passes/s  %5.1f %% of unrecorded  %5.1f %% of plain\n",
                        names[way], double(ran) / off / 1e6, double(ran) / on / 1e6, 100.0 * off / on,
                        100.0 * plain / on);
        }
        std::printf("  (goal: 85 %% or more of unrecorded)\n");
        std::printf("  the ring after a recorded run: %zu keyframes, passes %llu to %llu, %.2f MB of %.0f MB\n",
                    held.keyframes, static_cast<unsigned long long>(held.first_pass),
                    static_cast<unsigned long long>(held.last_pass), static_cast<double>(held.bytes) / (1 << 20),
                    static_cast<double>(held.budget_bytes) / (1 << 20));
    }
#endif
    return 0;
}
