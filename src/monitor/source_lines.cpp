// source_lines.cpp: reading z80asm listings and plain line maps, and the lookups both ways.
#include "monitor/source_lines.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

#include "files/whole_file.h"
#include "monitor/monitor.h"
#include "monitor/parse.h"
#include "quoted.h"
#include "text.h"

namespace {

// The longest instruction; a line map's entry covers no more.
constexpr uint32_t kLongestInstruction = 4;

// tolower has undefined behaviour for negative values, so each char goes through unsigned char
// first.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The -1 for anything that is not a hex digit lets callers test for a sign instead of validating
// first.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The comparison is case-sensitive, so the keyword must already be in lower case, as parse_listing
// passes it.
bool data_directive(std::string_view keyword) {
    static const std::array<std::string_view, 9> kData = {
        "defb", "db", "defm", "dm", "defw", "dw", "defs", "ds", "incbin"};
    return std::find(kData.begin(), kData.end(), keyword) != kData.end();
}

// Names are appended and not reordered, so an index stored in a span stays valid as more files are
// read. Two listings that name the same source file share one index.
uint32_t file_index(SourceLines& lines, std::string_view name) {
    const auto found = std::find(lines.files.begin(), lines.files.end(), name);
    if (found != lines.files.end()) return static_cast<uint32_t>(found - lines.files.begin());
    lines.files.emplace_back(name);
    return static_cast<uint32_t>(lines.files.size() - 1);
}

std::string at_line(const std::string& origin, std::size_t number) {
    // FILE:LINE: as compilers write it, the path escaped and cut as in every message.
    return quoted_name(origin, 0) + ":" + std::to_string(number) + ": ";
}

// Each line of `text` (without its line feed and a return before it), with its number.
template <class Each>
void for_each_line(std::string_view text, Each each) {
    // Blank lines are handed on and counted as well, so the number matches what an editor shows.
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        // A last line without a line feed ends at the end of the text; start then becomes size +
        // 1, which stops the loop. Text ending in a line feed gives no extra empty line after it.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        each(line, ++number);
    }
}

// ------------------------------------------------------------------ z80asm listings

// One listing line taken apart: "c567 fe 20\t\tsource", "c0a3 ..\t\t\tsource" (a string),
// "cc5f 0xff...\t\tsource" (a fill), "0000\t\t\tsource" (nothing assembled), "\t\t\t\tsource"
// (after `end`: not assembled, no address).
struct ListedLine {
    bool has_address = false;
    uint16_t address = 0;
    bool has_bytes = false;          // listed or shown as a string or fill
    std::vector<uint8_t> bytes;      // only when listed one by one
    // A view into the listing's text, leading tabs included, so it must not outlive that text.
    std::string_view source;
};

