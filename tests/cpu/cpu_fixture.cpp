// cpu_fixture.cpp: the 32 KB machine and the case runner of the processor tests.
#include "cpu_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "frame/machine.h"
#include "memory/memory.h"
#include "testkit/flat_ram.h"

namespace {

// One byte a memory token asks for; a four-digit token yields two of these.
struct MemoryByte {
    uint16_t address;
    uint8_t value;
};

// strtoul stops at the first character that is not hex, so a leftover at end means a bad token.
// Empty text leaves end on the terminator as well, which is why it is tested on its own. The
// failure does not stop the case: the digits read so far are still returned.
unsigned parse_hex(const std::string& text, const std::string& token) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 16);
    if (text.empty() || *end != '\0') ADD_FAILURE() << "bad number in token " << token;
    return static_cast<unsigned>(v);
}

// Replaces the upper half and keeps the lower one: 0x0B0C with v = 0x12 becomes 0x120C. Bits of v
// above the low eight are dropped.
void set_high(uint16_t& word, unsigned v) {
    word = static_cast<uint16_t>((word & 0x00FF) | ((v & 0xFF) << 8));
}
void set_low(uint16_t& word, unsigned v) { word = static_cast<uint16_t>((word & 0xFF00) | (v & 0xFF)); }

// Apply the tokens of `text` to `s` and collect the memory tokens.
void apply(const char* text, CpuSnapshot& s, std::vector<MemoryByte>& memory, bool& pc_named) {
    // A null text counts as no tokens. Tokens take effect from left to right, so "AF=1234 A=56"
    // leaves AF at 0x5634.
    std::istringstream in(text ? text : "");
    std::string token;
    while (in >> token) {
        const auto eq = token.find('=');
        if (eq == std::string::npos) {
            ADD_FAILURE() << "token without '=': " << token;
            continue;
        }
        const std::string key = token.substr(0, eq);
        const std::string value = token.substr(eq + 1);
        if (key.size() > 2 && key.front() == '(' && key.back() == ')') {
            const auto address = static_cast<uint16_t>(parse_hex(key.substr(1, key.size() - 2), token));
            const unsigned v = parse_hex(value, token);
            memory.push_back({address, static_cast<uint8_t>(v)});
            // The number of digits, not the value, decides between byte and word: (4000)=0012 sets
            // 0x4000 to 12 and 0x4001 to 00, while (4000)=12 leaves 0x4001 alone. The second
            // address wraps from 0xFFFF to 0x0000.
            if (value.size() == 4)
                memory.push_back({static_cast<uint16_t>(address + 1), static_cast<uint8_t>(v >> 8)});
            else if (value.size() != 2)
                ADD_FAILURE() << "memory value must be 2 or 4 digits: " << token;
            continue;
        }
        // Taken before parse_hex, since flag letters are not a hex number. Only the low half of AF
        // changes, so A keeps its value.
        if (key == "flags") {
            set_low(s.AF, flag_bits(value.c_str()));
            continue;
        }
        const unsigned v = parse_hex(value, token);
        const auto w = static_cast<uint16_t>(v);
        if (key == "AF") s.AF = w;
        else if (key == "BC") s.BC = w;
        else if (key == "DE") s.DE = w;
        else if (key == "HL") s.HL = w;
        else if (key == "AF'") s.AF_alt = w;
        else if (key == "BC'") s.BC_alt = w;
        else if (key == "DE'") s.DE_alt = w;
        else if (key == "HL'") s.HL_alt = w;
        else if (key == "IX") s.IX = w;
        else if (key == "IY") s.IY = w;
        else if (key == "SP") s.SP = w;
        else if (key == "PC") { s.PC = w; pc_named = true; }
        else if (key == "A") set_high(s.AF, v);
        else if (key == "F") set_low(s.AF, v);
        else if (key == "B") set_high(s.BC, v);
        else if (key == "C") set_low(s.BC, v);
        else if (key == "D") set_high(s.DE, v);
        else if (key == "E") set_low(s.DE, v);
        else if (key == "H") set_high(s.HL, v);
        else if (key == "L") set_low(s.HL, v);
        else if (key == "IXH") set_high(s.IX, v);
        else if (key == "IXL") set_low(s.IX, v);
        else if (key == "IYH") set_high(s.IY, v);
        else if (key == "IYL") set_low(s.IY, v);
        else if (key == "I") s.I = static_cast<uint8_t>(v);
        else if (key == "R") s.R = static_cast<uint8_t>(v);
        else if (key == "IM") s.IM = static_cast<uint8_t>(v);
        else if (key == "IFF1") s.IFF1 = static_cast<uint8_t>(v);
        else if (key == "IFF2") s.IFF2 = static_cast<uint8_t>(v);
        else ADD_FAILURE() << "unknown register in token " << token;
    }
}

// The digits are a minimum width: shorter values get leading zeros, longer ones are not cut.
std::string hex(unsigned v, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*X", digits, v);
    return buffer;
}

