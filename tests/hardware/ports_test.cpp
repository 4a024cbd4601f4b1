// ports_test.cpp: the hardware registers as IN and OUT reach them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "hardware/hardware.h"
#include "hardware/machine_fixture.h"
#include "hardware/ports.h"

namespace {

using Ports = MachineTest;

// Latches set to values no write below produces by accident, so a write that touches the wrong
// latch shows.
HardwareState busy_latches() {
    HardwareState hw{};
    hw.font_offset = 0x2800;
    hw.clock_hold = 0;
    hw.interrupt_control = 0x5A;
    hw.timer_status = 0x07;
    hw.timer_mask = 0x05;
    hw.key_interrupt_status = 1;
    hw.clock_counters[0] = 150;
    hw.clock_counters[1] = 42;
    hw.clock_counters[2] = 201;
    hw.clock_counters[3] = 7;
    hw.clock_counters[4] = 31;
    hw.clock_step_count = 1234;
    return hw;
}

struct WriteCase {
    const char* why;
    uint16_t port;
    uint8_t value;
    void (*change)(HardwareState&);  // what the write does to busy_latches()
};

const WriteCase kWrites[] = {
    {"font window 1 (0x21 keeps bits 0-4)", 0x0070, 0x21, [](HardwareState& h) { h.font_offset = 0x0800; }},
    {"0x20 loses its only bit", 0x0070, 0x20, [](HardwareState& h) { h.font_offset = 0x0000; }},
    {"all five bits reach bits 11-15", 0x0070, 0xFF, [](HardwareState& h) { h.font_offset = 0xF800; }},
    {"font port, high byte ignored", 0xA570, 0x01, [](HardwareState& h) { h.font_offset = 0x0800; }},
    {"0x71 accepted, no effect", 0x0071, 0xFF, [](HardwareState&) {}},
    {"0x72 accepted, no effect", 0x0072, 0xFF, [](HardwareState&) {}},
    {"0x73 accepted, no effect", 0x0073, 0xFF, [](HardwareState&) {}},
    {"0x74 accepted, no effect", 0x0074, 0xFF, [](HardwareState&) {}},
    {"interrupt control: all eight latches", 0x00B1, 0xA5, [](HardwareState& h) { h.interrupt_control = 0xA5; }},
    {"interrupt control cleared", 0xFFB1, 0x00, [](HardwareState& h) { h.interrupt_control = 0x00; }},
    {"ack SEC and MIN, TCK stays", 0x00B4, 0x06, [](HardwareState& h) { h.timer_status = 0x01; }},
    {"ack TCK only", 0x12B4, 0x01, [](HardwareState& h) { h.timer_status = 0x06; }},
    {"ack: bits 3-7 ignored", 0x00B4, 0xF8, [](HardwareState&) {}},
    {"mask: bits 3-7 ignored", 0x00B5, 0xFF, [](HardwareState& h) { h.timer_mask = 0x07; }},
    {"mask: all three rewritten", 0x00B5, 0x02, [](HardwareState& h) { h.timer_mask = 0x02; }},
    {"key interrupt cleared by bit 2", 0x00B6, 0x04, [](HardwareState& h) { h.key_interrupt_status = 0; }},
    {"key interrupt: other bits ignored", 0x00B6, 0xFB, [](HardwareState&) {}},
    {"control: clock hold from bit 4", 0x00B0, 0x50, [](HardwareState& h) { h.clock_hold = 1; }},
    {"no register at 0x12", 0x0012, 0xFF, [](HardwareState&) {}},
    {"no register at 0xB2 for writes", 0x00B2, 0xFF, [](HardwareState&) {}},
    {"no register at 0xD4 for writes", 0x00D4, 0xFF, [](HardwareState&) {}},
    {"no register at 0xE0", 0x00E0, 0xFF, [](HardwareState&) {}},
};

TEST_F(Ports, EachWriteChangesOnlyItsLatch) {
    for (const WriteCase& c : kWrites) {
        SCOPED_TRACE(c.why);
        machine_reset();
        emu.hw = busy_latches();
        const SegmentBinding before = emu.mem.binding;
        const MemoryMaps before_maps = emu_host.mem;

        port_out(c.port, c.value);

        HardwareState want = busy_latches();
        c.change(want);
        expect_latches(want, emu.hw);
        // None of these ports touches the memory binding.
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(before_maps.segment_window[s], emu_host.mem.segment_window[s]);
            EXPECT_EQ(before.segment_bank[s], emu.mem.binding.segment_bank[s]);
        }
        EXPECT_EQ(before_maps.low_window, emu_host.mem.low_window);
    }
    EXPECT_TRUE(speaker_noted().empty()) << "only control writes with bit 6 clear touch the speaker";
}

