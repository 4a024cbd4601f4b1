// terminal_test.cpp: the monitor in a real terminal (tmux): line editing and history.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace {

class MonitorTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (find_on_path("tmux").empty()) GTEST_SKIP() << "tmux is not installed";
        dir_ = make_temp_dir("korvalt_monitor_tty");
        ASSERT_FALSE(dir_.empty());
        socket_ = dir_ + "/tmux.socket";
    }
    void TearDown() override {
        if (dir_.empty()) return;
        tmux({"kill-server"});
        for (const char* name : {"tmux.socket", "z88.log", "snapshot.krvs"}) unlink((dir_ + "/" + name).c_str());
        rmdir(dir_.c_str());
    }

    // A tmux command on this test's own server.
    ProcessEnd tmux(std::vector<std::string> arguments) {
        ProcessCommand c;
        c.argv = {"tmux", "-S", socket_, "-f", "/dev/null"};
        c.argv.insert(c.argv.end(), arguments.begin(), arguments.end());
        c.timeout_seconds = 20;
        return run_process(c);
    }

    std::string screen() { return tmux({"capture-pane", "-p", "-t", "monitor"}).out; }

    // Waits until the pane shows `text` `count` times; false after 10 s.
    bool wait_for(const std::string& text, int count = 1) {
        for (int i = 0; i < 200; ++i) {
            const std::string s = screen();
            int seen = 0;
            for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++seen;
            if (seen >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string dir_;
    std::string socket_;
};

TEST_F(MonitorTerminal, LineEditingAndHistory) {
    const std::string program = std::string(KORVALT_BINARY) + " --demo --headless --monitor --log " +
                                dir_ + "/z88.log";
    ASSERT_EQ(tmux({"new-session", "-d", "-s", "monitor", "-x", "132", "-y", "40", program}).status, 0);
    ASSERT_TRUE(wait_for("korvalt>")) << screen();  // the pane drops the space after it

    // Typed with a mistake, mended in the middle of the line: "rgs", two steps left, "e".
    tmux({"send-keys", "-t", "monitor", "rgs", "Left", "Left", "e", "Enter"});
    ASSERT_TRUE(wait_for("PC=0000 SP=")) << screen();
    // The beginning of the line (Ctrl+A) and a word put in front: "x 0 10" from "0 10".
    tmux({"send-keys", "-t", "monitor", "0 10", "C-a", "x ", "Enter"});
    ASSERT_TRUE(wait_for("0000  f3")) << screen();
    // History: two lines up is regs again.
    tmux({"send-keys", "-t", "monitor", "Up", "Up", "Enter"});
    ASSERT_TRUE(wait_for("PC=0000 SP=", 2)) << screen();

    tmux({"send-keys", "-t", "monitor", "q", "Enter"});
    for (int i = 0; i < 100 && tmux({"has-session", "-t", "monitor"}).status == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(tmux({"has-session", "-t", "monitor"}).status, 0) << "quit did not end the program";
}

// Tab completes a command, a symbol and a file name in place, and lists the candidates when
// they agree no further.
TEST_F(MonitorTerminal, TabCompletesCommandsSymbolsAndFileNames) {
    ASSERT_TRUE(write_text_file(dir_ + "/snapshot.krvs", "not a snapshot"));
    const std::string program = std::string(KORVALT_BINARY) + " --demo --headless --monitor --log " +
                                dir_ + "/z88.log --symbols " + DEMO_SYMBOLS;
    ASSERT_EQ(tmux({"new-session", "-d", "-s", "monitor", "-x", "132", "-y", "40", program}).status, 0);
    ASSERT_TRUE(wait_for("korvalt>")) << screen();

    tmux({"send-keys", "-t", "monitor", "dis draw_ba", "Tab"});
    ASSERT_TRUE(wait_for("korvalt> dis draw_banner")) << screen();  // the pane drops a space at the end
    tmux({"send-keys", "-t", "monitor", "1", "Enter"});
    ASSERT_TRUE(wait_for("draw_banner:")) << screen();
    EXPECT_NE(screen().find("korvalt> dis draw_banner 1\n"), std::string::npos) << "a space after it";

    tmux({"send-keys", "-t", "monitor", "hi", "Tab", "Enter"});
    ASSERT_TRUE(wait_for("history: nothing executed yet")) << screen();

    tmux({"send-keys", "-t", "monitor", "load " + dir_ + "/snap", "Tab", "Enter"});
    ASSERT_TRUE(wait_for("load: cannot load snapshot '" + dir_ + "/snapshot.krvs'")) << screen();

    tmux({"send-keys", "-t", "monitor", "h", "Tab"});
    EXPECT_TRUE(wait_for("help     history  hw")) << screen();
    tmux({"send-keys", "-t", "monitor", "w", "Enter"});  // the line stands as typed: "hw"
    EXPECT_TRUE(wait_for("timer mask")) << screen();

    tmux({"send-keys", "-t", "monitor", "q", "Enter"});
    for (int i = 0; i < 100 && tmux({"has-session", "-t", "monitor"}).status == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(tmux({"has-session", "-t", "monitor"}).status, 0) << "quit did not end the program";
}

// Ctrl+C at the prompt gives up the line typed so far, as in a shell: it stays on the screen
// with ^C after it, a new prompt comes up empty, and nothing of the old line runs with the
// next. Pressed twice quickly at the prompt it ends nothing: that is for a machine that runs.
TEST_F(MonitorTerminal, CtrlCAtThePromptClearsTheLine) {
    const std::string program = std::string(KORVALT_BINARY) + " --demo --headless --monitor --log " +
                                dir_ + "/z88.log";
    ASSERT_EQ(tmux({"new-session", "-d", "-s", "monitor", "-x", "132", "-y", "40", program}).status, 0);
    ASSERT_TRUE(wait_for("korvalt>")) << screen();

    // Shown, so the line editor holds it before Ctrl+C comes.
    tmux({"send-keys", "-t", "monitor", "dis hand"});
    ASSERT_TRUE(wait_for("korvalt> dis hand")) << screen();
    tmux({"send-keys", "-t", "monitor", "C-c"});
    EXPECT_TRUE(wait_for("korvalt> dis hand^C")) << screen();
    tmux({"send-keys", "-t", "monitor", "regs", "Enter"});
    ASSERT_TRUE(wait_for("PC=0000 SP=")) << screen();  // regs ran, not "dis handregs"
    EXPECT_NE(screen().find("korvalt> dis hand^C\nkorvalt> regs\n"), std::string::npos) << screen();
    EXPECT_EQ(screen().find("unknown symbol"), std::string::npos) << screen();

    tmux({"send-keys", "-t", "monitor", "x 0 10"});
    ASSERT_TRUE(wait_for("korvalt> x 0 10")) << screen();
    tmux({"send-keys", "-t", "monitor", "C-c", "C-c"});
    EXPECT_TRUE(wait_for("korvalt> ^C")) << screen();
    tmux({"send-keys", "-t", "monitor", "regs", "Enter"});
    ASSERT_TRUE(wait_for("PC=0000 SP=", 2)) << "the program ended: " << screen();
    EXPECT_EQ(screen().find("0000  f3"), std::string::npos) << "the dump never ran: " << screen();

    tmux({"send-keys", "-t", "monitor", "q", "Enter"});
    for (int i = 0; i < 100 && tmux({"has-session", "-t", "monitor"}).status == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(tmux({"has-session", "-t", "monitor"}).status, 0) << "quit did not end the program";
}

}  // namespace
