// reverse.cpp: the reverse commands (reverse.h) on the recorded run (frame/timeline.h).
#include "monitor/reverse.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "cpu/cpu.h"
#include "frame/call_stack.h"
#include "frame/timeline.h"
#include "memory/memory.h"
#include "monitor/accesses.h"
#include "monitor/monitor.h"

namespace {

// Where a write to `address` lands in InternalRam, as memory is bound now; false when it lands
// elsewhere (the ROM's writes go to a page that takes them).
bool ram_offset(uint16_t address, uint32_t& offset) {
    const auto target = reinterpret_cast<uintptr_t>(write_at(address));
    const auto ram = reinterpret_cast<uintptr_t>(emu.mem.InternalRam);
    if (target - ram >= kInternalRamSize) return false;
    offset = static_cast<uint32_t>(target - ram);
    return true;
}

// ---------------------------------------------------------------- looking through the run
// What a scan looks for, and the latest it found before `before_pass`.
struct Scan {
    bool breakpoints = false;
    bool watches = false;
    bool writes = false;         // to the RAM offsets [ram_first, ram_first + ram_count)
    uint32_t ram_first = 0;
    uint32_t ram_count = 0;
    uint64_t before_pass = 0;    // stops at this pass or later do not count

    bool found = false;
    uint64_t stop_pass = 0;      // the moment it would have stopped at (a write: its writer's)
    std::string why;             // a breakpoint's reason; the rest is made once it is known
    int watch = -1;              // a watchpoint's index in monitor.watchpoints
    bool watch_write = false;
    uint16_t at = 0;             // the address met
    uint16_t writer = 0;         // the instruction that met it
    bool by_interrupt = false;   // a write: the push of the interrupt accepted after it
    bool interrupted = false;    // the look was given up (Ctrl+C)
};
Scan scan;

// The instruction about to run, as the step hook saw it before it ran.
struct Before {
    bool valid = false;
    uint64_t pass = 0;
    uint16_t pc = 0;
    uint8_t bytes[4] = {};
    RegisterFile cpu{};
    uint8_t ram[0x100] = {};  // last-write's bytes (scan.ram_first on), as they were
};
Before before;

// An enabled breakpoint at `pc` whose condition holds now: the first of them, or null.
const Breakpoint* breakpoint_here(uint16_t pc) {
    for (const Breakpoint& b : monitor.breakpoints)
        if (b.address == pc && b.enabled && condition_holds(b.condition)) return &b;
    return nullptr;
}

void found(uint64_t pass) {
    scan.found = true;
    scan.stop_pass = pass;
}

void look_for_breakpoint(uint16_t pc) {
    const uint64_t pass = emu.frame.pass_count;
    if (pass >= scan.before_pass || monitor.break_at[pc] == 0) return;
    if (const Breakpoint* b = breakpoint_here(pc)) {
        found(pass);
        scan.why = "breakpoint " + std::to_string(b->number);
        scan.watch = -1;
    }
}

// The instruction before (it ran, in the pass before this one): what it read and wrote.
void look_at_accesses() {
    const uint64_t pass = emu.frame.pass_count;
    if (!before.valid || before.pass + 1 != pass) return;  // a key read is no pass
    const AccessList list = instruction_accesses(before.bytes, before.cpu, emu.cpu);
    for (int i = 0; i < list.count; ++i) {
        const MemoryAccess& a = list.access[i];
        if (scan.writes && a.write && before.pass < scan.before_pass) {
            for (uint32_t n = 0; n < a.count; ++n) {
                const auto address = static_cast<uint16_t>(a.first + a.step * static_cast<int32_t>(n));
                uint32_t offset = 0;
                if (!ram_offset(address, offset) || offset - scan.ram_first >= scan.ram_count) continue;
                // Only a write that changed the byte: one of the value already there leaves
                // nothing to find (and nothing a keyframe could tell from the last).
                if (emu.mem.InternalRam[offset] == before.ram[offset - scan.ram_first]) continue;
                found(before.pass);
                scan.at = address;
                scan.writer = before.pc;
                // The push of an interrupt accepted after the instruction comes last (accesses.h).
                scan.by_interrupt = i == list.count - 1 && emu.cpu.PC == 0x0038 &&
                                    before.cpu.IFF1 == 1 && emu.cpu.IFF1 == 0 && before.bytes[0] != 0xF3;
                break;
            }
        }
        if (!scan.watches || pass >= scan.before_pass) continue;
        for (std::size_t w = 0; w < monitor.watchpoints.size(); ++w) {
            const Watchpoint& watch = monitor.watchpoints[w];
            if (!watch.enabled || !(a.write ? watch.on_write : watch.on_read)) continue;
            uint16_t hit = 0;
            if (!access_meets(a, watch.address, watch.length, hit)) continue;
            if (!condition_holds(watch.condition)) continue;  // as the watch would have stopped
            found(pass);
            scan.watch = static_cast<int>(w);
            scan.watch_write = a.write;
            scan.at = hit;
            scan.writer = before.pc;
            break;
        }
    }
}

// Before every pass: the last one's accesses, a breakpoint here, and this one's bytes.
bool step_hook(uint16_t pc) {
    look_at_accesses();
    if (scan.breakpoints) look_for_breakpoint(pc);
    before.valid = true;
    before.pass = emu.frame.pass_count;
    before.pc = pc;
    for (int i = 0; i < 4; ++i) before.bytes[i] = mem_read_byte(static_cast<uint16_t>(pc + i));
    before.cpu = emu.cpu;
    if (scan.writes) std::memcpy(before.ram, emu.mem.InternalRam + scan.ram_first, scan.ram_count);
    return false;
}

// Only where the breakpoints' map says.
bool break_hook(uint16_t pc) {
    look_for_breakpoint(pc);
    return false;
}

// Look through the run held from the newest keyframe back, a keyframe's stretch at a time,
// for the latest moment before `before_pass`; `changed(j)` says whether stretch j (from
// keyframe j to the next, or to the frontier) can hold what is looked for at all. The machine
// stands wherever the last stretch ended.
template <typename MayHold>
bool look_back(uint64_t before_pass, MayHold may_hold) {
    scan.found = false;
    scan.before_pass = before_pass;
    const std::vector<uint64_t> keyframes = timeline_keyframe_passes();
    const bool stepwise = scan.watches || scan.writes;
    const PassHook saved_hook = monitor_hook;
    const uint8_t* const saved_stops = monitor_stops;
    monitor_hook = stepwise ? step_hook : break_hook;
    monitor_stops = stepwise ? nullptr : monitor.break_at;
    for (std::size_t j = keyframes.size(); j-- > 0 && !scan.found;) {
        if (reverse_interrupted != nullptr && reverse_interrupted()) {
            scan.interrupted = true;
            break;
        }
        if (keyframes[j] >= before_pass) continue;
        if (!may_hold(j)) continue;
        const uint64_t end = j + 1 < keyframes.size() ? keyframes[j + 1] : before_pass;
        before.valid = false;
        timeline_scan(j, end);
        if (stepwise) look_at_accesses();  // the stretch's last instruction, the hook not asked after it
        before.valid = false;
    }
    monitor_hook = saved_hook;
    monitor_stops = saved_stops;
    return scan.found;
}

std::string nothing_held(const char* command) {
    return std::string(command) + ": the run is not recorded (--rewind-mb 0)";
}

// Given up: the machine back where it stood.
std::string given_up(const char* command, const Moment& start) {
    std::string error;
    timeline_goto_moment(start, error);
    return std::string(command) + ": interrupted; the machine stays at pass " + std::to_string(start.pass);
}

}  // namespace

