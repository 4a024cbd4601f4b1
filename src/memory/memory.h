// memory.h: the memory image, the RAM, segment binding and the four access operations.
//
// The Z80 address space is four 16 KB segments, each showing one bank. Segment 0 is split: its
// lower 8 KB (the low area) shows the start of the ROM image or of the RAM, its upper 8 KB half
// of a bank. A bank is resolved to a host pointer when it is bound, so each access is a shift,
// a null test and an indexed load.
#pragma once

#include <cstdint>

#include "state.h"

// Clear the memory block of the state and give the windows their power-on aim: every segment
// on byte 0 of the memory image, the low area on the ROM, nothing writable.
void memory_init();

// Bind bank 0x00-0xFF to segment 0-3 (the segment registers, ports 0xD0-0xD3).
void bind_segment(uint8_t segment, uint8_t bank);

// Show RAM (writable) or the ROM image in 0x0000-0x1FFF (port 0xB0 bit 2).
void select_low_area(bool use_ram);

constexpr uint8_t kUnboundByte = 0x55;

inline uint8_t mem_read_byte(uint16_t address) {
    const uint8_t* window = emu.mem.binding.read_map[address >> 13];
    if (window == nullptr) return kUnboundByte;
    return window[address & 0x1FFF];
}

inline void mem_write_byte(uint16_t address, uint8_t value) {
    uint8_t* window = emu.mem.binding.write_map[address >> 13];
    if (window != nullptr) window[address & 0x1FFF] = value;
}

inline uint16_t mem_read_word(uint16_t address) {
    if ((address & 0x1FFF) != 0x1FFF) {  // both bytes in one 8 KB window: one lookup
        const uint8_t* window = emu.mem.binding.read_map[address >> 13];
        if (window == nullptr) return kUnboundByte * 0x0101;
        const uint8_t* p = window + (address & 0x1FFF);
        return static_cast<uint16_t>(p[0] | (p[1] << 8));
    }
    const uint8_t low = mem_read_byte(address);
    const uint8_t high = mem_read_byte(static_cast<uint16_t>(address + 1));
    return static_cast<uint16_t>(low | (high << 8));
}

inline void mem_write_word(uint16_t address, uint16_t value) {
    if ((address & 0x1FFF) != 0x1FFF) {  // both bytes in one 8 KB window: one lookup
        uint8_t* window = emu.mem.binding.write_map[address >> 13];
        if (window == nullptr) return;
        uint8_t* p = window + (address & 0x1FFF);
        p[0] = static_cast<uint8_t>(value);
        p[1] = static_cast<uint8_t>(value >> 8);
        return;
    }
    mem_write_byte(address, static_cast<uint8_t>(value));
    mem_write_byte(static_cast<uint16_t>(address + 1), static_cast<uint8_t>(value >> 8));
}
