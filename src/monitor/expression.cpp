// expression.cpp: the expression language of expression.h: words, a precedence-climbing parser
// that writes a postfix program, and the evaluator that runs it.
#include "monitor/expression.h"

#include <cctype>
#include <cstdio>

#include "memory/memory.h"
#include "monitor/monitor.h"
#include "quoted.h"
#include "text.h"

namespace {

// ---------------------------------------------------------------- tokens
enum class Token : uint8_t { kEnd, kWord, kWordRead, kOpen, kClose, kOpenBracket, kCloseBracket, kOperator, kBad };

// Digits and letters start the same kind of token, so numbers and names are told apart only later,
// in word().
bool word_start(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' || c == '#';
}

// Unlike word_start, this takes '?' and '@' but not '#', so a '#' can only open a word.
bool word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' ||
           c == '?' || c == '@';
}

// The binary operators, two-character ones first, each with its level (higher binds tighter).
struct BinaryOperator {
    std::string_view text;
    int level;
    ExprOp op;
};

// next() takes the first entry that matches, so "<<" and "<=" must stand before "<"; otherwise
// 1<<2 would read as two separate '<' tokens. The table order has no bearing on precedence, which
// is the level's alone.
constexpr BinaryOperator kBinary[] = {
    {"||", 1, ExprOp::kOrSkip},       {"&&", 2, ExprOp::kAndSkip},
    {"==", 6, ExprOp::kEqual},        {"!=", 6, ExprOp::kNotEqual},
    {"<=", 7, ExprOp::kLessEqual},    {">=", 7, ExprOp::kGreaterEqual},
    {"<<", 8, ExprOp::kShiftLeft},    {">>", 8, ExprOp::kShiftRight},
    {"|", 3, ExprOp::kBitOr},         {"^", 4, ExprOp::kBitXor},
    {"&", 5, ExprOp::kBitAnd},        {"<", 7, ExprOp::kLess},
    {">", 7, ExprOp::kGreater},       {"+", 9, ExprOp::kAdd},
    {"-", 9, ExprOp::kSubtract},      {"*", 10, ExprOp::kMultiply},
    {"/", 10, ExprOp::kDivide},       {"%", 10, ExprOp::kRemainder},
};

// A binary operator on two values; the reason when it has no value.
const char* apply_binary(ExprOp op, uint32_t l, uint32_t r, uint32_t& result) {
    // Both the parser's constant folding and the evaluator come through here, so a constant and a
    // run-time operand give the same answer. Values are unsigned 32-bit and wrap: 0 - 1 is
    // ffffffff, and therefore -1 < 1 is false.
    switch (op) {
    case ExprOp::kMultiply: result = l * r; break;
    case ExprOp::kDivide:
        if (r == 0) return "division by zero";
        result = l / r;
        break;
    case ExprOp::kRemainder:
        if (r == 0) return "division by zero";
        result = l % r;
        break;
    case ExprOp::kAdd: result = l + r; break;
    case ExprOp::kSubtract: result = l - r; break;
    // C++ leaves a shift of a 32-bit value by 32 or more undefined, so such counts are answered
    // with 0 here.
    case ExprOp::kShiftLeft: result = r >= 32 ? 0 : l << r; break;
    case ExprOp::kShiftRight: result = r >= 32 ? 0 : l >> r; break;
    case ExprOp::kLess: result = l < r; break;
    case ExprOp::kGreater: result = l > r; break;
    case ExprOp::kLessEqual: result = l <= r; break;
    case ExprOp::kGreaterEqual: result = l >= r; break;
    case ExprOp::kEqual: result = l == r; break;
    case ExprOp::kNotEqual: result = l != r; break;
    case ExprOp::kBitAnd: result = l & r; break;
    case ExprOp::kBitXor: result = l ^ r; break;
    case ExprOp::kBitOr: result = l | r; break;
    default: result = 0; break;
    }
    return nullptr;
}

constexpr std::size_t kDeepest = 64;  // nesting of parentheses, brackets and unary operators

// Recursive descent over `text`, appending to `steps` in postfix order. One token of lookahead is
// held: when unary() or binary() succeeds, `token` is the first token after what it parsed and
// `at` is already past it. The text, symbols and steps belong to the caller and must outlive the
// parser.
struct Parser {
    Parser(std::string_view t, const SymbolTable& s, std::vector<ExprStep>& out) : text(t), symbols(s), steps(out) {}

