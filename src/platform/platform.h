// platform.h: the seam between the machine and the host: screen, console text, keys, speaker.
//
// The core speaks only to this interface; the window (SDL2) and headless backends implement it,
// and tests use a recording double. Nothing here is called per instruction, except the keyboard
// poll while tracing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kTextColumns = 80;  // 8 x 16 character cells
constexpr int kTextRows = 30;

class Platform {
public:
    virtual ~Platform() = default;

    // Open the graphics screen: 0, or an error code with a message in `message`.
    virtual int open_graphics(std::string& message) = 0;
    // One of the 16 VGA palette colours; positions off the screen are ignored.
    virtual void set_pixel(int x, int y, uint8_t colour) = 0;
    // Console text: place the cursor (1-based column and row), write text at the cursor.
    virtual void gotoxy(int column, int row) = 0;
    virtual void write_text(std::string_view text) = 0;
    // Keyboard as a PC gives it: a character code, or 0 and then a scan code.
    // poll_key: a real key (or a due scripted {After N} key) waiting? Returns its code or -1.
    // wait_key: wait for one code; -1 when no key can ever come (headless, script used up).
    virtual int poll_key() = 0;
    virtual int wait_key() = 0;
    // Speaker: start a tone of `hertz`, or silence it.
    virtual void tone(int hertz) = 0;
    virtual void silence() = 0;
    // Make what was drawn visible (a backend may throttle this). Also where a window backend
    // looks at its events.
    virtual void present() = 0;
    // The user closed the window: the run ends as if End had been pressed.
    virtual bool quit_requested() = 0;
    // Write the whole 640 x 480 screen as PNG in the palette's colours; false and a message
    // naming the path when it cannot be written.
    virtual bool screenshot(const std::string& path, std::string& error) = 0;
};

// The platform the machine talks to; set by main() or a test before anything runs.
extern Platform* platform;
