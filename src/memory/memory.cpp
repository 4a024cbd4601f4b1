// memory.cpp: segment binding and the low-area switch.
#include "memory/memory.h"

#include <cstring>


namespace {

constexpr uint32_t kBankSize = 0x4000;
constexpr uint32_t kHalfBank = 0x2000;
constexpr uint32_t kBank2Start = 0x20000;

// The map entry that makes entry + address the window's byte for the addresses of `page`.
uintptr_t map_entry(const uint8_t* window, int page) {
    return reinterpret_cast<uintptr_t>(window) - static_cast<uintptr_t>(page) * kHalfBank;
}

// Rebuild the 8 KB access maps from the windows. A window accepts writes only when it is one of
// the windows that binding can aim into InternalRam.
void rebuild_maps() {
    SegmentBinding& b = emu.mem.binding;
    uint8_t* const ram = emu.mem.InternalRam;
    uint8_t* const unbound = emu.mem.unbound_page;
    uint8_t* const scratch = emu.mem.scratch_page;
    uint8_t* read[8];
    uint8_t* write[8];

    read[0] = b.low_window;
    write[0] = b.low_area_writable ? b.low_window : scratch;

    uint8_t* const window0 = b.segment_window[0];
    read[1] = window0 ? window0 : unbound;
    write[1] = window0 == ram || window0 == ram + kHalfBank ? window0 : scratch;

    for (int segment = 1; segment < 4; ++segment) {
        uint8_t* window = b.segment_window[segment];
        const bool is_ram = window == ram || window == ram + kBankSize;
        read[segment * 2] = window ? window : unbound;
        read[segment * 2 + 1] = window ? window + kHalfBank : unbound;
        write[segment * 2] = is_ram ? window : scratch;
        write[segment * 2 + 1] = is_ram ? window + kHalfBank : scratch;
    }
    for (int page = 0; page < 8; ++page) {
        b.read_map[page] = map_entry(read[page], page);
        b.write_map[page] = map_entry(write[page], page);
    }
}

}  // namespace

void memory_init() {
    std::memset(&emu.mem, 0, sizeof emu.mem);
    std::memset(emu.mem.unbound_page, kUnboundByte, sizeof emu.mem.unbound_page);
    SegmentBinding& b = emu.mem.binding;
    for (auto& window : b.segment_window) window = emu.mem.MemoryImage;
    b.low_window = emu.mem.MemoryImage;
    b.low_area_writable = false;
    rebuild_maps();
}

void bind_segment(uint8_t segment, uint8_t bank) {
    if (segment > 3) return;  // the segment registers are ports 0xD0-0xD3 only
    SegmentBinding& b = emu.mem.binding;
    uint8_t* const image = emu.mem.MemoryImage;
    uint8_t* const ram = emu.mem.InternalRam;
    b.segment_bank[segment] = bank;

    uint8_t* window = nullptr;
    if (segment == 0) {
        // Only the even image blocks are reachable here, each in two halves picked by bit 0.
        const uint32_t half = (bank & 1u) * kHalfBank;
        if (bank < 0x20) {
            window = image + (bank & 6u) * kBankSize + half;
        } else if (bank < 0x40) {
            // RAM bank numbers repeat every two banks: 0x22, 0x23, ... show the same half of
            // RAM bank 0 as 0x20, 0x21.
            window = ram + half;
        } else if (bank < 0x80) {
            window = image + kBank2Start + (bank & 6u) * kBankSize + half;
        }
    } else {
        if (bank < 0x20) {
            window = image + (bank & 7u) * kBankSize;
        } else if (bank < 0x40) {
            window = ram + (bank & 1u) * kBankSize;
        } else if (bank < 0x80) {
            window = image + kBank2Start + (bank & 7u) * kBankSize;
        }
    }
    b.segment_window[segment] = window;
    rebuild_maps();
}

void select_low_area(bool use_ram) {
    SegmentBinding& b = emu.mem.binding;
    b.low_window = use_ram ? emu.mem.InternalRam : emu.mem.MemoryImage;
    b.low_area_writable = use_ram;
    rebuild_maps();
}
