// symbols.h: labels from the assembler, for addresses typed at the monitor and shown by it.
//
// Two kinds of file are read: z80asm label files ("name: equ $1234", what `z80asm --label`
// writes) and plain maps of "ADDRESS NAME" lines. A bad line is reported with its number and
// the rest of the file is still read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Symbol {
    std::string name;
    uint16_t address;
};

struct SymbolTable {
    std::vector<Symbol> by_address;  // sorted by address; at one address, in the order read
    std::vector<Symbol> by_name;     // sorted by name, for lookups
};

// Read one file into `table`. False (and `error` naming the file) when it cannot be read at all;
// otherwise true, with one message per bad line ("FILE:LINE: ...") in `warnings`.
bool symbols_load(SymbolTable& table, const std::string& path, std::vector<std::string>& warnings,
                  std::string& error);

// The same from text already in memory; `origin` names it in the messages.
void symbols_parse(SymbolTable& table, std::string_view text, const std::string& origin,
                   std::vector<std::string>& warnings);

// The address of a name: an exact match first, then the one name that matches without regard
// to case. False when there is none (or several differ only in case).
bool symbol_find(const SymbolTable& table, std::string_view name, uint16_t& address);

// "name" or "name+1A" for the nearest symbol at or below `address`, no more than
// kSymbolReach bytes below it; empty when none is that near.
constexpr uint16_t kSymbolReach = 0x100;
std::string symbol_near(const SymbolTable& table, uint16_t address);
