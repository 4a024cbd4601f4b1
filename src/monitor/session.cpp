// session.cpp: the prompt loop, and running the machine for continue, step, next, finish and
// until, with breakpoints, watchpoints and break-in.
//
// Two ways to run. Fast: the loop's stop map holds the breakpoints, and the processor records
// the flow, nothing else, so the machine runs at nearly full speed. Stepwise: one pass per
// slice, each instruction's accesses looked at after it ran; step, next and finish and every
// run with a watchpoint go this way. Either way a run goes at the run's speed (--speed), but
// for step, which prints as fast as it can.
#include "monitor/session.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/opcode_facts.h"
#include "frame/call_stack.h"
#include "frame/seam.h"
#include "memory/memory.h"
#include "cpu/registers.h"
#include "monitor/accesses.h"
#include "monitor/line_reader.h"
#include "monitor/monitor.h"
#include "monitor/reverse.h"
#include "quoted.h"

namespace {

// ---------------------------------------------------------------- break-in
// What the program's signal handlers set (monitor_break_in, monitor_request_end), read between
// passes and at the prompt; a new session leaves it as it stands.
struct BreakIn {
    volatile std::sig_atomic_t machine = 0;   // Ctrl+C asked to stop the machine
    volatile std::sig_atomic_t end_signal = 0;  // a signal asked to end the run
    std::atomic<int64_t> last_interrupt_ms{-100000};  // lock-free: safe in a signal handler
    std::atomic<bool> paused{false};  // monitor_pause, from another thread
};
BreakIn break_in;

int64_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);  // safe in a signal handler
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// ---------------------------------------------------------------- how a run ended
enum class Outcome { kRunning, kStopped, kEnded };

// The session's run state, in one place: what monitor_session starts afresh.
struct RunState {
    bool ended = false;
    RunResult result{RunEnd::kEndKey, 0};
    uint64_t max_passes = kNoPassLimit;
    bool window = false;
    bool pause_breaks = false;  // --monitor: Pause breaks in
    std::chrono::steady_clock::time_point last_pump{};
    // Pacing: on with a speed; the pacer's anchor is set afresh at the start of every run.
    bool paced = false;
    const HostTimer* timer = &kHostTimer;
    Pacer pacer;
    std::string why;           // the last stop's reason, for its line
    bool last_paused = false;  // the window's pause as last seen: each change is a press
    // Another front end's run: what it prints is kept for it here, not written out.
    bool keep_printed = false;
    std::string printed;
};
RunState session;


