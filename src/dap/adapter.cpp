// adapter.cpp: the Debug Adapter Protocol's requests carried out on the monitor's engine.
#include "dap/adapter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "cpu/registers.h"
#include "monitor/expression.h"
#include "dap/wire.h"
#include "frame/call_stack.h"
#include "frame/timeline.h"
#include "memory/memory.h"
#include "monitor/monitor.h"
#include "monitor/source_lines.h"

using nlohmann::json;

namespace {

// ---------------------------------------------------------------- launch arguments
enum class ArgType { kBool, kString, kStrings, kCount, kSpeed };

struct LaunchArgument {
    const char* name;
    ArgType type;
    const char* option;  // the command-line option it becomes; null: the adapter's own
};

const LaunchArgument kLaunchArguments[] = {
    {"demo", ArgType::kBool, "--demo"},
    {"rom", ArgType::kString, "--rom"},
    {"bank2", ArgType::kString, "--bank2"},
    {"loadState", ArgType::kString, "--load-state"},
    {"symbols", ArgType::kStrings, "--symbols"},
    {"listings", ArgType::kStrings, nullptr},
    {"keys", ArgType::kString, "--keys"},
    {"keysFile", ArgType::kString, "--keys-file"},
    {"speed", ArgType::kSpeed, "--speed"},
    {"window", ArgType::kBool, nullptr},
    {"stopOnEntry", ArgType::kBool, nullptr},
    {"rewindMb", ArgType::kCount, "--rewind-mb"},
    {"log", ArgType::kString, "--log"},
};

// What a client adds to every launch of its own, which the adapter passes over.
bool client_own(const std::string& name) {
    return name == "type" || name == "request" || name == "name" || name == "__sessionId" ||
           name == "__configurationTarget" || name == "noDebug" || name == "__restart" ||
           name == "cwd" || name == "preLaunchTask" || name == "postDebugTask" ||
           name == "internalConsoleOptions" || name == "presentation" || name == "debugServer" ||
           name == "suppressMultipleSessionWarning" || name == "korvaltPath";
}

const char* type_text(ArgType type) {
    switch (type) {
    case ArgType::kBool: return "true or false";
    case ArgType::kString: return "a string";
    case ArgType::kStrings: return "a list of strings";
    case ArgType::kCount: return "a whole number from 0";
    case ArgType::kSpeed: return "a number or \"max\"";
    }
    return "?";
}

bool type_fits(ArgType type, const json& value) {
    switch (type) {
    case ArgType::kBool: return value.is_boolean();
    case ArgType::kString: return value.is_string();
    case ArgType::kStrings:
        if (!value.is_array()) return false;
        for (const json& item : value)
            if (!item.is_string()) return false;
        return true;
    case ArgType::kCount: return value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0);
    case ArgType::kSpeed: return value.is_number() || (value.is_string() && value.get<std::string>() == "max");
    }
    return false;
}

struct Launch {
    std::vector<std::string> options;   // the command line's form
    std::vector<std::string> listings;
    bool stop_on_entry = false;
    bool window = false;
    bool window_asked = false;
};

// The arguments checked and turned into options; empty, or the error naming the argument.
std::string read_launch(const json& arguments, Launch& launch) {
    if (!arguments.is_object()) return "launch: its arguments are not an object";
    for (const auto& [name, value] : arguments.items()) {
        const LaunchArgument* known = nullptr;
        for (const LaunchArgument& a : kLaunchArguments)
            if (name == a.name) known = &a;
        if (known == nullptr) {
            if (client_own(name)) continue;
            return "launch: unknown argument \"" + name + "\"";
        }
        if (!type_fits(known->type, value))
            return "launch: " + name + " must be " + type_text(known->type);
        const std::string n = name;
        if (n == "stopOnEntry") launch.stop_on_entry = value.get<bool>();
        else if (n == "window") launch.window_asked = value.get<bool>();
        else if (n == "listings") launch.listings = value.get<std::vector<std::string>>();
        else if (known->type == ArgType::kBool) {
            if (value.get<bool>()) launch.options.emplace_back(known->option);
        } else if (known->type == ArgType::kStrings) {
            for (const json& item : value) {
                launch.options.emplace_back(known->option);
                launch.options.push_back(item.get<std::string>());
            }
        } else {
            launch.options.emplace_back(known->option);
            if (value.is_string()) launch.options.push_back(value.get<std::string>());
            else if (value.is_number_integer()) launch.options.push_back(std::to_string(value.get<int64_t>()));
            else {
                char text[32];
                std::snprintf(text, sizeof text, "%.17g", value.get<double>());
                launch.options.emplace_back(text);
            }
        }
    }
    return {};
}

// ---------------------------------------------------------------- the requests' queue
// A pause read while the adapter steps by line: the engine forgets a pause between the
// instructions of a line step (each is a run of its own), so the adapter keeps its own.
std::atomic<bool> pause_asked{false};

// The reader thread's messages, taken in order by the adapter's thread.
struct Inbox {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<WireRead> reads;
};

// The inbox is shared: after the last request the adapter returns while the thread may still be
// waiting on the input, and whatever it reads then must have somewhere to go.
void read_requests(WireReader reader, std::shared_ptr<Inbox> shared) {
    Inbox& inbox = *shared;
    for (;;) {
        WireRead read = wire_read(reader);
        const bool last = read.status == WireStatus::kEnd || read.status == WireStatus::kBroken;
        // A pause breaks into the run now; it is answered in its turn.
        if (read.status == WireStatus::kMessage && read.message.value("type", "") == "request" &&
            read.message.value("command", "") == "pause") {
            pause_asked = true;
            monitor_pause();
        }
        {
            std::lock_guard<std::mutex> hold(inbox.lock);
            inbox.reads.push_back(std::move(read));
        }
        inbox.arrived.notify_one();
        if (last) return;
    }
}

// ---------------------------------------------------------------- memory as the client sends it
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64_encode(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t n = static_cast<uint32_t>(bytes[i]) << 16 |
                           (i + 1 < bytes.size() ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        text += kBase64[n >> 18 & 63];
        text += kBase64[n >> 12 & 63];
        text += i + 1 < bytes.size() ? kBase64[n >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? kBase64[n & 63] : '=';
    }
    return text;
}

// False when `text` is not base64 (the padding may be left off).
bool base64_decode(const std::string& text, std::vector<uint8_t>& bytes) {
    uint32_t bits = 0;
    int held = 0;
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == '=') --end;
    if (text.size() - end > 2) return false;
    for (std::size_t i = 0; i < end; ++i) {
        const char* at = std::strchr(kBase64, text[i]);
        if (at == nullptr || text[i] == '\0') return false;
        bits = bits << 6 | static_cast<uint32_t>(at - kBase64);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<uint8_t>(bits >> held));
        }
    }
    return held < 6;  // one character left over holds no whole byte
}

