// run.cpp: one run of the machine: the platform chosen, start-up, the loop, and the end of the
// run with its screenshot and speaker log.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "app/command_line.h"
#include "display/screen_text.h"
#include "frame/machine.h"
#include "frame/seam.h"
#include "platform/backends.h"
#include "platform/terminal.h"
#include "state.h"

namespace {

// SIGINT and SIGTERM end the run at the next point where the loop looks (a redraw, or a key
// hand-over, whose wait for a key the window gives up at once).
void on_signal(int signal_number) {
    machine_request_stop(signal_number);
    interrupt_key_wait();
}

}  // namespace

int run(const Options& options) {
    std::unique_ptr<HostPlatform> host = options.headless
        ? make_headless_platform(options.keys)
        : make_window_platform(options.scale, options.keys);
    platform = host.get();

    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);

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
        // The window answers its events between slices of at most 10 ms.
        const auto slice_time = std::chrono::milliseconds(options.headless ? 0 : 10);
        result = options.max_passes == 0 ? RunResult{RunEnd::kMaxPasses, 0}
                                         : run_loop(limit, slice_time);
        // The machine as the loop left it, before the last drawing of the screen.
        std::string error;
        if (!options.save_state.empty() && !snapshot_save_file(options.save_state, error)) {
            std::fprintf(stderr, "korvalt: %s\n", error.c_str());
            if (result.status == 0) result.status = 1;
        }
        machine_finish();
        if (result.end == RunEnd::kSignal)
            std::fprintf(stderr, "korvalt: stopped by signal %d\n", result.status - 128);
    } else if (result.end == RunEnd::kGraphicsFailed) {
        // "Press any key to halt:" stands on the terminal; the program ends after one key.
        wait_terminal_key();
        std::fputc('\n', stderr);
    }

    std::string error;
    if (!options.speaker_log.empty() && !host->write_speaker_log(options.speaker_log, error)) {
        std::fprintf(stderr, "korvalt: %s\n", error.c_str());
        if (result.status == 0) result.status = 1;
    }
    if (!options.screen_text.empty() && result.end != RunEnd::kGraphicsFailed &&
        !write_screen_text(options.screen_text, error)) {
        std::fprintf(stderr, "korvalt: %s\n", error.c_str());
        if (result.status == 0) result.status = 1;
    }
    if (!options.screenshot.empty() && result.end != RunEnd::kGraphicsFailed &&
        !host->screenshot(options.screenshot, error)) {
        std::fprintf(stderr, "korvalt: %s\n", error.c_str());
        if (result.status == 0) result.status = 1;
    }
    platform = nullptr;
    return result.status;
}
