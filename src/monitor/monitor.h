// monitor.h: the monitor: breakpoints, watchpoints, stepping and a look inside the machine.
//
// The monitor is fed command lines and never reads them itself: monitor_command() carries out
// one line and says whether the prompt returns, the machine is to run, or the session ends.
// What runs the machine and what reads the lines (a terminal with line editing, a pipe) are the
// session's (session.h). Breakpoints and history cost the machine one look at the stop map an
// instruction and a mark where the flow jumps while the monitor runs it fast, and nothing
// otherwise; watchpoints run the machine one pass at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/machine.h"
#include "monitor/expression.h"
#include "monitor/parse.h"
#include "monitor/symbols.h"

constexpr std::size_t kMaxBreakpoints = 32;
constexpr std::size_t kMaxWatchpoints = 16;
constexpr std::size_t kMaxDisplays = 32;
constexpr std::size_t kHistorySize = 1024;  // executed addresses `history` shows at most

// Breakpoints and watchpoints count a hit each time they would stop the machine (enabled, and
// the condition held), the times `ignore` passes over included.
struct Breakpoint {
    int number;
    uint16_t address;
    Condition condition;
    uint64_t hits;
    bool temporary = false;  // tbreak: deleted at its first stop
    bool enabled = true;
    uint64_t ignore = 0;     // hits still to pass over before it stops the machine
};

struct Watchpoint {
    int number;
    uint16_t address;
    uint32_t length;  // 1 to 0x10000 bytes from address, ending at ffff at most
    bool on_read;
    bool on_write;
    uint64_t hits;
    Condition condition;  // looked at when the watch is met, after the instruction
    bool enabled = true;
    uint64_t ignore = 0;
};

// An expression shown at every stop (`display`).
struct Display {
    int number;
    Expression expr;
};

// How the machine is to run after a command.
enum class RunKind : uint8_t {
    kContinue,  // to a breakpoint, a watchpoint, a stop or the end
    kStep,      // `count` instructions, each printed
    kNext,      // one instruction; a CALL, RST or repeating block instruction to its end
    kFinish,    // until a return pops above the SP at the start
    kUntil,     // until PC = address
};

struct RunRequest {
    RunKind kind = RunKind::kContinue;
    uint64_t count = 1;
    uint16_t address = 0;
};

// kMoved: the machine now stands at another moment of the run (a reverse command); the session
// reports it as a stop, with monitor.moved_why.
// kRestart: the machine is to start again from the run's beginning (`run`).
enum class MonitorAction : uint8_t { kPrompt, kRun, kQuit, kMoved, kRestart };

// What an empty line does: step, next and continue run again as typed; x and dis go on where
// they left off. Any other command, or an error, leaves nothing to repeat.
struct RepeatLine {
    enum class Kind : uint8_t { kNone, kLine, kDump, kWordDump, kDisassembly } kind = Kind::kNone;
    std::string line;      // kLine: the command as typed
    uint32_t address = 0;  // the dumps, kDisassembly: where the next one starts (10000: past ffff)
    uint32_t count = 0;    // bytes or words of a dump, instructions of a disassembly
};

struct MonitorState {
    SymbolTable symbols;
    std::vector<Breakpoint> breakpoints;
    std::vector<Watchpoint> watchpoints;
    int next_number = 1;  // breakpoints and watchpoints share their numbers

    // 1 where an enabled breakpoint is (the list says which), else 0; rebuilt whenever the
    // list changes. The loop's stop map while the machine runs fast.
    uint8_t break_at[0x10000];

    std::vector<Display> displays;  // in the order made
    int next_display = 1;

    RunRequest request;   // the run the last command asked for
    RepeatLine repeat;    // what an empty line does now
    bool loaded = false;  // `load` put a snapshot in the machine: the run starts over from it
    std::string moved_why;  // after kMoved: why the machine stands where it does

    // Why `save FILE` may not write there ("" when it may): the command line refuses a file of
    // the run (an image, a key file, the log, ...) as any output, and so does save.
    std::function<std::string(const std::string&)> save_refusal;
};

