// accesses.h: the memory an instruction read and wrote, worked out from its bytes and the
// registers before and after it ran; what the monitor's watchpoints look at.
//
// Only data accesses count: the instruction's own fetches do not. An access is a run of
// addresses (a block instruction's whole range), in the order the instruction went.
#pragma once

#include <cstdint>

#include "state.h"

struct MemoryAccess {
    uint16_t first;   // the first address accessed
    uint32_t count;   // addresses in the run, 1 to 65536
    int8_t step;      // +1 or -1 from one to the next
    bool write;
};

constexpr int kMaxAccesses = 6;

struct AccessList {
    MemoryAccess access[kMaxAccesses];
    int count = 0;
};

// `bytes`: the four bytes at the instruction's address before it ran. An interrupt accepted at
// the end of the same pass (PC at 0038h after it) adds its push.
AccessList instruction_accesses(const uint8_t bytes[4], const RegisterFile& before,
                                const RegisterFile& after);

// Where the run meets [address, address + length), wrapping at FFFF: true with `hit` the first
// such address in the run's order.
bool access_meets(const MemoryAccess& access, uint16_t address, uint32_t length, uint16_t& hit);
