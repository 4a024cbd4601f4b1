// window.cpp: the platform on an SDL2 window: the screen scaled up with sharp pixels, the PC
// keyboard, and the speaker as a square wave through SDL audio.
//
// The screen goes straight into the window's own pixels (its SDL surface), each screen pixel a
// square of whole window pixels, and only what was drawn on since it was last shown is scaled
// and handed to the display again. The machine changes a few cells at a time, so a frame
// costs next to nothing; an SDL renderer would draw and present the whole window every time,
// which under a software rasteriser (Xvfb, a machine without a graphics driver) costs some
// 15 ms of CPU a frame.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <utility>

#include <SDL.h>

#include "platform/backends.h"
#include "platform/palette.h"
#include "files/whole_file.h"
#include "platform/window_keys.h"
#include "quoted.h"

namespace {

constexpr Uint64 kFrameMillis = 17;         // present at most 60 times a second
constexpr Uint64 kPollMillis = 10;          // how often a key poll looks at the event queue
constexpr std::size_t kTypeAhead = 32;      // codes of real keys held until the machine asks
constexpr int kAudioRate = 48000;
constexpr Sint16 kToneAmplitude = 6000;     // a square wave is loud; keep it well below full

// Set by interrupt_key_wait (from a signal handler): a waiting window gives up on keys.
volatile std::sig_atomic_t wait_interrupted = 0;

// Error codes of open_graphics (non-zero means the screen could not be opened).
constexpr int kNoDisplay = -2;
constexpr int kNoWindow = -3;

// Run as fast as the host can (--speed max), the machine runs far faster than real time, so a
// beep of a quarter of an emulated second lasts a few milliseconds. Then every tone sounds for
// at least this long, to be heard; paced, a tone lasts as long as the machine makes it.
constexpr int kMinimumToneSamples = kAudioRate * 120 / 1000;

// Shared with SDL's audio thread: what to sound, and where in the wave it is.
struct SquareWave {
    std::atomic<int> hertz{0};
    std::atomic<int> last_hertz{0};          // the tone most recently started
    std::atomic<int> minimum_samples{0};     // samples the last tone still sounds for at least
    bool stretch = true;                     // short tones last kMinimumToneSamples
    uint32_t phase = 0;  // advances by `hertz` a sample; one period is kAudioRate of it

    void set(int h) {
        if (h > 0) {
            last_hertz.store(h);
            minimum_samples.store(stretch ? kMinimumToneSamples : 0);
        }
        hertz.store(h);
    }
};

void fill_audio(void* user, Uint8* stream, int bytes) {
    auto* wave = static_cast<SquareWave*>(user);
    auto* samples = reinterpret_cast<Sint16*>(stream);
    const int count = bytes / int(sizeof(Sint16));
    int hertz = wave->hertz.load(std::memory_order_relaxed);
    int minimum = wave->minimum_samples.load(std::memory_order_relaxed);
    if (hertz <= 0 && minimum > 0) hertz = wave->last_hertz.load(std::memory_order_relaxed);
    wave->minimum_samples.store(minimum > count ? minimum - count : 0, std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
        if (hertz <= 0) {
            samples[i] = 0;
            continue;
        }
        // High for the first half of each period, low for the second.
        samples[i] = wave->phase < uint32_t(kAudioRate / 2) ? kToneAmplitude : -kToneAmplitude;
        wave->phase = (wave->phase + uint32_t(hertz)) % uint32_t(kAudioRate);
    }
}

class WindowPlatform final : public HostPlatform {
public:
    WindowPlatform(int scale, KeyScript keys)
        : HostPlatform(std::move(keys)), scale_(scale < 1 ? 1 : scale) {}
    ~WindowPlatform() override { close(); }

    int open_graphics(std::string& message) override;
    void write_text(std::string_view text) override;
    int poll_key(uint64_t pass) override;
    int wait_key(uint64_t pass) override;
    void present() override;
    bool quit_requested() override {
        if (open_ && SDL_GetTicks64() - last_pump_ >= kPollMillis) pump_events();
        return quit_;
    }
    bool paused() override { return paused_ && !quit_ && !wait_interrupted; }
    void idle(int milliseconds) override;
    bool snapshot_requested() override {
        if (snapshot_requests_ == 0) return false;
        --snapshot_requests_;
        return true;
    }
    void set_speed(double speed) override { wave_.stretch = speed <= 0; }
    void set_title(std::string_view title) override {
        if (window_) SDL_SetWindowTitle(window_, std::string(title).c_str());
    }

protected:
    void speaker_changed(int hertz) override { wave_.set(hertz); }

private:
    void close();
    void open_audio();
    void handle_event(const SDL_Event& event);
    bool host_key(const SDL_KeyboardEvent& key);
    void toggle_full_screen();
    void save_numbered_screenshot();
    void pump_events();
    bool show_due() const { return show_whole_ || !changed_.empty(); }
    void show();
    void fit_screen(SDL_Surface* surface);
    SDL_Rect scale_into(SDL_Surface* surface, const ScreenArea& area);
    int take_typed();

