// expression.h: the monitor's expressions, wherever a value is typed: addresses, counts,
// `print`, `display` and the conditions of breakpoints and watchpoints.
//
// Words: a register or flag as register_by_name names it (A, F, ..., AF', IX, SP, PC, SF ... CF),
// else a symbol, else a number (parse.h's forms: 1A2B, 0x1A2B, $1A2B, 1A2Bh, #6699). So A, B,
// C, D, E, F, BC, DE, AF, CF ... are registers and flags: write 0xA or #10 for the number. A
// symbol beats a bare hex number (cafe is the symbol; 0xcafe the number). [ADDR] is the byte
// at ADDR, w[ADDR] the word there, low byte first (the high byte of w[FFFF] is at 0000, as the
// processor reads it). Operators as in C, with C's precedence, from the weakest:
//   ||   &&   |   ^   &   == !=   < > <= >=   << >>   + -   * / %   and the unary - ~ !
// Values are 32-bit unsigned and wrap as C's unsigned arithmetic does (0-1 is ffffffff, so it
// is greater than 0); a shift by 32 or more gives 0; comparisons and ! give 0 or 1; && and ||
// do not evaluate their right side when the left decides (B && A/B is 0 when B is 0).
//
// An expression is compiled once, when it is typed, into a postfix program that evaluation
// runs with a fixed stack and no allocation: conditions run at every hit. Evaluation reads
// memory with the plain read and changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/parse.h"
#include "monitor/symbols.h"

enum class ExprOp : uint8_t {
    kNumber,    // push value
    kRegister,  // push the register `reg`
    kByte,      // the byte at the address on top ([x])
    kWord,      // the word there (w[x])
    kNegate, kComplement, kNot,
    kMultiply, kDivide, kRemainder, kAdd, kSubtract, kShiftLeft, kShiftRight,
    kLess, kGreater, kLessEqual, kGreaterEqual, kEqual, kNotEqual,
    kBitAnd, kBitXor, kBitOr,
    kAndSkip,  // &&: a zero on top stays (as 0) and evaluation goes on at `value`; else it goes
    kOrSkip,   // ||: a non-zero on top becomes 1 and evaluation goes on at `value`; else it goes
    kTruth,    // the top becomes 0 or 1
};

struct ExprStep {
    ExprOp op;
    uint32_t value = 0;                 // kNumber's value; a skip's target step
    const RegisterName* reg = nullptr;  // kRegister
    uint32_t text_at = 0;               // where in the text it came from, for messages
    uint32_t text_length = 0;
};

struct Expression {
    std::vector<ExprStep> steps;  // postfix; empty before a compile succeeded
    std::string text;             // as typed (trimmed)
};

// The deepest an expression's evaluation stack goes; a deeper one is refused when compiled.
constexpr std::size_t kExpressionStack = 32;

// Compile `text`. Empty on success; otherwise one line naming what is wrong and where
// ("bad expression '(A + 1': no ')' for the '(' at column 1", "unknown symbol 'zz'",
// "division by zero").
std::string expression_compile(std::string_view text, const SymbolTable& symbols, Expression& expr);

// Evaluate on the machine now. Empty on success, else why not ("division by zero",
// "address out of range: [HL+ffff] is 10000 (0000-ffff)").
std::string expression_evaluate(const Expression& expr, uint32_t& value);

// Every register an expression reads comes through here: the register of the machine now, or
// of the frame the monitor looks at.
uint32_t expression_register(const RegisterName& reg);

// ---------------------------------------------------------------- conditions
// A breakpoint's or watchpoint's condition: an expression, holding when it is not zero.
struct Condition {
    bool present = false;
    Expression expr;
    std::string text;  // as typed, for listings
};

// Compile "A == 3F", "[7800] != #10 && ZF", ... Empty on success, otherwise the error.
std::string condition_compile(std::string_view text, const SymbolTable& symbols, Condition& cond);

// True when the condition holds on the machine now (always, when there is none). A condition
// that cannot be evaluated (a division by zero) holds, so that the machine stops and says so:
// the reason goes to `why` when given.
bool condition_holds(const Condition& cond, std::string* why = nullptr);
