// machine.h: the emulator frame: start-up, the execution loop and the keyboard hand-over.
//
// The loop is the only driver: one pass is one Z80 instruction. It ends only through one of
// the exits below and returns that exit to main(), which writes the screenshot and returns the
// status; nothing here calls exit().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Where the two images come from: files, or bytes already in memory (the built-in demo).
struct ImageSource {
    std::string path;                  // used when data is null
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

struct StartOptions {
    ImageSource rom{"Z88.rom"};
    ImageSource bank2{"bank2.z88"};
    std::string log_path = "z88.log";
};

enum class RunEnd {
    kGraphicsFailed,  // status 1
    kLogFailed,       // status 1
    kEndKey,          // End at the key hand-over (also: window closed, scripted keys used up)
    kQuitKey,         // q or Q read at the trace hook
    kMaxPasses,       // the pass bound was reached
    kSignal,          // SIGINT or SIGTERM
};

struct RunResult {
    RunEnd end;
    int status;
};

constexpr uint32_t kRefreshPasses = 100000;
constexpr uint64_t kNoPassLimit = UINT64_MAX;

// Start-up: open the graphics screen, write the title and key-help lines, prepare the state,
// load the images, open the log, set the start values. True when the loop may start; false
// with `failure` set otherwise. When the graphics screen fails, "Graphics error: ..." and
// "Press any key to halt:" are written to stderr; waiting for that key is the front end's.
bool machine_start(const StartOptions& options, RunResult& failure);

// Fill the memory image from both sources: eight 16 KB reads per file, short files leave
// zeros, long files are cut; a file that cannot be opened gives "Cannot open input file.\n" on
// stderr and zeros.
void load_images(const ImageSource& rom, const ImageSource& bank2);

// The execution loop, until an exit; at most `max_passes` passes that execute an instruction.
RunResult run_loop(uint64_t max_passes = kNoPassLimit);

// The key hand-over in place of the ROM's CALL 0xC4D2, with PC on the call's operand. False
// when the run is to end (End, or no key can come).
bool key_handover();

// At every end of a run: the screen drawn once more and made visible, the log complete.
void machine_finish();

// Set from a signal handler: the loop ends at its next redraw point.
void machine_request_stop(int signal_number);