// Returns an empty string on success, otherwise what is wrong. For "c567 fe 20\t\tcp ' '" the
// address loop stops at offset 4, the first tab is at 10, the words between give fe and 20, and
// the source is everything from offset 10 on.
std::string take_apart(std::string_view line, ListedLine& out) {
    std::size_t at = 0;
    // A line that opens with a tab has no address: `at` stays 0, the first tab is also at 0, and
    // so no words are read as bytes.
    if (!line.empty() && line[0] != '\t') {
        uint32_t address = 0;
        for (; at < line.size() && at < 4; ++at) {
            const int digit = hex_digit(line[at]);
            if (digit < 0) break;
            address = address * 16 + static_cast<uint32_t>(digit);
        }
        // Exactly four digits are accepted, followed by a blank or the end of the line; "c5671"
        // fails because its fifth character is neither.
        if (at != 4 || (at < line.size() && line[at] != ' ' && line[at] != '\t'))
            return "expected an address of four hex digits: " + quoted_name(line.substr(0, 16));
        out.has_address = true;
        out.address = static_cast<uint16_t>(address);
    }
    // The bytes: words up to the first tab.
    const std::size_t tab = std::min(line.find('\t', at), line.size());
    for (std::string_view word : words_of(line.substr(at, tab - at))) {
        out.has_bytes = true;
        // The line is marked as having bytes while the vector stays empty. That combination tells
        // parse_listing that the length has to come from a later address.
        if (word == ".." || (word.size() > 3 && word.substr(word.size() - 3) == "...")) continue;
        // A word that is not two characters long gets -1 for both digits, so it fails the same
        // test as a bad digit.
        const int high = word.size() == 2 ? hex_digit(word[0]) : -1;
        const int low = word.size() == 2 ? hex_digit(word[1]) : -1;
        if (high < 0 || low < 0) return "not a byte: " + quoted_name(word);
        out.bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    if (out.has_bytes && !out.has_address) return "bytes without an address";
    out.source = tab < line.size() ? line.substr(tab) : std::string_view{};
    return {};
}

// The name an include line opens: `include 'file'`, any character as the quote.
bool include_name(std::string_view rest, std::string_view& name) {
    // After trimming, the first character is taken as the quote and the name runs to its next
    // occurrence. An unclosed quote or an empty name gives false, and the caller then opens no
    // file.
    rest = trim(rest);
    if (rest.size() < 2) return false;
    const std::size_t close = rest.find(rest[0], 1);
    if (close == std::string_view::npos) return false;
    name = rest.substr(1, close - 1);
    return !name.empty();
}

struct OpenFile {
    uint32_t file;
    std::string name;  // as the listing names it, for its "# End of file"
    // Lines counted so far. It is raised before use, so the first line is 1, and an outer file
    // resumes its own count when an include inside it ends.
    uint32_t line = 0;
};

void parse_listing(SourceLines& lines, std::string_view text, const std::string& origin,
                   uint32_t origin_index, std::vector<std::string>& warnings) {
    // A stack of the files being read: the last entry owns the next source line, and an include
    // pushes on top of it.
    std::vector<OpenFile> open;
    // The transparent comparison lets a string_view be looked up without building a string for it.
    std::set<std::string, std::less<>> macros;
    int expanding = 0;           // macro calls being expanded, nested
    uint32_t caller_file = 0, caller_line = 0;
    // An index and not a pointer, since lines.spans may move its elements as it grows.
    int32_t unfinished = -1;     // a string or fill span waiting for the next address

    for_each_line(text, [&](std::string_view line, std::size_t number) {
        constexpr std::string_view kFile = "# File ", kEndFile = "# End of file ",
                                   kEndMacro = "# End of macro ";
        // The "# ..." markers are handled before take_apart, which would reject them as bad
        // addresses. They are not source lines, so they do not advance any line count.
        if (line.starts_with(kFile)) {
            const std::string_view name = trim(line.substr(kFile.size()));
            open.push_back({file_index(lines, name), std::string(name)});
            return;
        }
        if (line.starts_with(kEndFile)) {
            const std::string_view name = trim(line.substr(kEndFile.size()));
            // Searched from the innermost file outwards, so when one name is open twice the inner
            // one is closed.
            const auto it = std::find_if(open.rbegin(), open.rend(),
                                         [&](const OpenFile& f) { return f.name == name; });
            if (it == open.rend()) {
                warnings.push_back(at_line(origin, number) + "end of " + quoted_name(name) +
                                   ", which is not open");
                return;
            }
            // Files opened after it and never ended were includes that were not assembled.
            open.erase(std::prev(it.base()), open.end());
            return;
        }
        if (line.starts_with(kEndMacro)) {
            // A stray end marker must not take the count below 0, or the tests for expanding == 0
            // would fail from then on and lines would stop being counted.
            if (expanding > 0) --expanding;
            return;
        }
        if (line.starts_with("#")) {
            warnings.push_back(at_line(origin, number) + "not a listing line: " +
                               quoted_name(line.substr(0, 40)));
            return;
        }

        ListedLine listed;
        if (const std::string problem = take_apart(line, listed); !problem.empty()) {
            // Still a line of its file: the lines after it keep their numbers.
            if (expanding == 0 && !open.empty()) ++open.back().line;
            warnings.push_back(at_line(origin, number) + problem);
            return;
        }
        // This comes before the check for an open file, so the bare address after the last file
        // can still close a span. A string at c0a3 followed by a line at c0b0 gets length 13. If
        // the address does not go up, the span keeps its length of 1. Lines without an address
        // leave the span waiting.
        if (listed.has_address && unfinished >= 0) {
            SourceSpan& span = lines.spans[static_cast<std::size_t>(unfinished)];
            if (listed.address > span.address) span.length = listed.address - span.address;
            unfinished = -1;
        }

        uint32_t file = 0, at = 0;
        // Expanded lines take the place of the call and leave the file's counter alone, so the
        // line after the expansion gets the number that follows the call.
        if (expanding > 0) {
            file = caller_file;
            at = caller_line;
        } else if (!open.empty()) {
            file = open.back().file;
            // Each line that reaches this point counts, whether or not it assembled to anything.
            at = ++open.back().line;
        } else {
            // The address after the last file, or text outside any file.
            if (listed.has_bytes)
                warnings.push_back(at_line(origin, number) + "bytes outside any file");
            return;
        }

        std::vector<std::string_view> words = words_of(listed.source);
        std::string label;
        // A leading word that ends in a colon is split off so that words[0] becomes the
        // instruction or directive: "loop: ld a,b" gives the label "loop" and the keyword "ld".
        if (!words.empty() && words[0].back() == ':') {
            label = std::string(words[0].substr(0, words[0].size() - 1));
            words.erase(words.begin());
        }
        // Lowered for matching directives; macro names below are compared as written, through
        // words[0].
        const std::string keyword = words.empty() ? std::string() : lower(words[0]);

        if (listed.has_bytes) {
            // The braces evaluate left to right, so the size is read before the bytes are moved
            // out. A string or fill starts with length 1, which it keeps if no later address
            // extends it.
            SourceSpan span{listed.address, static_cast<uint32_t>(std::max<std::size_t>(1, listed.bytes.size())),
                            file, at, origin_index, !data_directive(keyword), std::move(listed.bytes)};
            lines.spans.push_back(std::move(span));
            if (lines.spans.back().bytes.empty())
                unfinished = static_cast<int32_t>(lines.spans.size() - 1);
        }

        if (keyword == "include" && expanding == 0) {
            std::string_view name;
            const std::size_t after = listed.source.find(words[0]) + words[0].size();
            if (include_name(listed.source.substr(after), name))
                open.push_back({file_index(lines, name), std::string(name)});
        } else if (keyword == "macro" && !label.empty()) {
            // A macro is known from its definition onwards, and calls are recognised by looking
            // the first word up in this set.
            macros.insert(label);
        } else if (!words.empty() && macros.count(words[0]) != 0) {
            if (expanding++ == 0) {
                caller_file = file;
                caller_line = at;
            }
        }
    });
}

// ------------------------------------------------------------------ plain line maps

std::string parse_map_line(std::string_view line, uint16_t& address, std::string_view& file,
                           uint32_t& number) {
    line = trim(line);
    // The first blank ends the address; everything after it is the place, so the file name may
    // itself hold blanks.
    const std::size_t blank = line.find_first_of(kBlanks);
    if (blank == std::string_view::npos) return "expected 'ADDRESS FILE:LINE'";
    const std::string_view word = line.substr(0, blank);
    const std::string_view place = trim(line.substr(blank));
    uint32_t value = 0;
    if (!parse_number(word, value)) return "not a number: " + quoted_name(word);
    if (value > 0xFFFF) return "address out of range: " + quoted_name(word);
    const std::size_t colon = place.rfind(':');
    if (colon == std::string_view::npos || colon == 0)
        return "expected FILE:LINE, not " + quoted_name(place);
    const std::string_view digits = place.substr(colon + 1);
    uint64_t n = 0;
    for (char c : digits) {
        // The limit is tested before multiplying: the largest n let through is 268435455, and
        // 268435455 * 10 + 9 = 2684354559 still fits the 32 bits it is stored in.
        if (c < '0' || c > '9' || n > 0xFFFFFFF) return "not a line number: " + quoted_name(digits);
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (digits.empty() || n == 0) return "not a line number: " + quoted_name(digits);
    // The outputs are set after every check has passed, so a rejected line leaves them as they
    // were. `file` is a view into the caller's text.
    address = static_cast<uint16_t>(value);
    file = place.substr(0, colon);
    number = static_cast<uint32_t>(n);
    return {};
}

void parse_map(SourceLines& lines, std::string_view text, const std::string& origin,
               uint32_t origin_index, std::vector<std::string>& warnings) {
    // Spans from files read earlier lie below this index and must not be shortened by this map's
    // addresses.
    const std::size_t first = lines.spans.size();
    for_each_line(text, [&](std::string_view line, std::size_t number) {
        // A '#' anywhere cuts the line, so a file name in a map cannot contain one.
        if (const std::size_t comment = line.find('#'); comment != std::string_view::npos)
            line = line.substr(0, comment);
        if (trim(line).empty()) return;
        uint16_t address = 0;
        std::string_view file;
        uint32_t at = 0;
        if (const std::string problem = parse_map_line(line, address, file, at); !problem.empty()) {
            warnings.push_back(at_line(origin, number) + problem);
            return;
        }
        // Each entry starts at the full 4 bytes; the pass below shortens it where the next address
        // is closer.
        lines.spans.push_back({address, kLongestInstruction, file_index(lines, file), at,
                               origin_index, true, {}});
    });
    // Each entry reaches up to the next address the map names.
    std::vector<SourceSpan*> sorted;
    // The pointers are taken once all entries are in, since another push_back could invalidate
    // them. Sorting pointers leaves the spans in reading order, which index_spans uses to settle
    // overlaps.
    for (std::size_t i = first; i < lines.spans.size(); ++i) sorted.push_back(&lines.spans[i]);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SourceSpan* a, const SourceSpan* b) { return a->address < b->address; });
    // Entries at c567, c569 and c570 give gaps of 2 and 7, so the first is cut to 2 bytes and the
    // second stays at 4. The last has no successor and keeps 4. A gap of 0, from a repeated
    // address, is skipped, as it would leave a span covering nothing.
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        const uint32_t gap = sorted[i + 1]->address - sorted[i]->address;
        if (gap > 0) sorted[i]->length = std::min(sorted[i]->length, gap);
    }
}