    std::string_view text;
    const SymbolTable& symbols;
    std::vector<ExprStep>& steps;
    std::size_t at = 0;  // the next character
    // The token last read by next(): its kind, where it starts and its text.
    Token token = Token::kEnd;
    std::size_t token_at = 0;
    std::string_view token_text;
    // The token before it, for "nothing after '+'".
    Token previous = Token::kEnd;
    std::string_view previous_text;
    std::size_t previous_at = 0;
    std::size_t depth = 0;
    // Empty as long as nothing has failed. The first message stays, because the innermost failure
    // is the most precise and the callers above it only pass false on.
    std::string error;

    std::string column(std::size_t position) const { return "column " + std::to_string(position + 1); }

    // Returns false in every case, so that a caller can report and give up in one return
    // statement.
    bool fail(const std::string& what) {
        if (error.empty()) error = "bad expression " + quoted_name(text) + ": " + what;
        return false;
    }

    // Read the next token into token/token_at/token_text.
    void next() {
        previous = token;
        previous_text = token_text;
        previous_at = token_at;
        while (at < text.size() && kBlanks.find(text[at]) != std::string_view::npos) ++at;
        token_at = at;
        // At the end `at` stays put, so further calls keep giving kEnd.
        if (at == text.size()) {
            token = Token::kEnd;
            token_text = {};
            return;
        }
        const char c = text[at];
        if (word_start(c)) {
            std::size_t end = at + 1;
            while (end < text.size() && word_char(text[end])) ++end;
            // AF' and the other registers of the second set.
            if (end < text.size() && text[end] == '\'' && register_by_name(text.substr(at, end - at + 1)))
                ++end;
            token_text = text.substr(at, end - at);
            at = end;
            token = Token::kWord;
            // Only a '[' directly after the w makes a word read; with a blank between them, w
            // stays an ordinary word. The '[' is not consumed here: unary_inside() steps over it.
            if ((token_text == "w" || token_text == "W") && at < text.size() && text[at] == '[') {
                token = Token::kWordRead;
            }
            return;
        }
        static constexpr std::string_view kSingles = "()[]~!";
        if (kSingles.find(c) != std::string_view::npos) {
            // "!=" is a binary operator, "!" alone the unary one.
            if (c == '!' && at + 1 < text.size() && text[at + 1] == '=') {
                token = Token::kOperator;
                token_text = text.substr(at, 2);
                at += 2;
                return;
            }
            token = c == '(' ? Token::kOpen : c == ')' ? Token::kClose : c == '[' ? Token::kOpenBracket
                  : c == ']' ? Token::kCloseBracket : Token::kOperator;
            token_text = text.substr(at, 1);
            ++at;
            return;
        }
        // Near the end of the text substr gives a shorter piece, which cannot equal a longer
        // operator, so a final '<' falls through "<=" and "<<" to its own entry.
        for (const BinaryOperator& b : kBinary) {
            if (text.substr(at, b.text.size()) == b.text) {
                token = Token::kOperator;
                token_text = b.text;
                at += b.text.size();
                return;
            }
        }
        token = Token::kBad;
        token_text = text.substr(at, 1);
        ++at;
    }

    // `from` and `to` are offsets into the trimmed text, kept so that the evaluator can quote the
    // failing piece. A skip is emitted with value 0 and gets its target from binary() once the
    // right side is written.
    void emit(ExprOp op, std::size_t from, std::size_t to, uint32_t value = 0, const RegisterName* reg = nullptr) {
        ExprStep step{op, value, reg, static_cast<uint32_t>(from), static_cast<uint32_t>(to - from)};
        steps.push_back(step);
    }

    // Something other than a value where a value must be.
    bool missing_value() {
        // The cases go from most to least specific. For "1+" the token is kEnd and the previous
        // one the '+', so the message points at column 2, where the operator is, and not at the
        // end of the text.
        if (token == Token::kBad) return unexpected();
        if (previous == Token::kOperator || previous == Token::kOpen || previous == Token::kOpenBracket ||
            previous == Token::kWordRead) {
            const std::string after = previous == Token::kWordRead ? std::string("w[") : std::string(previous_text);
            return fail("nothing after " + quoted_name(after) + " at " + column(previous_at));
        }
        if (token == Token::kEnd) return fail("nothing to evaluate");
        return fail("expected a value at " + column(token_at) + ", found " + quoted_name(token_text));
    }

    // A token that cannot come where it stands.
    bool unexpected() {
        // Reached once an operand is complete, so a word or an opening bracket here means a
        // missing operator, as in "1 2". A '~' or a lone '!' also lands in the default case, being
        // an operator token without a binary meaning.
        switch (token) {
        case Token::kClose: return fail("')' at " + column(token_at) + " has no '('");
        case Token::kCloseBracket: return fail("']' at " + column(token_at) + " has no '['");
        case Token::kBad:
            if (token_text == "=") return fail("'=' at " + column(token_at) + ": write == to compare");
            return fail("unexpected " + quoted_name(token_text) + " at " + column(token_at));
        default: return fail("expected an operator at " + column(token_at) + ", found " + quoted_name(token_text));
        }
    }

