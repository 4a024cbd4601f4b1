// window_test.cpp: the SDL2 window on a real X server (an Xvfb of its own): it opens, shows the
// screen scaled with sharp pixels in the palette's colours, turns key events into PC codes
// after the script, and ends the run as End when it is closed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/backends.h"
#include "support/picture.h"
#include "support/png_image.h"
#include "support/process.h"
#include "support/virtual_display.h"

namespace {

// One X server for the whole program, on a display number it picks itself, so that a window
// never opens on the desktop of whoever runs the tests. Without Xvfb the tests skip.
class OwnDisplay : public testing::Environment {
public:
    void SetUp() override {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        const std::string xvfb = find_on_path("Xvfb");
        if (xvfb.empty()) return;
        std::string error;
        ASSERT_TRUE(display_.start(xvfb, error, "1600x1200x24")) << error;
        setenv("DISPLAY", display_.name().c_str(), 1);
    }
    void TearDown() override { display_.stop(); }

private:
    VirtualDisplay display_;
};

testing::Environment* const own_display = testing::AddGlobalTestEnvironment(new OwnDisplay);

const uint32_t kVga[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                           0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                           0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

class Window : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs Xvfb";
        KeyScript keys;
        std::string error;
        ASSERT_TRUE(parse_key_script("s", keys, error));
        host = make_window_platform(2, keys);
        std::string message;
        ASSERT_EQ(host->open_graphics(message), 0) << message;
        for (Uint32 id = 1; id < 64 && !window; ++id) window = SDL_GetWindowFromID(id);
        ASSERT_NE(window, nullptr);
    }

    std::unique_ptr<HostPlatform> host;
    SDL_Window* window = nullptr;
};

// The whole X screen, through ImageMagick's import.
bool grab_screen(Image& screen) {
    const std::string path = testing::TempDir() + "window_grab.png";
    ProcessCommand command;
    command.argv = {"import", "-window", "root", path};
    command.timeout_seconds = 20;
    const ProcessEnd end = run_process(command);
    if (!end.exited || end.status != 0) return false;
    std::string error;
    const bool ok = read_png(path, screen, error);
    std::remove(path.c_str());
    return ok;
}

TEST_F(Window, OpensTitledAndScaled) {
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    EXPECT_STREQ(SDL_GetWindowTitle(window), "Korvalt");
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 960);
    host->tone(3200, 0);  // with or without a sound device, the tone must not get in the way
    host->silence(0);
}

// A scale too big for the display (Xvfb's is 1600 x 1200 here) gives the largest window that
// fits: the window's buffers, not the machine's screen, are what grows with it.
TEST(WindowScale, NeverLargerThanTheDisplay) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs Xvfb";
    for (const int scale : {3, 16}) {
        auto host = make_window_platform(scale, {});
        std::string message;
        ASSERT_EQ(host->open_graphics(message), 0) << message;
        SDL_Window* window = nullptr;
        for (Uint32 id = 1; id < 64 && !window; ++id) window = SDL_GetWindowFromID(id);
        ASSERT_NE(window, nullptr);
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        EXPECT_EQ(w, 1280) << scale;
        EXPECT_EQ(h, 960) << scale;
    }
}

void push_key(SDL_Keycode key, Uint16 modifiers = 0) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    event.key.keysym.mod = modifiers;
    SDL_PushEvent(&event);
}

void push_text(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
    SDL_PushEvent(&event);
}

// Pixels of the window at (left, top) on the X screen that differ from the platform's screen
// scaled by `scale`, each a square of scale x scale; also that many of the window's black
// border of `border` pixels around it that are not black. The X server may take a moment to
// show what was presented, so it looks a few times, presenting again before each.
int wrong_pixels(HostPlatform& host, int left, int top, int scale, int border = 0) {
    Image screen;
    int wrong = -1;
    for (int attempt = 0; attempt < 20 && wrong != 0; ++attempt) {
        SDL_Delay(100);
        host.present();
        if (!grab_screen(screen)) return -1;
        if (screen.width < left + kScreenWidth * scale + border ||
            screen.height < top + kScreenHeight * scale + border || left < border || top < border)
            return -1;
        wrong = 0;
        for (int y = -border; y < kScreenHeight * scale + border; ++y)
            for (int x = -border; x < kScreenWidth * scale + border; ++x) {
                const bool inside = x >= 0 && y >= 0 && x < kScreenWidth * scale &&
                                    y < kScreenHeight * scale;
                const uint32_t want = inside ? kVga[host.pixel(x / scale, y / scale)] : 0;
                wrong += screen.at(left + x, top + y).value() != want;
            }
    }
    return wrong;
}

