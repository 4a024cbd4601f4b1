// accesses_test.cpp: the memory each instruction touched, as the watchpoints see it, checked
// against the processor running the instruction.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "frame/machine.h"
#include "monitor/accesses.h"
#include "testkit/flat_ram.h"

namespace {

// Runs one Z80 instruction at a time on the emulated machine and checks the list of memory
// accesses worked out for it from its bytes and the registers before and after. The table test
// sets up memory and registers, keeps a copy of the registers, steps the processor once and
// compares the list, turned to text, with the expected string. Two further tests need no
// processor: one hands over made-up register states to show an interrupt's push, the other checks
// where a run of accesses first meets a watched address range.
struct Case {
    const char* name;
    std::vector<uint8_t> bytes;   // at 4000h
    uint16_t hl, de, bc, sp, ix; // before; A = 0x41, flags from F = 0x00 unless zero_flag
    bool zero_flag;
    const char* expected;         // each access as "R 1234x2+" (count, direction), space-separated
};

// Joins the accesses in list order, with a space before each one but the first, so an empty list
// gives the empty string that the untaken "call z" expects. The address is printed in hex and the
// count in decimal: three bytes read downwards from 5002h become "R 5002x3-".
std::string describe(const AccessList& list) {
    std::string text;
    for (int i = 0; i < list.count; ++i) {
        const MemoryAccess& a = list.access[i];
        char one[32];
        std::snprintf(one, sizeof one, "%s%c %04Xx%u%c", text.empty() ? "" : " ", a.write ? 'W' : 'R',
                      a.first, a.count, a.step > 0 ? '+' : '-');
        text += one;
    }
    return text;
}

TEST(MonitorAccesses, EachInstructionsMemoryAsItRan) {
    // The address in an expected string is where the run starts, not always its lowest byte: LDDR
    // from 5002h covers 5002h, 5001h and 5000h. A push with SP at 7000h is given as 6FFEh going
    // up, the address SP ends on.
    const Case cases[] = {
        {"ld a,b", {0x78}, 0x5000, 0, 0, 0x7000, 0, false, ""},
        {"ld (hl),a", {0x77}, 0x5000, 0, 0, 0x7000, 0, false, "W 5000x1+"},
        {"ld a,(bc)", {0x0A}, 0, 0, 0x5123, 0x7000, 0, false, "R 5123x1+"},
        {"add a,(hl)", {0x86}, 0x5000, 0, 0, 0x7000, 0, false, "R 5000x1+"},
        {"inc (hl)", {0x34}, 0x5000, 0, 0, 0x7000, 0, false, "R 5000x1+ W 5000x1+"},
        {"ld (5555h),hl", {0x22, 0x55, 0x55}, 0x1234, 0, 0, 0x7000, 0, false, "W 5555x2+"},
        {"ld a,(5555h)", {0x3A, 0x55, 0x55}, 0, 0, 0, 0x7000, 0, false, "R 5555x1+"},
        {"inc (ix-2)", {0xDD, 0x34, 0xFE}, 0, 0, 0, 0x7000, 0x5002, false, "R 5000x1+ W 5000x1+"},
        {"ld (ix+5),12h", {0xDD, 0x36, 0x05, 0x12}, 0, 0, 0, 0x7000, 0x5000, false, "W 5005x1+"},
        {"ld (5555h),ix", {0xDD, 0x22, 0x55, 0x55}, 0, 0, 0, 0x7000, 0x1234, false, "W 5555x2+"},
        {"bit 0,(hl)", {0xCB, 0x46}, 0x5000, 0, 0, 0x7000, 0, false, "R 5000x1+"},  // no write
        {"set 1,(ix+3)", {0xDD, 0xCB, 0x03, 0xCE}, 0, 0, 0, 0x7000, 0x5000, false, "R 5003x1+ W 5003x1+"},
        {"rld", {0xED, 0x6F}, 0x5000, 0, 0, 0x7000, 0, false, "R 5000x1+ W 5000x1+"},
        {"ld (5555h),de", {0xED, 0x53, 0x55, 0x55}, 0, 0x1234, 0, 0x7000, 0, false, "W 5555x2+"},
        {"push bc", {0xC5}, 0, 0, 0x1234, 0x7000, 0, false, "W 6FFEx2+"},
        {"pop de", {0xD1}, 0, 0, 0, 0x7000, 0, false, "R 7000x2+"},
        {"ex (sp),hl", {0xE3}, 0x1234, 0, 0, 0x7000, 0, false, "R 7000x2+ W 7000x2+"},
        {"call 4100h", {0xCD, 0x00, 0x41}, 0, 0, 0, 0x7000, 0, false, "W 6FFEx2+"},
        {"call z,4100h (not taken)", {0xCC, 0x00, 0x41}, 0, 0, 0, 0x7000, 0, false, ""},
        {"call z,4100h (taken)", {0xCC, 0x00, 0x41}, 0, 0, 0, 0x7000, 0, true, "W 6FFEx2+"},
        {"rst 10h", {0xD7}, 0, 0, 0, 0x7000, 0, false, "W 6FFEx2+"},
        {"ret", {0xC9}, 0, 0, 0, 0x7000, 0, false, "R 7000x2+"},
        {"ret z (not taken)", {0xC8}, 0, 0, 0, 0x7000, 0, false, ""},
        {"reti", {0xED, 0x4D}, 0, 0, 0, 0x7000, 0, false, "R 7000x2+"},
        {"ldir", {0xED, 0xB0}, 0x5000, 0x6000, 3, 0x7000, 0, false, "R 5000x3+ W 6000x3+"},
        {"lddr", {0xED, 0xB8}, 0x5002, 0x6002, 3, 0x7000, 0, false, "R 5002x3- W 6002x3-"},
        {"ldi", {0xED, 0xA0}, 0x5000, 0x6000, 3, 0x7000, 0, false, "R 5000x1+ W 6000x1+"},
        // 41h ('A') is the third byte from 5000h: CPIR stops after reading it.
        {"cpir", {0xED, 0xB1}, 0x5000, 0, 0x10, 0x7000, 0, false, "R 5000x3+"},
        // Behind DD the ED instructions take IX for HL.
        {"ldi behind a prefix: from IX", {0xDD, 0xED, 0xA0}, 0x1111, 0x6000, 1, 0x7000, 0x5000, false,
         "R 5000x1+ W 6000x1+"},
        {"rld behind a prefix: at IX", {0xDD, 0xED, 0x6F}, 0x1111, 0, 0, 0x7000, 0x5000, false,
         "R 5000x1+ W 5000x1+"},
        {"ret behind a prefix", {0xDD, 0xC9}, 0, 0, 0, 0x7000, 0, false, "R 7000x2+"},
        {"a prefix before a prefix touches nothing", {0xDD, 0xDD, 0x34, 0x00}, 0x5000, 0, 0, 0x7000,
         0x5000, false, ""},
    };
    for (const Case& c : cases) {
        machine_reset();
        // Comes after the reset and before the first write, since the instruction at 4000h, the
        // data from 5000h and the stack below 7000h must all be writable.
        use_ram(kRamEverywhere);
        for (std::size_t i = 0; i < c.bytes.size(); ++i)
            mem_write_byte(static_cast<uint16_t>(0x4000 + i), c.bytes[i]);
        // Equal to A, so CPIR finds its match here and stops after three bytes although BC would
        // allow sixteen.
        mem_write_byte(0x5002, 0x41);
        RegisterFile& r = emu.cpu;
        r.PC = 0x4000;
        r.HL = c.hl;
        r.DE = c.de;
        r.BC = c.bc;
        r.SP = c.sp;
        r.IX = c.ix;
        // A is 41h in both; F is 40h or 00h, and bit 6 is the Z flag that decides whether "call z"
        // and "ret z" are taken.
        r.AF = c.zero_flag ? 0x4140 : 0x4100;
        // Must follow the write to AF, so that the flags unpacked are those of this case.
        flags_unpack();
        uint8_t bytes[4];
        // Four bytes hold the longest instruction in the table, "set 1,(ix+3)"; shorter ones are
        // followed by whatever lies behind them in memory.
        for (int i = 0; i < 4; ++i) bytes[i] = mem_read_byte(static_cast<uint16_t>(0x4000 + i));
        // A copy, because r refers to the live registers and cpu_step changes them; after the step
        // r itself serves as the state afterwards.
        const RegisterFile before = r;
        cpu_step();
        EXPECT_EQ(describe(instruction_accesses(bytes, before, r)), c.expected) << c.name;
    }
}

TEST(MonitorAccesses, AnInterruptInThePassAddsItsPush) {
    RegisterFile before{};
    before.SP = 0x7000;
    // Interrupts go from enabled to disabled while PC lands on 0038h, as when a Z80 accepts an
    // interrupt in mode 1.
    before.IFF1 = 1;
    RegisterFile after = before;
    after.PC = 0x0038;
    after.IFF1 = 0;
    after.SP = 0x6FFC;  // the instruction's own push, then the interrupt's
    const uint8_t push_bc[4] = {0xC5, 0, 0, 0};
    // SP fell by four: PUSH BC accounts for the two bytes at 6FFEh, the interrupt's return address
    // for the two at 6FFCh, listed in the order they happened.
    EXPECT_EQ(describe(instruction_accesses(push_bc, before, after)), "W 6FFEx2+ W 6FFCx2+");
}

TEST(MonitorAccesses, RunsMeetWatchedRangesWithTheFirstAddressInTheirOrder) {
    struct Meet {
        MemoryAccess access;
        uint16_t address;
        uint32_t length;
        bool meets;
        // The first address inside the range in the order the run visits them, not the lowest one;
        // the 0 in the row that does not meet is only a filler.
        uint16_t hit;
    };
    // The range 4FFFh-5000h is reached by the downward run only at its last byte, 5000h, while
    // 5001h-5008h is already met at its first, 5002h. The last row's count of 10000h covers the
    // whole address space, so it would not fit in 16 bits.
    const Meet cases[] = {
        {{0x5000, 3, 1, true}, 0x5002, 1, true, 0x5002},
        {{0x5000, 3, 1, true}, 0x4FFF, 4, true, 0x5000},
        {{0x5000, 3, 1, true}, 0x5003, 1, false, 0},
        {{0x5002, 3, -1, true}, 0x4FFF, 2, true, 0x5000},  // going down: 5002, 5001, 5000
        {{0x5002, 3, -1, true}, 0x5001, 8, true, 0x5002},
        {{0xFFFF, 2, 1, false}, 0x0000, 1, true, 0x0000},  // a word across the top wraps
        {{0x0000, 0x10000, 1, true}, 0x8000, 1, true, 0x8000},
    };
    for (const Meet& m : cases) {
        uint16_t hit = 0;
        EXPECT_EQ(access_meets(m.access, m.address, m.length, hit), m.meets) << m.address;
        // After a miss only the return value is checked, so the test sets no rule for what hit
        // then holds.
        if (m.meets) {
            EXPECT_EQ(hit, m.hit) << m.address;
        }
    }
}

}  // namespace
