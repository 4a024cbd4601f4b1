// trace.cpp: the trace log, and the disassembly of one instruction into its line.
//
// Tracing writes one line per executed instruction, so a line is put together here from the
// compiled table with digit tables and fixed-size copies (no printf), in one large buffer that
// goes to the file in big blocks.
#include "trace/trace.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "memory/memory.h"
#include "files/whole_file.h"

namespace {

// "00" to "ff": a byte in hex is one load.
constexpr std::array<char, 512> kHexPairs = [] {
    constexpr char digits[] = "0123456789abcdef";
    std::array<char, 512> pairs{};
    for (std::size_t i = 0; i < 256; ++i) {
        pairs[2 * i] = digits[i >> 4];
        pairs[2 * i + 1] = digits[i & 0x0F];
    }
    return pairs;
}();

// "00" to "99": decimal numbers are written two digits at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

constexpr uint8_t kRst20 = 0xE7;  // RST 20h: the call into OZ; the call code follows it

// The longest instruction record ("4294967295 " + line + "\n", with room for the fixed-size
// copy of the count) followed by an OZ call record.
constexpr std::size_t kRecordRoom =
    sizeof trace_host.count_text + 1 + kTraceLineMax + 1 + kOzCallRecordMax;
static_assert(kRecordRoom < kTraceBufferSize);

inline char* put_hex2(char* out, unsigned value) {
    std::memcpy(out, &kHexPairs[2 * (value & 0xFF)], 2);
    return out + 2;
}

inline char* put_hex4(char* out, unsigned value) {
    put_hex2(out, value >> 8);
    put_hex2(out + 2, value);
    return out + 4;
}

// value in decimal, no leading zeros (as "%lu" writes it), written from its last digit back.
inline char* put_decimal(char* out, uint32_t value) {
    std::size_t length = 1;
    for (uint32_t bound = 10; length < 10 && value >= bound; bound *= 10) ++length;
    char* p = out + length;
    while (value >= 100) {
        const uint32_t pair = value % 100;
        value /= 100;
        p -= 2;
        p[0] = kDigitPairs[2 * pair];
        p[1] = kDigitPairs[2 * pair + 1];
    }
    if (value >= 10) {
        p[-2] = kDigitPairs[2 * value];
        p[-1] = kDigitPairs[2 * value + 1];
    } else {
        p[-1] = static_cast<char>('0' + value);
    }
    return out + length;
}

// Hand the buffered records to the log. A failed write does not stop the machine (the trace is
// a debugging aid): it is kept for the end of the run, and the file is cut back to the last
// whole line that reached it, where the file allows that (a regular file; not a device or pipe).
void write_buffer() {
    TraceHost& t = trace_host;
    if (t.log != nullptr && t.buffer_used != 0 && t.log_failure == 0) {
        errno = 0;
        const std::size_t written = std::fwrite(t.buffer, 1, t.buffer_used, t.log);
        if (written != t.buffer_used) {
            t.log_failure = errno != 0 ? errno : EIO;
            std::size_t whole = written;
            while (whole > 0 && t.buffer[whole - 1] != '\n') --whole;
            const long end = std::ftell(t.log);
            std::error_code not_a_file;  // a device or pipe: nothing to cut back
            if (end >= 0 && whole < written)
                std::filesystem::resize_file(t.log_path, std::uintmax_t(end) - (written - whole),
                                             not_a_file);
        }
    }
    t.buffer_used = 0;
}

// Where the next record goes, with at least `room` bytes free behind it.
inline char* reserve(std::size_t room) {
    TraceHost& t = trace_host;
    if (kTraceBufferSize - t.buffer_used < room) write_buffer();
    return t.buffer + t.buffer_used;
}

inline void commit(const char* end) {
    if (!trace_host.quiet) trace_host.buffer_used = static_cast<std::size_t>(end - trace_host.buffer);
}

// Bring count_text to traced_count. Tracing counts up by one per line, which mostly changes
// only the last digit, so the text is counted up in its digits instead of being converted.
inline void sync_count_text() {
    TraceHost& t = trace_host;
    const uint32_t count = emu.trace.traced_count;
    if (t.count_length != 0 && count == t.count_value) return;
    if (t.count_length != 0 && count == t.count_value + 1 && count != 0) {
        int i = t.count_length - 1;
        while (i >= 0 && t.count_text[i] == '9') t.count_text[i--] = '0';
        if (i >= 0) {
            ++t.count_text[i];
        } else {  // all nines: one digit more
            t.count_text[0] = '1';
            t.count_text[t.count_length++] = '0';
        }
    } else {
        t.count_length = static_cast<uint8_t>(put_decimal(t.count_text, count) - t.count_text);
    }
    t.count_value = count;
}

// "%lu %s\n" with traced_count and trace_line.
void append_instruction_record() {
    sync_count_text();
    const TraceHost& h = trace_host;
    const TraceLog& t = emu.trace;
    char* out = reserve(kRecordRoom);
    // Fixed-size copies (a few moves each); the lengths then place the next part.
    std::memcpy(out, h.count_text, sizeof h.count_text);
    out += h.count_length;
    *out++ = ' ';
    std::memcpy(out, t.trace_line, kTraceLineMax);
    out += t.trace_line_length;
    *out++ = '\n';
    commit(out);
}

void append_oz_call(uint8_t code, uint8_t second) {
    char* out = reserve(kOzCallRecordMax + 1);
    commit(out + oz_call_record(code, second, out));
}

}  // namespace

