// platform.h: the seam between the machine and the host: screen, console text, keys, speaker.
//
// The frame (frame/) and the front ends speak to this interface; the window (SDL2), headless and
// web backends implement it, and tests use a recording double. Calls run one way: what a backend
// needs to know of the machine (the pass count, by which scripted keys and speaker changes are
// timed; the screen the machine drew) is passed in, never read from the machine's state. The
// machine draws and sounds into buffers of its own, which the frame hands over between slices
// and before each present. Nothing here is called per instruction, except the keyboard poll
// while tracing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen_area.h"

constexpr int kTextColumns = 80;  // 8 x 16 character cells
constexpr int kTextRows = 30;

// Codes a PC keyboard gives for the keys the machine reacts to.
constexpr uint8_t kKeyEnter = 0x0D;
constexpr uint8_t kKeyTab = 0x09;
constexpr uint8_t kKeyEsc = 0x1B;
constexpr uint8_t kKeyBackspace = 0x08;
// Scan codes of the extended keys, read as 0 and then the scan code.
constexpr uint8_t kScanF1 = 0x3B;  // F1..F10 are 0x3B..0x44
constexpr uint8_t kScanF2 = 0x3C;
constexpr uint8_t kScanF3 = 0x3D;
constexpr uint8_t kScanF4 = 0x3E;
constexpr uint8_t kScanF5 = 0x3F;
constexpr uint8_t kScanF6 = 0x40;
constexpr uint8_t kScanF7 = 0x41;
constexpr uint8_t kScanF8 = 0x42;
constexpr uint8_t kScanF9 = 0x43;
constexpr uint8_t kScanF10 = 0x44;
constexpr uint8_t kScanHome = 0x47;
constexpr uint8_t kScanUp = 0x48;
constexpr uint8_t kScanPgUp = 0x49;
constexpr uint8_t kScanLeft = 0x4B;
constexpr uint8_t kScanRight = 0x4D;
constexpr uint8_t kScanEnd = 0x4F;
constexpr uint8_t kScanDown = 0x50;
constexpr uint8_t kScanPgDn = 0x51;
constexpr uint8_t kScanIns = 0x52;
constexpr uint8_t kScanDel = 0x53;
// F1..F10 with a modifier held: ten scan codes each from these.
constexpr uint8_t kScanShiftF1 = 0x54;
constexpr uint8_t kScanCtrlF1 = 0x5E;
constexpr uint8_t kScanAltF1 = 0x68;
// The cursor block with Ctrl held.
constexpr uint8_t kScanCtrlLeft = 0x73;
constexpr uint8_t kScanCtrlRight = 0x74;
constexpr uint8_t kScanCtrlEnd = 0x75;
constexpr uint8_t kScanCtrlPgDn = 0x76;
constexpr uint8_t kScanCtrlHome = 0x77;
constexpr uint8_t kScanCtrlPgUp = 0x84;

// What wait_key gives when no key has come yet but the front end is wanted.
constexpr int kKeyNotYet = -2;

class Platform {
public:
    virtual ~Platform() = default;

    // Open the graphics screen: 0, or an error code with a message in `message`.
    virtual int open_graphics(std::string& message) = 0;
    // The machine's picture: `screen` is the whole 640 x 480 screen as palette indices (one of
    // the 16 VGA colours each), row after row; the pixels inside `area` were drawn since the
    // last call and are taken over, those outside it are not looked at. The part of `area` off
    // the screen is ignored.
    virtual void take_screen(const uint8_t* screen, const ScreenArea& area) = 0;
    // Console text: place the cursor (1-based column and row), write text at the cursor.
    virtual void gotoxy(int column, int row) = 0;
    virtual void write_text(std::string_view text) = 0;
    // Keyboard as a PC gives it: a character code, or 0 and then a scan code. `pass` is the
    // machine's count of executed instructions at the read.
    // poll_key: a real key (or a due scripted {After N} key) waiting? Returns its code or -1.
    // wait_key: wait for one code; -1 when no key can ever come (headless, script used up);
    // kKeyNotYet when the front end has host business first (a snapshot asked for), after
    // which it asks again.
    virtual int poll_key(uint64_t pass) = 0;
    virtual int wait_key(uint64_t pass) = 0;
    // Speaker: start a tone of `hertz`, or silence it, from pass `pass` on.
    virtual void tone(int hertz, uint64_t pass) = 0;
    virtual void silence(uint64_t pass) = 0;
    // Make what was drawn visible (a backend may throttle this). Also where a window backend
    // looks at its events.
    virtual void present() = 0;
    // The user closed the window: the run ends as if End had been pressed.
    virtual bool quit_requested() = 0;
    // Write the whole 640 x 480 screen as PNG in the palette's colours; false and a message
    // naming the path when it cannot be written.
    virtual bool screenshot(const std::string& path, std::string& error) = 0;

    // Host keys, which never reach the machine (the window's; other backends have none). The
    // front end looks between slices. Pause holds the machine still until it is pressed again:
    // paused() says so, and idle() keeps the window answering meanwhile, sleeping on its events
    // for at most `milliseconds`. Ctrl+F5 asks for a snapshot: snapshot_requested() is true
    // once for each press. (F11, full screen, and F12, a screenshot, the window does itself.)
    virtual bool paused() { return false; }
    // Keys of a script (--keys) still to be typed: wait_key hands the next one out at once.
    virtual bool scripted_keys_left() { return false; }
    virtual void idle(int milliseconds) { (void)milliseconds; }
    virtual bool snapshot_requested() { return false; }

    // The front end's pace: `speed` times the machine's own, 0 for as fast as the host can (a
    // window then stretches short tones to be heard). A backend without use for it ignores it.
    virtual void set_speed(double speed) { (void)speed; }
    // The title of the window ("Korvalt - 100 %", "Korvalt - 41.7x", "Korvalt - paused"), where
    // there is one.
    virtual void set_title(std::string_view title) { (void)title; }
};
