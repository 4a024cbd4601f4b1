// expression_test.cpp: the monitor's expressions: precedence, each operator, how values wrap,
// registers against hex words, symbols, [ ] and w[ ], and the errors with their messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cpu/registers.h"
#include "frame/machine.h"
#include "memory/memory.h"
#include "monitor/expression.h"
#include "testkit/flat_ram.h"

namespace {

class MonitorExpressions : public ::testing::Test {
protected:
    void SetUp() override {
        machine_reset();
        use_ram(kRamBelow8000AndAtTop);  // 0000 and ffff are different bytes of RAM
        RegisterFile& r = emu.cpu;
        r.AF = 0x4140;  // A = 41 ('A'), F = 40: Z set, the other flags clear
        r.BC = 0x1234;
        r.DE = 0x5600;  // E = 0, the divisor of the division by zero
        r.HL = 0x0010;
        r.IX = 0x0020;
        r.SP = 0x1FF0;
        r.PC = 0xC000;
        r.AF_alt = 0xBEEF;
        flags_unpack();
        for (auto [at, byte] : {std::pair{0x0010, 0x41}, {0x0011, 0x02}, {0x0002, 0x99},
                                {0xFFFF, 0xAB}, {0x0000, 0xCD}})
            mem_write_byte(static_cast<uint16_t>(at), static_cast<uint8_t>(byte));
        std::vector<std::string> warnings;
        symbols_parse(symbols,
                      "main:\tequ $c000\n"
                      "cafe:\tequ $1234\n"   // also a bare hex number: the symbol wins
                      "hl:\tequ $4444\n"     // also a register: the register wins
                      "Screen:\tequ $7800\n",
                      "test.sym", warnings);
        ASSERT_TRUE(warnings.empty());
    }

    // The value, or the error.
    std::string evaluate(const char* text) {
        Expression expr;
        std::string error = expression_compile(text, symbols, expr);
        if (!error.empty()) return error;
        uint32_t value = 0;
        error = expression_evaluate(expr, value);
        if (!error.empty()) return error;
        char digits[16];
        std::snprintf(digits, sizeof digits, "%x", value);
        return digits;
    }

