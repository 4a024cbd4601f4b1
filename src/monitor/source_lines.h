// source_lines.h: which source line each address was assembled from, and back, for debugging
// at the line of the program's own source.
//
// Two kinds of file are read:
//
// - z80asm listings (`z80asm --list=FILE`). Each line is the address, the bytes assembled there
//   and the source line ("c567 fe 20\t\t        cp ' '"); "# File NAME" opens the first file,
//   an include line opens the named file and "# End of file NAME" closes it, so every line is
//   known by its file and its line in that file. Lines a macro expands to belong to the line
//   that calls the macro. Strings ("..") and fills ("0xff...") show no bytes: they run to the
//   next line's address.
// - Plain line maps, for other assemblers' output, one entry a line:
//
//       # comment (blank lines too are passed over)
//       C567 main.asm:261
//
//   ADDRESS is a number as the monitor reads one (hex: C567, 0xC567, $C567), FILE any name (blanks and colons included), LINE
//   from 1. An entry covers its address up to the next entry, at most 4 bytes (the longest
//   instruction).
//
// A bad line is reported with its number ("FILE:LINE: ...") and the rest of the file is read.
// Where several lines cover one address (the same addresses used again in another bank), an
// instruction is preferred to data, then the file and line read first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What a line of source produced at its address.
struct SourceSpan {
    uint16_t address;
    uint32_t length;              // bytes covered, 1 at least
    uint32_t file;                // index into SourceLines::files
    uint32_t line;                // from 1
    uint32_t origin;              // index into SourceLines::origins: the file it was read from
    bool instruction;             // false for data (defb, defw, defm, ds, incbin)
    std::vector<uint8_t> bytes;   // as listed; empty where the listing shows none
};

// A listing or line map read, and whether its lines are used.
struct SourceOrigin {
    std::string name;
    bool used = true;  // false once it failed the check against memory
};

struct SourceLines {
    std::vector<std::string> files;      // source files, in the order first seen
    std::vector<SourceOrigin> origins;   // files read
    std::vector<SourceSpan> spans;       // in the order read
    std::vector<int32_t> at_address;     // 65536 entries: the span covering each, or -1
};

struct SourcePlace {
    std::string file;
    uint32_t line = 0;
};

// Read one file (a listing when it starts "# File ", otherwise a line map) into `lines`. False
// (and `error` naming the file) when it cannot be read at all; otherwise true, with one message
// per bad line in `warnings`.
bool source_lines_load(SourceLines& lines, const std::string& path,
                       std::vector<std::string>& warnings, std::string& error);

// The same from text already in memory; `origin` names it in the messages.
void source_lines_parse(SourceLines& lines, std::string_view text, const std::string& origin,
                        std::vector<std::string>& warnings);

// The line an address was assembled from: the line whose bytes cover it, so an address inside
// a multi-byte instruction gives that instruction's line. False when no line covers it.
bool source_line_at(const SourceLines& lines, uint16_t address, SourcePlace& place);

// The address of FILE:LINE. A line without code moves on to the next line of the same file that
// has some: `place_used` says which line that is (the one asked for when it has code). False
// when no line from there to the end of the file has code, or the file is not known.
bool source_address_of(const SourceLines& lines, std::string_view file, uint32_t line,
                       uint16_t& address, SourcePlace& place_used);

// The source files known from the files read and still used, in the order first seen.
std::vector<std::string> source_files(const SourceLines& lines);

// Compare each instruction a used file lists with the bytes `read` gives at its address (the
// machine's memory as the caller sees it). A file whose bytes differ is reported once
// ("demo.lst: bytes at c567 differ from memory: the image was built from another source") and
// its lines are no longer used. Data is not compared: variables change as the program runs.
// Returns the messages, one per file that failed.
std::vector<std::string> source_lines_check(SourceLines& lines,
                                            const std::function<uint8_t(uint16_t)>& read);
