// trace_fixture.h: RAM under the addresses the trace tests use, and a way to place bytes.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "frame/machine.h"
#include "memory/memory.h"
#include "testkit/flat_ram.h"

// RAM at 0x0000-0x7FFF and at 0xC000-0xFFFF (the latter the same RAM as 0x0000-0x3FFF, so
// 0xFFFF and 0x0000 are different bytes).
inline void ram_for_trace() {
    machine_reset();
    use_ram(kRamBelow8000AndAtTop);
}

// Bytes from address on, wrapping at 0xFFFF as the Z80 does.
inline void poke(uint16_t address, std::initializer_list<uint8_t> bytes) {
    for (const uint8_t b : bytes) mem_write_byte(address++, b);
}
