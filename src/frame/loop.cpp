// loop.cpp: the execution loop and the keyboard hand-over.
//
// One pass is one Z80 instruction: trace hook, fetch, the two intercepts, the periodic redraw,
// dispatch, and the end of the instruction (index undo, clock, interrupt). Time inside the
// machine is counted in these passes, never in host time.
#include <csignal>

#include "cpu/alu.h"
#include "cpu/cpu.h"
#include "display/screen.h"
#include "frame/machine.h"
#include "frame/seam.h"
#include "hardware/clock.h"
#include "memory/memory.h"
#include "trace/trace.h"

namespace {

volatile std::sig_atomic_t stop_signal = 0;

// What the ROM's key-reading routine hands back for an ordinary key.
uint8_t ordinary_key(int code) {
    if (code == kKeyTab) return 0xE2;
    if (code == kKeyEnter) return 0xE1;
    return static_cast<uint8_t>(code);
}

// Extended keys by scan code: the Z88 code, or one of the marks below. A scan code with no
// entry here gives kNoKey.
constexpr int kNoKey = -1;      // A keeps its value
constexpr int kTraceOn = -2;    // F7
constexpr int kTraceOff = -3;   // F8
constexpr int kEnd = -4;        // End

struct ExtendedKey {
    uint8_t scan;
    int key;
};
constexpr ExtendedKey kExtendedKeys[] = {
    {kScanF1, 0xC8},        {kScanF2, 0xB8},        {kScanF3, 0xE6},   {kScanF4, 0xE5},
    {kScanF5, 0xE7},        {kScanF6, 0x00},        {kScanF7, kTraceOn}, {kScanF8, kTraceOff},
    {kScanUp, 0xFF},        {kScanLeft, 0xFC},      {kScanRight, 0xFD}, {kScanEnd, kEnd},
    {kScanDown, 0xFE},      {kScanIns, 0xE0},       {kScanDel, 0xE3},
};

int extended_key(int scan) {
    for (const ExtendedKey& k : kExtendedKeys)
        if (k.scan == scan) return k.key;
    return kNoKey;
}

}  // namespace

void machine_request_stop(int signal_number) { stop_signal = signal_number; }

namespace {

// A stop asked for by a signal ends the run with 128 + its number, whatever the key read then
// made of it (the window turns the signal into a quit, which the hand-over reads as End).
RunResult ended_by_key() {
    if (stop_signal != 0) return {RunEnd::kSignal, 128 + stop_signal};
    return {RunEnd::kEndKey, 0};
}

}  // namespace

bool key_handover() {
    RegisterFile& r = emu.cpu;
    trace_key_wait(r.PC);
    render_screen(emu.frame.captured_screen_base, emu.frame.captured_screen_bank);
    r.PC = static_cast<uint16_t>(r.PC + 2);  // past the call's operand: nothing is pushed
    flags_logic(reg::a());                   // the flags describe A before the key arrives

    platform->gotoxy(1, 10);
    platform->write_text("Awaiting input...");
    platform->present();
    const int code = platform->wait_key(emu.frame.pass_count);
    platform->gotoxy(1, 10);
    platform->write_text("Busy              ");
    if (code < 0) return false;  // no key can come: the run ends as with End

    if (code != 0) {
        reg::a() = ordinary_key(code);
        return true;
    }
    const int scan = platform->wait_key(emu.frame.pass_count);
    if (scan < 0) return false;
    const int key = extended_key(scan);
    switch (key) {
    case kNoKey: break;
    case kEnd: return false;
    case kTraceOn:
        emu.trace.trace_on = true;
        reg::a() = 0;
        break;
    case kTraceOff:
        emu.trace.trace_on = false;
        reg::a() = 0;
        break;
    default: reg::a() = static_cast<uint8_t>(key); break;
    }
    return true;
}

RunResult run_loop(uint64_t max_passes) {
    RegisterFile& r = emu.cpu;
    FrameState& frame = emu.frame;
    // Only this loop counts passes; the count is kept here and stored for the platform (which
    // times scripted keys and speaker changes by it) without being read back on every pass.
    uint64_t passes = frame.pass_count;
    uint16_t pc = r.PC;
    for (;;) {
        // 1. Trace hook: the line of the instruction about to run; q or Q ends the run here.
        if (emu.trace.trace_on) [[unlikely]] {
            trace_instruction(pc);
            const int key = platform->poll_key(passes);
            if (key == 'q' || key == 'Q') return {RunEnd::kQuitKey, 0};
        }

        // 2. Fetch. PC travels in `pc` through the pass (cpu.h says why); r.PC is made exact
        // before anything else in the pass looks at it.
        const uint8_t op = cpu_fetch_at(pc);

        // 3. The ROM's key-reading call CALL 0xC4D2 becomes the hand-over; the pass ends.
        if (op == 0xCD) [[unlikely]] {
            if (mem_read_byte(pc) == 0xD2 && mem_read_byte(static_cast<uint16_t>(pc + 1)) == 0xC4) {
                r.PC = pc;
                if (!key_handover()) return ended_by_key();
                pc = r.PC;
                continue;
            }
        }

        // 4. The screen-info call RST 20h, 06 D4: HL and B say where the screen map is.
        if (op == 0xE7) [[unlikely]] {
            if (mem_read_byte(pc) == 0x06 && mem_read_byte(static_cast<uint16_t>(pc + 1)) == 0xD4) {
                frame.captured_screen_base = r.HL;
                frame.captured_screen_bank = reg::b();
            }
        }

        // 5. Every 100000th pass the screen is redrawn, before that pass's instruction.
        if (frame.refresh_count++ == kRefreshPasses) [[unlikely]] {
            render_screen(frame.captured_screen_base, frame.captured_screen_bank);
            frame.refresh_count = 1;
            platform->present();
            if (stop_signal != 0 || platform->quit_requested()) {
                r.PC = static_cast<uint16_t>(pc - 1);  // the instruction does not run
                return ended_by_key();
            }
        }

        // 6. Dispatch, and 7. the end of the instruction.
        pc = cpu_execute(op, pc);
        r.PC = pc;
        clock_advance();
        interrupt_deliver();
        pc = r.PC;

        frame.pass_count = ++passes;
        if (passes >= max_passes) [[unlikely]]
            return {RunEnd::kMaxPasses, 0};
    }
}
