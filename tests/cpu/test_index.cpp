// test_index.cpp: the DD and FD prefixes: (IX+d) forms, the IX and IY bytes, the 16-bit forms,
// DD CB d op, DD ED op, and chains of prefixes.
//
// The runner checks after every step that hl_ref, h_ref and l_ref are back on HL, H and L, and
// (by comparing the whole register file) that IX and IY lost their displacement again.
#include <gtest/gtest.h>

#include "cpu_fixture.h"

namespace {

// Checks instructions behind a DD or FD prefix through tables of rows: a name, changes to the
// start state, the code bytes, the changes expected and, for longer runs, a step count. One test
// per table hands its rows to run_case, and a last test steps through one program to show that a
// prefix does not outlive its instruction. In this first table d is a signed byte added to the
// index modulo 10000h: from IY=6000, FD 7E 80 reads 5F80, and from IX=0000, DD 7E FF reads FFFF.
const CpuCase kDisplacementForms[] = {
    {"LD A,(IX+5)", "(5005)=AA", {0xDD, 0x7E, 0x05}, "A=AA"},
    {"LD A,(IY-128)", "(5F80)=BB", {0xFD, 0x7E, 0x80}, "A=BB"},
    {"LD A,(IX-1) with IX=0 wraps to FFFF", "IX=0000 (FFFF)=C3", {0xDD, 0x7E, 0xFF}, "A=C3"},
    {"LD A,(IX+127) reaches past a segment edge", "IX=7F81 (8000)=44", {0xDD, 0x7E, 0x7F}, "A=44"},
    {"INC (IY-1)", "IY=4001 (4000)=41", {0xFD, 0x34, 0xFF}, "(4000)=42"},
    {"DEC (IX+0)", "", {0xDD, 0x35, 0x00}, "(5000)=FF flags=SHN"},
    {"LD (IX+2),n reads n after d", "", {0xDD, 0x36, 0x02, 0x55}, "(5002)=55"},
    {"LD H,(IX+1) loads the plain H", "(5001)=77", {0xDD, 0x66, 0x01}, "H=77"},
    {"LD L,(IY+1) loads the plain L", "(6001)=78", {0xFD, 0x6E, 0x01}, "L=78"},
    {"LD (IX+3),H stores the plain H", "", {0xDD, 0x74, 0x03}, "(5003)=40"},
    {"LD (IX+3),L stores the plain L", "HL=1234", {0xDD, 0x75, 0x03}, "(5003)=34"},
    {"LD (IY+4),A", "A=9E", {0xFD, 0x77, 0x04}, "(6004)=9E"},
    {"LD B,(IX+6)", "(5006)=B6", {0xDD, 0x46, 0x06}, "B=B6"},
    {"ADD A,(IX+4)", "A=01 (5004)=0F", {0xDD, 0x86, 0x04}, "A=10 flags=H"},
    {"SUB (IY+1)", "A=01 (6001)=02", {0xFD, 0x96, 0x01}, "A=FF flags=SHNC"},
    {"AND (IX+0)", "A=F0 (5000)=3C", {0xDD, 0xA6, 0x00}, "A=30 flags=HP"},
    {"OR (IY+0)", "A=01 (6000)=80", {0xFD, 0xB6, 0x00}, "A=81 flags=SP"},
    {"CP (IY+16)", "A=20 (6010)=20", {0xFD, 0xBE, 0x10}, "flags=ZN"},
    {"LD (IX+1),n into ROM is dropped", "IX=8000", {0xDD, 0x36, 0x01, 0x99}, ""},
};

// With no memory operand, an opcode that names H or L works on one byte of the index register, and
// the other byte must stay. DEC IXL takes IX=5000 to 50FF, not 4FFF; INC IXL takes 50FF to 5000
// with Z set, since the flags describe the byte and not the pair.
const CpuCase kIndexBytes[] = {
    {"LD IXH,n leaves H alone", "", {0xDD, 0x26, 0x12}, "IX=1200"},
    {"LD IXL,n", "", {0xDD, 0x2E, 0x34}, "IX=5034"},
    {"LD IYH,n", "", {0xFD, 0x26, 0x12}, "IY=1200"},
    {"INC IYH", "IY=7F00", {0xFD, 0x24}, "IY=8000 flags=SHP"},
    {"DEC IXL", "", {0xDD, 0x2D}, "IX=50FF flags=SHN"},
    {"INC IXL", "IX=50FF", {0xDD, 0x2C}, "IX=5000 flags=ZH"},
    {"LD IXH,IXL", "IX=1234", {0xDD, 0x65}, "IX=3434"},
    {"LD IXL,IXH", "IX=1234", {0xDD, 0x6C}, "IX=1212"},
    {"LD B,IYH", "", {0xFD, 0x44}, "B=60"},
    {"LD E,IXL", "IX=12AB", {0xDD, 0x5D}, "E=AB"},
    {"LD A,IXL", "IX=12AB", {0xDD, 0x7D}, "A=AB"},
    {"LD IXH,A", "A=9A", {0xDD, 0x67}, "IX=9A00"},
    {"LD IYL,C", "", {0xFD, 0x69}, "IY=600C"},
    {"ADD A,IYH", "A=20", {0xFD, 0x84}, "A=80 flags=SP"},
    {"SBC A,IXL with carry", "A=10 IX=500F flags=C", {0xDD, 0x9D}, "A=00 flags=ZHN"},
    {"XOR IXL", "A=FF IX=500F", {0xDD, 0xAD}, "A=F0 flags=SP"},
    {"CP IXH", "A=50", {0xDD, 0xBC}, "flags=ZN"},
};

// Words are low byte first, so 34 12 loads 1234. ADD takes H from bit 11 and C from bit 15:
// 8800+8800=11000h leaves IX=1000 with both set. An expected flags=- means no flag is set, whereas
// a row that names no flags expects them unchanged. The rows from EXX on must act as they do
// without the prefix.
const CpuCase kWordForms[] = {
    {"LD IX,nn", "", {0xDD, 0x21, 0x34, 0x12}, "IX=1234"},
    {"LD IY,nn", "", {0xFD, 0x21, 0x34, 0x12}, "IY=1234"},
    {"LD (nn),IX", "", {0xDD, 0x22, 0x00, 0x44}, "(4400)=5000"},
    {"LD IY,(nn)", "(4400)=BEEF", {0xFD, 0x2A, 0x00, 0x44}, "IY=BEEF"},
    {"INC IX", "", {0xDD, 0x23}, "IX=5001"},
    {"DEC IY", "", {0xFD, 0x2B}, "IY=5FFF"},
    {"ADD IX,BC: H from bit 11", "IX=0FFF BC=0001", {0xDD, 0x09}, "IX=1000 flags=H"},
    {"ADD IY,DE", "IY=1000 DE=2000 flags=N", {0xFD, 0x19}, "IY=3000 flags=-"},
    {"ADD IX,IX", "IX=8800", {0xDD, 0x29}, "IX=1000 flags=HC"},
    {"ADD IY,SP", "SP=0100", {0xFD, 0x39}, "IY=6100"},
    {"PUSH IX", "", {0xDD, 0xE5}, "SP=6FFE (6FFE)=5000"},
    {"POP IY", "(7000)=CAFE", {0xFD, 0xE1}, "IY=CAFE SP=7002"},
    {"EX (SP),IX", "(7000)=BEEF", {0xDD, 0xE3}, "IX=BEEF (7000)=5000"},
    // The byte after E9 would be taken as a displacement by a prefix that wrongly reads one.
    {"JP (IX) jumps to IX; E9 takes no displacement", "IX=1234", {0xDD, 0xE9, 0x05}, "PC=1234"},
    {"JP (IY)", "", {0xFD, 0xE9, 0x05}, "PC=6000"},
    {"LD SP,IY", "", {0xFD, 0xF9}, "SP=6000"},
    {"EX DE,IX", "", {0xDD, 0xEB}, "DE=5000 IX=0D0E"},
    {"EXX under DD exchanges HL, not IX", "", {0xDD, 0xD9},
     "BC=B1C1 DE=D1E1 HL=4111 BC'=0B0C DE'=0D0E HL'=4000"},
    {"LD BC,nn as without the prefix", "", {0xDD, 0x01, 0x34, 0x12}, "BC=1234"},
    {"NOP under DD", "", {0xDD, 0x00}, ""},
    {"INC A under FD", "", {0xFD, 0x3C}, "A=01"},
};

// The displacement comes before the operation byte: DD CB 03 C6 is d=03, op C6. The low three bits
// of op pick the operand, and only 6 means memory at index+d; ops 00, 04 and 35 must change plain
// B, H and L instead. RR (IY-16) reads F0 as -10h, so 6010 leads to 6000, where the old carry
// enters bit 7 and 01 becomes 80. In the ROM row 81 rotates to 03, but the write is dropped and S
// comes from the 81 still there.
const CpuCase kPrefixedCb[] = {
    {"SET 0,(IX+3)", "", {0xDD, 0xCB, 0x03, 0xC6}, "(5003)=01"},
    {"RES 7,(IY+2)", "(6002)=FF", {0xFD, 0xCB, 0x02, 0xBE}, "(6002)=7F"},
    {"BIT 0,(IX+3)", "(5003)=FE flags=C", {0xDD, 0xCB, 0x03, 0x46}, "flags=ZHC"},
    {"BIT 7,(IY+0)", "(6000)=80", {0xFD, 0xCB, 0x00, 0x7E}, "flags=SH"},
    {"RR (IY-16)", "IY=6010 (6000)=01 flags=C", {0xFD, 0xCB, 0xF0, 0x1E}, "(6000)=80 flags=SC"},
    {"SLL (IX+2)", "(5002)=80", {0xDD, 0xCB, 0x02, 0x36}, "(5002)=01 flags=C"},
    {"SRA (IX+1)", "(5001)=81", {0xDD, 0xCB, 0x01, 0x2E}, "(5001)=C0 flags=SPC"},
    {"DD CB d 00 rotates B and leaves memory", "B=80 (5003)=80", {0xDD, 0xCB, 0x03, 0x00}, "B=01 flags=C"},
    {"DD CB d 04 rotates the plain H", "HL=8100", {0xDD, 0xCB, 0x03, 0x04}, "H=03 flags=PC"},
    {"FD CB d 35 shifts the plain L (SLL)", "HL=4080", {0xFD, 0xCB, 0x00, 0x35}, "L=01 flags=C"},
    {"RLC (IX+1) in ROM: C from the shift, S Z P/V from the byte kept", "IX=8000 (8001)=81",
     {0xDD, 0xCB, 0x01, 0x06}, "flags=SPC"},
};

// The prefix reaches through ED too, so LDIR advances IY from 4100 to 4102 and must leave HL as it
// was. That row has no step count: both bytes are copied in a single step. RRD passes nibbles
// round, so A=12 and (5000)=34 give A=14 and 23 in memory.
const CpuCase kPrefixedEd[] = {
    {"ADC IX,BC", "IX=7FFF BC=0000 flags=C", {0xDD, 0xED, 0x4A}, "IX=8000 flags=SHP"},
    {"SBC IY,IY", "flags=C", {0xFD, 0xED, 0x62}, "IY=FFFF flags=SHNC"},
    {"LD (nn),IY", "", {0xFD, 0xED, 0x63, 0x00, 0x44}, "(4400)=6000"},
    {"LD IX,(nn)", "(4400)=1357", {0xDD, 0xED, 0x6B, 0x00, 0x44}, "IX=1357"},
    {"IN IXH,(C)", "BC=00B2", {0xDD, 0xED, 0x60}, "IX=FF00 flags=SP"},
    {"RRD on (IX)", "A=12 (5000)=34", {0xDD, 0xED, 0x67}, "A=14 (5000)=23 flags=P"},
    {"LDIR with IY as the source pointer", "IY=4100 DE=4200 BC=0002 (4100)=1122",
     {0xFD, 0xED, 0xB0}, "IY=4102 DE=4202 BC=0000 (4200)=1122"},
};

// The last prefix of a chain applies; each earlier one is a step of its own.
const CpuCase kPrefixChains[] = {
    {"DD FD 21 loads IY", "", {0xDD, 0xFD, 0x21, 0x34, 0x12}, "IY=1234", 2},
    {"FD DD 21 loads IX", "", {0xFD, 0xDD, 0x21, 0x34, 0x12}, "IX=1234", 2},
    {"DD DD 21 loads IX", "", {0xDD, 0xDD, 0x21, 0x34, 0x12}, "IX=1234", 2},
    {"a prefix before a prefix is a step of one byte", "", {0xDD, 0xFD, 0x21, 0x34, 0x12}, "PC=1001"},
    {"DD DD FD 21: three steps", "", {0xDD, 0xDD, 0xFD, 0x21, 0x34, 0x12}, "IY=1234", 3},
    {"FD DD 7E d reads through IX", "(5005)=99", {0xFD, 0xDD, 0x7E, 0x05}, "A=99", 2},
    {"DD FD 26 n sets IYH", "", {0xDD, 0xFD, 0x26, 0x12}, "IY=1200", 2},
    {"DD FD CB d C6 sets a bit at IY+d", "", {0xDD, 0xFD, 0xCB, 0x02, 0xC6}, "(6002)=01", 2},
    {"FD DD 65 copies IXL into IXH", "IX=1234", {0xFD, 0xDD, 0x65}, "IX=3434", 2},
    {"DD FD then an instruction on plain HL", "", {0xDD, 0xFD, 0x23, 0x23}, "IY=6001 HL=4001", 3},
};

TEST_F(CpuTest, IndexDisplacementForms) {
    for (const CpuCase& c : kDisplacementForms) run_case(c);
}
TEST_F(CpuTest, IndexRegisterBytes) {
    for (const CpuCase& c : kIndexBytes) run_case(c);
}
TEST_F(CpuTest, IndexWordForms) {
    for (const CpuCase& c : kWordForms) run_case(c);
}
TEST_F(CpuTest, IndexPrefixedCb) {
    for (const CpuCase& c : kPrefixedCb) run_case(c);
}
TEST_F(CpuTest, IndexPrefixedEd) {
    for (const CpuCase& c : kPrefixedEd) run_case(c);
}
// A step count here is one for each overridden prefix plus one for each instruction. DD FD 23 23
// takes three: DD alone, FD 23 raising IY to 6001, then 23 raising HL to 4001.
TEST_F(CpuTest, PrefixChains) {
    for (const CpuCase& c : kPrefixChains) run_case(c);
}

// After DD or FD the byte references point into the index register for exactly one instruction.
TEST_F(CpuTest, ReferencesFollowThePrefixForOneInstructionOnly) {
    // DD 26 12 (LD IXH,12); 26 34 (LD H,34); FD 2E 56 (LD IYL,56); 2E 78 (LD L,78)
    const uint8_t program[] = {0xDD, 0x26, 0x12, 0x26, 0x34, 0xFD, 0x2E, 0x56, 0x2E, 0x78};
    for (unsigned i = 0; i < sizeof program; ++i) poke(static_cast<uint16_t>(0x1000 + i), program[i]);
    cpu_step();
    EXPECT_EQ(emu.cpu.IX, 0x1200);
    EXPECT_EQ(emu.cpu.HL, 0x4000);
    // Opcode 26 again, now without a prefix: were h_ref still on IX, this would write IX=3400 and
    // leave HL at 4000.
    cpu_step();
    EXPECT_EQ(emu.cpu.HL, 0x3400);
    EXPECT_EQ(emu.cpu.IX, 0x1200);
    cpu_step();
    EXPECT_EQ(emu.cpu.IY, 0x6056);
    // HL=3478 needs both plain loads to have landed, 34 from the second step and 78 from this one.
    cpu_step();
    EXPECT_EQ(emu.cpu.HL, 0x3478);
    EXPECT_EQ(emu.cpu.IY, 0x6056);
    EXPECT_EQ(references_fault(), "");
}

}  // namespace
