// value_ranges.h: the values the machine's fields can hold between two passes, for the fields
// whose type holds more. One list: the snapshot loader refuses a snapshot with a value outside
// it, the monitor's `set` refuses to set one, and so must any other front end that edits the
// machine, so that whatever can be set can be saved and loaded again.
//
// Fields with no entry take every value of their type: the register words and bytes, I and R,
// the opcode being dispatched, the LD A,R generator, C, H and S (a flag is set when non-zero, and
// these keep the masked bit of a wider result), the segment registers (every bank number binds),
// the eight latches of port 0xB1, the captured screen position (the screen map wraps), the trace
// numbering (it wraps by design), and the bytes of memory and of the screen cache. The font
// window (a multiple of 2048) and the timer requests (only from raised flags) are checked beside
// these ranges, in the loader.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "frame/machine.h"
#include "hardware/clock.h"
#include "state.h"

struct ValueRange {
    uint64_t low;
    uint64_t high;
};

template <class T>
constexpr bool in_range(const ValueRange& range, T value) {
    static_assert(std::is_integral_v<T>);
    if constexpr (std::is_signed_v<T>) {
        if (value < 0) return false;
    }
    return static_cast<uint64_t>(value) >= range.low && static_cast<uint64_t>(value) <= range.high;
}

// "0 or 1", "0 to 2": the range as a message gives it, in decimal.
inline std::string range_text(const ValueRange& range) {
    return std::to_string(range.low) + (range.high == range.low + 1 ? " or " : " to ") +
           std::to_string(range.high);
}

namespace value_range {

// ---------------------------------------------------------------- cpu/
constexpr ValueRange kByte{0, 0xFF};            // a byte register: A ... L, IXH ... IYL, I, R, F
constexpr ValueRange kWord{0, 0xFFFF};          // a register pair, IX, IY, SP, PC
constexpr ValueRange kInterruptMode{0, 2};      // IM, as IM 0, IM 1 and IM 2 store it
constexpr ValueRange kInterruptEnable{0, 1};    // IFF1, IFF2
// A flag as F shows it. N, P/V and Z are kept as 0 or 1 (flags_pack shifts them into F as they
// are: P/V = 2 would set bit 3); C, H and S take any value, non-zero being set.
constexpr ValueRange kFlag{0, 1};

// ---------------------------------------------------------------- hardware/
constexpr ValueRange kHardwareSwitch{0, 1};     // clock_hold, speaker_sounding, key_interrupt_status
// timer_status, timer_mask, interrupt_pending: TCK, SEC and MIN only. A higher bit could never
// be acknowledged through port 0xB4: its request would stand for ever.
constexpr ValueRange kTimerBits{0, kTimerTck | kTimerSec | kTimerMin};
constexpr ValueRange kClockStep{0, kPassesPerTick - 1};  // clock_step_count
constexpr ValueRange kClockCounters[5] = {               // ticks, seconds, minutes, 256 and 65536 min
    {0, kTicksPerSecond - 1}, {0, 59}, {0, 255}, {0, 255}, {0, 31}};

// ---------------------------------------------------------------- trace/
constexpr ValueRange kTraceLineLength{0, kTraceLineMax};

// ---------------------------------------------------------------- frame/
constexpr ValueRange kRefreshCount{1, kRefreshPasses};
constexpr ValueRange kKeyWait{kKeyWaitNone, kKeyWaitScanCode};
constexpr ValueRange kStatusLine{kStatusEmpty, kStatusBusy};
// Passes executed since start. 2^62 of them take centuries at the fastest this program runs, so
// no run reaches it; a count near 2^64 would wrap, and with it every count taken from it
// (--max-passes, {After N}): a run from it would end at once or count from 0 again.
constexpr ValueRange kPassCount{0, uint64_t{1} << 62};

}  // namespace value_range
