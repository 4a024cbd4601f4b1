// symbols.cpp: reading label files and looking names and addresses up.
#include "monitor/symbols.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "monitor/parse.h"
#include "files/whole_file.h"
#include "quoted.h"
#include "text.h"

namespace {

// A digit cannot start a name, nor can '$', '?' or '@'; name_char allows them later in the word.
// The cast is needed because isalpha is undefined for negative values.
bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

bool name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' ||
           c == '?' || c == '@';
}

// The empty test must come first, as word[0] is read right after it.
bool valid_name(std::string_view word) {
    if (word.empty() || !name_start(word[0])) return false;
    return std::all_of(word.begin(), word.end(), name_char);
}

// The sizes are compared first because std::equal reads as many characters of b as a has.
bool iequal(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// One line: "name: equ VALUE" (the colon optional), or "ADDRESS NAME". Empty on success,
// otherwise what is wrong with it.
std::string parse_line(std::string_view line, Symbol& symbol) {
    const std::vector<std::string_view> words = words_of(line);
    uint32_t value = 0;
    std::string_view name;
    std::string_view number;
    // The word count decides the form. "loop: equ $8000" has three words and gives the name "loop"
    // once its colon is removed; "8000 loop" has two, with the number in front.
    if (words.size() == 3 && iequal(words[1], "equ")) {
        name = words[0];
        if (!name.empty() && name.back() == ':') name.remove_suffix(1);
        number = words[2];
    } else if (words.size() == 2) {
        number = words[0];
        name = words[1];
    } else {
        return "expected 'name: equ $1234' or 'ADDRESS NAME'";
    }
    if (!valid_name(name)) return "not a name: " + quoted_name(name);
    if (!parse_number(number, value)) return "not a number: " + quoted_name(number);
    // parse_number fills 32 bits, so the range is checked before the value is narrowed; otherwise
    // 0x18000 would be stored as 0x8000.
    if (value > 0xFFFF) return "value out of range: " + quoted_name(number);
    // Assigned after all the checks, so a bad line leaves the symbol untouched.
    symbol = {std::string(name), static_cast<uint16_t>(value)};
    return {};
}

}  // namespace

void symbols_parse(SymbolTable& table, std::string_view text, const std::string& origin,
                   std::vector<std::string>& warnings) {
    // Blank and comment lines are counted before they are skipped, which keeps the numbers in the
    // messages in step with the file.
    std::size_t line_number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        // Everything from the first ';' is dropped, so a line holding just a comment becomes blank
        // and is passed over below.
        if (const std::size_t comment = line.find(';'); comment != std::string_view::npos)
            line = line.substr(0, comment);
        if (words_of(line).empty()) continue;
        Symbol symbol;
        const std::string problem = parse_line(line, symbol);
        if (!problem.empty()) {
            // FILE:LINE: as compilers write it, the path escaped and cut as in every message.
            warnings.push_back(quoted_name(origin, 0) + ":" + std::to_string(line_number) + ": " +
                               problem);
            continue;
        }
        // Both tables hold every symbol. The copy has to come before the move, which leaves
        // `symbol` without its name.
        table.by_address.push_back(symbol);
        table.by_name.push_back(std::move(symbol));
    }
    // The new entries sit behind those of earlier calls until this sort, and the binary searches
    // below need both tables in order. Being stable, it keeps equal addresses and equal names in
    // reading order, so the first one read comes first.
    std::stable_sort(table.by_address.begin(), table.by_address.end(),
                     [](const Symbol& a, const Symbol& b) { return a.address < b.address; });
    std::stable_sort(table.by_name.begin(), table.by_name.end(),
                     [](const Symbol& a, const Symbol& b) { return a.name < b.name; });
}

bool symbols_load(SymbolTable& table, const std::string& path, std::vector<std::string>& warnings,
                  std::string& error) {
    // A label at every one of the 65536 addresses comes to about 2.5 MB; a file that goes on
    // far past that (/dev/zero, a pipe that never ends) is refused instead of being read for ever.
    constexpr std::size_t kLongestSymbolFile = 16 << 20;
    std::string text;
    // On failure nothing has been added, and the table stays as it was.
    if (!read_text_within(path, kLongestSymbolFile, text, error)) return false;
    symbols_parse(table, text, path, warnings);
    return true;
}

bool symbol_find(const SymbolTable& table, std::string_view name, uint16_t& address) {
    // A binary search that relies on by_name being sorted with the same case-sensitive comparison.
    // For a repeated name it lands on the first one read.
    const auto exact = std::lower_bound(
        table.by_name.begin(), table.by_name.end(), name,
        [](const Symbol& s, std::string_view n) { return s.name < n; });
    // lower_bound gives the first name not less than the one sought, which may be the end or a
    // different name, so both are checked.
    if (exact != table.by_name.end() && exact->name == name) {
        address = exact->address;
        return true;
    }
    // Names differing in case are not neighbours in this order, so the whole table is walked. With
    // "Loop" and "loop" present, "LOOP" counts 2 and fails. `address` has been written by then, so
    // callers should use it only after true.
    int found = 0;
    for (const Symbol& s : table.by_name) {
        if (iequal(s.name, name)) {
            if (found++ == 0) address = s.address;
        }
    }
    return found == 1;
}

std::string symbol_near(const SymbolTable& table, uint16_t address) {
    // The last symbol at or below the address; at one address the first one read.
    auto above = std::upper_bound(
        table.by_address.begin(), table.by_address.end(), address,
        [](uint16_t a, const Symbol& s) { return a < s.address; });
    // Every symbol lies above the address, or the table is empty; stepping back from begin would
    // be invalid.
    if (above == table.by_address.begin()) return {};
    const uint16_t at = std::prev(above)->address;
    // The limit is inclusive: with a symbol at c000, c100 gives "name+100" and c101 gives an empty
    // string.
    if (address - at > kSymbolReach) return {};
    // The step back from `above` lands on the last symbol at this address; this second search goes
    // to the first of them, and it cannot fail because one is known to exist.
    const auto first = std::lower_bound(
        table.by_address.begin(), above, at,
        [](const Symbol& s, uint16_t a) { return s.address < a; });
    if (address == at) return first->name;
    // The largest offset is "+100", which with its terminator takes 5 of the 8 bytes.
    char offset[8];
    std::snprintf(offset, sizeof offset, "+%x", address - at);
    return first->name + offset;
}
