// views.cpp: what the monitor shows: registers, memory, disassembly, bindings, hardware, history.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "cpu/cpu.h"
#include "cpu/opcode_facts.h"
#include "cpu/registers.h"
#include "hardware/clock.h"
#include "memory/memory.h"
#include "monitor/monitor.h"
#include "trace/trace.h"

namespace {

[[gnu::format(printf, 2, 3)]] void appendf(std::string& out, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0) out.append(line, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1));
}

// The instruction at `pc`, found in the opcode facts (cpu/opcode_facts.h).
DecodedInstruction decoded_at(uint16_t pc, uint8_t bytes[4]) {
    for (int i = 0; i < 4; ++i) bytes[i] = mem_read_byte(static_cast<uint16_t>(pc + i));
    return decode_instruction(bytes);
}

// The address an instruction names, when it names one to a reader: the word of a memory
// operand ((nn)), or the target of a JP, CALL, JR or DJNZ (not an immediate word, which may be
// any number). Its value, and where its "1234h" stands in the trace's line of the instruction,
// which the disassembler's compiled line says (trace.h). False when there is none.
bool address_operand(uint16_t pc, uint16_t& address, std::size_t& text_at) {
    uint8_t bytes[4];
    const DecodedInstruction d = decoded_at(pc, bytes);
    const OpcodeFacts& f = *d.facts;
    const bool memory = f.read.at == MemoryAt::kWord || f.write.at == MemoryAt::kWord;
    const bool branch = f.control == Control::kJump || f.control == Control::kCall;
    if (f.operand == Operand::kWord && (memory || branch)) {
        address = static_cast<uint16_t>(bytes[d.operand_at] | bytes[d.operand_at + 1] << 8);
    } else if (f.operand == Operand::kRelative && branch) {
        address = static_cast<uint16_t>(pc + d.length + static_cast<int8_t>(bytes[d.operand_at]));
    } else {
        return false;
    }
    // The line as the trace picks it: a prefix's sub-table, keyed by the byte after it.
    const Mnemonic& lead = MnemonicTable[kMainTable].entry[bytes[0]];
    const bool prefixed = lead.format == nullptr;
    const MnemonicLine& line =
        MnemonicLines[prefixed ? lead.operand_kind + 1 : kMainTable].entry[prefixed ? bytes[1] : bytes[0]];
    // A word's two digit pairs side by side, then its h (an unused pair lands on the address).
    text_at = line.pair_at[0];
    return text_at >= 5 && line.pair_at[1] == text_at + 2 && text_at + 4 < 5u + line.length &&
           line.text[text_at + 4 - 5] == 'h';
}

const char* bank_kind(const uint8_t* window) {
    const uint8_t* image = emu.mem.MemoryImage;
    const uint8_t* ram = emu.mem.InternalRam;
    if (window == nullptr) return "unbound";
    if (window >= ram && window < ram + kInternalRamSize) return "RAM";
    if (window >= image + 0x20000 && window < image + kMemoryImageSize) return "bank2";
    return "ROM";
}

// Where a window points: "ROM 04000", "bank2 00000" (offset in the file), "RAM 2000".
void describe_window(const uint8_t* window, std::string& out) {
    const uint8_t* image = emu.mem.MemoryImage;
    const uint8_t* ram = emu.mem.InternalRam;
    const char* kind = bank_kind(window);
    if (window == nullptr) {
        out += "unbound (reads 55)";
    } else if (window >= ram && window < ram + kInternalRamSize) {
        appendf(out, "%s %04x", kind, static_cast<unsigned>(window - ram));
    } else if (window >= image + 0x20000) {
        appendf(out, "%s %05x", kind, static_cast<unsigned>(window - image - 0x20000));
    } else {
        appendf(out, "%s %05x", kind, static_cast<unsigned>(window - image));
    }
}

}  // namespace

std::string label_of(uint16_t address) { return symbol_near(monitor.symbols, address); }

const char* memory_kind_at(uint16_t address) {
    return bank_kind(address < 0x2000 ? emu_host.mem.low_window : emu_host.mem.segment_window[address >> 14]);
}

std::string hex_address(uint16_t address) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", address);
    return text;
}

std::string address_with_label(uint16_t address) {
    const std::string label = label_of(address);
    return label.empty() ? hex_address(address) : hex_address(address) + " (" + label + ")";
}

uint16_t instruction_length(uint16_t pc) {
    uint8_t bytes[4];
    return decoded_at(pc, bytes).length;
}

