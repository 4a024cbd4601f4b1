// recording_platform.h: a Platform for tests that records what the machine does to the host.
//
// The screen the machine's output gives lands in a 640 x 480 array, and every area given is
// recorded; speaker calls, text writes with the cursor position they were made at, and present
// calls are recorded; keys come from two scripts, one for the poll and one for
// the wait, each giving -1 once it is used up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frame/seam.h"

class RecordingPlatform : public Platform {
public:
    struct TextWrite {
        int column;
        int row;
        std::string text;
    };

    explicit RecordingPlatform(uint8_t background = 0)
        : pixels(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, background) {}

    // ---- what was recorded
    std::vector<uint8_t> pixels;       // row-major, kScreenWidth a row
    std::vector<ScreenArea> screen_areas;  // every take_screen's area, in order
    std::vector<std::string> speaker;  // "tone 3200", "silence", in call order
    std::vector<uint64_t> speaker_passes;  // the pass each of them came with
    std::vector<TextWrite> texts;      // each write_text with the cursor it started at
    int cursor_column = 1;
    int cursor_row = 1;
    int present_calls = 0;
    std::vector<std::string> screenshots;  // paths asked for
    std::vector<std::string> titles;       // every set_title, in order
    double speed = -1;                     // the last set_speed; -1 before any

    // ---- what the test scripts
    int open_result = 0;
    std::string open_message;
    std::vector<int> poll_script;  // codes poll_key hands out, in order
    std::vector<int> wait_script;  // codes wait_key hands out, in order
    std::size_t polled = 0;
    std::size_t waited = 0;
    bool quit = false;

    uint8_t pixel(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
    }
    void clear_pixels(uint8_t colour) {
        pixels.assign(pixels.size(), colour);
        screen_areas.clear();
    }
    // The text of the last write that started at (column, row), or "" if none did.
    std::string text_at(int column, int row) const {
        for (auto it = texts.rbegin(); it != texts.rend(); ++it)
            if (it->column == column && it->row == row) return it->text;
        return {};
    }

    // ---- Platform
    int open_graphics(std::string& message) override {
        message = open_message;
        return open_result;
    }
    // The area as given, and its pixels on the screen copied.
    void take_screen(const uint8_t* screen, const ScreenArea& area) override {
        screen_areas.push_back(area);
        for (int y = area.top < 0 ? 0 : area.top; y < area.bottom && y < kScreenHeight; ++y)
            for (int x = area.left < 0 ? 0 : area.left; x < area.right && x < kScreenWidth; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * kScreenWidth +
                                       static_cast<std::size_t>(x);
                pixels[at] = screen[at];
            }
    }
    void gotoxy(int column, int row) override {
        cursor_column = column;
        cursor_row = row;
    }
    // The cursor moves on as a console's would: one column a character, a line end to column 1
    // of the next row.
    void write_text(std::string_view text) override {
        texts.push_back({cursor_column, cursor_row, std::string(text)});
        for (char ch : text) {
            if (ch == '\n') {
                cursor_column = 1;
                ++cursor_row;
            } else {
                ++cursor_column;
            }
        }
    }
    int poll_key(uint64_t) override {
        return polled < poll_script.size() ? poll_script[polled++] : -1;
    }
    int wait_key(uint64_t) override {
        return waited < wait_script.size() ? wait_script[waited++] : -1;
    }
    void tone(int hertz, uint64_t pass) override {
        speaker.push_back("tone " + std::to_string(hertz));
        speaker_passes.push_back(pass);
    }
    void silence(uint64_t pass) override {
        speaker.push_back("silence");
        speaker_passes.push_back(pass);
    }
    void present() override { ++present_calls; }
    bool quit_requested() override { return quit; }
    void set_speed(double s) override { speed = s; }
    void set_title(std::string_view title) override { titles.emplace_back(title); }
    bool screenshot(const std::string& path, std::string& error) override {
        screenshots.push_back(path);
        error.clear();
        return true;
    }
};