void print(const std::string& text) {
    if (session.keep_printed) {
        session.printed += text;
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

const char* end_text(RunEnd end) {
    switch (end) {
    case RunEnd::kGraphicsFailed: return "the graphics screen failed";
    case RunEnd::kLogFailed: return "the log failed";
    case RunEnd::kEndKey: return "End (or no more keys)";
    case RunEnd::kQuitKey: return "q at the trace";
    case RunEnd::kMaxPasses: return "the pass limit";
    case RunEnd::kSignal: return "a signal";
    }
    return "?";
}

Outcome end_run(RunResult result) {
    session.ended = true;
    session.result = result;
    return Outcome::kEnded;
}

// Keep the window answering: what was drawn shown, its events handled, the snapshots Ctrl+F5
// asks for taken (while the machine runs, waits for a key or stands at the prompt). At most
// every 10 ms it says what it asks for: a closed window ends the run as End does, and Pause
// (each press, with --monitor) breaks into the monitor.
enum class WindowAsks { kNothing, kBreak, kEnd };

WindowAsks window_asks() {
    if (!session.window) return WindowAsks::kNothing;
    const auto now = std::chrono::steady_clock::now();
    if (now - session.last_pump < std::chrono::milliseconds(10)) return WindowAsks::kNothing;
    session.last_pump = now;
    machine_present();
    take_asked_snapshots();
    if (platform->quit_requested()) return WindowAsks::kEnd;
    const bool paused = platform->paused();
    if (paused == session.last_paused) return WindowAsks::kNothing;
    session.last_paused = paused;
    return session.pause_breaks ? WindowAsks::kBreak : WindowAsks::kNothing;
}

// ---------------------------------------------------------------- pacing
// The loop's pacing (pacer.h): a run goes up to the pass due at the end of the next 10 ms of
// host time, then sleeps until the machine's count falls due. It starts afresh at every run
// and after every key wait, so that the time at the prompt or at the keyboard never comes
// back as a burst, and so it does when the host falls far behind.
constexpr auto kPaceSlice = std::chrono::milliseconds(10);

void pace_afresh() {
    if (session.paced) pacer_restart(session.pacer, session.timer->now(), emu.frame.pass_count);
}

// The pass the machine may run up to before it waits for the host: `until`, or one sooner.
uint64_t pace_limit(uint64_t until) {
    if (!session.paced) return until;
    const uint64_t due =
        pacer_slice_end(session.pacer, session.timer->now(), emu.frame.pass_count, kPaceSlice);
    return due < until ? due : until;
}

// Ahead of the host's time: sleep until the machine's count falls due.
void pace_wait() {
    if (session.paced)
        session.timer->sleep_until(pacer_time_of(session.pacer, emu.frame.pass_count));
}

// ---------------------------------------------------------------- one pass at a time
// The key the waiting key hand-over wants. False when Ctrl+C or Pause came instead, or the window
// was closed (the machine stays waiting for it; a closed window has ended the run). Scripted
// keys come first; then the window is asked without waiting, so that the terminal and Pause
// are heard while it waits.
bool window_answer(int& code);
bool interrupted();

bool give_key() {
    do {
        int code = -1;
        if (session.window && !platform->scripted_keys_left()) {
            if (!window_answer(code)) return false;
        } else {
            code = platform->wait_key(emu.frame.pass_count);
            if (code < 0 && (break_in.machine || break_in.paused.exchange(false))) {
                break_in.machine = 0;
                session.why = "interrupted";
                return false;
            }
        }
        machine_key(code);
    } while (emu.frame.key_wait == kKeyWaitScanCode);
    pace_afresh();  // the user's time is not the machine's
    return true;
}

// The pass hook of a stepwise run: it never stops the machine (the run looks at breakpoints
// itself), but while it is set the loop marks every pass in the flow record, the instruction's
// call or return included, as it does for fast runs: the call stack follows the same marks.
bool every_pass_runs(uint16_t) { return false; }

// Run exactly one instruction (or the key hand-over of one key read).
Outcome run_one_pass() {
    if (emu.frame.pass_count >= session.max_passes) return end_run({RunEnd::kMaxPasses, 0});
    const PassHook saved = monitor_hook;
    const uint8_t* const saved_stops = monitor_stops;
    monitor_hook = every_pass_runs;
    monitor_stops = nullptr;
    Outcome outcome = Outcome::kRunning;
    for (;;) {
        const SliceResult s = run_slice({emu.frame.pass_count + 1});
        if (s.end == SliceEnd::kStopped) {
            outcome = end_run(s.stop);
            break;
        }
        if (s.end == SliceEnd::kKeyWait) {
            if (!give_key()) {
                outcome = session.ended ? Outcome::kEnded : Outcome::kStopped;
                break;
            }
            const SliceResult after = run_slice({emu.frame.pass_count});  // a stop the key made
            if (after.end == SliceEnd::kStopped) outcome = end_run(after.stop);
            break;
        }
        break;  // the pass ran
    }
    monitor_hook = saved;
    monitor_stops = saved_stops;
    return outcome;
}

// The same, in the history: the loop marks the pass where it runs (a key read is none). A
// mark of that pass made when the machine stopped before it said where it was to start then;
// it starts where PC is now (set PC= moves it), and what the mark says of the instruction
// before it stays true.
Outcome run_one_recorded_pass() {
    FlowMark* newest = flow_mark_count != 0 ? &flow_marks[(flow_mark_count - 1) % kFlowMarks] : nullptr;
    if (newest != nullptr && newest->pass == emu.frame.pass_count) newest->to = emu.cpu.PC;
    return run_one_pass();
}

// ---------------------------------------------------------------- conditions
// What a stop's line says of a condition that could not be evaluated (it stopped the machine).
std::string condition_failure(const std::string& why) {
    return why.empty() ? std::string() : " (its condition failed: " + why + ")";
}

// ---------------------------------------------------------------- watchpoints
// The bytes of each watched range as they stood before the pass, for the old value a write's
// stop line shows. They are read whole at the start of a run and again whenever what the
// addresses show may have changed by other means than an instruction's writes (a binding
// changed, a key was taken), and otherwise kept up to date from the writes each instruction
// made: a pass costs what it wrote, not the length watched.
struct WatchedBytes {
    std::vector<std::vector<uint8_t>> of;  // per watchpoint, in the list's order; empty: none kept
    SegmentBinding binding{};
};
WatchedBytes watched;

bool same_binding(const SegmentBinding& a, const SegmentBinding& b) {
    return a.low_area_writable == b.low_area_writable &&
           std::equal(std::begin(a.segment_bank), std::end(a.segment_bank), std::begin(b.segment_bank));
}

void watched_read_all() {
    watched.of.resize(monitor.watchpoints.size());
    for (std::size_t i = 0; i < monitor.watchpoints.size(); ++i) {
        const Watchpoint& w = monitor.watchpoints[i];
        std::vector<uint8_t>& bytes = watched.of[i];
        bytes.clear();
        if (!w.enabled || !w.on_write) continue;
        bytes.resize(w.length);
        for (uint32_t n = 0; n < w.length; ++n) bytes[n] = mem_read_byte(static_cast<uint16_t>(w.address + n));
    }
    watched.binding = emu.mem.binding;
}

// After the pass: what its writes left in the watched ranges.
void watched_update(const AccessList& list) {
    for (int k = 0; k < list.count; ++k) {
        const MemoryAccess& a = list.access[k];
        if (!a.write) continue;
        for (std::size_t i = 0; i < monitor.watchpoints.size(); ++i) {
            const Watchpoint& w = monitor.watchpoints[i];
            std::vector<uint8_t>& bytes = watched.of[i];
            uint16_t hit = 0;
            if (bytes.empty() || !access_meets(a, w.address, w.length, hit)) continue;
            for (uint32_t n = 0; n < a.count; ++n) {
                const auto address = static_cast<uint16_t>(a.first + a.step * static_cast<int32_t>(n));
                const auto offset = static_cast<uint16_t>(address - w.address);
                if (offset < w.length) bytes[offset] = mem_read_byte(address);
            }
        }
    }
}

// The first watchpoint the pass met, as its stop line says it: the instruction, the byte it
// wrote over the byte before, or the byte it read; empty when none.
// A read shows the byte as the instruction left it (the same, unless it wrote there too). A
// write the memory drops (ROM, unbound) still counts, with the byte it wrote: where the write
// went, which for a dropped write is the page that takes them.
// Each enabled watchpoint counts one hit for an instruction however many of its accesses meet
// it; the first that stops the machine names it.
std::string watch_stop(const uint8_t bytes[4], const RegisterFile& before) {
    const AccessList list = instruction_accesses(bytes, before, emu.cpu);
    std::string stop;
    for (std::size_t i = 0; i < monitor.watchpoints.size() && stop.empty(); ++i) {
        Watchpoint& w = monitor.watchpoints[i];
        if (!w.enabled) continue;
        const MemoryAccess* met = nullptr;
        uint16_t at = 0;
        for (int k = 0; k < list.count && met == nullptr; ++k) {
            const MemoryAccess& a = list.access[k];
            if ((a.write ? w.on_write : w.on_read) && access_meets(a, w.address, w.length, at)) met = &a;
        }
        if (met == nullptr) continue;
        std::string failed;
        if (!condition_holds(w.condition, &failed) || !monitor_watchpoint_stops(w)) continue;
        char text[48];
        if (met->write)
            std::snprintf(text, sizeof text, " wrote %02x over %02x at ", *write_at(at),
                          watched.of[i][static_cast<uint16_t>(at - w.address)]);
        else
            std::snprintf(text, sizeof text, " read %02x at ", mem_read_byte(at));
        stop = "watch " + std::to_string(w.number) + ": " + instruction_alone(before.PC) + text +
               address_with_label(at) + condition_failure(failed);
    }
    watched_update(list);
    if (!same_binding(emu.mem.binding, watched.binding)) watched_read_all();
    return stop;
}

bool watching() {
    return std::any_of(monitor.watchpoints.begin(), monitor.watchpoints.end(),
                       [](const Watchpoint& w) { return w.enabled; });
}

// ---------------------------------------------------------------- breakpoints
constexpr uint8_t kUntilMark = 0x80;  // in break_at beside the mark of breakpoints there

bool breakpoint_stops(uint16_t pc) {
    const uint8_t mark = monitor.break_at[pc];
    if (mark & kUntilMark) {
        session.why = "until";
        return true;
    }
    if (mark == 0) return false;
    return monitor_breakpoints_stop(pc, session.why);
}

constexpr uint64_t kYieldPasses = 1u << 20;  // fast runs look at Ctrl+C and the window this often

}  // namespace

bool monitor_pass(uint16_t pc) { return breakpoint_stops(pc); }

namespace {

bool window_answer(int& code) {
    for (;;) {
        if (interrupted()) return false;
        code = platform->poll_key(emu.frame.pass_count);
        if (code >= 0) return true;
        platform->idle(10);
    }
}

// Between slices: Ctrl+C, and the window.
bool interrupted() {
    if (break_in.machine || break_in.paused.exchange(false)) {
        break_in.machine = 0;
        session.why = "interrupted";
        return true;
    }
    switch (window_asks()) {
    case WindowAsks::kNothing: return false;
    case WindowAsks::kBreak: session.why = "interrupted (Pause)"; return true;
    case WindowAsks::kEnd: end_run({RunEnd::kEndKey, 0}); return true;
    }
    return false;
}

// continue and until without watchpoints: the instruction at PC first (a breakpoint there has
// just stopped the machine), then slices with the pass hook.
Outcome run_fast(const RunRequest& request) {
    Outcome outcome = run_one_recorded_pass();
    if (outcome != Outcome::kRunning) return outcome;
    if (request.kind == RunKind::kUntil) monitor.break_at[request.address] |= kUntilMark;
    monitor_hook = monitor_pass;
    monitor_stops = monitor.break_at;
    for (;;) {
        const uint64_t passes = emu.frame.pass_count;
        const uint64_t until = session.max_passes - passes > kYieldPasses ? passes + kYieldPasses : session.max_passes;
        const SliceResult s = run_slice({pace_limit(until)});
        if (s.end == SliceEnd::kStopped) {
            outcome = end_run(s.stop);
            break;
        }
        if (s.end == SliceEnd::kPassLimit && emu.frame.pass_count >= session.max_passes) {
            outcome = end_run({RunEnd::kMaxPasses, 0});
            break;
        }
        if (s.end == SliceEnd::kKeyWait) {
            if (!give_key()) {
                outcome = session.ended ? Outcome::kEnded : Outcome::kStopped;
                break;
            }
            continue;
        }
        if (s.end == SliceEnd::kBreak) {
            outcome = Outcome::kStopped;
            break;
        }
        pace_wait();
        if (interrupted()) {
            outcome = session.ended ? Outcome::kEnded : Outcome::kStopped;
            break;
        }
    }
    monitor_hook = nullptr;
    monitor_stops = nullptr;
    if (request.kind == RunKind::kUntil) monitor.break_at[request.address] &= static_cast<uint8_t>(~kUntilMark);
    return outcome;
}

// How the instruction at `pc` moves the program counter (cpu/opcode_facts.h).
Control control_at(uint16_t pc) {
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) bytes[i] = mem_read_byte(static_cast<uint16_t>(pc + i));
    return decode_instruction(bytes).facts->control;
}

bool is_call_or_rst(uint16_t pc) {
    const Control control = control_at(pc);
    return control == Control::kCall || control == Control::kRst;
}

bool is_return(uint16_t pc) { return control_at(pc) == Control::kReturn; }

// Everything else: one pass at a time.
Outcome run_stepwise(const RunRequest& request) {
    const uint16_t start_sp = emu.cpu.SP;
    const bool over = request.kind == RunKind::kNext && is_call_or_rst(emu.cpu.PC);
    const bool watches = watching();
    if (watches) watched_read_all();
    const bool paced = request.kind != RunKind::kStep;  // step prints as fast as it can
    uint64_t paced_until = 0;  // the pass up to which the machine runs before it waits
    for (uint64_t n = 0;; ++n) {
        const uint16_t pc = emu.cpu.PC;
        if (n > 0) {
            if (request.kind == RunKind::kUntil && pc == request.address) {
                session.why = "until";
                return Outcome::kStopped;
            }
            if (monitor.break_at[pc] != 0 && breakpoint_stops(pc)) return Outcome::kStopped;
            if ((n & 0xFFF) == 0 && interrupted()) return session.ended ? Outcome::kEnded : Outcome::kStopped;
        }
        if (paced && emu.frame.pass_count >= paced_until) {
            pace_wait();
            paced_until = pace_limit(kNoPassLimit);
        }
        if (request.kind == RunKind::kStep) print(instruction_text(pc) + '\n');
        const bool returning = request.kind == RunKind::kFinish && is_return(pc);

        // What a watch needs from before the pass: the instruction's bytes and the registers.
        uint8_t bytes[4];
        RegisterFile before{};
        if (watches) {
            for (int i = 0; i < 4; ++i) bytes[i] = mem_read_byte(static_cast<uint16_t>(pc + i));
            before = emu.cpu;
        }
        const uint64_t pass = emu.frame.pass_count;
        const bool key_read = emu.frame.key_wait != kKeyWaitNone;
        const Outcome outcome = run_one_recorded_pass();
        if (outcome != Outcome::kRunning) return outcome;
        if (watches && (key_read || emu.frame.pass_count != pass + 1)) {
            watched_read_all();  // a key taken: no instruction's writes to follow
        } else if (watches) {
            const std::string hit = watch_stop(bytes, before);
            if (!hit.empty()) {
                session.why = hit;
                return Outcome::kStopped;
            }
        }
        const auto sp_gain = static_cast<int16_t>(emu.cpu.SP - start_sp);
        switch (request.kind) {
        case RunKind::kStep:
            if (n + 1 >= request.count) {
                session.why = "step";
                return Outcome::kStopped;
            }
            break;
        case RunKind::kNext:
            if (!over || sp_gain >= 0) {
                session.why = "next";
                return Outcome::kStopped;
            }
            break;
        case RunKind::kFinish:
            if (returning && sp_gain > 0) {
                session.why = "finish";
                return Outcome::kStopped;
            }
            break;
        case RunKind::kContinue:
        case RunKind::kUntil: break;
        }
    }
}

void report_stop(Outcome outcome) {
    if (outcome == Outcome::kEnded) {
        print("the run ended: " + std::string(end_text(session.result.end)) + ", exit status " +
              std::to_string(session.result.status) + '\n');
        return;
    }
    print(monitor_stop_line(session.why) + '\n');
    std::string displays;
    show_displays(displays);
    print(displays);
}

Outcome run_request(const RunRequest& request) {
    break_in.machine = 0;
    break_in.paused = false;
    frame_select_innermost();
    pace_afresh();  // the time at the prompt is not the machine's
    const bool stepwise = request.kind == RunKind::kStep || request.kind == RunKind::kNext ||
                          request.kind == RunKind::kFinish || watching();
    const Outcome outcome = stepwise ? run_stepwise(request) : run_fast(request);
    history_seal();
    return outcome;
}

}  // namespace

