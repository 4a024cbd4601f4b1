// reverse.h: the monitor's way back through the recorded run (frame/timeline.h): back by
// instructions, to the last earlier stop, to the last write of a byte, to any pass held.
//
// Each puts the machine at an earlier moment, exactly as a fresh run would have it there, and
// says why it stands there in `why` (the stop line's start); the history and the call stack are
// those of that moment. On an error nothing moves and the error is the one line returned.
// Finding a stop looks through the keyframes' stretches from the newest back, each run again
// from its keyframe: with the breakpoints' map only, at the speed of a run to a breakpoint,
// and instruction by instruction where watchpoints or writes are looked for.
#pragma once

#include <cstdint>
#include <string>

// Back `count` instructions (passes).
std::string reverse_step(uint64_t count, std::string& why);
// Back one instruction; a CALL, RST or interrupt whose routine returned just now counts as one
// with all it ran.
std::string reverse_next(std::string& why);
// Back to the CALL, RST or interrupt that entered the routine the machine is in.
std::string reverse_finish(std::string& why);
// Back to the latest earlier moment at which a breakpoint (its condition holding) or a
// watchpoint would have stopped the run.
std::string reverse_continue(std::string& why);
// Back to the instruction that last changed one of `length` bytes from `address` (the RAM they
// are now, written through whatever address), before it ran; `why` says what it wrote over
// what. A write of the value already there changes nothing and is passed over.
std::string last_write(uint16_t address, uint32_t length, std::string& why);
// To the first moment of pass `pass`, back or forward within what is held.
std::string go_to_pass(uint64_t pass, std::string& why);
// `info time`: the pass now, the range held, the ring's memory.
void show_time(std::string& out);

// Asked between stretches while reverse-continue and last-write look back: true gives the look
// up (the session's Ctrl+C), the machine back where it stood. Null: never.
extern bool (*reverse_interrupted)();
