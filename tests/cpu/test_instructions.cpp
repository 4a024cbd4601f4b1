// test_instructions.cpp: the unprefixed instructions, as state transitions.
//
// Baseline (cpu_fixture.cpp): AF=0000 BC=0B0C DE=0D0E HL=4000 AF'=A1F1 BC'=B1C1 DE'=D1E1
// HL'=4111 IX=5000 IY=6000 SP=7000 PC=1000 R=5A; RAM zero; 0x8000-0xFFFF read-only.
#include <gtest/gtest.h>

#include <string>

#include "cpu_fixture.h"

namespace {

// Describes each instruction as a row of changes to the baseline, code bytes and changes expected,
// and lets one test per table pass the rows to run_case. An empty expectation is a check as well:
// LD C,C, or a store to 8000, must leave the state as it was. A trailing number asks for several
// steps, used where an effect shows only in a later instruction, such as JR C after POP AF. The
// last test generates its rows instead, crossing the eight condition codes with ten values of F.
const CpuCase kLoads[] = {
    {"LD B,C", "", {0x41}, "B=0C"},
    {"LD C,C does nothing", "", {0x49}, ""},
    {"LD A,(HL)", "(4000)=9C", {0x7E}, "A=9C"},
    {"LD (HL),E", "", {0x73}, "(4000)=0E"},
    {"LD (HL),H stores the pointer's own high byte", "", {0x74}, "(4000)=40"},
    {"LD L,(HL) replaces the pointer's low byte", "HL=4001 (4001)=22", {0x6E}, "L=22"},
    {"LD D,n", "", {0x16, 0x5A}, "D=5A"},
    {"LD (HL),n", "", {0x36, 0x77}, "(4000)=77"},
    {"LD A,(BC)", "BC=4123 (4123)=11", {0x0A}, "A=11"},
    {"LD A,(DE)", "DE=7FFF (7FFF)=12", {0x1A}, "A=12"},
    {"LD (BC),A", "A=AB BC=4002", {0x02}, "(4002)=AB"},
    {"LD (DE),A", "A=CD DE=4003", {0x12}, "(4003)=CD"},
    {"LD A,(nn)", "(4567)=EE", {0x3A, 0x67, 0x45}, "A=EE"},
    {"LD (nn),A", "A=5F", {0x32, 0x10, 0x20}, "(2010)=5F"},
    {"LD (nn),A into ROM is dropped", "A=5F", {0x32, 0x00, 0x80}, ""},
    {"loads change no flag", "flags=SZHPNC", {0x78}, "A=0B"},
    {"LD BC,nn", "", {0x01, 0x34, 0x12}, "BC=1234"},
    {"LD DE,nn", "", {0x11, 0x78, 0x56}, "DE=5678"},
    {"LD HL,nn", "", {0x21, 0xCD, 0xAB}, "HL=ABCD"},
    {"LD SP,nn", "", {0x31, 0xFE, 0xFF}, "SP=FFFE"},
    {"LD HL,(nn)", "(4400)=BEEF", {0x2A, 0x00, 0x44}, "HL=BEEF"},
    {"LD (nn),HL", "HL=1234", {0x22, 0x00, 0x44}, "(4400)=1234"},
    {"LD (nn),HL at the end of RAM: the high byte is dropped", "HL=1234", {0x22, 0xFF, 0x7F}, "(7FFF)=34"},
    {"LD SP,HL", "HL=4321", {0xF9}, "SP=4321"},
};

// The six flags are held apart from F, so an instruction that moves AF has to pack them first or
// unpack them afterwards. FF+01 sets Z, H and C, which is 51; with bits 5 and 3 from F=28 the
// pushed byte is 79. After SCF, EX AF,AF' must pack before it swaps, or AF' would be 1200 and not
// 1201. SP wraps at 16 bits: PUSH from SP=0001 puts the high byte at 0000 and aims the low one at
// FFFF.
const CpuCase kStackAndExchanges[] = {
    {"PUSH BC", "", {0xC5}, "SP=6FFE (6FFE)=0B0C"},
    {"PUSH HL", "", {0xE5}, "SP=6FFE (6FFE)=4000"},
    {"PUSH AF packs the flags an ADD left, with bits 5 and 3 as F held them", "A=FF B=01 F=28",
     {0x80, 0xF5}, "A=00 F=79 SP=6FFE (6FFE)=0079", 2},
    {"POP AF sets all six flags and bits 5 and 3", "(7000)=12FF", {0xF1}, "AF=12FF SP=7002"},
    {"POP AF unpacks: a following JR C sees the carry", "(7000)=0001", {0xF1, 0x38, 0x02},
     "AF=0001 SP=7002 PC=1005", 2},
    {"POP DE", "(7000)=5678", {0xD1}, "DE=5678 SP=7002"},
    {"POP HL with SP=FFFF takes its high byte from 0000", "SP=FFFF (FFFF)=34 (0000)=12", {0xE1},
     "HL=1234 SP=0001"},
    {"PUSH with SP=0001 wraps; the byte for FFFF falls on ROM", "SP=0001 BC=1234", {0xC5},
     "SP=FFFF (0000)=12"},
    {"EX AF,AF'", "AF=1234", {0x08}, "AF=A1F1 AF'=1234"},
    {"EX AF,AF' brings in the other flags: JR C sees them", "AF=1200", {0x08, 0x38, 0x02},
     "AF=A1F1 AF'=1200 PC=1005", 2},
    {"EX AF,AF' takes out the flags SCF set", "AF=1200", {0x37, 0x08}, "AF=A1F1 AF'=1201", 2},
    {"EX AF,AF' twice", "AF=1234", {0x08, 0x08}, "", 2},
    {"EXX", "", {0xD9}, "BC=B1C1 DE=D1E1 HL=4111 BC'=0B0C DE'=0D0E HL'=4000"},
    {"EX DE,HL", "", {0xEB}, "DE=4000 HL=0D0E"},
    {"EX (SP),HL", "(7000)=BEEF", {0xE3}, "HL=BEEF (7000)=4000"},
};

// ADD HL changes only H, N and C, so the other flags are preset to show that they survive. DEC
// (HL) on ROM sets Z from 01-1=00 although memory still holds 01. DAA picks its correction from A
// and from H, N and C: 3C has a low digit above 9 and gains 06 to give 42, while FF with N, H and
// C set loses 66 to give 99.
const CpuCase kArithmetic[] = {
    {"INC BC wraps, no flags", "BC=FFFF flags=SZHPNC", {0x03}, "BC=0000"},
    {"DEC BC", "", {0x0B}, "BC=0B0B"},
    {"INC DE", "", {0x13}, "DE=0D0F"},
    {"DEC DE wraps", "DE=0000", {0x1B}, "DE=FFFF"},
    {"INC HL", "", {0x23}, "HL=4001"},
    {"DEC HL", "", {0x2B}, "HL=3FFF"},
    {"INC SP", "", {0x33}, "SP=7001"},
    {"DEC SP", "", {0x3B}, "SP=6FFF"},
    {"INC (HL) overflows", "(4000)=7F", {0x34}, "(4000)=80 flags=SHP"},
    {"DEC (HL) in ROM: write dropped, flags of the value read", "HL=8000 (8000)=01", {0x35}, "flags=ZN"},
    {"ADD HL,BC: H from the carry out of bit 11", "HL=0FFF BC=0001", {0x09}, "HL=1000 flags=H"},
    {"ADD HL,BC: carry out, Z not set", "HL=FFFF BC=0001", {0x09}, "HL=0000 flags=HC"},
    {"ADD HL,HL keeps S, Z and P/V", "HL=8000 flags=SZP", {0x29}, "HL=0000 flags=SZPC"},
    {"ADD HL,SP", "HL=1234 SP=0F00", {0x39}, "HL=2134 flags=H"},
    {"ADD HL,DE clears N", "HL=0001 DE=0001 flags=N", {0x19}, "HL=0002 flags=-"},
    {"SUB A", "A=55 flags=SHPC", {0x97}, "A=00 flags=ZN"},
    {"CP A", "A=55 flags=SHPC", {0xBF}, "flags=ZN"},
    {"XOR A", "A=55 flags=SHNC", {0xAF}, "A=00 flags=ZP"},
    {"OR A clears C", "A=80 flags=ZHNC", {0xB7}, "flags=S"},
    {"ADD A,(HL)", "A=F0 (4000)=20", {0x86}, "A=10 flags=C"},
    {"SBC A,n with carry", "A=10 flags=C", {0xDE, 0x0F}, "A=00 flags=ZHN"},
    {"AND (HL) clears bits 5 and 3 of F", "A=3C F=28 (4000)=0F", {0xA6}, "A=0C flags=HP"},
    {"RLA with A=80 and C clear keeps Z", "A=80 flags=Z", {0x17}, "A=00 flags=ZC"},
    {"CCF: H takes the old carry", "flags=C", {0x3F}, "flags=H"},
    {"SCF clears H and N", "flags=HN", {0x37}, "flags=C"},
    {"CPL", "A=5A flags=SZPC", {0x2F}, "A=A5 flags=SZHPNC"},
    {"DAA after 0x15 + 0x27", "A=3C", {0x27}, "A=42 flags=HP"},
    {"DAA after 0x10 - 0x01", "A=0F flags=HN", {0x27}, "A=09 flags=PN"},
    {"DAA after 0x00 - 0x01", "A=FF flags=SHNC", {0x27}, "A=99 flags=SPNC"},
};

// Relative jumps count from the byte after the instruction: 18 FE at 1000 goes to 1002-2=1000, and
// 18 F0 at 0002 goes to 0004-10h=FFF4. DJNZ decrements before it tests, so B=00 becomes FF and
// jumps. The return address pushed is that of the next instruction, 1003 for CALL and 1001 for
// RST. HALT leaves PC on its own opcode, so the next step runs it again.
const CpuCase kControlFlow[] = {
    {"NOP", "", {0x00}, ""},
    {"JP nn", "", {0xC3, 0x34, 0x12}, "PC=1234"},
    {"JP (HL) jumps to HL's value, not memory at it", "(4000)=9999", {0xE9}, "PC=4000"},
    {"JR forward", "", {0x18, 0x10}, "PC=1012"},
    {"JR FE lands on itself", "", {0x18, 0xFE}, "PC=1000"},
    {"JR back past zero wraps", "PC=0002", {0x18, 0xF0}, "PC=FFF4"},
    {"DJNZ with B=1 falls through, flags kept", "B=01 flags=SZHPNC", {0x10, 0x10}, "B=00"},
    {"DJNZ with B=0 wraps and jumps", "B=00", {0x10, 0xFE}, "B=FF PC=1000"},
    {"DJNZ with B=2 jumps", "B=02", {0x10, 0x05}, "B=01 PC=1007"},
    {"CALL nn", "", {0xCD, 0x00, 0x30}, "PC=3000 SP=6FFE (6FFE)=1003"},
    {"RET", "(7000)=2345", {0xC9}, "PC=2345 SP=7002"},
    {"RET with SP=FFFF", "SP=FFFF (FFFF)=34 (0000)=12", {0xC9}, "PC=1234 SP=0001"},
    {"RST 00h", "", {0xC7}, "PC=0000 SP=6FFE (6FFE)=1001"},
    {"RST 08h", "", {0xCF}, "PC=0008 SP=6FFE (6FFE)=1001"},
    {"RST 20h", "", {0xE7}, "PC=0020 SP=6FFE (6FFE)=1001"},
    {"RST 38h", "", {0xFF}, "PC=0038 SP=6FFE (6FFE)=1001"},
    {"HALT stays on itself", "", {0x76}, "PC=1000"},
    {"HALT twice", "", {0x76}, "PC=1000", 2},
    {"DI", "IFF1=1 IFF2=1", {0xF3}, "IFF1=0 IFF2=0"},
    {"EI acts at once", "", {0xFB}, "IFF1=1 IFF2=1"},
    {"DI then EI", "IFF1=1 IFF2=0", {0xF3, 0xFB}, "IFF1=1 IFF2=1", 2},
    {"a run of instructions leaves R alone", "", {0x00, 0x3C, 0x04, 0x00}, "A=01 B=0C", 4},
};

TEST_F(CpuTest, Loads) {
    for (const CpuCase& c : kLoads) run_case(c);
}
TEST_F(CpuTest, StackAndExchanges) {
    for (const CpuCase& c : kStackAndExchanges) run_case(c);
}
TEST_F(CpuTest, ArithmeticCases) {
    for (const CpuCase& c : kArithmetic) run_case(c);
}
TEST_F(CpuTest, ControlFlow) {
    for (const CpuCase& c : kControlFlow) run_case(c);
}

// Every condition code against F values in which its flag is set and clear, for JP, CALL, RET
// and (NZ Z NC C only) JR.
TEST_F(CpuTest, ConditionsTestTheirFlag) {
    struct Condition {
        const char* name;
        uint8_t flag;
        // False means the condition holds while the flag is clear, as for NZ.
        bool when_set;
    };
    // The order is the Z80's own encoding: the index becomes bits 5 to 3 of the opcode below, so
    // entries must not be moved.
    const Condition conditions[8] = {{"NZ", kFlagZ, false}, {"Z", kFlagZ, true},   {"NC", kFlagC, false},
                                     {"C", kFlagC, true},   {"PO", kFlagPV, false}, {"PE", kFlagPV, true},
                                     {"P", kFlagS, false},  {"M", kFlagS, true}};
    // Each tested flag appears alone and as the only one missing, so a condition that looks at a
    // wrong bit gives a wrong answer for some value.
    const uint8_t flag_values[] = {0x00, 0xFF, kFlagZ, kFlagC, kFlagPV, kFlagS,
                                   0xFF ^ kFlagZ, 0xFF ^ kFlagC, 0xFF ^ kFlagPV, 0xFF ^ kFlagS};
    for (int cc = 0; cc < 8; ++cc)
        for (uint8_t f : flag_values) {
            const Condition& k = conditions[cc];
            // For NZ with F=BF the Z bit is clear, so false == false makes the jump taken; with
            // F=40 it is not.
            const bool taken = ((f & k.flag) != 0) == k.when_set;
            char in[32], jp_out[32], call_out[64], ret_out[32], jr_out[32];
            // The word at 7000 is there for RET to pop; a taken CALL pushes below it, at 6FFE.
            std::snprintf(in, sizeof in, "F=%02X (7000)=2345", f);
            std::snprintf(jp_out, sizeof jp_out, "PC=%s", taken ? "1234" : "1003");
            // When the call is not taken only PC is listed, so SP and the stack must be untouched.
            std::snprintf(call_out, sizeof call_out, "%s", taken ? "PC=3000 SP=6FFE (6FFE)=1003" : "PC=1003");
            std::snprintf(ret_out, sizeof ret_out, "%s", taken ? "PC=2345 SP=7002" : "PC=1001");
            std::snprintf(jr_out, sizeof jr_out, "PC=%s", taken ? "1012" : "1002");
            const std::string name = std::string(k.name) + " with F=" + in + (taken ? " (taken)" : " (not taken)");
            // These strings must outlive the calls below, which receive pointers into them.
            const std::string jp = "JP " + name, call = "CALL " + name, ret = "RET " + name, jr = "JR " + name;
            // Adding 8 for each condition runs from C2 (JP NZ) to FA (JP M).
            run_case({jp.c_str(), in, {static_cast<uint8_t>(0xC2 + 8 * cc), 0x34, 0x12}, jp_out});
            run_case({call.c_str(), in, {static_cast<uint8_t>(0xC4 + 8 * cc), 0x00, 0x30}, call_out});
            run_case({ret.c_str(), in, {static_cast<uint8_t>(0xC0 + 8 * cc)}, ret_out});
            // JR has only the first four conditions; a fifth would give opcode 40, which is LD
            // B,B.
            if (cc < 4) run_case({jr.c_str(), in, {static_cast<uint8_t>(0x20 + 8 * cc), 0x10}, jr_out});
        }
}

}  // namespace
