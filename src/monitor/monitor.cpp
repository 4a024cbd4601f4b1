// monitor.cpp: the command table and the commands that look at and change the stopped machine.
#include "monitor/monitor.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "cpu/cpu.h"
#include "display/screen_text.h"
#include "frame/call_stack.h"
#include "frame/snapshot.h"
#include "memory/memory.h"
#include "monitor/reverse.h"
#include "quoted.h"
#include "text.h"

namespace {

// The first word and the rest after it.
std::string_view first_word(std::string_view& rest) {
    rest = trim(rest);
    // Without a blank find_first_of gives npos; the size in its place keeps the second substr
    // within range and leaves `rest` empty.
    const std::size_t end = std::min(rest.find_first_of(kBlanks), rest.size());
    const std::string_view word = rest.substr(0, end);
    rest = trim(rest.substr(end));
    return word;
}

// The arguments of a command that takes several: split at blanks, but not inside brackets or
// parentheses, nor beside an operator, so that `x cur_col+1 10`, `x (cur_col + 1) 10` and
// `x cur_col + 1 10` all give two.
std::vector<std::string_view> arguments_of(std::string_view text) {
    static constexpr std::string_view kJoinsBefore = "+-*/%&|^<>=!~([";  // a blank after these joins
    static constexpr std::string_view kJoinsAfter = "+-*/%&|^<>=!)]";    // a blank before these joins
    std::vector<std::string_view> arguments;
    // The loop relies on this: the first character is no blank, so text[i - 1] exists at every
    // blank, and something follows every blank, so `next` is never npos.
    text = trim(text);
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(' || c == '[') ++depth;
        // A closing bracket without its opening one leaves the depth at 0, so the blanks after it
        // still split.
        if ((c == ')' || c == ']') && depth > 0) --depth;
        if (depth > 0 || kBlanks.find(c) == std::string_view::npos) continue;
        const std::size_t next = text.find_first_not_of(kBlanks, i);
        // In `cur_col + 1 10` the blank after cur_col has '+' behind it and the next has '+'
        // before it, so both join; the blank before 10 touches no operator and splits. A sign
        // joins as well: `100 -1` is one argument.
        if (kJoinsBefore.find(text[i - 1]) != std::string_view::npos ||
            kJoinsAfter.find(text[next]) != std::string_view::npos) {
            i = next - 1;
            continue;
        }
        arguments.push_back(text.substr(start, i - start));
        // The loop's ++i lands on `next`, so a run of blanks separates only once.
        start = next;
        i = next - 1;
    }
    // The last argument has no blank after it to push it, so it is added here; an empty text gives
    // no arguments at all.
    if (!text.empty()) arguments.push_back(text.substr(start));
    return arguments;
}

// `text` cut at its first " if ": what comes before, and the condition after it (empty when
// there is none). False, with the error, when nothing follows the if.
bool split_condition(std::string_view text, std::string_view& before, std::string_view& condition,
                     const char* command, std::string& error) {
    text = trim(text);
    before = text;
    condition = {};
    const std::size_t if_at = text.find(" if ");
    // Trimming took away any blank after a final if, so the search for " if " cannot see `7800
    // if`; its ending gives it away instead.
    if (text.ends_with(" if")) {
        error = std::string(command) + ": nothing after 'if'";
        return false;
    }
    if (if_at != std::string_view::npos) {
        // `7800 if A == 3` gives 7800 and A == 3: the 4 is the length of " if ". Since the first
        // one cuts, any later if stays in the condition.
        before = trim(text.substr(0, if_at));
        condition = trim(text.substr(if_at + 4));
    }
    return true;
}

// Returns false so that a parser can report and give up in one statement: `return fail(out, ...)`.
bool fail(std::string& out, const std::string& message) {
    out += message + '\n';
    return false;
}

// An error: its one line, and the prompt returns.
MonitorAction refuse(std::string& out, const std::string& message) {
    fail(out, message);
    return MonitorAction::kPrompt;
}

// A count or length: a number as everywhere (hex unless #decimal), from `low` to `high`.
bool parse_count(std::string_view text, uint64_t low, uint64_t high, const char* what,
                 uint64_t& value, std::string& out) {
    // `value` is written only when the number is good and in range, so a caller's default outlives
    // a failure. The bounds are inclusive, and no number above FFFFFFFF can come through the
    // 32-bit v.
    uint32_t v = 0;
    const std::string error = parse_value(text, monitor.symbols, v);
    if (!error.empty()) return fail(out, error);
    if (v < low || v > high) {
        char range[48];
        std::snprintf(range, sizeof range, " (%llx to %llx)", static_cast<unsigned long long>(low),
                      static_cast<unsigned long long>(high));
        return fail(out, std::string(what) + " out of range: " + quoted_name(text) + range);
    }
    value = v;
    return true;
}

// As parse_count does, this writes the error line itself, so a caller that gets false only has to
// return to the prompt.
bool parse_address_into(std::string_view text, uint16_t& address, std::string& out) {
    const std::string error = parse_address(text, monitor.symbols, address);
    return error.empty() || fail(out, error);
}

// A range of memory (watch, x) runs from ADDR up to FFFF at most: a length past the end is
// taken for a mistake, an end address typed as a length most often, never for a range that
// quietly goes on at 0000.
bool range_fits(const char* command, uint16_t address, uint64_t length, std::string& out) {
    // Computed wider than 16 bits, because the room from 0000 is 10000h. From FFF0 it is 10h: a
    // length of 10h fits, ending exactly at FFFF, and 11h is refused.
    const uint64_t room = 0x10000 - address;
    if (length <= room) return true;
    char counts[2][24];
    std::snprintf(counts[0], sizeof counts[0], "%llx", static_cast<unsigned long long>(length));
    std::snprintf(counts[1], sizeof counts[1], "%llx", static_cast<unsigned long long>(room));
    return fail(out, std::string(command) + ": " + counts[0] + " bytes from " + address_with_label(address) +
                         " go past ffff (at most " + counts[1] + " fit)");
}

// break_at holds 1 at each address where an enabled breakpoint stands. It is built anew rather
// than patched, since several breakpoints may share an address and removing one must not clear the
// mark of another. Whatever adds, deletes, enables or disables a breakpoint has to call this
// afterwards.
void rebuild_break_map() {
    std::memset(monitor.break_at, 0, sizeof monitor.break_at);
    for (const Breakpoint& b : monitor.breakpoints)
        if (b.enabled) monitor.break_at[b.address] = 1;
}

// ---------------------------------------------------------------- breakpoints by number
// What a number names: a breakpoint or a watchpoint (one of them null), or neither.
struct Numbered {
    // Both point into the monitor's own vectors, so they hold only until an element is added or
    // erased there.
    Breakpoint* breakpoint = nullptr;
    Watchpoint* watchpoint = nullptr;
};

// Breakpoints and watchpoints draw their numbers from one counter, so a number found in the first
// list need not be looked for in the second.
Numbered find_numbered(int number) {
    for (Breakpoint& b : monitor.breakpoints)
        if (b.number == number) return {&b, nullptr};
    for (Watchpoint& w : monitor.watchpoints)
        if (w.number == number) return {nullptr, &w};
    return {};
}

// A number as `info break` lists it, in decimal, that names a breakpoint or watchpoint.
bool parse_numbered(const char* command, std::string_view text, Numbered& found, int& number,
                    std::string& out) {
    number = 0;
    if (text.empty()) return fail(out, std::string(command) + ": not a breakpoint number: " + quoted_name(text));
    for (char c : text) {
        // The limit is tested before the digit is added, so number never exceeds 1000009 and an
        // int cannot overflow, however many digits are typed.
        if (c < '0' || c > '9' || number > 100000)
            return fail(out, std::string(command) + ": not a breakpoint number: " + quoted_name(text));
        number = number * 10 + (c - '0');
    }
    found = find_numbered(number);
    if (found.breakpoint == nullptr && found.watchpoint == nullptr)
        return fail(out, "no breakpoint or watchpoint " + std::to_string(number));
    return true;
}

// The word the messages and the type column of info break use, so that a breakpoint has the same
// name wherever it is mentioned.
const char* type_of(const Breakpoint& b) { return b.temporary ? "tbreak" : "breakpoint"; }

// ---------------------------------------------------------------- the commands
using Handler = MonitorAction (*)(std::string_view args, std::string& out);

// Nothing runs in here: the request is left in monitor.request and kRun tells the caller to carry
// it out. Only step passes a count and only until passes an address; the other commands leave the
// defaults.
MonitorAction run(RunKind kind, uint64_t count = 1, uint16_t address = 0) {
    monitor.request = {kind, count, address};
    return MonitorAction::kRun;
}

MonitorAction cmd_continue(std::string_view args, std::string& out) {
    if (!args.empty()) return refuse(out, "continue takes no argument");
    return run(RunKind::kContinue);
}

MonitorAction cmd_step(std::string_view args, std::string& out) {
    uint64_t count = 1;
    // The count is read as hex: `step 10` asks for 16 instructions and `step #10` for ten. A
    // failed parse has already written its error.
    if (!args.empty() && !parse_count(args, 1, 0xFFFFFFFF, "step count", count, out))
        return MonitorAction::kPrompt;
    return run(RunKind::kStep, count);
}

MonitorAction cmd_next(std::string_view args, std::string& out) {
    if (!args.empty()) return refuse(out, "next takes no argument");
    return run(RunKind::kNext);
}

MonitorAction cmd_finish(std::string_view args, std::string& out) {
    if (!args.empty()) return refuse(out, "finish takes no argument");
    return run(RunKind::kFinish);
}

MonitorAction cmd_until(std::string_view args, std::string& out) {
    uint16_t address = 0;
    if (args.empty()) return refuse(out, "until needs an address");
    if (!parse_address_into(args, address, out)) return MonitorAction::kPrompt;
    return run(RunKind::kUntil, 1, address);
}

MonitorAction cmd_break(std::string_view args, std::string& out) {
    if (args.empty()) return refuse(out, "break needs an address: break ADDR [if COND]");
    // The confirmation is appended to `out` by the call itself, while an error comes back as text,
    // so only the error is left to print here.
    const std::string error = monitor_add_breakpoint(args, out);
    if (!error.empty()) fail(out, error);
    return MonitorAction::kPrompt;
}

MonitorAction cmd_tbreak(std::string_view args, std::string& out) {
    if (args.empty()) return refuse(out, "tbreak needs an address: tbreak ADDR [if COND]");
    // The last argument makes it temporary: monitor_breakpoints_stop deletes it at its first stop.
    const std::string error = monitor_add_breakpoint(args, out, true);
    if (!error.empty()) fail(out, error);
    return MonitorAction::kPrompt;
}

MonitorAction cmd_watch(std::string_view args, std::string& out) {
    std::string_view front, condition_text;
    std::string error;
    // The condition is cut off first, so that its words are not counted among the address, length
    // and access kind.
    if (!split_condition(args, front, condition_text, "watch", error)) return refuse(out, error);
    std::vector<std::string_view> words = arguments_of(front);
    if (words.empty() || words.size() > 3)
        return refuse(out, "usage: watch ADDR [LEN] [r|w|rw] [if COND]");
    // The defaults when only an address is typed: one byte, writes only, no condition.
    Watchpoint w{0, 0, 1, false, true, 0, {}};
    if (!parse_address_into(words[0], w.address, out)) return MonitorAction::kPrompt;
    std::size_t i = 1;
    // LEN may be left out, so the second word is a length only when it is not one of the access
    // kinds: `watch 7800 rw` watches one byte, `watch 7800 10 rw` sixteen.
    if (i < words.size() && words[i] != "r" && words[i] != "w" && words[i] != "rw") {
        uint64_t length = 0;
        if (!parse_count(words[i], 1, 0x10000, "watch length", length, out)) return MonitorAction::kPrompt;
        if (!range_fits("watch", w.address, length, out)) return MonitorAction::kPrompt;
        w.length = static_cast<uint32_t>(length);
        ++i;
    }
    if (i < words.size()) {
        if (words[i] != "r" && words[i] != "w" && words[i] != "rw")
            return refuse(out, "watch: '" + std::string(words[i]) + "' is not r, w or rw");
        // w switches reading off and r switches writing off, so rw leaves both on.
        w.on_read = words[i] != "w";
        w.on_write = words[i] != "r";
        ++i;
    }
    // Reached with a word left over when the access kind stands before another word, as in `watch
    // 7800 rw 10`.
    if (i < words.size()) return refuse(out, "usage: watch ADDR [LEN] [r|w|rw] [if COND]");
    if (!condition_text.empty()) {
        error = condition_compile(condition_text, monitor.symbols, w.condition);
        if (!error.empty()) return refuse(out, error);
    }
    if (monitor.watchpoints.size() >= kMaxWatchpoints)
        return refuse(out, "no room: " + std::to_string(kMaxWatchpoints) + " watchpoints are set");
    // Taken after the last check, so a refused command uses up no number.
    w.number = monitor.next_number++;
    const char* kind = w.on_read && w.on_write ? "read or write" : w.on_read ? "read" : "write";
    out += "watch " + std::to_string(w.number) + ": " + kind + " at " + address_with_label(w.address);
    if (w.length > 1) out += " length " + std::to_string(w.length);
    if (w.condition.present) out += " if " + w.condition.text;
    out += '\n';
    // Moved only now, because the lines above still print from w.
    monitor.watchpoints.push_back(std::move(w));
    return MonitorAction::kPrompt;
}

MonitorAction cmd_delete(std::string_view args, std::string& out) {
    // Without a number both lists go. The counter is left alone, so later breakpoints do not take
    // over the numbers of deleted ones.
    if (args.empty()) {
        const std::size_t n = monitor.breakpoints.size() + monitor.watchpoints.size();
        monitor.breakpoints.clear();
        monitor.watchpoints.clear();
        rebuild_break_map();
        out += "deleted " + std::to_string(n) + (n == 1 ? " breakpoint or watchpoint\n" : " breakpoints and watchpoints\n");
        return MonitorAction::kPrompt;
    }
    Numbered found;
    int number = 0;
    if (!parse_numbered("delete", args, found, number, out)) return MonitorAction::kPrompt;
    auto by_number = [number](const auto& item) { return item.number == number; };
    if (found.breakpoint != nullptr) {
        // Copied before the erase: afterwards found.breakpoint may point at another breakpoint,
        // moved into the gap, or past the end.
        const std::string type = type_of(*found.breakpoint);
        std::erase_if(monitor.breakpoints, by_number);
        rebuild_break_map();
        out += "deleted " + type + " " + std::to_string(number) + '\n';
    } else {
        // break_at marks breakpoints only, so deleting a watchpoint needs no rebuild.
        std::erase_if(monitor.watchpoints, by_number);
        out += "deleted watch " + std::to_string(number) + '\n';
    }
    return MonitorAction::kPrompt;
}

// enable N... and disable N...: each named breakpoint or watchpoint, or all without a number;
// nothing changes when one of the numbers names none.
MonitorAction switch_numbered(const char* command, bool enabled, std::string_view args, std::string& out) {
    std::vector<Numbered> items;
    std::vector<std::string> names;
    // All the numbers are looked up before the first switch is thrown: `disable 1 99` with no 99
    // ends here and leaves 1 enabled. The collected pointers stay good because nothing is added or
    // erased in between.
    for (std::string_view word : words_of(args)) {
        Numbered found;
        int number = 0;
        if (!parse_numbered(command, word, found, number, out)) return MonitorAction::kPrompt;
        items.push_back(found);
    }
    if (args.empty()) {
        for (Breakpoint& b : monitor.breakpoints) items.push_back({&b, nullptr});
        for (Watchpoint& w : monitor.watchpoints) items.push_back({nullptr, &w});
        if (items.empty()) return refuse(out, std::string(command) + ": no breakpoints or watchpoints");
    }
    for (const Numbered& item : items) {
        if (item.breakpoint != nullptr) {
            item.breakpoint->enabled = enabled;
            out += std::string(type_of(*item.breakpoint)) + " " + std::to_string(item.breakpoint->number);
        } else {
            item.watchpoint->enabled = enabled;
            out += "watch " + std::to_string(item.watchpoint->number);
        }
        out += enabled ? " enabled\n" : " disabled\n";
    }
    // Once after the loop is enough, however many were switched; a disabled breakpoint loses its
    // mark unless an enabled one shares its address.
    rebuild_break_map();
    return MonitorAction::kPrompt;
}

MonitorAction cmd_enable(std::string_view args, std::string& out) {
    return switch_numbered("enable", true, args, out);
}

MonitorAction cmd_disable(std::string_view args, std::string& out) {
    return switch_numbered("disable", false, args, out);
}

MonitorAction cmd_condition(std::string_view args, std::string& out) {
    std::string_view rest = args;
    // Takes N off the front; what is left in `rest` is the condition with its blanks, not split
    // into arguments.
    const std::string_view number_text = first_word(rest);
    if (number_text.empty()) return refuse(out, "usage: condition N [COND]");
    Numbered found;
    int number = 0;
    if (!parse_numbered("condition", number_text, found, number, out)) return MonitorAction::kPrompt;
    Condition& condition = found.breakpoint != nullptr ? found.breakpoint->condition : found.watchpoint->condition;
    const std::string name = (found.breakpoint != nullptr ? std::string(type_of(*found.breakpoint)) : "watch") +
                             " " + std::to_string(number);
    // N alone takes the condition away, and the breakpoint or watchpoint then stops regardless of
    // the machine's state.
    if (rest.empty()) {
        condition = {};
        out += name + ": no condition\n";
        return MonitorAction::kPrompt;
    }
    // Compiled aside and moved in only when it is good, so a mistyped condition leaves the old one
    // in force.
    Condition compiled;
    const std::string error = condition_compile(rest, monitor.symbols, compiled);
    if (!error.empty()) return refuse(out, error);
    condition = std::move(compiled);
    out += name + " if " + condition.text + '\n';
    return MonitorAction::kPrompt;
}

MonitorAction cmd_ignore(std::string_view args, std::string& out) {
    const std::vector<std::string_view> words = arguments_of(args);
    if (words.size() != 2) return refuse(out, "usage: ignore N COUNT");
    Numbered found;
    int number = 0;
    if (!parse_numbered("ignore", words[0], found, number, out)) return MonitorAction::kPrompt;
    uint64_t count = 0;
    if (!parse_count(words[1], 0, 0xFFFFFFFF, "ignore count", count, out)) return MonitorAction::kPrompt;
    std::string name;
    if (found.breakpoint != nullptr) {
        // The new count replaces what was left of the old one rather than adding to it; 0 makes
        // the next hit stop again. The hits counted so far are kept.
        found.breakpoint->ignore = count;
        name = std::string(type_of(*found.breakpoint)) + " " + std::to_string(number);
    } else {
        found.watchpoint->ignore = count;
        name = "watch " + std::to_string(number);
    }
    if (count == 0) out += name + " stops the next time\n";
    else out += name + " passes over the next " + std::to_string(count) + (count == 1 ? " time\n" : " times\n");
    return MonitorAction::kPrompt;
}

// Breakpoints and watchpoints, one a line in the order of their numbers, as a table whose
// columns are as wide as what they hold.
MonitorAction info_break(std::string_view args, std::string& out) {
    if (!args.empty()) return refuse(out, "info break takes no argument");
    if (monitor.breakpoints.empty() && monitor.watchpoints.empty()) {
        out += "no breakpoints or watchpoints\n";
        return MonitorAction::kPrompt;
    }
    using Row = std::array<std::string, 7>;
    // Each row carries its number as an int beside the text, because sorting the text would put 10
    // before 2.
    std::vector<std::pair<int, Row>> rows;
    for (const Breakpoint& b : monitor.breakpoints)
        rows.push_back({b.number, {std::to_string(b.number), type_of(b), b.enabled ? "yes" : "no",
                                   address_with_label(b.address), b.condition.present ? b.condition.text : "-",
                                   std::to_string(b.ignore), std::to_string(b.hits)}});
    for (const Watchpoint& w : monitor.watchpoints) {
        const char* kind = w.on_read && w.on_write ? "rw" : w.on_read ? "r" : "w";
        rows.push_back({w.number, {std::to_string(w.number), "watch", w.enabled ? "yes" : "no",
                                   address_with_label(w.address) + " length " + std::to_string(w.length) + " " + kind,
                                   w.condition.present ? w.condition.text : "-", std::to_string(w.ignore),
                                   std::to_string(w.hits)}});
    }
    // The two lists were appended one after the other, so this brings them into one sequence:
    // breakpoint 1, watch 2, breakpoint 3.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const Row heading = {"num", "type", "enabled", "address", "condition", "ignore", "hits"};
    std::array<std::size_t, 7> width{};
    for (std::size_t c = 0; c < width.size(); ++c) {
        // The heading counts as well, so a column is never narrower than its title, and the
        // padding computed below cannot go negative.
        width[c] = heading[c].size();
        for (const auto& row : rows) width[c] = std::max(width[c], row.second[c].size());
    }
    auto line = [&](const Row& row) {
        std::string text;
        for (std::size_t c = 0; c < row.size(); ++c) {
            text += row[c];
            // Two blanks beyond the widest entry separate the columns; the last column gets none,
            // so no line ends in blanks.
            if (c + 1 < row.size()) text += std::string(width[c] - row[c].size() + 2, ' ');
        }
        out += text + '\n';
    };
    line(heading);
    for (const auto& row : rows) line(row.second);
    return MonitorAction::kPrompt;
}

MonitorAction info_registers(std::string_view args, std::string& out) {
    if (!args.empty()) return refuse(out, "info registers takes no argument");
    show_registers(out);
    return MonitorAction::kPrompt;
}

MonitorAction info_time(std::string_view args, std::string& out) {
    if (!args.empty()) return refuse(out, "info time takes no argument");
    show_time(out);
    return MonitorAction::kPrompt;
}

MonitorAction info_display(std::string_view args, std::string& out) {
    if (!args.empty()) return refuse(out, "info display takes no argument");
    if (monitor.displays.empty()) {
        out += "no displays\n";
        return MonitorAction::kPrompt;
    }
    // Only the expressions are listed, without being evaluated; `display` alone shows their
    // values.
    for (const Display& d : monitor.displays) out += std::to_string(d.number) + ": " + d.expr.text + '\n';
    return MonitorAction::kPrompt;
}

// The nearest symbol at or below ADDR, and what memory it is in.
MonitorAction info_symbol(std::string_view args, std::string& out) {
    if (args.empty()) return refuse(out, "usage: info symbol ADDR");
    uint16_t address = 0;
    if (!parse_address_into(args, address, out)) return MonitorAction::kPrompt;
    // An empty label is the sign that no symbol lies at or below the address.
    const std::string label = label_of(address);
    char text[64];
    if (label.empty()) {
        std::snprintf(text, sizeof text, "no symbol matches %04x\n", address);
        out += text;
    } else {
        out += label + " in " + memory_kind_at(address) + '\n';
    }
    return MonitorAction::kPrompt;
}

// Unused places in names are null and must be skipped before comparing, as cmd_info does.
struct InfoTopic {
    const char* names[4];  // the first is the one `info` lists
    Handler handler;
};

const InfoTopic kInfoTopics[] = {
    {{"break", "b", "breakpoints", "watch"}, info_break},
    {{"display", nullptr, nullptr, nullptr}, info_display},
    {{"symbol", nullptr, nullptr, nullptr}, info_symbol},
    {{"time", "t", nullptr, nullptr}, info_time},
    {{"registers", "r", nullptr, nullptr}, info_registers},
};

MonitorAction cmd_info(std::string_view args, std::string& out) {
    // first_word takes the topic off `args`, so the handler is given only what follows: for `info
    // symbol 7800` that is 7800. An empty topic equals no name and falls through to the usage
    // line.
    const std::string_view topic = first_word(args);
    for (const InfoTopic& t : kInfoTopics)
        for (const char* name : t.names)
            if (name != nullptr && topic == name) return t.handler(args, out);
    return refuse(out, "usage: info break | info display | info symbol ADDR | info time | info registers");
}

// ---------------------------------------------------------------- print and display
MonitorAction cmd_print(std::string_view args, std::string& out) {
    if (args.empty()) return refuse(out, "print needs an expression");
    Expression expr;
    // Evaluation follows only a successful compile, and one `error` serves both steps, so exactly
    // one line comes out: the value or the reason there is none.
    std::string error = expression_compile(args, monitor.symbols, expr);
    uint32_t value = 0;
    if (error.empty()) error = expression_evaluate(expr, value);
    if (!error.empty()) return refuse(out, error);
    out += value_text(value) + '\n';
    return MonitorAction::kPrompt;
}

void show_display(const Display& d, std::string& out) {
    uint32_t value = 0;
    // An evaluation error is printed in place of the value and goes no further, so one failing
    // display does not keep the others from being shown.
    const std::string error = expression_evaluate(d.expr, value);
    out += std::to_string(d.number) + ": " + d.expr.text + (error.empty() ? " = " + value_text(value) : ": " + error) + '\n';
}

MonitorAction cmd_display(std::string_view args, std::string& out) {
    if (args.empty()) {  // all of them now
        show_displays(out);
        return MonitorAction::kPrompt;
    }
    if (monitor.displays.size() >= kMaxDisplays)
        return refuse(out, "no room: " + std::to_string(kMaxDisplays) + " displays are set");
    Display d{0, {}};
    const std::string error = expression_compile(args, monitor.symbols, d.expr);
    if (!error.empty()) return refuse(out, error);
    // Given out after the compile, so a mistyped expression uses up no number. Displays have a
    // counter of their own: display 1 and breakpoint 1 can exist together.
    d.number = monitor.next_display++;
    // Shown at once, and kept even if it cannot be evaluated now: `display A/B` with B at 0 prints
    // its error here and a value at a later stop where B is not 0.
    show_display(d, out);
    monitor.displays.push_back(std::move(d));
    return MonitorAction::kPrompt;
}

MonitorAction cmd_undisplay(std::string_view args, std::string& out) {
    // As with delete, the counter goes on, so a new display does not reuse a deleted one's number.
    if (args.empty()) {
        const std::size_t n = monitor.displays.size();
        monitor.displays.clear();
        out += "deleted " + std::to_string(n) + (n == 1 ? " display\n" : " displays\n");
        return MonitorAction::kPrompt;
    }
    // Numbers as `info display` lists them, in decimal.
    int number = 0;
    for (char c : args) {
        // Tested before the digit is added, so number stays far below an int's limit.
        if (c < '0' || c > '9' || number > 100000)
            return refuse(out, "undisplay: not a display number: " + quoted_name(args));
        number = number * 10 + (c - '0');
    }
    const auto d = std::find_if(monitor.displays.begin(), monitor.displays.end(),
                                [number](const Display& item) { return item.number == number; });
    if (d == monitor.displays.end()) return refuse(out, "no display " + std::to_string(number));
    monitor.displays.erase(d);
    out += "deleted display " + std::to_string(number) + '\n';
    return MonitorAction::kPrompt;
}

MonitorAction cmd_regs(std::string_view args, std::string& out) {
    if (!args.empty()) return refuse(out, "regs takes no argument");
    show_registers(out);
    return MonitorAction::kPrompt;
}

MonitorAction cmd_set(std::string_view args, std::string& out) {
    // The '=' of the assignment: the first outside brackets that is no part of == <= >= !=.
    std::size_t equals = std::string_view::npos;
    // Brackets are followed so that an '=' inside an address expression is not taken for the
    // assignment.
    int depth = 0;
    for (std::size_t i = 0; i < args.size() && equals == std::string_view::npos; ++i) {
        const char c = args[i];
        if (c == '(' || c == '[') ++depth;
        if ((c == ')' || c == ']') && depth > 0) --depth;
        // In `A=B==3` the first '=' has no '=' beside it and assigns, so A becomes 1 or 0. In
        // `A==3` each '=' has the other as a neighbour, neither counts, and the usage line
        // follows.
        const bool compares = (i > 0 && std::string_view("=<>!").find(args[i - 1]) != std::string_view::npos) ||
                              (i + 1 < args.size() && args[i + 1] == '=');
        if (c == '=' && depth == 0 && !compares) equals = i;
    }
    if (equals == std::string_view::npos)
        return refuse(out, "usage: set REG=VALUE or set [ADDR]=BYTE...");
    const std::string_view left = trim(args.substr(0, equals));
    const std::string_view right = trim(args.substr(equals + 1));
    // The outer brackets mark memory and are stripped, leaving the address expression: `[HL+1]` is
    // parsed as HL+1. Anything else on the left has to be a register or flag.
    if (left.size() >= 2 && left.front() == '[' && left.back() == ']') {
        uint16_t address = 0;
        if (!parse_address_into(left.substr(1, left.size() - 2), address, out)) return MonitorAction::kPrompt;
        const std::vector<std::string_view> words = arguments_of(right);
        if (words.empty()) return refuse(out, "set: no bytes after '='");
        // All the bytes are parsed before the first is written, so a bad one in the middle of the
        // list leaves memory unchanged.
        std::vector<uint8_t> bytes;
        for (std::string_view w : words) {
            uint64_t byte = 0;
            if (!parse_count(w, 0, 0xFF, "byte", byte, out)) return MonitorAction::kPrompt;
            bytes.push_back(static_cast<uint8_t>(byte));
        }
        std::size_t dropped = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto at = static_cast<uint16_t>(address + i);
            mem_write_byte(at, bytes[i]);
            // A write that memory ignores is noticed by reading the byte back. One that already
            // held the wanted value counts as written, since nothing differs.
            if (mem_read_byte(at) != bytes[i]) ++dropped;
        }
        if (dropped != 0)
            out += std::to_string(dropped) + " of " + std::to_string(bytes.size()) +
                   " bytes from " + hex_address(address) + " not written: that memory is not RAM\n";
        return MonitorAction::kPrompt;
    }
    const RegisterName* reg = register_by_name(left);
    if (reg == nullptr)
        return refuse(out, "set: " + quoted_name(left) + " is not a register, a flag or [ADDR]");
    // Only what a snapshot can hold: a machine set here can always be saved and loaded again.
    const ValueRange range = register_range(*reg);
    uint64_t value = 0;
    // The range depends on the register, and its name stands in the error line; a value outside is
    // refused rather than cut down to fit.
    if (!parse_count(right, range.low, range.high, reg->name, value, out)) return MonitorAction::kPrompt;
    register_write(*reg, static_cast<uint32_t>(value));
    return MonitorAction::kPrompt;
}

// The modifier after the command's name and a '/' ("w" of "x/w"), for the command that takes one.
std::string_view typed_modifier;

// x/w [ADDR] [N]: N words (default 40h, up to ffff) from ADDR (default the frame's SP).
MonitorAction word_dump(std::string_view args, std::string& out) {
    const std::vector<std::string_view> words = arguments_of(args);
    if (words.size() > 2) return refuse(out, "usage: x/w [ADDR] [N]");
    // The default follows the frame chosen with frame, up or down; a typed address replaces it.
    uint16_t address = frame_sp();
    uint64_t count = 0x40;
    if (!words.empty() && !parse_address_into(words[0], address, out)) return MonitorAction::kPrompt;
    // Whole words only: from FFFC two fit, from FFFE one, and from FFFF none.
    const uint32_t room = (0x10000u - address) / 2;
    if (words.size() == 2) {
        if (!parse_count(words[1], 1, 0x8000, "word count", count, out)) return MonitorAction::kPrompt;
        // A count that was typed is refused when it does not fit, while the default below is
        // quietly shortened, since nobody asked for exactly 40h words.
        if (count > room) {
            char counts[2][24];
            std::snprintf(counts[0], sizeof counts[0], "%llx", static_cast<unsigned long long>(count));
            std::snprintf(counts[1], sizeof counts[1], "%x", room);
            return refuse(out, std::string("x/w: ") + counts[0] + " words from " + address_with_label(address) +
                                   " go past ffff (at most " + counts[1] + " fit)");
        }
    } else if (count > room) {
        count = room;
        if (count == 0) return refuse(out, "x/w: no whole word from " + address_with_label(address) + " ends by ffff");
    }
    show_word_dump(address, static_cast<uint32_t>(count), out);
    // The address is where the next dump begins, kept wider than 16 bits: after a dump that ends
    // at FFFF it is 10000h, which repeat_last takes for the end instead of going on at 0000.
    monitor.repeat = {RepeatLine::Kind::kWordDump, {}, address + 2 * static_cast<uint32_t>(count),
                      static_cast<uint32_t>(count)};
    return MonitorAction::kPrompt;
}

MonitorAction cmd_x(std::string_view args, std::string& out) {
    // The modifier is not among the arguments; monitor_command has put it aside in typed_modifier.
    // An empty one and b both mean bytes.
    if (typed_modifier == "w") return word_dump(args, out);
    if (!typed_modifier.empty() && typed_modifier != "b")
        return refuse(out, "x: unknown format " + quoted_name("/" + std::string(typed_modifier)) +
                               " (x/b bytes, x/w words)");
    const std::vector<std::string_view> words = arguments_of(args);
    if (words.size() > 2) return refuse(out, "usage: x [ADDR] [LEN]");
    uint16_t address = frame_sp();
    uint64_t length = 0x80;
    if (!words.empty() && !parse_address_into(words[0], address, out)) return MonitorAction::kPrompt;
    // Both tests apply only to a typed length, and whichever fails has written its own error.
    if (words.size() == 2 && (!parse_count(words[1], 1, 0x10000, "length", length, out) ||
                              !range_fits("x", address, length, out)))
        return MonitorAction::kPrompt;
    if (words.size() < 2 && length > 0x10000u - address) length = 0x10000u - address;  // up to FFFF
    show_memory_dump(address, static_cast<uint32_t>(length), out);
    // An empty line continues from here with the same length: after `x 7800 20` it shows 7820 to
    // 783F.
    monitor.repeat = {RepeatLine::Kind::kDump, {}, address + static_cast<uint32_t>(length),
                      static_cast<uint32_t>(length)};
    return MonitorAction::kPrompt;
}

// ADDR LEN, the range of find and fill: it ends at ffff at most, as for x.
bool parse_range(const char* command, std::string_view address_text, std::string_view length_text,
                 uint16_t& address, uint64_t& length, std::string& out) {
    // The && stops at the first failure, so one error line is written, and the range is checked
    // only with a good address and length. After true, address + i cannot pass FFFF for any i
    // below the length.
    return parse_address_into(address_text, address, out) &&
           parse_count(length_text, 1, 0x10000, "length", length, out) &&
           range_fits(command, address, length, out);
}

// The bytes find looks for: byte values, and texts in double quotes in which \" is a quote
// and \\ a backslash, in any mixture.
bool parse_pattern(std::string_view text, std::vector<uint8_t>& bytes, std::string& out) {
    // Each pass starts at the next item; once i reaches the end of the text the search gives npos
    // and the loop ends. `41 "A\"B"` gives the bytes 41 41 22 42.
    for (std::size_t i = text.find_first_not_of(kBlanks); i != std::string_view::npos;
         i = text.find_first_not_of(kBlanks, i)) {
        if (text[i] != '"') {
            const std::size_t end = std::min(text.find_first_of(kBlanks, i), text.size());
            uint64_t byte = 0;
            if (!parse_count(text.substr(i, end - i), 0, 0xFF, "byte", byte, out)) return false;
            bytes.push_back(static_cast<uint8_t>(byte));
            i = end;
            continue;
        }
        // The first ++i steps over the opening quote. Blanks inside are taken as bytes like any
        // other character, and only an unescaped quote ends the text.
        for (++i;; ++i) {
            if (i >= text.size()) return fail(out, "find: the text has no closing quote");
            if (text[i] == '"') break;
            if (text[i] == '\\') {
                if (i + 1 >= text.size() || (text[i + 1] != '"' && text[i + 1] != '\\'))
                    return fail(out, "find: only \\\" and \\\\ may follow a backslash in a text");
                // Steps onto the escaped character, which is pushed below like any other, so an
                // escaped quote does not reach the test for the closing one.
                ++i;
            }
            bytes.push_back(static_cast<uint8_t>(text[i]));
        }
        // Steps past the closing quote. The blank demanded next keeps `"AB"41` from being read as
        // two items run together.
        ++i;
        if (i < text.size() && kBlanks.find(text[i]) == std::string_view::npos)
            return fail(out, "find: a blank must follow the text's closing quote");
    }
    if (bytes.empty()) return fail(out, "find: nothing to look for");
    return true;
}

MonitorAction cmd_find(std::string_view args, std::string& out) {
    // ADDR and LEN are the first two arguments before any text; the bytes start after them.
    const std::size_t quote = std::min(args.find('"'), args.size());
    // Only the part before the first quote is split, because blanks and brackets inside a text
    // must not be read as argument syntax.
    const std::vector<std::string_view> words = arguments_of(args.substr(0, quote));
    // The words are views into args, so the difference of the pointers is an offset in it. In
    // `7800 100 41 "x"` the third word starts the pattern; in `7800 100 "x"` there is none, and it
    // starts at the quote.
    const std::size_t pattern_at =
        words.size() > 2 ? static_cast<std::size_t>(words[2].data() - args.data()) : quote;
    const std::string_view rest = args.substr(pattern_at);
    if (words.size() < 2 || trim(rest).empty()) return refuse(out, "usage: find ADDR LEN BYTES|\"text\"");
    uint16_t address = 0;
    uint64_t length = 0;
    if (!parse_range("find", words[0], words[1], address, length, out)) return MonitorAction::kPrompt;
    std::vector<uint8_t> pattern;
    if (!parse_pattern(rest, pattern, out)) return MonitorAction::kPrompt;
    constexpr uint32_t kShown = 0x100;  // more is of no use on a screen; the count says the rest
    uint32_t found = 0;
    // A match must lie wholly inside the range: with a length of 10h and 3 bytes to find, the last
    // start is 0Dh. A pattern longer than the range gives no pass at all. Advancing by one finds
    // overlapping matches too.
    for (uint64_t start = 0; start + pattern.size() <= length; ++start) {
        bool match = true;
        for (std::size_t i = 0; i < pattern.size() && match; ++i)
            match = mem_read_byte(static_cast<uint16_t>(address + start + i)) == pattern[i];
        if (!match) continue;
        // found counts every match, also past the limit: of 300 (decimal) the first 256 are listed
        // and 44 are reported as not shown.
        if (found++ < kShown) out += address_with_label(static_cast<uint16_t>(address + start)) + '\n';
    }
    if (found == 0) out += "not found\n";
    if (found > kShown)
        out += std::to_string(found - kShown) + " more not shown (" + std::to_string(found) + " found)\n";
    return MonitorAction::kPrompt;
}

MonitorAction cmd_fill(std::string_view args, std::string& out) {
    const std::vector<std::string_view> words = arguments_of(args);
    if (words.size() != 3) return refuse(out, "usage: fill ADDR LEN BYTE");
    uint16_t address = 0;
    uint64_t length = 0;
    uint64_t byte = 0;
    // All three arguments are checked before the loop, so a bad BYTE leaves memory as it was.
    if (!parse_range("fill", words[0], words[1], address, length, out) ||
        !parse_count(words[2], 0, 0xFF, "byte", byte, out))
        return MonitorAction::kPrompt;
    uint64_t dropped = 0;
    for (uint64_t i = 0; i < length; ++i) {
        const auto at = static_cast<uint16_t>(address + i);
        mem_write_byte(at, static_cast<uint8_t>(byte));
        // Read back to see whether the write took; a byte that held BYTE already is not counted as
        // refused.
        if (mem_read_byte(at) != byte) ++dropped;
    }
    if (dropped != 0)
        out += std::to_string(dropped) + " of " + std::to_string(length) + " bytes from " + hex_address(address) +
               " not written: that memory is not RAM\n";
    return MonitorAction::kPrompt;
}

MonitorAction cmd_dis(std::string_view args, std::string& out) {
    const std::vector<std::string_view> words = arguments_of(args);
    if (words.size() > 2) return refuse(out, "usage: dis [ADDR] [N]");
    // The selected frame's PC: for #0 the machine's own, for an outer frame the address its call
    // was made from.
    uint16_t address = frame_pc();
    uint64_t count = 10;
    if (!words.empty() && !parse_address_into(words[0], address, out)) return MonitorAction::kPrompt;
    if (words.size() == 2 && !parse_count(words[1], 1, 0x10000, "count", count, out))
        return MonitorAction::kPrompt;
    show_disassembly(address, static_cast<uint32_t>(count), out);
    // Instructions differ in length, so the address after the last one is found by stepping over
    // them one by one. The cast lets it go on at 0000 after FFFF, as the dumps do not.
    uint16_t next = address;
    for (uint64_t i = 0; i < count; ++i) next = static_cast<uint16_t>(next + instruction_length(next));
    monitor.repeat = {RepeatLine::Kind::kDisassembly, {}, next, static_cast<uint32_t>(count)};
    return MonitorAction::kPrompt;
}

MonitorAction cmd_mem(std::string_view args, std::string& out) {
    if (!args.empty()) return refuse(out, "mem takes no argument");
    show_bindings(out);
    return MonitorAction::kPrompt;
}

MonitorAction cmd_hw(std::string_view args, std::string& out) {
    if (!args.empty()) return refuse(out, "hw takes no argument");
    show_hardware(out);
    return MonitorAction::kPrompt;
}

MonitorAction cmd_screen(std::string_view args, std::string& out) {
    if (!args.empty()) return refuse(out, "screen takes no argument");
    for (const std::string& line : screen_text()) out += line + '\n';
    return MonitorAction::kPrompt;
}

MonitorAction cmd_history(std::string_view args, std::string& out) {
    uint64_t count = 0x10;
    // The upper bound is the size of the history, so no more entries can be asked for than it can
    // hold.
    if (!args.empty() && !parse_count(args, 1, kHistorySize, "history count", count, out))
        return MonitorAction::kPrompt;
    show_history(static_cast<uint32_t>(count), out);
    return MonitorAction::kPrompt;
}

MonitorAction cmd_trace(std::string_view args, std::string& out) {
    // Only the exact words are accepted, and the answer below is read from the flag itself, so it
    // shows the state now in force.
    if (args == "on") emu.trace.trace_on = true;
    else if (args == "off") emu.trace.trace_on = false;
    else return refuse(out, "usage: trace on|off");
    out += std::string("trace ") + (emu.trace.trace_on ? "on\n" : "off\n");
    return MonitorAction::kPrompt;
}

MonitorAction cmd_save(std::string_view args, std::string& out) {
    if (args.empty()) return refuse(out, "save needs a file name");
    // An optional hook with a veto: its answer is the reason not to save under this name, and an
    // empty one lets the save go on.
    if (monitor.save_refusal) {
        if (const std::string why = monitor.save_refusal(std::string(args)); !why.empty())
            return refuse(out, "save: " + why);
    }
    std::string error;
    // The whole rest of the line is the name, so it may contain blanks and needs no quotes.
    if (!snapshot_save_file(std::string(args), error)) return refuse(out, "save: " + error);
    out += "saved " + quoted_name(args) + '\n';
    return MonitorAction::kPrompt;
}

MonitorAction cmd_load(std::string_view args, std::string& out) {
    if (args.empty()) return refuse(out, "load needs a file name");
    std::string error;
    // A failed load returns here, before the history, the call stack and the selected frame are
    // reset.
    if (!snapshot_load_file(std::string(args), error)) return refuse(out, "load: " + error);
    monitor.loaded = true;
    flow_mark_count = 0;  // the history and the calls were another machine's
    // This has to follow the load, because the pass count given to it must be the loaded
    // machine's: calls are known only from that pass on.
    call_stack_clear(emu.frame.pass_count);
    // The stack has just been emptied, so a frame number above 0 would no longer name anything.
    // Breakpoints, watchpoints and displays are left as they are.
    frame_select_innermost();
    out += "loaded " + quoted_name(args) + ": " + instruction_text(emu.cpu.PC) + '\n';
    return MonitorAction::kPrompt;
}

// ---------------------------------------------------------------- back in time (reverse.h)
// The machine put at another moment: the session reports it as a stop.
MonitorAction moved(const std::string& error, const std::string& why, std::string& out) {
    // The reverse commands all end here. An error goes out as one line and returns to the prompt;
    // otherwise the reason for the stop is left in moved_why and kMoved tells the caller that the
    // machine now stands elsewhere.
    if (!error.empty()) return refuse(out, error);
    monitor.moved_why = why;
    return MonitorAction::kMoved;
}

MonitorAction cmd_reverse_step(std::string_view args, std::string& out) {
    uint64_t count = 1;
    if (!args.empty() && !parse_count(args, 1, 0xFFFFFFFF, "reverse-step count", count, out))
        return MonitorAction::kPrompt;
    std::string why;
    // `why` is filled in by the call and used only when the returned error is empty.
    const std::string error = reverse_step(count, why);
    return moved(error, why, out);
}

MonitorAction cmd_reverse_next(std::string_view args, std::string& out) {
    if (!args.empty()) return refuse(out, "reverse-next takes no argument");
    std::string why;
    const std::string error = reverse_next(why);
    return moved(error, why, out);
}

MonitorAction cmd_reverse_finish(std::string_view args, std::string& out) {
    if (!args.empty()) return refuse(out, "reverse-finish takes no argument");
    std::string why;
    const std::string error = reverse_finish(why);
    return moved(error, why, out);
}

MonitorAction cmd_reverse_continue(std::string_view args, std::string& out) {
    if (!args.empty()) return refuse(out, "reverse-continue takes no argument");
    std::string why;
    const std::string error = reverse_continue(why);
    return moved(error, why, out);
}

MonitorAction cmd_last_write(std::string_view args, std::string& out) {
    const std::vector<std::string_view> words = arguments_of(args);
    if (words.empty() || words.size() > 2) return refuse(out, "usage: last-write ADDR [LEN]");
    uint16_t address = 0;
    uint64_t length = 1;
    if (!parse_address_into(words[0], address, out)) return MonitorAction::kPrompt;
    // LEN is hex here too, so its limit of 100 typed is the 256 bytes the help names; the range
    // may not run past FFFF.
    if (words.size() == 2 && (!parse_count(words[1], 1, 0x100, "length", length, out) ||
                              !range_fits("last-write", address, length, out)))
        return MonitorAction::kPrompt;
    std::string why;
    const std::string error = last_write(address, static_cast<uint32_t>(length), why);
    return moved(error, why, out);
}

MonitorAction cmd_goto(std::string_view args, std::string& out) {
    if (args.empty()) return refuse(out, "goto needs a pass number (info time shows those held)");
    // Passes are counted in decimal everywhere (info time, history), so a bare number is one.
    uint64_t pass = 0;
    std::string_view digits = args.starts_with('#') ? args.substr(1) : args;
    // At most 19 digits, since the largest such number, 9999999999999999999, still fits in 64 bits
    // while one of 20 digits may not. The loop below therefore needs no overflow test.
    if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return refuse(out, "goto: not a pass number: " + quoted_name(args));
    for (char c : digits) pass = pass * 10 + static_cast<uint64_t>(c - '0');
    std::string why;
    const std::string error = go_to_pass(pass, why);
    return moved(error, why, out);
}

MonitorAction cmd_run(std::string_view args, std::string& out) {
    if (!args.empty()) return refuse(out, "run takes no argument");
    // Only the wish is returned; the machine and the breakpoints are not touched here.
    return MonitorAction::kRestart;
}

// Declared ahead because the table below names it while its body reads that table.
MonitorAction cmd_help(std::string_view args, std::string& out);

MonitorAction cmd_quit(std::string_view args, std::string& out) {
    if (!args.empty()) return refuse(out, "quit takes no argument");
    return MonitorAction::kQuit;
}

struct Command {
    const char* name;
    // Needed where the beginning alone would be ambiguous: s also begins set, save and screen, yet
    // means step.
    const char* short_form;  // null: only the name and its unambiguous beginnings
    Handler handler;
    const char* usage;
    const char* help;
};

// One table drives the parsing and the help text.
const Command kCommands[] = {
    {"continue", "c", cmd_continue, "continue", "run until a breakpoint, a watchpoint, a stop or the end"},
    {"step", "s", cmd_step, "step [N]", "run N instructions (default 1), printing each"},
    {"next", "n", cmd_next, "next", "like step, but a CALL, RST or repeating block instruction runs to its end"},
    {"finish", "fin", cmd_finish, "finish", "run until the current routine returns"},
    {"until", nullptr, cmd_until, "until ADDR", "run until PC = ADDR"},
    {"break", "b", cmd_break, "break ADDR [if COND]", "stop before the instruction at ADDR when COND (an expression) is not zero; several may stand at one address"},
    {"tbreak", nullptr, cmd_tbreak, "tbreak ADDR [if COND]", "a breakpoint deleted at its first stop"},
    {"watch", nullptr, cmd_watch, "watch ADDR [LEN] [r|w|rw] [if COND]", "stop after an instruction that reads or writes there (default w) and COND holds; the range ends at ffff at most"},
    {"delete", nullptr, cmd_delete, "delete [N]", "remove breakpoint or watchpoint N (as info break lists it), or all"},
    {"enable", nullptr, cmd_enable, "enable [N...]", "let breakpoints or watchpoints N stop the machine again (all without N)"},
    {"disable", nullptr, cmd_disable, "disable [N...]", "keep breakpoints or watchpoints N from stopping it (all without N)"},
    {"condition", nullptr, cmd_condition, "condition N [COND]", "give breakpoint or watchpoint N a condition, or without COND take it away"},
    {"ignore", nullptr, cmd_ignore, "ignore N COUNT", "pass over the next COUNT times breakpoint or watchpoint N would stop"},
    {"info", nullptr, cmd_info, "info break|display|symbol ADDR|time", "breakpoints and watchpoints with their hits; the displays; the symbol nearest ADDR; the pass now and the range held (info registers: regs)"},
    {"regs", "r", cmd_regs, "regs", "every register and the flags"},
    {"set", nullptr, cmd_set, "set REG=VALUE | set [ADDR]=BYTE...", "change a register, a flag or memory (ROM keeps its bytes); IM 0-2, IFF and flags 0/1"},
    {"x", nullptr, cmd_x, "x [ADDR] [LEN] | x/w [ADDR] [N]", "hex and ASCII dump, 16 bytes a line (default the frame's SP, 80h bytes, up to ffff); x/w: words, 8 a line"},
    {"find", nullptr, cmd_find, "find ADDR LEN BYTES|\"text\"", "every address in the range where the bytes start (in a text \\\" is a quote, \\\\ a backslash)"},
    {"fill", nullptr, cmd_fill, "fill ADDR LEN BYTE", "write BYTE into LEN bytes from ADDR (ROM keeps its bytes, and says so)"},
    {"dis", nullptr, cmd_dis, "dis [ADDR] [N]", "N instructions from ADDR (default the frame's PC, #10)"},
    {"print", "p", cmd_print, "print EXPR", "the value in hex and decimal, with the nearest symbol (0100-ffff) or the character (20-7e)"},
    {"display", nullptr, cmd_display, "display [EXPR]", "show EXPR at every stop (display alone: all of them now)"},
    {"undisplay", nullptr, cmd_undisplay, "undisplay [N]", "stop showing display N (as info display lists it), or all"},
    {"backtrace", "bt", cmd_backtrace, "backtrace", "the calls, RSTs and interrupts that led here, newest first, with the SP each pushed at"},
    {"frame", nullptr, cmd_frame, "frame [N]", "select frame #N of backtrace (x and dis start at its SP and PC), or show the selected one"},
    {"up", nullptr, cmd_up, "up [N]", "select the frame N outwards (default 1)"},
    {"down", nullptr, cmd_down, "down [N]", "select the frame N inwards (default 1)"},
    {"mem", nullptr, cmd_mem, "mem", "segment bindings, low area and font window"},
    {"hw", nullptr, cmd_hw, "hw", "clock, timer mask and status, gates, pending request, speaker"},
    {"screen", nullptr, cmd_screen, "screen", "the machine's screen as text"},
    {"history", nullptr, cmd_history, "history [N]", "the last N executed addresses, oldest first (default 10h)"},
    {"trace", nullptr, cmd_trace, "trace on|off", "switch the trace log on or off, as F7 and F8"},
    {"reverse-step", "rs", cmd_reverse_step, "reverse-step [N]", "go back N instructions (default 1)"},
    {"reverse-next", "rn", cmd_reverse_next, "reverse-next", "back one instruction; a CALL, RST or interrupt whose routine returned just now counts as one"},
    {"reverse-finish", nullptr, cmd_reverse_finish, "reverse-finish", "back to the CALL, RST or interrupt that entered the current routine"},
    {"reverse-continue", "rc", cmd_reverse_continue, "reverse-continue", "back to the latest earlier moment a breakpoint or watchpoint would have stopped"},
    {"last-write", nullptr, cmd_last_write, "last-write ADDR [LEN]", "back to the instruction that last changed a byte there (LEN up to #256 bytes), before it ran"},
    {"goto", nullptr, cmd_goto, "goto PASS", "go to pass PASS (decimal) of the run held, back or forward"},
    {"save", nullptr, cmd_save, "save FILE", "write a snapshot"},
    {"load", nullptr, cmd_load, "load FILE", "read a snapshot"},
    {"run", "restart", cmd_run, "run", "start again as the run began (its images and keys, or its snapshot); breakpoints stay, hits from 0"},
    {"help", nullptr, cmd_help, "help [COMMAND]", "this list, or one command"},
    {"quit", "q", cmd_quit, "quit", "end the run"},
};

// The command a word names: its name, its short form, or the beginning of exactly one name.
const Command* find_command(std::string_view word, std::string& error) {
    // Full names and short forms are tried over the whole table before any beginnings, so an exact
    // word wins over longer names: x, c or b is never ambiguous.
    for (const Command& c : kCommands)
        if (word == c.name || (c.short_form && word == c.short_form)) return &c;
    const Command* found = nullptr;
    int matches = 0;
    std::string candidates;
    for (const Command& c : kCommands) {
        // `st` begins only step and is taken; `con` begins continue and condition, so both are
        // listed in the error.
        if (std::string_view(c.name).starts_with(word)) {
            candidates += candidates.empty() ? c.name : std::string(", ") + c.name;
            found = &c;
            ++matches;
        }
    }
    // `found` holds the last match, which is the right answer only when there was just one.
    if (matches == 1) return found;
    if (matches == 0) error = "unknown command " + quoted_name(word) + " (help lists them)";
    else error = "ambiguous command " + quoted_name(word) + ": " + candidates;
    return nullptr;
}

MonitorAction cmd_help(std::string_view args, std::string& out) {
    if (!args.empty()) {
        std::string error;
        // Looked up the same way as a typed command, so `help bt` and `help wat` work too, and an
        // ambiguous word gets the same message.
        const Command* c = find_command(args, error);
        if (c == nullptr) return refuse(out, error);
        out += std::string(c->usage) + "\n  " + c->help + '\n';
        return MonitorAction::kPrompt;
    }
    for (const Command& c : kCommands) {
        std::string usage = c.usage;
        if (c.short_form) usage += std::string(" [") + c.short_form + "]";
        // The larger of the two sizes pads a short usage to the column and never cuts a long one,
        // which just pushes its help text to the right.
        usage.resize(std::max<std::size_t>(usage.size(), 38), ' ');  // a column, whatever the help's length
        out += "  " + usage + " " + c.help + '\n';
    }
    out += "Numbers are hex (1a2b, 0x1a2b, $1a2b, 1a2bh, in either case) unless written #decimal; an\n"
           "address may be a symbol or symbol+offset. Flags in conditions: SF ZF HF PF NF CF.\n"
           "Every value is an expression: registers and flags by name (A is the register: 0xA or\n"
           "#10 the number), symbols, numbers, [ADDR] a byte, w[ADDR] a word, ( ), and as in C\n"
           "+ - * / % & | ^ ~ << >> == != < > <= >= && || !, on 32-bit unsigned values.\n"
           "An empty line runs step, next, continue, reverse-step, reverse-next or reverse-continue\n"
           "again as typed, and goes on after x and dis.\n";
    return MonitorAction::kPrompt;
}

}  // namespace

