// cpu_fixture.h: a Z80 with 32 KB of RAM, and a runner for tables of instruction cases.
//
// Memory: 0x0000-0x7FFF is RAM (the low area and segment 0's upper half on RAM bank 0, segment
// 1 on RAM bank 1); 0x8000-0xBFFF and 0xC000-0xFFFF both show ROM image block 0, so they are
// read-only and 0x8000 + x reads the same byte as 0xC000 + x.
//
// A case gives the registers and memory before, the bytes at PC, and what changes. Registers
// and memory are written as tokens separated by spaces:
//   A=12 F=D7 BC=1234 AF'=0102 IXH=40 I=3F R=00 IM=1 IFF1=1 IFF2=0 PC=2000
//   flags=SZ5H3PNC   the F byte by flag letters (S Z H P N C, and 5 and 3 for bits 5 and 3),
//                    "flags=-" for none
//   (4000)=12        a byte at 0x4000; (4000)=1234 a little-endian word (0x34 at 0x4000)
// Registers not named in `in` start from a fixed baseline; anything not named in `out` must
// be as it was before the step, RAM included; the memory image must never change. PC, unless
// named, must end just past the case's bytes. After every step hl_ref, h_ref and l_ref must
// designate HL, H and L again and no prefix may be in force.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cpu/cpu.h"

struct CpuCase {
    const char* name;          // what the case shows (the fault it catches)
    const char* in;            // state before
    std::vector<uint8_t> bytes;  // placed at PC
    const char* out;           // changes expected after the steps
    int steps = 1;             // cpu_step calls
    void (*setup)() = nullptr;  // more state before the steps (hardware latches)
    void (*check)() = nullptr;  // more checks after them (what a port write did)
};

// The whole register file as the program sees it (F packed).
struct CpuSnapshot {
    uint16_t AF, BC, DE, HL, AF_alt, BC_alt, DE_alt, HL_alt, IX, IY, SP, PC;
    uint8_t I, R, IM, IFF1, IFF2;
};

// The machine reset (machine_reset), the 32 KB RAM binding, baseline registers.
void cpu_fixture_reset();
// Load a snapshot into the processor (F unpacked into the six flags).
void cpu_load(const CpuSnapshot& s);
// The processor's state now (packs F).
CpuSnapshot cpu_save();
// Every register that differs, one per line; empty when none does.
std::string cpu_differences(const CpuSnapshot& want, const CpuSnapshot& got);
// The baseline registers of every case.
CpuSnapshot cpu_baseline();
// Place bytes in memory as the fixture maps it: RAM below 0x8000, ROM image block 0 above.
void poke(uint16_t address, uint8_t value);
// F from flag letters, as in "flags=".
uint8_t flag_bits(const char* letters);
// Failure text when hl_ref, h_ref, l_ref or index_active are not in their between-instruction
// state; empty when they are.
std::string references_fault();

// Set up `c`, run it and report every difference as a test failure.
void run_case(const CpuCase& c);

class CpuTest : public ::testing::Test {
protected:
    void SetUp() override { cpu_fixture_reset(); }
};

// F bits.
constexpr uint8_t kFlagS = 0x80, kFlagZ = 0x40, kFlag5 = 0x20, kFlagH = 0x10, kFlag3 = 0x08,
                  kFlagPV = 0x04, kFlagN = 0x02, kFlagC = 0x01;
constexpr uint8_t kComputedFlags = 0xD7;  // all but bits 5 and 3
