// registers.cpp: the parity table, aiming the moving references, and reset.
#include "cpu/registers.h"

#include "cpu/alu.h"
#include "cpu/cpu.h"

namespace {

constexpr bool even_parity(unsigned v) {
    unsigned bits = 0;
    for (; v; v >>= 1) bits += v & 1;
    return (bits & 1) == 0;
}

struct ParityTable {
    uint8_t entries[256];
    constexpr ParityTable() : entries{} {
        for (unsigned i = 0; i < 256; ++i) entries[i] = even_parity(i) ? 1 : 0;
    }
};
constexpr ParityTable kParity{};

}  // namespace

// Indexed by a byte value: 1 when it has an even number of set bits.
const uint8_t parity_table[256] = {
#define P(i) kParity.entries[i]
#define P8(i) P(i), P(i + 1), P(i + 2), P(i + 3), P(i + 4), P(i + 5), P(i + 6), P(i + 7)
#define P64(i) P8(i), P8(i + 8), P8(i + 16), P8(i + 24), P8(i + 32), P8(i + 40), P8(i + 48), P8(i + 56)
    P64(0), P64(64), P64(128), P64(192)
#undef P64
#undef P8
#undef P
};

void register_refs_init() {
    RegisterFile& r = emu.cpu;
    emu_host.cpu = RegisterRefs{&r.HL, &reg::high(r.HL), &reg::low(r.HL), false, 0, &r.HL};
    r.flags = FlagSet{};
    chain_restore();
}

void cpu_reset() {
    RegisterFile& r = emu.cpu;
    reg::pc() = 0;
    r.R = 0;
    r.I = 0;
    r.IM = 0;
    r.IFF1 = 0;
    r.IFF2 = 0;
}