    // The order decides clashes: a register name hides a symbol of the same name, and a symbol
    // hides a number spelled with the same letters. A symbol's address is written into the program
    // as a constant, so an expression already compiled does not follow later changes to the table.
    bool word() {
        const std::string_view w = token_text;
        if (const RegisterName* reg = register_by_name(w)) {
            emit(ExprOp::kRegister, token_at, token_at + w.size(), 0, reg);
            return true;
        }
        const bool name_like = std::isalpha(static_cast<unsigned char>(w[0])) || w[0] == '_' || w[0] == '.';
        uint16_t address = 0;
        if (name_like && symbol_find(symbols, w, address)) {
            emit(ExprOp::kNumber, token_at, token_at + w.size(), address);
            return true;
        }
        uint32_t value = 0;
        if (parse_number(w, value)) {
            emit(ExprOp::kNumber, token_at, token_at + w.size(), value);
            return true;
        }
        // Picks the likelier complaint: a word that begins like a name and has a letter beyond f
        // is called an unknown symbol; one of hex digits only, or one starting with a digit, '$'
        // or '#', is called a bad number.
        bool all_hex = true;
        for (char c : w) all_hex = all_hex && std::isxdigit(static_cast<unsigned char>(c));
        if (error.empty()) error = (name_like && !all_hex ? "unknown symbol " : "bad number ") + quoted_name(w);
        return false;
    }

    // A constant is folded where it is made: the last steps were numbers.
    bool last_are_numbers(std::size_t n) const {
        // In postfix order an operand that ends in a number step is that number alone, so trailing
        // numbers are whole operands. The kTruth closing each && or || stops folding across it: in
        // (x && 2) + 3 the 2 must not merge with the 3, since it runs only when x is nonzero.
        if (steps.size() < n) return false;
        for (std::size_t i = steps.size() - n; i < steps.size(); ++i)
            if (steps[i].op != ExprOp::kNumber) return false;
        return true;
    }

    bool unary() {
        // Bounds the host recursion, since every nested construct passes through here. The
        // innermost operand counts as a level too: a number in 63 pairs of parentheses is
        // accepted, in 64 it is refused.
        if (++depth > kDeepest) return fail("nested more than " + std::to_string(kDeepest) + " deep");
        const bool ok = unary_inside();
        --depth;
        return ok;
    }

    // Reads one operand with its signs. It fetches the operand's first token itself, so on entry
    // `token` must still be the one before it; on success `token` is the one after it.
    bool unary_inside() {
        next();
        const std::size_t from = token_at;
        switch (token) {
        case Token::kWord:
            if (!word()) return false;
            next();
            return true;
        case Token::kOpen:
        case Token::kOpenBracket:
        case Token::kWordRead: {
            // Kept because the nested binary() overwrites `token`. It starts again at level 1, so
            // even || may stand inside brackets without further parentheses.
            const Token opened = token;
            if (opened == Token::kWordRead) ++at;  // the '[' after the w
            const std::size_t open_at = opened == Token::kWordRead ? token_at + 1 : token_at;
            const Token closing = opened == Token::kOpen ? Token::kClose : Token::kCloseBracket;
            if (!binary(1)) return false;
            if (token != closing) {
                if (token == Token::kEnd)
                    return fail(std::string("no '") + (closing == Token::kClose ? ")" : "]") + "' for the '" +
                                (closing == Token::kClose ? "(" : "[") + "' at " + column(open_at));
                return unexpected();
            }
            if (opened != Token::kOpen) {
                // `token` is the closing bracket, so `at` is just past it. This has to be taken
                // before next() moves on, for the step's text to cover the read from its '[' or w
                // to its ']'.
                const std::size_t to = at;
                // A constant address is checked now, so [-1], folded to ffffffff, fails at compile
                // time, even on the right of an && that would have skipped it. Computed addresses
                // are checked when evaluated.
                if (last_are_numbers(1) && steps.back().value > 0xFFFF)
                    return fail_address(steps.back().value, from, to);
                emit(opened == Token::kWordRead ? ExprOp::kWord : ExprOp::kByte, from, to);
            }
            next();
            return true;
        }
        case Token::kOperator:
            if (token_text == "-" || token_text == "~" || token_text == "!" || token_text == "+") {
                const char sign = token_text[0];
                // Recursing into unary() rather than binary() makes a sign bind tighter than any
                // binary operator and lets signs stack, as in -~1. A '+' checks its operand but
                // leaves no step.
                if (!unary()) return false;
                if (sign == '+') return true;
                const ExprOp op = sign == '-' ? ExprOp::kNegate : sign == '~' ? ExprOp::kComplement : ExprOp::kNot;
                if (last_are_numbers(1)) {
                    uint32_t& v = steps.back().value;
                    v = op == ExprOp::kNegate ? 0u - v : op == ExprOp::kComplement ? ~v : v == 0;
                    steps.back().text_at = static_cast<uint32_t>(from);
                    return true;
                }
                emit(op, from, from + 1);
                return true;
            }
            return missing_value();
        default: return missing_value();
        }
    }