// The span each address shows: instructions over data, then the first read.
void index_spans(SourceLines& lines) {
    // Starting again from -1 clears what origins no longer in use had written.
    lines.at_address.assign(0x10000, -1);
    // Later writes win, so the order sets the preference: data goes in first and instructions over
    // it, and within a pass the spans run from last to first so that the earliest read is written
    // last.
    for (int pass = 0; pass < 2; ++pass) {
        const bool instructions = pass == 1;
        for (std::size_t i = lines.spans.size(); i-- > 0;) {
            const SourceSpan& span = lines.spans[i];
            if (span.instruction != instructions || !lines.origins[span.origin].used) continue;
            // A span at fffe with length 4 is cut to fffe and ffff; it does not wrap round to
            // 0000.
            const uint32_t end = std::min<uint32_t>(0x10000, span.address + span.length);
            // The counter is 32 bits wide because a 16-bit one could not reach an end of 0x10000
            // and would loop for ever.
            for (uint32_t a = span.address; a < end; ++a)
                lines.at_address[a] = static_cast<int32_t>(i);
        }
    }
}

}  // namespace

void source_lines_parse(SourceLines& lines, std::string_view text, const std::string& origin,
                        std::vector<std::string>& warnings) {
    // Taken before the push, so it is the index of the entry added on the next line.
    const auto origin_index = static_cast<uint32_t>(lines.origins.size());
    lines.origins.push_back({origin});
    if (text.starts_with("# File "))
        parse_listing(lines, text, origin, origin_index, warnings);
    else
        parse_map(lines, text, origin, origin_index, warnings);
    // Spans add up over several calls, so the whole index is rebuilt. Both lookups rely on it
    // matching `spans`.
    index_spans(lines);
}