void monitor_request_end(int signal_number) { break_in.end_signal = signal_number; }

bool monitor_break_in() {
    const int64_t now = monotonic_ms();
    const bool second = now - break_in.last_interrupt_ms < 1000;
    break_in.last_interrupt_ms = now;
    if (second) return false;
    break_in.machine = 1;
    return true;
}

bool monitor_prepare(const std::vector<std::string>& symbol_files,
                     const std::vector<std::string>& breakpoints, std::string& error,
                     std::vector<std::string>& warnings) {
    monitor_reset();
    monitor.symbols = {};
    for (const std::string& path : symbol_files) {
        std::string reason;
        if (!symbols_load(monitor.symbols, path, warnings, reason)) {
            error = "--symbols: cannot read " + reason;
            return false;
        }
    }
    for (const std::string& breakpoint_text : breakpoints) {
        std::string out;
        const std::string problem = monitor_add_breakpoint(breakpoint_text, out);
        if (!problem.empty()) {
            error = "--break " + breakpoint_text + ": " + problem;
            return false;
        }
    }
    return true;
}

namespace {

// The next command line: kLine, kEnd at the end of the input, or kWaiting when the session
// is to end instead (a signal, the window closed), its result set.
LineStatus next_line(const SessionOptions& options, std::string& line) {
    if (options.read_line) {  // as from a pipe: the prompt, and the line echoed after it
        print("korvalt> ");
        if (!options.read_line(line)) return LineStatus::kEnd;
        print(line + '\n');
        return LineStatus::kLine;
    }
    line_reader_request("korvalt> ");
    LineStatus status;
    while ((status = line_reader_wait(line, 10)) == LineStatus::kWaiting) {
        if (break_in.end_signal != 0) {
            print("\n");
            session.ended = true;
            session.result = {RunEnd::kSignal, 128 + break_in.end_signal};
            return LineStatus::kWaiting;
        }
        if (window_asks() == WindowAsks::kEnd) {  // Pause at the prompt: nothing to break
            print("\nthe window was closed\n");
            if (!session.ended) end_run({RunEnd::kEndKey, 0});
            return LineStatus::kWaiting;
        }
    }
    return status;
}

}  // namespace

