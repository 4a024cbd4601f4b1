// whole_file_test.cpp: files read up to a size; output files written whole: beside the target
// and renamed, through a symbolic link to the file it names, in place on a device, and never
// left half-made; FIFOs waited on in steps that a break-in ends.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "files/whole_file.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WholeFileTest : public testing::Test {
protected:
    void SetUp() override {
        // One folder a test: ctest runs them side by side.
        dir = fs::path(testing::TempDir()) /
              (std::string("whole_file_") + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes `text` to `path` (write_whole_file; a WholeFile left uncommitted when `commit` is
    // false); the reason when it fails.
    std::string write(const fs::path& path, const std::string& text, bool commit = true) {
        std::string reason;
        if (commit) return write_whole_file(path.string(), text, reason) ? "" : reason;
        WholeFile file;
        if (!file.open(path.string(), reason)) return reason;
        std::fputs(text.c_str(), file.stream());
        return {};
    }
    std::size_t entries() const {
        return std::size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }

    fs::path dir;
};

TEST_F(WholeFileTest, ReplacesTheFileKeepingItsModeAndLeavesNothingBeside) {
    std::ofstream(dir / "out") << "old";
    fs::permissions(dir / "out",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(write(dir / "out", "new"), "");
    EXPECT_EQ(read_all(dir / "out"), "new");
    EXPECT_EQ(fs::status(dir / "out").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(WholeFileTest, AFileNotCommittedLeavesTheOldOneAndNoTemporary) {
    std::ofstream(dir / "out") << "old";
    EXPECT_EQ(write(dir / "out", "half", false), "");
    EXPECT_EQ(read_all(dir / "out"), "old");
    EXPECT_EQ(entries(), 1u);
    EXPECT_EQ(write(dir / "new", "half", false), "");
    EXPECT_FALSE(fs::exists(dir / "new"));
    EXPECT_EQ(entries(), 1u);
}

// A link stays a link: the file it names is the one replaced.
TEST_F(WholeFileTest, ALinkIsFollowed) {
    fs::create_directory(dir / "real");
    std::ofstream(dir / "real" / "target") << "old";
    fs::create_symlink("real/target", dir / "link");
    EXPECT_EQ(write(dir / "link", "new"), "");
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(read_all(dir / "real" / "target"), "new");
    EXPECT_EQ(entries(), 2u);
}

// Devices are written as they are: /dev/null takes it, /dev/full fails it, and neither is
// replaced by a file. The reason is the failed write's, whether it failed in a write while the
// bytes went (more of them than a stream buffers) or at the commit.
TEST_F(WholeFileTest, DevicesAreWrittenInPlace) {
    for (const std::size_t size : {std::size_t(1), std::size_t(200000)}) {
        EXPECT_EQ(write("/dev/null", std::string(size, 'x')), "") << size;
        EXPECT_EQ(write("/dev/full", std::string(size, 'x')), "No space left on device") << size;
    }
    struct stat info {};
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(WholeFileTest, TheStartCheckFindsWhatTheWriteWouldMeet) {
    fs::create_directory(dir / "folder");
    std::ofstream(dir / "plain") << "x";
    struct Case {
        fs::path path;
        bool writable;
    };
    const Case cases[] = {
        {dir / "new.png", true},          {dir / "plain", true},
        {"/dev/null", true},              {dir / "folder", false},
        {dir / "missing" / "x.png", false}, {dir / "plain" / "x.png", false},
        {"/proc/x.png", false},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(can_write_whole_file(c.path.string(), reason), c.writable) << c.path << reason;
        EXPECT_EQ(reason.empty(), c.writable) << c.path;
    }
    EXPECT_EQ(entries(), 2u) << "the check leaves nothing behind";
}

// The log's check: an existing file is written in place, so its folder need not take new files.
TEST_F(WholeFileTest, TheInPlaceCheckFindsWhatTheLogWouldMeet) {
    fs::create_directory(dir / "folder");
    std::ofstream(dir / "plain") << "x";
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        fs::path path;
        bool writable;
    };
    const Case cases[] = {
        {dir / "new.log", true},   {dir / "plain", true},  {dir / "fifo", true},
        {"/dev/null", true},       {dir / "folder", false}, {dir / "missing" / "x.log", false},
        {dir / "plain" / "x.log", false}, {"/proc/x.log", false},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_EQ(can_write_in_place(c.path.string(), reason), c.writable) << c.path << reason;
        EXPECT_EQ(reason.empty(), c.writable) << c.path;
    }
    EXPECT_EQ(entries(), 3u) << "the check leaves nothing behind";
}

// A reader gets at most what it asks for, whatever the file: an endless device stops there.
TEST_F(WholeFileTest, ReadsAFileUpToTheSizeAskedFor) {
    std::ofstream(dir / "five") << "12345";
    fs::create_directory(dir / "folder");
    struct Case {
        fs::path path;
        std::size_t most;
        std::string bytes;   // what is read
        std::string reason;  // "" when it is read
    };
    const Case cases[] = {
        {dir / "five", 100, "12345", ""},
        {dir / "five", 5, "12345", ""},
        {dir / "five", 3, "123", ""},
        {"/dev/zero", 10000, std::string(10000, '\0'), ""},
        {"/dev/null", 10, "", ""},
        {dir / "missing", 10, "", "No such file or directory"},
        {dir / "folder", 10, "", "Is a directory"},  // opens, reads nothing
        {"/proc/self/mem", 10, "", "Input/output error"},  // opens; every read fails, for root too
    };
    for (const Case& c : cases) {
        std::string bytes = "left over", reason;
        EXPECT_EQ(read_file_start(c.path.string(), c.most, bytes, reason), c.reason.empty())
            << c.path;
        EXPECT_EQ(bytes, c.bytes) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
    }
}

// ---------------------------------------------------------------- FIFOs
// The other end of a FIFO, on a thread of its own, never blocking: a reader that takes
// everything until the writer closes, or a writer of `bytes`. It opens once `open_at` says so
// (true at once by default) and ends when the test's side is done.
class OtherEnd {
public:
    enum Kind { kReader, kWriter };
    OtherEnd(const fs::path& path, Kind kind, std::string bytes = {},
             std::function<bool()> open_at = [] { return true; })
        : thread_([=, this] {
              int fd = -1;
              while (!done_ && fd < 0) {
                  if (open_at())
                      fd = open(path.c_str(), (kind == kReader ? O_RDONLY : O_WRONLY) | O_NONBLOCK | O_CLOEXEC);
                  if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
              std::size_t sent = 0;
              char block[4096];
              while (!done_ && fd >= 0) {
                  pollfd ready{fd, short(kind == kReader ? POLLIN : POLLOUT), 0};
                  if (poll(&ready, 1, 20) <= 0) continue;
                  if (kind == kWriter) {
                      const ssize_t wrote = ::write(fd, bytes.data() + sent, bytes.size() - sent);
                      if (wrote > 0) sent += std::size_t(wrote);
                      if (sent == bytes.size()) break;
                  } else {
                      const ssize_t got = ::read(fd, block, sizeof block);
                      if (got == 0) break;
                      if (got > 0) text_.append(block, std::size_t(got));
                  }
              }
              if (fd >= 0) close(fd);
              ended_ = true;
          }) {}
    ~OtherEnd() { finish(); }
    // Waits for the thread (a reader: until its writer closed) and gives what it read.
    std::string finish() {
        for (int i = 0; i < 2000 && !ended_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        done_ = true;
        if (thread_.joinable()) thread_.join();
        return text_;
    }

private:
    std::atomic<bool> done_{false}, ended_{false};
    std::string text_;
    std::thread thread_;
};

// Ctrl+C at the monitor, over and over from a thread of its own until `call` returns, so that it
// comes while the call waits whenever the call begins to.
template <class Call>
auto with_break_ins(Call call) {
    std::atomic<bool> returned{false};
    std::thread breaking([&] {
        while (!returned) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            interrupt_file_waits();
        }
    });
    auto result = call();
    returned = true;
    breaking.join();
    return result;
}

// A FIFO waits for its other end, which may come late: the writer's bytes are read whole, the
// reader gets every byte written (more than a FIFO holds), and nothing is left beside it.
TEST_F(WholeFileTest, AFifoWaitsForItsOtherEnd) {
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string bytes(300000, 'k');
    {
        const auto start = std::chrono::steady_clock::now();
        const auto later = [start] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(100); };
        OtherEnd writer(fifo, OtherEnd::kWriter, bytes, later);
        std::string read, reason;
        EXPECT_TRUE(read_file_start(fifo.string(), 1 << 20, read, reason)) << reason;
        EXPECT_TRUE(read == bytes) << read.size() << " bytes read";
    }
    {
        OtherEnd reader(fifo, OtherEnd::kReader);
        EXPECT_EQ(write(fifo, bytes), "");
        EXPECT_TRUE(reader.finish() == bytes);
    }
    EXPECT_EQ(entries(), 1u);
}

// A break-in gives up a wait on a FIFO, whatever it waits for: a reader that never opens it,
// a writer that never writes, a reader that stopped reading (more is written than the FIFO
// holds). No temporary file stays.
TEST_F(WholeFileTest, ABreakInGivesUpTheWait) {
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string interrupted = "interrupted while waiting for the other end";
    EXPECT_EQ(with_break_ins([&] { return write(fifo, "x"); }), interrupted);
    std::string bytes, reason;
    EXPECT_FALSE(with_break_ins([&] { return read_file_start(fifo.string(), 10, bytes, reason); }));
    EXPECT_EQ(reason, interrupted);
    {
        // Holds the FIFO open without reading.
        const int held = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(held, 0);
        EXPECT_EQ(with_break_ins([&] { return write(fifo, std::string(300000, 'x')); }), interrupted);
        close(held);
    }
    EXPECT_EQ(entries(), 1u);
}

// The log's stream waits on through a break-in (the monitor stops the machine, not the log):
// it opens once its reader comes, after the break-ins.
TEST_F(WholeFileTest, TheLogWaitsOnThroughABreakIn) {
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> broken_in{false};
    std::thread breaking([&] {
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            interrupt_file_waits();
        }
        broken_in = true;
    });
    OtherEnd reader(fifo, OtherEnd::kReader, {}, [&] { return bool(broken_in); });
    int error = 0;
    std::FILE* log = open_in_place(fifo.string(), false, error);
    breaking.join();
    ASSERT_NE(log, nullptr) << std::strerror(error);
    EXPECT_GE(std::fputs("1 line\n", log), 0);
    EXPECT_EQ(std::fclose(log), 0);
    EXPECT_EQ(reader.finish(), "1 line\n");
}

// A reader that goes away fails the write with EPIPE (the program ignores SIGPIPE, as here).
TEST_F(WholeFileTest, AReaderThatGoesAwayFailsTheWrite) {
    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    WholeFile file;
    std::string reason;
    ASSERT_TRUE(file.open(fifo.string(), reason)) << reason;
    close(reader);
    std::fputs(std::string(100000, 'x').c_str(), file.stream());
    EXPECT_FALSE(file.commit(reason));
    EXPECT_EQ(reason, "Broken pipe");
    int error = 0;
    const int again = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::FILE* log = open_in_place(fifo.string(), false, error);
    ASSERT_NE(log, nullptr) << std::strerror(error);
    close(again);
    errno = 0;
    EXPECT_EQ(std::fputs("x", log) == EOF || std::fflush(log) == EOF, true);
    EXPECT_EQ(errno, EPIPE);
    std::fclose(log);
    std::signal(SIGPIPE, previous);
}

}  // namespace