// Walks from bit 7 down, so the letters come out in the order of names: 0xD7 gives "SZHPNC". Zero
// gives "-", and flag_bits reads either form back to the same byte.
std::string flag_text(uint8_t f) {
    std::string t;
    const char* names = "SZ5H3PNC";
    for (int bit = 7; bit >= 0; --bit)
        if (f & (1 << bit)) t += names[7 - bit];
    return t.empty() ? "-" : t;
}

// Every field that differs, one per line.
std::string differences(const CpuSnapshot& want, const CpuSnapshot& got) {
    std::string out;
    auto word = [&](const char* name, uint16_t w, uint16_t g) {
        if (w != g) out += std::string("  ") + name + ": expected " + hex(w, 4) + ", got " + hex(g, 4) + "\n";
    };
    auto byte = [&](const char* name, uint8_t w, uint8_t g) {
        if (w != g) out += std::string("  ") + name + ": expected " + hex(w, 2) + ", got " + hex(g, 2) + "\n";
    };
    byte("A", static_cast<uint8_t>(want.AF >> 8), static_cast<uint8_t>(got.AF >> 8));
    // F is compared apart from A so that a flag mismatch can show its letters beside the hex
    // value.
    if ((want.AF & 0xFF) != (got.AF & 0xFF))
        out += "  F: expected " + hex(want.AF & 0xFF, 2) + " (" + flag_text(static_cast<uint8_t>(want.AF)) + "), got " +
               hex(got.AF & 0xFF, 2) + " (" + flag_text(static_cast<uint8_t>(got.AF)) + ")\n";
    word("BC", want.BC, got.BC);
    word("DE", want.DE, got.DE);
    word("HL", want.HL, got.HL);
    word("AF'", want.AF_alt, got.AF_alt);
    word("BC'", want.BC_alt, got.BC_alt);
    word("DE'", want.DE_alt, got.DE_alt);
    word("HL'", want.HL_alt, got.HL_alt);
    word("IX", want.IX, got.IX);
    word("IY", want.IY, got.IY);
    word("SP", want.SP, got.SP);
    word("PC", want.PC, got.PC);
    byte("I", want.I, got.I);
    byte("R", want.R, got.R);
    byte("IM", want.IM, got.IM);
    byte("IFF1", want.IFF1, got.IFF1);
    byte("IFF2", want.IFF2, got.IFF2);
    return out;
}

}  // namespace

std::string cpu_differences(const CpuSnapshot& want, const CpuSnapshot& got) {
    return differences(want, got);
}

// Letters are ORed in, so their order and repeats do not matter; P and V name the same bit. "-"
// adds nothing, which makes it the way to write an F of zero. An unknown letter fails the test but
// the rest is still read.
uint8_t flag_bits(const char* letters) {
    uint8_t f = 0;
    for (const char* p = letters; *p; ++p) {
        switch (*p) {
            case 'S': f |= kFlagS; break;
            case 'Z': f |= kFlagZ; break;
            case '5': f |= kFlag5; break;
            case 'H': f |= kFlagH; break;
            case '3': f |= kFlag3; break;
            case 'P': case 'V': f |= kFlagPV; break;
            case 'N': f |= kFlagN; break;
            case 'C': f |= kFlagC; break;
            case '-': break;
            default: ADD_FAILURE() << "unknown flag letter " << *p;
        }
    }
    return f;
}

// The register pairs all hold different values, so a result that lands in the wrong pair shows up
// in the comparison. HL, IX, IY, SP and PC point at separate places below 0x8000, where the
// fixture has RAM.
CpuSnapshot cpu_baseline() {
    CpuSnapshot s{};
    s.AF = 0x0000;
    s.BC = 0x0B0C;
    s.DE = 0x0D0E;
    s.HL = 0x4000;
    s.AF_alt = 0xA1F1;
    s.BC_alt = 0xB1C1;
    s.DE_alt = 0xD1E1;
    s.HL_alt = 0x4111;
    s.IX = 0x5000;
    s.IY = 0x6000;
    s.SP = 0x7000;
    s.PC = 0x1000;
    s.I = 0x00;
    s.R = 0x5A;
    s.IM = 0;
    s.IFF1 = 0;
    s.IFF2 = 0;
    return s;
}

void cpu_fixture_reset() {
    machine_reset();
    use_ram(kRamBelow8000);
    cpu_load(cpu_baseline());
}

void cpu_load(const CpuSnapshot& s) {
    RegisterFile& r = emu.cpu;
    r.AF = s.AF;
    r.BC = s.BC;
    r.DE = s.DE;
    r.HL = s.HL;
    r.AF_alt = s.AF_alt;
    r.BC_alt = s.BC_alt;
    r.DE_alt = s.DE_alt;
    r.HL_alt = s.HL_alt;
    r.IX = s.IX;
    r.IY = s.IY;
    r.SP = s.SP;
    r.PC = s.PC;
    r.I = s.I;
    r.R = s.R;
    r.IM = s.IM;
    r.IFF1 = s.IFF1;
    r.IFF2 = s.IFF2;
    // Must follow the copy of AF, because the separate flags are derived from the F just loaded.
    flags_unpack();
}

