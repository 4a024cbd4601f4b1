// state.h: the one global record of the emulated machine, one block per subsystem.
//
// Everything the machine is lives here for the whole run; nothing is allocated while the
// emulator runs. Plain procedures in the subsystem folders work on `emu`.
//
// Copies. The record holds no host address and nothing of a run: what the layers work out from
// it or keep to run it lives beside `emu` (host.h: the moving register references and the
// index prefix under way, the runner's dispatch and stop map, the memory maps and windows;
// trace/trace.h: the log's file and buffer; frame/machine.h: the loop's stop). So a copy of
// `emu` taken between two passes is the machine at that pass, and put back into `emu` it is
// that machine again after one call: memory_rebind() (memory/memory.h), which makes the maps
// and windows again from the copy's segment registers and low-area switch. Nothing else needs
// redoing: between two passes the references are on `emu`'s own HL, H and L with no prefix in
// force, whatever was copied in, and the dispatch is the runner's. (A run that has ended needs
// loop_start to run on, from a copy as from anywhere.)
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "register byte references assume a little-endian host");

// ---------------------------------------------------------------- cpu/
// The six Z80 flags, kept outside F. A flag is set when non-zero; the value stored is whatever
// masked bit the operation left (C may hold 0x100 or 0x10000, S 0x80 or 0x8000, H 0x1000 after
// ADD HL,rr). N, P/V and Z are only ever 0 or 1 (flags_pack relies on it).
struct FlagSet {
    int32_t C;   // carry, F bit 0
    int32_t N;   // add/subtract, F bit 1
    int32_t PV;  // parity/overflow, F bit 2
    int32_t H;   // half carry, F bit 4
    int32_t Z;   // zero, F bit 6
    int32_t S;   // sign, F bit 7
};

struct RegisterFile {
    // Register words, low byte first: A, B, D, H are the high bytes of their pairs.
    uint16_t AF, BC, DE, HL;
    uint16_t AF_alt, BC_alt, DE_alt, HL_alt;  // AF', BC', DE', HL'
    uint16_t IX, IY, SP, PC;
    uint8_t R;     // written by LD R,A only; never advanced, never read
    uint8_t I;     // interrupt vector register
    uint8_t IM;    // interrupt mode as stored by IM n; nothing consults it
    uint8_t IFF1;  // interrupt enable, 0 or 1
    uint8_t IFF2;  // second enable flip-flop, 0 or 1

    FlagSet flags;

    uint8_t current_opcode;      // the opcode being dispatched
    uint32_t random_state;       // LD A,R's generator; never seeded, same sequence every start
};

// ---------------------------------------------------------------- memory/
constexpr std::size_t kMemoryImageSize = 262144;  // sixteen 16 KB image blocks
constexpr std::size_t kInternalRamSize = 32768;   // two 16 KB RAM banks
constexpr std::size_t kFontAreaStart = 0x1C000;   // image block 7: the last 16 KB of the ROM

// What the machine's binding is. The host addresses an access goes through are made from it
// (memory/memory.h, MemoryMaps) whenever it changes.
struct SegmentBinding {
    bool low_area_writable;      // 0x0000-0x1FFF shows the start of InternalRam (port 0xB0 bit
                                 // 2), not the start of the ROM image
    uint8_t segment_bank[4];     // the segment registers: bank last bound to each segment
};

constexpr std::size_t kMapPageSize = 0x2000;  // one page of the host's access maps (host.h)

struct MemoryState {
    // On a host page (and so `emu` too): where the arrays fell against the host's pages was
    // seen to move the processor's speed by 5 % (ZEXDOC), as the blocks before them changed
    // size; on a page, their place no longer depends on those blocks.
    alignas(4096) uint8_t MemoryImage[kMemoryImageSize];  // Z88.rom in blocks 0-7, bank2.z88 in
                                                          // 8-15; never written by the Z80
    uint8_t InternalRam[kInternalRamSize];  // the only memory the Z80 can write; holds the screen
    SegmentBinding binding;
};

// ---------------------------------------------------------------- hardware/
// Timer sources, as bits of timer_status and timer_mask (the order of ports 0xB4 and 0xB5).
constexpr uint8_t kTimerTck = 0x01;
constexpr uint8_t kTimerSec = 0x02;
constexpr uint8_t kTimerMin = 0x04;

struct HardwareState {
    uint16_t font_offset;         // value last written to port 0x70, times 2048, 16 bits
    uint8_t clock_hold;           // control register bit 4: clock held at zero while 1
    uint8_t speaker_sounding;     // the 3200 Hz tone is on
    uint8_t interrupt_control;    // port 0xB1: bit 0 delivery gate, bit 1 timer gate
    uint8_t timer_status;         // TCK, SEC, MIN raised (bits 0-2); cleared through port 0xB4
    uint8_t timer_mask;           // TCK, SEC, MIN may raise (bits 0-2); port 0xB5
    uint8_t key_interrupt_status; // cleared through port 0xB6; nothing sets it
    uint16_t clock_counters[5];   // ticks 0-199, seconds 0-59, minutes 0-255, 256 min, 65536 min
    uint16_t clock_step_count;    // passes since the last tick, 0-1499
    uint8_t interrupt_pending;    // TCK, SEC, MIN raised by the clock and not yet acknowledged:
                                  // each requests an interrupt until port 0xB4 clears it
};

// ---------------------------------------------------------------- display/
constexpr std::size_t kScreenMapSize = 2048;  // 8 rows of 128 cells, code and attribute

struct DisplayState {
    uint8_t ScreenCache[kScreenMapSize];  // the cell bytes last drawn; 0xFF at start
};

// ---------------------------------------------------------------- trace/
constexpr std::size_t kTraceLineMax = 20;

// What the machine holds of its trace; the log it goes to is the host's (trace/trace.h,
// TraceHost).
struct TraceLog {
    bool trace_on;                       // switched by F7 and F8 at the key hand-over
    uint32_t traced_count;               // instructions traced so far; never reset, wraps
    char trace_line[kTraceLineMax + 1];  // the last traced instruction, NUL-terminated
    uint8_t trace_line_length;
};

// ---------------------------------------------------------------- frame/
struct FrameState {
    uint32_t refresh_count;         // passes toward the periodic redraw; 1 at start
    uint16_t captured_screen_base;  // HL at the last screen-info call
    uint8_t captured_screen_bank;   // B at the last screen-info call
    uint64_t pass_count;            // passes that executed an instruction since start
    uint8_t key_wait;               // the key hand-over waits: kKeyWaitNone, ...Code, ...ScanCode
    uint8_t status_line;            // text row 10: 0 empty, 1 "Awaiting input...", 2 "Busy"
};

// What the key hand-over waits for between slices (FrameState::key_wait).
constexpr uint8_t kKeyWaitNone = 0;
constexpr uint8_t kKeyWaitCode = 1;      // the first code of a key
constexpr uint8_t kKeyWaitScanCode = 2;  // the scan code after a 0

struct EmulatorState {
    RegisterFile cpu;
    MemoryState mem;
    HardwareState hw;
    DisplayState display;
    TraceLog trace;
    FrameState frame;
};

inline EmulatorState emu;