std::string value_text(uint32_t value) {
    char text[48];
    // At least two hex digits, then decimal: 5 gives `0x05 5` and 41h gives `0x41 65 'A'`. The
    // longest, ffffffff, takes 21 characters.
    std::snprintf(text, sizeof text, "0x%02x %u", value, value);
    std::string shown = text;
    // A byte is rather a count or a character than an address (a label file names constants
    // too): the nearest symbol is shown from 0100 up, the character for 20 to 7e.
    if (value >= 0x100 && value <= 0xFFFF) {
        const std::string label = label_of(static_cast<uint16_t>(value));
        if (!label.empty()) shown += " (" + label + ")";
    }
    if (value >= 0x20 && value < 0x7F) {
        const char c = static_cast<char>(value);
        // A quote or a backslash is written with a backslash before it, so that it cannot be
        // mistaken for part of the quoting.
        shown += c == '\'' || c == '\\' ? std::string(" '\\") + c + "'" : std::string(" '") + c + "'";
    }
    return shown;
}

void show_displays(std::string& out) {
    for (const Display& d : monitor.displays) show_display(d, out);
}

void monitor_reset() {
    // Everything typed into the monitor is dropped and both counters start at 1 again; the symbols
    // are not touched.
    monitor.displays.clear();
    monitor.next_display = 1;
    monitor.repeat = {};
    monitor.breakpoints.clear();
    monitor.watchpoints.clear();
    monitor.next_number = 1;
    flow_mark_count = 0;
    call_stack_clear(emu.frame.pass_count);
    frame_select_innermost();
    // Last, when the list is empty, so that no mark of an old breakpoint remains.
    rebuild_break_map();
}

