// machine.h: the emulator frame: start-up, the execution loop and the key hand-over.
//
// The loop is the only driver. A run ends only through one of the exits below, which the loop
// returns to its front end (main(), a tool, a test); nothing here calls exit().
//
// Words, as the code uses them everywhere (the processor's words for its threaded runs, chain,
// entry and an entry's hand-over, are cpu/'s, in its manual):
//   pass           one instruction executed, with all that belongs to it (trace line,
//                  intercepts, redraw, clock, interrupt); a repeating block instruction is one
//                  pass however many rounds it makes. The machine's time is its count of passes
//                  (emu.frame.pass_count), never host time: --max-passes, {After N}, the clock
//                  and the redraw every kRefreshPasses count them.
//   key hand-over  the ROM's key read, CALL 0xC4D2, done by the machine itself (key_handover):
//                  the screen drawn, "Awaiting input..." shown, and the machine waits for a key
//                  from its front end (machine_key). It is not a pass.
//   slice          one call of run_slice: the machine runs from where it stands until a pass
//                  limit, a host deadline, a key wait, a break or the end of the run. Between
//                  slices the machine is exact, and the front end does its business there.
//   stretch        passes a slice runs threaded, in one cpu_run, up to the next event (the
//                  redraw's pass, the tick's pass, the next host check) or until an entry ends
//                  the chain early; its passes are counted when it ends.
//   slow pass      a pass the loop runs itself, with all its steps in order: at the events,
//                  while tracing, while the monitor looks before every pass, and for the
//                  instruction a stretch hands over.
//   output         what the machine drew into its framebuffer (display/screen.h) and the
//                  speaker changes it noted with their passes (hardware/ports.h): host output,
//                  not the machine. frame/ gives it to the platform (machine_output) at the end
//                  of every slice and before every present; nothing below frame/ calls the
//                  platform.

#pragma once

#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>

#include "state.h"

// Each image is 128 KB: eight 16 KB blocks. A shorter file reads as zeros after its end; a
// longer one is cut.
constexpr std::size_t kImageSize = 0x20000;

// Where the two images come from: files, or bytes already in memory (the built-in demo).
struct ImageSource {
    std::string path;                  // read at start-up when data is null; named in messages
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    // "--rom" or "--bank2" when the command line named the file (read into data already): one
    // shorter than an image is noted on stderr as it is loaded. Empty for the classic files
    // and the demo.
    std::string option = {};
};

struct Snapshot;

struct StartOptions {
    ImageSource rom{"Z88.rom"};
    ImageSource bank2{"bank2.z88"};
    std::string log_path = "z88.log";
    bool log_append = false;              // write on at the log's end instead of emptying it
    const Snapshot* snapshot = nullptr;   // start from this machine (checked) instead of the images
};

enum class RunEnd {
    kGraphicsFailed,  // status 1
    kLogFailed,       // status 1
    kEndKey,          // End at the key hand-over (also: window closed, scripted keys used up)
    kQuitKey,         // q or Q read at the trace hook
    kMaxPasses,       // the pass bound was reached
    kSignal,          // SIGINT, SIGTERM or SIGHUP
};

struct RunResult {
    RunEnd end;
    int status;
};

constexpr uint32_t kRefreshPasses = 100000;

// What the status line (text row 10) shows: FrameState::status_line.
constexpr uint8_t kStatusEmpty = 0;     // before the first key hand-over
constexpr uint8_t kStatusAwaiting = 1;  // "Awaiting input..."
constexpr uint8_t kStatusBusy = 2;      // "Busy              "
// Writes what `status` shows on text row 10; nothing for kStatusEmpty. Recording what is shown
// (FrameState::status_line) is the caller's.
void show_status_line(uint8_t status);
constexpr uint64_t kNoPassLimit = UINT64_MAX;

