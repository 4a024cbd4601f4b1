// host_platform.h: what both backends share: the 640 x 480 screen of palette indices, console
// text over it, the scripted keys, the speaker record and the PNG of the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_script.h"
#include "platform/platform.h"

// One change of the speaker: from pass `pass` on it sounds `hertz`, or is silent (0).
struct SpeakerChange {
    uint64_t pass;
    int hertz;
};

class HostPlatform : public Platform {
public:
    explicit HostPlatform(KeyScript keys);

    // A screen kept in memory opens always; the window backend opens its window here.
    int open_graphics(std::string& message) override {
        message.clear();
        return 0;
    }
    void take_screen(const uint8_t* screen, const ScreenArea& area) override;
    void gotoxy(int column, int row) override;
    void write_text(std::string_view text) override;
    void tone(int hertz, uint64_t pass) override;
    void silence(uint64_t pass) override;
    bool screenshot(const std::string& path, std::string& error) override;
    bool scripted_keys_left() override { return !script_keys_.used_up(); }

    // The screen as drawn so far: the palette index at (x, y); 0 off the screen.
    uint8_t pixel(int x, int y) const;
    // What was drawn on since the screen was last shown: pixels taken in another colour, text
    // written. The whole screen at start.
    const ScreenArea& changed_area() const { return changed_; }
    // The scripted keys' {After N} count from this pass on (a run that goes on from a
    // snapshot starts at the pass it was saved at, not at 0).
    void start_keys_at(uint64_t pass) {
        script_keys_.taken_pass = pass;
        recorded_keys_.taken_pass = pass;
    }
    // A run started again from its beginning at `pass`: the script types its keys again from
    // the first, and the record of keys taken and of the speaker are the new run's.
    void restart_keys(uint64_t pass) {
        script_keys_ = KeyScriptPlayer{std::move(script_keys_.script)};
        recorded_keys_ = KeyRecorder{};
        start_keys_at(pass);
        speaker_changes_.clear();
        speaker_changes_dropped_ = 0;
        if (speaker_hertz_ != 0) speaker_changed(0);
        speaker_hertz_ = 0;
    }
    // Every code the machine takes, as a key script that types them again the same way
    // (--record-keys); written whole, false and a message naming the path when it cannot be.
    const std::string& recorded_keys() const { return recorded_keys_.text; }
    bool write_recorded_keys(const std::string& path, std::string& error) const;
    // Where the next character goes, 1-based.
    int cursor_column() const { return cursor_column_; }
    int cursor_row() const { return cursor_row_; }

    // The first kSpeakerRecordLimit changes; later ones are only counted.
    static constexpr std::size_t kSpeakerRecordLimit = 100000;
    const std::vector<SpeakerChange>& speaker_changes() const { return speaker_changes_; }
    uint64_t speaker_changes_dropped() const { return speaker_changes_dropped_; }
    // One line per change: "<pass> tone <hertz>" or "<pass> silence". False and a message
    // naming the path when the file cannot be written.
    bool write_speaker_log(const std::string& path, std::string& error) const;

protected:
    // A backend that makes sound hears of every change here (0: silence).
    virtual void speaker_changed(int hertz) { (void)hertz; }
    void draw_character(uint8_t code);
    void record_speaker_change(int hertz, uint64_t pass);
    void scroll_text_up();
    // What a backend's poll_key and wait_key hand the machine goes through here, to be recorded.
    int hand_over(int code, uint64_t pass, bool polled) {
        recorded_keys_.take(code, pass, polled);
        return code;
    }

    uint8_t pixels_[kScreenHeight][kScreenWidth] = {};  // palette indices; black at start
    ScreenArea changed_{0, 0, kScreenWidth, kScreenHeight};  // drawn on since last shown
    int cursor_column_ = 1;
    int cursor_row_ = 1;
    int speaker_hertz_ = 0;                              // what sounds now, 0 silent
    std::vector<SpeakerChange> speaker_changes_;
    uint64_t speaker_changes_dropped_ = 0;
    KeyScriptPlayer script_keys_;
    KeyRecorder recorded_keys_;
};