std::string monitor_add_breakpoint(std::string_view breakpoint_text, std::string& out, bool temporary) {
    const char* command = temporary ? "tbreak" : "break";
    std::string_view address_text, condition_text;
    std::string error;
    // On any failure the error is returned and nothing has been added; on success the confirmation
    // goes to `out` and the result is empty. `command` serves only to name the command in an
    // error.
    if (!split_condition(breakpoint_text, address_text, condition_text, command, error)) return error;
    Breakpoint b{0, 0, {}, 0};
    b.temporary = temporary;
    error = parse_address(address_text, monitor.symbols, b.address);
    if (!error.empty()) return error;
    if (!condition_text.empty()) {
        error = condition_compile(condition_text, monitor.symbols, b.condition);
        if (!error.empty()) return error;
    }
    // The cap also sizes the array of spent tbreaks in monitor_breakpoints_stop, so a breakpoint
    // added elsewhere must respect it too.
    if (monitor.breakpoints.size() >= kMaxBreakpoints)
        return "no room: " + std::to_string(kMaxBreakpoints) + " breakpoints are set";
    // Only now, when nothing can be refused any more, is a number used up.
    b.number = monitor.next_number++;
    monitor.breakpoints.push_back(b);
    // The new breakpoint has no mark in break_at until this runs.
    rebuild_break_map();
    out += std::string(type_of(b)) + " " + std::to_string(b.number) + " at " + address_with_label(b.address);
    if (b.condition.present) out += " if " + b.condition.text;
    out += '\n';
    return {};
}

