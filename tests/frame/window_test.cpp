// window_test.cpp: the real window under Xvfb shows what the headless run writes as PNG, in
// full screen too, and its title says the speed achieved.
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
#include <regex>
#include <string>
#include <thread>
#include <vector>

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

namespace {

// The screen as the X screen shows it at (left, top), each pixel a square of `scale`: its
// 640 x 480 pixels, or an empty image where a square is not of one colour.
Image screen_at(const Image& grab, int left, int top, int scale) {
    Image screen;
    if (left < 0 || top < 0 || left + 640 * scale > grab.width || top + 480 * scale > grab.height)
        return screen;
    screen.width = 640;
    screen.height = 480;
    screen.pixels.resize(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const Rgb colour = grab.at(left + x * scale, top + y * scale);
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx)
                    if (!(grab.at(left + x * scale + dx, top + y * scale + dy) == colour)) return {};
            screen.at(x, y) = colour;
        }
    return screen;
}

// Pixels of the X screen outside the rectangle that are not black.
long lit_outside(const Image& grab, int left, int top, int width, int height) {
    long lit = 0;
    for (int y = 0; y < grab.height; ++y)
        for (int x = 0; x < grab.width; ++x)
            if ((x < left || x >= left + width || y < top || y >= top + height) &&
                !(grab.at(x, y) == Rgb{0, 0, 0}))
                ++lit;
    return lit;
}

// A program on a virtual display of its own, with the tools to look at it and type into it.
class ShownProgram {
public:
    bool start(const std::string& screen, std::vector<std::string> args, std::string& error) {
        import_ = find_on_path("import");
        xdotool_ = find_on_path("xdotool");
        const std::string xvfb = find_on_path("Xvfb");
        if (xvfb.empty() || import_.empty() || xdotool_.empty()) {
            error = "needs Xvfb, ImageMagick's import and xdotool";
            return false;
        }
        dir_ = make_temp_dir();
        if (dir_.empty() || !display_.start(xvfb, error, screen)) return false;
        ProcessCommand command;
        command.argv = {kProgram, "--log", dir_ + "/z88.log"};
        command.argv.insert(command.argv.end(), args.begin(), args.end());
        command.folder = dir_;
        show_on(display_, command);
        run_ = start_process(command);
        error = run_.error;
        return run_.pid > 0;
    }
    ~ShownProgram() {
        if (run_.pid > 0) {
            kill(run_.pid, SIGTERM);
            wait_process(run_, 10);
        }
        if (!dir_.empty() && !::testing::Test::HasFailure()) std::filesystem::remove_all(dir_);
    }
    ProcessEnd tool(std::vector<std::string> argv) {
        ProcessCommand command;
        command.argv = std::move(argv);
        command.set_env = {"DISPLAY=" + display_.name()};
        command.timeout_seconds = 20;
        return run_process(command);
    }
    // The window's title, "" while there is no window.
    std::string title() {
        const ProcessEnd end = tool({xdotool_, "search", "--name", "^Korvalt", "getwindowname"});
        return end.exited && end.status == 0 ? end.out.substr(0, end.out.find('\n')) : "";
    }
    bool press(const std::string& key) {
        const ProcessEnd end =
            tool({xdotool_, "search", "--name", "^Korvalt", "windowfocus", "--sync", "key", key});
        return end.exited && end.status == 0;
    }
    bool grab(Image& image) {
        const std::string path = dir_ + "/grab.png";
        const ProcessEnd end = tool({import_, "-window", "root", path});
        std::string error;
        return end.exited && end.status == 0 && read_png(path, image, error);
    }
    // Grabs until `shown` holds for the X screen, or 30 s are up; the last grab in `image`.
    template <class Shown>
    bool wait_until(Shown shown, Image& image) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (grab(image) && shown(image)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }
    const std::string& dir() const { return dir_; }

private:
    std::string import_, xdotool_, dir_;
    VirtualDisplay display_;
    Process run_;
};

}  // namespace

// F11 on a bare X server (no window manager, as Xvfb here): the screen fills the display at
// the largest whole scale, centred on black, all of it shown; F11 again gives the window its
// place and size back, showing the screen as before.
TEST(Window, FullScreenWithoutAWindowManagerAndBack) {
    const std::string dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());
    ProcessCommand headless;
    headless.argv = {kProgram, "--headless", "--demo", "--keys", "Hello", "--screenshot",
                     dir + "/want.png", "--log", dir + "/headless.log"};
    headless.timeout_seconds = 60;
    const ProcessEnd made = run_process(headless);
    ASSERT_TRUE(made.exited && made.status == 0) << made.describe() << made.err;
    Image want;
    std::string error;
    ASSERT_TRUE(read_png(dir + "/want.png", want, error)) << error;
    std::filesystem::remove_all(dir);

    ShownProgram window;
    if (!window.start("1600x1200x24", {"--demo", "--scale", "1", "--keys", "Hello"}, error)) {
        if (error.rfind("needs", 0) == 0) GTEST_SKIP() << error;
        FAIL() << error;
    }
    // The status row differs: the window waits for a key, the headless run ended there.
    const auto shows = [&](int left, int top, int scale, bool black_around) {
        return [=, &want](const Image& grab) {
            const Image screen = screen_at(grab, left, top, scale);
            return !screen.pixels.empty() &&
                   compare_images(screen, want, kStatusTop, kStatusBottom).count == 0 &&
                   (!black_around || lit_outside(grab, left, top, 640 * scale, 480 * scale) == 0);
        };
    };
    Image grab;
    // Windowed at scale 1, centred by SDL: (1600 - 640) / 2, (1200 - 480) / 2.
    ASSERT_TRUE(window.wait_until(shows(480, 360, 1, false), grab)) << "the window never showed";
    ASSERT_TRUE(window.press("F11"));
    // Full screen: scale 2 fits 1600 x 1200, centred at (160, 120).
    EXPECT_TRUE(window.wait_until(shows(160, 120, 2, true), grab))
        << "full screen does not show the whole screen at scale 2 centred on black";
    ASSERT_TRUE(window.press("F11"));
    EXPECT_TRUE(window.wait_until(shows(480, 360, 1, false), grab))
        << "a second F11 does not give the window back";
}

// At --speed max the title says how many times the machine's own speed the host gives, also
// when the machine's runs are short: twenty sieves, each a millisecond or so at max, with a key
// wait between them.
TEST(Window, AtMaxTheTitleSaysTheSpeedAfterShortRuns) {
    std::string keys;
    for (int i = 0; i < 20; ++i) keys += "{F3}";
    ShownProgram window;
    std::string error;
    if (!window.start("1280x1024x24", {"--demo", "--speed", "max", "--keys", keys}, error)) {
        if (error.rfind("needs", 0) == 0) GTEST_SKIP() << error;
        FAIL() << error;
    }
    const std::regex speed(R"(Korvalt - [0-9]+\.[0-9]x)");
    std::string title;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && !std::regex_match(title, speed)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        title = window.title();
    }
    ASSERT_TRUE(std::regex_match(title, speed)) << "the title is '" << title << "'";
    // Any host runs the machine faster than the machine itself did.
    EXPECT_GT(std::stod(title.substr(10)), 1.0) << title;
}