namespace {

// The run recorded for going back, from the machine as it stands.
void start_recording(const SessionOptions& options) {
    if (options.rewind.budget_bytes == 0) return;
    // Each keyframe keeps the call stack of its moment; a replay from it follows the marks.
    timeline_keep([] { return std::shared_ptr<const void>(std::make_shared<CallStack>(call_stack)); },
                  [](const void* kept) { call_stack_put_back(*static_cast<const CallStack*>(kept)); },
                  sizeof(CallStack));
    timeline_start(options.rewind);
}

// `run`: the machine as the run began, at the prompt before its first instruction. The
// breakpoints and watchpoints stay, counting their hits afresh; the history and the run held
// for going back were the old run's.
void start_again(const SessionOptions& options) {
    if (!options.restart) {
        print("run: this session cannot start the machine again\n");
        return;
    }
    timeline_stop();  // the platform the run began with, for the start
    RunResult failure{};
    const std::string error = options.restart(failure);
    if (!error.empty()) {
        print("run: " + error + '\n');
        session.ended = true;
        session.result = failure;
        return;
    }
    for (Breakpoint& b : monitor.breakpoints) b.hits = 0;
    for (Watchpoint& w : monitor.watchpoints) w.hits = 0;
    flow_mark_count = 0;
    call_stack_clear(emu.frame.pass_count);
    frame_select_innermost();
    monitor.repeat = {};
    session.ended = false;
    session.result = RunState{}.result;
    pacer_start(session.pacer, options.speed, session.timer->now(), emu.frame.pass_count);
    start_recording(options);
    if (session.window) machine_present();
    print("stopped before the first instruction: " + instruction_text(emu.cpu.PC) + '\n');
}

}  // namespace