bool monitor_breakpoints_stop(uint16_t pc, std::string& why) {
    std::string names;
    std::array<int, kMaxBreakpoints> spent{};  // the tbreaks that stopped it
    std::size_t n_spent = 0;
    // The loop goes through all of them even after one has decided to stop, because each one at
    // this address keeps its own hits and ignore count and has its name in the reason.
    for (Breakpoint& b : monitor.breakpoints) {
        std::string failed;  // a condition that cannot be evaluated holds, and the stop says why
        if (b.address != pc || !b.enabled || !condition_holds(b.condition, &failed)) continue;
        // Counted once the condition holds, also when the ignore count lets it pass. With ignore
        // at 2, the third such hit is the first to stop, and hits is then 3.
        ++b.hits;
        if (b.ignore != 0) {
            --b.ignore;
            continue;
        }
        names += (names.empty() ? "" : ", ") + std::string(type_of(b)) + " " + std::to_string(b.number);
        if (!failed.empty()) names += " (its condition failed: " + failed + ")";
        // Noted only at a real stop: a tbreak that was ignored or whose condition did not hold
        // lives on. Its number is kept rather than its place, since places shift when others are
        // erased.
        if (b.temporary && n_spent < spent.size()) spent[n_spent++] = b.number;
    }
    // An empty list of names means nothing stopped, and `why` is then left unchanged.
    if (names.empty()) return false;
    if (n_spent != 0) {
        // Erased after the loop, because removing an element while walking the vector would
        // invalidate the walk. Only the first n_spent entries of the array are searched; the rest
        // are still 0.
        std::erase_if(monitor.breakpoints, [&](const Breakpoint& b) {
            return std::find(spent.begin(), spent.begin() + static_cast<std::ptrdiff_t>(n_spent), b.number) !=
                   spent.begin() + static_cast<std::ptrdiff_t>(n_spent);
        });
        rebuild_break_map();
    }
    why = names;
    return true;
}

