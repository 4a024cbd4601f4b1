// trace_bench.cpp: how fast the trace writes a compute-bound program's instructions to disk.
//
//   trace_bench [instructions] [log file]
//
// Runs the program below through cpu_step three ways: untraced (the loop's trace_on test only),
// the trace hook alone on a recorded sequence of the program's addresses, and the full traced
// loop writing to the log file. Prints instructions per second for each, the log bytes per
// million instructions, and the traced rate once more with the fsync that puts the bytes on
// the disk. Each figure is the best of three rounds. Default: 50 million instructions into
// ./trace_bench.log (removed afterwards when it is a regular file; /dev/null as the log file
// measures everything but the disk).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "frame/machine.h"
#include "memory/memory.h"
#include "testkit/flat_ram.h"
#include "trace/trace.h"

namespace {

// A byte-summing loop with a call, an index store, a CB shift and a block move: the mix of
// short instructions a ROM spends its time in. Assembled from:
//
//   0000  31 00 80      start:   ld   sp,8000h
//   0003  dd 21 00 60            ld   ix,6000h
//   0007  06 00         outer:   ld   b,0
//   0009  21 00 00               ld   hl,0
//   000c  78            inner:   ld   a,b
//   000d  85                     add  a,l
//   000e  6f                     ld   l,a
//   000f  30 01                  jr   nc,nocarry
//   0011  24                     inc  h
//   0012  dd 77 03      nocarry: ld   (ix+3),a
//   0015  cb 3f                  srl  a
//   0017  cd 2c 00               call sub1
//   001a  10 f0                  djnz inner
//   001c  11 00 70               ld   de,7000h
//   001f  21 00 60               ld   hl,6000h
//   0022  01 10 00               ld   bc,0010h
//   0025  ed b0                  ldir
//   0027  ed 52                  sbc  hl,de
//   0029  c3 07 00               jp   outer
//   002c  a9            sub1:    xor  c
//   002d  4f                     ld   c,a
//   002e  c9                     ret
constexpr uint8_t kProgram[] = {
    0x31, 0x00, 0x80, 0xdd, 0x21, 0x00, 0x60, 0x06, 0x00, 0x21, 0x00, 0x00,
    0x78, 0x85, 0x6f, 0x30, 0x01, 0x24, 0xdd, 0x77, 0x03, 0xcb, 0x3f, 0xcd,
    0x2c, 0x00, 0x10, 0xf0, 0x11, 0x00, 0x70, 0x21, 0x00, 0x60, 0x01, 0x10,
    0x00, 0xed, 0xb0, 0xed, 0x52, 0xc3, 0x07, 0x00, 0xa9, 0x4f, 0xc9,
};

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// RAM at 0x0000-0x7FFF with the program at 0, the processor reset.
void load_program() {
    machine_reset();
    use_ram(kRamBelow8000);
    uint16_t address = 0;
    for (const uint8_t b : kProgram) mem_write_byte(address++, b);
}

// The execution loop's first and sixth steps, as it runs them.
void run(uint64_t instructions) {
    for (uint64_t i = 0; i < instructions; ++i) {
        if (emu.trace.trace_on) trace_instruction(emu.cpu.PC);
        cpu_step();
    }
}

// The fastest of a few rounds: the host may be busy with other work.
constexpr int kRounds = 3;

struct Timing {
    double best = 1e300;
    void take(double seconds) {
        if (seconds < best) best = seconds;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const uint64_t instructions = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50000000;
    const std::string path = argc > 2 ? argv[2] : "trace_bench.log";
    if (instructions == 0) {
        std::fprintf(stderr, "usage: trace_bench [instructions] [log file]\n");
        return 2;
    }

    Timing untraced;
    Timing hook_only;
    Timing traced;
    Timing traced_synced;
    long long bytes = 0;
    for (int round = 0; round < kRounds; ++round) {
        // 1. Untraced: the loop's test of trace_on is all the trace costs.
        load_program();
        emu.trace.trace_on = false;
        Clock::time_point start = Clock::now();
        run(instructions);
        untraced.take(seconds_since(start));

        // 2. The trace hook alone, on a recorded sequence of the program's addresses.
        load_program();
        std::vector<uint16_t> addresses(1 << 20);
        for (uint16_t& pc : addresses) {
            pc = emu.cpu.PC;
            cpu_step();
        }
        if (!trace_open(path.c_str())) {
            std::fprintf(stderr, "cannot open %s\n", path.c_str());
            return 1;
        }
        emu.trace.trace_on = true;
        emu.trace.traced_count = 0;
        const std::size_t mask = addresses.size() - 1;
        start = Clock::now();
        for (uint64_t i = 0; i < instructions; ++i) trace_instruction(addresses[i & mask]);
        trace_close();
        hook_only.take(seconds_since(start));

        // 3. The traced loop into the log file: until the log is closed (every byte handed to
        // the system), and until fsync has put them on the disk.
        load_program();
        emu.trace.traced_count = 0;
        if (!trace_open(path.c_str())) return 1;
        emu.trace.trace_on = true;
        start = Clock::now();
        run(instructions);
        trace_close();
        traced.take(seconds_since(start));
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd >= 0) {
            bytes = lseek(fd, 0, SEEK_END);
            fsync(fd);
            close(fd);
        }
        traced_synced.take(seconds_since(start));
        emu.trace.trace_on = false;
    }
    // Only a log file of its own is removed: the path may name a device such as /dev/null.
    struct stat status {};
    if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) std::remove(path.c_str());

    const double n = static_cast<double>(instructions);
    const auto rate = [n](const Timing& t) { return n / t.best / 1e6; };
    std::printf("%llu instructions, best of %d rounds\n",
                static_cast<unsigned long long>(instructions), kRounds);
    std::printf("untraced                 %7.1f M instructions/s\n", rate(untraced));
    std::printf("trace hook alone         %7.1f M instructions/s\n", rate(hook_only));
    std::printf("traced, log closed       %7.1f M instructions/s  (%s)\n", rate(traced),
                path.c_str());
    std::printf("traced, log fsynced      %7.1f M instructions/s\n", rate(traced_synced));
    std::printf("log                      %.0f bytes per million instructions "
                "(%.1f bytes a line, %lld bytes)\n",
                static_cast<double>(bytes) / n * 1e6, static_cast<double>(bytes) / n, bytes);
    return 0;
}
