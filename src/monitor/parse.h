// parse.h: what the monitor reads in its commands: numbers, values, addresses and registers.
//
// Numbers: hex as 0x1A2B, $1A2B or 1A2Bh, decimal as #6699; a bare number is hex. A value or
// an address is an expression (expression.h): numbers, registers, symbols, [ADDR], operators.
// A word that is both a symbol and a bare hex number is the symbol; 0x writes the number.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "frame/value_ranges.h"
#include "monitor/symbols.h"

// A number up to 32 bits in one of the forms above; false when the text is not one.
bool parse_number(std::string_view text, uint32_t& value);

// An expression (expression.h), evaluated on the machine now. Empty on success; otherwise the
// one-line error ("bad number 'x'", "unknown symbol 'x'", "division by zero").
std::string parse_value(std::string_view text, const SymbolTable& symbols, uint32_t& value);

// The same, and within 0000-FFFF ("address out of range: ...").
std::string parse_address(std::string_view text, const SymbolTable& symbols, uint16_t& address);

// ---------------------------------------------------------------- registers and flags
// A register as the monitor names it (A, F, ..., AF, ..., AF', ..., IX, IY, SP, PC, IXH, IXL,
// IYH, IYL, I, R, IM, IFF1, IFF2) or a flag (SF, ZF, HF, PF, NF, CF), in any case.
struct RegisterName {
    const char* name;
    uint8_t id;      // index into the monitor's register list
    uint8_t width;   // 1 (flags, IFF), 2 (IM), 8 or 16 bits
};

// The register of that name; null when there is none.
const RegisterName* register_by_name(std::string_view name);

// Every register and flag the monitor names, in the order of the list above.
std::span<const RegisterName> register_names();

// The values `set` may give it: those a snapshot holds and loads (frame/value_ranges.h).
ValueRange register_range(const RegisterName& reg);

// Read and write a register of the running machine. Reading F or AF packs the flags; writing
// them unpacks F into the flags. Values lie within register_range, as the caller checks.
uint32_t register_read(const RegisterName& reg);
void register_write(const RegisterName& reg, uint32_t value);