// The address, the kind of access and the condition are not looked at here. The call counts a hit
// for an enabled watchpoint and uses up one ignored time before it lets one stop.
bool monitor_watchpoint_stops(Watchpoint& w) {
    if (!w.enabled) return false;
    ++w.hits;
    if (w.ignore == 0) return true;
    --w.ignore;
    return false;
}

namespace {

// An empty line: the last step, next or continue again; the next bytes or instructions after
// the last x or dis.
MonitorAction repeat_last(std::string& out) {
    // A copy, not a reference: monitor_command clears monitor.repeat at once, and the line handed
    // to it below is a view that must outlive that.
    const RepeatLine repeat = monitor.repeat;
    switch (repeat.kind) {
    case RepeatLine::Kind::kNone: return MonitorAction::kPrompt;
    // This cannot loop: a stored line is never empty, so the call does not come back here.
    case RepeatLine::Kind::kLine: return monitor_command(repeat.line, out);
    case RepeatLine::Kind::kDump: {
        if (repeat.address > 0xFFFF) return refuse(out, "x: the dump has reached ffff");
        // After `x FF00 C0` the next address is FFC0, and 40h bytes are left of the C0h asked for.
        // The address then becomes 10000h, and the next empty line is refused above.
        const uint32_t length = std::min(repeat.count, 0x10000 - repeat.address);
        show_memory_dump(static_cast<uint16_t>(repeat.address), length, out);
        // Only the address moves on; kind and count stay, so each further empty line continues the
        // same dump.
        monitor.repeat.address = repeat.address + length;
        return MonitorAction::kPrompt;
    }
    case RepeatLine::Kind::kWordDump: {
        // The address is held to 10000h first, so that the subtraction cannot wrap. From FFFF one
        // byte is left but no whole word, and the room is 0.
        const uint32_t room = (0x10000 - std::min<uint32_t>(repeat.address, 0x10000)) / 2;
        if (room == 0) return refuse(out, "x/w: the dump has reached ffff");
        const uint32_t count = std::min(repeat.count, room);
        show_word_dump(static_cast<uint16_t>(repeat.address), count, out);
        monitor.repeat.address = repeat.address + 2 * count;
        return MonitorAction::kPrompt;
    }
    case RepeatLine::Kind::kDisassembly: {
        show_disassembly(static_cast<uint16_t>(repeat.address), repeat.count, out);
        auto next = static_cast<uint16_t>(repeat.address);
        // Measured the same way as in cmd_dis, so listings follow each other without a gap; past
        // FFFF they go on at 0000 and never report an end.
        for (uint32_t i = 0; i < repeat.count; ++i) next = static_cast<uint16_t>(next + instruction_length(next));
        monitor.repeat.address = next;
        return MonitorAction::kPrompt;
    }
    }
    return MonitorAction::kPrompt;
}

}  // namespace

