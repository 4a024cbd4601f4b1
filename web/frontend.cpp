// frontend.cpp: what the page calls: start the machine, run it a slice at a time, type keys,
// take the screen. The page (page.js) owns the timing; nothing here waits.
#include <emscripten.h>

#include <memory>
#include <string>
#include <vector>

#include "demo_images.h"
#include "frame/machine.h"
#include "frame/seam.h"
#include "frame/snapshot.h"
#include "platform/key_script.h"
#include "state.h"
#include "web_keys.h"
#include "web_platform.h"

namespace {

// What the page is told after a slice.
enum SliceState : int {
    kRunning = 0,     // more to run
    kWaitingKey = 1,  // the machine waits for a key: run again once one is typed
    kEnded = 2,       // the run is over (End, or start-up failed); start again to go on
};

std::unique_ptr<WebPlatform> web;
std::string message;         // why the last start failed
std::vector<uint8_t> saved;  // the last snapshot taken
bool running = false;

}  // namespace

extern "C" {

// Start the machine afresh: from the snapshot given, else with the two images given (either
// may be null: the demo's image then); `keys` is a key script typed first (may be empty).
// 0 when it runs; 2 when the snapshot or the key script is refused, which leaves the machine
// as it was; 1 when start-up failed. korvalt_web_message() says why.
EMSCRIPTEN_KEEPALIVE int korvalt_web_start(const unsigned char* rom, int rom_size,
                                           const unsigned char* bank2, int bank2_size,
                                           const unsigned char* state, int state_size,
                                           const char* keys) {
    KeyScript script;
    std::string error;
    if (keys != nullptr && !parse_key_script(keys, script, error)) {
        message = "keys: " + error;
        return 2;
    }
    SnapshotPtr snapshot;
    if (state != nullptr && !(snapshot = snapshot_read(state, std::size_t(state_size), error))) {
        message = error;
        return 2;
    }
    running = false;
    platform = nullptr;
    web = std::make_unique<WebPlatform>(std::move(script));
    platform = web.get();

    StartOptions options;
    options.rom = rom ? ImageSource{"", rom, std::size_t(rom_size)}
                      : ImageSource{"", korvalt_demo_rom, sizeof korvalt_demo_rom};
    options.bank2 = bank2 ? ImageSource{"", bank2, std::size_t(bank2_size)}
                          : ImageSource{"", korvalt_demo_bank2, sizeof korvalt_demo_bank2};
    options.snapshot = snapshot.get();
    // The trace needs somewhere to go; a page has no disk that a gigabyte a second could fill.
    options.log_path = "/dev/null";
    RunResult failure{};
    if (!machine_start(options, failure)) {
        message = "the machine could not start";
        return 1;
    }
    // A run from a snapshot times its keys' {After N} from where it began.
    web->start_keys_at(emu.frame.pass_count);
    message.clear();
    running = true;
    return 0;
}

// The machine as it stands, as a snapshot file's bytes: their number, and where they are
// (korvalt_web_snapshot_data) until the next call.
EMSCRIPTEN_KEEPALIVE int korvalt_web_snapshot() {
    saved = snapshot_save();
    return int(saved.size());
}
EMSCRIPTEN_KEEPALIVE const uint8_t* korvalt_web_snapshot_data() { return saved.data(); }

EMSCRIPTEN_KEEPALIVE const char* korvalt_web_message() { return message.c_str(); }

// Run at most `passes` more passes, handing the key hand-over every key typed so far.
EMSCRIPTEN_KEEPALIVE int korvalt_web_run(double passes) {
    if (!running) return kEnded;
    const SliceLimits limits{emu.frame.pass_count + uint64_t(passes < 1 ? 1 : passes)};
    for (;;) {
        const SliceResult slice = run_slice(limits);
        switch (slice.end) {
        case SliceEnd::kKeyWait: {
            const int code = web->wait_key(emu.frame.pass_count);
            if (code == kKeyNotYet) return kWaitingKey;  // the page runs again on a key
            machine_key(code);
            break;
        }
        case SliceEnd::kStopped:
            machine_finish();
            running = false;
            return kEnded;
        case SliceEnd::kPassLimit:
        case SliceEnd::kDeadline:
        case SliceEnd::kBreak:
            return kRunning;
        }
    }
}

// A keydown: typed into the machine when it means something to it. Returns the number of
// codes it gives (0: not the machine's key; the page leaves it to the browser).
EMSCRIPTEN_KEEPALIVE int korvalt_web_key(const char* key, int ctrl, int alt, int shift) {
    uint8_t codes[2];
    const int count = pc_codes_for_dom_key(key, {ctrl != 0, alt != 0, shift != 0}, codes);
    if (count > 0 && web) web->type(codes, count);
    return count;
}

EMSCRIPTEN_KEEPALIVE double korvalt_web_passes() { return double(emu.frame.pass_count); }

// The screen as RGBA when it changed since the last call, else null.
EMSCRIPTEN_KEEPALIVE const uint32_t* korvalt_web_frame() { return web ? web->take_frame() : nullptr; }

// The whole screen as a PNG file at `path` in the page's file system; 0, or 1 with the reason
// in korvalt_web_message().
EMSCRIPTEN_KEEPALIVE int korvalt_web_screenshot(const char* path) {
    if (!web) return 1;
    return web->screenshot(path, message) ? 0 : 1;
}

}  // extern "C"