bool (*reverse_interrupted)() = nullptr;

std::string reverse_step(uint64_t count, std::string& why) {
    if (!timeline_recording()) return nothing_held("reverse-step");
    const uint64_t now = emu.frame.pass_count;
    const TimelineHeld held = timeline_held();
    if (count > now - held.first_pass)
        return "reverse-step: " + std::to_string(count) + " instructions back is before the range held (pass " +
               std::to_string(held.first_pass) + " to " + std::to_string(held.last_pass) + ")";
    std::string error;
    if (!timeline_goto(now - count, error)) return "reverse-step: " + error;
    why = "reverse-step";
    return {};
}

namespace {

// The frame of the routine the machine is in: the newest kept frame that is live (not dropped,
// its return address at or above SP); null when none is.
const CallFrame* innermost_live() {
    for (uint32_t i = call_stack.depth; i-- > 0;) {
        const CallFrame& f = call_stack.frames[i];
        if (!f.dropped && f.sp >= emu.cpu.SP) return &f;
    }
    return nullptr;
}

// To the moment before the CALL, RST or interrupt that made `frame`: its first instruction ran
// in frame.pass; the CALL or RST ran in the pass before, and the interrupt came in after it.
std::string back_to_entry(const CallFrame& frame) {
    if (frame.pass == 0) return "it was entered before the run began";
    std::string error;
    timeline_goto(frame.pass - 1, error);
    return error;
}

}  // namespace

