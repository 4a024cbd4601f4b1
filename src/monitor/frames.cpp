// frames.cpp: backtrace, frame, up and down: the call stack the loop follows (frame/call_stack.h)
// as the monitor shows it, and the frame x and dis look at.
#include <cstdio>

#include "frame/call_stack.h"
#include "monitor/monitor.h"
#include "quoted.h"
#include "text.h"

namespace {

// Shared by the commands below. A number past the stack's depth names no frame, so backtrace,
// frame, up and down first put it back to 0.
uint32_t selected = 0;  // #0: the machine as it stands

// Frames as backtrace numbers them: #0 the machine, #1 the newest kept frame, ...
uint32_t outermost() { return call_stack.depth; }

// `number` must be 1 to the depth. The newest frame is stored last: with a depth of 3, #1 is
// frames[2] and #3 is frames[0]. #0 would index one past the newest, so callers treat it apart.
const CallFrame& frame_at(uint32_t number) { return call_stack.frames[call_stack.depth - number]; }

std::string frame_line(uint32_t number) {
    if (number == 0) return std::string("#0 ").append(address_with_label(emu.cpu.PC));
    const CallFrame& f = frame_at(number);
    // Live when kept so and its return address is still at or above SP.
    const bool dropped = f.dropped || f.sp < emu.cpu.SP;
    std::string line = "#";
    line += std::to_string(number);
    line += dropped ? " dropped: " : " ";
    line += address_with_label(f.to);
    line += f.kind == Transfer::kInterrupt ? " interrupt at " : " called from ";
    line += address_with_label(f.from);
    line += ", sp ";
    line += hex_address(f.sp);
    // The count goes only with a frame marked dropped; one that counts as dropped merely because
    // SP has risen above it gets the word alone.
    if (f.dropped && f.also != 0) {
        line += " (and ";
        line += std::to_string(f.also);
        line += " more dropped with it)";
    }
    return line;
}

// A frame number as backtrace writes it (decimal); false with the error in `out`.
bool frame_number(const char* command, std::string_view text, uint32_t& number, std::string& out) {
    // 64 bits wide and tested before each digit, so n is at most FFFFFFFF when it is multiplied
    // and cannot wrap. The test after the loop catches a last digit that goes past 32 bits, as in
    // 4294967296.
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || n > 0xFFFFFFFF) {
            out += std::string(command) + ": not a frame number: " + quoted_name(text) + '\n';
            return false;
        }
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (text.empty() || n > 0xFFFFFFFF) {
        out += std::string(command) + ": not a frame number: " + quoted_name(text) + '\n';
        return false;
    }
    number = static_cast<uint32_t>(n);
    return true;
}

MonitorAction show_selected(std::string& out) {
    out += frame_line(selected) + '\n';
    out += instruction_text(frame_pc()) + '\n';
    return MonitorAction::kPrompt;
}

}  // namespace

uint16_t frame_pc() { return selected == 0 ? emu.cpu.PC : frame_at(selected).from; }

uint16_t frame_sp() {
    // f.sp is where the return address was pushed, so two bytes further is the SP the caller had
    // before the call: 8FFE gives 9000.
    return selected == 0 ? emu.cpu.SP : static_cast<uint16_t>(frame_at(selected).sp + 2);
}

void frame_select_innermost() { selected = 0; }

MonitorAction cmd_backtrace(std::string_view args, std::string& out) {
    if (!args.empty()) {
        out += "backtrace takes no argument\n";
        return MonitorAction::kPrompt;
    }
    if (selected > outermost()) selected = 0;
    // The last number is included, since outermost() is a frame's number: with no calls kept, #0
    // alone is listed.
    for (uint32_t n = 0; n <= outermost(); ++n) out += frame_line(n) + '\n';
    if (call_stack.lost != 0)
        out += "... " + std::to_string(call_stack.lost) + " outer frames not kept (the stack keeps " +
               std::to_string(kCallStackFrames) + ")\n";
    if (call_stack.known_from != 0)
        out += "... calls made before pass " + std::to_string(call_stack.known_from) +
               " are not known\n";
    return MonitorAction::kPrompt;
}

MonitorAction cmd_frame(std::string_view args, std::string& out) {
    if (selected > outermost()) selected = 0;
    if (args.empty()) return show_selected(out);
    uint32_t number = 0;
    if (!frame_number("frame", args, number, out)) return MonitorAction::kPrompt;
    // Tested before `selected` changes, so a wrong number leaves the earlier choice standing.
    if (number > outermost()) {
        out += "frame: no frame #" + std::to_string(number) + " (backtrace shows #0 to #" +
               std::to_string(outermost()) + ")\n";
        return MonitorAction::kPrompt;
    }
    selected = number;
    return show_selected(out);
}

// up and down [N]: N frames outwards or inwards (default 1).
MonitorAction move_frame(const char* command, std::string_view args, bool outwards, std::string& out) {
    if (selected > outermost()) selected = 0;
    uint32_t by = 1;
    if (!args.empty() && !frame_number(command, args, by, out)) return MonitorAction::kPrompt;
    // Compared with what is left rather than by adding first, because selected + by could wrap for
    // a large N. With 3 frames and #1 selected, up 2 reaches #3 and up 3 is refused.
    if (outwards && by > outermost() - selected) {
        out += std::string(command) + ": #" + std::to_string(outermost()) + " is the outermost frame\n";
        return MonitorAction::kPrompt;
    }
    if (!outwards && by > selected) {
        out += std::string(command) + ": #0 is the innermost frame\n";
        return MonitorAction::kPrompt;
    }
    selected = outwards ? selected + by : selected - by;
    return show_selected(out);
}

MonitorAction cmd_up(std::string_view args, std::string& out) { return move_frame("up", args, true, out); }

MonitorAction cmd_down(std::string_view args, std::string& out) {
    return move_frame("down", args, false, out);
}