// ---------------------------------------------------------------- one start for every machine
// machine_reset: the machine record (`emu`) at its start-up values (machine_start_values, the
// memory all zero), and every host record beside it at its start: the processor's references
// aimed at HL and its own dispatch in place (register_refs_init), the memory windows on the ROM
// image (memory_init), no speaker change waiting (hardware_reset), the framebuffer black
// (framebuffer_reset), the trace's host side with its log written out and closed
// (trace_reset), the loop's run not stopped (loop_start). The images read zeros until loaded.
// Everything that starts a machine starts it here: start-up, the tools, every test fixture,
// benchmark and fuzzer. A stop request a signal made (loop_host.stop_signal) is the process's
// and stays.
void machine_reset();

// The start-up values of the blocks a snapshot carries besides memory, the one definition of
// them: every field zero but the timer flags raised (hardware_start_values), the screen cache
// all 0xFF (screen_cache_reset) and the redraw countdown 1. machine_reset gives them to `emu`; a
// snapshot's field that its section ends before keeps them.
void machine_start_values(RegisterFile& cpu, HardwareState& hw, DisplayState& display,
                          TraceLog& trace, FrameState& frame);

// Start-up: machine_reset, then open the graphics screen, write the title and key-help lines,
// load the images, open the log. True when the loop may start; false with `failure` set
// otherwise. When the graphics screen fails, "Graphics error: ..." and
// "Press any key to halt:" are written to stderr; waiting for that key is the front end's.
bool machine_start(const StartOptions& options, RunResult& failure);

// Fill the memory image from both sources: eight 16 KB reads per file, short files leave
// zeros, long files are cut; a file that cannot be opened gives "Cannot open input file.\n" on
// stderr and zeros. A named image shorter than 128 KB is noted on stderr with its size.
void load_images(const ImageSource& rom, const ImageSource& bank2);

// The key hand-over in place of the ROM's CALL 0xC4D2, with PC on the call's operand, up to the
// wait: the screen drawn, PC past the call, the flags from A, "Awaiting input..." shown; then
// the machine waits for a key (kKeyWaitCode), which machine_key gives it.
void key_handover();

// ---------------------------------------------------------------- the machine in slices
// The loop runs in slices: a front end asks it to run until a pass limit, a host deadline, a
// key wait or a stop, and it returns why it stopped. Between slices the machine is exact: PC is
// on an instruction's first byte, or the machine sits in the key hand-over waiting for a key
// (emu.frame.key_wait), where a snapshot may be taken too. Nothing in a slice waits: the key
// the key hand-over wants is the front end's business, handed over with machine_key.
//
// However a run is sliced, it executes the same passes: the pass count, the redraw every
// 100000 passes, the clock and the trace are exactly those of one unsliced run. Inside a slice,
// with the trace off and no monitor, the passes between two events run in stretches (cpu_run,
// through the machine's dispatch: the frame's entries for CD, E7, D3 and ED stand in it for the
// length of the slice); slow passes run at the events.
//
//     for (;;) {
//         const SliceResult s = run_slice({until_pass, deadline});
//         if (s.end == SliceEnd::kKeyWait) machine_key(platform->wait_key(emu.frame.pass_count));
//         else if (s.end == SliceEnd::kStopped) return s.stop;
//         else ...  // pass limit or deadline: handle the window's events, pace, go on
//     }
enum class SliceEnd {
    kPassLimit,  // pass_count reached the slice's pass limit
    kDeadline,   // the host deadline passed (looked at every kHostCheckPasses passes)
    kKeyWait,    // the key hand-over waits for a key: give it with machine_key, then run on
    kBreak,      // the monitor hook asked to stop before the instruction at PC
    kStopped,    // the run is over (End, q, a signal): `stop` says how; every later slice too
};

struct SliceResult {
    SliceEnd end;
    RunResult stop;  // with kStopped: how the run ended and its exit status
};

using HostClock = std::chrono::steady_clock;

struct SliceLimits {
    uint64_t until_pass = kNoPassLimit;               // stop once pass_count reaches this
    HostClock::time_point deadline = HostClock::time_point::max();  // max: none
};

// Host checks (a signal's stop, the deadline, the monitor hook) come between passes, at least
// every kHostCheckPasses passes, never in the middle of an instruction; each round of a
// repeating block instruction (LDIR with BC = 0 runs 65536) counts toward the next one as a
// pass does, so a stop or a deadline is met within about 0.1 ms of host time whatever runs.
constexpr uint64_t kHostCheckPasses = 16384;

