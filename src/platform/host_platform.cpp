// host_platform.cpp: the shared screen, console text, speaker record and screenshot.
#include "platform/host_platform.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/console_font.h"
#include "platform/palette.h"
#include "platform/png_writer.h"
#include "files/whole_file.h"
#include "quoted.h"

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

HostPlatform::HostPlatform(KeyScript keys) { script_keys_.script = std::move(keys); }

void HostPlatform::take_screen(const uint8_t* screen, const ScreenArea& area) {
    const int left = area.left < 0 ? 0 : area.left;
    const int top = area.top < 0 ? 0 : area.top;
    const int right = area.right > kScreenWidth ? kScreenWidth : area.right;
    const int bottom = area.bottom > kScreenHeight ? kScreenHeight : area.bottom;
    // The display redraws a whole cell when its code or attribute changes, and its area takes in
    // whole cells; pixels that keep their colour need not be shown again.
    for (int y = top; y < bottom; ++y) {
        const uint8_t* const from = screen + std::size_t(y) * kScreenWidth;
        uint8_t* const to = pixels_[y];
        int first = right, last = left;  // the row's changed pixels, first up to last
        for (int x = left; x < right; ++x) {
            const uint8_t colour = from[x] & 0x0F;
            if (to[x] == colour) continue;
            to[x] = colour;
            if (x < first) first = x;
            last = x + 1;
        }
        if (first < last) changed_.add(first, y, last, y + 1);
    }
}

uint8_t HostPlatform::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
    return pixels_[y][x];
}

void HostPlatform::gotoxy(int column, int row) {
    // As on a PC console, a position outside the text screen leaves the cursor where it is.
    if (column < 1 || column > kTextColumns || row < 1 || row > kTextRows) return;
    cursor_column_ = column;
    cursor_row_ = row;
}

void HostPlatform::scroll_text_up() {
    std::memmove(&pixels_[0][0], &pixels_[kCellHeight][0],
                 std::size_t(kScreenHeight - kCellHeight) * kScreenWidth);
    std::memset(&pixels_[kScreenHeight - kCellHeight][0], kTextBackground,
                std::size_t(kCellHeight) * kScreenWidth);
    changed_.add_all();
}

void HostPlatform::draw_character(uint8_t code) {
    // The whole cell is painted, background too, so new text covers what stood there before.
    const int left = (cursor_column_ - 1) * kCellWidth;
    const int top = (cursor_row_ - 1) * kCellHeight;
    for (int row = 0; row < kCellHeight; ++row) {
        const uint8_t bits = ConsoleFont[code][row];
        for (int col = 0; col < kCellWidth; ++col)
            pixels_[top + row][left + col] = (bits & (0x80 >> col)) ? kTextColour : kTextBackground;
    }
    changed_.add(left, top, left + kCellWidth, top + kCellHeight);
}

void HostPlatform::write_text(std::string_view text) {
    for (char ch : text) {
        const auto code = static_cast<uint8_t>(ch);
        if (code == '\n' || code == '\r') {
            cursor_column_ = 1;
            if (code == '\n') ++cursor_row_;
        } else {
            draw_character(code);
            if (++cursor_column_ > kTextColumns) {  // the console wraps to the next line
                cursor_column_ = 1;
                ++cursor_row_;
            }
        }
        if (cursor_row_ > kTextRows) {  // and scrolls at the bottom
            scroll_text_up();
            cursor_row_ = kTextRows;
        }
    }
}

// A system image can switch the speaker on every instruction; the record keeps the first
// changes only, so that it cannot grow without bound, and counts the rest.
void HostPlatform::record_speaker_change(int hertz, uint64_t pass) {
    if (speaker_changes_.size() < kSpeakerRecordLimit)
        speaker_changes_.push_back({pass, hertz});
    else
        ++speaker_changes_dropped_;
}

void HostPlatform::tone(int hertz, uint64_t pass) {
    if (hertz <= 0) {
        silence(pass);
        return;
    }
    // The machine sets the tone up again on every write of its control register; only a change
    // of what is heard is a change.
    if (hertz == speaker_hertz_) return;
    speaker_hertz_ = hertz;
    record_speaker_change(hertz, pass);
    speaker_changed(hertz);
}

void HostPlatform::silence(uint64_t pass) {
    if (speaker_hertz_ == 0) return;
    speaker_hertz_ = 0;
    record_speaker_change(0, pass);
    speaker_changed(0);
}

bool HostPlatform::write_speaker_log(const std::string& path, std::string& error) const {
    WholeFile whole;
    std::string reason;
    if (!whole.open(path, reason)) {
        error = "cannot write speaker log " + quoted_name(path) + ": " + reason;
        return false;
    }
    std::FILE* const file = whole.stream();
    for (const SpeakerChange& change : speaker_changes_) {
        if (change.hertz > 0)
            std::fprintf(file, "%" PRIu64 " tone %d\n", change.pass, change.hertz);
        else
            std::fprintf(file, "%" PRIu64 " silence\n", change.pass);
    }
    if (speaker_changes_dropped_ != 0)
        std::fprintf(file, "# %" PRIu64 " later changes not recorded\n", speaker_changes_dropped_);
    if (!whole.commit(reason)) {
        error = "cannot write speaker log " + quoted_name(path) + ": " + reason;
        return false;
    }
    return true;
}

bool HostPlatform::write_recorded_keys(const std::string& path, std::string& error) const {
    std::string reason;
    // Line breaks only lay a key file out: one ends the record.
    if (write_whole_file(path, recorded_keys_.text + '\n', reason)) return true;
    error = "cannot write key record " + quoted_name(path) + ": " + reason;
    return false;
}

bool HostPlatform::screenshot(const std::string& path, std::string& error) {
    return write_png(path, &pixels_[0][0], kScreenWidth, kScreenHeight, error);
}
