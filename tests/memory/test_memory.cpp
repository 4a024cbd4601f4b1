// test_memory.cpp: segment binding, the low area and the four access operations.
//
// Every image and RAM byte is filled with a value that depends on where it lives, so a read
// through a window tells which host byte it came from.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "memory/memory.h"

namespace {

// A byte that differs between blocks and halves at the same offset (a multiplicative hash).
uint8_t image_pattern(uint32_t i) { return static_cast<uint8_t>((i * 2654435761u) >> 24); }
uint8_t ram_pattern(uint32_t i) { return static_cast<uint8_t>(((i + 0x9E37u) * 40503u) >> 8); }

class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        memory_init();
        for (uint32_t i = 0; i < kMemoryImageSize; ++i) emu.mem.MemoryImage[i] = image_pattern(i);
        for (uint32_t i = 0; i < kInternalRamSize; ++i) emu.mem.InternalRam[i] = ram_pattern(i);
    }
};

// Where a window of the Z80 address space is expected to read from.
enum class Source { Image, Ram, None };
struct Window {
    Source source;
    uint32_t offset;  // byte offset in MemoryImage or InternalRam
};

// Check that `length` bytes from Z80 address `base` read exactly the bytes of `w`, and that a
// write lands there only when the window is RAM. Every byte of the window is compared, so a
// window off by one block or half shows.
void expect_window(uint16_t base, uint32_t length, Window w) {
    for (uint32_t i = 0; i < length; ++i) {
        const uint16_t address = static_cast<uint16_t>(base + i);
        uint8_t expected = kUnboundByte;
        if (w.source == Source::Image) expected = emu.mem.MemoryImage[w.offset + i];
        if (w.source == Source::Ram) expected = emu.mem.InternalRam[w.offset + i];
        ASSERT_EQ(mem_read_byte(address), expected) << "address " << std::hex << address;
    }
    // One write at each end and one in the middle.
    for (uint32_t i : {0u, length / 2 + 1, length - 1}) {
        const uint16_t address = static_cast<uint16_t>(base + i);
        const uint8_t before = mem_read_byte(address);
        const uint8_t value = static_cast<uint8_t>(~before);
        std::vector<uint8_t> image(emu.mem.MemoryImage, emu.mem.MemoryImage + kMemoryImageSize);
        std::vector<uint8_t> ram(emu.mem.InternalRam, emu.mem.InternalRam + kInternalRamSize);
        mem_write_byte(address, value);
        if (w.source == Source::Ram) {
            EXPECT_EQ(mem_read_byte(address), value) << "address " << std::hex << address;
            EXPECT_EQ(emu.mem.InternalRam[w.offset + i], value);
            ram[w.offset + i] = value;
        } else {
            EXPECT_EQ(mem_read_byte(address), before) << "write not dropped at " << std::hex
                                                      << address;
        }
        EXPECT_EQ(0, std::memcmp(image.data(), emu.mem.MemoryImage, kMemoryImageSize))
            << "the memory image was written through " << std::hex << address;
        EXPECT_EQ(0, std::memcmp(ram.data(), emu.mem.InternalRam, kInternalRamSize))
            << "RAM changed outside the window through " << std::hex << address;
    }
}

TEST_F(MemoryTest, PowerOnEverySegmentShowsImageBlockZeroAndNothingIsWritable) {
    // SetUp ran memory_init and only filled the bytes, so the windows keep their power-on aim.
    expect_window(0x0000, 0x2000, {Source::Image, 0x0000});
    expect_window(0x2000, 0x2000, {Source::Image, 0x0000});  // segment 0: first half of block 0
    expect_window(0x4000, 0x4000, {Source::Image, 0x0000});
    expect_window(0x8000, 0x4000, {Source::Image, 0x0000});
    expect_window(0xC000, 0x4000, {Source::Image, 0x0000});
    for (int s = 0; s < 4; ++s) EXPECT_EQ(emu.mem.binding.segment_bank[s], 0);
    EXPECT_FALSE(emu.mem.binding.low_area_writable);
}

TEST_F(MemoryTest, MemoryInitClearsRam) {
    memory_init();
    for (uint32_t i = 0; i < kInternalRamSize; ++i) ASSERT_EQ(emu.mem.InternalRam[i], 0) << i;
}

struct BindCase {
    const char* why;
    uint8_t segment;
    uint8_t bank;
    Window window;
};