bool source_lines_load(SourceLines& lines, const std::string& path,
                       std::vector<std::string>& warnings, std::string& error) {
    // A listing of a full 64 KB of code comes to a few MB; a file that goes on far past that
    // (/dev/zero, a pipe that never ends) is refused instead of being read for ever.
    constexpr std::size_t kLongestListing = 64 << 20;
    std::string text;
    // A failed read returns before anything is added, so `lines` is unchanged.
    if (!read_text_within(path, kLongestListing, text, error)) return false;
    source_lines_parse(lines, text, path, warnings);
    return true;
}

bool source_line_at(const SourceLines& lines, uint16_t address, SourcePlace& place) {
    // The index is empty until something has been parsed; after that it has an entry for every
    // 16-bit address.
    if (lines.at_address.empty() || lines.at_address[address] < 0) return false;
    const SourceSpan& span = lines.spans[static_cast<std::size_t>(lines.at_address[address])];
    place = {lines.files[span.file], span.line};
    return true;
}

bool source_address_of(const SourceLines& lines, std::string_view file, uint32_t line,
                       uint16_t& address, SourcePlace& place_used) {
    // The name must match exactly as the listing or map wrote it.
    const auto found = std::find(lines.files.begin(), lines.files.end(), file);
    if (found == lines.files.end()) return false;
    const auto index = static_cast<uint32_t>(found - lines.files.begin());
    // The first line at or after `line` with code; at that line, its first span read that an
    // address still shows (another bank's line at the same address does not stand for it).
    const SourceSpan* best = nullptr;
    for (std::size_t i = 0; i < lines.spans.size(); ++i) {
        const SourceSpan& span = lines.spans[i];
        if (span.file != index || span.line < line || !lines.origins[span.origin].used) continue;
        // File and line are compared, not the span itself, so a span also counts when its address
        // shows another span of the same line, as several can come from one macro call.
        if (lines.at_address[span.address] < 0 ||
            lines.spans[static_cast<std::size_t>(lines.at_address[span.address])].line != span.line ||
            lines.spans[static_cast<std::size_t>(lines.at_address[span.address])].file != index)
            continue;
        if (best == nullptr || span.line < best->line) best = &span;
    }
    if (best == nullptr) return false;
    address = best->address;
    place_used = {lines.files[index], best->line};
    return true;
}