namespace {

// The session's state afresh for a run of the machine as it stands.
void session_begin(const SessionOptions& options) {
    session = RunState{};
    session.max_passes = options.max_passes;
    session.window = options.window;
    session.pause_breaks = options.stop_first || options.break_in;
    session.paced = options.speed > 0;
    if (options.timer != nullptr) session.timer = options.timer;
    pacer_start(session.pacer, options.speed, session.timer->now(), emu.frame.pass_count);
    platform->set_speed(options.speed);
    session.last_paused = options.window && platform->paused();
    // The calls are known from here: a machine from a snapshot made its earlier ones unseen.
    call_stack_clear(emu.frame.pass_count);
    start_recording(options);
    reverse_interrupted = [] { return break_in.machine != 0 || break_in.paused; };
}

}  // namespace

std::string monitor_stop_line(const std::string& why) {
    if (emu.frame.key_wait != kKeyWaitNone) {
        char text[64];
        std::snprintf(text, sizeof text, ": waiting for a key, PC=%04x", emu.cpu.PC);
        return why + text;
    }
    return why + ": " + instruction_text(emu.cpu.PC);
}

namespace {
// The options another front end's run began with: `run` starts it again with them.
SessionOptions front_end_options;
}  // namespace

void monitor_run_begin(const SessionOptions& options) {
    front_end_options = options;
    session_begin(options);
    session.keep_printed = true;
    session.pause_breaks = true;
}