std::size_t trace_instruction_line(uint16_t pc, char* out) {
    // The four bytes an instruction can have. Reading is free of side effects, so they are all
    // read and the line is put together without branching on the kind of instruction.
    const uint8_t b0 = mem_read_byte(pc);
    const uint8_t b1 = mem_read_byte(static_cast<uint16_t>(pc + 1));
    const uint8_t b2 = mem_read_byte(static_cast<uint16_t>(pc + 2));
    const uint8_t b3 = mem_read_byte(static_cast<uint16_t>(pc + 3));

    // A main entry without text is a prefix: the next byte picks the entry in its sub-table.
    // No sub-table holds a prefix, so this happens at most once.
    const Mnemonic& lead = MnemonicTable[kMainTable].entry[b0];
    const bool prefixed = lead.format == nullptr;
    const int table = prefixed ? lead.operand_kind + 1 : kMainTable;
    const uint8_t opcode = prefixed ? b1 : b0;
    const auto p = static_cast<uint16_t>(pc + 1 + prefixed);  // the first operand byte
    const uint8_t first = prefixed ? b2 : b1;
    const uint8_t second = prefixed ? b3 : b2;
    // A relative jump counts from the address after its two bytes.
    const auto target = static_cast<uint16_t>(p + 1 + static_cast<int8_t>(first));
    // The four bytes a digit pair can show, one per byte of a word: a pair's source picks its
    // byte by a shift.
    const uint32_t operands = static_cast<uint32_t>(first | second << 8 | (target >> 8) << 16) |
                              static_cast<uint32_t>(target & 0xFF) << 24;

    const MnemonicLine& line = MnemonicLines[table].entry[opcode];
    std::memcpy(out + 5, line.text, sizeof line.text);  // with the NUL after the text
    put_hex2(out + line.pair_at[0], operands >> (8 * line.pair_source[0]));
    put_hex2(out + line.pair_at[1], operands >> (8 * line.pair_source[1]));
    put_hex4(out, pc);  // last: unused digit pairs were put here
    out[4] = '\t';
    return 5 + line.length;
}

void trace_oz_call(uint8_t code, uint8_t second, std::FILE* log) {
    if (log == trace_host.log) {  // the trace's own stream: keep the order of the buffer
        append_oz_call(code, second);
        return;
    }
    if (log == nullptr) return;
    char record[kOzCallRecordMax + 1];
    std::fwrite(record, 1, oz_call_record(code, second, record), log);
}

bool trace_open(const char* path, bool append) {
    trace_close();
    int error = 0;
    std::FILE* log = open_in_place(path, append, error);
    if (log == nullptr) {
        errno = error;
        return false;
    }
    std::setvbuf(log, nullptr, _IONBF, 0);  // the trace buffer is the only buffering
    trace_host.log = log;
    trace_host.log_failure = 0;
    trace_host.log_path = path;
    trace_host.buffer_used = 0;
    // Any way out of the program leaves the file complete, even one that skips trace_close.
    static const bool close_at_exit = std::atexit(trace_close) == 0;
    (void)close_at_exit;
    return true;
}

void trace_reset() {
    trace_close();
    TraceHost& t = trace_host;
    t.log_failure = 0;
    t.log_path.clear();
    t.count_length = 0;
    t.count_value = 0;
    t.buffer_used = 0;
    t.quiet = false;
}

void trace_flush() {
    write_buffer();
    if (trace_host.log != nullptr) std::fflush(trace_host.log);
}

void trace_close() {
    TraceHost& t = trace_host;
    trace_flush();
    if (t.log != nullptr && std::fclose(t.log) != 0 && t.log_failure == 0) t.log_failure = errno;
    t.log = nullptr;
}

int trace_failure() { return trace_host.log_failure; }

void trace_instruction(uint16_t pc) {
    TraceLog& t = emu.trace;
    if (!t.trace_on) return;
    ++t.traced_count;  // 32 bits: after 4294967295 comes 0
    t.trace_line_length = static_cast<uint8_t>(trace_instruction_line(pc, t.trace_line));
    append_instruction_record();
    // An OZ call: name it from the code byte (and the group's second byte) after the RST.
    if (mem_read_byte(pc) == kRst20) {
        append_oz_call(mem_read_byte(static_cast<uint16_t>(pc + 1)),
                       mem_read_byte(static_cast<uint16_t>(pc + 2)));
    }
}

void trace_key_wait(uint16_t pc) {
    TraceLog& t = emu.trace;
    if (!t.trace_on) return;
    append_instruction_record();  // the CALL's line once more, with its number
    trace_oz_call(mem_read_byte(pc), mem_read_byte(static_cast<uint16_t>(pc + 1)), trace_host.log);
}
