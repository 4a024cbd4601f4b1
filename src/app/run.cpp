// run.cpp: one run of the machine: the platform chosen, start-up, the loop, and the end of the
// run with its screenshot and speaker log.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include <signal.h>
#include <unistd.h>

#include "app/command_line.h"
#include "dap/adapter.h"
#include "display/screen_text.h"
#include "frame/machine.h"
#include "frame/seam.h"
#include "monitor/session.h"
#include "platform/backends.h"
#include "platform/terminal.h"
#include "files/whole_file.h"
#include "quoted.h"
#include "state.h"
#include "trace/trace.h"

namespace {

// Set from the start of the run to its end: a signal then asks the run to stop, and the run
// finishes what it holds (the log, the snapshot and the outputs still due, a file being written
// whole) before it returns with the signal's status. Outside it (the command line, a graphics
// failure waiting for its key) nothing is held, and a signal ends the program at once.
volatile std::sig_atomic_t run_in_hand = 0;
// The first signal that asked the run to stop, 0 while none did.
volatile std::sig_atomic_t stop_signal = 0;

// SIGINT, SIGTERM and SIGHUP (the terminal closed) end the run at the loop's next host check,
// or a key wait (which the window gives up at once), with the log complete; files waiting on a
// FIFO, a pipe or a device give up soon after (files/whole_file.h). Outside the run they end
// the program at once. Either way the status is 128 + the signal.
void on_signal(int signal_number) {
    if (!run_in_hand) {
        // Only what is safe in a signal handler: the message's digits by hand, write, _exit.
        char message[] = "korvalt: stopped by signal   \n";
        char* digit = message + sizeof "korvalt: stopped by signal " - 1;
        if (signal_number >= 10) *digit++ = static_cast<char>('0' + signal_number / 10 % 10);
        *digit++ = static_cast<char>('0' + signal_number % 10);
        *digit++ = '\n';
        (void)!write(STDERR_FILENO, message, static_cast<std::size_t>(digit - message));
        _exit(128 + signal_number);
    }
    if (stop_signal == 0) stop_signal = signal_number;
    stop_file_waits();
    machine_request_stop(signal_number);
    interrupt_key_wait();
}

// The stop signals to `handler`, without SA_RESTART: a call that blocks (an open, a read, a
// write) returns with EINTR instead of going on waiting, and the waits of files/whole_file.h
// look at the stop at once. The three are held off while one is handled.
void set_stop_handler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal_number);
    action.sa_flags = 0;
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

// The machine's screen as text, written whole or not at all.
bool write_screen_text(const std::string& path, std::string& error) {
    std::string reason;
    if (write_whole_file(path, screen_text_document(), reason)) return true;
    error = "cannot write screen text " + quoted_name(path) + ": " + reason;
    return false;
}

// An output written at the end of the run, named on a terminal as progress messages are; a
// script or a test (standard error not a terminal) sees nothing new.
void report_written(const std::string& path) {
    if (isatty(STDERR_FILENO)) std::fprintf(stderr, "korvalt: wrote %s\n", quoted_name(path).c_str());
}

// With the monitor, Ctrl+C breaks into it, and gives up the command that waits on a file (a
// save or load of a FIFO); a second within a second, and every other signal, ends the run as
// above.
void on_monitor_signal(int signal_number) {
    if (signal_number == SIGINT && monitor_break_in()) {
        interrupt_file_waits();
        return;
    }
    monitor_request_end(signal_number);
    on_signal(signal_number);
}

}  // namespace

void install_stop_signals() { set_stop_handler(on_signal); }