    int scale_;
    bool open_ = false;
    bool video_started_ = false;
    SDL_Window* window_ = nullptr;
    // Where the screen lies in the window's pixels: whole pixels per screen pixel, centred.
    int shown_scale_ = 1;
    int shown_left_ = 0;
    int shown_top_ = 0;
    Uint32 colours_[16] = {};       // the palette in the window's pixel format
    bool show_whole_ = true;        // the window is new, exposed or resized: show all of it
    Uint64 last_show_ = 0;
    Uint64 last_pump_ = 0;

    SDL_AudioDeviceID audio_ = 0;
    SquareWave wave_;

    std::deque<uint8_t> typed_;     // codes of real key presses, in order
    bool quit_ = false;             // the window was closed
    bool end_scan_due_ = false;     // the 0 of End was handed out, its scan code is next
    bool paused_ = false;           // Pause pressed, and not again since
    bool full_screen_ = false;
    SDL_Rect windowed_{};           // the window's place and size before full screen
    int snapshot_requests_ = 0;     // Ctrl+F5 presses the front end has not taken yet
};

int WindowPlatform::open_graphics(std::string& message) {
    if (open_) return 0;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        message = std::string("cannot open a window: ") + SDL_GetError();
        return kNoDisplay;
    }
    video_started_ = true;
    // With no display SDL may settle for a driver that draws into memory only; nobody would see
    // the screen, so that is no graphics screen at all.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        message = "no display to open a window on (SDL video driver " +
                  quoted_name(driver ? driver : "none") + ")";
        close();
        return kNoDisplay;
    }
    // On X11 the window's pixels go to the server as shared memory, the cheapest way there.
    // SDL would otherwise draw them through OpenGL where it finds it, which with a software
    // rasteriser costs far more than the copy. (SDL_FRAMEBUFFER_ACCELERATION in the environment
    // still decides, and where there is no such copy, as on Wayland, SDL uses its renderer.)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // What the window costs is its own pixels: a window larger than the display (--scale 16 is
    // 10240 x 7680, 300 MB of pixels) shows nothing more, so the scale is cut to the
    // largest that fits.
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        const int fits = std::min(usable.w / kScreenWidth, usable.h / kScreenHeight);
        scale_ = std::max(1, std::min(scale_, fits));
    }
    window_ = SDL_CreateWindow("Korvalt", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kScreenWidth * scale_, kScreenHeight * scale_, SDL_WINDOW_SHOWN);
    if (!window_ || !SDL_GetWindowSurface(window_)) {
        message = std::string("cannot open a window: ") + SDL_GetError();
        close();
        return kNoWindow;
    }
    SDL_StartTextInput();
    open_ = true;
    open_audio();
    show();
    return 0;
}

void WindowPlatform::open_audio() {
    // Without a sound device (as on a build server) the machine simply runs silent.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    SDL_AudioSpec want{}, have{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = fill_audio;
    want.userdata = &wave_;
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    SDL_PauseAudioDevice(audio_, 0);
}

