// trace.h: the instruction trace written to the log while tracing is switched on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Disassemble the instruction at pc into out (at least kTraceLineMax + 1 bytes, NUL-terminated):
// "%04x\t" and the mnemonic. Reads through mem_read_byte with 16-bit wrap. Returns the length.
std::size_t trace_instruction_line(uint16_t pc, char* out);

// Write the description of OZ call (code, second) as one record to log.
void trace_oz_call(uint8_t code, uint8_t second, std::FILE* log);

// Open the log for writing (created or emptied); false when it cannot be opened.
bool trace_open(const char* path);
// Write out the buffered records; close the log. Safe to call when it is not open.
void trace_flush();
void trace_close();

// Per-instruction hook: number, disassemble and log the instruction at pc (only when trace_on).
void trace_instruction(uint16_t pc);
// Key-wait hook: the CALL's line again and the OZ call record for the bytes at pc, pc + 1.
void trace_key_wait(uint16_t pc);
