// zexdoc_z80ex: the peer of the ZEXDOC benchmark: a CP/M program run on libz80ex.
//
// The same machine as cpm-run gives the program: flat 64 KB of RAM, the program at 0x0100, a
// jump to 0x0000 ends the run, and the BDOS is reached through 0x0005 with the function in C
// (2 prints E, 9 prints the '$'-terminated string at DE). The word at 0x0006 is 0x7F00, as in
// cpm-run, so the program puts its stack in the same place.
//
// The two traps sit in the opcode fetch, so the loop around z80ex_step reads no registers: a
// fetch of an instruction at 0x0005 carries out the call and hands z80ex a RET to run instead,
// which returns to the caller; a fetch at 0x0000 ends the run before that instruction counts.
//
// Instructions are counted as our core counts them: a prefix is not an instruction of its own
// (z80ex_step returns after each prefix byte; z80ex_last_op_type says so), and a repeating block
// instruction counts once for all its passes (z80ex runs each pass as a step that moves PC back
// onto the instruction). The trapped call counts as one instruction, the RET.
//
//   zexdoc_z80ex [--max-instructions N] FILE.com
//   prints the program's output; with CPM_RUN_COUNT set, "instructions: N" on stderr at the end.
//   exit status 0 at the jump to 0x0000, 1 past the instruction bound (as cpm-run), 2 for a bad
//   command line or when the file cannot be read or is too large.
#include <z80ex/z80ex.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint16_t kLoadAddress = 0x0100;
constexpr uint16_t kBdos = 0x0005;
constexpr uint16_t kMemoryTop = 0x7F00;
constexpr uint8_t kRet = 0xC9;

uint8_t memory[65536];
Z80EX_CONTEXT* cpu = nullptr;
bool in_instruction = false;  // an opcode of the current instruction has been fetched
uint16_t instruction_start = 0;
bool finished = false;

// The console calls; every other function does nothing.
void bdos_call() {
    const uint16_t bc = z80ex_get_reg(cpu, regBC);
    const uint16_t de = z80ex_get_reg(cpu, regDE);
    const auto function = static_cast<uint8_t>(bc & 0xFF);
    if (function == 2) {
        std::putchar(de & 0xFF);
    } else if (function == 9) {
        uint16_t p = de;
        for (uint32_t n = 0; n < 0x10000 && memory[p] != '$'; ++n, ++p) std::putchar(memory[p]);
    }
    if (function == 2 || function == 9) std::fflush(stdout);  // show the groups as they finish
}

Z80EX_BYTE read_memory(Z80EX_CONTEXT*, Z80EX_WORD address, int m1_state, void*) {
    if (m1_state && !in_instruction) {  // the first opcode byte of an instruction
        in_instruction = true;
        instruction_start = address;
        if (address == kBdos) {
            bdos_call();
            return kRet;
        }
        if (address == 0x0000) finished = true;
    }
    return memory[address];
}
void write_memory(Z80EX_CONTEXT*, Z80EX_WORD address, Z80EX_BYTE value, void*) { memory[address] = value; }
Z80EX_BYTE read_port(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
void write_port(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
Z80EX_BYTE read_interrupt_vector(Z80EX_CONTEXT*, void*) { return 0xFF; }

// ED B0-B3 and B8-BB: LDIR CPIR INIR OTIR LDDR CPDR INDR OTDR.
bool repeating_block_instruction(uint16_t at) {
    return memory[at] == 0xED && (memory[static_cast<uint16_t>(at + 1)] & 0xF4) == 0xB0;
}

}  // namespace
void usage() { std::fprintf(stderr, "usage: zexdoc_z80ex [--max-instructions N] FILE.com\n"); }

int main(int argc, char** argv) {
    uint64_t max_instructions = 0;  // 0: no bound
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--max-instructions") == 0) {
        char* end = nullptr;
        errno = 0;
        max_instructions = std::strtoull(argv[arg + 1], &end, 10);
        if (errno != 0 || end == argv[arg + 1] || *end != '\0' || argv[arg + 1][0] == '-' ||
            max_instructions == 0) {
            std::fprintf(stderr, "zexdoc_z80ex: --max-instructions: not a positive number: '%s'\n",
                         argv[arg + 1]);
            usage();
            return 2;
        }
        arg += 2;
    }
    if (argc != arg + 1 || argv[arg][0] == '-') {
        usage();
        return 2;
    }
    std::FILE* file = std::fopen(argv[arg], "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "zexdoc_z80ex: cannot open '%s': %s\n", argv[arg], std::strerror(errno));
        return 2;
    }
    constexpr std::size_t capacity = kMemoryTop - kLoadAddress;
    const std::size_t size = std::fread(memory + kLoadAddress, 1, capacity + 1, file);
    const bool read_error = std::ferror(file) != 0;
    std::fclose(file);
    if (read_error || size > capacity) {
        std::fprintf(stderr, "zexdoc_z80ex: '%s' cannot be read or is larger than %zu bytes\n", argv[arg],
                     capacity);
        return 2;
    }
    memory[kBdos] = 0xC3;  // JP kMemoryTop, as CP/M has it; never run, the call is trapped
    memory[kBdos + 1] = kMemoryTop & 0xFF;
    memory[kBdos + 2] = kMemoryTop >> 8;
    memory[kMemoryTop] = kRet;

    cpu = z80ex_create(read_memory, nullptr, write_memory, nullptr, read_port, nullptr, write_port, nullptr,
                       read_interrupt_vector, nullptr);
    if (cpu == nullptr) {
        std::fprintf(stderr, "zexdoc_z80ex: z80ex_create failed\n");
        return 2;
    }
    z80ex_reset(cpu);
    uint16_t sp = static_cast<uint16_t>(kMemoryTop - 2);
    memory[sp] = 0x00;  // a RET from the program ends it too
    memory[sp + 1] = 0x00;
    z80ex_set_reg(cpu, regSP, sp);
    z80ex_set_reg(cpu, regPC, kLoadAddress);

    uint64_t executed = 0;
    for (;;) {
        if (max_instructions != 0 && executed >= max_instructions) break;
        z80ex_step(cpu);
        if (z80ex_last_op_type(cpu) != 0) continue;  // a prefix: the instruction goes on
        in_instruction = false;
        if (finished) break;
        // A block instruction with passes to go has moved PC back onto itself: count it once,
        // at its last pass.
        if (repeating_block_instruction(instruction_start) && z80ex_get_reg(cpu, regPC) == instruction_start)
            continue;
        ++executed;
    }
    z80ex_destroy(cpu);
    std::fflush(stdout);
    if (std::getenv("CPM_RUN_COUNT") != nullptr) std::fprintf(stderr, "instructions: %" PRIu64 "\n", executed);
    return finished ? 0 : 1;
}
