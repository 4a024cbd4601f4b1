// test_cb.cpp: the CB group, against a model of the Z80 for every operation, operand and value.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "cpu_fixture.h"

namespace {

constexpr uint8_t S = kFlagS, Z = kFlagZ, H = kFlagH, P = kFlagPV, C = kFlagC;
// Bits 5 and 3 of F. The model carries them over from f_in for shifts and BIT, while RES and SET
// hand back the whole of f_in.
constexpr uint8_t B53 = kFlag5 | kFlag3;

struct CbResult {
    uint8_t value;
    uint8_t f;
};

// The Z80's CB operations. Kind 6 of the shift group is SLL: shift left, bit 0 set.
CbResult model_cb(uint8_t op, uint8_t v, uint8_t f_in) {
    // The middle three bits of the opcode choose the shift when the top two are 00, and the bit
    // number otherwise. 0x7E is 01 111 110, so op >> 6 is 1 and y is 7: BIT 7.
    const unsigned y = (op >> 3) & 7;
    const unsigned carry_in = f_in & C;
    switch (op >> 6) {
        case 0: {
            const unsigned u = v;  // shifted at unsigned width
            unsigned r = 0, out = 0;
            switch (y) {
                case 0: r = u << 1 | u >> 7; out = u >> 7; break;           // RLC
                case 1: r = u >> 1 | u << 7; out = u & 1; break;            // RRC
                case 2: r = u << 1 | carry_in; out = u >> 7; break;         // RL
                case 3: r = u >> 1 | carry_in << 7; out = u & 1; break;     // RR
                case 4: r = u << 1; out = u >> 7; break;                    // SLA
                case 5: r = u >> 1 | (u & 0x80); out = u & 1; break;        // SRA
                case 6: r = u << 1 | 1; out = u >> 7; break;                // SLL
                default: r = u >> 1; out = u & 1; break;                    // SRL
            }
            // The cast drops what the left shifts and rotates push above bit 7. RLC of 0x80 gives
            // 0x101 at unsigned width, so the value is 0x01 and out is 1.
            const auto value = static_cast<uint8_t>(r);
            // out is 0 or 1 and lands directly in the C bit. H and N appear nowhere in the
            // expression, so shifts clear them. P is even parity, which zero also has: SRL of 0x01
            // gives Z, P and C together.
            const auto f = static_cast<uint8_t>((value & 0x80) | (value == 0 ? Z : 0) |
                                                (std::popcount(value) % 2 == 0 ? P : 0) | out | (f_in & B53));
            return {value, f};
        }
        case 1: {  // BIT: Z from the bit, S only for bit 7, H set, N cleared, P/V and C kept
            const bool bit = v & (1u << y);
            const auto f = static_cast<uint8_t>((f_in & (P | C | B53)) | H | (bit ? 0 : Z) | (y == 7 && bit ? S : 0));
            return {v, f};
        }
        case 2: return {static_cast<uint8_t>(v & ~(1u << y)), f_in};  // RES
        default: return {static_cast<uint8_t>(v | (1u << y)), f_in};  // SET
    }
}

std::string hex2(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02X", v & 0xFF);
    return b;
}

// Runs 256 opcodes on 256 values with carry clear and set, 131072 steps in all, and compares the
// operand, F and PC with model_cb. Changes to other registers are not looked at here.
TEST_F(CpuTest, EveryCbOperationOnEveryOperandMatchesTheModel) {
    // Indexed by the low three bits of the opcode. Slot 6 means (HL) and is null, so r == 6 has to
    // be tested before the table is used.
    uint8_t* const registers[8] = {&reg::b(), &reg::c(), &reg::d(), &reg::e(),
                                   &reg::h(), &reg::l(), nullptr,   &reg::a()};
    int mismatches = 0;
    std::string first;
    poke(0x1000, 0xCB);
    for (unsigned op = 0; op < 256; ++op) {
        poke(0x1001, static_cast<uint8_t>(op));
        const unsigned r = op & 7;
        for (unsigned v = 0; v < 256; ++v)
            for (unsigned c = 0; c < 2; ++c) {
                // Reloaded for every step because the previous one moved PC and may have
                // overwritten H or L. The checks below count on the baseline having PC at 0x1000
                // and HL at 0x4000.
                cpu_load(cpu_baseline());
                // The product varies the other flag bits from case to case, then bit 0 is replaced
                // by c so both carries are tried. With op 0x10, v 1 and c 1: 29 + 16 is 0x2D, and
                // F stays 0x2D.
                const auto f_in = static_cast<uint8_t>(((v * 29u + op) & ~unsigned{C}) | c);
                reg::f() = f_in;
                // The step works on the separate flag values, not on F, so F is spread out before
                // it and gathered again by flags_pack before the comparison.
                flags_unpack();
                uint8_t& operand = r == 6 ? emu.mem.InternalRam[emu.cpu.HL] : *registers[r];
                operand = static_cast<uint8_t>(v);
                cpu_step();
                flags_pack();
                const CbResult want = model_cb(static_cast<uint8_t>(op), static_cast<uint8_t>(v), f_in);
                const uint8_t& result = r == 6 ? emu.mem.InternalRam[0x4000] : *registers[r];
                if (result != want.value || reg::f() != want.f || reg::pc() != 0x1002) {
                    // Counts every mismatch but describes just the first eight, so one wrong
                    // operation does not bury the message.
                    if (mismatches++ < 8)
                        first += "  CB " + hex2(op) + " value " + hex2(v) + " F=" + hex2(f_in) + ": want " +
                                 hex2(want.value) + " F=" + hex2(want.f) + ", got " + hex2(result) + " F=" +
                                 hex2(reg::f()) + "\n";
                }
            }
    }
    EXPECT_EQ(mismatches, 0) << first;
}

// Named rows of start state, code bytes and expected state. The ROM rows cover what the model
// loop, which keeps (HL) in RAM, does not: RLC of a ROM byte 0x80 shifts out C, but the byte stays
// 0x80, so S is set too.
const CpuCase kCbCases[] = {
    {"RLC A", "A=80", {0xCB, 0x07}, "A=01 flags=C"},
    {"RR A with carry in", "A=01 flags=C", {0xCB, 0x1F}, "A=80 flags=SC"},
    {"SRA A keeps bit 7", "A=81", {0xCB, 0x2F}, "A=C0 flags=SPC"},
    {"SRL A to zero", "A=01", {0xCB, 0x3F}, "A=00 flags=ZPC"},
    {"RL B takes the carry", "B=00 flags=C", {0xCB, 0x10}, "B=01 flags=-"},
    {"SLL B", "B=81", {0xCB, 0x30}, "B=03 flags=PC"},
    {"SLL (HL)", "(4000)=40", {0xCB, 0x36}, "(4000)=81 flags=SP"},
    {"BIT 7,A", "A=80 flags=PC", {0xCB, 0x7F}, "flags=SHPC"},
    {"BIT 0,A", "A=FE", {0xCB, 0x47}, "flags=ZH"},
    {"BIT 3,(HL) only reads", "(4000)=08 flags=N", {0xCB, 0x5E}, "flags=H"},
    {"RES 7,(HL)", "(4000)=FF flags=SZHPNC", {0xCB, 0xBE}, "(4000)=7F"},
    {"SET 0,E", "E=00", {0xCB, 0xC3}, "E=01"},
    {"RLC (HL) in ROM: memory kept, C from the shift, S Z P/V from the byte kept", "HL=8000 (8000)=80",
     {0xCB, 0x06}, "flags=SC"},
    {"SRL (HL) in ROM", "HL=C000 (C000)=03", {0xCB, 0x3E}, "flags=PC"},
    {"SET 0,(HL) in ROM is dropped", "HL=8000", {0xCB, 0xC6}, ""},
    {"BIT 7,(HL) in ROM", "HL=8000 (8000)=80", {0xCB, 0x7E}, "flags=SH"},
};

TEST_F(CpuTest, CbCases) {
    for (const CpuCase& c : kCbCases) run_case(c);
}

}  // namespace