// A write to port 0x70 that moves the font window starts the screen drawing afresh (the cache
// as at start, every byte 0xFF), so the new glyphs show in every cell at the next drawing; one
// that leaves font_offset as it was (bits 5-7 do not survive) leaves the cache alone.
TEST_F(Ports, NewFontWindowResetsTheScreenCache) {
    struct Case {
        const char* why;
        uint8_t before, value;
        bool reset;
    };
    const Case cases[] = {
        {"window 0 to 1", 0x00, 0x01, true},
        {"window 2 to 0", 0x02, 0x00, true},
        {"the same window again", 0x01, 0x01, false},
        {"0x21 is window 1 too", 0x01, 0x21, false},
        {"0xE0 is window 0", 0x00, 0xE0, false},
        {"0x1F, the highest window", 0x00, 0x1F, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        port_out(0x0070, c.before);
        for (std::size_t i = 0; i < kScreenMapSize; ++i)
            emu.display.ScreenCache[i] = static_cast<uint8_t>(i);  // as if drawn

        port_out(0x0070, c.value);

        EXPECT_EQ(emu.hw.font_offset, static_cast<uint16_t>(c.value << 11));
        std::size_t preset = 0, kept = 0;
        for (std::size_t i = 0; i < kScreenMapSize; ++i) {
            preset += emu.display.ScreenCache[i] == 0xFF;
            kept += emu.display.ScreenCache[i] == static_cast<uint8_t>(i);
        }
        if (c.reset) EXPECT_EQ(preset, kScreenMapSize);
        else EXPECT_EQ(kept, kScreenMapSize);
    }
}

TEST_F(Ports, ClockHoldIsClearedByAControlWriteWithBit4Clear) {
    port_out(0x00B0, 0x10);
    EXPECT_EQ(1, emu.hw.clock_hold);
    port_out(0x00B0, 0x6F);  // every bit but 4
    EXPECT_EQ(0, emu.hw.clock_hold);
}

TEST_F(Ports, Reads) {
    emu.hw = busy_latches();
    emu.hw.timer_mask = 0x02;  // differs from the status, so a read of the mask would show
    struct Case {
        uint8_t port;
        uint8_t want;
        const char* why;
    };
    const Case cases[] = {
        {0xB1, 0x04, "key interrupt status in bit 2"},
        {0xB2, 0xFF, "keyboard: no key down"},
        {0xB5, 0x07, "timer status, not the mask"},
        {0xD0, 150, "ticks"},
        {0xD1, 42, "seconds"},
        {0xD2, 201, "minutes"},
        {0xD3, 7, "256 minutes"},
        {0xD4, 31, "65536 minutes"},
        {0x70, 0x00, "font register is write-only"},
        {0xB0, 0x00, "control register is write-only"},
        {0xB4, 0x00, "ack register is write-only"},
        {0xB6, 0x00, "key ack is write-only"},
        {0xD5, 0x00, "past the counters"},
        {0x12, 0x00, "no register"},
        {0xE0, 0x00, "no register"},
        {0xE1, 0x00, "no register"},
        {0xE5, 0x00, "no register"},
    };
    for (const Case& c : cases) {
        for (unsigned high : {0x00u, 0x34u, 0xFFu}) {
            SCOPED_TRACE(std::string(c.why) + ", high byte " + std::to_string(high));
            EXPECT_EQ(c.want, port_in(static_cast<uint16_t>(high << 8 | c.port)));
        }
    }
    emu.hw.key_interrupt_status = 0;
    emu.hw.timer_status = 0x05;
    EXPECT_EQ(0x00, port_in(0x00B1));
    EXPECT_EQ(0x05, port_in(0x00B5));
}

TEST_F(Ports, SpeakerFollowsBits7And6) {
    struct Step {
        uint8_t value;
        const char* event;  // call expected from this write, or nullptr for none
        uint8_t sounding;
    };
    const Step steps[] = {
        {0x80, "tone 3200", 1},
        {0x80, "tone 3200", 1},  // set up again on every such write
        {0xC0, nullptr, 1},      // bit 6: unchanged while sounding
        {0x00, "silence", 0},
        {0x40, nullptr, 0},      // bit 6: unchanged while silent
        {0xC0, nullptr, 0},      // bit 6 wins over bit 7
        {0x94, "tone 3200", 1},  // other bits do not matter
        {0x2F, "silence", 0},
    };
    std::vector<std::string> want;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "write 0x" << std::hex << int(s.value));
        port_out(0xFFB0, s.value);
        if (s.event) want.push_back(s.event);
        EXPECT_EQ(want, speaker_noted());
        EXPECT_EQ(s.sounding, emu.hw.speaker_sounding);
    }
}

