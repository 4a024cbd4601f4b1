// window_test.cpp: the real window under Xvfb shows what the headless run writes as PNG.
//
// The window runs keys.asm with the same scripted keys as a headless run. When the script is
// used up the window waits for the real keyboard, showing "Awaiting input..." on the status
// row, where the headless run, which ends there, shows "Busy". A screenshot of the X screen is
// taken while the window waits, compared with the headless PNG everywhere but the status row,
// and then SIGTERM ends the wait and the run.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "support/files.h"
#include "support/png_image.h"
#include "support/process.h"
#include "support/virtual_display.h"

namespace {

const std::string kProgram = KORVALT_BIN;
const std::string kImages = FRAME_IMAGES;

constexpr int kStatusTop = 9 * 16;  // text row 10, 16 pixels high
constexpr int kStatusBottom = 10 * 16;

}  // namespace

TEST(Window, ShowsWhatTheHeadlessRunWrites) {
    const std::string xvfb = find_on_path("Xvfb");
    const std::string import = find_on_path("import");
    if (xvfb.empty() || import.empty()) GTEST_SKIP() << "needs Xvfb and ImageMagick's import";

    const std::string dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());
    const std::string keys = "q{Tab}{Enter}{F1}";
    const std::vector<std::string> machine = {"--rom", kImages + "/keys.rom", "--bank2",
                                              kImages + "/cells.bank2", "--keys", keys};

    // The headless run of the same keys.
    ProcessCommand headless;
    headless.argv = {kProgram, "--headless", "--screenshot", dir + "/headless.png", "--log",
                     dir + "/headless.log"};
    headless.argv.insert(headless.argv.end(), machine.begin(), machine.end());
    headless.folder = dir;
    headless.timeout_seconds = 60;
    const ProcessEnd headless_end = run_process(headless);
    ASSERT_TRUE(headless_end.exited) << headless_end.describe();
    ASSERT_EQ(headless_end.status, 0);
    Image want;
    std::string error;
    ASSERT_TRUE(read_png(dir + "/headless.png", want, error)) << error;

    VirtualDisplay display;
    ASSERT_TRUE(display.start(xvfb, error)) << error;

    ProcessCommand window;
    window.argv = {kProgram, "--scale", "1", "--log", dir + "/window.log"};
    window.argv.insert(window.argv.end(), machine.begin(), machine.end());
    window.folder = dir;
    show_on(display, window);
    Process run = start_process(window);
    ASSERT_GT(run.pid, 0) << run.error;

    // Screenshots of the X screen until the window shows the headless screen, or time is up.
    const std::string grab = dir + "/window.png";
    Image got;
    Difference d;
    d.count = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        ProcessCommand shot;
        shot.argv = {import, "-display", display.name(), "-window", "root", grab};
        shot.timeout_seconds = 20;
        const ProcessEnd taken = run_process(shot);
        if (taken.exited && taken.status == 0 && read_png(grab, got, error)) {
            d = compare_images(got, want, kStatusTop, kStatusBottom);
            if (d.count == 0) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(d.count, 0) << "the window never showed the headless screen: " << d.count
                          << " pixels differ, the first at (" << d.first_x << "," << d.first_y
                          << "); window shot " << grab << ", headless " << dir << "/headless.png";
    if (d.count == 0) {
        const Difference status = compare_images(got, want, 0, kStatusTop);
        EXPECT_GT(status.count, 0) << "the window should still be waiting for a key";
    }

    // SIGTERM ends the wait for a key: status 128 + 15, the log closed.
    kill(run.pid, SIGTERM);
    const ProcessEnd end = wait_process(run, 10);
    EXPECT_TRUE(end.exited) << "SIGTERM did not end a window waiting for a key";
    EXPECT_EQ(end.status, 128 + SIGTERM) << end.err;
    EXPECT_NE(end.err.find("stopped by signal 15"), std::string::npos) << end.err;
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(dir);
}