std::string reverse_next(std::string& why) {
    if (!timeline_recording()) return nothing_held("reverse-next");
    const uint32_t depth = call_stack_live_depth(emu.cpu.SP);
    std::string error = reverse_step(1, why);
    if (!error.empty()) return "reverse-next" + error.substr(error.find(':'));
    // Back inside a routine that returned just now: back to its CALL, at this level again.
    if (call_stack_live_depth(emu.cpu.SP) > depth) {
        if (const CallFrame* frame = innermost_live()) {
            error = back_to_entry(*frame);
            if (!error.empty()) return "reverse-next: " + error;
        }
    }
    why = "reverse-next";
    return {};
}

std::string reverse_finish(std::string& why) {
    if (!timeline_recording()) return nothing_held("reverse-finish");
    const CallFrame* frame = innermost_live();
    if (frame == nullptr)
        return "reverse-finish: no call is known to have entered the code here (calls are known from pass " +
               std::to_string(call_stack.known_from) + ")";
    const std::string error = back_to_entry(*frame);
    if (!error.empty()) return "reverse-finish: " + error;
    why = "reverse-finish";
    return {};
}

std::string reverse_continue(std::string& why) {
    if (!timeline_recording()) return nothing_held("reverse-continue");
    if (monitor.breakpoints.empty() && monitor.watchpoints.empty())
        return "reverse-continue: no breakpoints or watchpoints to stop at";
    const Moment start = timeline_now();
    scan = {};
    scan.breakpoints = !monitor.breakpoints.empty();
    scan.watches = !monitor.watchpoints.empty();
    std::string error;
    if (!look_back(start.pass, [](std::size_t) { return true; })) {
        if (scan.interrupted) return given_up("reverse-continue", start);
        timeline_goto_moment(start, error);
        const TimelineHeld held = timeline_held();
        return "reverse-continue: no earlier stop in the range held (from pass " +
               std::to_string(held.first_pass) + ")";
    }
    if (scan.watch < 0) {
        if (!timeline_goto(scan.stop_pass, error)) return "reverse-continue: " + error;
        why = scan.why;
        return {};
    }
    // A watchpoint: the byte before the access and after it, and the machine after it, as a
    // watch stops it.
    const Watchpoint& w = monitor.watchpoints[static_cast<std::size_t>(scan.watch)];
    const Scan hit = scan;
    if (!timeline_goto(hit.stop_pass - 1, error)) return "reverse-continue: " + error;
    const uint8_t old_value = mem_read_byte(hit.at);
    const std::string writer = instruction_alone(hit.writer);  // as the watch's stop names it
    if (!timeline_goto(hit.stop_pass, error)) return "reverse-continue: " + error;
    char text[48];
    if (hit.watch_write)
        std::snprintf(text, sizeof text, " wrote %02x over %02x at ", mem_read_byte(hit.at), old_value);
    else
        std::snprintf(text, sizeof text, " read %02x at ", old_value);
    why = "watch " + std::to_string(w.number) + ": " + writer + text + address_with_label(hit.at);
    return {};
}

