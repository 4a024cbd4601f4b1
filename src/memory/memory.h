// memory.h: the memory image, the RAM, segment binding and the four access operations.
//
// The Z80 address space is four 16 KB segments, each showing one bank. Segment 0 is split: its
// lower 8 KB (the low area) shows the start of the ROM image or of the RAM, its upper 8 KB half
// of a bank. A bank is resolved to a host pointer when it is bound, so each access is a shift
// and an indexed load: unbound memory reads a page of 0x55 bytes, dropped writes land on a
// scratch page nobody reads.
//
// The machine's binding is its segment registers and the low-area switch (emu.mem.binding).
// The host addresses made from them are not part of the machine: they live in emu_host.mem
// (host.h), beside `emu`, and are made again from the binding by every call below that
// changes it, or by memory_rebind after the machine record has been written from elsewhere (a
// snapshot, a copy).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host.h"
#include "state.h"

constexpr uint8_t kUnboundByte = 0x55;

// What unbound memory reads: one page of kUnboundByte, never written (writes go elsewhere).
inline constexpr std::array<uint8_t, kMapPageSize> unbound_page = [] {
    std::array<uint8_t, kMapPageSize> page{};
    page.fill(kUnboundByte);
    return page;
}();

// Clear the memory block of the state and give the windows their power-on aim: every segment
// on byte 0 of the memory image, the low area on the ROM, nothing writable.
void memory_init();

// Aim the windows and the maps as emu.mem.binding says, after the machine record has been
// written whole or in part (a snapshot load, a copy of `emu` put back).
void memory_rebind();

// Bind bank 0x00-0xFF to segment 0-3 (the segment registers, ports 0xD0-0xD3).
void bind_segment(uint8_t segment, uint8_t bank);

// Show RAM (writable) or the ROM image in 0x0000-0x1FFF (port 0xB0 bit 2).
void select_low_area(bool use_ram);

// The host byte behind a Z80 address, for reading and for writing.
// (Widened first, so that the page number needs no mask after the shift.)
[[gnu::always_inline]] inline const uint8_t* read_at(uint16_t address) {
    const uint32_t a = address;
    return reinterpret_cast<const uint8_t*>(emu_host.mem.read_map[a >> 13] + a);
}
[[gnu::always_inline]] inline uint8_t* write_at(uint16_t address) {
    const uint32_t a = address;
    return reinterpret_cast<uint8_t*>(emu_host.mem.write_map[a >> 13] + a);
}

[[gnu::always_inline]] inline uint8_t mem_read_byte(uint16_t address) { return *read_at(address); }

[[gnu::always_inline]] inline void mem_write_byte(uint16_t address, uint8_t value) {
    *write_at(address) = value;
}

// A word whose two bytes share an 8 KB page is one lookup and one 16-bit access (the host is
// little-endian, as the Z80 is); only a word across a page boundary takes two.
[[gnu::always_inline]] inline uint16_t mem_read_word(uint16_t address) {
    if (((address + 1) & 0x1FFF) != 0) [[likely]] {
        uint16_t v;
        std::memcpy(&v, read_at(address), 2);
        return v;
    }
    const uint8_t low = mem_read_byte(address);
    const uint8_t high = mem_read_byte(static_cast<uint16_t>(address + 1));
    return static_cast<uint16_t>(low | (high << 8));
}

[[gnu::always_inline]] inline void mem_write_word(uint16_t address, uint16_t value) {
    if (((address + 1) & 0x1FFF) != 0) [[likely]] {
        std::memcpy(write_at(address), &value, 2);
        return;
    }
    mem_write_byte(address, static_cast<uint8_t>(value));
    mem_write_byte(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
}
