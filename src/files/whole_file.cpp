// whole_file.cpp: reading a file up to a size; writing one to a temporary file beside the
// target, synced and renamed into place; the log's stream; the short waits of every file that
// is not a regular one.
#include "files/whole_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "quoted.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- waits
constexpr int kStepMs = 10;              // a wait looks at the stop this often
constexpr int64_t kStopGraceMs = 500;    // what a reader still gets after the stop

// Written by the signal handler: the lock-free atomics and a sig_atomic_t are safe there.
volatile std::sig_atomic_t stop_requested = 0;
std::atomic<int64_t> stop_deadline_ms{0};
std::atomic<int> interrupt_count{0};
static_assert(std::atomic<int64_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

int64_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);  // safe in a signal handler
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Why a wait begun at interrupt count `interrupts` gives up now (ECANCELED: the stop's grace is
// over; EINTR: a break-in), 0 while it may go on.
int given_up(bool interruptible, int interrupts) {
    if (interruptible && interrupt_count.load() != interrupts) return EINTR;
    if (stop_requested && monotonic_ms() >= stop_deadline_ms.load()) return ECANCELED;
    return 0;
}

// Until `fd` is ready for `events`, or its other end has gone (the next read or write says so):
// 0, or why the wait gave up.
int wait_ready(int fd, short events, bool interruptible, int interrupts) {
    for (;;) {
        if (const int error = given_up(interruptible, interrupts); error != 0) return error;
        pollfd ready{fd, events, 0};
        const int count = poll(&ready, 1, kStepMs);
        if (count > 0) return 0;
        if (count < 0 && errno != EINTR) return errno;
    }
}

// `path` opened without blocking (`flags` O_RDONLY or O_WRONLY, with O_APPEND perhaps). A FIFO
// opened for writing has no reader while the open fails with ENXIO: it is tried again every
// step until one comes or the wait gives up. The descriptor, or -1 and `error`.
int open_waiting(const std::string& path, int flags, bool interruptible, int interrupts,
                 int& error) {
    for (;;) {
        const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) return fd;
        error = errno;
        if (error == ENXIO) {  // a socket or a device without its driver never opens
            struct stat info {};
            if (stat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) return -1;
        } else if (error != EINTR) {
            return -1;
        }
        if ((error = given_up(interruptible, interrupts)) != 0) return -1;
        (void)poll(nullptr, 0, kStepMs);
    }
}

// ---------------------------------------------------------------- the streams
// The stream's write: all of `size` bytes, waiting while a pipe is full; after a failure
// nothing more (so a stream that failed never waits again), and the count that went, with
// errno set.
ssize_t sink_write(void* cookie, const char* data, std::size_t size) {
    WholeFile::Sink& sink = *static_cast<WholeFile::Sink*>(cookie);
    std::size_t done = 0;
    while (done < size && sink.error == 0) {
        const ssize_t wrote = ::write(sink.fd, data + done, size - done);
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            sink.error = wait_ready(sink.fd, POLLOUT, sink.interruptible, sink.interrupts);
        } else if (wrote < 0 && errno == EINTR) {
            continue;
        } else {
            sink.error = wrote < 0 ? errno : EIO;
        }
    }
    if (done < size) errno = sink.error;
    return static_cast<ssize_t>(done);  // never negative, as the stream wants
}

int sink_close(void* cookie) {
    WholeFile::Sink* sink = static_cast<WholeFile::Sink*>(cookie);
    const int result = ::close(sink->fd);
    sink->fd = -1;
    if (sink->owned) delete sink;
    return result;
}

const cookie_io_functions_t kSinkFunctions = {nullptr, sink_write, nullptr, sink_close};

