// quoted.h: quoted_name(): names and text from outside (paths, key text) as they go into a message: in
// quotes, with every control character, quote and backslash escaped and every byte that is not
// UTF-8 as \xNN, so that a name cannot end the message's line or forge another one.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

inline std::string quoted_name(std::string_view text, char quote = '\'') {
    std::string out(1, quote);
    for (std::size_t i = 0; i < text.size(); ++i) {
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
        if (c == '\\' || c == static_cast<unsigned char>(quote)) {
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
    out += quote;
    return out;
}
