// web_platform.h: the platform in a browser page: the screen drawn into a canvas, keys from
// the page's keydown events, the speaker as a WebAudio square wave.
//
// Nothing here waits: the page drives the machine a slice at a time from its animation frame,
// and a key wait returns to the page, which types the next key when one comes.
#pragma once

#include <cstdint>

#include "platform/host_platform.h"

class WebPlatform final : public HostPlatform {
public:
    explicit WebPlatform(KeyScript keys) : HostPlatform(std::move(keys)) {}

    // The script's keys first, then those typed. wait_key never waits: kKeyNotYet when none is
    // typed yet, and the front end returns to the page. A page can always type a key, so
    // wait_key never gives -1.
    int poll_key(uint64_t pass) override;
    int wait_key(uint64_t pass) override;
    void present() override {}  // the page draws once per animation frame (take_frame)
    bool quit_requested() override { return false; }

    // Codes of a real key press, typed after the script; false when the type-ahead is full.
    bool type(const uint8_t* codes, int count);
    // A code is waiting for the key hand-over (scripted or typed).
    bool key_ready() const;
    // The screen in RGBA when it changed since the last call, else null.
    const uint32_t* take_frame();

protected:
    void speaker_changed(int hertz) override;

private:
    int take_typed();

    // Like a PC's keyboard buffer: keys typed while the machine is busy wait here, up to a
    // limit past which whole keys are dropped.
    static constexpr int kTypeAhead = 32;
    uint8_t typed_[kTypeAhead] = {};
    int typed_first_ = 0;
    int typed_count_ = 0;

    uint32_t rgba_[kScreenHeight][kScreenWidth] = {};  // as the canvas's ImageData wants it
};
