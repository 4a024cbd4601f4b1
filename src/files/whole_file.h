// whole_file.h: files read whole up to a size, output files written whole or not at all, and the
// log written in place; none of them waits for good on a FIFO, a pipe or a device.
//
// An output file goes to a temporary file in the same folder, which is renamed into place once all of
// it is on the disk: a full disk or a crash leaves the old file or none, never a part of one.
// A path that names a device or a FIFO (/dev/null, /dev/full, a pipe) is written as it is; a
// symbolic link is followed, so the file it points to is the one replaced.
//
// A file that is not a regular one (a FIFO, a pipe, a terminal, a device) is opened without
// blocking and waited on in short steps: a FIFO being opened for its reader (or writer) to
// come, a write for the reader to take more, a read for the writer to give more. Each step looks
// at the program's stop request (stop_file_waits, from the signal handler): from half a second
// after it, every wait gives up, so a FIFO nobody reads never holds the program, while a reader
// that is there still gets what was due. A reader that went away fails the write ("Broken
// pipe"), as SIGPIPE is the program's to ignore.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// For the signal handler (safe there): the program is to stop. From half a second after the
// first call every wait of these files gives up, the reason being file_error_text(ECANCELED).
void stop_file_waits();
// For the signal handler (safe there): a break-in (Ctrl+C at the monitor) that cancels the
// command waiting on a file. The wait of a file being read or written whole now gives up, the
// reason being file_error_text(EINTR); the log written in place waits on.
void interrupt_file_waits();
// strerror's text, and for the two waits given up above what happened.
std::string file_error_text(int error);

// The first `most` bytes of the file at `path`: all of a shorter file, and no more of a longer
// one (or of /dev/zero, or a pipe that never ends), so a reader that sets its limit one above
// the largest file it takes sees a larger one without reading it whole. False and the reason
// when the file cannot be opened or read; a folder, which opens like a file, is refused.
bool read_file_start(const std::string& path, std::size_t most, std::string& bytes,
                     std::string& reason);

// A whole text file of at most `largest` bytes (a whole number of MB): false with `error`
// naming the file and why ("'x.sym': longer than 16 MB") when it cannot be read or is longer,
// which is found without reading it whole.
bool read_text_within(const std::string& path, std::size_t largest, std::string& text,
                      std::string& error);

// Whether a file can be written whole at `path`; false and the reason when not (the folder is
// missing or cannot be written, the path is a folder). Makes and removes one temporary file in
// the folder to find out.
bool can_write_whole_file(const std::string& path, std::string& reason);

// Whether a file can be written in place at `path` (as open_in_place writes it): an existing
// file that may be written, or a new one in a folder that takes it; false and the reason when
// not. Makes and removes one temporary file in the folder when the file does not exist yet.
bool can_write_in_place(const std::string& path, std::string& reason);

// F12's screenshots and Ctrl+F5's snapshots: the path of korvalt-NNNN`extension` (".png") in
// `folder` ("" for the current one), NNNN the first number from 0001 whose name is free. A name
// that is taken by anything (a file, a folder, a symbolic link even when it points nowhere, a
// name that cannot be looked at) is skipped, so nothing is written through a link that
// happens to bear the name. "" when 0001 to 9999 are all taken.
std::string first_free_numbered_path(const std::string& folder, std::string_view extension);

// `bytes` written whole to `path` through a WholeFile; false and the reason when they cannot be.
bool write_whole_file(const std::string& path, std::string_view bytes, std::string& reason);

// A file written in place as it goes (the trace log): emptied, or with `append` written on at
// its end. A regular file is the stream fopen gives, so its position can be asked and it can
// be cut back; any other file gets a stream whose writes wait as above and set errno when they
// fail. Null and the errno when it cannot be opened (ECANCELED: a stop came while a FIFO waited
// for its reader).
std::FILE* open_in_place(const std::string& path, bool append, int& error);

class WholeFile {
public:
    WholeFile() = default;
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    ~WholeFile();  // a file opened and not committed is removed

    // False and the reason when no file can be made (or a FIFO's reader never came).
    bool open(const std::string& path, std::string& reason);
    std::FILE* stream() const { return stream_; }
    // Everything written out, to the disk, and the file renamed into place; false and the
    // reason when any of it failed (the temporary file is then removed). The reason is that of
    // the first write that failed, whenever it failed.
    bool commit(std::string& reason);

    // The descriptor behind a stream of these files and what its writes met; named here for
    // the stream's own functions.
    struct Sink {
        int fd = -1;
        int error = 0;              // errno of the first write that failed, 0 while none did
        bool interruptible = true;  // interrupt_file_waits ends its waits
        int interrupts = 0;         // the interrupt count when it was opened
        bool owned = false;         // deleted with its stream (open_in_place's)
    };

private:
    void discard();

    Sink sink_;
    std::FILE* stream_ = nullptr;
    std::string target_;     // where the file ends up
    std::string temporary_;  // where it is written; "" when written in place
};
