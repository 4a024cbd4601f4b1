// command_line.h: the program's options, read from its command line, and the run they ask for.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/machine.h"
#include "frame/snapshot.h"
#include "platform/key_script.h"

struct Options {
    StartOptions start;         // the images (files or the built-in demo) and the log
    // The image files as read at start, which start's images point into; null for an image not
    // read (the demo's, a snapshot's, or a classic one left to start-up to report).
    std::shared_ptr<const std::string> rom_bytes, bank2_bytes;
    KeyScript keys;             // --keys and --keys-file, in the order given
    bool headless = false;
    std::string screenshot;     // "" for none
    std::string speaker_log;    // "" for none
    std::string save_state;     // --save-state: "" for none
    std::string screen_text;    // --screen-text: "" for none
    std::string record_keys;    // --record-keys: "" for none
    std::shared_ptr<const Snapshot> snapshot;  // --load-state, read and checked; null for none
    uint64_t max_passes = kNoPassLimit;
    int scale = 2;
    std::optional<double> speed;  // --speed: times the machine's own, 0 for max; unset: default
    bool dap = false;                           // --dap: a debug adapter on stdin/stdout
    bool monitor = false;                       // --monitor: the prompt before the first instruction
    std::vector<std::string> breakpoints;       // --break, as typed (they are set at parse time)
    bool rewind = false;                        // --rewind: the monitor at a break-in, not at once
    uint64_t rewind_mb = 256;                   // --rewind-mb: the recorded run's memory; 0 none
    std::vector<std::string> symbol_files;      // --symbols
    std::vector<std::string> symbol_warnings;   // bad lines of the symbol files, one message each
};

// What a command line asks for: a run with `options`, or an answer at once: the help or the
// version (status 0), or a bad command line (status 2, the message and the usage line).
struct CommandLine {
    std::optional<Options> options;
    int status = 0;    // without options: the exit status
    std::string text;  // without options: what to print, on stdout for 0, stderr otherwise

    // Print `text` where it belongs and give the status.
    int finish() const;
};

// Read argv as getopt_long does, abbreviations and "--option=value" included. Nothing is
// opened for writing here; it may be called again for another command line.
CommandLine parse_command_line(int argc, char** argv);

// The --help text: usage, options, keys, exit status.
std::string help_text();
// The same for help2man (packaging/), with the monitor's commands and the sections marked as
// it reads them; the manual page is made from it at build time.
std::string manual_page_text();

// The whole run with these options: start-up, the loop, the end; returns the exit status.
int run(const Options& options);

// SIGINT, SIGTERM and SIGHUP from here on: before the run they end the program at once with
// 128 + the signal. main() calls it first, so that reading a long key file is no exception;
// run() then sets the handlers of the run itself.
void install_stop_signals();
