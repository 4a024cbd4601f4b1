// snapshot_e2e_test.cpp: --save-state, --load-state, --log-append and --screen-text on the real
// program with the demo system: a run split in two at a snapshot gives the log, the screen and
// the screen text of the run in one piece; a bad snapshot starts nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/png_image.h"
#include "support/process.h"
#include "snapshot_sections.h"

namespace {

const std::string kProgram = KORVALT_BIN;

class SnapshotEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        if (!HasFailure() && !dir.empty()) std::filesystem::remove_all(dir);
    }

    ProcessEnd korvalt(std::vector<std::string> args) {
        ProcessCommand command;
        command.argv = {kProgram, "--demo", "--headless"};
        command.argv.insert(command.argv.end(), args.begin(), args.end());
        command.folder = dir;
        return run_process(command);
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    bool exists(const std::string& name) const { return access(path(name).c_str(), F_OK) == 0; }

    void expect_same_screens(const std::string& a, const std::string& b) {
        Image one, two;
        std::string error;
        ASSERT_TRUE(read_png(path(a), one, error)) << error;
        ASSERT_TRUE(read_png(path(b), two, error)) << error;
        const Difference d = compare_images(one, two);
        EXPECT_EQ(d.count, 0) << "pixels differ, the first at (" << d.first_x << "," << d.first_y
                              << "); kept in " << dir;
    }

    std::string dir;
};

}  // namespace

// Run A for N passes and save; load and run on (M passes, or to the end of the script's keys);
// the log appended to A's, the screen and the screen text equal those of one run.
TEST_F(SnapshotEndToEnd, SplitRunEqualsTheRunInOnePiece) {
    struct Case {
        const char* name;
        std::string keys;      // the whole run's keys, all typed before the split
        std::string first;     // --max-passes of the first part
        std::string second;    // --max-passes of the second part, "" to run until the keys end
    };
    const Case cases[] = {
        // traced: numbering and the record of the last line go on across the split
        {"traced sieve, split while it computes", "{F7}{F3}", "200000", "150000"},
        {"split at a redraw point, run to the key wait", "{F7}{F3}", "100000", ""},
        // font window 2, then the sieve's clock: latches, the screen cache and the clock
        {"font window and clock", "Some text{F1}{F1}{F3}", "250000", "200000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> whole = {"--keys", c.keys, "--log", path("whole.log"),
                                          "--screenshot", path("whole.png"), "--screen-text",
                                          path("whole.txt")};
        if (!c.second.empty()) {
            const std::string total =
                std::to_string(std::stoull(c.first) + std::stoull(c.second));
            whole.insert(whole.end(), {"--max-passes", total});
        }
        ProcessEnd end = korvalt(whole);
        ASSERT_EQ(end.status, 0) << end.err;

        end = korvalt({"--keys", c.keys, "--max-passes", c.first, "--log", path("split.log"),
                       "--save-state", path("split.state")});
        ASSERT_EQ(end.status, 0) << end.err;
        std::vector<std::string> second = {"--load-state", path("split.state"), "--log",
                                           path("split.log"), "--log-append", "--screenshot",
                                           path("split.png"), "--screen-text", path("split.txt")};
        if (!c.second.empty()) second.insert(second.end(), {"--max-passes", c.second});
        end = korvalt(second);
        ASSERT_EQ(end.status, 0) << end.err;
        EXPECT_EQ(end.err, "");

        const std::string log = read_text_file(path("whole.log"));
        EXPECT_TRUE(read_text_file(path("split.log")) == log)
            << "logs differ (" << log.size() << " bytes in one piece); kept in " << dir;
        EXPECT_EQ(read_text_file(path("split.txt")), read_text_file(path("whole.txt")));
        expect_same_screens("split.png", "whole.png");
        if (c.keys.rfind("{F7}", 0) == 0) {
            EXPECT_GT(log.size(), 1000000u) << "the run was traced";
        }
    }
}

