// snapshot.h: the whole machine as a file (or a byte buffer), saved between two passes and
// loaded in place of the images.
//
// A snapshot stands alone: both images are inside it. Loading checks everything first, into a
// scratch copy; only a snapshot found sound touches the machine, so a refused load changes
// nothing. Host things (the log file, the window, the scripted keys) are never in it.
//
// The file, every number little-endian:
//
//   "KRVS"                     magic
//   u32                        format version (kSnapshotFormatVersion)
//   u16 n, n bytes             the program that wrote it, e.g. "Korvalt v0.01"
//   sections                   4-byte tag, u32 length, that many bytes; this program writes:
//     "CPU "                   registers, flags, the LD A,R generator
//     "MEM "                   segment registers, low area, then RAM and both images as pages
//     "HW  "                   font window, latches, clock counters, interrupt state
//     "DISP"                   the screen cache
//     "TRAC"                   trace switch, numbering and the last traced line
//     "FRAM"                   redraw countdown, captured screen position, pass count, key
//                              wait, status line
//     "END "                   length 0, always last
//   u32                        CRC-32 (the zlib one) of every byte before it
//
// "MEM " holds the four segment registers (4 bytes) and the low-area switch (1 byte), then RAM
// (128 pages of 256 bytes) and the memory image (1024 pages), each area as one bit per page
// (16 and 128 bytes; bit 0 of the first byte first; set = stored) followed by its stored
// pages in order. A page left out is all zeros, so the demo, whose images are mostly zeros,
// saves in about half of the 288 KB of memory the machine has.
//
// The format grows without a new version number. A section is a list of fields, each a number
// of its own width (a switch is one byte), a byte array, or a memory area with its page map;
// snapshot.cpp has the lists. What a reader does:
//   - the sections may come in any order, up to "END ";
//   - a section longer than its list: the fields of the list are read, the rest is stepped
//     over unread (a later version's fields);
//   - a section shorter than its list, ending where a field ends: the fields it holds are
//     read, every later one takes the value start-up gives it (machine_start_values, as
//     machine_reset gives a machine with no images: zeros but for the timer flags raised, the
//     screen cache all 0xFF and the redraw countdown 1), whatever the machine held before the
//     load;
//   - a section of another tag: stepped over unread (a later version's section);
// and what it refuses as corrupted, naming the fault: a section that ends inside one of its
// fields, one of its own sections twice, one of them missing (every section above is in every
// snapshot of format 1), a length that runs past the file, an "END " that is not empty, bytes
// after the checksum. The checksum covers the whole file, later fields and sections included.
//
// What a writer of a later version keeps, so that this reader loads its files: the magic, the
// version number and the header as above; each section written once; a new field only at the
// end of its section, and a new section under a tag of its own; no field ever dropped, moved,
// resized or given another meaning or another range of values (a reader checks the ranges of
// frame/value_ranges.h); every section above written, and "END " empty and last. A field whose
// start-up value (as above) would be wrong in a file that lacks it cannot be added so: that,
// and any other change these rules do not allow, takes a new version number, which this
// reader refuses by its number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr uint32_t kSnapshotFormatVersion = 1;

// A snapshot read and checked, not yet in the machine.
struct Snapshot;
struct SnapshotDeleter {
    void operator()(Snapshot* snapshot) const;
};
using SnapshotPtr = std::unique_ptr<Snapshot, SnapshotDeleter>;

// The machine as it stands, between two passes. Buffered trace records are written to the log
// first, so that a log appended to after loading the snapshot goes on exactly where this one
// stopped.
std::vector<uint8_t> snapshot_save();
// The same into a file: written beside it under a temporary name, put on the disk and renamed
// into place (files/whole_file.h), so an existing file is replaced whole or not at all (a
// symbolic link is followed; a device such as /dev/null is written as it is). False and a
// message naming the path when it cannot be written.
bool snapshot_save_file(const std::string& path, std::string& error);

// Ctrl+F5 in the window: the machine into korvalt-NNNN.state in `folder` ("" for the current
// one), NNNN the first number from 0001 whose file does not exist yet. The path written goes
// into `path`; false and a message when all 9999 exist or the file cannot be written.
bool snapshot_save_numbered(const std::string& folder, std::string& path, std::string& error);

// Read and check a snapshot without touching the machine: null and a message saying what is
// wrong (not a snapshot, truncated, corrupted, another format version) when it is refused.
// The file form names the path in its message.
SnapshotPtr snapshot_read(const uint8_t* data, std::size_t size, std::string& error);
SnapshotPtr snapshot_read_file(const std::string& path, std::string& error);

// Put a checked snapshot into the machine: every field, the segment windows rebound from the
// bank numbers, the speaker as it was. With a platform, the screen shows what it showed when
// the snapshot was taken: the cells of the screen cache and the status line.
void snapshot_apply(const Snapshot& snapshot);

// Read, check and apply in one: false (and the machine unchanged) when refused.
bool snapshot_load(const uint8_t* data, std::size_t size, std::string& error);
bool snapshot_load_file(const std::string& path, std::string& error);
