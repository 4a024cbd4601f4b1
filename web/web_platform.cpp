// web_platform.cpp: the browser backend: canvas pixels, typed keys, the WebAudio speaker.
#include "web_platform.h"

#include <emscripten.h>

#include "platform/palette.h"

namespace {

// The page's speaker (page.js): a square wave of `hertz`, or silence for 0.
EM_JS(void, page_tone, (int hertz), { Module.korvaltPage.tone(hertz); });

}  // namespace

bool WebPlatform::type(const uint8_t* codes, int count) {
    if (typed_count_ + count > kTypeAhead) return false;
    for (int i = 0; i < count; ++i)
        typed_[(typed_first_ + typed_count_++) % kTypeAhead] = codes[i];
    return true;
}

int WebPlatform::take_typed() {
    if (typed_count_ == 0) return -1;
    const int code = typed_[typed_first_];
    typed_first_ = (typed_first_ + 1) % kTypeAhead;
    --typed_count_;
    return code;
}

bool WebPlatform::key_ready() const { return typed_count_ > 0 || !script_keys_.used_up(); }

int WebPlatform::poll_key(uint64_t pass) {
    const int scripted = script_keys_.take_polled(pass);
    return scripted >= 0 ? scripted : take_typed();
}

int WebPlatform::wait_key(uint64_t pass) {
    const int scripted = script_keys_.take_waited(pass);
    if (scripted >= 0) return scripted;
    const int typed = take_typed();
    return typed >= 0 ? typed : kKeyNotYet;
}

void WebPlatform::speaker_changed(int hertz) { page_tone(hertz); }

const uint32_t* WebPlatform::take_frame() {
    if (changed_.empty()) return nullptr;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const PaletteColour& c = kPalette[pixels_[y][x]];
            // ImageData is R, G, B, A in memory order: little-endian, A in the top byte.
            rgba_[y][x] = 0xFF000000u | uint32_t(c.b) << 16 | uint32_t(c.g) << 8 | c.r;
        }
    changed_.clear();
    return &rgba_[0][0];
}