// A snapshot as a later version could write it (a field more at the end of each section, a
// section of its own, the sections in another order) carries the traced sieve on as the file
// this program wrote does: the log, the screen and the screen text of the run in one piece.
TEST_F(SnapshotEndToEnd, LaterSnapshotCarriesTheRunOn) {
    ProcessEnd end = korvalt({"--keys", "{F7}{F3}", "--max-passes", "350000", "--log",
                              path("whole.log"), "--screen-text", path("whole.txt"),
                              "--screenshot", path("whole.png")});
    ASSERT_EQ(end.status, 0) << end.err;
    end = korvalt({"--keys", "{F7}{F3}", "--max-passes", "200000", "--log", path("split.log"),
                   "--save-state", path("split.state")});
    ASSERT_EQ(end.status, 0) << end.err;

    const std::string saved = read_text_file(path("split.state"));
    SnapshotParts parts = split_snapshot(std::vector<uint8_t>(saved.begin(), saved.end()));
    ASSERT_EQ(parts.sections.size(), 6u);
    for (auto& section : parts.sections) section.data.insert(section.data.end(), {1, 2, 3, 4, 5});
    std::rotate(parts.sections.begin(), parts.sections.begin() + 2, parts.sections.end());
    parts.sections.insert(parts.sections.begin() + 1, {"LATR", std::vector<uint8_t>(100, 0xEE)});
    const std::vector<uint8_t> later = parts.join();
    std::ofstream(path("later.state"), std::ios::binary)
        .write(reinterpret_cast<const char*>(later.data()), static_cast<std::streamsize>(later.size()));

    end = korvalt({"--load-state", path("later.state"), "--max-passes", "150000", "--log",
                   path("split.log"), "--log-append", "--screen-text", path("split.txt"),
                   "--screenshot", path("split.png")});
    ASSERT_EQ(end.status, 0) << end.err;
    EXPECT_EQ(end.err, "");
    const std::string log = read_text_file(path("whole.log"));
    EXPECT_GT(log.size(), 1000000u) << "the run was traced";
    EXPECT_TRUE(read_text_file(path("split.log")) == log) << "logs differ; kept in " << dir;
    EXPECT_EQ(read_text_file(path("split.txt")), read_text_file(path("whole.txt")));
    expect_same_screens("split.png", "whole.png");
}

// Split where the first part's keys are used up: the machine is saved waiting at that key
// read, and the loaded one takes the second part's first key there.
TEST_F(SnapshotEndToEnd, SplitAtAKeyWaitHandsTheNextKeyToIt) {
    struct Case {
        const char* name;
        std::string first, second;  // the keys of each part; the run in one piece types both
    };
    const Case cases[] = {
        {"traced typing, then the sieve", "{F7}Hello{Enter}", "World{F3}x"},
        {"font window, then the help pages", "Typed{F1}", "{F5}x{Left}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessEnd end = korvalt({"--keys", c.first + c.second, "--log", path("whole.log"),
                                  "--screenshot", path("whole.png"), "--screen-text",
                                  path("whole.txt")});
        ASSERT_EQ(end.status, 0) << end.err;
        end = korvalt({"--keys", c.first, "--log", path("split.log"), "--save-state",
                       path("split.state")});
        ASSERT_EQ(end.status, 0) << end.err;
        end = korvalt({"--load-state", path("split.state"), "--keys", c.second, "--log",
                       path("split.log"), "--log-append", "--screenshot", path("split.png"),
                       "--screen-text", path("split.txt")});
        ASSERT_EQ(end.status, 0) << end.err;

        EXPECT_TRUE(read_text_file(path("split.log")) == read_text_file(path("whole.log")))
            << "logs differ; kept in " << dir;
        EXPECT_EQ(read_text_file(path("split.txt")), read_text_file(path("whole.txt")));
        expect_same_screens("split.png", "whole.png");
    }
}