// Segments 1-3: 16 KB windows. ROM and bank2 blocks repeat every 8 banks, RAM every 2.
const BindCase kSegmentCases[] = {
    {"ROM block 0", 1, 0x00, {Source::Image, 0x00000}},
    {"ROM block 7 (font area)", 1, 0x07, {Source::Image, 0x1C000}},
    {"ROM repeats every 8 banks", 1, 0x08, {Source::Image, 0x00000}},
    {"top ROM number", 1, 0x1F, {Source::Image, 0x1C000}},
    {"RAM bank 0", 1, 0x20, {Source::Ram, 0x0000}},
    {"RAM bank 1", 1, 0x21, {Source::Ram, 0x4000}},
    {"RAM repeats every 2 banks", 1, 0x22, {Source::Ram, 0x0000}},
    {"top RAM number", 1, 0x3F, {Source::Ram, 0x4000}},
    {"bank2 block 0", 1, 0x40, {Source::Image, 0x20000}},
    {"bank2 block 1", 1, 0x41, {Source::Image, 0x24000}},
    {"bank2 repeats every 8 banks", 1, 0x49, {Source::Image, 0x24000}},
    {"top bank2 number", 1, 0x7F, {Source::Image, 0x3C000}},
    {"first unbound number", 1, 0x80, {Source::None, 0}},
    {"last unbound number", 1, 0xFF, {Source::None, 0}},
    {"segment 2 on ROM block 5", 2, 0x05, {Source::Image, 0x14000}},
    {"segment 2 unbound", 2, 0x80, {Source::None, 0}},
    {"segment 2 on RAM bank 1", 2, 0x23, {Source::Ram, 0x4000}},
    {"segment 3 on RAM bank 0", 3, 0x22, {Source::Ram, 0x0000}},
    {"segment 3 on bank2 block 7", 3, 0x47, {Source::Image, 0x3C000}},
    {"segment 3 unbound", 3, 0xC3, {Source::None, 0}},
};

TEST_F(MemoryTest, SegmentsOneToThreeShowTheBoundBank) {
    for (const BindCase& c : kSegmentCases) {
        SCOPED_TRACE(c.why);
        SetUp();
        bind_segment(c.segment, c.bank);
        EXPECT_EQ(emu.mem.binding.segment_bank[c.segment], c.bank);
        expect_window(static_cast<uint16_t>(c.segment * 0x4000), 0x4000, c.window);
        // The other segments keep their power-on view.
        for (uint8_t s = 1; s < 4; ++s)
            if (s != c.segment) expect_window(static_cast<uint16_t>(s * 0x4000), 0x4000,
                                              {Source::Image, 0});
    }
}

// Segment 0: only 0x2000-0x3FFF follows the register, showing half a bank; bit 0 of the bank
// number picks the half, the rest an even block.
const BindCase kSegmentZeroCases[] = {
    {"ROM block 0, first half", 0, 0x00, {Source::Image, 0x00000}},
    {"ROM block 0, second half", 0, 0x01, {Source::Image, 0x02000}},
    {"bank 3 is block 2's second half, not block 3", 0, 0x03, {Source::Image, 0x0A000}},
    {"ROM block 6, second half", 0, 0x07, {Source::Image, 0x1A000}},
    {"ROM numbers repeat every 8", 0, 0x1E, {Source::Image, 0x18000}},
    {"RAM bank 0, first half", 0, 0x20, {Source::Ram, 0x0000}},
    {"RAM bank 0, second half", 0, 0x21, {Source::Ram, 0x2000}},
    {"0x22 shows RAM bank 0 as 0x20 does", 0, 0x22, {Source::Ram, 0x0000}},
    {"0x23 shows RAM bank 0 as 0x21 does", 0, 0x23, {Source::Ram, 0x2000}},
    {"0x3E shows RAM bank 0 as 0x20 does", 0, 0x3E, {Source::Ram, 0x0000}},
    {"0x3F shows RAM bank 0 as 0x21 does", 0, 0x3F, {Source::Ram, 0x2000}},
    {"bank2 block 0, second half", 0, 0x41, {Source::Image, 0x22000}},
    {"bank2 block 6, second half", 0, 0x47, {Source::Image, 0x3A000}},
    {"unbound", 0, 0x80, {Source::None, 0}},
};

TEST_F(MemoryTest, SegmentZeroUpperHalfShowsHalfABank) {
    for (const BindCase& c : kSegmentZeroCases) {
        SCOPED_TRACE(c.why);
        SetUp();
        bind_segment(0, c.bank);
        EXPECT_EQ(emu.mem.binding.segment_bank[0], c.bank);
        expect_window(0x2000, 0x2000, c.window);
        expect_window(0x0000, 0x2000, {Source::Image, 0});  // the low area does not follow
    }
}

TEST_F(MemoryTest, RamNumbersAboveTheTwoBanksAlwaysMeanRamInSegmentZero) {
    // 0x22.. must not keep an earlier window: bind ROM first, then a mirrored RAM number.
    for (unsigned bank = 0x20; bank < 0x40; ++bank) {
        SetUp();
        bind_segment(0, 0x05);
        bind_segment(0, static_cast<uint8_t>(bank));
        expect_window(0x2000, 0x2000, {Source::Ram, (bank & 1u) * 0x2000});
    }
}