std::string instruction_text(uint16_t pc) {
    char line[kTraceLineMax + 1];
    trace_instruction_line(pc, line);
    std::string text = line;
    // The address an operand names, by its label when one is near: ld a,(cur_col), jp draw_line.
    uint16_t address = 0;
    std::size_t at = 0;
    if (address_operand(pc, address, at)) {
        const std::string there = label_of(address);
        if (!there.empty()) text.replace(at, 5, there);
    }
    const std::string here = label_of(pc);
    if (!here.empty()) text += "\t; " + here;
    return text;
}

std::string instruction_alone(uint16_t pc) {
    std::string text = instruction_text(pc);
    const std::size_t comment = text.find("\t; ");
    if (comment != std::string::npos) text.resize(comment);
    return text;
}

void show_registers(std::string& out) {
    flags_pack();
    const RegisterFile& r = emu.cpu;
    appendf(out, "PC=%04x SP=%04x AF=%04x BC=%04x DE=%04x HL=%04x IX=%04x IY=%04x ", r.PC, r.SP,
            r.AF, r.BC, r.DE, r.HL, r.IX, r.IY);
    appendf(out, "AF'=%04x BC'=%04x DE'=%04x HL'=%04x I=%02x IM=%u IFF1=%u IFF2=%u ", r.AF_alt,
            r.BC_alt, r.DE_alt, r.HL_alt, r.I, r.IM, r.IFF1, r.IFF2);
    const uint8_t f = static_cast<uint8_t>(r.AF);
    static const char kLetters[] = "SZ-H-PNC";
    out += "F=";
    for (int bit = 7; bit >= 0; --bit) {
        const char letter = kLetters[7 - bit];
        out += (letter != '-' && (f & (1u << bit))) ? letter : '-';
    }
    out += '\n';
}