    bool fail_address(uint32_t value, std::size_t from, std::size_t to) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%x", value);
        if (error.empty())
            error = "address out of range: " + quoted_name(text.substr(from, to - from)) + " is " + digits +
                    " (0000-ffff)";
        return false;
    }

    // Values joined by operators of `level` and above; on return `token` is the first token
    // after them.
    bool binary(int level) {
        // Precedence climbing. In 1+2*3 the '+' (level 9) asks binary(10) for its right side; that
        // takes 2, goes on through '*' (level 10) to 6, and the outer loop makes 7. Asking for one
        // level higher also groups equals to the left: in 8-3-2 the right side of the first '-'
        // stops at the second, giving 3.
        if (!unary()) return false;
        for (;;) {
            if (token != Token::kOperator) return true;
            const BinaryOperator* b = nullptr;
            for (const BinaryOperator& candidate : kBinary)
                if (candidate.text == token_text) b = &candidate;
            if (b == nullptr || b->level < level) return true;
            const std::size_t op_at = token_at;
            if (b->op == ExprOp::kAndSkip || b->op == ExprOp::kOrSkip) {
                // An index, not a pointer, because the steps emitted for the right side may
                // reallocate the vector. For x && y the program is x, skip, y, truth; the skip's
                // value becomes 4, the step after the truth.
                const std::size_t skip = steps.size();
                emit(b->op, op_at, op_at + 2);
                if (!binary(b->level + 1)) return false;
                emit(ExprOp::kTruth, op_at, op_at + 2);
                steps[skip].value = static_cast<uint32_t>(steps.size());
                continue;
            }
            if (!binary(b->level + 1)) return false;
            if (last_are_numbers(2)) {
                // The right number is removed and the left one overwritten with the result, so two
                // steps become one. A constant division by zero is thus reported while compiling.
                const uint32_t right = steps.back().value;
                steps.pop_back();
                uint32_t result = 0;
                if (const char* why = apply_binary(b->op, steps.back().value, right, result)) return fail_plain(why);
                steps.back().value = result;
                continue;
            }
            emit(b->op, op_at, op_at + b->text.size());
        }
    }

    bool fail_plain(const char* why) {
        if (error.empty()) error = why;
        return false;
    }
};

// How deep the program's stack goes along its straight path (a skip taken leaves the stack as
// deep as the path it skips does at its end).
std::size_t stack_needed(const std::vector<ExprStep>& steps) {
    // Mirrors the pushes and pops of expression_evaluate and must change along with it. a+b+c
    // needs 2 places, a+(b+c) needs 3 because a waits while b and c are pushed.
    std::size_t depth = 0, deepest = 0;
    for (const ExprStep& s : steps) {
        switch (s.op) {
        case ExprOp::kNumber:
        case ExprOp::kRegister: ++depth; break;
        case ExprOp::kByte:
        case ExprOp::kWord:
        case ExprOp::kNegate:
        case ExprOp::kComplement:
        case ExprOp::kNot:
        case ExprOp::kTruth: break;
        default: --depth; break;  // the binary operators, and a skip that goes on
        }
        deepest = std::max(deepest, depth);
    }
    return deepest;
}

}  // namespace

uint32_t expression_register(const RegisterName& reg) {
    // PC and SP are the selected frame's (frame, up, down): the machine's own at #0.
    static const RegisterName* const pc = register_by_name("PC");
    static const RegisterName* const sp = register_by_name("SP");
    // Compared by address, not by name: this relies on register_by_name giving the same record
    // here as it gave word() when the step was made.
    if (&reg == pc) return frame_pc();
    if (&reg == sp) return frame_sp();
    return register_read(reg);
}