TEST_F(MemoryTest, LowAreaSwitchesBetweenRomAndWritableRam) {
    bind_segment(1, 0x20);
    select_low_area(true);
    EXPECT_TRUE(emu.mem.binding.low_area_writable);
    expect_window(0x0000, 0x2000, {Source::Ram, 0x0000});
    mem_write_byte(0x0010, 0xA7);
    EXPECT_EQ(mem_read_byte(0x4010), 0xA7);  // the same RAM byte through segment 1

    select_low_area(false);
    EXPECT_FALSE(emu.mem.binding.low_area_writable);
    expect_window(0x0000, 0x2000, {Source::Image, 0x0000});
    mem_write_byte(0x0010, 0x3C);
    EXPECT_EQ(mem_read_byte(0x0010), image_pattern(0x0010));
    EXPECT_EQ(mem_read_byte(0x4010), 0xA7);

    // Switching back shows the RAM as it was left.
    select_low_area(true);
    EXPECT_EQ(mem_read_byte(0x0010), 0xA7);
}

TEST_F(MemoryTest, TheLowAreaSwitchLeavesTheUpperHalfAlone) {
    bind_segment(0, 0x41);
    select_low_area(true);
    expect_window(0x2000, 0x2000, {Source::Image, 0x22000});
    select_low_area(false);
    expect_window(0x2000, 0x2000, {Source::Image, 0x22000});
}

TEST_F(MemoryTest, MirroredRamBanksShareTheirBytes) {
    bind_segment(1, 0x20);
    bind_segment(3, 0x22);
    mem_write_byte(0x4123, 0x99);
    EXPECT_EQ(mem_read_byte(0xC123), 0x99);
    // Segment 0's upper half with 0x21 is the second half of the same bank.
    bind_segment(0, 0x21);
    mem_write_byte(0x3FFF, 0x5A);
    EXPECT_EQ(mem_read_byte(0x7FFF), 0x5A);
    EXPECT_EQ(mem_read_byte(0xFFFF), 0x5A);
}

TEST_F(MemoryTest, RamKeepsItsBytesWhileUnbound) {
    bind_segment(2, 0x21);
    mem_write_byte(0x8000, 0x42);
    bind_segment(2, 0x80);
    EXPECT_EQ(mem_read_byte(0x8000), kUnboundByte);
    mem_write_byte(0x8000, 0x11);  // dropped
    bind_segment(2, 0x21);
    EXPECT_EQ(mem_read_byte(0x8000), 0x42);
}

TEST_F(MemoryTest, WordsAreLittleEndianAndEachByteIsCheckedOnItsOwn) {
    bind_segment(1, 0x21);  // RAM
    bind_segment(2, 0x00);  // ROM
    const uint8_t rom_8000 = mem_read_byte(0x8000);
    mem_write_word(0x7FFF, 0x1234);
    EXPECT_EQ(mem_read_byte(0x7FFF), 0x34);
    EXPECT_EQ(mem_read_byte(0x8000), rom_8000);  // the high byte fell on ROM

    mem_write_word(0x4100, 0xBEEF);
    EXPECT_EQ(emu.mem.InternalRam[0x4100], 0xEF);
    EXPECT_EQ(emu.mem.InternalRam[0x4101], 0xBE);
    EXPECT_EQ(mem_read_word(0x4100), 0xBEEF);
}

TEST_F(MemoryTest, WordAccessWrapsAtTheTopOfTheAddressSpace) {
    select_low_area(true);
    bind_segment(3, 0x21);
    mem_write_word(0xFFFF, 0xA1B2);
    EXPECT_EQ(emu.mem.InternalRam[0x7FFF], 0xB2);  // 0xFFFF in RAM bank 1
    EXPECT_EQ(emu.mem.InternalRam[0x0000], 0xA1);  // 0x0000 in the low area
    EXPECT_EQ(mem_read_word(0xFFFF), 0xA1B2);

    // With the low area on ROM the high byte comes from the ROM image.
    select_low_area(false);
    EXPECT_EQ(mem_read_word(0xFFFF), 0xB2 | image_pattern(0) << 8);
}

TEST_F(MemoryTest, BindingASegmentAboveThreeChangesNothing) {
    bind_segment(1, 0x21);
    const SegmentBinding before = emu.mem.binding;
    bind_segment(4, 0x20);
    bind_segment(0xFF, 0x00);

    EXPECT_EQ(0, std::memcmp(&before, &emu.mem.binding, sizeof before));
    expect_window(0x4000, 0x4000, {Source::Ram, 0x4000});
}

}  // namespace