namespace {

// --dap: the editor's launch request starts the machine, headless, with the options it names,
// read as the command line reads them.
int run_dap() {
    // The protocol has standard output to itself: whatever else would write there goes to
    // standard error.
    const int wire_out = dup(STDOUT_FILENO);
    if (wire_out < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::fprintf(stderr, "korvalt: --dap: cannot set up standard output: %s\n", std::strerror(errno));
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);  // a client gone: its write fails, and the input ends
    std::signal(SIGXFSZ, SIG_IGN);
    Options launched;
    std::unique_ptr<HostPlatform> host;
    const DapStart start = [&](const std::vector<std::string>& args, SessionOptions& session) -> std::string {
        std::vector<std::string> words = {"korvalt", "--headless"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const CommandLine command_line = parse_command_line(static_cast<int>(words.size()), argv.data());
        if (!command_line.options) {
            std::string text = command_line.text.substr(0, command_line.text.find('\n'));
            if (text.rfind("korvalt: ", 0) == 0) text.erase(0, sizeof "korvalt: " - 1);
            return text;
        }
        launched = *command_line.options;
        launched.start.snapshot = launched.snapshot.get();
        for (const std::string& warning : launched.symbol_warnings)
            std::fprintf(stderr, "korvalt: %s\n", warning.c_str());
        host = make_headless_platform(launched.keys);
        platform = host.get();
        RunResult result{};
        if (!machine_start(launched.start, result)) {
            platform = nullptr;
            return result.end == RunEnd::kLogFailed ? "log: the log cannot be opened" : "the machine cannot start";
        }
        const uint64_t begun = emu.frame.pass_count;
        host->start_keys_at(begun);
        // The editor's restart: the machine started again from the same images and keys.
        session.restart = [&, begun](RunResult& failure) -> std::string {
            if (!machine_start(launched.start, failure))
                return failure.end == RunEnd::kLogFailed ? "the log cannot be opened again" : "the machine cannot start";
            host->restart_keys(begun);
            return {};
        };
        session.stop_first = false;
        session.max_passes = kNoPassLimit;
        session.window = false;
        session.speed = launched.speed.value_or(0);
        session.rewind.budget_bytes = static_cast<std::size_t>(launched.rewind_mb) << 20;
        return {};
    };
    const DapFinish finish = [&](const RunResult& result) {
        int status = result.status;
        machine_finish();
        if (const int failure = trace_failure(); failure != 0) {
            std::fprintf(stderr, "korvalt: the log %s is incomplete: %s\n",
                         quoted_name(launched.start.log_path).c_str(), file_error_text(failure).c_str());
            if (status == 0) status = 1;
        }
        platform = nullptr;
        return status;
    };
    const int status = dap_serve(STDIN_FILENO, wire_out, start, finish);
    close(wire_out);
    return status;
}

}  // namespace

int run(const Options& options) {
    if (options.dap) return run_dap();
    std::unique_ptr<HostPlatform> host = options.headless
        ? make_headless_platform(options.keys)
        : make_window_platform(options.scale, options.keys);
    platform = host.get();

    const bool monitor = options.monitor || options.rewind || !options.breakpoints.empty();
    for (const std::string& warning : options.symbol_warnings)
        std::fprintf(stderr, "korvalt: %s\n", warning.c_str());
    run_in_hand = 1;
    set_stop_handler(monitor ? on_monitor_signal : on_signal);
    // A file grown past the size limit fails its write, and a pipe or FIFO whose reader went away
    // fails it with EPIPE; each is reported as that output's failure instead of ending the
    // program without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);

    RunResult result{};
    // Each output written is named (on a terminal); each that fails is reported, and the run
    // ends with status 1 unless it already has another failure to report.
    std::string error;
    const auto report_output = [&](bool written, const std::string& path) {
        if (written) return report_written(path);
        std::fprintf(stderr, "korvalt: %s\n", error.c_str());
        if (result.status == 0) result.status = 1;
    };
    StartOptions start = options.start;
    start.snapshot = options.snapshot.get();
    if (machine_start(start, result)) {
        // A run from a snapshot counts its passes and its keys' {After N} from where it began.
        const uint64_t begun = emu.frame.pass_count;
        host->start_keys_at(begun);
        const uint64_t limit = options.max_passes > kNoPassLimit - begun
                                   ? kNoPassLimit
                                   : begun + options.max_passes;
        // The machine's own speed in the window, as fast as it goes headless. The window answers
        // its events between slices of at most 10 ms, and a paced run sleeps between them.
        LoopOptions loop;
        loop.speed = options.speed.value_or(options.headless ? 0 : 1);
        if (!options.headless || loop.speed > 0) loop.slice_time = std::chrono::milliseconds(10);
        if (options.max_passes == 0)
            result = {RunEnd::kMaxPasses, 0};
        else if (monitor) {
            SessionOptions session{options.monitor, limit, !options.headless, loop.speed};
            session.break_in = options.rewind;
            session.rewind.budget_bytes = static_cast<std::size_t>(options.rewind_mb) << 20;
            session.restart = [&](RunResult& failure) -> std::string {
                if (!machine_start(start, failure))
                    return failure.end == RunEnd::kLogFailed ? "the log cannot be opened again"
                                                             : "the graphics screen failed";
                host->restart_keys(begun);
                return {};
            };
            result = monitor_session(session);
            set_stop_handler(on_signal);  // no prompt to break into from here on
        } else
            result = run_loop(limit, loop);
        // The machine as the loop left it, before the last drawing of the screen.
        if (!options.save_state.empty())
            report_output(snapshot_save_file(options.save_state, error), options.save_state);
        machine_finish();
        if (result.end == RunEnd::kSignal)
            std::fprintf(stderr, "korvalt: stopped by signal %d\n", result.status - 128);
        if (const int failure = trace_failure(); failure != 0) {
            std::fprintf(stderr, "korvalt: the log %s is incomplete: %s\n",
                         quoted_name(options.start.log_path).c_str(),
                         file_error_text(failure).c_str());
            if (result.status == 0) result.status = 1;
        }
    } else if (result.end == RunEnd::kGraphicsFailed) {
        // "Press any key to halt:" stands on the terminal; the program ends after one key, or at
        // once on a signal.
        run_in_hand = 0;
        if (stop_signal == 0) wait_terminal_key();
        run_in_hand = 1;
        std::fputc('\n', stderr);
    }

    const bool drawn = result.end != RunEnd::kGraphicsFailed;
    if (!options.speaker_log.empty())
        report_output(host->write_speaker_log(options.speaker_log, error), options.speaker_log);
    if (!options.record_keys.empty() && drawn)
        report_output(host->write_recorded_keys(options.record_keys, error), options.record_keys);
    if (!options.screen_text.empty() && drawn)
        report_output(write_screen_text(options.screen_text, error), options.screen_text);
    if (!options.screenshot.empty() && drawn)
        report_output(host->screenshot(options.screenshot, error), options.screenshot);
    platform = nullptr;
    // A signal that came after the machine had stopped: everything due is written now.
    run_in_hand = 0;
    if (stop_signal != 0 && result.end != RunEnd::kSignal) {
        std::fprintf(stderr, "korvalt: stopped by signal %d\n", int(stop_signal));
        result = {RunEnd::kSignal, 128 + stop_signal};
    }
    return result.status;
}
