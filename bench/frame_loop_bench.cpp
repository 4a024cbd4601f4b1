// frame_loop_bench.cpp: passes per second of the full execution loop against the bare processor.
//
//   frame_loop_bench [passes] [rounds]
//
// The same compute-bound program runs through run_loop (the machine: threaded stretches between
// the events, the slow pass at them), through a bare loop of cpu_step() (fetch and dispatch
// only) and through bare cpu_run() (the threaded chain, nothing of the machine around it).
// Tracing is off. Each round times all three, one after the other; the best round of each is
// printed, and the loop's speed as a share of the bare ones (the goal against cpu_step is 90 %
// or more). Default: 30 million passes, 9 rounds.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cpu/cpu.h"
#include "frame/machine.h"
#include "frame/seam.h"
#include "silent_platform.h"
#include "state.h"
#include "trace/trace.h"

namespace {

// Sums bytes into RAM with an indexed store, a CB shift, a call and a block move: short
// instructions of the kind a ROM spends its time in. It never calls the key-reading routine
// nor the screen-information call, so no pass ends in a key hand-over. Assembled from:
//
//   0000  31 00 80      ld   sp,8000h
//   0003  3e 20         ld   a,20h
//   0005  d3 d1         out  (0d1h),a       ; segment 1 := RAM bank 0
//   0007  dd 21 00 50   ld   ix,5000h
//   000b  21 00 40      outer: ld hl,4000h
//   000e  06 00         ld   b,0
//   0010  7e            inner: ld a,(hl)
//   0011  81            add  a,c
//   0012  77            ld   (hl),a
//   0013  4f            ld   c,a
//   0014  dd 77 05      ld   (ix+5),a
//   0017  cb 21         sla  c
//   0019  23            inc  hl
//   001a  cd 2c 00      call sub
//   001d  10 f1         djnz inner
//   001f  01 10 00      ld   bc,0010h
//   0022  11 00 60      ld   de,6000h
//   0025  ed b0         ldir
//   0027  ed 52         sbc  hl,de
//   0029  c3 0b 00      jp   outer
//   002c  eb            sub: ex de,hl
//   002d  ab            xor  e
//   002e  eb            ex   de,hl
//   002f  c9            ret
const unsigned char kProgram[] = {
    0x31, 0x00, 0x80, 0x3e, 0x20, 0xd3, 0xd1, 0xdd, 0x21, 0x00, 0x50, 0x21,
    0x00, 0x40, 0x06, 0x00, 0x7e, 0x81, 0x77, 0x4f, 0xdd, 0x77, 0x05, 0xcb,
    0x21, 0x23, 0xcd, 0x2c, 0x00, 0x10, 0xf1, 0x01, 0x10, 0x00, 0x11, 0x00,
    0x60, 0xed, 0xb0, 0xed, 0x52, 0xc3, 0x0b, 0x00, 0xeb, 0xab, 0xeb, 0xc9,
};

void start_machine() {
    trace_close();  // the previous round's log
    StartOptions options;
    options.rom = {"", kProgram, sizeof kProgram};
    options.bank2 = {"", kProgram, 0};
    options.log_path = "/dev/null";
    RunResult failure{};
    if (!machine_start(options, failure)) {
        std::fprintf(stderr, "frame_loop_bench: start-up failed\n");
        std::exit(1);
    }
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double time_full_loop(uint64_t passes) {
    start_machine();
    const auto start = std::chrono::steady_clock::now();
    const RunResult result = run_loop(passes);
    const double s = seconds_since(start);
    if (result.end != RunEnd::kMaxPasses || emu.frame.pass_count != passes) {
        std::fprintf(stderr, "frame_loop_bench: the loop ended early\n");
        std::exit(1);
    }
    return s;
}

double time_bare_run(uint64_t passes) {
    start_machine();
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t ran = 0; ran < passes;) ran += cpu_run(passes - ran);
    return seconds_since(start);
}

double time_bare_steps(uint64_t passes) {
    start_machine();
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t i = 0; i < passes; ++i) cpu_step();
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t passes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 30000000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    if (passes == 0 || rounds < 1) {
        std::fprintf(stderr, "usage: frame_loop_bench [passes] [rounds]\n");
        return 2;
    }
    SilentPlatform host;
    platform = &host;

    // Other work on the host slows single rounds down; the best time of each kind, and the
    // median of the rounds' own ratios, are what stays steady.
    double best_loop = 1e30, best_bare = 1e30, best_chain = 1e30;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        const double loop = time_full_loop(passes);
        const double bare = time_bare_steps(passes);
        const double chain = time_bare_run(passes);
        if (chain < best_chain) best_chain = chain;
        if (loop < best_loop) best_loop = loop;
        if (bare < best_bare) best_bare = bare;
        ratios.push_back(bare / loop);
    }
    std::sort(ratios.begin(), ratios.end());
    const double median_ratio = ratios[ratios.size() / 2];
    trace_close();
    platform = nullptr;

    const double loop_rate = double(passes) / best_loop / 1e6;
    const double bare_rate = double(passes) / best_bare / 1e6;
    const double chain_rate = double(passes) / best_chain / 1e6;
    std::printf("frame_loop_bench: %llu passes, best of %d rounds, tracing off\n",
                static_cast<unsigned long long>(passes), rounds);
    std::printf("  run_loop (full loop)  %8.1f M passes/s\n", loop_rate);
    std::printf("  cpu_step (bare)       %8.1f M passes/s\n", bare_rate);
    std::printf("  full loop / bare      %8.1f %%  best against best (goal: 90 %% or more)\n",
                100.0 * loop_rate / bare_rate);
    std::printf("  full loop / bare      %8.1f %%  median of the rounds\n", 100.0 * median_ratio);
    std::printf("  cpu_run (threaded)    %8.1f M passes/s\n", chain_rate);
    std::printf("  full loop / threaded  %8.1f %%  best against best\n",
                100.0 * loop_rate / chain_rate);
    return 0;
}