RunStop monitor_run(const RunRequest& request) {
    RunStop stop;
    session.printed.clear();
    if (!session.ended) {
        const Outcome outcome = run_request(request);
        timeline_stopped();
        stop.ended = outcome == Outcome::kEnded;
    } else {
        stop.ended = true;
    }
    stop.result = session.result;
    stop.why = session.why;
    stop.line = stop.ended ? "the run ended: " + std::string(end_text(session.result.end)) +
                                 ", exit status " + std::to_string(session.result.status)
                           : monitor_stop_line(session.why);
    std::string displays;
    if (!stop.ended) show_displays(displays);
    stop.printed = session.printed + displays;
    session.printed.clear();
    return stop;
}

MonitorHeld monitor_held() { return {timeline_behind(), timeline_frontier().pass}; }

std::string monitor_commands_done(const MonitorHeld& before) {
    // A change of the machine in the past: the run held after it can no longer happen.
    if (timeline_commands_done() && before.behind)
        return "the run held from here to pass " + std::to_string(before.frontier) +
               " is dropped: the machine was changed\n";
    return {};
}

std::string monitor_run_after_command(MonitorAction action) {
    if (action == MonitorAction::kMoved) {
        session.ended = loop_host.stopped;
        if (session.ended) session.result = loop_host.stop;
        history_seal();
        session.why = monitor.moved_why;
        timeline_stopped();  // the machine as it stands here, against which changes are told
        return monitor_stop_line(session.why);
    }
    if (action == MonitorAction::kRestart) {
        session.printed.clear();
        start_again(front_end_options);
        timeline_stopped();
        std::string line = session.printed;
        session.printed.clear();
        while (!line.empty() && line.back() == '\n') line.pop_back();
        return line;
    }
    if (monitor.loaded) {
        monitor.loaded = false;
        session.ended = false;
        loop_start();
    }
    return {};
}

