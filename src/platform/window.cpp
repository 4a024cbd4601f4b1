// window.cpp: the platform on an SDL2 window: the screen scaled up with sharp pixels, the PC
// keyboard, and the speaker as a square wave through SDL audio.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <SDL.h>

#include "platform/backends.h"
#include "platform/palette.h"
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
    void save_numbered_screenshot();
    void pump_events();
    void show();
    int take_typed();

    int scale_;
    bool open_ = false;
    bool video_started_ = false;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::vector<Uint32> argb_;      // the screen in the window's pixel format
    bool needs_show_ = true;        // exposed or drawn on since last shown
    Uint64 last_show_ = 0;
    Uint64 last_pump_ = 0;

    SDL_AudioDeviceID audio_ = 0;
    SquareWave wave_;

    std::deque<uint8_t> typed_;     // codes of real key presses, in order
    bool quit_ = false;             // the window was closed
    bool end_scan_due_ = false;     // the 0 of End was handed out, its scan code is next
    bool paused_ = false;           // Pause pressed, and not again since
    bool full_screen_ = false;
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
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest: sharp pixels
    // The renderer scales the one 640 x 480 texture to the window, so what the window costs is
    // its own pixels: a window larger than the display (--scale 16 is 10240 x 7680, some 700 MB
    // of buffers) shows nothing more, so the scale is cut to the largest that fits.
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        const int fits = std::min(usable.w / kScreenWidth, usable.h / kScreenHeight);
        scale_ = std::max(1, std::min(scale_, fits));
    }
    window_ = SDL_CreateWindow("Korvalt", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               kScreenWidth * scale_, kScreenHeight * scale_, SDL_WINDOW_SHOWN);
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
    if (window_ && !renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_) {
        SDL_RenderSetLogicalSize(renderer_, kScreenWidth, kScreenHeight);
        SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
    }
    if (!texture_) {
        message = std::string("cannot open a window: ") + SDL_GetError();
        close();
        return kNoWindow;
    }
    argb_.assign(std::size_t(kScreenWidth) * kScreenHeight, 0);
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
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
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
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) needs_show_ = true;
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
        full_screen_ = !full_screen_;
        SDL_SetWindowFullscreen(window_, full_screen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        needs_show_ = true;
    } else if (sym == SDLK_F12) {
        save_numbered_screenshot();
    } else {
        ++snapshot_requests_;
    }
    return true;
}

// F12: the screen as korvalt-NNNN.png in the current folder, NNNN the first number free. The
// title says where (or that it failed), stderr too.
void WindowPlatform::save_numbered_screenshot() {
    for (int number = 1; number <= 9999; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "korvalt-%04d.png", number);
        std::error_code error;
        if (std::filesystem::exists(name, error) || error) continue;
        std::string message;
        if (screenshot(name, message)) {
            std::fprintf(stderr, "korvalt: screen written to %s\n", quoted_name(name).c_str());
            set_title(std::string("Korvalt - saved ") + name);
        } else {
            std::fprintf(stderr, "korvalt: %s\n", message.c_str());
            set_title("Korvalt - screenshot not saved");
        }
        return;
    }
    std::fputs("korvalt: no screenshot written: korvalt-0001.png to korvalt-9999.png all exist\n",
               stderr);
    set_title("Korvalt - screenshot not saved");
}

void WindowPlatform::idle(int milliseconds) {
    if (!open_) return;
    if (screen_changed_ || needs_show_) show();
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

void WindowPlatform::show() {
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const PaletteColour& c = kPalette[pixels_[y][x]];
            argb_[std::size_t(y) * kScreenWidth + x] = 0xFF000000u | Uint32(c.r) << 16 |
                                                       Uint32(c.g) << 8 | c.b;
        }
    SDL_UpdateTexture(texture_, nullptr, argb_.data(), kScreenWidth * int(sizeof(Uint32)));
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    screen_changed_ = false;
    needs_show_ = false;
    last_show_ = SDL_GetTicks64();
}

void WindowPlatform::present() {
    if (!open_) return;
    pump_events();
    if ((screen_changed_ || needs_show_) && SDL_GetTicks64() - last_show_ >= kFrameMillis) show();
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
        if ((screen_changed_ || needs_show_) && SDL_GetTicks64() - last_show_ >= kFrameMillis)
            show();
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
        if (screen_changed_ || needs_show_) show();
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