    SymbolTable symbols;
};

TEST_F(MonitorExpressions, ValuesAsCWorksThemOut) {
    struct Case {
        const char* text;
        const char* value;  // hex, as evaluate() writes it
    };
    const Case cases[] = {
        // Precedence and grouping, as in C.
        {"1+2*3", "7"},           {"(1+2)*3", "9"},         {"2*3+4*5", "1a"},
        {"#10-#3-#2", "5"},       {"#100/#10/2", "5"},      // left to right
        {"1<<4+1", "20"},         // + before <<
        {"1|2^3&6", "1"},         // & before ^ before |
        {"2==2&1", "1"},          // == before &
        {"1 < 2 == 1", "1"},      // < before ==
        {"1 || 0 && 0", "1"},     // && before ||
        {"-2*3", "fffffffa"},     {"!0+1", "2"},            {"-(1+1)", "fffffffe"},
        {"((((7))))", "7"},       {"+5", "5"},
        // Each operator.
        {"7%3", "1"},             {"7/2", "3"},             {"0x0f&0x3c", "c"},
        {"0x0f|0x30", "3f"},      {"0x0f^0xff", "f0"},      {"1<<#31", "80000000"},
        {"80>>7", "1"},           {"~0", "ffffffff"},       {"~0x0f & 0xff", "f0"},
        {"3<4", "1"},             {"4<3", "0"},             {"3>4", "0"},
        {"3<=3", "1"},            {"4>=5", "0"},            {"3!=3", "0"},
        {"3==3", "1"},            {"!5", "0"},              {"!!5", "1"},
        {"5&&2", "1"},            {"5&&0", "0"},            {"0||7", "1"},
        {"0||0", "0"},
        // 32 bits unsigned, wrapping as C's unsigned arithmetic.
        {"0-1", "ffffffff"},      {"ffffffff+2", "1"},      {"-1 > 0", "1"},
        {"10000*10000", "0"},     {"1<<#32", "0"},          {"ffffffff>>#40", "0"},
        {"main+4000", "10000"},   // a value may pass ffff; an address may not
        // Registers and flags by name in any case, before symbols and hex numbers.
        {"A", "41"},              {"a", "41"},              {"0xA", "a"},
        {"#10", "a"},             {"B", "12"},              {"C", "34"},
        {"BC", "1234"},           {"D", "56"},              {"DE", "5600"},
        {"AF", "4140"},           {"F", "40"},              {"AF'", "beef"},
        {"af' + 1", "bef0"},      {"IX+1", "21"},           {"SP", "1ff0"},
        {"PC", "c000"},           {"ZF", "1"},              {"CF", "0"},
        {"ZF && !CF", "1"},       {"hl", "10"},             // the register, not the symbol
        {"ADD", "add"},           // no register, no symbol: a hex number
        // Symbols, as addresses.
        {"cafe", "1234"},         {"0xcafe", "cafe"},       {"Screen+1", "7801"},
        {"screen", "7800"},       {"main+HL", "c010"},
        // [ ] reads a byte, w[ ] a word low byte first, as the processor does.
        {"[10]", "41"},           {"[HL]", "41"},           {"[HL+1]", "2"},
        {"w[10]", "241"},         {"W[hl]", "241"},         {"[10]+[11]", "43"},
        {"[[11]]", "99"},         {"w[ffff]", "cdab"},      // its high byte at 0000
        {"[HL] == #65", "1"},
        // && and || evaluate their right side only when the left does not decide.
        {"E != 0 && A / E", "0"}, {"E == 0 || A % E", "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluate(c.text), c.value) << c.text;
}

TEST_F(MonitorExpressions, ErrorsSayWhatIsWrongAndWhere) {
    struct Case {
        const char* text;
        const char* error;
    };
    const std::string deep = std::string(70, '(') + "1" + std::string(70, ')');
    std::string pending = "A";
    for (int i = 0; i < 40; ++i) pending = "A+(" + pending + ")";
    const Case cases[] = {
        {"(A + 1", "bad expression '(A + 1': no ')' for the '(' at column 1"},
        {"A + 1)", "bad expression 'A + 1)': ')' at column 6 has no '('"},
        {"(A]", "bad expression '(A]': ']' at column 3 has no '['"},
        {"A +", "bad expression 'A +': nothing after '+' at column 3"},
        {"A * (", "bad expression 'A * (': nothing after '(' at column 5"},
        {"A && ", "bad expression 'A &&': nothing after '&&' at column 3"},
        {"[10", "bad expression '[10': no ']' for the '[' at column 1"},
        {"w[10", "bad expression 'w[10': no ']' for the '[' at column 2"},
        {"w[", "bad expression 'w[': nothing after 'w[' at column 1"},
        {"A 3", "bad expression 'A 3': expected an operator at column 3, found '3'"},
        {"A = 3", "bad expression 'A = 3': '=' at column 3: write == to compare"},
        {"A @ 3", "bad expression 'A @ 3': unexpected '@' at column 3"},
        {")", "bad expression ')': expected a value at column 1, found ')'"},
        {"nowhere+1", "unknown symbol 'nowhere'"},
        {"12G", "bad number '12G'"},
        {"", "missing number"},
        {"1/0", "division by zero"},           // found when it is typed
        {"A % (2-2)", "division by zero"},
        {"A / E", "division by zero"},         // found when it is evaluated
        {"A % E", "division by zero"},
        {"[10000]", "address out of range: '[10000]' is 10000 (0000-ffff)"},
        {"[HL+ffff]", "address out of range: '[HL+ffff]' is 1000f (0000-ffff)"},
        {"w[0-1]", "address out of range: 'w[0-1]' is ffffffff (0000-ffff)"},
        {deep.c_str(), "nested more than 64 deep"},
        {pending.c_str(), "more than 32 values pending at once"},
    };
    for (const Case& c : cases) {
        const std::string error = evaluate(c.text);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << ": " << error;
        if (std::strlen(c.text) < 20) {
            EXPECT_EQ(error, c.error) << c.text;
        }
    }
}

// Compiled once, evaluated many times on the machine as it is then, and changing nothing.
TEST_F(MonitorExpressions, CompiledOnceAndReadFromTheMachineEachTime) {
    Expression expr;
    ASSERT_EQ(expression_compile("[HL] + A*2 + w[Screen] + ZF", symbols, expr), "");
    const RegisterFile before = emu.cpu;
    const std::vector<uint8_t> ram(emu.mem.InternalRam, emu.mem.InternalRam + kInternalRamSize);
    uint32_t value = 0;
    ASSERT_EQ(expression_evaluate(expr, value), "");
    EXPECT_EQ(value, 0x41u + 0x82u + 0u + 1u);
    EXPECT_EQ(std::memcmp(&before, &emu.cpu, sizeof before), 0) << "evaluating changed a register";
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), emu.mem.InternalRam)) << "evaluating changed RAM";

    reg::a() = 1;
    emu.cpu.flags.Z = 0;
    mem_write_byte(0x0010, 0x05);
    mem_write_byte(0x7801, 0x10);
    ASSERT_EQ(expression_evaluate(expr, value), "");
    EXPECT_EQ(value, 0x05u + 2u + 0x1000u + 0u);
}

// A condition holds when its expression is not zero; one that cannot be evaluated holds, and
// says why, so that the machine stops on it.
TEST_F(MonitorExpressions, ConditionsHoldWhenNotZero) {
    struct Case {
        const char* text;
        bool holds;
        const char* why;
    };
    const Case cases[] = {
        {"A == 41 && [HL] == A", true, ""}, {"A == 41 && CF", false, ""},
        {"BC - 1234", false, ""},           {"w[HL]", true, ""},
        {"A > 100", false, ""},             // no range to fit: a comparison of values
        {"A / E == 0", true, "division by zero"},
    };
    for (const Case& c : cases) {
        Condition cond;
        ASSERT_EQ(condition_compile(c.text, symbols, cond), "") << c.text;
        EXPECT_TRUE(cond.present);
        EXPECT_EQ(cond.text, c.text);
        std::string why;
        EXPECT_EQ(condition_holds(cond, &why), c.holds) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
    EXPECT_TRUE(condition_holds(Condition{})) << "no condition always holds";
}

}  // namespace