// The pattern as the machine's picture; each test paints its changes over it.
Picture pattern() {
    Picture picture;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) picture.paint(x, y, uint8_t((x / 7 + y / 5) % 16));
    return picture;
}

void draw_pattern(HostPlatform& host) {
    pattern().give(host);
    host.gotoxy(1, 1);
    host.write_text("Korvalt v0.01");
}

TEST_F(Window, ShowsTheScreenInPaletteColoursWithSharpPixels) {
    draw_pattern(*host);
    SDL_Delay(50);
    host->present();  // more than a frame since the window opened: this one is shown

    int left = 0, top = 0;
    SDL_GetWindowPosition(window, &left, &top);
    EXPECT_EQ(wrong_pixels(*host, left, top, 2), 0)
        << "window pixels differing from the screen, each 2 x 2";
}

// The window shows again only what changed; every change must still reach it, and nothing
// around it may be lost.
TEST_F(Window, ShowsEveryChangeOfTheScreen) {
    draw_pattern(*host);
    int left = 0, top = 0;
    SDL_GetWindowPosition(window, &left, &top);
    ASSERT_EQ(wrong_pixels(*host, left, top, 2), 0);

    // A cell of the machine's screen, as the display draws it, and a pixel far from it.
    Picture picture = pattern();
    for (int y = 100; y < 108; ++y)
        for (int x = 300; x < 306; ++x) picture.paint(x, y, (x + y) % 2 ? 12 : 0);
    picture.paint(639, 479, 14);
    picture.give(*host, {300, 100, 306, 108});
    picture.give(*host, {639, 479, 640, 480});
    EXPECT_EQ(wrong_pixels(*host, left, top, 2), 0) << "after drawing a cell and a pixel";

    host->gotoxy(70, 20);
    host->write_text("Hello");
    EXPECT_EQ(wrong_pixels(*host, left, top, 2), 0) << "after text";

    host->gotoxy(1, 30);
    host->write_text("\nscrolled");
    EXPECT_EQ(wrong_pixels(*host, left, top, 2), 0) << "after a scroll";
}

// A window of another size (as full screen makes it, F11, which Xvfb cannot show without a
// window manager) shows the screen at the largest whole scale that fits, centred on black.
TEST_F(Window, ANewSizeShowsTheScreenCentredAtAWholeScale) {
    draw_pattern(*host);
    int left = 0, top = 0;
    SDL_GetWindowPosition(window, &left, &top);
    struct Case {
        int width, height;
        int scale, border;  // the screen's scale, and the black around it that is checked
    };
    for (const Case& c : {Case{1000, 700, 1, 100}, Case{1340, 1020, 2, 30}}) {
        SCOPED_TRACE(c.width);
        SDL_SetWindowSize(window, c.width, c.height);
        const int x = left + (c.width - kScreenWidth * c.scale) / 2;
        const int y = top + (c.height - kScreenHeight * c.scale) / 2;
        EXPECT_EQ(wrong_pixels(*host, x, y, c.scale, c.border), 0);
        // And a change shows there too.
        Picture picture = pattern();
        picture.paint(0, 0, 15).paint(639, 479, 15).give(*host);
        EXPECT_EQ(wrong_pixels(*host, x, y, c.scale), 0);
    }
}

