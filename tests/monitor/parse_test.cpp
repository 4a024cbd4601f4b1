// parse_test.cpp: numbers, addresses with symbols, label files and breakpoint conditions.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "cpu/registers.h"
#include "frame/machine.h"
#include "memory/memory.h"
#include "monitor/expression.h"
#include "monitor/parse.h"
#include "monitor/symbols.h"

namespace {

// Checks how the monitor turns typed text into numbers, addresses, symbols and conditions, mostly
// by running tables of inputs against expected results. Label text parsed into a SymbolTable
// supplies the names that address expressions and conditions then look up. Conditions are compiled
// first and evaluated separately against the global emu machine, which the fixture puts into a
// known state before each of its tests. Failures are checked by exact message text, so rewording
// an error in the parsers means changing the tables here too.
TEST(MonitorNumbers, EveryFormAndWhatIsNotANumber) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    };
    const Case cases[] = {
        {"0x1A2B", true, 0x1A2B}, {"0X1a2b", true, 0x1A2B}, {"$1A2B", true, 0x1A2B},
        {"1A2Bh", true, 0x1A2B},  {"1a2bH", true, 0x1A2B},  {"#6699", true, 6699},
        {"1A2B", true, 0x1A2B},   {"10", true, 0x10},       {"#10", true, 10},
        {"0", true, 0},           {"h", false, 0},  // a lone suffix is no number
        {"0x", false, 0},         {"$", false, 0},          {"#", false, 0},
        {"#12A", false, 0},       // decimal takes no hex digit
        {"12G", false, 0},        {"", false, 0},           {"FFFFFFFF", true, 0xFFFFFFFF},
        {"100000000", false, 0},  // past 32 bits: refused, not wrapped
        {"-1", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t value = 0;
        EXPECT_EQ(parse_number(c.text, value), c.ok) << c.text;
        // The value is compared only for accepted text; the 0 in the refused rows is filler and
        // says nothing about what parse_number leaves in its output.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// Builds its table through the real label parser, so the address and condition tests also depend
// on symbols_parse. A warning here marks the calling test as failed, but the table is still
// returned.
SymbolTable demo_symbols() {
    SymbolTable table;
    std::vector<std::string> warnings;
    symbols_parse(table,
                  "main:\tequ $c000\n"
                  "loop:\tequ $c010\n"
                  "cafe:\tequ $1234\n"   // a name that is also a bare hex number
                  "Screen:\tequ $7800\n",
                  "test.sym", warnings);
    EXPECT_TRUE(warnings.empty());
    return table;
}

TEST(MonitorAddresses, SymbolsOffsetsAndErrors) {
    const SymbolTable symbols = demo_symbols();
    struct Case {
        const char* text;
        uint16_t address;
        const char* error;  // empty: parses to address
    };
    // Offsets are hex unless marked with #: loop-#16 is C010 less sixteen, so C000, while main +
    // 10 adds 0x10 and gives C010. The range applies to the result as well as to a lone number:
    // main+4000 reaches 0x10000 and 0-1 falls below zero, and both are refused instead of wrapping
    // to 16 bits.
    const Case cases[] = {
        {"main", 0xC000, ""},
        {"main+3", 0xC003, ""},
        {"loop-#16", 0xC000, ""},
        {"main + 10", 0xC010, ""},
        {"cafe", 0x1234, ""},        // the symbol wins over the bare number
        {"0xcafe", 0xCAFE, ""},
        {"screen", 0x7800, ""},      // case is not needed when only one name matches
        {"FFFF", 0xFFFF, ""},
        {"nowhere", 0, "unknown symbol 'nowhere'"},
        {"main+zz", 0, "unknown symbol 'zz'"},
        {"12G", 0, "bad number '12G'"},
        {"10000", 0, "address out of range: '10000' (0000-ffff)"},
        {"main+4000", 0, "address out of range: 'main+4000' (0000-ffff)"},
        {"0-1", 0, "address out of range: '0-1' (0000-ffff)"},
        {"", 0, "missing number"},
    };
    for (const Case& c : cases) {
        uint16_t address = 0;
        // An empty string means success, and only then is the address checked.
        const std::string error = parse_address(c.text, symbols, address);
        EXPECT_EQ(error, c.error) << c.text;
        if (error.empty()) {
            EXPECT_EQ(address, c.address) << c.text;
        }
    }
}

TEST(MonitorSymbols, LabelFilesAndMapsWithBadLinesNamedAndTheRestRead) {
    const char* path = "monitor_symbols_test.sym";
    {
        // The enclosing block destroys the stream before symbols_load opens the same path, so the
        // text is flushed and the file closed by the time it is read.
        std::ofstream file(path);
        file << "start:\tequ $0100\n"          // z80asm --label
                "\n"
                "draw EQU 0200h   ; another assembler's form\n"
                "0300 plain_map\n"              // ADDRESS NAME
                "this line is bad\n"            // line 5
                "bad: equ $10000\n"             // line 6: past 16 bits
                "0400 9lives\n"                 // line 7: not a name
                "$0500 after_bad\n";
    }
    SymbolTable table;
    std::vector<std::string> warnings;
    std::string error;
    // Malformed lines do not make the load fail: it returns true and reports them through
    // warnings, keeping error for a file that cannot be read at all.
    ASSERT_TRUE(symbols_load(table, path, warnings, error)) << error;
    std::remove(path);
    // This has to stop the test on a wrong count, because the lines below index three warnings
    // directly.
    ASSERT_EQ(warnings.size(), 3u);
    // Line numbers start at 1 and blank lines count: the empty second line is what makes this bad
    // line the fifth.
    EXPECT_EQ(warnings[0], std::string(path) + ":5: expected 'name: equ $1234' or 'ADDRESS NAME'");
    EXPECT_EQ(warnings[1], std::string(path) + ":6: value out of range: '$10000'");
    EXPECT_EQ(warnings[2], std::string(path) + ":7: not a name: '9lives'");
    // after_bad stands below all three bad lines, so finding it shows that reading carried on past
    // them.
    for (auto [name, address] : {std::pair{"start", 0x100}, {"draw", 0x200}, {"plain_map", 0x300},
                                 {"after_bad", 0x500}}) {
        uint16_t found = 0;
        EXPECT_TRUE(symbol_find(table, name, found)) << name;
        EXPECT_EQ(found, address) << name;
    }

    // A file that cannot be read is refused with its name and the reason; a folder too, which
    // opens but reads nothing.
    for (auto [where, reason] : {std::pair{"no/such/file.sym", "No such file or directory"},
                                 {".", "Is a directory"}}) {
        std::vector<std::string> none;
        // Cleared each round so that a message left by the previous path cannot pass for this
        // one's.
        error.clear();
        EXPECT_FALSE(symbols_load(table, where, none, error)) << where;
        EXPECT_EQ(error, std::string("'") + where + "': " + reason);
        EXPECT_TRUE(none.empty());
    }
}

TEST(MonitorSymbols, NearestNameBelowWithinReach) {
    SymbolTable table;
    std::vector<std::string> warnings;
    symbols_parse(table, "C000 main\nC000 also_main\nC010 loop\n", "t", warnings);
    EXPECT_EQ(symbol_near(table, 0xC000), "main");  // of two at one address, the first read
    // The offset is printed in hex without a prefix: C00F less C000 is f.
    EXPECT_EQ(symbol_near(table, 0xC00F), "main+f");
    EXPECT_EQ(symbol_near(table, 0xC010), "loop");
    // C110 less C010 is exactly 0x100, the furthest distance still named; one byte more gives an
    // empty string.
    EXPECT_EQ(symbol_near(table, 0xC110), "loop+100");
    EXPECT_EQ(symbol_near(table, 0xC111), "");  // too far from any
    EXPECT_EQ(symbol_near(table, 0xBFFF), "");  // nothing below
}

TEST(MonitorSymbols, NamesDifferingOnlyInCaseNeedTheExactOne) {
    SymbolTable table;
    std::vector<std::string> warnings;
    symbols_parse(table, "0100 Loop\n0200 loop\n", "t", warnings);
    uint16_t address = 0;
    EXPECT_TRUE(symbol_find(table, "Loop", address));
    EXPECT_EQ(address, 0x100);
    // LOOP matches both names once case is ignored and neither exactly, so the lookup fails rather
    // than picking one.
    EXPECT_FALSE(symbol_find(table, "LOOP", address));
}

class MonitorConditions : public ::testing::Test {
protected:
    // AF is set before flags_unpack, which fills the separate flag fields from F. With F at 00
    // both ZF and CF start at 0, as the condition table expects, and A is 3F.
    void SetUp() override {
        machine_reset();
        select_low_area(true);
        emu.cpu.AF = 0x3F00;
        emu.cpu.HL = 0x7800;
        flags_unpack();
        emu.mem.InternalRam[0x0010] = 0x41;
    }
};

TEST_F(MonitorConditions, CompiledOnceAndEvaluatedOnTheMachine) {
    const SymbolTable symbols = demo_symbols();
    struct Case {
        const char* text;
        bool holds;
    };
    // Bare values are hex here as well, so [10] reads address 0x0010, where SetUp stored 0x41. #65
    // is decimal and equals 0x41, which makes the strict > false.
    const Case cases[] = {
        {"A == 3F", true},      {"a==$3f", true},      {"A != 3F", false},
        {"A < 40", true},       {"A > 3F", false},     {"A >= 3F", true},
        {"A <= 3E", false},     {"HL == Screen", true},  // a symbol as the value
        {"[10] == 41", true},   {"[0x10] > #65", false},
        {"ZF == 0", true},      {"CF != 1", true},
        {"A == 100", false},    // a comparison of values: nothing to fit in A's 8 bits
    };
    for (const Case& c : cases) {
        Condition cond;
        // Stops the test on a compile error, so a condition that failed to compile is never
        // evaluated.
        ASSERT_EQ(condition_compile(c.text, symbols, cond), "") << c.text;
        EXPECT_EQ(condition_holds(cond), c.holds) << c.text;
    }
    // A flag changed after compiling is seen: the condition reads the machine, not a copy.
    Condition zero;
    ASSERT_EQ(condition_compile("ZF == 1", symbols, zero), "");
    EXPECT_FALSE(condition_holds(zero));
    // Only the unpacked flag is set, with no flags_pack call, so ZF has to follow this field and
    // not the stale F byte in AF.
    emu.cpu.flags.Z = 1;
    EXPECT_TRUE(condition_holds(zero));
}

TEST_F(MonitorConditions, ErrorsNameWhatIsWrong) {
    const SymbolTable symbols = demo_symbols();
    struct Case {
        const char* text;
        const char* error;
    };
    // Columns count from 1 and include spaces, so the = in 'A = 3' is at column 3.
    const Case cases[] = {
        {"A = 3", "bad expression 'A = 3': '=' at column 3: write == to compare"},
        {"Q == 3", "unknown symbol 'Q'"},
        {"A ==", "bad expression 'A ==': nothing after '==' at column 3"},
        {"[nowhere] == 1", "unknown symbol 'nowhere'"},
        {"A == zz", "unknown symbol 'zz'"},
    };
    for (const Case& c : cases) {
        Condition cond;
        EXPECT_EQ(condition_compile(c.text, symbols, cond), c.error) << c.text;
        // A failed compile must leave the condition marked as not present.
        EXPECT_FALSE(cond.present) << c.text;
    }
}

TEST_F(MonitorConditions, RegistersReadAndWrittenByName) {
    struct Case {
        const char* name;
        uint32_t value;
    };
    const Case cases[] = {
        {"B", 0x12}, {"C", 0x34}, {"DE", 0x5678}, {"AF'", 0x9ABC}, {"IXH", 0xDE}, {"IYL", 0xF0},
        {"SP", 0x1FF0}, {"PC", 0xC000}, {"I", 0x3F}, {"IM", 2}, {"IFF1", 1}, {"F", 0xC5},
    };
    for (const Case& c : cases) {
        const RegisterName* reg = register_by_name(c.name);
        // Guards the dereferences below, since an unknown name yields a null pointer.
        ASSERT_NE(reg, nullptr) << c.name;
        register_write(*reg, c.value);
        EXPECT_EQ(register_read(*reg), c.value) << c.name;
    }
    // B and C were written separately as 12 and 34, so this shows each landing in its own half of
    // the pair.
    EXPECT_EQ(emu.cpu.BC, 0x1234);
    // Masked because only IXH was written; the low half of IX is not under test.
    EXPECT_EQ(emu.cpu.IX & 0xFF00, 0xDE00);
    // F written by name reaches the six flags, and a flag written by name reaches F.
    EXPECT_NE(emu.cpu.flags.S, 0);
    // 0xC5 is 1100 0101 in binary: S, Z and carry are set, and H, bit 4, is clear.
    EXPECT_NE(emu.cpu.flags.Z, 0);
    EXPECT_EQ(emu.cpu.flags.H, 0);
    EXPECT_NE(emu.cpu.flags.C, 0);
    register_write(*register_by_name("CF"), 0);
    // Writing CF by name is checked through F, so the flag fields are packed back first; C5 with
    // bit 0 cleared is C4.
    flags_pack();
    EXPECT_EQ(reg::f(), 0xC4);
    EXPECT_EQ(register_by_name("XY"), nullptr);
}

}  // namespace
