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
    MemoryMaps& m = emu_host.mem;
    uint8_t* const ram = emu.mem.InternalRam;
    const uint8_t* const unbound = unbound_page.data();
    uint8_t* const scratch = m.scratch_page;
    const uint8_t* read[8];
    const uint8_t* write[8];

    read[0] = m.low_window;
    write[0] = emu.mem.binding.low_area_writable ? m.low_window : scratch;

    uint8_t* const window0 = m.segment_window[0];
    read[1] = window0 ? window0 : unbound;
    write[1] = window0 == ram || window0 == ram + kHalfBank ? window0 : scratch;

    for (int segment = 1; segment < 4; ++segment) {
        uint8_t* window = m.segment_window[segment];
        const bool is_ram = window == ram || window == ram + kBankSize;
        read[segment * 2] = window ? window : unbound;
        read[segment * 2 + 1] = window ? window + kHalfBank : unbound;
        write[segment * 2] = is_ram ? window : scratch;
        write[segment * 2 + 1] = is_ram ? window + kHalfBank : scratch;
    }
    for (int page = 0; page < 8; ++page) {
        m.read_map[page] = map_entry(read[page], page);
        m.write_map[page] = map_entry(write[page], page);
    }
}

// The window bank `bank` gives segment 0-3: its host address, or null where nothing is bound.
uint8_t* segment_window(uint8_t segment, uint8_t bank) {
    uint8_t* const image = emu.mem.MemoryImage;
    uint8_t* const ram = emu.mem.InternalRam;
    if (segment == 0) {
        // Only the even image blocks are reachable here, each in two halves picked by bit 0.
        const uint32_t half = (bank & 1u) * kHalfBank;
        if (bank < 0x20) return image + (bank & 6u) * kBankSize + half;
        // RAM bank numbers repeat every two banks: 0x22, 0x23, ... show the same half of RAM
        // bank 0 as 0x20, 0x21.
        if (bank < 0x40) return ram + half;
        if (bank < 0x80) return image + kBank2Start + (bank & 6u) * kBankSize + half;
        return nullptr;
    }
    if (bank < 0x20) return image + (bank & 7u) * kBankSize;
    if (bank < 0x40) return ram + (bank & 1u) * kBankSize;
    if (bank < 0x80) return image + kBank2Start + (bank & 7u) * kBankSize;
    return nullptr;
}

// The low area's window as the switch stands.
uint8_t* low_window() {
    return emu.mem.binding.low_area_writable ? emu.mem.InternalRam : emu.mem.MemoryImage;
}

}  // namespace

void memory_init() {
    std::memset(&emu.mem, 0, sizeof emu.mem);
    memory_rebind();  // every segment register 0: byte 0 of the image; the low area on the ROM
}

void memory_rebind() {
    const SegmentBinding& b = emu.mem.binding;
    for (uint8_t segment = 0; segment < 4; ++segment)
        emu_host.mem.segment_window[segment] = segment_window(segment, b.segment_bank[segment]);
    emu_host.mem.low_window = low_window();
    rebuild_maps();
}

void bind_segment(uint8_t segment, uint8_t bank) {
    if (segment > 3) return;  // the segment registers are ports 0xD0-0xD3 only
    emu.mem.binding.segment_bank[segment] = bank;
    emu_host.mem.segment_window[segment] = segment_window(segment, bank);
    rebuild_maps();
}

void select_low_area(bool use_ram) {
    emu.mem.binding.low_area_writable = use_ram;
    emu_host.mem.low_window = low_window();
    rebuild_maps();
}