// A memory reference as the adapter gives them ("0xc567"), moved by `offset`; false when it is
// not one.
bool memory_address(const json& args, int64_t& address) {
    const std::string reference = args.value("memoryReference", "");
    char* end = nullptr;
    const long long base = std::strtoll(reference.c_str(), &end, 0);
    if (reference.empty() || *end != '\0' || base < 0 || base > 0xFFFF) return false;
    address = base + args.value("offset", int64_t{0});
    return true;
}

// ---------------------------------------------------------------- the adapter
struct Adapter {
    Adapter(WireWriter writer, const DapStart& start_machine, const DapFinish& finish_run)
        : out(std::move(writer)), start(start_machine), finish(finish_run) {}
    WireWriter out;
    const DapStart& start;
    const DapFinish& finish;

    bool initialized = false;
    bool launched = false;   // the machine is running under the session
    bool over = false;       // the run ended or was let go: exited was sent
    bool stop_on_entry = false;
    int status = 0;
    SourceLines lines;

    // The breakpoints each setBreakpoints source, setFunctionBreakpoints and
    // setInstructionBreakpoints made, by the monitor's numbers: each request replaces its own.
    std::map<std::string, std::vector<int>> source_breakpoints;
    // The client's own path for a file a listing names, from its setBreakpoints.
    std::map<std::string, std::string> client_path;
    std::vector<int> function_breakpoints;
    std::vector<int> instruction_breakpoints;
    std::vector<int> data_breakpoints;  // the monitor's watchpoints
    // Logpoints by the monitor's breakpoint numbers: the message, its {EXPR} parts compiled.
    struct LogPart {
        std::string text;      // said as it is
        Expression expr;       // when `is_expr`: its value as print gives it
        bool is_expr = false;
    };
    std::map<int, std::vector<LogPart>> logpoints;

    void send(json message) {
        if (!wire_write(out, std::move(message)))
            std::fprintf(stderr, "korvalt: --dap: cannot write to the client: %s\n", out.error.c_str());
    }
    void answer(const json& request, bool success, const std::string& message = {}, json body = nullptr) {
        send(wire_response(request.value("seq", int64_t{0}), request.value("command", ""), success, message,
                           std::move(body)));
    }
    void event(const char* name, json body = nullptr) { send(wire_event(name, std::move(body))); }
    void output(const std::string& text, const char* category = "console") {
        if (!text.empty()) event("output", {{"category", category}, {"output", text}});
    }

    void end_run(const RunResult& result) {
        if (over || !launched) return;
        over = true;
        monitor_run_end();
        status = finish(result);
        event("exited", {{"exitCode", status}});
        event("terminated");
    }

    void stopped(const RunStop& stop) {
        output(stop.printed);
        if (stop.ended) {
            output(stop.line + "\n");
            end_run(stop.result);
            return;
        }
        stopped_at(stop.why, stop.line);
    }

    // The stop event for the machine stopped for `why`, with the monitor's line.
    void stopped_at(const std::string& why, const std::string& line, const char* plain = "step") {
        json body = {{"threadId", 1}, {"allThreadsStopped", true}, {"description", line}};
        std::string reason = plain;
        json ids = json::array();
        const bool breakpoint = why.rfind("breakpoint", 0) == 0 || why.rfind("tbreak", 0) == 0;
        if (breakpoint) {
            reason = "breakpoint";
            for (int id : breakpoints_named(why)) ids.push_back(id);
        } else if (why.rfind("watch ", 0) == 0) {
            reason = "data breakpoint";
            ids.push_back(std::atoi(why.c_str() + sizeof "watch " - 1));
        } else if (why.rfind("interrupted", 0) == 0) {
            reason = "pause";
        }
        if (!ids.empty()) body["hitBreakpointIds"] = ids;
        body["reason"] = reason;
        event("stopped", body);
    }

    // A monitor command that moves the machine through the run held (reverse-step,
    // reverse-continue) or starts it again (run), carried out for the request `request`.
    void move(const json& request, const std::string& command) {
        std::string out;
        const MonitorAction action = monitor_command(command, out);
        const std::string line = monitor_run_after_command(action);
        if (action == MonitorAction::kPrompt) {  // it could not: the monitor says why
            while (!out.empty() && out.back() == '\n') out.pop_back();
            return answer(request, false, out);
        }
        answer(request, true);
        output(out);
        moved(action, line);
    }

    // The machine after a reverse command (kMoved) or `run` (kRestart), as the client sees it.
    void moved(MonitorAction action, const std::string& line) {
        if (action == MonitorAction::kMoved) return stopped_at(monitor.moved_why, line);
        // run: before the first instruction, or it failed ("run: why") and the run is over,
        // which monitor_run says without running.
        if (line.rfind("run: ", 0) == 0) {
            output(line + "\n");
            const RunStop stop = monitor_run({RunKind::kContinue, 1, 0});
            if (stop.ended) return end_run(stop.result);
            return stopped(stop);
        }
        if (stop_on_entry) {
            event("stopped", {{"reason", "entry"}, {"threadId", 1}, {"allThreadsStopped", true}, {"description", line}});
        } else {
            output(line + "\n");
            run({RunKind::kContinue, 1, 0});
        }
    }

    // The breakpoint numbers a stop's `why` names ("breakpoint 1, breakpoint 3").
    static std::vector<int> breakpoints_named(const std::string& why) {
        std::vector<int> ids;
        if (why.rfind("breakpoint", 0) != 0 && why.rfind("tbreak", 0) != 0) return ids;
        for (std::size_t at = 0; (at = why.find("breakpoint ", at)) != std::string::npos;) {
            at += sizeof "breakpoint " - 1;
            ids.push_back(std::atoi(why.c_str() + at));
        }
        return ids;
    }

    // Says the messages of the logpoints among `ids`; true when every one is a logpoint.
    bool say_logpoints(const std::vector<int>& ids) {
        bool all = !ids.empty();
        for (int id : ids) {
            const auto found = logpoints.find(id);
            if (found == logpoints.end()) {
                all = false;
                continue;
            }
            std::string text;
            for (const LogPart& part : found->second) {
                if (!part.is_expr) {
                    text += part.text;
                    continue;
                }
                uint32_t value = 0;
                const std::string error = expression_evaluate(part.expr, value);
                text += error.empty() ? value_text(value) : "{" + part.text + ": " + error + "}";
            }
            output(text + "\n");
        }
        return all;
    }

