// test_ed.cpp: the ED group: ports, 16-bit loads, interrupt registers, RRD/RLD, the block
// instructions and the codes that do nothing.
#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <string>

#include "cpu_fixture.h"
#include "hardware/ports.h"

namespace {

// Checks the ED-prefixed instructions, mostly through tables of cases that run_case carries out:
// the state before, the instruction bytes and the state expected after. Where an effect or an
// input lies in the hardware and not in the processor, a row adds one lambda to prepare it and
// another to inspect it. Behaviour that a row cannot express well has its own test, which pokes
// the opcode at 0x1000 and calls cpu_step directly: the varying result of LD A,R and the block
// instructions whose counter starts at zero. A repeating block instruction runs to its end within
// one cpu_step.
const CpuCase kSingles[] = {
    {"RETN copies IFF2 into IFF1", "IFF1=0 IFF2=1 (7000)=2345", {0xED, 0x45}, "PC=2345 SP=7002 IFF1=1"},
    {"RETI leaves IFF1 and IFF2", "IFF1=0 IFF2=1 (7000)=2345", {0xED, 0x4D}, "PC=2345 SP=7002"},
    {"IM 0", "IM=2", {0xED, 0x46}, "IM=0"},
    {"IM 1", "", {0xED, 0x56}, "IM=1"},
    {"IM 2", "", {0xED, 0x5E}, "IM=2"},
    {"LD I,A", "A=3F flags=SZHPNC", {0xED, 0x47}, "I=3F"},
    {"LD R,A", "A=3F", {0xED, 0x4F}, "R=3F"},
    {"LD A,I: P/V from IFF2, C kept", "I=80 IFF2=1 flags=HNC", {0xED, 0x57}, "A=80 flags=SPC"},
    {"LD A,I: zero with IFF2 clear", "A=11 I=00 flags=P", {0xED, 0x57}, "A=00 flags=Z"},
    {"RRD", "A=12 (4000)=34", {0xED, 0x67}, "A=14 (4000)=23 flags=P"},
    {"RLD keeps C", "A=12 (4000)=34 flags=HNC", {0xED, 0x6F}, "A=13 (4000)=42 flags=C"},
    {"RLD to zero A", "A=00 (4000)=0F", {0xED, 0x6F}, "A=00 (4000)=F0 flags=ZP"},
    {"LD (nn),BC", "", {0xED, 0x43, 0x00, 0x44}, "(4400)=0B0C"},
    {"LD DE,(nn)", "(4400)=1234", {0xED, 0x5B, 0x00, 0x44}, "DE=1234"},
    {"LD (nn),HL (ED form)", "", {0xED, 0x63, 0x00, 0x44}, "(4400)=4000"},
    {"LD HL,(nn) (ED form)", "(4400)=1234", {0xED, 0x6B, 0x00, 0x44}, "HL=1234"},
    {"LD (nn),SP", "", {0xED, 0x73, 0x00, 0x44}, "(4400)=7000"},
    {"LD SP,(nn)", "(4400)=2468", {0xED, 0x7B, 0x00, 0x44}, "SP=2468"},
    {"SBC HL,DE", "HL=1000 DE=0001 flags=C", {0xED, 0x52}, "HL=0FFE flags=HN"},
    {"ADC HL,SP", "HL=0001 SP=FFFF", {0xED, 0x7A}, "HL=0000 flags=ZHC"},
};

// Two rows traced. RRD with A=12 and memory 34 moves the digit 4 into A, giving 14, while A's old
// 2 enters memory from the top and pushes the 3 down, giving 23; 0x14 has two bits set, so P/V is
// set. SBC HL,DE with carry computes 0x1000 - 1 - 1 = 0x0FFE, which borrows out of bit 11 and so
// sets H but not C.
TEST_F(CpuTest, EdSingleOperations) {
    for (const CpuCase& c : kSingles) run_case(c);
}

// The starting values are chosen so that an operation would be seen: NEG would turn A=01 into FF,
// RETN would jump to 2345 and set IFF1, and OUT (C) would reach the font register through BC=0070.
// Each code runs from IM 1 and again from IM 2, because an IM instruction that selects the mode
// already in force would go unnoticed.
TEST_F(CpuTest, EdCodesWithoutAnOperationOnlyConsumeTwoBytes) {
    // Among them the Z80's other encodings of NEG (4C 54 ...), RETN (55 5D ...), IM (4E 66 ...)
    // and OUT (C),0 (71): they do nothing here.
    const uint8_t codes[] = {0x00, 0x3F, 0x4C, 0x4E, 0x54, 0x55, 0x5C, 0x5D, 0x64, 0x65, 0x66, 0x6C,
                             0x6D, 0x6E, 0x71, 0x74, 0x75, 0x76, 0x77, 0x7C, 0x7D, 0x7E, 0x7F, 0x80,
                             0x9F, 0xA4, 0xA7, 0xAC, 0xAF, 0xB4, 0xB7, 0xBC, 0xBF, 0xC0, 0xFF};
    // A, IFF1, SP, IM and the font register would all show an operation; the font register is
    // preset to a value no port write can give.
    for (uint8_t code : codes)
        for (const char* in : {"A=01 IM=1 IFF1=0 IFF2=1 BC=0070 (7000)=2345 flags=HN",
                               "A=01 IM=2 IFF1=0 IFF2=1 BC=0070 (7000)=2345 flags=HN"}) {
            // Kept in a named variable because the case holds only the pointer from c_str(), which
            // must stay valid until run_case returns. The code appears in decimal, so 0x4C is
            // reported as 76.
            const std::string name = "ED " + std::to_string(code) + " with " + in;
            run_case({name.c_str(), in, {0xED, code}, "", 1, [] { emu.hw.font_offset = 0x1234; },
                      [] { EXPECT_EQ(emu.hw.font_offset, 0x1234) << "a port was written"; }});
        }
}

// Since the value read varies, the test checks its range, the flags that follow from it and its
// spread, instead of one expected result.
TEST_F(CpuTest, LdARGivesPseudoRandomValuesBelow255) {
    poke(0x1000, 0xED);
    poke(0x1001, 0x5F);
    std::set<unsigned> seen;
    for (int i = 0; i < 10000; ++i) {
        // Each step leaves PC past the two opcode bytes, so it is put back for the next pass.
        reg::pc() = 0x1000;
        // Bits 0 and 1 of i run through the four combinations of IFF2 with C, H and N together.
        // For i = 3 the result must have P/V and C set, with H and N cleared although they were
        // set before.
        emu.cpu.IFF2 = static_cast<uint8_t>(i & 1);
        reg::f() = (i & 2) ? kFlagC | kFlagH | kFlagN : 0;
        flags_unpack();
        cpu_step();
        flags_pack();
        const uint8_t a = reg::a();
        // ASSERT and not EXPECT, so that a fault ends the test at once instead of being reported
        // up to 10000 times.
        ASSERT_LE(a, 254);
        seen.insert(a);
        const uint8_t f_want = static_cast<uint8_t>((a & 0x80) | (a == 0 ? kFlagZ : 0) |
                                                    (emu.cpu.IFF2 ? kFlagPV : 0) | ((i & 2) ? kFlagC : 0));
        ASSERT_EQ(reg::f(), f_want) << "A=" << +a;
        // The test never writes R, so 0x5A is the value the fixture left there.
        ASSERT_EQ(emu.cpu.R, 0x5A) << "LD A,R does not touch R";
    }
    // A loose bound, far below the 255 possible values, so that it catches a stuck or briefly
    // cycling generator without depending on the exact sequence.
    EXPECT_GT(seen.size(), 100u) << "the values should spread over the range";
}

// Ports: 0xB2 (the keyboard) reads 0xFF, an unused port reads 0, 0xD0 reads the low byte of the
// first clock counter (set by `setup`), 0x70 is the font register.
const CpuCase kInOut[] = {
    {"IN B,(C) from the keyboard port: P/V from parity, C kept", "BC=00B2 flags=HNC", {0xED, 0x40},
     "B=FF flags=SPC"},
    {"IN C,(C) with B=FF selects the same port", "BC=FFB2", {0xED, 0x48}, "C=FF flags=SP"},
    {"IN D,(C) of zero", "BC=0012 flags=SHN", {0xED, 0x50}, "D=00 flags=ZP"},
    {"IN E,(C) of an odd-parity byte", "BC=00D0 flags=P", {0xED, 0x58}, "E=29 flags=-", 1,
     [] { emu.hw.clock_counters[0] = 0x0129; }},
    {"IN A,(C) of a negative even-parity byte", "BC=00D0", {0xED, 0x78}, "A=C3 flags=SP", 1,
     [] { emu.hw.clock_counters[0] = 0x00C3; }},
    {"IN H,(C)", "BC=00D0", {0xED, 0x60}, "H=01 flags=-", 1, [] { emu.hw.clock_counters[0] = 0x0001; }},
    {"IN L,(C)", "BC=00D0", {0xED, 0x68}, "L=80 flags=S", 1, [] { emu.hw.clock_counters[0] = 0x0080; }},
    {"IN F,(C) of FF: bits 5 and 3 from the byte, H and N cleared", "BC=00B2", {0xED, 0x70}, "F=AD"},
    {"IN F,(C) of zero", "BC=0012 flags=SHNC", {0xED, 0x70}, "flags=ZP"},
    {"IN F,(C) of 29: C and bits 5 and 3 from the byte, odd parity", "BC=00D0", {0xED, 0x70}, "F=29", 1,
     [] { emu.hw.clock_counters[0] = 0x0029; }},
    {"IN F,(C) of 12: H and N of the byte cleared, even parity", "BC=00D0", {0xED, 0x70}, "F=04", 1,
     [] { emu.hw.clock_counters[0] = 0x0012; }},
    {"OUT (C),A to the font register", "A=21 BC=0070", {0xED, 0x79}, "", 1, nullptr,
     [] { EXPECT_EQ(emu.hw.font_offset, 0x0800); }},
    {"OUT (C),E", "BC=0070 DE=0003", {0xED, 0x59}, "", 1, nullptr,
     [] { EXPECT_EQ(emu.hw.font_offset, 0x1800); }},
    {"OUT (C),B sends B to port BC", "BC=34D2", {0xED, 0x41}, "", 1, nullptr,
     [] { EXPECT_EQ(emu.mem.binding.segment_bank[2], 0x34); }},
    {"OUT (C),IXH under DD", "BC=0070 IX=0300", {0xDD, 0xED, 0x61}, "", 1, nullptr,
     [] { EXPECT_EQ(emu.hw.font_offset, 0x1800); }},
    {"OUT (n),A", "A=21", {0xD3, 0x70}, "", 1, nullptr, [] { EXPECT_EQ(emu.hw.font_offset, 0x0800); }},
    {"IN A,(n) changes no flag", "A=00 flags=Z", {0xDB, 0xB2}, "A=FF"},
};

// The rows also show how the hardware treats the bytes. Writing 03 to the font register gives
// offset 0x1800 and writing 21 gives 0x0800, so bit 5 of the value does not count. For IN F,(C)
// the byte FF yields AD: S, P/V, C and bits 5 and 3 are set, Z is clear because the byte is not
// zero, and H and N are cleared.
TEST_F(CpuTest, InputAndOutput) {
    for (const CpuCase& c : kInOut) run_case(c);
}

const CpuCase kBlock[] = {
    {"LDI", "HL=4100 DE=4200 BC=0002 (4100)=5A flags=SZC", {0xED, 0xA0},
     "HL=4101 DE=4201 BC=0001 (4200)=5A flags=SZPC"},
    {"LDI down to zero clears P/V", "HL=4100 DE=4200 BC=0001 (4100)=5A flags=HPN", {0xED, 0xA0},
     "HL=4101 DE=4201 BC=0000 (4200)=5A flags=-"},
    {"LDD", "HL=4100 DE=4200 BC=0002 (4100)=5A", {0xED, 0xA8}, "HL=40FF DE=41FF BC=0001 (4200)=5A flags=P"},
    {"LDIR with BC=3", "HL=4100 DE=4200 BC=0003 (4100)=11 (4101)=22 (4102)=33 flags=SZHPNC", {0xED, 0xB0},
     "HL=4103 DE=4203 BC=0000 (4200)=11 (4201)=22 (4202)=33 flags=SZC"},
    {"LDIR overlapping by one fills", "HL=4100 DE=4101 BC=0004 (4100)=77", {0xED, 0xB0},
     "HL=4104 DE=4105 BC=0000 (4101)=77 (4102)=77 (4103)=77 (4104)=77"},
    {"LDDR", "HL=4102 DE=4202 BC=0003 (4100)=11 (4101)=22 (4102)=33", {0xED, 0xB8},
     "HL=40FF DE=41FF BC=0000 (4200)=11 (4201)=22 (4202)=33"},
    {"LDIR into ROM: writes dropped, counters run", "HL=4100 DE=8000 BC=0002 (4100)=11", {0xED, 0xB0},
     "HL=4102 DE=8002 BC=0000"},
    {"CPI match keeps C", "A=22 HL=4100 BC=0002 (4100)=22 flags=C", {0xED, 0xA1}, "HL=4101 BC=0001 flags=ZPNC"},
    {"CPI below: C stays clear", "A=10 HL=4100 BC=0001 (4100)=20", {0xED, 0xA1}, "HL=4101 BC=0000 flags=SN"},
    {"CPD keeps C set", "A=22 HL=4100 BC=0002 (4100)=23 flags=C", {0xED, 0xA9}, "HL=40FF BC=0001 flags=SHPNC"},
    {"CPIR stops at the match", "A=22 HL=4100 BC=0005 (4100)=11 (4101)=22 (4102)=22", {0xED, 0xB1},
     "HL=4102 BC=0003 flags=ZPN"},
    {"CPIR keeps C", "A=22 HL=4100 BC=0005 (4101)=22 flags=C", {0xED, 0xB1}, "HL=4102 BC=0003 flags=ZPNC"},
    {"CPIR running out", "A=99 HL=4100 BC=0003", {0xED, 0xB1}, "HL=4103 BC=0000 flags=SN"},
    {"CPIR matching the last byte", "A=00 HL=4100 BC=0002 (4100)=01", {0xED, 0xB1}, "HL=4102 BC=0000 flags=ZN"},
    {"CPDR", "A=22 HL=4102 BC=0005 (4101)=22", {0xED, 0xB9}, "HL=4100 BC=0003 flags=ZPN"},
    {"INI with B=1", "HL=4100 BC=01B2", {0xED, 0xA2}, "B=00 HL=4101 (4100)=FF flags=ZN"},
    {"INI keeps S, H, P/V and C", "HL=4100 BC=02B2 flags=SHPC", {0xED, 0xA2}, "B=01 HL=4101 (4100)=FF flags=SHPNC"},
    {"IND", "HL=4100 BC=02B2", {0xED, 0xAA}, "B=01 HL=40FF (4100)=FF flags=N"},
    {"INIR", "HL=4100 BC=03B2", {0xED, 0xB2}, "B=00 HL=4103 (4100)=FF (4101)=FF (4102)=FF flags=ZN"},
    {"INDR", "HL=4102 BC=02B2", {0xED, 0xBA}, "B=00 HL=4100 (4101)=FF (4102)=FF flags=ZN"},
    {"OUTI", "HL=4100 BC=0170 (4100)=03", {0xED, 0xA3}, "B=00 HL=4101 flags=ZN", 1, nullptr,
     [] { EXPECT_EQ(emu.hw.font_offset, 0x1800); }},
    {"OUTD", "HL=4100 BC=0270 (4100)=05", {0xED, 0xAB}, "B=01 HL=40FF flags=N", 1, nullptr,
     [] { EXPECT_EQ(emu.hw.font_offset, 0x2800); }},
    {"OTIR: the bytes go out in order", "HL=4100 BC=0270 (4100)=01 (4101)=02", {0xED, 0xB3},
     "B=00 HL=4102 flags=ZN", 1, nullptr, [] { EXPECT_EQ(emu.hw.font_offset, 0x1000); }},
    {"OTDR", "HL=4101 BC=0270 (4100)=01 (4101)=02", {0xED, 0xBB}, "B=00 HL=40FF flags=ZN", 1, nullptr,
     [] { EXPECT_EQ(emu.hw.font_offset, 0x0800); }},
};

// Several rows depend on the order of the passes. In the overlapping LDIR each pass reads the byte
// the previous one wrote, so 77 spreads from 4100 up to 4104. OTIR and OTDR send the same two
// bytes to a register that keeps the last: 02 last leaves 0x1000, 01 last leaves 0x0800. CPIR
// stopping with BC=0003 has P/V set because the count has not run out.
TEST_F(CpuTest, BlockInstructions) {
    for (const CpuCase& c : kBlock) run_case(c);
}

TEST_F(CpuTest, LdirWithBcZeroCopies65536Bytes) {
    // From 8000 (ROM block 0, also at C000) to 0000: the first 32768 passes fill the RAM with
    // two copies of the block, the other 32768 copy RAM onto ROM and are dropped.
    for (uint32_t i = 0; i < 0x4000; ++i) emu.mem.MemoryImage[i] = static_cast<uint8_t>((i * 7) ^ (i >> 8));
    poke(0x1000, 0xED);
    poke(0x1001, 0xB0);
    emu.cpu.HL = 0x8000;
    emu.cpu.DE = 0x0000;
    emu.cpu.BC = 0x0000;
    // Every flag starts set, so the check below sees both the ones LDIR clears and the ones it
    // must keep; with H, P/V and N removed, 0xE9 remains.
    reg::f() = 0xFF;
    flags_unpack();
    cpu_step();
    flags_pack();
    // After 65536 passes all three 16-bit registers have gone round once and are back at their
    // starting values, so only the memory check shows that anything was copied.
    EXPECT_EQ(emu.cpu.BC, 0x0000);
    EXPECT_EQ(emu.cpu.HL, 0x8000);
    EXPECT_EQ(emu.cpu.DE, 0x0000);
    EXPECT_EQ(emu.cpu.PC, 0x1002);
    EXPECT_EQ(reg::f(), 0xFF & ~(kFlagH | kFlagPV | kFlagN));
    int wrong = 0;
    // The copy also overwrites the two opcode bytes at 0x1000, and they are expected to hold ROM
    // data like the rest. The instruction therefore must not be fetched again between passes.
    // Masking with 0x3FFF maps both halves of RAM to the same 16K block: RAM 0x5234 is compared
    // with image byte 0x1234.
    for (uint32_t i = 0; i < kInternalRamSize; ++i)
        if (emu.mem.InternalRam[i] != emu.mem.MemoryImage[i & 0x3FFF]) ++wrong;
    EXPECT_EQ(wrong, 0) << "RAM bytes that are not the copied ROM block";
}

// B is decremented before it is tested, so a start of 0 means 256 passes. B comes back to 0 and C
// still holds the port number, which is why BC reads 00B2 again, while HL has advanced by 0x100.
TEST_F(CpuTest, InirWithBZeroRuns256Passes) {
    poke(0x1000, 0xED);
    poke(0x1001, 0xB2);
    emu.cpu.HL = 0x4100;
    emu.cpu.BC = 0x00B2;
    cpu_step();
    EXPECT_EQ(emu.cpu.BC, 0x00B2);
    EXPECT_EQ(emu.cpu.HL, 0x4200);
    for (uint32_t a = 0x4100; a < 0x4200; ++a) ASSERT_EQ(emu.mem.InternalRam[a], 0xFF) << a;
    // The bytes on either side of the block must still be zero, which shows that the passes
    // neither overran the end nor began too early. This relies on the fixture handing over cleared
    // RAM.
    EXPECT_EQ(emu.mem.InternalRam[0x4200], 0x00);
    EXPECT_EQ(emu.mem.InternalRam[0x40FF], 0x00);
}

}  // namespace
