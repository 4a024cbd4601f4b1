// host.h: the host's record beside the machine's: what the processor and the memory work
// out from `emu` to run it on this host, one block per layer.
//
// Nothing here is part of the machine: host addresses into `emu`, the runner's dispatch of host
// functions, what lives only within one instruction or one run. A copy of `emu` leaves this
// record alone and needs from it only what state.h says (the memory maps made again). The
// blocks sit in one record for the hot path's sake: each pass reads the memory maps and the
// dispatch, and from one base (one address computed per entry) both are an indexed load, as
// they were while they lived in `emu`.
#pragma once

#include <cstdint>

#include "state.h"

// ---------------------------------------------------------------- cpu/
// The references that move, and the index prefix in force (cpu/registers.h, cpu/index.cpp).
// Between two instructions they are always the same: hl_ref, h_ref, l_ref on emu.cpu's HL, H
// and L (register_refs_init aims them there), no prefix in force.
struct RegisterRefs {
    // Aimed at IX or IY (and their bytes) for the length of one index-prefixed instruction,
    // otherwise at HL, H and L.
    uint16_t* hl_ref;
    uint8_t* h_ref;
    uint8_t* l_ref;
    bool index_active;          // a DD or FD prefix is in force
    int8_t index_displacement;  // d of (IX+d), 0 when the instruction has none
    uint16_t* saved_hl_ref;     // hl_ref as it was when the prefix was taken
};

// An entry of the machine's dispatch (cpu/run.h says how a chain of them runs).
using ChainEntry = int64_t (*)(uint32_t pc, int64_t left);

// The runner's (cpu/run.h, run.cpp).
struct RunnerState {
    // The machine's dispatch, one entry per opcode: the processor's own (register_refs_init),
    // frame/'s in place while it has installed them, or a debugger's stopping entries.
    ChainEntry dispatch[256];
    // Rounds of repeating block instructions the loop has not yet counted toward its next look
    // at the host (frame/loop.cpp); no effect on the machine.
    uint32_t block_rounds;
    // A debugger's stop map while the processor runs for it (chain_stops), all 0 otherwise; the
    // byte for address A at A + 1, where an entry's widened PC points.
    uint8_t stop_map[0x10001];
};

// ---------------------------------------------------------------- memory/
// The host's side of the binding (memory/memory.h): addresses into emu.mem, made from
// emu.mem.binding by every call that changes it, and by memory_rebind.
struct MemoryMaps {
    // One entry per 8 KB page of the Z80 address space, never 0: the host address at which the
    // page's window would show Z80 address 0, so that entry + address is the byte itself and an
    // access is a shift and an indexed load. read_map shows unbound_page (memory.h) where
    // nothing is bound; write_map holds windows into InternalRam, and scratch_page wherever
    // writes are dropped.
    uintptr_t read_map[8];
    uintptr_t write_map[8];
    uint8_t* segment_window[4];  // segment 0's upper 8 KB (index 0), segments 1-3; null = unbound
    uint8_t* low_window;         // 0x0000-0x1FFF: the ROM image's start or InternalRam's
    uint8_t scratch_page[kMapPageSize];  // takes the dropped writes; never read
};

struct EmulatorHost {
    RunnerState run;
    MemoryMaps mem;
    RegisterRefs cpu;
};

inline EmulatorHost emu_host;