    void run(const RunRequest& request) {
        if (over) return;
        for (;;) {
            RunStop stop = monitor_run(request);
            // A logpoint says its message and the run goes on; a step that meets one stops as
            // it would at any breakpoint, the message said.
            if (!stop.ended && say_logpoints(breakpoints_named(stop.why)) && request.kind == RunKind::kContinue) {
                output(stop.printed);
                continue;
            }
            return stopped(stop);
        }
    }

    // ------------------------------------------------------------ stepping by line
    // True when `pc` is the first instruction of its line: the line's bytes start there and the
    // byte before belongs to another line (a macro's line covers several instructions).
    bool line_start(uint16_t pc) const {
        SourcePlace here, before;
        if (!source_line_at(lines, pc, here)) return false;
        if (lines.spans[static_cast<std::size_t>(lines.at_address[pc])].address != pc) return false;
        if (!source_line_at(lines, static_cast<uint16_t>(pc - 1), before)) return true;
        return before.file != here.file || before.line != here.line;
    }

    // next, stepIn and stepOut. By instruction when the client asks for it or no listing knows
    // the PC's line; else by line: stepIn steps instructions until the PC is on another line's
    // first instruction (or where no line is known, at once), next the same with each CALL or
    // RST run to its return, stepOut the monitor's finish and then, when that returned into the
    // middle of a line, on as next does to a line's first instruction.
    void step(RunKind kind, bool by_instruction) {
        SourcePlace from;
        if (by_instruction || !source_line_at(lines, emu.cpu.PC, from)) return run({kind, 1, 0});
        pause_asked = false;
        if (kind == RunKind::kFinish) {
            RunStop stop = monitor_run({RunKind::kFinish, 1, 0});
            if (stop.ended || stop.why != "finish" || !source_line_at(lines, emu.cpu.PC, from) ||
                line_start(emu.cpu.PC))
                return stopped(stop);
            return step_lines(RunKind::kNext, from, false);
        }
        step_lines(kind, from, true);
    }

    // Runs `each` (kStep or kNext) one instruction at a time until the PC is on a line's first
    // instruction, of a line other than `from` when `other`, or where no line is known. A
    // breakpoint or a watchpoint on the way stops there (a logpoint between the instructions
    // says its message and the step goes on), as does a pause or the run's end.
    void step_lines(RunKind each, const SourcePlace& from, bool other) {
        for (;;) {
            RunStop stop = monitor_run({each, 1, 0});
            if (stop.ended || (stop.why != "step" && stop.why != "next")) {
                // Met inside a call run to its return: a logpoint stops it as at any step.
                if (!stop.ended) say_logpoints(breakpoints_named(stop.why));
                return stopped(stop);
            }
            const uint16_t pc = emu.cpu.PC;
            SourcePlace here;
            if (!source_line_at(lines, pc, here) ||
                (line_start(pc) && (!other || here.file != from.file || here.line != from.line)))
                return stopped(stop);
            if (pause_asked.exchange(false)) return stopped_at("interrupted", monitor_stop_line("interrupted"));
            std::string why;
            if (monitor.break_at[pc] != 0 && monitor_breakpoints_stop(pc, why)) {
                if (say_logpoints(breakpoints_named(why))) continue;
                output(stop.printed);
                return stopped_at(why, monitor_stop_line(why));
            }
        }
    }

    // ------------------------------------------------------------ requests
    void launch(const json& request) {
        if (launched) return answer(request, false, "launch: the machine is already running");
        Launch asked;
        const std::string problem = read_launch(request.value("arguments", json::object()), asked);
        if (!problem.empty()) return answer(request, false, problem);
        SessionOptions session;
        std::string error = start(asked.options, session);
        if (!error.empty()) {
            // The program names its options; the client knows them as arguments.
            const std::size_t colon = error.find(':');
            if (error.rfind("--", 0) == 0 && colon != std::string::npos)
                error = dap_argument_of(error.substr(0, colon)) + error.substr(colon);
            return answer(request, false, "launch: " + error);
        }
        monitor_run_begin(session);
        launched = true;
        stop_on_entry = asked.stop_on_entry;
        for (const std::string& path : asked.listings) {
            std::vector<std::string> warnings;
            std::string why;
            if (!source_lines_load(lines, path, warnings, why)) {
                launched = false;
                monitor_run_end();
                return answer(request, false, "launch: listings: " + why);
            }
            for (const std::string& w : warnings) output(w + "\n");
        }
        // TODO: compare the listings with the images they describe. Memory as bound at the first
        // instruction is not that (the program binds its own banks later), so they are taken
        // as they are for now.
        std::string message;
        if (asked.window_asked) {
            message = "window: the machine's window is not shown under --dap yet: it runs headless";
            output(message + "\n");
        }
        answer(request, true, message);
        event("initialized");
    }

    void configuration_done(const json& request) {
        answer(request, true);
        if (!launched || over) return;
        if (stop_on_entry) {
            timeline_stopped();  // a change made here is told to the recording as after any stop
            event("stopped", {{"reason", "entry"}, {"threadId", 1}, {"allThreadsStopped", true},
                              {"description", "stopped before the first instruction: " + instruction_text(emu.cpu.PC)}});
        } else {
            run({RunKind::kContinue, 1, 0});
        }
    }

    // Delete the monitor's breakpoints `numbers` and forget them.
    void forget(std::vector<int>& numbers) {
        for (int n : numbers) {
            logpoints.erase(n);
            std::string ignored;
            monitor_command("delete " + std::to_string(n), ignored);
        }
        numbers.clear();
    }

    // A breakpoint at `where` ("c567", "start") with the client's condition, hit condition and
    // log message; its number, or 0 with `message` saying why not.
    int add_breakpoint(const std::string& where, const json& breakpoint, std::string& message) {
        std::string text = where;
        const std::string condition = breakpoint.is_object() ? breakpoint.value("condition", "") : "";
        const std::string hits = breakpoint.is_object() ? breakpoint.value("hitCondition", "") : "";
        const std::string log = breakpoint.is_object() ? breakpoint.value("logMessage", "") : "";
        uint64_t ignore = 0;
        if (!hits.empty() && !hit_condition(hits, ignore, message)) return 0;
        std::vector<LogPart> parts;
        if (!log.empty() && !log_message(log, parts, message)) return 0;
        if (!condition.empty()) text += " if " + condition;
        std::string out;
        message = monitor_add_breakpoint(text, out);
        if (!message.empty()) return 0;
        const int number = monitor.breakpoints.back().number;
        if (ignore != 0) monitor_command("ignore " + std::to_string(number) + " " + hex_number(ignore), out);
        if (!log.empty()) logpoints[number] = std::move(parts);
        return number;
    }

