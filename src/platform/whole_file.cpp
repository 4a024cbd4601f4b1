// whole_file.cpp: reading a file up to a size; writing one to a temporary file beside the
// target, synced and renamed into place.
#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The file a path stands for: a symbolic link's target, or the path itself.
std::string resolved(const std::string& path) {
    // A rename onto a symbolic link would replace the link itself, so the link is followed first.
    // canonical fails for a file that does not exist yet, and the path is then kept as given.
    std::error_code error;
    const fs::path target = fs::canonical(path, error);
    return error ? path : target.string();
}

// A temporary file in the folder of `target`: its descriptor and name, or -1 with errno set.
int make_temporary(const std::string& target, std::string& name) {
    const fs::path path(target);
    // Same folder as the target, because rename cannot move a file across file systems.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string name_pattern(1, '.');
    name_pattern += path.filename().string();
    name_pattern += ".XXXXXX";
    const std::string pattern = (folder / name_pattern).string();
    // mkstemp overwrites the six X in place, so it needs a writable, NUL-terminated copy:
    // "out/a.png" goes in as "out/.a.png.XXXXXX".
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    const int fd = mkstemp(text.data());
    if (fd >= 0) name = text.data();
    return fd;
}

// A device, FIFO or socket: written in place, as nothing can be renamed onto it.
bool is_special(const struct stat& info) { return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode); }

}  // namespace

bool read_file_start(const std::string& path, std::size_t most, std::string& bytes,
                     std::string& reason) {
    bytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    struct stat info {};
    // fopen can open a directory for reading, so that case is turned into an error here, even when
    // `most` is 0.
    int error = fstat(fileno(file), &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
    char block[4096];
    while (error == 0 && bytes.size() < most) {
        // With `most` at 5000, a long file is read as 4096 and then 904 bytes.
        const std::size_t wanted = std::min(sizeof block, most - bytes.size());
        errno = 0;
        const std::size_t got = std::fread(block, 1, wanted, file);
        bytes.append(block, got);
        // A short count means end of file or a read error, and only ferror tells them apart.
        if (got < wanted) {
            if (std::ferror(file)) error = errno != 0 ? errno : EIO;
            break;
        }
    }
    std::fclose(file);
    if (error == 0) return true;
    reason = std::strerror(error);
    bytes.clear();
    return false;
}

bool can_write_whole_file(const std::string& path, std::string& reason) {
    const std::string target = resolved(path);
    struct stat info {};
    if (stat(target.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            reason = std::strerror(EISDIR);
            return false;
        }
        // Checked without opening, since opening a FIFO for writing can block until a reader
        // comes.
        if (is_special(info)) {
            if (access(target.c_str(), W_OK) == 0) return true;
            reason = std::strerror(errno);
            return false;
        }
    }
    // The trial needs write permission on the folder, not on an existing target, just as the later
    // rename does.
    std::string temporary;
    const int fd = make_temporary(target, temporary);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    close(fd);
    unlink(temporary.c_str());
    return true;
}

bool write_whole_file(const std::string& path, std::string_view bytes, std::string& reason) {
    WholeFile file;
    if (!file.open(path, reason)) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), file.stream());  // a failure shows at the commit
    return file.commit(reason);
}

WholeFile::~WholeFile() { discard(); }

// Works in any state, also after a failed open. An empty temporary_ means there is nothing to
// delete, so a target written in place is never unlinked.
void WholeFile::discard() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

bool WholeFile::open(const std::string& path, std::string& reason) {
    discard();
    target_ = resolved(path);
    struct stat info {};
    const bool exists = stat(target_.c_str(), &info) == 0;
    if (exists && is_special(info)) {
        // temporary_ stays empty here, which tells commit to skip the sync and the rename.
        stream_ = std::fopen(target_.c_str(), "wb");
        if (stream_ == nullptr) reason = std::strerror(errno);
        return stream_ != nullptr;
    }
    const int fd = make_temporary(target_, temporary_);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    // The mode a new file would get, or the one the replaced file had.
    const mode_t mask = umask(0);
    // umask can be read only by setting it, so it is put back at once. mkstemp creates the file as
    // 0600; with a mask of 022 a new file gets 0644 instead.
    umask(mask);
    (void)fchmod(fd, exists ? (info.st_mode & 07777) : (0666 & ~mask));
    stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
        reason = std::strerror(errno);
        // No stream owns the descriptor yet, so discard would not close it.
        close(fd);
        discard();
        return false;
    }
    return true;
}

bool WholeFile::commit(std::string& reason) {
    if (stream_ == nullptr) {
        reason = std::strerror(EBADF);
        return false;
    }
    errno = 0;
    bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    // Synced before the rename, so that after a crash the target's name does not stand for data
    // that never reached the disk.
    if (written && !temporary_.empty()) written = fsync(fileno(stream_)) == 0;
    // Saved now because fclose may change errno.
    int error = errno;
    const bool closed = std::fclose(stream_) == 0;
    // fclose ends the stream even when it fails; clearing the pointer keeps discard from closing
    // it twice.
    stream_ = nullptr;
    if (written && !closed) {
        written = false;
        error = errno;
    }
    if (written && !temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (written) {
        // The temporary name is gone after the rename; forgetting it leaves the destructor nothing
        // to unlink.
        temporary_.clear();
        return true;
    }
    reason = std::strerror(error != 0 ? error : EIO);
    discard();
    return false;
}