void WindowPlatform::close() {
    if (audio_) {
        SDL_CloseAudioDevice(audio_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audio_ = 0;
    }
    if (window_) SDL_DestroyWindow(window_);  // its surface with it
    window_ = nullptr;
    if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    video_started_ = false;
    // With nothing of SDL left in use, let it release what it holds (its D-Bus connection).
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    open_ = false;
}

void WindowPlatform::write_text(std::string_view text) {
    HostPlatform::write_text(text);
    // Without a window (the graphics screen failed to open) console text is the only way to
    // tell the user anything, so it goes to the standard output as on a text console.
    if (!open_) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
}

void WindowPlatform::handle_event(const SDL_Event& event) {
    uint8_t codes[SDL_TEXTINPUTEVENT_TEXT_SIZE];
    int count = 0;
    switch (event.type) {
    case SDL_QUIT:
        quit_ = true;
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
        // Exposed, the window shows its pixels again; resized (full screen), it has new ones.
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            show_whole_ = true;
        break;
    case SDL_KEYDOWN:
        if (host_key(event.key)) break;
        count = pc_codes_for_key(event.key.keysym.sym, event.key.keysym.mod, codes);
        break;
    case SDL_TEXTINPUT:
        count = pc_codes_for_text(event.text.text, codes, int(sizeof codes));
        break;
    default:
        break;
    }
    // Like a PC's keyboard buffer, a full one drops further keys (whole keys, never half of an
    // extended one): keys held down while the machine is busy must not pile up without end.
    if (typed_.size() + std::size_t(count) <= kTypeAhead)
        typed_.insert(typed_.end(), codes, codes + count);
}

// The host's keys: Pause, F11, F12 and Ctrl+F5 (F11 and F12 with any modifier). They act
// once per press, not again while held, and the machine never sees them.
bool WindowPlatform::host_key(const SDL_KeyboardEvent& key) {
    const SDL_Keycode sym = key.keysym.sym;
    const bool ctrl_f5 = sym == SDLK_F5 && (key.keysym.mod & KMOD_CTRL);
    if (sym != SDLK_PAUSE && sym != SDLK_F11 && sym != SDLK_F12 && !ctrl_f5) return false;
    if (key.repeat) return true;
    if (sym == SDLK_PAUSE) {
        paused_ = !paused_;
    } else if (sym == SDLK_F11) {
        toggle_full_screen();
    } else if (sym == SDLK_F12) {
        save_numbered_screenshot();
    } else {
        ++snapshot_requests_;
    }
    return true;
}

// F11. Full screen is the window manager's to give: without one (a bare X server) SDL takes
// the window for display-sized while the X window keeps its place and size, and the screen
// would be drawn off by the window's offset, cut at the right and bottom. So the window is
// first moved and sized to cover the display itself (which a bare X server does at once, and
// a window manager's full screen then takes over), and on the way back gets its own place and
// size again, which SDL, having seen the display's, would not give it.
void WindowPlatform::toggle_full_screen() {
    full_screen_ = !full_screen_;
    if (full_screen_) {
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        SDL_Rect display{};
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) == 0) {
            SDL_SetWindowPosition(window_, display.x, display.y);
            SDL_SetWindowSize(window_, display.w, display.h);
        }
        SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(window_, 0);
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    }
    show_whole_ = true;
}

// F12: the screen as korvalt-NNNN.png in the current folder, NNNN the first number free. The
// title says where (or that it failed), stderr too.
void WindowPlatform::save_numbered_screenshot() {
    const std::string name = first_free_numbered_path("", ".png");
    std::string message;
    if (name.empty()) {
        std::fputs("korvalt: no screenshot written: korvalt-0001.png to korvalt-9999.png all "
                   "exist\n", stderr);
        set_title("Korvalt - screenshot not saved");
    } else if (screenshot(name, message)) {
        std::fprintf(stderr, "korvalt: screen written to %s\n", quoted_name(name).c_str());
        set_title("Korvalt - saved " + name);
    } else {
        std::fprintf(stderr, "korvalt: %s\n", message.c_str());
        set_title("Korvalt - screenshot not saved");
    }
}

void WindowPlatform::idle(int milliseconds) {
    if (!open_) return;
    if (show_due()) show();
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, milliseconds)) {
        handle_event(event);
        pump_events();
    }
}

void WindowPlatform::pump_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) handle_event(event);
    last_pump_ = SDL_GetTicks64();
}

// The largest whole scale at which the screen fits the window (at least 1), centred; the rest
// of the window black.
void WindowPlatform::fit_screen(SDL_Surface* surface) {
    shown_scale_ = std::max(1, std::min(surface->w / kScreenWidth, surface->h / kScreenHeight));
    shown_left_ = std::max(0, (surface->w - kScreenWidth * shown_scale_) / 2);
    shown_top_ = std::max(0, (surface->h - kScreenHeight * shown_scale_) / 2);
    for (int i = 0; i < 16; ++i)
        colours_[i] = SDL_MapRGB(surface->format, kPalette[i].r, kPalette[i].g, kPalette[i].b);
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
}

