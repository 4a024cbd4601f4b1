// trace.h: the instruction trace written to the log while tracing is switched on.
//
// Records go into one large buffer (trace_host.buffer) and reach the log file in big blocks,
// so everything written to the log must pass through these procedures to keep its order.
// trace_close() (or trace_flush()) makes the file complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "state.h"

// ---------------------------------------------------------------- the log, the host's side
// What the trace keeps of the host beside the machine's own TraceLog (emu.trace): the file, its
// write buffer and a cache of the count's text. None of it is the machine: a snapshot holds
// none of it, and trace_reset() gives it its start values (the log closed, nothing buffered).
constexpr std::size_t kTraceBufferSize = 1 << 20;

struct TraceHost {
    std::FILE* log = nullptr;         // the log, open for the whole run; null while none is
    // The first failure to write the log (an errno value), 0 while every write went through.
    // From a failure on the log takes nothing more, so that it never holds lines with a gap.
    int log_failure = 0;
    std::string log_path;             // to cut the file back after a failed write
    char count_text[16] = {};         // a count in decimal, counted up digit by digit
    uint8_t count_length = 0;         // digits in count_text; 0 = not yet written
    uint32_t count_value = 0;         // the count count_text shows
    std::size_t buffer_used = 0;      // bytes waiting in buffer
    // A replay of passes the log already holds (frame/timeline.h): their records are made, so
    // the count and the machine's last line go as the first time, and not written again.
    bool quiet = false;
    char buffer[kTraceBufferSize];    // written to the log in big blocks
};

inline TraceHost trace_host;

// ---------------------------------------------------------------- the disassembler's table
// One entry per opcode byte. With a format: operand_kind 0 = no operand byte, 1 = one byte,
// 2 = two bytes, -1 = a relative displacement shown as its absolute target. Without a format
// (the prefixes CB, DD, ED, FD of the main sub-table): the sub-table of the next byte, counted
// from CB, so the sub-table index is operand_kind + 1. The kinds are worked out from the
// processor's opcode facts (cpu/opcode_facts.h) when the program is built.
struct Mnemonic {
    const char* format;
    int16_t operand_kind;
};

constexpr int kMainTable = 0;
constexpr int kCbTable = 1;
constexpr int kDdTable = 2;  // IX
constexpr int kEdTable = 3;
constexpr int kFdTable = 4;  // IY

struct MnemonicSubTable {
    Mnemonic entry[256];
};

// Main, CB, DD, ED, FD: 1280 entries, constant.
extern const MnemonicSubTable MnemonicTable[5];
// The one text every undefined entry refers to.
extern const char* const kUndefinedMnemonic;

// Each format compiled, when the program is built, into its text with the placeholders as room
// for their digits. A format holds only "%02x" and "%04x", so each entry's text has one length
// whatever its operands, and its placeholders are at most two pairs of hex digits. A line is
// then a fixed-size copy and two digit pairs, with no branch on the kind of operand.
constexpr std::size_t kMnemonicTextMax = kTraceLineMax - 5;  // after "%04x\t"

// Where a digit pair's byte comes from: the operand bytes at p and p + 1 (p is the first byte
// after the opcode), or the high and low byte of a relative jump's target.
enum OperandSource : uint8_t { kOperandFirst, kOperandSecond, kTargetHigh, kTargetLow };

struct MnemonicLine {
    char text[kMnemonicTextMax + 1];  // NUL-padded
    uint8_t length;
    // The two digit pairs: their place in the line (counted from the start of the address, so
    // an unused pair lands on the address, which is written last) and their byte.
    uint8_t pair_at[2];
    OperandSource pair_source[2];
};

struct MnemonicLineTable {
    MnemonicLine entry[256];
};

extern const MnemonicLineTable MnemonicLines[5];

// ---------------------------------------------------------------- the OZ call names
// A call is RST 20h and a code byte; the three group codes 0x06, 0x09 and 0x0C take a second
// byte that picks the call within the group.
struct OzCallName {
    uint8_t code;
    const char* text;
};

struct OzCallGroup {
    uint8_t code;              // the group byte after RST 20h
    const OzCallName* names;   // keyed by the second byte
    std::size_t count;
    const char* fallback;      // for a second byte without an entry
};

struct OzCallNameTable {
    const OzCallName* one_byte;  // the 37 one-byte calls, 0x21 to 0x8D in steps of 3
    std::size_t one_byte_count;
    OzCallGroup groups[3];       // 0x06, 0x09, 0x0C
    const char* fallback;        // any other code
};

extern const OzCallNameTable OzCallNames;

// Room for the longest OZ call record, its line end included (without the terminating NUL).
constexpr std::size_t kOzCallRecordMax = 64;

// ---------------------------------------------------------------- the operations
// Disassemble the instruction at pc into out (at least kTraceLineMax + 1 bytes, NUL-terminated):
// "%04x\t" and the mnemonic. Reads through mem_read_byte with 16-bit wrap. Returns the length.
std::size_t trace_instruction_line(uint16_t pc, char* out);

// The description of OZ call (code, second) as one record, ended by a line end, into out (at
// least kOzCallRecordMax + 1 bytes, NUL-terminated). Call 0x27 shows the character in A after
// its text. Returns the length.
std::size_t oz_call_record(uint8_t code, uint8_t second, char* out);

// Write the record of OZ call (code, second) to log. When log is the trace's own stream the
// record joins the buffer, in order with the instruction lines.
void trace_oz_call(uint8_t code, uint8_t second, std::FILE* log);

// The host's side of the trace at its start: the log written out and closed, its failure
// forgotten, nothing buffered (machine_reset calls it). The machine's TraceLog is not touched.
void trace_reset();

// Open the log for writing: created, and emptied, or with `append` kept and written on at its
// end (a run that goes on from a snapshot). False, with errno, when it cannot be opened. A FIFO,
// a pipe or a device is written without blocking for good (files/whole_file.h): a reader
// that stops reading holds the run only until a stop, one that goes away fails the log.
bool trace_open(const char* path, bool append = false);
// Write out the buffered records.
void trace_flush();
// Write out the buffered records and close the log. Safe to call when it is not open.
void trace_close();
// Why the log is incomplete: the errno of its first write that failed, 0 when none did. The
// log stops at that write, cut back to its last whole line; the run goes on.
int trace_failure();

// Per-instruction hook: number, disassemble and log the instruction at pc (only when trace_on).
// After an RST 20h (E7) it also writes the record of the OZ call named by the two bytes after it.
void trace_instruction(uint16_t pc);
// Key-wait hook: the CALL's line again and the OZ call record for the bytes at pc, pc + 1.
void trace_key_wait(uint16_t pc);