// ---------------------------------------------------------------- the loop's run
// What the loop keeps of a run besides the machine, in one place; none of it is in a snapshot.
struct LoopHost {
    // The signal that asked the run to end (machine_request_stop, from a signal handler), 0
    // while none did. The run ends at the next host check, or at once from a key wait. Never
    // cleared: a signal asks the process to stop, whatever machine it runs next.
    volatile std::sig_atomic_t stop_signal = 0;
    // How the run ended, once it has: every slice from then on reports `stop`.
    bool stopped = false;
    RunResult stop{};
};

inline LoopHost loop_host;

// A new run: nothing stopped yet (machine_reset calls it; the monitor, when `load` gives it a
// new machine).
void loop_start();

// Run the machine from where it stands. Waiting at the key hand-over gives kKeyWait at once; after
// a stop every call gives kStopped again.
SliceResult run_slice(const SliceLimits& limits);

// Give the waiting key hand-over one code as the platform's key read gives it: a character code,
// or 0 and then (in a second call) a scan code; -1 when no key can ever come, which ends the
// run as End does. End and -1 leave the machine waiting at the same key read, so a snapshot
// taken then waits for a key again when it is loaded. Does nothing when no key is awaited, or
// for kKeyNotYet.
void machine_key(int code);

// The monitor's check, called before every pass while it is set (and costing nothing while it
// is null): true stops the slice with kBreak before the instruction at `pc` runs, before its
// trace line. Letting that instruction run on the next slice is the monitor's own business.
using PassHook = bool (*)(uint16_t pc);
extern PassHook monitor_hook;

// The monitor's fast form of the same: with a map of 65536 bytes here the hook is asked only
// before a pass whose PC has a non-zero byte in it, the threaded stretches run the
// processor's stopping entries on the map, and every pass is in the processor's flow record
// (cpu/flow.h), from which the monitor's history is read. Null (the monitor not in use) costs
// nothing in the stretches and one test of a register a slow pass.
extern const uint8_t* monitor_stops;

// Ctrl+F5 in the window: for each snapshot the platform asks for, the machine as it stands
// (between two passes or at a key wait) into the next free korvalt-NNNN.state of the current
// folder; the title says where. Every front end that runs the window looks between slices.
void take_asked_snapshots();

// How a front end that may wait runs the machine (run_loop).
struct HostTimer;
struct LoopOptions {
    // 0: the whole run in one slice, as fast as the host can (headless). Otherwise slices of
    // this much host time, with the window's business between them.
    std::chrono::milliseconds slice_time{0};
    double speed = 0;                  // times the machine's own speed; 0: as fast as it goes
    const HostTimer* timer = nullptr;  // the host's clock and sleep; null: the real ones
};

// The whole run for a front end that may wait: slice after slice up to `max_passes` executed
// passes, keys for the key hand-over from platform->wait_key(). With a slice time the slices end
// at that host deadline too (real time only: a test's timer ends them by passes), and between
// them the platform shows what was drawn, a closed window ends the run as End does, the title
// shows the speed achieved, and while the platform says paused nothing runs. With a speed the
// slices are paced to host time (pacer.h), sleeping in between.
RunResult run_loop(uint64_t max_passes = kNoPassLimit, const LoopOptions& options = {});

// ---------------------------------------------------------------- the output to the platform
// machine_output gives the platform what is new of the output: the area drawn (take_screen),
// then each speaker change in order (tone, silence), and empties both. Every slice ends with it
// (run_slice), as does every present of the frame (machine_present); a slice that sounds the
// speaker very often gives its changes within it too, before their list runs out of room. A
// front end that presents between slices presents through machine_present.
void machine_output();
void machine_present();

// At every end of a run: the screen drawn once more and made visible, the log complete.
void machine_finish();

// Set from a signal handler (loop_host.stop_signal): the run ends at the next host check, or at
// once from a key wait.
void machine_request_stop(int signal_number);
