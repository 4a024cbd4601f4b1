// cpm-run: run a CP/M program (.com) on the emulator's own processor and memory model.
//
// The low area is switched to RAM and segments 0 and 1 are bound to bank 0x21, so 0x0000-0x7FFF
// is 32 KB of RAM. The program is loaded at 0x0100; 0x0005 jumps to a BDOS entry at the top of
// that RAM, with the stack below it. BDOS function 2 prints E, function 9 the '$'-terminated
// string at DE. A jump to 0x0000 ends the run. The program runs through cpu_run, the threaded
// dispatch the machine's loop uses.
//
//   cpm-run [--max-instructions N] FILE.com
//   exit status: 0 at the jump to 0x0000, 1 past the instruction bound, 2 for a bad command line
//   or an unreadable or too large file.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cpu/cpu.h"
#include "frame/machine.h"
#include "memory/memory.h"
#include "testkit/flat_ram.h"

namespace {

constexpr uint16_t kLoadAddress = 0x0100;
constexpr uint16_t kBdosEntry = 0x7F00;  // a trapped HALT, then a RET
constexpr uint32_t kRamTop = 0x8000;
constexpr uint8_t kHaltOpcode = 0x76;
constexpr uint64_t kNoBound = UINT64_MAX;

// The processor's dispatch entry for HALT, with the two trap addresses handed back to main().
int64_t trap(uint32_t pc, int64_t left) {
    const uint16_t at = static_cast<uint16_t>(pc - 1);
    if (at == 0x0000 || at == kBdosEntry) return chain_hand_over(pc, left);
    return chain_entries[kHaltOpcode](pc, left);
}

void usage(std::FILE* out) {
    std::fprintf(out, "usage: cpm-run [--max-instructions N] FILE.com\n");
}

// The two console calls; every other function returns without doing anything.
void bdos_call(std::string& out) {
    const uint8_t function = reg::c();
    if (function == 2) {
        out.push_back(static_cast<char>(reg::e()));
    } else if (function == 9) {
        uint16_t p = reg::de();
        for (uint32_t n = 0; n < 0x10000; ++n, ++p) {
            const char ch = static_cast<char>(mem_read_byte(p));
            if (ch == '$') break;
            out.push_back(ch);
        }
    }
    if (out.size() >= 4096 || out.find('\n') != std::string::npos) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
        out.clear();
    }
}

}  // namespace

int main(int argc, char** argv) {
    uint64_t max_instructions = 0;  // 0: no bound
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else if (arg == "--max-instructions") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "cpm-run: --max-instructions needs a number\n");
                usage(stderr);
                return 2;
            }
            const char* text = argv[++i];
            char* end = nullptr;
            errno = 0;
            const unsigned long long n = std::strtoull(text, &end, 10);
            if (errno != 0 || end == text || *end != '\0' || text[0] == '-' || n == 0) {
                std::fprintf(stderr, "cpm-run: --max-instructions: not a positive number: '%s'\n", text);
                usage(stderr);
                return 2;
            }
            max_instructions = n;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "cpm-run: unknown option '%s'\n", arg.c_str());
            usage(stderr);
            return 2;
        } else if (path != nullptr) {
            std::fprintf(stderr, "cpm-run: only one program file, not '%s' too\n", arg.c_str());
            usage(stderr);
            return 2;
        } else {
            path = argv[i];
        }
    }
    if (path == nullptr) {
        usage(stderr);
        return 2;
    }

    machine_reset();
    use_ram(kRamBelow8000);

    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "cpm-run: cannot open '%s': %s\n", path, std::strerror(errno));
        return 2;
    }
    constexpr std::size_t capacity = kBdosEntry - kLoadAddress;
    static uint8_t program[capacity + 1];
    const std::size_t size = std::fread(program, 1, sizeof program, file);
    const bool read_error = std::ferror(file) != 0;
    std::fclose(file);
    if (read_error) {
        std::fprintf(stderr, "cpm-run: cannot read '%s'\n", path);
        return 2;
    }
    if (size > capacity) {
        std::fprintf(stderr, "cpm-run: '%s' is larger than the %zu bytes of RAM from 0x0100\n",
                     path, capacity);
        return 2;
    }
    for (std::size_t i = 0; i < size; ++i)
        mem_write_byte(static_cast<uint16_t>(kLoadAddress + i), program[i]);

    // 0x0000: the warm start, reached by the program's final jump. 0x0005: JP to the BDOS entry,
    // whose address at 0x0006 is also what programs take as the top of their memory.
    mem_write_byte(0x0005, 0xC3);
    mem_write_word(0x0006, kBdosEntry);
    reg::sp() = kBdosEntry;
    reg::sp() = static_cast<uint16_t>(reg::sp() - 2);
    mem_write_word(reg::sp(), 0x0000);  // a RET from the program ends it too
    reg::pc() = kLoadAddress;
    static_assert(kBdosEntry < kRamTop);

    // Both ends of the program are HALTs that stop the run before they execute (trap below): the
    // warm start, and the BDOS entry, where the call is answered and the RET after the HALT
    // returns from it. So the program runs in long threaded runs (cpu_run) between BDOS calls.
    mem_write_byte(0x0000, kHaltOpcode);
    mem_write_byte(kBdosEntry, kHaltOpcode);
    mem_write_byte(kBdosEntry + 1, 0xC9);
    chain_install(kHaltOpcode, trap);

    std::string out;
    uint64_t executed = 0;
    for (;;) {
        const uint16_t pc = reg::pc();
        if (pc == 0x0000) break;
        if (pc == kBdosEntry) {
            bdos_call(out);
            reg::pc() = kBdosEntry + 1;
        }
        if (max_instructions != 0 && executed >= max_instructions) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            std::fflush(stdout);
            std::fprintf(stderr, "cpm-run: stopped after %" PRIu64 " instructions (--max-instructions)\n",
                         executed);
            if (std::getenv("CPM_RUN_COUNT") != nullptr)
                std::fprintf(stderr, "instructions: %" PRIu64 "\n", executed);
            return 1;
        }
        executed += cpu_run(max_instructions != 0 ? max_instructions - executed : kNoBound);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    if (std::getenv("CPM_RUN_COUNT") != nullptr)
        std::fprintf(stderr, "instructions: %" PRIu64 "\n", executed);
    return 0;
}