// A run from a snapshot counts --max-passes and {After N} from the pass it was saved at.
TEST_F(SnapshotEndToEnd, PassesAndTimedKeysCountFromTheLoad) {
    ProcessEnd end = korvalt({"--keys", "{F7}{F3}", "--max-passes", "100000", "--log",
                              path("saved.log"), "--save-state", path("sieve.state")});
    ASSERT_EQ(end.status, 0) << end.err;
    const auto lines = [&](const std::string& name) {
        const std::string text = read_text_file(path(name));
        return std::count(text.begin(), text.end(), '\n');
    };
    const long saved = lines("saved.log");
    ASSERT_GT(saved, 50000) << "traced from the first key wait on";

    struct Case {
        const char* name;
        std::vector<std::string> args;
        long appended;  // trace lines after the saved ones
    };
    const Case cases[] = {
        {"--max-passes", {"--max-passes", "5000"}, 5000},
        // 1000 passes, and the line of the instruction at which q is read
        {"{After N}", {"--keys", "{After 1000}q"}, 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::copy_file(path("saved.log"), path("run.log"),
                                   std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> args = {"--load-state", path("sieve.state"), "--log",
                                         path("run.log"), "--log-append"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        end = korvalt(args);
        ASSERT_EQ(end.status, 0) << end.err;
        EXPECT_EQ(lines("run.log") - saved, c.appended);
    }
}

// A run stopped by a signal saves the machine as the signal found it, in the middle of its
// work; loaded, it finishes that work, and the log goes on where the signal cut it.
TEST_F(SnapshotEndToEnd, SignalSavesTheMachineMidRun) {
    // At the machine's own speed the traced sieve takes more than a second of host time; the
    // log's first block reaching the file says it is running.
    ProcessCommand command;
    command.argv = {kProgram, "--demo", "--headless", "--speed", "1", "--keys", "{F7}{F3}",
                    "--log", path("z88.log"), "--save-state", path("stopped.state"),
                    "--screen-text", path("stopped.txt")};
    command.folder = dir;
    Process run = start_process(command);
    ASSERT_GT(run.pid, 0) << run.error;
    const auto log_written = [&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(path("z88.log"), error);
        return !error && size > 0;
    };
    for (int i = 0; i < 2000 && !log_written(); ++i) usleep(5 * 1000);
    ASSERT_TRUE(log_written()) << "the traced sieve never reached the log";
    kill(run.pid, SIGTERM);
    ProcessEnd end = wait_process(run, 60);
    ASSERT_TRUE(end.exited) << end.describe();
    EXPECT_EQ(end.status, 128 + SIGTERM) << end.err;
    EXPECT_EQ(read_text_file(path("stopped.txt")).find("primes"), std::string::npos)
        << "the sieve was over before the signal";

    end = korvalt({"--load-state", path("stopped.state"), "--log", path("z88.log"),
                   "--log-append", "--screen-text", path("screen.txt")});
    ASSERT_EQ(end.status, 0) << end.err;
    const std::string text = read_text_file(path("screen.txt"));
    EXPECT_NE(text.find("Sieve to 16384: 1900 primes"), std::string::npos) << text;
    // The numbers of the log's lines run on without a gap or a repeat.
    const std::string log = read_text_file(path("z88.log"));
    unsigned long expected = 1;
    bool in_order = true;
    for (std::size_t at = 0; at < log.size(); at = log.find('\n', at) + 1) {
        if (log[at] < '0' || log[at] > '9') continue;  // an OZ call's record
        const unsigned long number = std::stoul(log.substr(at, 12));
        if (number == expected) ++expected;
        else if (number != expected - 1) in_order = false;  // the key wait's line comes twice
        if (log.find('\n', at) == std::string::npos) break;
    }
    EXPECT_TRUE(in_order) << "line numbers jump; kept in " << dir;
    EXPECT_GT(expected, 300000u) << "the whole sieve traced";
}

// A session kept in one file: loaded at the start, replaced at the end, loaded again.
TEST_F(SnapshotEndToEnd, OneFileCarriesASessionOn) {
    ProcessEnd end = korvalt({"--keys", "First", "--log", path("z88.log"), "--save-state",
                              path("session.state")});
    ASSERT_EQ(end.status, 0) << end.err;
    end = korvalt({"--load-state", path("session.state"), "--keys", " second", "--log",
                   path("z88.log"), "--save-state", path("session.state")});
    ASSERT_EQ(end.status, 0) << end.err;
    end = korvalt({"--load-state", path("session.state"), "--keys", " third", "--log",
                   path("z88.log"), "--screen-text", path("screen.txt")});
    ASSERT_EQ(end.status, 0) << end.err;
    const std::string text = read_text_file(path("screen.txt"));
    EXPECT_NE(text.find("First second third"), std::string::npos) << text;
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) entries += entry.is_regular_file();
    EXPECT_EQ(entries, 3) << "the log, the session and the screen text: no temporary file left";
}

// A snapshot that cannot be used is refused before anything starts: status 2, a message
// naming the file and the fault, and no log, screenshot or screen text written.
TEST_F(SnapshotEndToEnd, BadSnapshotStartsNothing) {
    ProcessEnd end = korvalt({"--keys", "Hello", "--log", path("make.log"), "--save-state",
                            path("good.state")});
    ASSERT_EQ(end.status, 0) << end.err;
    const std::string good = read_text_file(path("good.state"));
    ASSERT_GT(good.size(), 1000u);
    EXPECT_LT(good.size(), 300u * 1024) << "the demo's snapshot is small";
    {
        std::ofstream(path("cut.state"), std::ios::binary) << good.substr(0, good.size() - 100);
        std::string flipped = good;
        flipped[flipped.size() / 2] ^= 0x01;
        std::ofstream(path("flipped.state"), std::ios::binary) << flipped;
        std::ofstream(path("text.state"), std::ios::binary) << "Hello, I am not a snapshot\n";
    }

    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"missing.state", "No such file or directory"},
        {"text.state", "not a Korvalt snapshot"},
        {"cut.state", "truncated"},
        {"flipped.state", "checksum does not match"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        end = korvalt({"--load-state", path(c.file), "--log", path("run.log"), "--screenshot",
                       path("run.png"), "--screen-text", path("run.txt"), "--save-state",
                       path("run.state")});
        EXPECT_EQ(end.status, 2);
        EXPECT_NE(end.err.find("--load-state"), std::string::npos) << end.err;
        EXPECT_NE(end.err.find(path(c.file)), std::string::npos) << end.err;
        EXPECT_NE(end.err.find(c.reason), std::string::npos) << end.err;
        for (const char* output : {"run.log", "run.png", "run.txt", "run.state"})
            EXPECT_FALSE(exists(output)) << output << " was written";
    }

    end = korvalt({"--load-state", path("good.state"), "--rom", path("Z88.rom")});
    EXPECT_EQ(end.status, 2) << "a snapshot brings its own images";
    EXPECT_NE(end.err.find("--rom"), std::string::npos) << end.err;
}

// The screen text of the demo's screens, row by row from its screen map.
TEST_F(SnapshotEndToEnd, ScreenTextOfDemoScreens) {
    struct Case {
        const char* name;
        std::string keys;
        int row;
        std::string line;
    };
    const Case cases[] = {
        {"banner", "", 0, " KORVALT  Z88 demo system                   font window 0: plain"
                          "                               up 00:00:00"},
        // the editor's rows end in a bar at column 100
        {"editor, first line", "Line one{Enter}Line two", 3, "Line one" + std::string(92, ' ') + "|"},
        {"editor, second line", "Line one{Enter}Line two", 4, "Line two" + std::string(92, ' ') + "|"},
        {"help page", "{F5}", 1, " Help 1 of 2: the keys        (this page is bank2.z88 block 0, "
                                 "read through segment 2 bound to bank 40h)"},
        {"sieve result", "{F3}", 2, " Status . Sieve to 16384: 1900 primes, the largest 16381. "
                                    "Took 1.22 s of emulated time."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessEnd end = korvalt({"--keys", c.keys, "--log", path("z88.log"), "--screen-text",
                                      path("screen.txt")});
        ASSERT_EQ(end.status, 0) << end.err;
        const std::string text = read_text_file(path("screen.txt"));
        std::vector<std::string> lines;
        std::size_t at = 0;
        for (std::size_t end_of_line; (end_of_line = text.find('\n', at)) != std::string::npos;
             at = end_of_line + 1)
            lines.push_back(text.substr(at, end_of_line - at));
        ASSERT_EQ(lines.size(), 8u) << text;
        EXPECT_EQ(lines[std::size_t(c.row)], c.line);
        EXPECT_EQ(at, text.size()) << "the last line ends with a line end";
    }
}
