// test_registers.cpp: register byte layout, packing the six flags into F, start-up state.
#include <gtest/gtest.h>

#include "cpu_fixture.h"

namespace {

// Writes through the word and reads through the bytes, then the reverse, to show that both names
// reach the same storage in the right order.
TEST_F(CpuTest, ByteReferencesAreTheHalvesOfTheirPairs) {
    // The members are references, so a row stands for the live registers and not for copies taken
    // when the table was built.
    struct Pair {
        const char* name;
        uint16_t& word;
        uint8_t& high;
        uint8_t& low;
    };
    const Pair pairs[] = {
        {"AF", reg::af(), reg::a(), reg::f()},
        {"BC", reg::bc(), reg::b(), reg::c()},
        {"DE", reg::de(), reg::d(), reg::e()},
        {"HL", reg::hl(), reg::h(), reg::l()},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        p.word = 0xFFFF;
        p.high = 0x12;
        EXPECT_EQ(p.word, 0x12FF);  // writing the high byte keeps the low one
        p.word = 0x3456;
        EXPECT_EQ(p.high, 0x34);
        EXPECT_EQ(p.low, 0x56);
        p.low = 0x9A;
        EXPECT_EQ(p.word, 0x349A);
    }
}

struct PackCase {
    const char* why;
    uint8_t f_before;
    FlagSet flags;  // C N PV H Z S
    uint8_t f_after;
};

// A flag counts as set when its value is non-zero, whichever bit that is: carry may arrive as 1,
// 0x80, 0x100 or 0x10000. Bits 5 and 3 come from the old F, so 0xFF with no flags set packs to
// 0x28.
TEST_F(CpuTest, FlagsPackSetsSixBitsAndKeepsBitsFiveAndThree) {
    const PackCase cases[] = {
        {"all clear, bits 5 and 3 kept", 0x28, {0, 0, 0, 0, 0, 0}, 0x28},
        {"all clear, stale bits cleared", 0xFF, {0, 0, 0, 0, 0, 0}, 0x28},
        {"all set as 8-bit results leave them", 0x28, {0x100, 1, 1, 1, 1, 0x80}, 0xFF},
        {"all set, bits 5 and 3 clear", 0x00, {1, 1, 1, 1, 1, 1}, 0xD7},
        {"carry of a 16-bit result", 0x00, {0x10000, 0, 0, 0, 0, 0}, 0x01},
        {"carry of RLCA", 0x00, {0x80, 0, 0, 0, 0, 0}, 0x01},
        {"sign of a 16-bit result", 0x00, {0, 0, 0, 0, 0, 0x8000}, 0x80},
        {"N alone is bit 1", 0x00, {0, 1, 0, 0, 0, 0}, 0x02},
        {"P/V alone is bit 2", 0x00, {0, 0, 1, 0, 0, 0}, 0x04},
        {"H alone is bit 4", 0x00, {0, 0, 0, 1, 0, 0}, 0x10},
        {"Z alone is bit 6", 0x00, {0, 0, 0, 0, 1, 0}, 0x40},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.why);
        reg::f() = c.f_before;
        reg::flags() = c.flags;
        flags_pack();
        EXPECT_EQ(reg::f(), c.f_after);
    }
}

TEST_F(CpuTest, FlagsUnpackSpreadsEachBitToItsFlag) {
    struct Bit {
        uint8_t mask;
        // A pointer to member lets one loop check the six flags by mask. Bits 3 and 5 have no
        // entry because FlagSet holds no value for them.
        int32_t FlagSet::*flag;
    };
    const Bit bits[] = {{0x01, &FlagSet::C}, {0x02, &FlagSet::N},  {0x04, &FlagSet::PV},
                        {0x10, &FlagSet::H}, {0x40, &FlagSet::Z}, {0x80, &FlagSet::S}};
    for (unsigned f = 0; f < 256; ++f) {
        reg::f() = static_cast<uint8_t>(f);
        // Starts the flags at 7 so that one left unwritten by the unpack shows up as set where its
        // bit in F is clear. It also fails the exact check on N.
        reg::flags() = {7, 7, 7, 7, 7, 7};
        flags_unpack();
        EXPECT_EQ(reg::f(), f) << "unpack must not change F";
        for (const Bit& b : bits)
            EXPECT_EQ(reg::flags().*b.flag != 0, (f & b.mask) != 0) << "F=" << f << " bit " << +b.mask;
        EXPECT_EQ(reg::flags().N, (f & 0x02) ? 1 : 0) << "N must be exactly 0 or 1";
    }
}

// Dirties the state first, so the zeros checked at the end must come from the two calls and not
// from the fixture.
TEST_F(CpuTest, RefsInitAndResetGiveTheStartState) {
    RegisterFile& r = emu.cpu;
    r.PC = 0x1234;
    r.R = 5;
    r.I = 7;
    r.IM = 2;
    r.IFF1 = 1;
    r.IFF2 = 1;
    r.flags = {1, 1, 1, 1, 1, 1};
    // Points the HL, H and L references at IX, so that references_fault() can show that they were
    // put back.
    emu_host.cpu.hl_ref = &r.IX;
    emu_host.cpu.h_ref = &reg::high(r.IX);
    emu_host.cpu.l_ref = &reg::low(r.IX);
    register_refs_init();
    cpu_reset();
    EXPECT_EQ(r.PC, 0);
    EXPECT_EQ(r.R, 0);
    EXPECT_EQ(r.I, 0);
    EXPECT_EQ(r.IM, 0);
    EXPECT_EQ(r.IFF1, 0);
    EXPECT_EQ(r.IFF2, 0);
    const FlagSet& f = r.flags;
    // Looks at the separate flag values themselves, since F is not packed here and would not show
    // them.
    EXPECT_TRUE(f.C == 0 && f.N == 0 && f.PV == 0 && f.H == 0 && f.Z == 0 && f.S == 0);
    EXPECT_EQ(references_fault(), "");
}

}  // namespace