void show_memory_dump(uint16_t address, uint32_t length, std::string& out) {
    for (uint32_t done = 0; done < length; done += 16) {
        const auto at = static_cast<uint16_t>(address + done);
        const uint32_t count = std::min<uint32_t>(16, length - done);
        appendf(out, "%04x ", at);
        std::string ascii;
        for (uint32_t i = 0; i < 16; ++i) {
            if (i == 8) out += ' ';
            if (i >= count) {
                out += "   ";
                continue;
            }
            const uint8_t byte = mem_read_byte(static_cast<uint16_t>(at + i));
            appendf(out, " %02x", byte);
            ascii += (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '.';
        }
        out += "  |" + ascii + "|\n";
    }
}

void show_word_dump(uint16_t address, uint32_t count, std::string& out) {
    for (uint32_t done = 0; done < count; done += 8) {
        const auto at = static_cast<uint16_t>(address + 2 * done);
        appendf(out, "%04x ", at);
        for (uint32_t i = 0; i < 8 && done + i < count; ++i) {
            const auto word_at = static_cast<uint16_t>(at + 2 * i);
            appendf(out, " %04x", mem_read_byte(word_at) | mem_read_byte(static_cast<uint16_t>(word_at + 1)) << 8);
        }
        out += '\n';
    }
}

void show_disassembly(uint16_t address, uint32_t count, std::string& out) {
    for (uint32_t i = 0; i < count; ++i) {
        const std::string here = label_of(address);
        if (!here.empty() && here.find('+') == std::string::npos) out += here + ":\n";
        out += instruction_text(address) + '\n';
        address = static_cast<uint16_t>(address + instruction_length(address));
    }
}

void show_bindings(std::string& out) {
    const SegmentBinding& b = emu.mem.binding;
    out += "0000-1fff low area  ";
    describe_window(emu_host.mem.low_window, out);
    out += b.low_area_writable ? ", writable\n" : ", read only\n";
    static const char* const kRanges[4] = {"2000-3fff", "4000-7fff", "8000-bfff", "c000-ffff"};
    for (int s = 0; s < 4; ++s) {
        appendf(out, "%s segment %d bank %02x  ", kRanges[s], s, b.segment_bank[s]);
        describe_window(emu_host.mem.segment_window[s], out);
        out += std::string_view(bank_kind(emu_host.mem.segment_window[s])) == "RAM" ? ", writable\n" : "\n";
    }
    const unsigned font = emu.hw.font_offset;
    appendf(out, "font window %u: ROM %05x-%05x (port 70 = %02x)\n", font >> 11,
            static_cast<unsigned>(kFontAreaStart + font),
            static_cast<unsigned>(kFontAreaStart + font + 0x7FF), font >> 11);
}

void show_hardware(std::string& out) {
    const HardwareState& hw = emu.hw;
    appendf(out, "clock: ticks %u  seconds %u  minutes %u  256-minutes %u  65536-minutes %u",
            hw.clock_counters[0], hw.clock_counters[1], hw.clock_counters[2],
            hw.clock_counters[3], hw.clock_counters[4]);
    appendf(out, "  (%u/%u passes to the next tick)%s\n", hw.clock_step_count, kPassesPerTick,
            hw.clock_hold ? ", held" : "");
    auto sources = [&](uint8_t bits) {
        std::string s;
        if (bits & kTimerTck) s += " TCK";
        if (bits & kTimerSec) s += " SEC";
        if (bits & kTimerMin) s += " MIN";
        return s.empty() ? std::string(" none") : s;
    };
    appendf(out, "timer mask %02x:%s   status %02x:%s\n", hw.timer_mask,
            sources(hw.timer_mask).c_str(), hw.timer_status, sources(hw.timer_status).c_str());
    appendf(out, "gates: delivery %u  timer %u  (port b1 = %02x)   IFF1=%u\n",
            hw.interrupt_control & 1u, (hw.interrupt_control >> 1) & 1u, hw.interrupt_control,
            emu.cpu.IFF1);
    appendf(out, "pending request: %s   key interrupt status %02x\n",
            hw.interrupt_pending ? "yes" : "no", hw.key_interrupt_status);
    appendf(out, "speaker: %s   passes: %llu\n", hw.speaker_sounding ? "sounding" : "silent",
            static_cast<unsigned long long>(emu.frame.pass_count));
}

void history_seal() {
    if (flow_mark_count == 0) return;
    const FlowMark& newest = flow_marks[(flow_mark_count - 1) % kFlowMarks];
    const uint64_t done = emu.frame.pass_count;
    if (newest.pass >= done) return;
    // A run is at most one of the loop's stretches long: a walk of 16384 instructions at most.
    uint16_t last = newest.to;
    for (uint64_t pass = newest.pass + 1; pass < done; ++pass)
        last = static_cast<uint16_t>(last + instruction_length(last));
    flow_note(done, last, emu.cpu.PC, emu.cpu.SP, Transfer::kOther);
}

// The history is read back from the processor's flow record (cpu/flow.h). Each mark starts a run
// of instructions that went one after another up to the next mark's pass (the newest run up
// to the passes done), so a run's addresses follow from its instructions' lengths. When the
// next mark says where the run's last instruction was and the lengths lead elsewhere, the
// code has changed since it ran: only the run's first address is sure then.
void show_history(uint32_t count, std::string& out) {
    struct Run {
        uint64_t pass;  // of its first instruction
        uint64_t end;   // the pass after its last
        uint16_t start;
        uint32_t last;  // where its last instruction was, or kFlowFromUnknown
    };
    // From the newest mark back, until the runs hold `count` passes or the ring ends.
    const uint64_t done = emu.frame.pass_count;
    const uint64_t oldest = flow_mark_count > kFlowMarks ? flow_mark_count - kFlowMarks : 0;
    std::vector<Run> runs;
    uint64_t end = done;
    uint32_t end_from = kFlowFromUnknown;  // what the mark at `end` says of the run before it
    for (uint64_t i = flow_mark_count; i > oldest && done - end < count;) {
        const FlowMark& mark = flow_marks[--i % kFlowMarks];
        if (mark.pass > end) continue;  // a pass not run (yet)
        if (mark.pass < end) {
            runs.push_back({mark.pass, end, mark.to, end_from});
            end = mark.pass;
        }
        // An interrupt's mark says where it came in, not where the instruction before was.
        end_from = mark.transfer == Transfer::kInterrupt ? kFlowFromUnknown : mark.from;
    }
    if (runs.empty()) {
        out += "history: nothing executed yet\n";
        return;
    }
    const uint64_t first_shown = done - std::min<uint64_t>(count, done - end);
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        std::vector<uint16_t> addresses;
        uint16_t at = run->start;
        for (uint64_t pass = run->pass; pass < run->end; ++pass) {
            addresses.push_back(at);
            at = static_cast<uint16_t>(at + instruction_length(at));
        }
        const bool sure = run->last == kFlowFromUnknown || run->last == addresses.back();
        uint64_t lost = 0;
        for (uint64_t pass = run->pass; pass < run->end; ++pass) {
            if (pass < first_shown) continue;
            if (!sure && pass != run->pass) {
                ++lost;
                continue;
            }
            const uint16_t pc = addresses[pass - run->pass];
            const std::string label = label_of(pc);
            appendf(out, "%04x", pc);
            if (!label.empty()) out += "  " + label;
            out += '\n';
        }
        if (lost != 0)
            appendf(out, "....  %llu more, where the code has changed since it ran\n",
                    static_cast<unsigned long long>(lost));
    }
}