// Returns an empty string on success, otherwise the reason. The program is built in a local
// vector, so `expr` keeps its old contents on every failure.
std::string expression_compile(std::string_view text, const SymbolTable& symbols, Expression& expr) {
    // Trimmed before parsing, and the trimmed text is what gets stored, so the steps' offsets fit
    // expr.text and columns count from the first nonblank character.
    text = trim(text);
    if (text.empty()) return "missing number";
    std::vector<ExprStep> steps;
    Parser parser(text, symbols, steps);
    // binary() also succeeds when it merely stops at a token it cannot use, so anything left over,
    // such as a stray ')', is reported here.
    if (parser.binary(1) && parser.token != Token::kEnd) parser.unexpected();
    if (!parser.error.empty()) return parser.error;
    // The evaluator pushes without a bounds check, so this test is what keeps its fixed array from
    // overflowing.
    if (stack_needed(steps) > kExpressionStack)
        return "bad expression " + quoted_name(text) + ": more than " + std::to_string(kExpressionStack) +
               " values pending at once";
    expr.steps = std::move(steps);
    expr.text = std::string(text);
    return {};
}

// Runs the steps against the current registers and memory. An empty string means `value` was set;
// on a failure `value` is left as it was.
std::string expression_evaluate(const Expression& expr, uint32_t& value) {
    uint32_t stack[kExpressionStack];
    std::size_t top = 0;  // values on the stack
    const std::vector<ExprStep>& steps = expr.steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const ExprStep& s = steps[i];
        switch (s.op) {
        case ExprOp::kNumber: stack[top++] = s.value; break;
        case ExprOp::kRegister: stack[top++] = expression_register(*s.reg); break;
        case ExprOp::kByte:
        case ExprOp::kWord: {
            const uint32_t address = stack[top - 1];
            if (address > 0xFFFF) {
                char digits[16];
                std::snprintf(digits, sizeof digits, "%x", address);
                return "address out of range: " +
                       quoted_name(std::string_view(expr.text).substr(s.text_at, s.text_length)) + " is " +
                       digits + " (0000-ffff)";
            }
            const auto at = static_cast<uint16_t>(address);
            uint32_t v = mem_read_byte(at);
            // The second address wraps, so a word read at ffff takes its high byte from 0000.
            if (s.op == ExprOp::kWord) v |= static_cast<uint32_t>(mem_read_byte(static_cast<uint16_t>(at + 1))) << 8;
            stack[top - 1] = v;
            break;
        }
        case ExprOp::kNegate: stack[top - 1] = 0u - stack[top - 1]; break;
        case ExprOp::kComplement: stack[top - 1] = ~stack[top - 1]; break;
        case ExprOp::kNot: stack[top - 1] = stack[top - 1] == 0; break;
        case ExprOp::kTruth: stack[top - 1] = stack[top - 1] != 0; break;
        case ExprOp::kAndSkip:
        case ExprOp::kOrSkip: {
            // When the left side settles the answer it is replaced by 0 for && or 1 for ||, and
            // the right side never runs, so x != 0 && 8/x > 1 cannot divide by zero. Otherwise the
            // left value is dropped and the right side's, made 0 or 1 by kTruth, takes its place.
            const bool decided = s.op == ExprOp::kAndSkip ? stack[top - 1] == 0 : stack[top - 1] != 0;
            if (decided) {
                stack[top - 1] = s.op == ExprOp::kOrSkip;
                // One less than the target, because the loop's ++i follows.
                i = s.value - 1;  // on at the step after the right side
            } else {
                --top;
            }
            break;
        }
        default: {
            const uint32_t right = stack[--top];
            uint32_t result = 0;
            if (const char* why = apply_binary(s.op, stack[top - 1], right, result)) return why;
            stack[top - 1] = result;
            break;
        }
        }
    }
    // A program with no steps evaluates to 0.
    value = top != 0 ? stack[top - 1] : 0;
    return {};
}

// Compiled into a local first, so a mistyped condition leaves the one already in `cond` in force.
std::string condition_compile(std::string_view text, const SymbolTable& symbols, Condition& cond) {
    Condition compiled;
    std::string error = expression_compile(text, symbols, compiled.expr);
    if (!error.empty()) return error;
    compiled.present = true;
    compiled.text = compiled.expr.text;
    cond = std::move(compiled);
    return {};
}

// An absent condition holds. So does one that cannot be evaluated, for example when its address
// leaves 0000-ffff; the reason then goes to `why` if given. Otherwise `why` is not touched, so a
// caller that tests it must pass it in empty.
bool condition_holds(const Condition& cond, std::string* why) {
    if (!cond.present) return true;
    uint32_t value = 0;
    std::string error = expression_evaluate(cond.expr, value);
    if (!error.empty()) {
        if (why != nullptr) *why = std::move(error);
        return true;
    }
    return value != 0;
}