// A stream over `sink` (whose descriptor it closes), buffered in large blocks; null and errno
// when none can be made (the descriptor is then closed).
std::FILE* sink_stream(WholeFile::Sink& sink) {
    std::FILE* stream = fopencookie(&sink, "w", kSinkFunctions);
    if (stream == nullptr) {
        const int error = errno;
        ::close(sink.fd);
        sink.fd = -1;
        errno = error;
        return nullptr;
    }
    std::setvbuf(stream, nullptr, _IOFBF, 1 << 16);
    return stream;
}

// ---------------------------------------------------------------- paths
// The file a path stands for: a symbolic link's target, or the path itself.
std::string resolved(const std::string& path) {
    std::error_code error;
    const fs::path target = fs::canonical(path, error);
    return error ? path : target.string();
}

// A temporary file in the folder of `target`: its descriptor and name, or -1 with errno set.
int make_temporary(const std::string& target, std::string& name) {
    const fs::path path(target);
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string name_pattern(1, '.');
    name_pattern += path.filename().string();
    name_pattern += ".XXXXXX";
    const std::string pattern = (folder / name_pattern).string();
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    const int fd = mkstemp(text.data());
    if (fd >= 0) name = text.data();
    return fd;
}

// Whether a new file can be made beside `target`: one made and removed again. The stop signals
// wait meanwhile, so that one that ends the program at once leaves nothing behind.
bool can_make_beside(const std::string& target, std::string& reason) {
    sigset_t stops, saved;
    sigemptyset(&stops);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal_number);
    pthread_sigmask(SIG_BLOCK, &stops, &saved);
    std::string temporary;
    const int fd = make_temporary(target, temporary);
    const int error = errno;
    if (fd >= 0) {
        close(fd);
        unlink(temporary.c_str());
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (fd >= 0) return true;
    reason = std::strerror(error);
    return false;
}

// A device, FIFO or socket: written in place, as nothing can be renamed onto it.
bool is_special(const struct stat& info) { return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode); }

}  // namespace

void stop_file_waits() {
    if (stop_requested) return;  // the first stop's grace holds
    stop_deadline_ms.store(monotonic_ms() + kStopGraceMs);
    stop_requested = 1;
}

void interrupt_file_waits() { interrupt_count.fetch_add(1); }

std::string file_error_text(int error) {
    if (error == ECANCELED) return "stopped while waiting for the other end";
    if (error == EINTR) return "interrupted while waiting for the other end";
    return std::strerror(error);
}

bool read_file_start(const std::string& path, std::size_t most, std::string& bytes,
                     std::string& reason) {
    bytes.clear();
    const int interrupts = interrupt_count.load();
    int error = 0;
    const int fd = open_waiting(path, O_RDONLY, true, interrupts, error);
    if (fd < 0) {
        reason = file_error_text(error);
        return false;
    }
    struct stat info {};
    error = fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
    // A FIFO opened for reading has no writer until one opens it; poll waits for that too.
    const bool waits = !S_ISREG(info.st_mode);
    char block[4096];
    while (error == 0 && bytes.size() < most) {
        if (waits && (error = wait_ready(fd, POLLIN, true, interrupts)) != 0) break;
        const ssize_t got = ::read(fd, block, std::min(sizeof block, most - bytes.size()));
        if (got > 0) {
            bytes.append(block, static_cast<std::size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            error = errno;
        }
    }
    ::close(fd);
    if (error == 0) return true;
    reason = file_error_text(error);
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
        if (is_special(info)) {
            if (access(target.c_str(), W_OK) == 0) return true;
            reason = std::strerror(errno);
            return false;
        }
    }
    return can_make_beside(target, reason);
}

bool can_write_in_place(const std::string& path, std::string& reason) {
    const std::string target = resolved(path);
    struct stat info {};
    if (stat(target.c_str(), &info) != 0) return can_make_beside(target, reason);
    if (S_ISDIR(info.st_mode)) {
        reason = std::strerror(EISDIR);
        return false;
    }
    if (access(target.c_str(), W_OK) == 0) return true;
    reason = std::strerror(errno);
    return false;
}