namespace {

// An empty `start` fits any text. The casts are needed because tolower is undefined for a negative
// char, which a byte above 7F can be.
bool starts_without_case(std::string_view text, std::string_view start) {
    if (text.size() < start.size()) return false;
    for (std::size_t i = 0; i < start.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(start[i])))
            return false;
    return true;
}

// The names in the folder of `typed` ("." without one) that begin as its last part does; the
// folder's part kept in front. Names starting with '.' only when typed so.
void complete_file_name(std::string_view typed, std::vector<std::string>& candidates) {
    // `snaps/ga` is split into the folder part `snaps/`, slash included, and the start `ga`;
    // without a slash the whole text is the start.
    const std::size_t slash = typed.rfind('/');
    const std::string folder_part(slash == std::string_view::npos ? std::string_view() : typed.substr(0, slash + 1));
    const std::string_view start = slash == std::string_view::npos ? typed : typed.substr(slash + 1);
    std::error_code error;
    // The forms with an error code do not throw: a folder that is missing or cannot be read simply
    // yields no candidates, and Tab stays harmless.
    std::filesystem::directory_iterator entries(folder_part.empty() ? "." : folder_part, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (!name.starts_with(start) || (name.front() == '.' && !start.starts_with('.'))) continue;
        std::error_code kind_error;
        const bool folder = entries->is_directory(kind_error);
        // The folder part stays in front because the candidate replaces all that was typed of the
        // name. The slash after a folder keeps the line editor from adding a blank, so typing can
        // go on inside it.
        candidates.push_back(folder_part + name + (folder ? "/" : ""));
    }
}

}  // namespace