    static std::string hex_number(uint64_t n) {
        char text[24];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(n));
        return text;
    }

    // A hit condition: N (in decimal) or >= N stops at the Nth hit and after it, > N after the
    // Nth, as the monitor's ignore passes over the hits before. The hits to pass over, or false
    // with `message` saying what is accepted.
    static bool hit_condition(const std::string& text, uint64_t& ignore, std::string& message) {
        std::size_t at = 0;
        auto blanks = [&] { while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at; };
        blanks();
        bool after = false;
        if (text.compare(at, 2, ">=") == 0) at += 2;
        else if (text.compare(at, 1, ">") == 0) at += 1, after = true;
        blanks();
        uint64_t n = 0;
        const std::size_t digits = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && n <= 0xFFFFFFFFull) n = n * 10 + static_cast<uint64_t>(text[at++] - '0');
        blanks();
        const uint64_t passes = after ? n : n - 1;
        if (at == digits || at != text.size() || (!after && n == 0) || passes > 0xFFFFFFFFull) {
            message = "hit condition \"" + text + "\" is not understood: give N, >= N or > N (a count in decimal from 1, "
                      ">= N and N stopping at the Nth hit and after)";
            return false;
        }
        ignore = passes;
        return true;
    }

    // A log message's {EXPR} parts compiled ({{ and }} are braces); false with `message` naming
    // the part that is not an expression.
    bool log_message(const std::string& text, std::vector<LogPart>& parts, std::string& message) const {
        std::string plain;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
                plain += c;
                ++i;
                continue;
            }
            if (c == '}') {
                message = "log message: a '}' without its '{' at " + std::to_string(i + 1);
                return false;
            }
            if (c != '{') {
                plain += c;
                continue;
            }
            const std::size_t end = text.find('}', i + 1);
            if (end == std::string::npos) {
                message = "log message: a '{' without its '}' at " + std::to_string(i + 1);
                return false;
            }
            if (!plain.empty()) parts.push_back({plain, {}, false});
            plain.clear();
            LogPart part{text.substr(i + 1, end - i - 1), {}, true};
            const std::string error = expression_compile(part.text, monitor.symbols, part.expr);
            if (!error.empty()) {
                message = "log message: {" + part.text + "}: " + error;
                return false;
            }
            parts.push_back(std::move(part));
            i = end;
        }
        if (!plain.empty()) parts.push_back({plain, {}, false});
        return true;
    }

    // The file the listings call `path` (the client gives a full path; listings name files as
    // the assembler opened them): the same name, else the one whose path `path` ends with.
    std::string listed_file(const std::string& path) const {
        std::string best;
        for (const std::string& file : source_files(lines)) {
            if (file == path) return file;
            if (path.size() > file.size() && path.compare(path.size() - file.size(), file.size(), file) == 0 &&
                path[path.size() - file.size() - 1] == '/' && file.size() > best.size())
                best = file;
        }
        return best;
    }

    void set_breakpoints(const json& request) {
        const json args = request.value("arguments", json::object());
        const json source = args.value("source", json::object());
        const std::string path = source.is_object() ? source.value("path", "") : "";
        std::vector<int>& numbers = source_breakpoints[path];
        forget(numbers);
        const std::string file = listed_file(path);
        if (!file.empty()) client_path[file] = path;
        json result = json::array();
        const json asked = args.value("breakpoints", json::array());
        for (const json& b : asked.is_array() ? asked : json::array()) {
            const int line = b.is_object() ? b.value("line", 0) : 0;
            json entry = {{"verified", false}, {"line", line}};
            uint16_t address = 0;
            SourcePlace used;
            std::string message;
            if (file.empty()) {
                entry["message"] = "no listing names " + path;
            } else if (!source_address_of(lines, file, static_cast<uint32_t>(line), address, used)) {
                entry["message"] = "no code at or after line " + std::to_string(line) + " of " + file;
            } else if (const int n = add_breakpoint(hex_address(address), b, message); n == 0) {
                entry["message"] = message;
            } else {
                numbers.push_back(n);
                entry = {{"id", n}, {"verified", true}, {"line", used.line}, {"instructionReference", "0x" + hex_address(address)}};
                if (static_cast<int>(used.line) != line)
                    entry["message"] = "line " + std::to_string(line) + " has no code: moved to line " +
                                       std::to_string(used.line);
            }
            result.push_back(entry);
        }
        answer(request, true, {}, {{"breakpoints", result}});
    }

    void set_function_breakpoints(const json& request) {
        forget(function_breakpoints);
        json result = json::array();
        const json asked = request.value("arguments", json::object()).value("breakpoints", json::array());
        for (const json& b : asked.is_array() ? asked : json::array()) {
            const std::string name = b.is_object() ? b.value("name", "") : "";
            std::string message;
            const int n = add_breakpoint(name, b, message);
            if (n == 0) {
                result.push_back({{"verified", false}, {"message", message}});
                continue;
            }
            function_breakpoints.push_back(n);
            result.push_back(breakpoint_body(n));
        }
        answer(request, true, {}, {{"breakpoints", result}});
    }

    void set_instruction_breakpoints(const json& request) {
        forget(instruction_breakpoints);
        json result = json::array();
        const json asked = request.value("arguments", json::object()).value("breakpoints", json::array());
        for (const json& b : asked.is_array() ? asked : json::array()) {
            const std::string reference = b.is_object() ? b.value("instructionReference", "") : "";
            const int64_t offset = b.is_object() ? b.value("offset", int64_t{0}) : 0;
            char* end = nullptr;
            const long long base = std::strtoll(reference.c_str(), &end, 0);
            std::string message;
            int n = 0;
            if (reference.empty() || *end != '\0' || base + offset < 0 || base + offset > 0xFFFF)
                message = "not an address: " + reference;
            else
                n = add_breakpoint(hex_address(static_cast<uint16_t>(base + offset)), b, message);
            if (n == 0) {
                result.push_back({{"verified", false}, {"message", message}});
                continue;
            }
            instruction_breakpoints.push_back(n);
            result.push_back(breakpoint_body(n));
        }
        answer(request, true, {}, {{"breakpoints", result}});
    }

    // A breakpoint as the client sees it: its address, and its source line where one is known.
    json breakpoint_body(int number) const {
        uint16_t address = 0;
        for (const Breakpoint& b : monitor.breakpoints)
            if (b.number == number) address = b.address;
        json body = {{"id", number}, {"verified", true}, {"instructionReference", "0x" + hex_address(address)}};
        SourcePlace place;
        if (source_line_at(lines, address, place)) {
            body["source"] = source_of(place.file);
            body["line"] = place.line;
        }
        return body;
    }

    // A listed file as the client knows it: its own path when it set breakpoints there, else
    // the name the listing gives.
    json source_of(const std::string& file) const {
        const auto known = client_path.find(file);
        const std::string path = known != client_path.end() ? known->second : file;
        std::string name = file;
        if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
        return {{"name", name}, {"path", path}};
    }

    // ------------------------------------------------------------ memory
    // The bytes from the reference as the machine sees them now; what lies past ffff is
    // unreadable, as the protocol has it.
    void read_memory(const json& request) {
        const json args = request.value("arguments", json::object());
        int64_t address = 0;
        if (!memory_address(args, address))
            return answer(request, false, "readMemory: not a memory reference: " + args.value("memoryReference", ""));
        const int64_t count = args.value("count", int64_t{0});
        if (count < 0) return answer(request, false, "readMemory: count must be from 0");
        json body = {{"address", "0x" + hex_address(static_cast<uint16_t>(address < 0 ? 0 : address))}};
        int64_t skipped = 0;
        if (address < 0) {  // before 0000: unreadable up to it
            skipped = std::min<int64_t>(-address, count);
            body["address"] = "0x0000";
        }
        std::vector<uint8_t> bytes;
        for (int64_t at = address + skipped; at < address + count && at <= 0xFFFF; ++at)
            bytes.push_back(mem_read_byte(static_cast<uint16_t>(at)));
        if (skipped != 0 || static_cast<int64_t>(bytes.size()) < count)
            body["unreadableBytes"] = count - static_cast<int64_t>(bytes.size());
        body["data"] = base64_encode(bytes);
        answer(request, true, {}, body);
    }

    // Written as `set [ADDR]=BYTE...` writes: ROM keeps its bytes, and the response says how many
    // were written; the monitor's line for those it kept.
    void write_memory(const json& request) {
        const json args = request.value("arguments", json::object());
        int64_t address = 0;
        if (!memory_address(args, address) || address < 0 || address > 0xFFFF)
            return answer(request, false, "writeMemory: not a memory reference: " + args.value("memoryReference", ""));
        std::vector<uint8_t> bytes;
        if (!base64_decode(args.value("data", ""), bytes))
            return answer(request, false, "writeMemory: data is not base64");
        if (bytes.empty()) return answer(request, true, {}, {{"bytesWritten", 0}});
        if (address + static_cast<int64_t>(bytes.size()) > 0x10000)
            return answer(request, false, "writeMemory: " + std::to_string(bytes.size()) + " bytes from " +
                                              hex_address(static_cast<uint16_t>(address)) + " go past ffff");
        std::string command = "set [" + hex_address(static_cast<uint16_t>(address)) + "]=";
        for (uint8_t b : bytes) {
            char text[4];
            std::snprintf(text, sizeof text, "%02x ", b);
            command += text;
        }
        std::string out;
        monitor_command(command, out);
        std::size_t written = bytes.size();
        if (!out.empty()) written -= std::strtoull(out.c_str(), nullptr, 10);  // "N of M bytes ... not written"
        while (!out.empty() && out.back() == '\n') out.pop_back();
        json body = {{"offset", 0}, {"bytesWritten", written}};
        output(out.empty() ? std::string() : out + "\n");
        answer(request, true, out, body);
        event("memory", {{"memoryReference", "0x" + hex_address(static_cast<uint16_t>(address))}, {"offset", 0},
                         {"count", bytes.size()}});
    }

    // One instruction as the disassembly view shows it.
    json instruction_at(uint16_t pc) const {
        const uint16_t length = instruction_length(pc);
        std::string bytes;
        for (uint16_t i = 0; i < length; ++i) {
            char text[4];
            std::snprintf(text, sizeof text, i == 0 ? "%02x" : " %02x", mem_read_byte(static_cast<uint16_t>(pc + i)));
            bytes += text;
        }
        // The monitor's text after its address, the mnemonic and the operands a space apart.
        std::string text = instruction_alone(pc);
        if (const std::size_t tab = text.find('\t'); tab != std::string::npos) text.erase(0, tab + 1);
        std::replace(text.begin(), text.end(), '\t', ' ');
        json entry = {{"address", "0x" + hex_address(pc)}, {"instructionBytes", bytes}, {"instruction", text}};
        const std::string label = label_of(pc);
        if (!label.empty()) entry["symbol"] = label;
        SourcePlace place;
        if (source_line_at(lines, pc, place)) {
            entry["location"] = source_of(place.file);
            entry["line"] = place.line;
        }
        return entry;
    }

    // `count` instructions from the reference moved by `instructionOffset` instructions; before
    // 0000 and past ffff the places are shown as nothing there.
    void disassemble(const json& request) {
        const json args = request.value("arguments", json::object());
        int64_t address = 0;
        if (!memory_address(args, address))
            return answer(request, false, "disassemble: not a memory reference: " + args.value("memoryReference", ""));
        const int64_t offset = args.value("instructionOffset", int64_t{0});
        const int64_t count = args.value("instructionCount", int64_t{0});
        if (count < 0 || count > 0x10000) return answer(request, false, "disassemble: instructionCount must be from 0 to 65536");
        if (offset < -0x10000 || offset > 0x10000) return answer(request, false, "disassemble: instructionOffset is out of range");
        address = std::clamp<int64_t>(address, 0, 0xFFFF);
        // Back: the earliest start that decodes into the reference, so the instructions before
        // it are the ones the program has there. Code falls into step within a few bytes: a few
        // starts are tried, so a long way back costs one decoding each.
        int64_t start = address;
        int64_t before = 0;  // instructions from `start` to the reference
        if (offset < 0) {
            const int64_t lowest = std::max<int64_t>(0, address + 4 * offset);
            for (int64_t from = lowest; from < address && from < lowest + 16; ++from) {
                int64_t at = from, n = 0;
                while (at < address) at += instruction_length(static_cast<uint16_t>(at)), ++n;
                if (at == address && n >= -offset) {
                    start = from;
                    before = n;
                    break;
                }
                if (at == address && n > before) start = from, before = n;
            }
        }
        // Instruction `offset` from the reference, counted from `start`.
        int64_t first = offset + before;  // its index from start; negative: before 0000
        json list = json::array();
        int64_t at = start;
        for (int64_t i = 0; i < first && at <= 0xFFFF; ++i) at += instruction_length(static_cast<uint16_t>(at));
        for (int64_t i = 0; i < count; ++i) {
            if (first + i < 0 || at > 0xFFFF) {
                list.push_back({{"address", "0x" + hex_address(static_cast<uint16_t>(first + i < 0 ? 0 : 0xFFFF))},
                                {"instruction", "?"}, {"presentationHint", "invalid"}});
                continue;
            }
            list.push_back(instruction_at(static_cast<uint16_t>(at)));
            at += instruction_length(static_cast<uint16_t>(at));
        }
        answer(request, true, {}, {{"instructions", list}});
    }

    // ------------------------------------------------------------ data breakpoints
    // An expression naming an address (a symbol, "cur_col+1", "0x6001") can be watched, a byte
    // of it or `bytes` of it; registers cannot.
    void data_breakpoint_info(const json& request) {
        const json args = request.value("arguments", json::object());
        const std::string name = args.value("name", "");
        const int reference = args.value("variablesReference", 0);
        if (reference == kRegisters || reference == kFlags)
            return answer(request, true, {},
                          {{"dataId", nullptr}, {"description", name + " is a register: only memory is watched"}});
        Expression expr;
        std::string error = expression_compile(name, monitor.symbols, expr);
        uint32_t value = 0;
        if (error.empty()) error = expression_evaluate(expr, value);
        if (error.empty() && value > 0xFFFF) error = value_text(value) + " is not an address";
        if (!error.empty()) return answer(request, true, {}, {{"dataId", nullptr}, {"description", error}});
        const int64_t bytes = std::clamp<int64_t>(args.value("bytes", int64_t{1}), 1, 0x10000 - value);
        const std::string data_id = hex_address(static_cast<uint16_t>(value)) + " " + std::to_string(bytes);
        answer(request, true, {},
               {{"dataId", data_id},
                {"description", address_with_label(static_cast<uint16_t>(value)) +
                                    (bytes > 1 ? " length " + std::to_string(bytes) : std::string())},
                {"accessTypes", json::array({"read", "write", "readWrite"})},
                {"canPersist", false}});
    }

    // The monitor's watchpoints, each request replacing the set before it.
    void set_data_breakpoints(const json& request) {
        forget(data_breakpoints);
        json result = json::array();
        const json asked = request.value("arguments", json::object()).value("breakpoints", json::array());
        for (const json& b : asked.is_array() ? asked : json::array()) {
            const std::string data_id = b.is_object() ? b.value("dataId", "") : "";
            const std::string access = b.is_object() ? b.value("accessType", "write") : "write";
            const std::string condition = b.is_object() ? b.value("condition", "") : "";
            const char* kind = access == "read" ? "r" : access == "write" ? "w" : access == "readWrite" ? "rw" : nullptr;
            if (kind == nullptr || data_id.empty()) {
                result.push_back({{"verified", false},
                                  {"message", kind == nullptr ? "accessType must be read, write or readWrite: " + access
                                                              : std::string("no dataId")}});
                continue;
            }
            std::string text = "watch " + data_id + " " + kind;
            if (!condition.empty()) text += " if " + condition;
            std::string out;
            const std::size_t had = monitor.watchpoints.size();
            monitor_command(text, out);
            while (!out.empty() && out.back() == '\n') out.pop_back();
            if (monitor.watchpoints.size() == had) {
                result.push_back({{"verified", false}, {"message", out}});
                continue;
            }
            const int number = monitor.watchpoints.back().number;
            data_breakpoints.push_back(number);
            result.push_back({{"id", number}, {"verified", true}, {"message", out}});
        }
        answer(request, true, {}, {{"breakpoints", result}});
    }

    // ------------------------------------------------------------ a look at the machine
    // The call stack as backtrace numbers it: #0 the machine at PC, then each call's site, the
    // newest first; each with its source line where a listing knows it.
    void stack_trace(const json& request) {
        json frames = json::array();
        const uint32_t depth = call_stack.depth;
        for (uint32_t n = 0; n <= depth; ++n) {
            const uint16_t pc = n == 0 ? emu.cpu.PC : call_stack.frames[depth - n].from;
            const uint16_t in = n == 0 ? emu.cpu.PC : pc;
            std::string name = label_of(in);
            if (name.empty()) name = hex_address(in);
            json frame = {{"id", n}, {"name", name}, {"line", 0}, {"column", 0},
                          {"instructionPointerReference", "0x" + hex_address(pc)}};
            SourcePlace place;
            if (source_line_at(lines, pc, place)) {
                frame["source"] = source_of(place.file);
                frame["line"] = place.line;
                frame["column"] = 1;
            }
            frames.push_back(frame);
        }
        const json args = request.value("arguments", json::object());
        const std::size_t first = args.value("startFrame", std::size_t{0});
        const std::size_t levels = args.value("levels", std::size_t{0});
        json shown = json::array();
        for (std::size_t i = first; i < frames.size() && (levels == 0 || i < first + levels); ++i)
            shown.push_back(frames[i]);
        answer(request, true, {}, {{"stackFrames", shown}, {"totalFrames", frames.size()}});
    }

    static constexpr int kRegisters = 1;  // the variables references
    static constexpr int kFlags = 2;
    static constexpr int kHardware = 3;

    void scopes(const json& request) {
        answer(request, true, {},
               {{"scopes", json::array({{{"name", "Registers"}, {"presentationHint", "registers"},
                                         {"variablesReference", kRegisters}, {"expensive", false}},
                                        {{"name", "Hardware"}, {"variablesReference", kHardware}, {"expensive", false}}})}});
    }

    // The machine's hardware as the monitor's mem and hw show it, a variable a line, named by
    // what the line is about.
    static void hardware_variables(json& list) {
        static const char* const kBindingNames[] = {"low area", "segment 0", "segment 1", "segment 2", "segment 3",
                                                    "font window"};
        static const char* const kHardwareNames[] = {"clock", "timers", "gates", "interrupt request", "speaker"};
        auto add = [&list](const std::string& text, const char* const* names, std::size_t count) {
            std::size_t n = 0;
            for (std::size_t at = 0; at < text.size(); ++n) {
                std::size_t end = text.find('\n', at);
                if (end == std::string::npos) end = text.size();
                const std::string name = n < count ? names[n] : "line " + std::to_string(n + 1);
                list.push_back({{"name", name}, {"value", text.substr(at, end - at)}, {"variablesReference", 0}});
                at = end + 1;
            }
        };
        std::string bindings, hardware;
        show_bindings(bindings);
        show_hardware(hardware);
        add(bindings, kBindingNames, std::size(kBindingNames));
        add(hardware, kHardwareNames, std::size(kHardwareNames));
    }

    // The monitor's name for a variable of the Registers scope or of its flags; null when
    // there is none.
    static const RegisterName* register_of(int reference, const std::string& name) {
        static const char* const kRegisterNames[] = {"A", "F", "BC", "DE", "HL", "IX", "IY", "SP", "PC",
                                                     "AF'", "BC'", "DE'", "HL'", "I", "IM", "IFF1", "IFF2"};
        static const struct { const char* shown; const char* monitor; } kFlagNames[] = {
            {"S", "SF"}, {"Z", "ZF"}, {"H", "HF"}, {"P/V", "PF"}, {"N", "NF"}, {"C", "CF"}};
        if (reference == kRegisters) {
            for (const char* known : kRegisterNames)
                if (name == known) return register_by_name(known);
        } else if (reference == kFlags) {
            for (const auto& flag : kFlagNames)
                if (name == flag.shown) return register_by_name(flag.monitor);
        }
        return nullptr;
    }

    // A register or a flag set as the monitor's `set` sets it, within the values it takes.
    void set_variable(const json& request) {
        const json args = request.value("arguments", json::object());
        const int reference = args.value("variablesReference", 0);
        const std::string name = args.value("name", "");
        const std::string value = args.value("value", "");
        const RegisterName* reg = register_of(reference, name);
        if (reg == nullptr) {
            if (reference == kHardware)
                return answer(request, false, "setVariable: " + name + " is shown, not set: the monitor's set takes registers, flags and memory");
            return answer(request, false, "setVariable: no register or flag " + name + " here");
        }
        for (char c : value)
            if (static_cast<unsigned char>(c) < 0x20)
                return answer(request, false, "setVariable: the value holds a control character");
        std::string out;
        monitor_command(std::string("set ") + reg->name + "=" + value, out);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        if (!out.empty()) return answer(request, false, "setVariable: " + out);
        const uint32_t now = register_read(*reg);
        const int digits = reference == kFlags || reg->width < 8 ? 1 : reg->width / 4;
        json body = variable(name, now, digits);
        body.erase("name");
        if (reg->name == std::string("F")) body["variablesReference"] = kFlags;
        answer(request, true, {}, body);
    }

    // Every file the listings know, as the client knows it.
    void loaded_sources(const json& request) {
        json list = json::array();
        for (const std::string& file : source_files(lines)) list.push_back(source_of(file));
        answer(request, true, {}, {{"sources", list}});
    }

    static json variable(const std::string& name, uint32_t value, int digits, int children = 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%0*x", digits, value);
        json v = {{"name", name}, {"value", text}, {"variablesReference", children}};
        if (digits == 4) v["memoryReference"] = std::string("0x") + text;
        return v;
    }

    void variables(const json& request) {
        const int reference = request.value("arguments", json::object()).value("variablesReference", 0);
        flags_pack();
        const RegisterFile& r = emu.cpu;
        json list = json::array();
        if (reference == kRegisters) {
            list.push_back(variable("A", r.AF >> 8, 2));
            list.push_back(variable("F", r.AF & 0xFF, 2, kFlags));
            list.push_back(variable("BC", r.BC, 4));
            list.push_back(variable("DE", r.DE, 4));
            list.push_back(variable("HL", r.HL, 4));
            list.push_back(variable("IX", r.IX, 4));
            list.push_back(variable("IY", r.IY, 4));
            list.push_back(variable("SP", r.SP, 4));
            list.push_back(variable("PC", r.PC, 4));
            list.push_back(variable("AF'", r.AF_alt, 4));
            list.push_back(variable("BC'", r.BC_alt, 4));
            list.push_back(variable("DE'", r.DE_alt, 4));
            list.push_back(variable("HL'", r.HL_alt, 4));
            list.push_back(variable("I", r.I, 2));
            list.push_back(variable("IM", r.IM, 1));
            list.push_back(variable("IFF1", r.IFF1, 1));
            list.push_back(variable("IFF2", r.IFF2, 1));
        } else if (reference == kHardware) {
            hardware_variables(list);
        } else if (reference == kFlags) {
            static const struct { const char* name; uint8_t bit; } kFlagBits[] = {
                {"S", 0x80}, {"Z", 0x40}, {"H", 0x10}, {"P/V", 0x04}, {"N", 0x02}, {"C", 0x01}};
            for (const auto& flag : kFlagBits) list.push_back(variable(flag.name, (r.AF & flag.bit) != 0, 1));
        } else {
            return answer(request, false, "variables: no such reference " + std::to_string(reference));
        }
        answer(request, true, {}, {{"variables", list}});
    }

    // The debug console runs monitor commands and answers with what the prompt prints; a hover
    // or a watch is an expression.
    void evaluate(const json& request) {
        const json args = request.value("arguments", json::object());
        const std::string text = args.value("expression", "");
        const std::string context = args.value("context", "repl");
        if (context != "repl") {
            Expression expr;
            std::string error = expression_compile(text, monitor.symbols, expr);
            uint32_t value = 0;
            if (error.empty()) error = expression_evaluate(expr, value);
            if (!error.empty()) return answer(request, false, error);
            json body = {{"result", value_text(value)}, {"variablesReference", 0}};
            if (value <= 0xFFFF) body["memoryReference"] = "0x" + hex_address(static_cast<uint16_t>(value));
            return answer(request, true, {}, body);
        }
        if (!launched || over) return answer(request, false, "evaluate: the machine is not running");
        std::string out;
        const MonitorAction action = monitor_command(text, out);
        const std::string moved = monitor_run_after_command(action);
        switch (action) {
        case MonitorAction::kPrompt:
            return answer(request, true, {}, {{"result", out}, {"variablesReference", 0}});
        case MonitorAction::kRun:
            answer(request, true, {}, {{"result", out}, {"variablesReference", 0}});
            return run(monitor.request);
        case MonitorAction::kMoved:
        case MonitorAction::kRestart:
            answer(request, true, {}, {{"result", out}, {"variablesReference", 0}});
            return this->moved(action, moved);
        case MonitorAction::kQuit:
            answer(request, true, {}, {{"result", out}, {"variablesReference", 0}});
            return end_run({RunEnd::kEndKey, 0});
        }
    }

    void handle(const json& request) {
        const std::string command = request.value("command", "");
        if (command == "initialize") {
            initialized = true;
            return answer(request, true, {}, capabilities());
        }
        if (!initialized) return answer(request, false, command + ": the first request must be initialize");
        if (command == "launch") return launch(request);
        if (command == "disconnect" || command == "terminate") {
            if (launched && !over) end_run({RunEnd::kEndKey, 0});
            answer(request, true);
            return;
        }
        if (command == "configurationDone") return configuration_done(request);
        if (command == "threads")
            return answer(request, true, {}, {{"threads", json::array({{{"id", 1}, {"name", "Z80"}}})}});
        if (command == "setBreakpoints") return set_breakpoints(request);
        if (command == "setFunctionBreakpoints") return set_function_breakpoints(request);
        if (command == "setInstructionBreakpoints") return set_instruction_breakpoints(request);
        if (command == "evaluate") return evaluate(request);
        const bool needs_stop = command == "stackTrace" || command == "scopes" || command == "variables" ||
                                command == "readMemory" || command == "writeMemory" || command == "disassemble" ||
                                command == "setVariable";
        if (needs_stop && (!launched || over))
            return answer(request, false, command + ": the machine is not running");
        if (command == "readMemory") return read_memory(request);
        if (command == "writeMemory") return write_memory(request);
        if (command == "disassemble") return disassemble(request);
        if (command == "dataBreakpointInfo") return data_breakpoint_info(request);
        if (command == "setDataBreakpoints") return set_data_breakpoints(request);
        if (command == "stackTrace") return stack_trace(request);
        if (command == "scopes") return scopes(request);
        if (command == "variables") return variables(request);
        if (command == "setVariable") return set_variable(request);
        if (command == "loadedSources") return loaded_sources(request);
        if (command == "setExceptionBreakpoints") return answer(request, true, {}, {{"breakpoints", json::array()}});
        const bool needs_run = command == "continue" || command == "next" || command == "stepIn" ||
                               command == "stepOut" || command == "pause" || command == "stepBack" ||
                               command == "reverseContinue" || command == "restart";
        if (needs_run && (!launched || over))
            return answer(request, false, command + ": the machine is not running");
        if (command == "continue") {
            answer(request, true, {}, {{"allThreadsContinued", true}});
            return run({RunKind::kContinue, 1, 0});
        }
        if (command == "next" || command == "stepIn" || command == "stepOut") {
            const json args = request.value("arguments", json::object());
            const bool by_instruction = args.is_object() && args.value("granularity", "") == "instruction";
            answer(request, true);
            return step(command == "next" ? RunKind::kNext : command == "stepIn" ? RunKind::kStep : RunKind::kFinish,
                        by_instruction);
        }
        if (command == "stepBack") return move(request, "reverse-step");
        if (command == "reverseContinue") return move(request, "reverse-continue");
        if (command == "restart") return move(request, "run");
        if (command == "pause") {
            // The machine stands still between requests: the pause that broke into a run has
            // been answered by its stop already.
            return answer(request, true);
        }
        answer(request, false, "unknown command \"" + command + "\"");
    }

    static json capabilities() {
        return {
            {"supportsConfigurationDoneRequest", true},
            {"supportsFunctionBreakpoints", true},
            {"supportsConditionalBreakpoints", true},
            {"supportsHitConditionalBreakpoints", true},
            {"supportsLogPoints", true},
            {"supportsSetVariable", true},
            {"supportsLoadedSourcesRequest", true},
            {"supportsInstructionBreakpoints", true},
            {"supportsTerminateRequest", true},
            {"supportsEvaluateForHovers", true},
            {"supportsStepBack", true},
            {"supportsRestartRequest", true},
            {"supportsDataBreakpoints", true},
            {"supportsReadMemoryRequest", true},
            {"supportsWriteMemoryRequest", true},
            {"supportsDisassembleRequest", true},
            {"supportsSteppingGranularity", true},
        };
    }
};

}  // namespace

