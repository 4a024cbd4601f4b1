// quoted.h: quoted_name(): names and text from outside (paths, key text, a snapshot's program
// name, what was typed at the monitor) as they go into a message: in quotes, with every control
// character, quote and backslash escaped and every byte that is not UTF-8 as \xNN, so that a name
// cannot end the message's line or forge another one; and cut to its two ends when long, so that
// a name of 64 KB (a snapshot's, say) gives a message of one line, not of 254 KB.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// As escaped, a name longer than kQuotedLongest characters keeps its first and last
// kQuotedKept (the start of a text, the file name of a path): 'start'...'end' (N bytes).
constexpr std::size_t kQuotedLongest = 200;
constexpr std::size_t kQuotedKept = 80;

// `quote` 0: no quotes around it (a path that starts a "FILE:LINE:" message); cut, it then
// reads start...end (N bytes).
inline std::string quoted_name(std::string_view text, char quote = '\'') {
    std::string out;
    std::vector<std::size_t> starts;  // where each character of `text` starts in `out`
    for (std::size_t i = 0; i < text.size(); ++i) {
        starts.push_back(out.size());
        const auto c = static_cast<unsigned char>(text[i]);
        // A whole UTF-8 sequence stays as it is; C1 controls (U+0080-U+009F) are escaped too.
        const int extra = c >= 0xC2 && c < 0xE0 ? 1 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xF0 && c < 0xF5 ? 3 : 0;
        bool whole = extra > 0 && i + std::size_t(extra) < text.size();
        for (int k = 1; whole && k <= extra; ++k)
            whole = (static_cast<unsigned char>(text[i + std::size_t(k)]) & 0xC0) == 0x80;
        const bool c1_control = whole && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
        if (whole && !c1_control) {
            out.append(text.substr(i, std::size_t(extra) + 1));
            i += std::size_t(extra);
            continue;
        }
        if (c == '\\' || (quote != 0 && c == static_cast<unsigned char>(quote))) {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    const std::string q = quote != 0 ? std::string(1, quote) : std::string();
    if (out.size() <= kQuotedLongest) return q + out + q;
    // Cut between two characters: the last start at or before kQuotedKept ends the head, the
    // first start at or after size - kQuotedKept begins the tail.
    std::size_t head = 0, tail = out.size();
    for (const std::size_t at : starts) {
        if (at <= kQuotedKept) head = at;
        if (at >= out.size() - kQuotedKept && at < tail) tail = at;
    }
    return q + out.substr(0, head) + q + "..." + q + out.substr(tail) + q + " (" +
           std::to_string(text.size()) + " bytes)";
}
