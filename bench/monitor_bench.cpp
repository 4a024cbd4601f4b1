// monitor_bench.cpp: what the monitor costs the machine loop, on ZEXDOC.
//
//   monitor_bench [--plain-only] [passes] [rounds] [zexdoc.com]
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
#include "monitor/monitor.h"
#include "monitor/session.h"
#endif

namespace {

constexpr uint16_t kLoad = 0x0100;
constexpr uint16_t kBdos = 0x7F00;  // CALL 0C4D2h; RET

std::vector<uint8_t> program;
std::string output;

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

double run_zexdoc(uint64_t passes) {
    start_machine();
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const SliceResult s = run_slice({passes});
        if (s.end == SliceEnd::kKeyWait) {
            if (!bdos_call()) break;
            machine_key(' ');
            continue;
        }
        if (s.end == SliceEnd::kBreak) continue;  // the monitor's look at the host
        break;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    bool plain_only = false;
    std::vector<const char*> args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plain-only") == 0) plain_only = true;
        else args.push_back(argv[i]);
    }
    const uint64_t passes = args.size() > 0 ? std::strtoull(args[0], nullptr, 10) : 2000000000ull;
    const int rounds = args.size() > 1 ? std::atoi(args[1]) : 3;
    const char* path = args.size() > 2 ? args[2] : KORVALT_ZEXDOC;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr || passes == 0 || rounds < 1) {
        std::fprintf(stderr, "usage: monitor_bench [--plain-only] [passes] [rounds] [zexdoc.com]\n");
        return 2;
    }
    program.resize(0x7000);
    program.resize(std::fread(program.data(), 1, program.size(), file));
    std::fclose(file);

    SilentPlatform host;
    platform = &host;
    double best_plain = 1e30, best_ram = 1e30, best_rom = 1e30;
    uint64_t ran = 0;
    for (int round = 0; round < rounds; ++round) {
        monitor_hook = nullptr;
        best_plain = std::min(best_plain, run_zexdoc(passes));
        ran = emu.frame.pass_count;
#ifndef MONITOR_BENCH_PLAIN_ONLY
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
            best = std::min(best, run_zexdoc(passes));
            monitor_hook = nullptr;
            monitor_stops = nullptr;
            if (emu.frame.pass_count != ran) {
                std::fprintf(stderr, "monitor_bench: the runs differ\n");
                return 1;
            }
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
    return 0;
}