// `typed` is the line up to the cursor. The result is the index where the word to be completed
// begins: the caller replaces everything from there on with what the candidates agree on.
std::size_t monitor_complete(std::string_view typed, std::vector<std::string>& candidates) {
    candidates.clear();
    const std::size_t first = std::min(typed.find_first_not_of(kBlanks), typed.size());
    const std::size_t command_end = std::min(typed.find_first_of(kBlanks, first), typed.size());
    std::size_t start = first;
    // No blank after the first word yet, so the command itself is being typed. Only full names are
    // offered, not the short forms.
    if (command_end == typed.size()) {
        const std::string_view word = typed.substr(first);
        for (const Command& c : kCommands)
            if (std::string_view(c.name).starts_with(word)) candidates.emplace_back(c.name);
    } else {
        std::string unused;
        // Abbreviations count here as well, so `sa` followed by a blank completes file names like
        // save. An unknown command gives null, and symbols are offered instead.
        const Command* command = find_command(typed.substr(first, command_end - first), unused);
        const std::size_t argument = std::min(typed.find_first_not_of(kBlanks, command_end), typed.size());
        if (command != nullptr && (command->handler == cmd_save || command->handler == cmd_load)) {
            start = argument;  // the rest of the line is the one file name
            complete_file_name(typed.substr(start), candidates);
        } else {
            // Blanks and operators end a symbol, so in `x cur_col+ro` only `ro` is completed. Case
            // is ignored, and the candidate brings the symbol's own spelling.
            const std::size_t cut = typed.find_last_of(" \t+-*/[](){},=<>!&|^~:");
            start = cut == std::string_view::npos ? 0 : cut + 1;
            const std::string_view word = typed.substr(start);
            for (const Symbol& symbol : monitor.symbols.by_name)
                if (starts_without_case(symbol.name, word)) candidates.push_back(symbol.name);
        }
    }
    // unique drops only neighbours that are equal, so the sort must come first; it also puts the
    // listing in order.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    return start;
}

