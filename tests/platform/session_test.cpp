// session_test.cpp: a session typed into the real window (Xvfb, keys from xdotool) and recorded
// with --record-keys replays headless byte for byte; the window's host keys (F11, F12, Pause,
// Ctrl+F5) never reach the machine; the snapshot Ctrl+F5 wrote goes on headless as the window
// went on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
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
    // F12 twice: two screenshots, numbered; nothing else of theirs in the folder.
    EXPECT_TRUE(fs::exists(dir + "/korvalt-0001.png"));
    EXPECT_TRUE(fs::exists(dir + "/korvalt-0002.png"));
    EXPECT_FALSE(fs::exists(dir + "/korvalt-0003.png"));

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

}  // namespace