// The hardware layer knows no platform: the speaker's state is its own, whoever listens.
TEST_F(Ports, SpeakerWithoutAPlatformStillKeepsItsState) {
    port_out(0x00B0, 0x80);
    EXPECT_EQ(1, emu.hw.speaker_sounding);
    port_out(0x00B0, 0x00);
    EXPECT_EQ(0, emu.hw.speaker_sounding);
}

// Each change is noted with the pass of the instruction that wrote it, for frame/ to give to the
// platform; the machine's reset forgets what was not given yet.
TEST_F(Ports, SpeakerChangesKeepTheirPasses) {
    const std::pair<uint64_t, uint8_t> writes[] = {{7, 0x80}, {7, 0x00}, {12, 0xC0}, {40, 0x80}};
    for (const auto& [pass, value] : writes) {
        emu.frame.pass_count = pass;
        port_out(0x00B0, value);
    }
    ASSERT_EQ(3u, speaker_events.count);
    EXPECT_EQ(7u, speaker_events.events[0].pass);
    EXPECT_EQ(kSpeakerHertz, speaker_events.events[0].hertz);
    EXPECT_EQ(7u, speaker_events.events[1].pass);
    EXPECT_EQ(0, speaker_events.events[1].hertz);
    EXPECT_EQ(40u, speaker_events.events[2].pass);
    EXPECT_EQ(1, emu.hw.speaker_sounding);

    hardware_reset();
    EXPECT_EQ(0u, speaker_events.count);
}

// Nothing but frame/ empties the list; driven without it, the ports keep the speaker's state and
// never write past the list's end.
TEST_F(Ports, SpeakerListNeverOverflows) {
    for (uint32_t i = 0; i < SpeakerEvents::kCapacity + 50; ++i)
        port_out(0x00B0, i % 2 == 0 ? 0x80 : 0x00);
    EXPECT_EQ(SpeakerEvents::kCapacity, speaker_events.count);
    EXPECT_TRUE(speaker_events_crowded());
    EXPECT_EQ(0, speaker_events.events[SpeakerEvents::kCapacity - 1].hertz) << "the first ones kept";
    port_out(0x00B0, 0x80);
    EXPECT_EQ(1, emu.hw.speaker_sounding);
}

TEST_F(Ports, ControlBit2SwitchesTheLowAreaOnEveryWrite) {
    emu.mem.MemoryImage[0x0010] = 0xAA;
    emu.mem.InternalRam[0x0010] = 0xBB;
    struct Step {
        uint8_t value;
        uint8_t reads;
        bool writable;
    };
    const Step steps[] = {
        {0x04, 0xBB, true},   // RAM
        {0x80, 0xAA, false},  // tone on, bit 2 clear: back to ROM
        {0x44, 0xBB, true},   // bit 6 leaves the speaker, not the low area
        {0x00, 0xAA, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "write 0x" << std::hex << int(s.value));
        port_out(0x00B0, s.value);
        EXPECT_EQ(s.reads, mem_read_byte(0x0010));
        const uint8_t ram_before = emu.mem.InternalRam[0x0011];
        mem_write_byte(0x0011, static_cast<uint8_t>(ram_before + 1));
        EXPECT_EQ(s.writable, emu.mem.InternalRam[0x0011] != ram_before);
        EXPECT_EQ(0, emu.mem.MemoryImage[0x0011]) << "the ROM image is never written";
    }
}

// Each 8 KB half of the memory image and the RAM carries its own number, so a read shows
// which half a window is on.
void mark_halves() {
    for (uint32_t i = 0; i < kMemoryImageSize; ++i)
        emu.mem.MemoryImage[i] = static_cast<uint8_t>(0x80 | (i >> 13));
    for (uint32_t i = 0; i < kInternalRamSize; ++i)
        emu.mem.InternalRam[i] = static_cast<uint8_t>(0xE0 | (i >> 13));
}

