// session_test.cpp: a session typed into the real window (Xvfb, keys from xdotool) and recorded
// with --record-keys replays headless byte for byte; the window's host keys (F11, F12, Pause,
// Ctrl+F5) never reach the machine; the snapshot Ctrl+F5 wrote goes on headless as the window
// went on; and with the monitor Ctrl+F5 saves at the prompt and at a key wait.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/process.h"
#include "support/virtual_display.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = KORVALT_BIN;

// The demo, the trace switched on and the sieve started, stopped by q while it runs (so the
// q is read by the trace hook, and its {After N} is recorded): bounded by a pass count as well,
// should the q come late. The same bound replays the same run.
const std::vector<std::string> kRun = {"--demo", "--max-passes", "1500000"};

ProcessEnd xdotool(const std::string& display, const std::vector<std::string>& args) {
    ProcessCommand command;
    command.argv = {"xdotool"};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.set_env = {"DISPLAY=" + display};
    command.timeout_seconds = 30;
    return run_process(command);
}

TEST(Session, TypedInTheWindowReplaysHeadlessByteForByte) {
    const std::string xvfb = find_on_path("Xvfb");
    if (xvfb.empty() || find_on_path("xdotool").empty()) GTEST_SKIP() << "needs Xvfb and xdotool";
    const std::string dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());
    VirtualDisplay display;
    std::string error;
    ASSERT_TRUE(display.start(xvfb, error)) << error;

    // A link that points nowhere holds the first number: F12 passes it over and writes nothing
    // through it.
    fs::create_symlink("elsewhere.png", dir + "/korvalt-0001.png");

    ProcessCommand window;
    window.argv = {kProgram, "--record-keys", "session.keys", "--log", "window.log",
                   "--screenshot", "window.png"};
    window.argv.insert(window.argv.end(), kRun.begin(), kRun.end());
    window.folder = dir;
    show_on(display, window);
    Process run = start_process(window);
    ASSERT_GT(run.pid, 0) << run.error;

    const ProcessEnd found = xdotool(display.name(), {"search", "--sync", "--name", "Korvalt"});
    ASSERT_TRUE(found.exited && found.status == 0) << found.describe() << found.err;
    // The window covers the screen, and without a window manager the focus follows the pointer.
    xdotool(display.name(), {"mousemove", "320", "240"});
    // Text, the host keys (none of which the machine may see), then F7 (trace on), F3 (the sieve)
    // and q while it runs.
    // F3 and q go together: F3 at the key wait the machine is in, q while the sieve runs (some
    // 300000 traced instructions).
    for (const std::vector<std::string>& keys :
         {std::vector<std::string>{"type", "--delay", "40", "Hi"},
          {"key", "--delay", "40", "F12", "F11", "F11", "Pause", "Pause", "ctrl+F5", "F12"},
          {"key", "--delay", "40", "shift+a", "Return", "F7", "sleep", "0.5"},
          {"key", "--delay", "0", "F3", "q"}}) {
        const ProcessEnd typed = xdotool(display.name(), keys);
        ASSERT_TRUE(typed.exited && typed.status == 0) << typed.describe() << typed.err;
    }
    const ProcessEnd window_end = wait_process(run, 60);
    ASSERT_TRUE(window_end.exited) << window_end.describe();
    EXPECT_EQ(window_end.status, 0) << window_end.err;

    const std::string keys = read_text_file(dir + "/session.keys");
    // No trace of a host key. F3 is read at the key wait (or, on a slow machine that had not
    // reached it yet, by the trace hook); q by the trace hook.
    EXPECT_EQ(keys.rfind("HiA{Enter}{F7}", 0), 0u) << keys;
    EXPECT_NE(keys.find("{F3}"), std::string::npos) << keys;
    EXPECT_NE(keys.find("}q"), std::string::npos) << keys;
    EXPECT_NE(keys.find("{After "), std::string::npos) << keys;
    // F12 twice: two screenshots, numbered past the link; nothing else of theirs in the folder.
    EXPECT_TRUE(fs::is_symlink(dir + "/korvalt-0001.png"));
    EXPECT_FALSE(fs::exists(dir + "/elsewhere.png"));
    EXPECT_TRUE(fs::exists(dir + "/korvalt-0002.png"));
    EXPECT_TRUE(fs::exists(dir + "/korvalt-0003.png"));
    EXPECT_FALSE(fs::exists(dir + "/korvalt-0004.png"));

    ProcessCommand headless;
    headless.argv = {kProgram, "--headless", "--keys-file", "session.keys", "--log",
                     "headless.log", "--screenshot", "headless.png"};
    headless.argv.insert(headless.argv.end(), kRun.begin(), kRun.end());
    headless.folder = dir;
    headless.timeout_seconds = 60;
    const ProcessEnd replay = run_process(headless);
    ASSERT_TRUE(replay.exited) << replay.describe();
    EXPECT_EQ(replay.status, 0) << replay.err;
    const std::string window_log = read_text_file(dir + "/window.log");
    EXPECT_GT(window_log.size(), 1000u);
    EXPECT_TRUE(window_log == read_text_file(dir + "/headless.log")) << "the logs differ";
    EXPECT_TRUE(read_text_file(dir + "/window.png") == read_text_file(dir + "/headless.png"))
        << "the screens differ";

    // Ctrl+F5 came at the key wait after "Hi": that snapshot, loaded headless with the keys
    // typed after it, runs the rest of the session again (the trace was switched on after it,
    // so its log is the whole of the window's).
    ASSERT_TRUE(fs::exists(dir + "/korvalt-0001.state"));
    EXPECT_FALSE(fs::exists(dir + "/korvalt-0002.state"));
    ASSERT_EQ(keys.rfind("Hi", 0), 0u);
    write_text_file(dir + "/rest.keys", keys.substr(2));
    ProcessCommand resumed = headless;
    resumed.argv = {kProgram, "--headless", "--load-state", "korvalt-0001.state", "--keys-file",
                    "rest.keys", "--log", "resumed.log", "--screenshot", "resumed.png",
                    "--max-passes", "1500000"};
    const ProcessEnd rest = run_process(resumed);
    ASSERT_TRUE(rest.exited) << rest.describe();
    EXPECT_EQ(rest.status, 0) << rest.err;
    EXPECT_TRUE(window_log == read_text_file(dir + "/resumed.log")) << "the logs differ";
    EXPECT_TRUE(read_text_file(dir + "/window.png") == read_text_file(dir + "/resumed.png"))
        << "the screens differ";
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