MonitorAction monitor_command(std::string_view line, std::string& out) {
    std::string_view rest = trim(line);
    if (rest.empty()) return repeat_last(out);
    // Returns before monitor.repeat is cleared, so an empty line after a comment still repeats the
    // command before it.
    if (rest.front() == '#') return MonitorAction::kPrompt;  // a comment: the repeat stands
    // Kept before first_word shortens `rest`, because a repeat needs the whole line, arguments
    // included.
    const std::string_view typed = rest;
    std::string_view word = first_word(rest);
    // Cleared for every command, so that the w of an earlier x/w does not reach a plain x.
    typed_modifier = {};
    // `x/w` becomes the word x and the modifier w. A slash in first place is left in the word, so
    // the lookup fails and the error shows it as typed.
    if (const std::size_t slash = word.find('/'); slash != std::string_view::npos && slash > 0) {
        typed_modifier = word.substr(slash + 1);
        word = word.substr(0, slash);
    }
    std::string error;
    // Cleared before the handler runs, not after, since x and dis store their own continuation in
    // it. An unknown command clears it too, so an empty line then does nothing.
    monitor.repeat = {};
    const Command* command = find_command(word, error);
    if (command == nullptr) {
        out += error + '\n';
        return MonitorAction::kPrompt;
    }
    if (!typed_modifier.empty() && command->handler != cmd_x)
        return refuse(out, std::string(command->name) + " takes no /modifier: " + quoted_name(first_word(line)));
    const MonitorAction action = command->handler(rest, out);
    // The runs an empty line runs again, forward and back, as gdb does.
    const bool again = command->handler == cmd_step || command->handler == cmd_next ||
                       command->handler == cmd_continue || command->handler == cmd_reverse_step ||
                       command->handler == cmd_reverse_next || command->handler == cmd_reverse_continue;
    // Only when the command really set off: `step zz` with an unknown zz returns to the prompt and
    // is not repeated. The line is copied, because `typed` is only a view of the caller's text.
    if (again && (action == MonitorAction::kRun || action == MonitorAction::kMoved))
        monitor.repeat = {RepeatLine::Kind::kLine, std::string(typed), 0, 0};
    return action;
}
