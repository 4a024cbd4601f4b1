// whole_file.h: files read whole up to a size, and output files written whole or not at all.
//
// An output file goes to a temporary file in the same folder, which is renamed into place once all of
// it is on the disk: a full disk or a crash leaves the old file or none, never a part of one.
// A path that names a device or a FIFO (/dev/null, /dev/full, a pipe) is written as it is; a
// symbolic link is followed, so the file it points to is the one replaced.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// The first `most` bytes of the file at `path`: all of a shorter file, and no more of a longer
// one (or of /dev/zero, or a pipe that never ends), so a reader that sets its limit one above
// the largest file it takes sees a larger one without reading it whole. False and the reason
// when the file cannot be opened or read; a folder, which opens like a file, is refused.
bool read_file_start(const std::string& path, std::size_t most, std::string& bytes,
                     std::string& reason);

// Whether a file can be written whole at `path`; false and the reason when not (the folder is
// missing or cannot be written, the path is a folder). Makes and removes one temporary file in
// the folder to find out.
bool can_write_whole_file(const std::string& path, std::string& reason);

// `bytes` written whole to `path` through a WholeFile; false and the reason when they cannot be.
bool write_whole_file(const std::string& path, std::string_view bytes, std::string& reason);

class WholeFile {
public:
    WholeFile() = default;
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    ~WholeFile();  // a file opened and not committed is removed

    // False and the reason when no file can be made.
    bool open(const std::string& path, std::string& reason);
    std::FILE* stream() const { return stream_; }
    // Everything written out, to the disk, and the file renamed into place; false and the
    // reason when any of it failed (the temporary file is then removed).
    bool commit(std::string& reason);

private:
    void discard();

    std::FILE* stream_ = nullptr;
    std::string target_;     // where the file ends up
    std::string temporary_;  // where it is written; "" when written in place
};