// The screen's pixels in `area` into the window's, each a square of shown_scale_ pixels: one
// window row is built from the screen row, and copied for the rest of the square. Gives the
// window's rectangle that was drawn (clipped to the window, which at scale 1 on a small display
// may be smaller than the screen).
SDL_Rect WindowPlatform::scale_into(SDL_Surface* surface, const ScreenArea& area) {
    const std::size_t bytes = surface->format->BytesPerPixel;
    const int scale = shown_scale_;
    const int right = std::min(area.right, (surface->w - shown_left_) / scale);
    const int bottom = std::min(area.bottom, (surface->h - shown_top_) / scale);
    if (right <= area.left || bottom <= area.top) return {};
    const SDL_Rect drawn{shown_left_ + area.left * scale, shown_top_ + area.top * scale,
                         (right - area.left) * scale, (bottom - area.top) * scale};
    // A pixel's bytes as SDL keeps them: the low bytes of its value, in memory order.
    const std::size_t skip = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 4 - bytes : 0;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    auto* const pixels = static_cast<Uint8*>(surface->pixels);
    for (int y = area.top; y < bottom; ++y) {
        const int top = drawn.y + (y - area.top) * scale;
        Uint8* const first =
            pixels + std::size_t(top) * std::size_t(surface->pitch) + std::size_t(drawn.x) * bytes;
        if (bytes == 4) {  // as good as every display
            auto* out = reinterpret_cast<Uint32*>(first);
            for (int x = area.left; x < right; ++x)
                out = std::fill_n(out, scale, colours_[pixels_[y][x]]);
        } else {
            Uint8* out = first;
            for (int x = area.left; x < right; ++x) {
                const Uint32 colour = colours_[pixels_[y][x]];
                for (int i = 0; i < scale; ++i, out += bytes)
                    std::memcpy(out, reinterpret_cast<const Uint8*>(&colour) + skip, bytes);
            }
        }
        const std::size_t row_bytes = std::size_t(drawn.w) * bytes;
        for (int i = 1; i < scale; ++i)
            std::memcpy(first + std::size_t(i) * std::size_t(surface->pitch), first, row_bytes);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return drawn;
}

void WindowPlatform::show() {
    // A resized window has a new surface; SDL makes it here.
    SDL_Surface* const surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    if (show_whole_) {
        fit_screen(surface);
        changed_.add_all();
    }
    SDL_Rect drawn = scale_into(surface, changed_);
    if (show_whole_)
        SDL_UpdateWindowSurface(window_);
    else if (drawn.w > 0)
        SDL_UpdateWindowSurfaceRects(window_, &drawn, 1);
    changed_.clear();
    show_whole_ = false;
    last_show_ = SDL_GetTicks64();
}

void WindowPlatform::present() {
    if (!open_) return;
    pump_events();
    if (show_due() && SDL_GetTicks64() - last_show_ >= kFrameMillis) show();
}

int WindowPlatform::take_typed() {
    const int code = typed_.front();
    typed_.pop_front();
    return code;
}

int WindowPlatform::poll_key(uint64_t pass) {
    const int scripted = script_keys_.take_polled(pass);
    if (scripted >= 0) return hand_over(scripted, pass, true);
    if (!open_) return -1;
    // The trace hook polls on every pass; looking at the event queue that often would cost
    // more than the instruction, and nobody types that fast.
    if (SDL_GetTicks64() - last_pump_ >= kPollMillis) {
        pump_events();
        if (show_due() && SDL_GetTicks64() - last_show_ >= kFrameMillis) show();
    }
    return typed_.empty() ? -1 : hand_over(take_typed(), pass, true);
}

int WindowPlatform::wait_key(uint64_t pass) {
    for (;;) {
        if (wait_interrupted) return -1;  // the program is being stopped: no key will come
        // A closed window ends the run as End does: 0, then End's scan code.
        if (end_scan_due_) {
            end_scan_due_ = false;
            return hand_over(kScanEnd, pass, false);
        }
        if (quit_) {
            end_scan_due_ = true;
            return hand_over(0, pass, false);
        }
        const int scripted = script_keys_.take_waited(pass);
        if (scripted >= 0) return hand_over(scripted, pass, false);
        if (!open_) return -1;  // no window, no keyboard: no key can ever come
        if (!typed_.empty()) return hand_over(take_typed(), pass, false);
        if (snapshot_requests_ > 0) return kKeyNotYet;  // the machine waiting is a fine moment
        // The user is thinking: show everything drawn so far and sleep until something happens.
        if (show_due()) show();
        SDL_Event event;
        // The timeout only bounds how late an interrupted wait notices it.
        if (SDL_WaitEventTimeout(&event, 100)) {
            handle_event(event);
            pump_events();
        }
    }
}

}  // namespace

void interrupt_key_wait() { wait_interrupted = 1; }

std::unique_ptr<HostPlatform> make_window_platform(int scale, KeyScript keys) {
    return std::make_unique<WindowPlatform>(scale, std::move(keys));
}