std::string dap_argument_of(const std::string& option) {
    for (const LaunchArgument& a : kLaunchArguments)
        if (a.option != nullptr && option == a.option) return a.name;
    return option;
}

int dap_serve(int in_fd, int out_fd, const DapStart& start, const DapFinish& finish) {
    const auto shared = std::make_shared<Inbox>();
    Inbox& inbox = *shared;
    std::thread reader(read_requests, wire_reader_fd(in_fd), shared);
    reader.detach();  // it waits on the input, which may never end; the program's end ends it
    Adapter adapter{wire_writer_fd(out_fd), start, finish};
    for (;;) {
        WireRead read;
        {
            std::unique_lock<std::mutex> hold(inbox.lock);
            inbox.arrived.wait(hold, [&] { return !inbox.reads.empty(); });
            read = std::move(inbox.reads.front());
            inbox.reads.pop_front();
        }
        if (read.status == WireStatus::kEnd) break;
        if (read.status == WireStatus::kBroken) {
            std::fprintf(stderr, "korvalt: --dap: %s\n", read.error.c_str());
            adapter.end_run({RunEnd::kEndKey, 0});
            return 1;
        }
        if (read.status == WireStatus::kRefused) {
            adapter.send(wire_refusal(read));
            continue;
        }
        if (read.status != WireStatus::kMessage) continue;
        if (read.message.value("type", "") != "request") continue;  // responses to our requests: none asked
        const std::string command = read.message.value("command", "");
        const bool between_runs = adapter.launched && !adapter.over;
        const MonitorHeld held = between_runs ? monitor_held() : MonitorHeld{};
        try {
            adapter.handle(read.message);
        } catch (const nlohmann::json::exception& e) {  // an argument of the wrong type
            adapter.answer(read.message, false, command + ": an argument of the wrong type: " + e.what());
        }
        // What the request changed in the machine belongs to the run from here, as at the prompt.
        if (between_runs && adapter.launched && !adapter.over) adapter.output(monitor_commands_done(held));
        if (command == "disconnect") break;
    }
    adapter.end_run({RunEnd::kEndKey, 0});
    return adapter.status;
}