CpuSnapshot cpu_save() {
    // Brings F in AF up to date before the copy; without it the snapshot could carry the F of an
    // earlier moment.
    flags_pack();
    const RegisterFile& r = emu.cpu;
    // The values are matched by position, so this list must keep the order in which CpuSnapshot
    // declares its fields.
    return CpuSnapshot{r.AF, r.BC, r.DE, r.HL, r.AF_alt, r.BC_alt, r.DE_alt, r.HL_alt,
                       r.IX, r.IY, r.SP, r.PC, r.I, r.R, r.IM, r.IFF1, r.IFF2};
}

// Stores straight into the backing arrays, so it can also fill the part the program sees as
// read-only. The mask folds both upper segments onto one block: 0x8123 and 0xC123 both land at
// offset 0x0123.
void poke(uint16_t address, uint8_t value) {
    if (address < 0x8000) emu.mem.InternalRam[address] = value;
    else emu.mem.MemoryImage[address & 0x3FFF] = value;
}

std::string references_fault() {
    RegisterFile& r = emu.cpu;
    const RegisterRefs& refs = emu_host.cpu;
    std::string fault;
    if (refs.hl_ref != &r.HL) fault += " hl_ref not on HL;";
    if (refs.h_ref != &reg::high(r.HL)) fault += " h_ref not on H;";
    if (refs.l_ref != &reg::low(r.HL)) fault += " l_ref not on L;";
    if (refs.index_active != 0) fault += " a prefix is still in force;";
    return fault;
}

// The ASSERT checks return from this function at once, ending only this case; the EXPECT checks
// report and go on, so one run can show register and memory differences together.
void run_case(const CpuCase& c) {
    SCOPED_TRACE(c.name);
    // Repeated for each case, since one test may run a whole table and a case must not start from
    // the state the last one left.
    cpu_fixture_reset();

    CpuSnapshot before = cpu_baseline();
    std::vector<MemoryByte> memory_in;
    bool pc_named = false;
    apply(c.in, before, memory_in, pc_named);
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
        const auto address = static_cast<uint16_t>(before.PC + i);
        ASSERT_LT(address, 0x8000) << "the case's bytes must lie in RAM";
        poke(address, c.bytes[i]);
    }
    // Comes after the program bytes, so a memory token naming the same address wins.
    for (const MemoryByte& m : memory_in) poke(m.address, m.value);
    cpu_load(before);
    // Runs after the registers are loaded, so it can build on them. The expected registers are
    // copied from before, not from the processor, so a register changed here has to be named in
    // out.
    if (c.setup) c.setup();

    CpuSnapshot want = before;
    std::vector<MemoryByte> memory_out;
    pc_named = false;
    apply(c.out, want, memory_out, pc_named);
    // The default end counts the case's bytes, whatever the number of steps: two bytes at 0x1000
    // expect PC = 0x1002. A jump that is taken must therefore name PC in out.
    if (!pc_named) want.PC = static_cast<uint16_t>(before.PC + c.bytes.size());

    // Copied after setup and before the first step, so bytes placed by either the tokens or setup
    // count as the starting state and only the steps have to account for changes.
    std::vector<uint8_t> ram_want(emu.mem.InternalRam, emu.mem.InternalRam + kInternalRamSize);
    for (const MemoryByte& m : memory_out) {
        ASSERT_LT(m.address, 0x8000) << "only RAM can change";
        ram_want[m.address] = m.value;
    }
    const std::vector<uint8_t> image_before(emu.mem.MemoryImage, emu.mem.MemoryImage + kMemoryImageSize);

    for (int step = 0; step < c.steps; ++step) {
        cpu_step();
        // Looked at after each step, because a later instruction could put a reference back in
        // place and hide which one left it wrong.
        const std::string fault = references_fault();
        EXPECT_TRUE(fault.empty()) << "after step " << step + 1 << ":" << fault;
    }

    // Runs before cpu_save, so F may not be packed yet, and whatever the check changes in
    // registers or memory is part of the comparisons below.
    if (c.check) c.check();
    const CpuSnapshot got = cpu_save();
    const std::string diff = differences(want, got);
    EXPECT_TRUE(diff.empty()) << "registers differ:\n" << diff;

    std::string memory_diff;
    for (uint32_t a = 0; a < kInternalRamSize; ++a) {
        if (emu.mem.InternalRam[a] != ram_want[a]) {
            memory_diff += "  (" + hex(a, 4) + "): expected " + hex(ram_want[a], 2) + ", got " +
                           hex(emu.mem.InternalRam[a], 2) + "\n";
            // Stops a runaway write from flooding the log: a line is about 30 characters, so the
            // list ends after some 67 bytes.
            if (memory_diff.size() > 2000) break;
        }
    }
    EXPECT_TRUE(memory_diff.empty()) << "memory differs:\n" << memory_diff;
    EXPECT_EQ(0, std::memcmp(image_before.data(), emu.mem.MemoryImage, kMemoryImageSize))
        << "the memory image was written";
}
