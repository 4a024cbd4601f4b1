// support_test.cpp: the toolkit the end-to-end tests stand on: the process runner reports
// status, signal and deadline apart and gives the child the folder, input and environment it
// was told; the state digest sees a change in every block of the state and none in the host's.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "support/files.h"
#include "support/png_image.h"
#include "support/process.h"
#include "support/state_digest.h"
#include "trace/trace.h"

namespace {

// Checks the test toolkit by using it: small shell scripts go through the process runner, a tiny
// image through a PNG file and back, and single bits of the global state are flipped under the
// digest. The runner's cases are a table of scripts with each field of the expected ProcessEnd,
// where a status of -1 and a signal of 0 mean there was none. The tests work on real files, child
// processes and the shared `emu`, so they remove or restore what they change.
struct RunCase {
    const char* name;
    std::string script;  // for /bin/sh -c
    double timeout;
    bool exited, timed_out;
    int status, signal;
    std::string out, err;
};

// 143 is 128 + 15, the status a shell gives for a child ended by SIGTERM, and must still count as
// an exit. In the deadline case `exec` makes sleep take the shell's place, so SIGKILL reaches it
// and no sleeper is left behind. The 200000 bytes would stall a runner that waited on an unread
// pipe, which holds 64 KiB by default on Linux.
TEST(ProcessRunner, TellsStatusSignalAndDeadlineApart) {
    const RunCase cases[] = {
        {"status and both streams", "echo out; echo err >&2; exit 3", 10, true, false, 3, 0,
         "out\n", "err\n"},
        {"a signal is not a status", "kill -TERM $$", 10, false, false, -1, SIGTERM, "", ""},
        {"status 143 is not a signal", "exit 143", 10, true, false, 143, 0, "", ""},
        {"killed at the deadline", "echo started; exec sleep 30", 0.3, false, true, -1, SIGKILL,
         "started\n", ""},
        {"no terminal on standard input", "test -t 0 || echo no terminal; cat", 10, true, false, 0,
         0, "no terminal\n", ""},
        {"output larger than a pipe holds", "head -c 200000 /dev/zero | tr '\\0' x", 10, true,
         false, 0, 0, std::string(200000, 'x'), ""},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessCommand command;
        command.argv = {"sh", "-c", c.script};
        command.timeout_seconds = c.timeout;
        const ProcessEnd end = run_process(command);
        EXPECT_TRUE(end.started) << end.err;
        EXPECT_EQ(end.exited, c.exited) << end.describe();
        EXPECT_EQ(end.timed_out, c.timed_out) << end.describe();
        EXPECT_EQ(end.status, c.status);
        EXPECT_EQ(end.signal, c.signal);
        EXPECT_EQ(end.out, c.out);
        EXPECT_EQ(end.err, c.err);
    }
}

TEST(ProcessRunner, GivesTheFolderInputAndEnvironmentAsked) {
    const std::string dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(write_text_file(dir + "/input.txt", "typed\n"));
    chmod((dir + "/input.txt").c_str(), 0444);  // read-only input will do
    // Set in the test's own environment, since the child's is built from it. The script's
    // ${...-unset} prints "unset" only for a variable that is absent, not for one that is empty.
    setenv("KORVALT_SUPPORT_DROPPED", "still here", 1);
    setenv("KORVALT_SUPPORT_REPLACED", "old", 1);
    ProcessCommand command;
    command.argv = {"sh", "-c",
                    "pwd; cat; echo \"${KORVALT_SUPPORT_DROPPED-unset} $KORVALT_SUPPORT_REPLACED\""};
    command.folder = dir;
    command.stdin_path = dir + "/input.txt";
    command.unset_env = {"KORVALT_SUPPORT_DROPPED"};
    command.set_env = {"KORVALT_SUPPORT_REPLACED=new"};
    const ProcessEnd end = run_process(command);
    ASSERT_TRUE(end.exited) << end.describe();
    // The temporary folder may be reached through a symbolic link, while the shell's pwd gives the
    // resolved path, so the expected one is resolved too.
    EXPECT_EQ(end.out, std::filesystem::canonical(dir).string() + "\ntyped\nunset new\n");
    std::filesystem::remove_all(dir);
}

// The child reads from a pipe, so it blocks until the test writes and is sure to be running at the
// first deadline.
TEST(ProcessRunner, WaitsAgainAfterADeadlineThatLetsItRun) {
    ProcessCommand command;
    command.argv = {"sh", "-c", "echo waiting >&2; read line; exit 7"};
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Resolved in the child, where "self" is the child and the pipe's read end is inherited under
    // the same number. The child has opened it by the time start_process returns, so the test can
    // close its own copy.
    command.stdin_path = "/proc/self/fd/" + std::to_string(fds[0]);
    Process process = start_process(command);
    close(fds[0]);
    ASSERT_GT(process.pid, 0) << process.error;
    const ProcessEnd early = wait_process(process, 0.3, false);
    EXPECT_TRUE(early.timed_out);
    EXPECT_EQ(error_so_far(process), "waiting\n");
    // The newline is what ends the script's `read`. Closing the write end would not, as the child
    // inherited a copy of that too.
    ASSERT_EQ(write(fds[1], "go\n", 3), 3);
    close(fds[1]);
    const ProcessEnd end = wait_process(process, 10);
    EXPECT_TRUE(end.exited) << end.describe();
    EXPECT_EQ(end.status, 7);
}

// A name with a '/' is not looked up on PATH. The reason travels from Process::error to
// ProcessEnd::err.
TEST(ProcessRunner, AProgramThatCannotStartSaysSo) {
    ProcessCommand command;
    command.argv = {"/nonexistent/program"};
    const ProcessEnd end = run_process(command);
    EXPECT_FALSE(end.started);
    EXPECT_NE(end.err.find("/nonexistent/program"), std::string::npos) << end.err;
}

TEST(PngImage, WrittenAndReadBackPixelForPixel) {
    Image image;
    image.width = 3;
    image.height = 2;
    // Three by two with six different colours, so swapped sides, rows or channels would show up as
    // differences.
    image.pixels = {{1, 2, 3}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0xAA, 0x55, 0}, {9, 9, 9}};
    const std::string path = ::testing::TempDir() + "support_test.png";
    std::string error;
    ASSERT_TRUE(write_png(path, image, error)) << error;
    Image back;
    ASSERT_TRUE(read_png(path, back, error)) << error;
    EXPECT_EQ(compare_images(image, back).count, 0);
    // Index 1 * 3 + 2 = 5, the last pixel, {9, 9, 9} until now.
    back.at(2, 1) = {0, 0, 0};
    const Difference d = compare_images(image, back);
    EXPECT_EQ(d.count, 1);
    EXPECT_EQ(d.first_x, 2);
    EXPECT_EQ(d.first_y, 1);
    EXPECT_EQ(compare_images(image, back, 1, 2).count, 0) << "row 1 skipped";
    std::remove(path.c_str());
    // The file is gone, so the same path must now fail, with the path in the message.
    EXPECT_FALSE(read_png(path, back, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

TEST(StateDigest, SeesEveryBlockOfTheMachineButNotTheHostsPart) {
    struct Change {
        const char* what;
        uint8_t* byte;
        bool counts;
    };
    // Several entries are the last byte of their array, which a digest that stopped short would
    // miss. The last three lie outside `emu` and must not count.
    const Change changes[] = {
        {"a register", reinterpret_cast<uint8_t*>(&emu.cpu.PC), true},
        {"a flag", reinterpret_cast<uint8_t*>(&emu.cpu.flags.H), true},
        {"the last byte of the RAM", &emu.mem.InternalRam[kInternalRamSize - 1], true},
        {"a segment register", &emu.mem.binding.segment_bank[3], true},
        {"a clock counter", reinterpret_cast<uint8_t*>(&emu.hw.clock_counters[4]), true},
        {"the screen cache", &emu.display.ScreenCache[kScreenMapSize - 1], true},
        {"the trace numbering", reinterpret_cast<uint8_t*>(&emu.trace.traced_count), true},
        {"the pass count, last in the record", reinterpret_cast<uint8_t*>(&emu.frame.pass_count) + 7,
         true},
        {"the log handle", reinterpret_cast<uint8_t*>(&trace_host.log), false},
        {"the log's write buffer", reinterpret_cast<uint8_t*>(&trace_host.buffer[100]), false},
        {"the count's text", reinterpret_cast<uint8_t*>(&trace_host.count_text[0]), false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        // The comparison cannot fail by a chance collision: each digest step, an xor and a
        // multiplication by an odd number, is reversible modulo 2^64, so two states that differ in
        // one byte keep different digests to the end.
        const uint64_t before = state_digest();
        *c.byte ^= 0x40;
        const uint64_t after = state_digest();
        *c.byte ^= 0x40;
        EXPECT_EQ(before != after, c.counts);
        // The second flip has put the bit back. `emu` is shared with whatever runs next in this
        // process, so it has to be left as found.
        EXPECT_EQ(state_digest(), before);
    }
}

}  // namespace
