// registers.h: the register references and the packing of the six flags into F.
//
// Every instruction reaches its registers through a reference. The references of this file
// never move, so they are resolved at compile time; only hl_ref, h_ref and l_ref (emu_host.cpu,
// host.h) are re-aimed, by an index prefix, for one instruction.
#pragma once

#include <cstdint>

#include "host.h"
#include "state.h"


namespace reg {

[[gnu::always_inline]] inline uint8_t& high(uint16_t& word) { return reinterpret_cast<uint8_t*>(&word)[1]; }
[[gnu::always_inline]] inline uint8_t& low(uint16_t& word) { return reinterpret_cast<uint8_t*>(&word)[0]; }

[[gnu::always_inline]] inline uint16_t& af() { return emu.cpu.AF; }
[[gnu::always_inline]] inline uint16_t& bc() { return emu.cpu.BC; }
[[gnu::always_inline]] inline uint16_t& de() { return emu.cpu.DE; }
[[gnu::always_inline]] inline uint16_t& sp() { return emu.cpu.SP; }
[[gnu::always_inline]] inline uint16_t& pc() { return emu.cpu.PC; }
[[gnu::always_inline]] inline uint16_t& ix() { return emu.cpu.IX; }
[[gnu::always_inline]] inline uint16_t& iy() { return emu.cpu.IY; }
[[gnu::always_inline]] inline uint16_t& hl() { return *emu_host.cpu.hl_ref; }  // HL, or IX/IY under a prefix
[[gnu::always_inline]] inline uint8_t& a() { return high(emu.cpu.AF); }
[[gnu::always_inline]] inline uint8_t& f() { return low(emu.cpu.AF); }
[[gnu::always_inline]] inline uint8_t& b() { return high(emu.cpu.BC); }
[[gnu::always_inline]] inline uint8_t& c() { return low(emu.cpu.BC); }
[[gnu::always_inline]] inline uint8_t& d() { return high(emu.cpu.DE); }
[[gnu::always_inline]] inline uint8_t& e() { return low(emu.cpu.DE); }
[[gnu::always_inline]] inline uint8_t& h() { return *emu_host.cpu.h_ref; }  // H, or IXH/IYH under a prefix
[[gnu::always_inline]] inline uint8_t& l() { return *emu_host.cpu.l_ref; }  // L, or IXL/IYL under a prefix

[[gnu::always_inline]] inline FlagSet& flags() { return emu.cpu.flags; }

// The six flags' bits in F.
constexpr uint8_t kFlagC = 0x01, kFlagN = 0x02, kFlagPV = 0x04, kFlagH = 0x10, kFlagZ = 0x40,
                  kFlagS = 0x80;
constexpr uint8_t kSixFlags = kFlagC | kFlagN | kFlagPV | kFlagH | kFlagZ | kFlagS;


}  // namespace reg

// Aim hl_ref, h_ref, l_ref at HL, H, L, clear the six flags, and fill the dispatch with the
// processor's own entries.
void register_refs_init();
// PC, R, I, IM, IFF1, IFF2 := 0.
void cpu_reset();
// F := the six flags, each bit set where its flag is non-zero; bits 3 and 5 keep their value.
// Branch-free, as PUSH AF is common: N, P/V and Z are only ever 0 or 1 and go in as they are;
// C, H and S may hold a masked bit of a wider result and are tested.
[[gnu::always_inline]] inline void flags_pack() {
    using namespace reg;
    const FlagSet& f = flags();
    const unsigned v = (reg::f() & ~unsigned{kSixFlags} & 0xFFu) | (f.C != 0 ? kFlagC : 0) |
                       static_cast<unsigned>(f.N) << 1 | static_cast<unsigned>(f.PV) << 2 |
                       (f.H != 0 ? kFlagH : 0) | static_cast<unsigned>(f.Z) << 6 |
                       (f.S != 0 ? kFlagS : 0);
    reg::f() = static_cast<uint8_t>(v);
}

// The six flags := 0 or 1 from their bits of F; bits 3 and 5 are ignored.
[[gnu::always_inline]] inline void flags_unpack() {
    FlagSet& f = reg::flags();
    const unsigned v = reg::f();
    f.C = v & 1;
    f.N = (v >> 1) & 1;
    f.PV = (v >> 2) & 1;
    f.H = (v >> 4) & 1;
    f.Z = (v >> 6) & 1;
    f.S = static_cast<int32_t>(v >> 7);
}
