// parse.cpp: numbers, values, addresses and register names.
#include "monitor/parse.h"

#include <array>
#include <cctype>

#include "cpu/registers.h"
#include "monitor/expression.h"
#include "quoted.h"
#include "text.h"

namespace {

// Turns typed text into numbers, expression results and addresses, and maps register names to the
// fields of `emu.cpu`. Text goes through `parse_number` for plain literals or through
// `parse_value`, which compiles and then evaluates an expression; `parse_address` adds a 16-bit
// limit. A name resolves to an entry of a constant table, whose id then selects the word, half
// word or flag bit to read or write. Access to F goes through `flags_pack` first and, for writes,
// `flags_unpack` last.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Leaves `value` untouched on failure.
bool digits_to_value(std::string_view digits, uint32_t base, uint32_t& value) {
    if (digits.empty()) return false;
    uint64_t v = 0;
    for (char c : digits) {
        const int d = hex_digit(c);
        // The base check refuses hex letters in decimal text: 'A' gives 10, which is not below 10.
        if (d < 0 || static_cast<uint32_t>(d) >= base) return false;
        v = v * base + static_cast<uint32_t>(d);
        // Tested after each digit, so `v` is at most 32 bits before the next multiplication and
        // the 64-bit sum cannot wrap. Hex 100000000 fails at its ninth digit.
        if (v > 0xFFFFFFFFu) return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

// ---------------------------------------------------------------- the register list
enum RegisterId : uint8_t {
    kA, kF, kB, kC, kD, kE, kH, kL, kAF, kBC, kDE, kHL, kAFx, kBCx, kDEx, kHLx,
    kIX, kIY, kSP, kPC, kIXH, kIXL, kIYH, kIYL, kI, kR, kIM, kIFF1, kIFF2,
    kSF, kZF, kHF, kPF, kNF, kCF,
};

constexpr std::array<RegisterName, 35> kRegisters{{
    {"A", kA, 8}, {"F", kF, 8}, {"B", kB, 8}, {"C", kC, 8}, {"D", kD, 8}, {"E", kE, 8},
    {"H", kH, 8}, {"L", kL, 8}, {"AF", kAF, 16}, {"BC", kBC, 16}, {"DE", kDE, 16},
    {"HL", kHL, 16}, {"AF'", kAFx, 16}, {"BC'", kBCx, 16}, {"DE'", kDEx, 16},
    {"HL'", kHLx, 16}, {"IX", kIX, 16}, {"IY", kIY, 16}, {"SP", kSP, 16}, {"PC", kPC, 16},
    {"IXH", kIXH, 8}, {"IXL", kIXL, 8}, {"IYH", kIYH, 8}, {"IYL", kIYL, 8}, {"I", kI, 8},
    {"R", kR, 8}, {"IM", kIM, 2}, {"IFF1", kIFF1, 1}, {"IFF2", kIFF2, 1},
    {"SF", kSF, 1}, {"ZF", kZF, 1}, {"HF", kHF, 1}, {"PF", kPF, 1}, {"NF", kNF, 1},
    {"CF", kCF, 1},
}};

// F's bit for each flag, SF to CF.
constexpr uint8_t kFlagBits[6] = {0x80, 0x40, 0x10, 0x04, 0x02, 0x01};

// Returns a reference so that reads and writes share one mapping. Pass only ids of 16-bit
// registers: any id not listed yields PC.
uint16_t& word_of(uint8_t id) {
    RegisterFile& r = emu.cpu;
    switch (id) {
    case kAF: return r.AF;
    case kBC: return r.BC;
    case kDE: return r.DE;
    case kHL: return r.HL;
    case kAFx: return r.AF_alt;
    case kBCx: return r.BC_alt;
    case kDEx: return r.DE_alt;
    case kHLx: return r.HL_alt;
    case kIX: return r.IX;
    case kIY: return r.IY;
    case kSP: return r.SP;
    default: return r.PC;
    }
}

// The byte registers as (word, high byte?).
struct ByteOf {
    uint8_t word;
    bool high;
};

// Callers must deal with I, R, IM, IFF1, IFF2 and the flags first, since an unlisted id falls
// through to IYL.
ByteOf byte_of(uint8_t id) {
    switch (id) {
    case kA: return {kAF, true};
    case kF: return {kAF, false};
    case kB: return {kBC, true};
    case kC: return {kBC, false};
    case kD: return {kDE, true};
    case kE: return {kDE, false};
    case kH: return {kHL, true};
    case kL: return {kHL, false};
    case kIXH: return {kIX, true};
    case kIXL: return {kIX, false};
    case kIYH: return {kIY, true};
    default: return {kIY, false};
    }
}

// A is left out although it shares the AF word, because its access takes only the high half.
bool touches_f(uint8_t id) { return id == kF || id == kAF || (id >= kSF && id <= kCF); }

}  // namespace

// Prefixes are tested before the h suffix, and bare text is hex, so "10" gives 16 and "#10" gives
// 10.
bool parse_number(std::string_view text, uint32_t& value) {
    if (text.empty()) return false;
    if (text[0] == '#') return digits_to_value(text.substr(1), 10, value);
    if (text[0] == '$') return digits_to_value(text.substr(1), 16, value);
    // A lone "0x" skips this branch and fails later, as x is no digit.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return digits_to_value(text.substr(2), 16, value);
    if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H'))
        return digits_to_value(text.substr(0, text.size() - 1), 16, value);
    return digits_to_value(text, 16, value);
}

std::string parse_value(std::string_view text, const SymbolTable& symbols, uint32_t& value) {
    Expression expr;
    std::string error = expression_compile(text, symbols, expr);
    if (error.empty()) error = expression_evaluate(expr, value);
    return error;
}

std::string parse_address(std::string_view text, const SymbolTable& symbols, uint16_t& address) {
    uint32_t value = 0;
    std::string error = parse_value(text, symbols, value);
    // `address` is written only after this check, so a failed parse leaves it as it was.
    if (error.empty() && value > 0xFFFF)
        return "address out of range: " + quoted_name(trim(text)) + " (0000-ffff)";
    if (!error.empty()) return error;
    address = static_cast<uint16_t>(value);
    return {};
}

const RegisterName* register_by_name(std::string_view name) {
    for (const RegisterName& reg : kRegisters) {
        const std::string_view candidate = reg.name;
        // Equal lengths keep `candidate[i]` in range and tell AF from AF'.
        if (candidate.size() != name.size()) continue;
        bool same = true;
        // Only the typed name is upper-cased, so the table's names must be in capitals.
        for (std::size_t i = 0; i < name.size(); ++i)
            same = same && std::toupper(static_cast<unsigned char>(name[i])) == candidate[i];
        if (same) return &reg;
    }
    return nullptr;
}

std::span<const RegisterName> register_names() { return kRegisters; }

ValueRange register_range(const RegisterName& reg) {
    switch (reg.id) {
    case kIM: return value_range::kInterruptMode;
    case kIFF1:
    case kIFF2: return value_range::kInterruptEnable;
    default: break;
    }
    // IM and the IFFs have returned above, so the width test below sees only 8 and 16.
    if (reg.id >= kSF) return value_range::kFlag;
    return reg.width == 16 ? value_range::kWord : value_range::kByte;
}

uint32_t register_read(const RegisterName& reg) {
    RegisterFile& r = emu.cpu;
    if (touches_f(reg.id)) flags_pack();
    switch (reg.id) {
    case kI: return r.I;
    case kR: return r.R;
    case kIM: return r.IM;
    case kIFF1: return r.IFF1;
    case kIFF2: return r.IFF2;
    default: break;
    }
    // The comparison reduces the masked bit to 0 or 1. PF has index 3, so it tests 0x04.
    if (reg.id >= kSF) return (reg::f() & kFlagBits[reg.id - kSF]) != 0;
    if (reg.width == 16) return word_of(reg.id);
    const ByteOf b = byte_of(reg.id);
    uint16_t& word = word_of(b.word);
    return b.high ? reg::high(word) : reg::low(word);
}

void register_write(const RegisterName& reg, uint32_t value) {
    RegisterFile& r = emu.cpu;
    if (touches_f(reg.id)) flags_pack();  // the other flags keep their values
    switch (reg.id) {
    case kI: r.I = static_cast<uint8_t>(value); return;
    case kR: r.R = static_cast<uint8_t>(value); return;
    case kIM: r.IM = static_cast<uint8_t>(value); return;
    case kIFF1: r.IFF1 = static_cast<uint8_t>(value & 1); return;
    case kIFF2: r.IFF2 = static_cast<uint8_t>(value & 1); return;
    default: break;
    }
    if (reg.id >= kSF) {
        const uint8_t bit = kFlagBits[reg.id - kSF];
        // Any nonzero value sets the flag; the other bits of F stay.
        reg::f() = static_cast<uint8_t>(value ? reg::f() | bit : reg::f() & ~bit);
    } else if (reg.width == 16) {
        word_of(reg.id) = static_cast<uint16_t>(value);
    } else {
        const ByteOf b = byte_of(reg.id);
        uint16_t& word = word_of(b.word);
        (b.high ? reg::high(word) : reg::low(word)) = static_cast<uint8_t>(value);
    }
    // Must follow the store, so that the flags are taken from the new F.
    if (touches_f(reg.id)) flags_unpack();
}
