// desktop_entry_test.cpp: each Exec line of the installed desktop entry, run as a desktop runs
// it, in a window under Xvfb: from a folder that is not the home folder, with the program found
// on the PATH.
//
// The entries' log goes to $XDG_STATE_HOME/korvalt/z88.log (~/.local/state/korvalt/ without
// it), made when missing; the z88.log of the folder the entry starts in is never touched; the
// second action finds Z88.rom and bank2.z88 in the home folder. SIGTERM ends each run once its
// log is open.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/process.h"
#include "support/virtual_display.h"

namespace {

namespace fs = std::filesystem;

// The Exec lines of the entry, by group ("Desktop Entry", "Desktop Action images"), each
// split into its arguments as the Desktop Entry rules quote them: an argument in double quotes
// may hold spaces, and a backslash there takes the next character as it is.
std::vector<std::pair<std::string, std::vector<std::string>>> exec_lines(const std::string& entry) {
    std::vector<std::pair<std::string, std::vector<std::string>>> lines;
    std::istringstream in(entry);
    std::string line, group;
    while (std::getline(in, line)) {
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            group = line.substr(1, line.size() - 2);
        if (line.rfind("Exec=", 0) != 0) continue;
        std::vector<std::string> args;
        std::string arg;
        bool quoted = false, any = false;
        for (std::size_t i = 5; i < line.size(); ++i) {
            const char c = line[i];
            if (quoted && c == '\\' && i + 1 < line.size()) {
                arg += line[++i];
            } else if (c == '"') {
                quoted = !quoted;
                any = true;
            } else if (c == ' ' && !quoted) {
                if (any || !arg.empty()) args.push_back(arg);
                arg.clear();
                any = false;
            } else {
                arg += c;
            }
        }
        if (any || !arg.empty()) args.push_back(arg);
        lines.emplace_back(group, args);
    }
    return lines;
}

bool wait_for_file(const fs::path& path, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return fs::exists(path);
}

}  // namespace

TEST(DesktopEntry, EachEntryLogsInTheStateFolderAndFindsItsImages) {
    const std::string xvfb = find_on_path("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "needs Xvfb";
    const auto lines = exec_lines(read_text_file(KORVALT_DESKTOP_ENTRY));
    ASSERT_EQ(lines.size(), 2u) << "the entry and its action 'images'";

    std::string error;
    VirtualDisplay display;
    ASSERT_TRUE(display.start(xvfb, error)) << error;
    const fs::path program_folder = fs::path(KORVALT_BINARY).parent_path();
    const char* path = std::getenv("PATH");

    // Without XDG_STATE_HOME the state folder is ~/.local/state; with it, $XDG_STATE_HOME.
    for (const bool state_home_set : {false, true}) {
        for (const auto& [group, args] : lines) {
            SCOPED_TRACE(group + (state_home_set ? ", XDG_STATE_HOME set" : ", no XDG_STATE_HOME"));
            const fs::path dir = make_temp_dir();
            const fs::path home = dir / "home", start = dir / "start", state = dir / "state";
            fs::create_directories(home);
            fs::create_directories(start);
            fs::copy_file(fs::path(KORVALT_DEMO_IMAGES) / "Z88.rom", home / "Z88.rom");
            fs::copy_file(fs::path(KORVALT_DEMO_IMAGES) / "bank2.z88", home / "bank2.z88");
            // A log the user keeps where the desktop happens to start programs.
            write_text_file((start / "z88.log").string(), "a log of the user's\n");
            write_text_file((home / "z88.log").string(), "another\n");

            ProcessCommand command;
            command.argv = args;
            // The runner looks its program up on the test's PATH, not the one given here.
            command.argv[0] = fs::exists(program_folder / args[0])
                                  ? (program_folder / args[0]).string()
                                  : find_on_path(args[0]);
            command.folder = start.string();
            show_on(display, command);
            command.set_env.push_back("HOME=" + home.string());
            command.set_env.push_back("PATH=" + program_folder.string() + ":" + (path ? path : "/usr/bin:/bin"));
            if (state_home_set)
                command.set_env.push_back("XDG_STATE_HOME=" + state.string());
            else
                command.unset_env.push_back("XDG_STATE_HOME");
            const fs::path log = (state_home_set ? state : home / ".local" / "state") / "korvalt" / "z88.log";

            Process run = start_process(command);
            ASSERT_GT(run.pid, 0) << run.error;
            const bool opened = wait_for_file(log, 30);
            kill(run.pid, SIGTERM);
            const ProcessEnd end = wait_process(run, 10);
            EXPECT_TRUE(opened) << "no log at " << log << "; " << end.describe() << ": " << end.err;
            // Made private to the user, as the base folders of XDG are.
            std::error_code ignored;
            const fs::perms others = fs::perms::group_all | fs::perms::others_all;
            EXPECT_EQ(fs::status(log.parent_path(), ignored).permissions() & others, fs::perms::none);
            EXPECT_TRUE(end.exited) << end.describe();
            EXPECT_EQ(end.status, 128 + SIGTERM) << end.err;
            EXPECT_EQ(end.err.find("Cannot open input file"), std::string::npos) << end.err;
            EXPECT_EQ(read_text_file((start / "z88.log").string()), "a log of the user's\n");
            EXPECT_EQ(read_text_file((home / "z88.log").string()), "another\n");
            if (!::testing::Test::HasFailure()) fs::remove_all(dir, ignored);
        }
    }
}