std::vector<std::string> source_files(const SourceLines& lines) {
    // Marked by file index and then listed in index order. A file that gave no spans, such as one
    // with nothing but constants, is left out.
    std::vector<bool> seen(lines.files.size(), false);
    for (const SourceSpan& span : lines.spans)
        if (lines.origins[span.origin].used) seen[span.file] = true;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < lines.files.size(); ++i)
        if (seen[i]) files.push_back(lines.files[i]);
    return files;
}

std::vector<std::string> source_lines_check(SourceLines& lines,
                                            const std::function<uint8_t(uint16_t)>& read) {
    std::vector<std::string> messages;
    for (std::size_t o = 0; o < lines.origins.size(); ++o) {
        SourceOrigin& origin = lines.origins[o];
        if (!origin.used) continue;
        for (const SourceSpan& span : lines.spans) {
            // Spans from a line map pass this test but carry no bytes, so the comparison loop does
            // not run for them and a map cannot fail here.
            if (span.origin != o || !span.instruction) continue;
            // Only the line an address shows is compared: the same addresses used again for
            // another bank describe memory that is not there now.
            const int32_t shown = lines.at_address[span.address];
            // Compared by address within the vector, which works because `spans` is not changed
            // during the check.
            if (shown < 0 || &lines.spans[static_cast<std::size_t>(shown)] != &span) continue;
            for (std::size_t i = 0; i < span.bytes.size(); ++i) {
                const auto address = static_cast<uint16_t>(span.address + i);
                if (read(address) == span.bytes[i]) continue;
                messages.push_back(quoted_name(origin.name, 0) + ": bytes at " + hex_address(address) +
                                   " differ from memory: the image was built from another source");
                // One differing byte drops the whole origin; the two breaks leave its remaining
                // bytes and spans unread, which keeps it to one message.
                origin.used = false;
                break;
            }
            if (!origin.used) break;
        }
    }
    // Rebuilt so that addresses the dropped origin covered can show spans of the origins still in
    // use.
    if (!messages.empty()) index_spans(lines);
    return messages;
}
