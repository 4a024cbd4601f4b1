// text.h: trim() and words_of(), the one way text read from outside (monitor commands, the names
// inside a key script's braces, a symbol file's lines) loses the blanks around it and splits
// into words.
#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

// The blanks of the C locale's isspace: space, tab, line feed, vertical tab, form feed, return.
inline constexpr std::string_view kBlanks = " \t\n\v\f\r";

// `text` without the `blanks` at its start and its end (all of it when it is only blanks).
constexpr std::string_view trim(std::string_view text, std::string_view blanks = kBlanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The words of `text`: the runs of what is not a blank, in order.
inline std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> words;
    for (std::size_t end = 0;;) {
        const std::size_t start = text.find_first_not_of(kBlanks, end);
        if (start == std::string_view::npos) return words;
        end = std::min(text.find_first_of(kBlanks, start), text.size());
        words.push_back(text.substr(start, end - start));
    }
}
