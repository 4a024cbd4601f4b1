// flat_ram.h: RAM under the addresses a test program uses, bound as the machine's own ports
// would bind it, for tests (and tools) that run Z80 code without a system image.
//
// The one RAM setup of the processor, trace, frame and conformance runs: pick a layout, call
// use_ram after machine_reset (or machine_start, which starts with it) and before placing the
// program.
// Segment 0 bound to 0x21 shows the upper half of RAM bank 0, so with the low area on RAM
// 0x0000-0x3FFF is bank 0 in order; segment 1-3 bound to 0x20 or 0x21 show bank 0 or bank 1.
#pragma once

#include "memory/memory.h"

struct RamLayout {
    int segment_bank[4];  // bank for segments 0-3; kKeepBinding leaves the segment as it is
};

constexpr int kKeepBinding = -1;  // after a reset: byte 0 of the ROM image, read-only

// 0x0000-0x7FFF RAM (bank 0, then bank 1); 0x8000-0xFFFF as bound before.
inline constexpr RamLayout kRamBelow8000 = {{0x21, 0x21, kKeepBinding, kKeepBinding}};
// As kRamBelow8000, and RAM bank 0 again at 0xC000-0xFFFF, so the address space ends in RAM
// (0xFFFF and 0x0000 are different bytes).
inline constexpr RamLayout kRamBelow8000AndAtTop = {{0x21, 0x21, kKeepBinding, 0x20}};
// RAM under every address: 0x0000-0x7FFF show RAM bank 0 twice, 0x8000-0xFFFF bank 1 twice.
inline constexpr RamLayout kRamEverywhere = {{0x21, 0x20, 0x21, 0x21}};

// The low area on RAM and the segments bound as the layout says.
inline void use_ram(const RamLayout& layout) {
    select_low_area(true);
    for (uint8_t segment = 0; segment < 4; ++segment)
        if (layout.segment_bank[segment] != kKeepBinding)
            bind_segment(segment, static_cast<uint8_t>(layout.segment_bank[segment]));
}
