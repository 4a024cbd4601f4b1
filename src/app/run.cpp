// run.cpp: one run of the machine: the platform chosen, start-up, the loop, and the end of the
// run with its screenshot and speaker log.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/command_line.h"
#include "display/screen_text.h"
#include "frame/machine.h"
#include "frame/seam.h"
#include "monitor/session.h"
#include "platform/backends.h"
#include "platform/terminal.h"
#include "platform/whole_file.h"
#include "quoted.h"
#include "state.h"
#include "trace/trace.h"

namespace {

// Set while the machine runs and its log is being completed; outside that stretch (start-up,
// which may wait on a FIFO for good, and the writing of the outputs) nothing is lost by ending
// the program at once.
volatile std::sig_atomic_t machine_running = 0;

// SIGINT, SIGTERM and SIGHUP (the terminal closed) end the run at the loop's next host check,
// or a key wait (which the window gives up at once), with the log complete; outside the run
// they end the program at once. Either way the status is 128 + the signal.
void on_signal(int signal_number) {
    if (!machine_running) {
        // Only what is safe in a signal handler: the message's digits by hand, write, _exit.
        char message[] = "korvalt: stopped by signal   \n";
        char* digit = message + sizeof "korvalt: stopped by signal " - 1;
        if (signal_number >= 10) *digit++ = static_cast<char>('0' + signal_number / 10 % 10);
        *digit++ = static_cast<char>('0' + signal_number % 10);
        *digit++ = '\n';
        (void)!write(STDERR_FILENO, message, static_cast<std::size_t>(digit - message));
        _exit(128 + signal_number);
    }
    machine_request_stop(signal_number);
    interrupt_key_wait();
}

// The machine's screen as text, written whole or not at all.
bool write_screen_text(const std::string& path, std::string& error) {
    std::string reason;
    if (write_whole_file(path, screen_text_document(), reason)) return true;
    error = "cannot write screen text " + quoted_name(path) + ": " + reason;
    return false;
}

// With the monitor, Ctrl+C breaks into it; a second within a second, and every other signal,
// ends the run as above.
void on_monitor_signal(int signal_number) {
    if (signal_number == SIGINT && monitor_break_in()) return;
    monitor_request_end(signal_number);
    on_signal(signal_number);
}

}  // namespace

void install_stop_signals() {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal_number, on_signal);
}

int run(const Options& options) {
    std::unique_ptr<HostPlatform> host = options.headless
        ? make_headless_platform(options.keys)
        : make_window_platform(options.scale, options.keys);
    platform = host.get();

    const bool monitor = options.monitor || !options.breakpoints.empty();
    for (const std::string& warning : options.symbol_warnings)
        std::fprintf(stderr, "korvalt: %s\n", warning.c_str());
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal_number, monitor ? on_monitor_signal : on_signal);
    // A file grown past the size limit fails its write (and is reported) instead of ending the
    // program.
    std::signal(SIGXFSZ, SIG_IGN);

    RunResult result{};
    StartOptions start = options.start;
    start.snapshot = options.snapshot.get();
    if (machine_start(start, result)) {
        // A run from a snapshot counts its passes and its keys' {After N} from where it began.
        const uint64_t begun = emu.frame.pass_count;
        host->start_keys_at(begun);
        const uint64_t limit = options.max_passes > kNoPassLimit - begun
                                   ? kNoPassLimit
                                   : begun + options.max_passes;
        machine_running = 1;
        // The machine's own speed in the window, as fast as it goes headless. The window answers
        // its events between slices of at most 10 ms, and a paced run sleeps between them.
        LoopOptions loop;
        loop.speed = options.speed.value_or(options.headless ? 0 : 1);
        if (!options.headless || loop.speed > 0) loop.slice_time = std::chrono::milliseconds(10);
        if (options.max_passes == 0)
            result = {RunEnd::kMaxPasses, 0};
        else if (monitor)
            result = monitor_session({options.monitor, limit, !options.headless});
        else
            result = run_loop(limit, loop);
        // The machine as the loop left it, before the last drawing of the screen.
        std::string error;
        if (!options.save_state.empty() && !snapshot_save_file(options.save_state, error)) {
            std::fprintf(stderr, "korvalt: %s\n", error.c_str());
            if (result.status == 0) result.status = 1;
        }
        machine_finish();
        machine_running = 0;
        if (result.end == RunEnd::kSignal)
            std::fprintf(stderr, "korvalt: stopped by signal %d\n", result.status - 128);
        if (const int failure = trace_failure(); failure != 0) {
            std::fprintf(stderr, "korvalt: the log %s is incomplete: %s\n",
                         quoted_name(options.start.log_path).c_str(), std::strerror(failure));
            if (result.status == 0) result.status = 1;
        }
    } else if (result.end == RunEnd::kGraphicsFailed) {
        // "Press any key to halt:" stands on the terminal; the program ends after one key.
        wait_terminal_key();
        std::fputc('\n', stderr);
    }

    // Each output that fails is reported, and the run ends with status 1 unless it already
    // has another failure to report.
    std::string error;
    const auto report_failure = [&](bool written) {
        if (written) return;
        std::fprintf(stderr, "korvalt: %s\n", error.c_str());
        if (result.status == 0) result.status = 1;
    };
    const bool drawn = result.end != RunEnd::kGraphicsFailed;
    if (!options.speaker_log.empty())
        report_failure(host->write_speaker_log(options.speaker_log, error));
    if (!options.record_keys.empty() && drawn)
        report_failure(host->write_recorded_keys(options.record_keys, error));
    if (!options.screen_text.empty() && drawn)
        report_failure(write_screen_text(options.screen_text, error));
    if (!options.screenshot.empty() && drawn)
        report_failure(host->screenshot(options.screenshot, error));
    platform = nullptr;
    return result.status;
}