TEST_F(Window, ScriptFirstThenTheKeyboard) {
    push_key(SDLK_F7);
    push_text("\xC3\xA9");  // e-acute
    push_key(SDLK_c, KMOD_LCTRL);
    EXPECT_EQ(host->wait_key(0), 's');  // the script is typed first
    EXPECT_EQ(host->wait_key(0), 0);
    EXPECT_EQ(host->wait_key(0), 0x41);
    EXPECT_EQ(host->wait_key(0), 0xE9);
    EXPECT_EQ(host->wait_key(0), 3);

    // The trace hook's poll sees real keys too (it looks at the queue every few milliseconds).
    push_text("q");
    int polled = -1;
    for (int i = 0; i < 200 && polled < 0; ++i) {
        polled = host->poll_key(0);
        if (polled < 0) SDL_Delay(1);
    }
    EXPECT_EQ(polled, 'q');
    EXPECT_FALSE(host->quit_requested());
}

TEST_F(Window, TypeAheadIsHeldUpToAFullBufferOfWholeKeys) {
    EXPECT_EQ(host->wait_key(0), 's');
    push_text("a");
    for (int i = 0; i < 20; ++i) push_key(SDLK_F7);  // 40 more codes: more than the buffer
    std::vector<int> codes;
    // 'a' and fifteen F7s make 31 codes; a sixteenth would not fit whole.
    for (int i = 0; i < 31; ++i) codes.push_back(host->wait_key(0));
    EXPECT_EQ(codes[0], 'a');
    for (std::size_t i = 1; i < 31; i += 2) {
        EXPECT_EQ(codes[i], 0) << i;
        EXPECT_EQ(codes[i + 1], 0x41) << i;
    }
    SDL_Delay(20);
    EXPECT_EQ(host->poll_key(0), -1);  // the rest were dropped, none of them halved
}

TEST_F(Window, ClosingTheWindowActsAsEnd) {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
    EXPECT_EQ(host->wait_key(0), 's');  // the script key was already there
    EXPECT_EQ(host->wait_key(0), 0);
    EXPECT_EQ(host->wait_key(0), 0x4F);
    EXPECT_TRUE(host->quit_requested());
    EXPECT_EQ(host->wait_key(0), 0);    // and stays closed
    EXPECT_EQ(host->wait_key(0), 0x4F);
}

// SDL's disk driver writes what would be played into a file: the tone is a square wave of
// 3200 Hz while on, and nothing before or after.
TEST(WindowSound, ToneIsA3200HertzSquareWave) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs Xvfb";
    const std::string path = testing::TempDir() + "window_sound.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
    {
        auto host = make_window_platform(1, {});
        std::string message;
        ASSERT_EQ(host->open_graphics(message), 0) << message;
        SDL_Delay(250);
        host->tone(3200, 0);
        SDL_Delay(400);
        host->silence(0);
        SDL_Delay(250);
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");

    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<int16_t> samples(48000 * 2);
    samples.resize(std::fread(samples.data(), sizeof(int16_t), samples.size(), f));
    std::fclose(f);
    std::remove(path.c_str());

    std::size_t first = 0, last = samples.size();
    while (first < samples.size() && samples[first] == 0) ++first;
    while (last > first && samples[last - 1] == 0) --last;
    ASSERT_GT(first, 0u) << "silent before the tone";
    ASSERT_LT(last, samples.size()) << "silent after it";
    const std::size_t length = last - first;
    ASSERT_GT(length, 48000u / 10) << "the tone lasts about 400 ms";
    int rising = 0, zeros = 0;
    for (std::size_t i = first + 1; i < last; ++i) {
        rising += samples[i - 1] < 0 && samples[i] > 0;
        zeros += samples[i] == 0;
        EXPECT_TRUE(samples[i] == samples[i - 1] || samples[i] == -samples[i - 1]) << i;
    }
    EXPECT_EQ(zeros, 0);  // a square wave: only two levels while it sounds
    const double hertz = rising * 48000.0 / double(length);
    EXPECT_NEAR(hertz, 3200.0, 32.0);
}

// Kept last: once interrupted, every wait of the process gives -1.
TEST_F(Window, ASignalEndsAWaitForKeys) {
    std::signal(SIGALRM, [](int) { interrupt_key_wait(); });
    EXPECT_EQ(host->wait_key(0), 's');
    alarm(1);
    EXPECT_EQ(host->wait_key(0), -1);  // woken from its sleep on the event queue
    EXPECT_EQ(host->wait_key(0), -1);
    std::signal(SIGALRM, SIG_DFL);
}

}  // namespace