bool write_whole_file(const std::string& path, std::string_view bytes, std::string& reason) {
    WholeFile file;
    if (!file.open(path, reason)) return false;
    std::fwrite(bytes.data(), 1, bytes.size(), file.stream());  // a failure shows at the commit
    return file.commit(reason);
}

std::FILE* open_in_place(const std::string& path, bool append, int& error) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && is_special(info)) {
        // The log waits on only for the stop: a break-in into the monitor leaves it whole.
        const int fd = open_waiting(path, O_WRONLY | (append ? O_APPEND : 0), false, 0, error);
        if (fd < 0) return nullptr;
        WholeFile::Sink* sink = new WholeFile::Sink{fd, 0, false, 0, true};
        std::FILE* stream = sink_stream(*sink);
        if (stream == nullptr) {
            error = errno;
            delete sink;
        }
        return stream;
    }
    std::FILE* stream = std::fopen(path.c_str(), append ? "a" : "w");
    if (stream == nullptr) error = errno;
    return stream;
}

WholeFile::~WholeFile() { discard(); }

void WholeFile::discard() {
    if (stream_ != nullptr) {
        sink_.error = ECANCELED;  // what is still buffered goes nowhere: no wait for a reader
        std::fclose(stream_);
    }
    stream_ = nullptr;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

bool WholeFile::open(const std::string& path, std::string& reason) {
    discard();
    sink_ = Sink{};
    sink_.interrupts = interrupt_count.load();
    target_ = resolved(path);
    struct stat info {};
    const bool exists = stat(target_.c_str(), &info) == 0;
    if (exists && is_special(info)) {
        int error = 0;
        sink_.fd = open_waiting(target_, O_WRONLY, true, sink_.interrupts, error);
        if (sink_.fd < 0) {
            reason = file_error_text(error);
            return false;
        }
    } else {
        sink_.fd = make_temporary(target_, temporary_);
        if (sink_.fd < 0) {
            reason = std::strerror(errno);
            return false;
        }
        // The mode a new file would get, or the one the replaced file had.
        const mode_t mask = umask(0);
        umask(mask);
        (void)fchmod(sink_.fd, exists ? (info.st_mode & 07777) : (0666 & ~mask));
    }
    stream_ = sink_stream(sink_);
    if (stream_ == nullptr) {
        reason = std::strerror(errno);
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
    // The first write that failed says why, whether it failed in a write or in this flush.
    errno = 0;
    const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
    int error = sink_.error != 0 ? sink_.error : flushed ? 0 : errno != 0 ? errno : EIO;
    if (error == 0 && !temporary_.empty() && fsync(sink_.fd) != 0) error = errno;
    errno = 0;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (error == 0 && !closed) error = errno != 0 ? errno : EIO;
    if (error == 0 && !temporary_.empty() && std::rename(temporary_.c_str(), target_.c_str()) != 0)
        error = errno;
    if (error == 0) {
        temporary_.clear();
        return true;
    }
    reason = file_error_text(error);
    discard();
    return false;
}

std::string first_free_numbered_path(const std::string& folder, std::string_view extension) {
    for (int number = 1; number <= 9999; ++number) {
        char name[16];
        std::snprintf(name, sizeof name, "korvalt-%04d", number);
        const std::string path =
            (folder.empty() ? "" : folder + "/") + name + std::string(extension);
        std::error_code unknown;  // a name that cannot be looked at is taken too
        const auto type = std::filesystem::symlink_status(path, unknown).type();
        if (type == std::filesystem::file_type::not_found) return path;
    }
    return {};
}

bool read_text_within(const std::string& path, std::size_t largest, std::string& text,
                      std::string& error) {
    std::string reason;
    if (!read_file_start(path, largest + 1, text, reason)) {
        error = quoted_name(path) + ": " + reason;
        return false;
    }
    if (text.size() > largest) {
        error = quoted_name(path) + ": longer than " + std::to_string(largest >> 20) + " MB";
        return false;
    }
    return true;
}