// True once `path` exists, within 10 s.
bool appears(const std::string& path) {
    for (int i = 0; i < 200; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// With the monitor the window still takes Ctrl+F5: at the prompt, before the first
// instruction, and while the machine waits for a key after `c`. Pause then breaks in, and quit
// ends the run. The commands come through a FIFO held open meanwhile.
TEST(Session, CtrlF5SavesASnapshotUnderTheMonitor) {
    const std::string xvfb = find_on_path("Xvfb");
    if (xvfb.empty() || find_on_path("xdotool").empty()) GTEST_SKIP() << "needs Xvfb and xdotool";
    const std::string dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());
    VirtualDisplay display;
    std::string error;
    ASSERT_TRUE(display.start(xvfb, error)) << error;
    const std::string commands = dir + "/commands";
    ASSERT_EQ(mkfifo(commands.c_str(), 0600), 0);

    // Opened for reading too, so that neither end waits for the other; closed, it is the end
    // of the program's input.
    const int to_monitor = open(commands.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(to_monitor, 0);
    ProcessCommand window;
    window.argv = {kProgram, "--demo", "--monitor", "--log", "window.log"};
    window.folder = dir;
    window.stdin_path = commands;
    window.timeout_seconds = 60;
    show_on(display, window);
    Process run = start_process(window);
    ASSERT_GT(run.pid, 0) << run.error;
    const auto say = [&](const std::string& line) {
        EXPECT_EQ(write(to_monitor, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    };

    const ProcessEnd found = xdotool(display.name(), {"search", "--sync", "--name", "Korvalt"});
    ASSERT_TRUE(found.exited && found.status == 0) << found.describe() << found.err;
    xdotool(display.name(), {"mousemove", "320", "240"});
    xdotool(display.name(), {"key", "ctrl+F5"});
    EXPECT_TRUE(appears(dir + "/korvalt-0001.state")) << "at the prompt";
    say("c\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the demo is at its key wait
    xdotool(display.name(), {"key", "ctrl+F5"});
    EXPECT_TRUE(appears(dir + "/korvalt-0002.state")) << "at the key wait";
    xdotool(display.name(), {"key", "Pause"});
    say("q\n");
    close(to_monitor);
    const ProcessEnd window_end = wait_process(run, 30);
    ASSERT_TRUE(window_end.exited) << window_end.describe();
    EXPECT_EQ(window_end.status, 0) << window_end.err;
    EXPECT_NE(window_end.out.find("interrupted (Pause): waiting for a key"), std::string::npos)
        << window_end.out;

    // The first is the machine before its first instruction; the second waits for a key, so
    // headless, with none to give, it ends where it was.
    struct Loaded {
        const char* file;
        const char* expected;
    };
    for (const Loaded& l : {Loaded{"korvalt-0001.state", "korvalt> hw\n"},
                            Loaded{"korvalt-0001.state", "passes: 0\n"},
                            Loaded{"korvalt-0002.state", "korvalt> c\nthe run ended: End"}}) {
        SCOPED_TRACE(l.file);
        if (!fs::exists(dir + "/" + l.file)) continue;
        write_text_file(dir + "/loaded", "hw\nc\nhw\n");
        ProcessCommand headless;
        headless.argv = {kProgram, "--headless", "--load-state", l.file, "--monitor", "--log",
                         "headless.log"};
        headless.folder = dir;
        headless.stdin_path = dir + "/loaded";
        headless.timeout_seconds = 60;
        const ProcessEnd loaded = run_process(headless);
        ASSERT_TRUE(loaded.exited) << loaded.describe();
        EXPECT_EQ(loaded.status, 0) << loaded.err;
        EXPECT_NE(loaded.out.find(l.expected), std::string::npos) << loaded.out;
    }
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}

}  // namespace