void monitor_run_end() {
    timeline_stop();
    front_end_options = SessionOptions{};
    session.keep_printed = false;
}

void monitor_pause() { break_in.paused = true; }

RunResult monitor_session(const SessionOptions& options) {
    session_begin(options);
    if (!options.read_line) line_reader_start();

    if (options.stop_first) {
        print("stopped before the first instruction: " + instruction_text(emu.cpu.PC) + '\n');
    } else {
        report_stop(run_request({RunKind::kContinue, 1, 0}));
        if (session.ended && session.result.end == RunEnd::kSignal) {
            line_reader_stop();
            timeline_stop();
            return session.result;
        }
    }
    for (;;) {
        timeline_stopped();
        std::string line;
        const LineStatus status = next_line(options, line);
        if (status == LineStatus::kWaiting) break;  // a signal or the window ended the session
        if (status == LineStatus::kEnd) {
            print("\n");  // after the prompt the end of input left standing
            break;
        }
        std::string out;
        const MonitorHeld held = monitor_held();
        const MonitorAction action = monitor_command(line, out);
        print(out);
        break_in.machine = 0;  // a Ctrl+C that gave a reverse command up
        if (action == MonitorAction::kMoved) {  // another moment of the run held
            session.ended = loop_host.stopped;
            if (session.ended) session.result = loop_host.stop;
            history_seal();
            if (session.window) machine_present();
            session.why = monitor.moved_why;
            report_stop(Outcome::kStopped);
            continue;
        }
        if (monitor.loaded) {  // a new machine: a run that had ended starts over from it
            monitor.loaded = false;
            session.ended = false;
            loop_start();
        }
        print(monitor_commands_done(held));
        if (action == MonitorAction::kQuit) break;
        if (action == MonitorAction::kRestart) {
            start_again(options);
            continue;
        }
        if (action != MonitorAction::kRun) continue;
        if (session.ended) {
            print("the run has ended (" + std::string(end_text(session.result.end)) +
                  "): nothing more runs; run starts it again, quit ends the program\n");
            continue;
        }
        report_stop(run_request(monitor.request));
        if (session.ended && session.result.end == RunEnd::kSignal) break;
    }
    line_reader_stop();
    timeline_stop();
    return session.result;
}