TEST_F(Ports, SegmentRegistersBindBanks) {
    struct Case {
        uint16_t port;
        uint8_t bank;
        uint16_t address;  // first address of the window
        uint8_t first;     // half shown at address
        uint8_t second;    // half shown 8 KB higher (segments 1-3 only)
        bool writable;
    };
    const Case cases[] = {
        {0x00D1, 0x05, 0x4000, 0x8A, 0x8B, false},  // ROM block 5
        {0x00D1, 0x08, 0x4000, 0x80, 0x81, false},  // ROM banks repeat every 8
        {0x00D2, 0x21, 0x8000, 0xE2, 0xE3, true},   // RAM bank 1
        {0x00D2, 0x22, 0x8000, 0xE0, 0xE1, true},   // RAM banks repeat every 2
        {0x00D3, 0x49, 0xC000, 0x92, 0x93, false},  // bank2 image block 9
        {0x00D3, 0x80, 0xC000, 0x55, 0x55, false},  // nothing bound
        {0x00D0, 0x03, 0x2000, 0x85, 0, false},     // second half of ROM block 2
        {0x34D0, 0x03, 0x2000, 0x85, 0, false},     // high byte of the port ignored
        {0x00D0, 0x41, 0x2000, 0x91, 0, false},     // image byte 0x22000
        {0xFFD0, 0x21, 0x2000, 0xE1, 0, true},      // upper half of RAM bank 0
        {0x00D0, 0xC0, 0x2000, 0x55, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "port 0x" << c.port << " bank 0x" << int(c.bank));
        machine_reset();
        mark_halves();
        port_out(c.port, c.bank);

        const uint8_t segment = static_cast<uint8_t>((c.port & 0xFF) - 0xD0);
        EXPECT_EQ(c.bank, emu.mem.binding.segment_bank[segment]);
        EXPECT_EQ(c.first, mem_read_byte(c.address));
        if (segment != 0) {
            EXPECT_EQ(c.second, mem_read_byte(static_cast<uint16_t>(c.address + 0x2000)));
        }
        mem_write_byte(c.address, 0x5A);
        EXPECT_EQ(c.writable, mem_read_byte(c.address) == 0x5A);
        // The other segments stay on ROM block 0.
        for (uint8_t other = 1; other < 4; ++other) {
            if (other != segment) {
                EXPECT_EQ(0x80, mem_read_byte(static_cast<uint16_t>(other << 14)));
            }
        }
    }
}

// OUT (n),A and IN A,(n): n is the byte at PC, PC steps past it, A is the port's high byte.
struct ImmediateFixture : MachineTest {
    void place(uint16_t pc, uint8_t n, uint8_t a) {
        emu.mem.MemoryImage[pc] = n;  // the low area shows the ROM image
        emu.cpu.PC = pc;
        reg::a() = a;
        reg::f() = 0xD7;
    }
};

TEST_F(ImmediateFixture, OutNAUsesAForBothHighByteAndValue) {
    place(0x0100, 0xD0, 0x34);  // port 0x34D0, value 0x34: segment 0 on RAM
    emu.cpu.PC = main_table[0xD3](emu.cpu.PC);
    EXPECT_EQ(0x0101, emu.cpu.PC);
    EXPECT_EQ(0x34, emu.mem.binding.segment_bank[0]);
    EXPECT_EQ(0x34, reg::a());
    EXPECT_EQ(0xD7, reg::f());

    place(0x0200, 0x70, 0x21);
    emu.cpu.PC = main_table[0xD3](emu.cpu.PC);
    EXPECT_EQ(0x0201, emu.cpu.PC);
    EXPECT_EQ(0x0800, emu.hw.font_offset);
}

TEST_F(ImmediateFixture, InANReadsThePortNamedByN) {
    struct Case {
        uint8_t n;
        uint8_t a;
        uint8_t want;
    };
    emu.hw.clock_counters[0] = 150;
    const Case cases[] = {
        {0xB2, 0x00, 0xFF}, {0xB2, 0xFF, 0xFF}, {0xD0, 0x00, 0x96}, {0x12, 0x77, 0x00},
        {0xB5, 0x00, 0x07},  // the start value: all three raised
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "n 0x" << int(c.n) << " A 0x" << int(c.a));
        place(0x1FFF, c.n, c.a);
        emu.cpu.PC = main_table[0xDB](emu.cpu.PC);
        EXPECT_EQ(0x2000, emu.cpu.PC);
        EXPECT_EQ(c.want, reg::a());
        EXPECT_EQ(0xD7, reg::f()) << "no flag changes";
    }
}

TEST_F(ImmediateFixture, OutToAPortWithoutARegisterChangesNothing) {
    const HardwareState before = emu.hw;
    place(0x0300, 0x12, 0xFF);
    emu.cpu.PC = main_table[0xD3](emu.cpu.PC);
    expect_latches(before, emu.hw);
    EXPECT_TRUE(speaker_noted().empty());
}

}  // namespace