std::string last_write(uint16_t address, uint32_t length, std::string& why) {
    if (!timeline_recording()) return nothing_held("last-write");
    // The RAM the bytes are now: a write through another binding to the same RAM counts.
    uint32_t offset = 0;
    if (!ram_offset(address, offset) || mem_read_byte(address) != emu.mem.InternalRam[offset])
        return "last-write: " + address_with_label(address) + " is not RAM: nothing writes there";
    for (uint32_t i = 1; i < length; ++i) {
        uint32_t next = 0;
        if (!ram_offset(static_cast<uint16_t>(address + i), next) || next != offset + i)
            return "last-write: the " + std::to_string(length) + " bytes from " + address_with_label(address) +
                   " are not one stretch of RAM";
    }
    const Moment start = timeline_now();
    scan = {};
    scan.writes = true;
    scan.ram_first = offset;
    scan.ram_count = length;
    // A stretch holds a change where a byte differs between its keyframes (or ends at now).
    const std::vector<uint64_t> keyframes = timeline_keyframe_passes();
    auto differs = [&](std::size_t j) {
        if (j + 1 >= keyframes.size() || keyframes[j + 1] >= start.pass) return true;
        for (uint32_t i = 0; i < length; ++i)
            if (timeline_keyframe_ram(j, offset + i) != timeline_keyframe_ram(j + 1, offset + i))
                return true;
        return false;
    };
    std::string error;
    if (!look_back(start.pass, differs)) {
        if (scan.interrupted) return given_up("last-write", start);
        timeline_goto_moment(start, error);
        const TimelineHeld held = timeline_held();
        return "last-write: " + address_with_label(address) + " not changed in the range held (from pass " +
               std::to_string(held.first_pass) + ")";
    }
    const Scan hit = scan;
    if (!timeline_goto(hit.stop_pass + 1, error)) return "last-write: " + error;
    const uint8_t new_value = mem_read_byte(hit.at);
    if (!timeline_goto(hit.stop_pass, error)) return "last-write: " + error;
    char text[64];
    std::snprintf(text, sizeof text, " wrote %02x over %02x at ", new_value, mem_read_byte(hit.at));
    // The machine stands at the writer, which the stop line names after this.
    why = "last-write: " + std::string(hit.by_interrupt ? "the interrupt after this instruction " : "") +
          std::string(text + 1) + address_with_label(hit.at) + " in pass " + std::to_string(hit.stop_pass);
    return {};
}

std::string go_to_pass(uint64_t pass, std::string& why) {
    if (!timeline_recording()) return nothing_held("goto");
    std::string error;
    if (!timeline_goto(pass, error)) return "goto: " + error;
    why = "pass " + std::to_string(pass);
    return {};
}

void show_time(std::string& out) {
    const Moment now = timeline_now();
    if (!timeline_recording()) {
        out += "pass " + std::to_string(now.pass) + "; the run is not recorded (--rewind-mb 0)\n";
        return;
    }
    const TimelineHeld held = timeline_held();
    char memory[96];
    std::snprintf(memory, sizeof memory, "%zu keyframes in %.1f MB of %.0f MB", held.keyframes,
                  static_cast<double>(held.bytes) / (1 << 20),
                  static_cast<double>(held.budget_bytes) / (1 << 20));
    out += "pass " + std::to_string(now.pass) + (timeline_behind() ? " (replaying)" : "") +
           "; held from pass " + std::to_string(held.first_pass) + " to " +
           std::to_string(held.last_pass) + ", " + memory + '\n';
}
