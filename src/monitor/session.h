// session.h: the monitor's session: the prompt, and the machine run on its commands.
//
// The session takes the place of run_loop for a run with --monitor or --break: it reads
// command lines (line_reader.h), hands them to monitor_command(), runs the machine in slices
// when a command asks for it, and prints one line for each stop saying why.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame/machine.h"
#include "frame/pacer.h"
#include "frame/timeline.h"
#include "monitor/monitor.h"

struct SessionOptions {
    bool stop_first = true;             // --monitor: the prompt before the first instruction
    uint64_t max_passes = kNoPassLimit; // the run ends there, as without the monitor
    bool window = false;                // a window to keep answering while the prompt waits
    // continue, until, finish and next over a call run at this many times the machine's own
    // speed, paced as the loop paces a run without the monitor (pacer.h), afresh after every
    // prompt and key wait; 0: as fast as the host can. step prints as fast as it can.
    double speed = 0;
    const HostTimer* timer = nullptr;   // the host's clock and sleep; null: the real ones
    // Where the command lines come from: empty for standard input (line_reader.h), else the
    // next line each call, false at the end of them (a test's commands).
    std::function<bool(std::string& line)> read_line = nullptr;
    // The run recorded for going back (frame/timeline.h): its memory (0: not recorded) and how
    // often a keyframe is taken.
    TimelineOptions rewind = {};
    bool break_in = false;  // --rewind: Pause breaks in, though the run starts at once
    // `run`: start the machine again as the run began (machine_start with the same images, log
    // and snapshot, the key script from its beginning). Empty on success; else why not, with
    // `failure` the run's end. Null: the session cannot (run says so).
    std::function<std::string(RunResult& failure)> restart = nullptr;
};

// Before the start: read the symbol files, then set the breakpoints. False with `error` naming
// the file or the breakpoint when one cannot be used; bad lines of a symbol file are only
// warnings, one line each.
bool monitor_prepare(const std::vector<std::string>& symbol_files,
                     const std::vector<std::string>& breakpoints, std::string& error,
                     std::vector<std::string>& warnings);

// The run, after machine_start: until `quit`, the end of the command input, or the window
// closed. The result is the run's own when it ended, else an End.
RunResult monitor_session(const SessionOptions& options);

// The loop's hook while the machine runs fast under the monitor (monitor_stops is then the
// breakpoint map): true when the breakpoint (or the address of `until`) at `pc` stops it.
bool monitor_pass(uint16_t pc);

// For the program's SIGINT handler: true when the signal was taken as a break into the
// monitor (the machine stops at the next instruction); false when it is to end the run, as a
// second Ctrl+C within a second does. Safe in a signal handler.
bool monitor_break_in();

// For a signal that ends the run (SIGTERM, a second Ctrl+C): the prompt gives up waiting and
// the session ends with 128 + the signal's number. Safe in a signal handler.
void monitor_request_end(int signal_number);

// ---------------------------------------------------------------- runs for another front end
// The debug adapter runs the machine as the prompt does, with the same breakpoints, watchpoints
// and stepping, but reads its own requests: monitor_run_begin sets the session up as
// monitor_session does before its first prompt (the options' read_line and stop_first are not
// used), monitor_run carries out one request, monitor_run_end lets the session go.
void monitor_run_begin(const SessionOptions& options);

struct RunStop {
    bool ended = false;      // the run is over: `result` says how
    RunResult result{};
    std::string why;         // stopped: "breakpoint 1", "next", "interrupted", "watch 2: ..."
    std::string line;        // the prompt's line for the stop or the end, without '\n'
    std::string printed;     // what the run printed on the way (step's instructions)
};
RunStop monitor_run(const RunRequest& request);

// The stop line the prompt prints for the machine as it stands, after `why`.
std::string monitor_stop_line(const std::string& why);

// After a command carried out between runs: a snapshot loaded starts the run over from it; a
// reverse command (kMoved) put the machine at another moment, which ends the run there or not;
// `run` (kRestart) starts the machine again as the run began (the options' restart), at the
// first instruction, the breakpoints kept. The stop line for a kMoved, the line `run` prints
// for a kRestart ("stopped before the first instruction: ..." or "run: " and why not), else
// empty. After a kRestart that failed the run has ended: monitor_run says how.
std::string monitor_run_after_command(MonitorAction action);

// Around commands and requests carried out between runs: a change they made to the machine
// (memory or a register set, a snapshot loaded) drops the run held after this moment, which can
// no longer happen. monitor_held before them; after them, monitor_commands_done tells the
// recording and gives the prompt's line when a run held was dropped, else empty.
struct MonitorHeld {
    bool behind = false;    // the machine stood behind the furthest moment reached
    uint64_t frontier = 0;  // that moment's pass
};
MonitorHeld monitor_held();
std::string monitor_commands_done(const MonitorHeld& before);

void monitor_run_end();

// Break into a run from another thread, as Ctrl+C does (the run stops at its next look,
// "interrupted"); nothing when no run is going. Safe in a signal handler too.
void monitor_pause();