inline MonitorState monitor;

// Clear breakpoints, watchpoints and history (symbols stay).
void monitor_reset();

// Carry out one line; output, errors included, is appended to `out`, each line ended by '\n'.
// An error prints one line naming what is wrong and never runs the machine.
MonitorAction monitor_command(std::string_view line, std::string& out);

// Tab completion of the word that ends `typed` (the line up to the cursor): a command name
// for the first word, a file name after save and load, else a symbol. The candidates go into
// `candidates`, sorted, a folder's name ending in '/'; the result is where that word starts.
std::size_t monitor_complete(std::string_view typed, std::vector<std::string>& candidates);

// Set a breakpoint from `ADDR [if COND]` as `break` (or, temporary, `tbreak`) does; empty on
// success, else the error.
std::string monitor_add_breakpoint(std::string_view breakpoint_text, std::string& out,
                                   bool temporary = false);

// The breakpoints at `pc` that stop the machine now: each enabled one whose condition holds
// counts a hit, and stops it unless it is still ignoring. `why` names those that stop
// ("breakpoint 1", "tbreak 2, breakpoint 3"); a tbreak among them is deleted. False, and
// `why` as it was, when none stops.
bool monitor_breakpoints_stop(uint16_t pc, std::string& why);

// A watchpoint met by an access: true when it stops the machine (a hit counted; an ignored
// hit is counted and passed over). Disabled ones never stop.
bool monitor_watchpoint_stops(Watchpoint& w);

// Every display's line ("1: [cur_col] = 0x02 2"), as a stop shows them.
void show_displays(std::string& out);

// A value as print shows it: hex, decimal, the nearest symbol and the character
// ("0x6002 24578 (cur_col+1)", "0x41 65 'A'").
std::string value_text(uint32_t value);

// ---------------------------------------------------------------- views (views.cpp)
void show_registers(std::string& out);
void show_memory_dump(uint16_t address, uint32_t length, std::string& out);
// `count` little-endian words from `address`, 8 a line after the line's address.
void show_word_dump(uint16_t address, uint32_t count, std::string& out);
// `count` instructions from `address`, as the trace writes them, with labels.
void show_disassembly(uint16_t address, uint32_t count, std::string& out);
void show_bindings(std::string& out);
void show_hardware(std::string& out);
void show_history(uint32_t count, std::string& out);
// At a stop: the pass about to run marked with where the newest run's last instruction was, as
// its code stands now, so that `history` tells when that code is changed before it is shown,
// as the processor's marks tell it of the runs before. Nothing when that pass is marked.
void history_seal();

// The instruction at `pc` as the trace writes it ("0123\tld a,01"), with its label after a tab
// when one is near; no line end.
std::string instruction_text(uint16_t pc);
// The same without the label after it: the instruction alone, as a stop line names one.
std::string instruction_alone(uint16_t pc);
// Bytes the instruction at `pc` takes.
uint16_t instruction_length(uint16_t pc);
// "draw_banner" or "draw_banner+3" when a symbol is near, else empty.
std::string label_of(uint16_t address);
// What memory is at `address` as it is bound now: "RAM", "ROM", "bank2" or "unbound".
const char* memory_kind_at(uint16_t address);
// "c6fe (draw_banner)", or "c6fe" when no symbol is near.
std::string address_with_label(uint16_t address);
// "c6fe": an address as every output writes it, four lowercase hex digits.
std::string hex_address(uint16_t address);

// ---------------------------------------------------------------- the call stack (frames.cpp)
MonitorAction cmd_backtrace(std::string_view args, std::string& out);
MonitorAction cmd_frame(std::string_view args, std::string& out);
MonitorAction cmd_up(std::string_view args, std::string& out);
MonitorAction cmd_down(std::string_view args, std::string& out);
// The selected frame's PC and SP (frame, up, down): at #0 the machine's own, else the call
// site's address and the SP just above the frame's return address. x and dis start there.
uint16_t frame_pc();
uint16_t frame_sp();
// Every stop and every run selects #0 again.
void frame_select_innermost();
