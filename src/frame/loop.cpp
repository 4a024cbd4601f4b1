// loop.cpp: the execution loop in slices, the key hand-over, and the loop's driver.
//
// One pass is one Z80 instruction: trace hook, fetch, the two intercepts, the periodic redraw,
// dispatch, and the end of the instruction (index undo, clock, interrupt). Time inside the
// machine is counted in these passes, never in host time; a slice ends between two passes.
// Between events the passes run threaded (cpu_run) and are counted afterwards; the pass with
// all its steps, the slow pass, runs at events, while tracing, and where exactness needs it.
#include <csignal>
#include <cstdio>
#include <string>

#include "cpu/alu.h"
#include "cpu/cpu.h"
#include "display/screen.h"
#include "frame/call_stack.h"
#include "frame/machine.h"
#include "frame/pacer.h"
#include "frame/snapshot.h"
#include "frame/timeline.h"
#include "frame/seam.h"
#include "hardware/clock.h"
#include "hardware/ports.h"
#include "memory/memory.h"
#include "trace/trace.h"

namespace {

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

void show_status_line(uint8_t status) {
    if (status == kStatusEmpty) return;
    platform->gotoxy(1, 10);
    // "Busy" is as long as the prompt, which it covers.
    platform->write_text(status == kStatusAwaiting ? "Awaiting input..." : "Busy              ");
}

void machine_request_stop(int signal_number) { loop_host.stop_signal = signal_number; }

PassHook monitor_hook = nullptr;
const uint8_t* monitor_stops = nullptr;

namespace {

SliceResult stop_run(RunResult result) {
    loop_host.stopped = true;
    loop_host.stop = result;
    return {SliceEnd::kStopped, result};
}

// A stop asked for by a signal ends the run with 128 + its number, whatever the key read then
// made of it (the window turns the signal into a quit, which the key hand-over reads as End).
RunResult ended_by_key() {
    if (loop_host.stop_signal != 0) return {RunEnd::kSignal, 128 + loop_host.stop_signal};
    return {RunEnd::kEndKey, 0};
}

// The key hand-over's second half, once the key is known; `code` is the first code read, or the
// scan code after a 0.
void take_key(int code, bool extended) {
    if (!extended) {
        reg::a() = ordinary_key(code);
        return;
    }
    const int key = extended_key(code);
    switch (key) {
    case kNoKey: break;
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
}

}  // namespace

void loop_start() {
    loop_host.stopped = false;
    loop_host.stop = {};
}

void key_handover() {
    RegisterFile& r = emu.cpu;
    trace_key_wait(r.PC);
    render_screen(emu.frame.captured_screen_base, emu.frame.captured_screen_bank);
    r.PC = static_cast<uint16_t>(r.PC + 2);  // past the call's operand: nothing is pushed
    flags_logic(reg::a());                   // the flags describe A before the key arrives

    show_status_line(kStatusAwaiting);
    emu.frame.status_line = kStatusAwaiting;
    machine_present();
    emu.frame.key_wait = kKeyWaitCode;
}

void machine_key(int code) {
    FrameState& frame = emu.frame;
    if (code == kKeyNotYet) return;
    if (frame.key_wait == kKeyWaitCode) {
        show_status_line(kStatusBusy);
        frame.status_line = kStatusBusy;
        if (code < 0) {  // no key can come: the run ends as with End
            stop_run(ended_by_key());
        } else if (code == 0) {
            frame.key_wait = kKeyWaitScanCode;
        } else {
            frame.key_wait = kKeyWaitNone;
            take_key(code, false);
        }
    } else if (frame.key_wait == kKeyWaitScanCode) {
        // End, or no second code: the machine is left at the start of the same key read.
        frame.key_wait = kKeyWaitCode;
        if (code < 0 || extended_key(code) == kEnd) {
            stop_run(ended_by_key());
            return;
        }
        frame.key_wait = kKeyWaitNone;
        take_key(code, true);
    }
}

namespace {

// The two byte patterns the machine handles itself, at the fetch of an unprefixed opcode (pc
// is past it): CALL 0xC4D2, the ROM's key read, and RST 20h 06 D4, the screen-info call.
bool is_key_read_call(uint16_t pc) {
    return mem_read_byte(pc) == 0xD2 && mem_read_byte(static_cast<uint16_t>(pc + 1)) == 0xC4;
}

// HL and B say where the screen map is, for every drawing from now on. HL is the register
// itself, not what hl_ref designates.
void screen_info_call(uint16_t pc) {
    if (mem_read_byte(pc) == 0x06 && mem_read_byte(static_cast<uint16_t>(pc + 1)) == 0xD4) {
        emu.frame.captured_screen_base = emu.cpu.HL;
        emu.frame.captured_screen_bank = reg::b();
    }
}

// ---------------------------------------------------------------- the machine's dispatch
// Threaded stretches run through the processor's dispatch with these entries in it. What a
// stretch cannot do exactly, it hands over to the slow pass: the key-read call, and every
// output to the control register: its speaker change is noted with the pass count, which only
// the slow pass keeps exact, and its hold bit decides whether passes count toward
// the next tick, which bounds the stretch.
constexpr uint8_t kControlPort = 0xB0;

// Each entry goes on to the processor's own, of the set under it: the plain one, or the
// stopping one while the monitor's stop map is in use. An entry's pc is 32 bits wide; taken
// as a uint16_t it is the Z80's PC (run.h).
template <bool stopping>
[[gnu::always_inline]] inline ChainEntry own(uint8_t op) {
    if constexpr (stopping) return chain_stopping_entries[op];
    return chain_entries[op];
}

// The ports whose outputs bind memory: the control register (its low-area bit) and the four
// segment registers. A stopping run hands every output to them over, for its entries to be
// found again for the memory bound after it.
constexpr bool binds_memory(uint8_t port) { return port == kControlPort || (port & 0xFC) == 0xD0; }

template <bool stopping>
int64_t key_read_entry(uint32_t pc, int64_t left) {
    if (is_key_read_call(static_cast<uint16_t>(pc))) return chain_hand_over(pc, left);
    return own<stopping>(0xCD)(pc, left);
}

template <bool stopping>
int64_t screen_info_entry(uint32_t pc, int64_t left) {
    screen_info_call(static_cast<uint16_t>(pc));
    return own<stopping>(0xE7)(pc, left);
}

template <bool stopping>
int64_t out_n_a_entry(uint32_t pc, int64_t left) {
    const uint8_t port = mem_read_byte(static_cast<uint16_t>(pc));
    if (stopping ? binds_memory(port) : port == kControlPort) return chain_hand_over(pc, left);
    return own<stopping>(0xD3)(pc, left);
}

// Every output of the ED group goes to the port in BC, whose low byte selects it.
template <bool stopping>
int64_t ed_entry(uint32_t pc, int64_t left) {
    if (stopping ? binds_memory(reg::c()) : reg::c() == kControlPort) return chain_hand_over(pc, left);
    return own<stopping>(0xED)(pc, left);
}

template <bool stopping>
void install_machine_entries() {
    chain_install(0xCD, key_read_entry<stopping>);
    chain_install(0xE7, screen_info_entry<stopping>);
    chain_install(0xD3, out_n_a_entry<stopping>);
    chain_install(0xED, ed_entry<stopping>);
}

// The entries stand in the dispatch for the length of a slice and only then, so a tool or a
// test that runs cpu_run on its own meets the processor's table. With the monitor's stop map
// the processor's stopping entries are under them, found again before each stretch: they mark
// the flow for the monitor's history, and those that must look at the map do so before their
// instruction.
struct MachineDispatch {
    explicit MachineDispatch(const uint8_t* stops) {
        if (stops != nullptr) {
            chain_stops(stops);
            install_machine_entries<true>();
        } else {
            install_machine_entries<false>();
        }
    }
    ~MachineDispatch() { chain_restore(); }
    MachineDispatch(const MachineDispatch&) = delete;
    MachineDispatch& operator=(const MachineDispatch&) = delete;
};

// A repeating block instruction is one pass for the machine, but its rounds bring the next
// host check nearer (never the redraw, which counts passes only).
void count_block_rounds(uint64_t passes, uint64_t& check_at) {
    uint32_t& rounds = emu_host.run.block_rounds;
    const uint64_t left = check_at - passes;
    check_at -= rounds < left ? rounds : left;
    rounds = 0;
}

// The end of a pass: an interrupt the hardware requests, when IFF1 lets it in; while the
// monitor runs the machine, a mark for the call stack (the interrupt's own), of `pass`, the
// pass it goes on with.
[[gnu::always_inline]] inline void deliver_interrupt(uint64_t pass, bool marking) {
    if (interrupt_requested() && emu.cpu.IFF1) [[unlikely]] {
        const uint16_t came_in = cpu_interrupt();
        if (marking) flow_note(pass, came_in, emu.cpu.PC, emu.cpu.SP, Transfer::kInterrupt);
    }
}

// The slice itself; run_slice gives its output to the platform once it ends.
SliceResult run_passes(const SliceLimits& limits) {
    if (loop_host.stopped) return {SliceEnd::kStopped, loop_host.stop};
    RegisterFile& r = emu.cpu;
    FrameState& frame = emu.frame;
    if (frame.key_wait != kKeyWaitNone) return {SliceEnd::kKeyWait, {}};

    // The monitor's hook alone is looked at before every pass; otherwise the host checks come
    // every kHostCheckPasses passes (or block rounds), folded into the one comparison with the
    // slice's limit. With its stop map, the hook is asked only where the map says.
    const PassHook hook = monitor_hook;
    const uint8_t* const stops = hook != nullptr ? monitor_stops : nullptr;
    const PassHook every_pass = stops == nullptr ? hook : nullptr;
    // While the monitor runs the machine (either way), every pass is in the flow record, and
    // the call stack follows it between stretches, before the record could go round.
    const bool marking = hook != nullptr;
    const MachineDispatch dispatch(stops);
    const uint64_t check_every = every_pass != nullptr ? 1 : kHostCheckPasses;
    const bool has_deadline = limits.deadline != HostClock::time_point::max();

    // Only this loop counts passes; the count is kept here and stored for the platform (which
    // times scripted keys and speaker changes by it).
    uint64_t passes = frame.pass_count;
    uint64_t check_at = passes;  // a host check before the first pass
    uint16_t pc = r.PC;
    for (;;) {
        // Between two passes, now and then: the slice's limits, a stop, the monitor.
        if (passes >= check_at) [[unlikely]] {
            r.PC = pc;
            if (loop_host.stop_signal != 0) return stop_run(ended_by_key());
            if (passes >= limits.until_pass) return {SliceEnd::kPassLimit, {}};
            if (has_deadline && HostClock::now() >= limits.deadline)
                return {SliceEnd::kDeadline, {}};
            if (marking) call_stack_follow();
            if (every_pass != nullptr && every_pass(pc)) return {SliceEnd::kBreak, {}};
            check_at = passes + check_every < limits.until_pass ? passes + check_every
                                                                : limits.until_pass;
        }

        // Threaded: with the trace off and no monitor, the passes up to the next event (the
        // redraw's pass, the tick's pass, the next host check) run as one stretch, and the
        // counters are advanced by the count. Nothing in between looks at them: the stretch
        // hands the instructions that would back to the slow pass below, and stops where an
        // interrupt could be let in, which is then delivered as the end of that pass.
        if (!emu.trace.trace_on && every_pass == nullptr && !(interrupt_requested() && r.IFF1)) {
            uint64_t stretch = check_at - passes;
            const uint64_t before_redraw = kRefreshPasses - frame.refresh_count;
            if (before_redraw < stretch) stretch = before_redraw;
            const uint64_t before_tick = clock_passes_before_tick();
            if (before_tick < stretch) stretch = before_tick;
            if (stretch != 0) {
                r.PC = pc;
                if (stops != nullptr) {
                    flow_mark(passes, pc);
                    chain_stops_refresh();
                }
                const uint64_t ran = cpu_run(stretch, passes);
                passes += ran;
                frame.pass_count = passes;
                frame.refresh_count += static_cast<uint32_t>(ran);
                clock_advance_within_tick(ran);
                if (emu_host.run.block_rounds != 0) count_block_rounds(passes, check_at);
                deliver_interrupt(passes, marking);
                pc = r.PC;
                if (ran == stretch) continue;  // the event's pass is next
                // Stopped early: an interrupt let in, or an instruction handed over. Either
                // way the next pass is a slow one.
            }
        }

        // The slow pass, at events, while tracing, and for what a stretch hands over.
        // The monitor's stops: with the stop map, the hook is asked only where the map says.
        if (stops != nullptr && stops[pc] != 0) [[unlikely]] {
            r.PC = pc;
            if (hook(pc)) return {SliceEnd::kBreak, {}};
        }

        // 1. Trace hook: the line of the instruction about to run; q or Q ends the run here.
        if (emu.trace.trace_on) [[unlikely]] {
            trace_instruction(pc);
            const int key = platform->poll_key(passes);
            if (key == 'q' || key == 'Q') {
                r.PC = pc;
                return stop_run({RunEnd::kQuitKey, 0});
            }
        }

        // 2. Fetch. PC travels in `pc` through the pass (cpu.h says why); r.PC is made exact
        // before anything else in the pass looks at it.
        const uint8_t op = cpu_fetch_at(pc);

        // 3. The ROM's key-reading call CALL 0xC4D2 becomes the key hand-over: the pass ends, and
        // the slice with it, waiting for the key.
        if (op == 0xCD && is_key_read_call(pc)) {
            r.PC = pc;
            key_handover();
            return {SliceEnd::kKeyWait, {}};
        }

        // The monitor's history: the pass runs here (a key read is not a pass).
        if (marking) flow_mark(passes, static_cast<uint16_t>(pc - 1));

        // 4. The screen-info call RST 20h, 06 D4: HL and B say where the screen map is.
        if (op == 0xE7) screen_info_call(pc);

        // 5. Every 100000th pass the screen is redrawn, before that pass's instruction.
        if (frame.refresh_count++ == kRefreshPasses) {
            render_screen(frame.captured_screen_base, frame.captured_screen_bank);
            frame.refresh_count = 1;
            machine_present();
        }

        // 6. Dispatch, and 7. the end of the instruction. For the monitor, a call, RST or
        // return taken is marked as the stopping runs mark it.
        const auto at = static_cast<uint16_t>(pc - 1);
        const uint16_t sp_before = r.SP;
        pc = cpu_execute(op, pc);
        r.PC = pc;
        if (marking) [[unlikely]] {
            const Transfer transfer = flow_transfer_made(op, at, sp_before);
            if (transfer != Transfer::kOther) flow_note(passes + 1, at, pc, r.SP, transfer);
        }
        if (emu_host.run.block_rounds != 0) count_block_rounds(passes, check_at);
        clock_advance();
        deliver_interrupt(passes + 1, marking);
        pc = r.PC;

        frame.pass_count = ++passes;
        // A speaker switched on and off at every pass: its changes go to the platform before
        // their list runs out of room.
        if (speaker_events_crowded()) [[unlikely]] machine_output();
    }
}

}  // namespace

SliceResult run_slice(const SliceLimits& limits) {
    SliceLimits cut = limits;
    if (timeline_active) timeline_slice_begin(cut);  // a keyframe due, the limit cut to it
    const SliceResult result = run_passes(cut);
    if (monitor_hook != nullptr) call_stack_follow();
    machine_output();
    if (timeline_active) timeline_slice_end();
    return result;
}

void take_asked_snapshots() {
    while (platform->snapshot_requested()) {
        std::string path, error;
        if (snapshot_save_numbered("", path, error)) {
            platform->set_title("Korvalt - saved " + path);
        } else {
            std::fprintf(stderr, "korvalt: %s\n", error.c_str());
            platform->set_title("Korvalt - snapshot not saved");
        }
    }
}

RunResult run_loop(uint64_t max_passes, const LoopOptions& options) {
    const bool timed = options.slice_time.count() > 0;
    const HostTimer& timer = options.timer != nullptr ? *options.timer : kHostTimer;
    Pacer pacer;
    const bool paced = timed && options.speed > 0;
    pacer_start(pacer, paced ? options.speed : 0, timer.now(), emu.frame.pass_count);
    platform->set_speed(paced ? options.speed : 0);
    bool was_paused = false;
    for (;;) {
        const HostClock::time_point now = timer.now();
        SliceLimits limits;
        limits.until_pass = max_passes;
        if (timed && options.timer == nullptr) limits.deadline = now + options.slice_time;

        // Paused: the machine stands still, the window goes on answering, sleeping on its
        // events between looks.
        if (timed && platform->paused()) {
            if (!was_paused) {
                platform->set_title("Korvalt - paused");
                (void)pacer_hold(pacer, now, emu.frame.pass_count);
            }
            was_paused = true;
            machine_present();
            if (platform->quit_requested()) return stop_run(ended_by_key()).stop;
            take_asked_snapshots();
            platform->idle(static_cast<int>(options.slice_time.count()));
            continue;
        }
        if (was_paused) {
            was_paused = false;
            pacer_restart(pacer, now, emu.frame.pass_count);
        }

        if (paced) {
            const uint64_t due = pacer_slice_end(pacer, now, emu.frame.pass_count, options.slice_time);
            if (due < limits.until_pass) limits.until_pass = due;
        }

        const SliceResult slice = run_slice(limits);
        switch (slice.end) {
        case SliceEnd::kStopped: return slice.stop;
        case SliceEnd::kKeyWait: {
            if (pacer_hold(pacer, timer.now(), emu.frame.pass_count))
                platform->set_title(speed_title(pacer));
            const int code = platform->wait_key(emu.frame.pass_count);
            if (code == kKeyNotYet) {
                take_asked_snapshots();
                continue;
            }
            machine_key(code);
            // The user's time is not the machine's: pacing starts afresh.
            pacer_restart(pacer, timer.now(), emu.frame.pass_count);
            continue;
        }
        case SliceEnd::kPassLimit:
            if (emu.frame.pass_count >= max_passes) return {RunEnd::kMaxPasses, 0};
            // Ahead of the host's time: sleep until the machine's count falls due.
            if (paced) timer.sleep_until(pacer_time_of(pacer, emu.frame.pass_count));
            break;
        case SliceEnd::kDeadline:
        case SliceEnd::kBreak:  // no monitor here: run on
            break;
        }
        if (timed) {
            machine_present();
            if (platform->quit_requested()) return stop_run(ended_by_key()).stop;
            take_asked_snapshots();
            if (pacer_measure(pacer, timer.now(), emu.frame.pass_count))
                platform->set_title(speed_title(pacer));
        }
    }
}
