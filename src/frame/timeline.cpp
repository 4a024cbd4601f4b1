// timeline.cpp: keyframes in a ring bounded in memory, the record of keys, and replay (timeline.h).
#include "frame/timeline.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "cpu/flow.h"
#include "display/screen.h"
#include "frame/seam.h"
#include "hardware/ports.h"
#include "memory/memory.h"
#include "trace/trace.h"

bool timeline_active = false;

namespace {

// ---------------------------------------------------------------- pages
constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kRamPages = kInternalRamSize / kPageSize;
constexpr std::size_t kImagePages = kMemoryImageSize / kPageSize;
constexpr std::size_t kScreenPages = sizeof framebuffer.pixels / kPageSize;
static_assert(kInternalRamSize % kPageSize == 0 && kMemoryImageSize % kPageSize == 0 &&
              sizeof framebuffer.pixels % kPageSize == 0);

std::size_t page_bytes = 0;  // held by every page alive

struct Page {
    uint8_t bytes[kPageSize];
    explicit Page(const uint8_t* from) {
        std::memcpy(bytes, from, kPageSize);
        page_bytes += sizeof(Page);
    }
    ~Page() { page_bytes -= sizeof(Page); }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
};
using PageRef = std::shared_ptr<const Page>;

// `count` pages of `bytes`, each shared with `before` where it holds the same bytes (or, with
// `same`, without looking: nothing could have changed them).
template <std::size_t count>
void keep_pages(std::array<PageRef, count>& pages, const uint8_t* bytes,
                const std::array<PageRef, count>* before, bool same = false) {
    for (std::size_t i = 0; i < count; ++i) {
        const uint8_t* page = bytes + i * kPageSize;
        if (before != nullptr && (same || std::memcmp((*before)[i]->bytes, page, kPageSize) == 0))
            pages[i] = (*before)[i];
        else
            pages[i] = std::make_shared<const Page>(page);
    }
}

template <std::size_t count>
void put_pages(const std::array<PageRef, count>& pages, uint8_t* bytes) {
    for (std::size_t i = 0; i < count; ++i) std::memcpy(bytes + i * kPageSize, pages[i]->bytes, kPageSize);
}

// ---------------------------------------------------------------- keyframes
// A block of the machine copied byte for byte, its padding too: the machine put back is the
// same bytes as the machine taken (a copy member by member may leave padding as it was).
template <typename Block>
void same_bytes(Block& to, const Block& from) {
    std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), sizeof(Block));
}

struct Keyframe {
    Moment moment;
    bool changed = false;  // a front end changed the machine here: a replay through it takes it
    RegisterFile cpu;
    SegmentBinding binding;
    HardwareState hw;
    DisplayState display;
    TraceLog trace;
    FrameState frame;
    std::array<PageRef, kRamPages> ram;
    std::array<PageRef, kImagePages> image;
    std::array<PageRef, kScreenPages> screen;
    bool stopped = false;  // the run had ended (loop_host)
    RunResult stop{};
    std::vector<std::shared_ptr<const void>> kept;  // the front ends' (timeline_keep)
};

struct KeyTaken {
    uint64_t pass;
    int code;
    bool waiting;  // at the key hand-over; else the trace's poll took it
};

struct Client {
    TimelineTake take;
    TimelineGive give;
    std::size_t bytes;
};

class TimelinePlatform;

struct Timeline {
    TimelineOptions options;
    std::deque<Keyframe> keyframes;  // oldest first
    std::deque<KeyTaken> keys;       // from the oldest keyframe's on
    uint64_t keys_base = 0;          // the number of keys.front() since the start
    uint64_t cursor = 0;             // keys taken so far: the next one is keys[cursor - keys_base]
    Moment frontier;
    std::vector<Client> clients;
    Platform* real = nullptr;        // the platform found at the start
    bool quiet = false;              // the output of the slice under way was output before
    bool replaying = false;          // timeline_goto's own run: nothing is presented
    bool scanned = false;            // timeline_scan ran: the next goto starts at a keyframe
    std::size_t changes = 0;         // keyframes held that a front end's change made (count_changes)
    std::unique_ptr<EmulatorState> at_stop;  // the machine at the front end's last stop
};
Timeline line;

bool key_pending() { return line.cursor < line.keys_base + line.keys.size(); }

// The next key of the record (key_pending() says there is one).
const KeyTaken& next_key() { return line.keys[static_cast<std::size_t>(line.cursor - line.keys_base)]; }

// Keys recorded after the machine's present: they can no longer be taken.
void drop_future_keys() {
    line.keys.resize(static_cast<std::size_t>(line.cursor - line.keys_base));
}

void put_back(const Keyframe& k);

// Behind the frontier, at the moment a front end changed the machine: the change is the run
// from here on.
void meet_change() {
    if (line.changes == 0 || !timeline_behind()) return;
    const Moment now = timeline_now();
    const auto k = std::lower_bound(line.keyframes.begin(), line.keyframes.end(), now,
                                    [](const Keyframe& f, const Moment& m) { return f.moment < m; });
    if (k != line.keyframes.end() && k->changed && k->moment == now) put_back(*k);
}

// After the keyframes held changed: how many of them a front end's change made.
void count_changes() {
    line.changes = 0;
    for (const Keyframe& k : line.keyframes) line.changes += k.changed;
}

// What was held after the present: the keys, the keyframes and the frontier.
void cut_future() {
    const Moment now = timeline_now();
    drop_future_keys();
    while (line.keyframes.size() > 1 && line.keyframes.back().moment > now) line.keyframes.pop_back();
    count_changes();
    line.frontier = now;
}

// ---------------------------------------------------------------- the platform in between
// Everything goes through to the platform found at the start, but for the keys while a replay
// has recorded ones to give, and the speaker's changes and presents of output given before.
class TimelinePlatform final : public Platform {
public:
    int open_graphics(std::string& message) override { return line.real->open_graphics(message); }
    void take_screen(const uint8_t* screen, const ScreenArea& area) override {
        line.real->take_screen(screen, area);
    }
    void gotoxy(int column, int row) override { line.real->gotoxy(column, row); }
    void write_text(std::string_view text) override { line.real->write_text(text); }
    int poll_key(uint64_t pass) override { return take_key(pass, false); }
    int wait_key(uint64_t pass) override { return take_key(pass, true); }
    void tone(int hertz, uint64_t pass) override {
        if (!line.quiet) line.real->tone(hertz, pass);
    }
    void silence(uint64_t pass) override {
        if (!line.quiet) line.real->silence(pass);
    }
    void present() override {
        if (!line.replaying) line.real->present();
    }
    bool quit_requested() override { return line.real->quit_requested(); }
    bool screenshot(const std::string& path, std::string& error) override {
        return line.real->screenshot(path, error);
    }
    bool paused() override { return line.real->paused(); }
    bool scripted_keys_left() override {
        if (key_pending() && next_key().waiting) return true;
        return line.real->scripted_keys_left();
    }
    void idle(int milliseconds) override { line.real->idle(milliseconds); }
    bool snapshot_requested() override { return line.real->snapshot_requested(); }
    void set_speed(double speed) override { line.real->set_speed(speed); }
    void set_title(std::string_view title) override { line.real->set_title(title); }

private:
    // A key the machine asks for: the record's next one where the run has been before (at the
    // same pass, for the same reader), else the platform's, recorded.
    static int take_key(uint64_t pass, bool wait) {
        meet_change();
        const bool waiting = emu.frame.key_wait != kKeyWaitNone;
        if (key_pending()) {
            const KeyTaken& next = next_key();
            if (next.pass == pass && next.waiting == waiting) {
                ++line.cursor;
                return next.code;
            }
            if (!waiting) return -1;  // the trace's poll: no key was taken here
        }
        if (line.replaying) return wait ? kKeyNotYet : -1;  // a replay never asks the user
        const int code = wait ? line.real->wait_key(pass) : line.real->poll_key(pass);
        if (code == kKeyNotYet || (code < 0 && !wait)) return code;
        // A key the run held did not take here (the user's, behind the frontier): what it
        // held from here on can no longer happen.
        if (timeline_behind()) cut_future();
        line.keys.push_back({pass, code, waiting});
        ++line.cursor;
        return code;
    }
};
TimelinePlatform timeline_platform;

// ---------------------------------------------------------------- taking and putting back
std::size_t held_bytes() {
    std::size_t kept = sizeof(Keyframe);
    for (const Client& c : line.clients) kept += c.bytes;
    return page_bytes + line.keyframes.size() * kept + line.keys.size() * sizeof(KeyTaken);
}

void take_keyframe(bool changed) {
    const Moment now = timeline_now();
    while (!line.keyframes.empty() && line.keyframes.back().moment >= now) line.keyframes.pop_back();
    const Keyframe* before = line.keyframes.empty() ? nullptr : &line.keyframes.back();
    Keyframe k;
    k.moment = now;
    k.changed = changed;
    same_bytes(k.cpu, emu.cpu);
    same_bytes(k.binding, emu.mem.binding);
    same_bytes(k.hw, emu.hw);
    same_bytes(k.display, emu.display);
    same_bytes(k.trace, emu.trace);
    same_bytes(k.frame, emu.frame);
    k.stopped = loop_host.stopped;
    k.stop = loop_host.stop;
    // The images change only where a front end changes the machine (a snapshot loaded).
    keep_pages(k.ram, emu.mem.InternalRam, before ? &before->ram : nullptr);
    keep_pages(k.image, emu.mem.MemoryImage, before ? &before->image : nullptr, !changed);
    keep_pages(k.screen, &framebuffer.pixels[0][0], before ? &before->screen : nullptr);
    for (const Client& c : line.clients) k.kept.push_back(c.take());
    line.keyframes.push_back(std::move(k));

    // The ring's bound: the oldest keyframes go, and the keys taken before the oldest left.
    while (held_bytes() > line.options.budget_bytes && line.keyframes.size() > 1) {
        line.keyframes.pop_front();
        const uint64_t first_key = line.keyframes.front().moment.keys;
        while (line.keys_base < first_key && !line.keys.empty()) {
            line.keys.pop_front();
            ++line.keys_base;
        }
    }
    count_changes();
}

void put_back(const Keyframe& k) {
    same_bytes(emu.cpu, k.cpu);
    same_bytes(emu.mem.binding, k.binding);
    same_bytes(emu.hw, k.hw);
    same_bytes(emu.display, k.display);
    same_bytes(emu.trace, k.trace);
    same_bytes(emu.frame, k.frame);
    put_pages(k.ram, emu.mem.InternalRam);
    put_pages(k.image, emu.mem.MemoryImage);
    put_pages(k.screen, &framebuffer.pixels[0][0]);
    framebuffer.drawn = kScreenMapArea;  // the platform is given the map again; the text is its own
    speaker_events.count = 0;
    memory_rebind();
    show_status_line(emu.frame.status_line);
    loop_start();
    loop_host.stopped = k.stopped;
    loop_host.stop = k.stop;
    line.cursor = k.moment.keys;
    line.scanned = false;
    flow_mark_count = 0;  // the flow record was of the run before
    for (std::size_t i = 0; i < line.clients.size() && i < k.kept.size(); ++i)
        line.clients[i].give(k.kept[i].get());
}

// The keyframe a replay to `target` starts from: the newest at or before it, or one before
// that when it is close, so that the flow record (the monitor's history) reaches back.
std::size_t keyframe_for(const Moment& target) {
    std::size_t i = line.keyframes.size();
    while (i > 1 && line.keyframes[i - 1].moment > target) --i;
    std::size_t at = i - 1;
    constexpr uint64_t kHistoryReach = 4096;
    if (at > 0 && target.pass - line.keyframes[at].moment.pass < kHistoryReach &&
        !line.keyframes[at].changed)
        --at;
    return at;
}

// The first keyframe after the present that a front end changed, or null.
const Keyframe* next_change(const Moment& now) {
    const Keyframe* first = nullptr;
    if (line.changes == 0) return first;
    for (auto k = line.keyframes.rbegin(); k != line.keyframes.rend() && k->moment > now; ++k)
        if (k->changed) first = &*k;
    return first;
}

uint64_t keys_before_pass(uint64_t pass) {
    const auto first = std::lower_bound(line.keys.begin(), line.keys.end(), pass,
                                        [](const KeyTaken& k, uint64_t p) { return k.pass < p; });
    return line.keys_base + static_cast<uint64_t>(first - line.keys.begin());
}

std::string pass_text(uint64_t pass) { return std::to_string(pass); }

const uint8_t kNoStops[0x10000] = {};
bool never_stops(uint16_t) { return false; }

}  // namespace

// ---------------------------------------------------------------- recording
void timeline_start(const TimelineOptions& options) {
    if (timeline_active) timeline_stop();
    line.options = options;
    line.keyframes.clear();
    line.keys.clear();
    line.keys_base = 0;
    line.cursor = 0;
    line.quiet = false;
    line.replaying = false;
    line.real = platform;
    platform = &timeline_platform;
    timeline_active = true;
    line.frontier = timeline_now();
    take_keyframe(false);
}

void timeline_stop() {
    if (!timeline_active) return;
    timeline_active = false;
    platform = line.real;
    line.keyframes.clear();
    line.keys.clear();
    line.clients.clear();
    line.at_stop.reset();
    line.quiet = false;
    trace_host.quiet = false;
#if defined(__GLIBC__)
    malloc_trim(0);  // the ring's pages back to the system
#endif
}

bool timeline_recording() { return timeline_active; }

Moment timeline_now() {
    return {emu.frame.pass_count, line.cursor, emu.frame.key_wait != kKeyWaitNone};
}

Moment timeline_frontier() { return line.frontier; }

bool timeline_behind() { return timeline_active && timeline_now() < line.frontier; }

TimelineHeld timeline_held() {
    TimelineHeld held;
    if (!timeline_active) return held;
    held.first_pass = line.keyframes.front().moment.pass;
    held.last_pass = line.frontier.pass;
    held.keyframes = line.keyframes.size();
    held.bytes = held_bytes();
    held.budget_bytes = line.options.budget_bytes;
    return held;
}

void timeline_slice_begin(SliceLimits& limits) {
    Moment now = timeline_now();
    if (now < line.frontier) {
        meet_change();
        const Keyframe* change = next_change(now);
        const uint64_t meet = change != nullptr ? change->moment.pass : line.frontier.pass;
        if (meet > now.pass && limits.until_pass > meet) limits.until_pass = meet;
    } else {
        const uint64_t due = line.keyframes.back().moment.pass + line.options.keyframe_passes;
        if (now.pass >= due && !now.waiting) take_keyframe(false);
        const uint64_t next = line.keyframes.back().moment.pass + line.options.keyframe_passes;
        if (next > now.pass && limits.until_pass > next) limits.until_pass = next;
    }
    line.quiet = timeline_behind();
    trace_host.quiet = line.quiet;
}

void timeline_slice_end() {
    const Moment now = timeline_now();
    if (now > line.frontier) line.frontier = now;
    line.quiet = timeline_behind();
    trace_host.quiet = line.quiet;
}

// ---------------------------------------------------------------- going back
namespace {

// Run from the moment the machine stands at to `target` (or as near as the run held comes),
// keys from the record, nothing presented.
void replay_to(const Moment& target) {
    line.replaying = true;
    for (;;) {
        const Moment at = timeline_now();
        if (at >= target) break;
        const uint64_t until = at.pass < target.pass ? target.pass : target.pass + 1;
        const SliceResult s = run_slice({until});
        if (s.end == SliceEnd::kStopped) break;
        if (s.end == SliceEnd::kKeyWait) {
            if (timeline_now() >= target) break;
            const int code = platform->wait_key(emu.frame.pass_count);
            if (code == kKeyNotYet) break;  // not in the record: the frontier waits here
            machine_key(code);
            continue;
        }
        if (s.end == SliceEnd::kBreak) {  // the caller's hook stopped it: one pass on, marked
            const PassHook hook = monitor_hook;
            const uint8_t* const stops = monitor_stops;
            monitor_hook = never_stops;
            monitor_stops = kNoStops;
            const SliceResult one = run_slice({emu.frame.pass_count + 1});
            monitor_hook = hook;
            monitor_stops = stops;
            if (one.end == SliceEnd::kStopped) break;
        }
    }
    line.replaying = false;
    line.quiet = timeline_behind();
    trace_host.quiet = line.quiet;
}

}  // namespace

void timeline_scan(std::size_t index, uint64_t until) {
    put_back(line.keyframes[index]);
    line.scanned = true;  // the front ends' records are not followed: a goto puts them back
    Moment target{until, 0, false};
    target.keys = until >= line.frontier.pass ? line.frontier.keys : keys_before_pass(until);
    if (target > line.frontier) target = line.frontier;
    replay_to(target);
}

bool timeline_goto_moment(const Moment& target, std::string& error) {
    if (!timeline_active) {
        error = "the run is not recorded";
        return false;
    }
    if (target > line.frontier) {
        error = "pass " + pass_text(target.pass) + " has not been reached (the newest is " +
                pass_text(line.frontier.pass) + ")";
        return false;
    }
    if (target < line.keyframes.front().moment) {
        error = "pass " + pass_text(target.pass) + " is no longer held (the oldest held is " +
                pass_text(line.keyframes.front().moment.pass) + ")";
        return false;
    }
    const PassHook saved_hook = monitor_hook;
    const uint8_t* const saved_stops = monitor_stops;
    monitor_hook = never_stops;  // the flow marked and followed, as in the run itself
    monitor_stops = kNoStops;
    // From the nearest keyframe; a moment a little ahead is run to from here.
    const Moment now = timeline_now();
    if (line.scanned || !(now <= target && target.pass - now.pass < line.options.keyframe_passes))
        put_back(line.keyframes[keyframe_for(target)]);
    replay_to(target);
    monitor_hook = saved_hook;
    monitor_stops = saved_stops;
    return true;
}

bool timeline_goto(uint64_t pass, std::string& error) {
    if (!timeline_active) {
        error = "the run is not recorded";
        return false;
    }
    return timeline_goto_moment({pass, keys_before_pass(pass), false}, error);
}

uint64_t timeline_changed() {
    if (!timeline_active) return 0;
    const uint64_t dropped = timeline_behind() ? line.frontier.pass : 0;
    cut_future();
    // A machine of another pass (a snapshot loaded): the run held before is not its past.
    if (line.at_stop && line.at_stop->frame.pass_count != emu.frame.pass_count) {
        line.keyframes.clear();
        line.keys.clear();
        line.keys_base = line.cursor;
    }
    take_keyframe(true);
    line.quiet = false;
    trace_host.quiet = false;
    return dropped;
}

void timeline_stopped() {
    if (!timeline_active) return;
    if (!line.at_stop) line.at_stop = std::make_unique<EmulatorState>();
    std::memcpy(static_cast<void*>(line.at_stop.get()), &emu, sizeof emu);
}

bool timeline_commands_done() {
    if (!timeline_active || !line.at_stop) return false;
    if (std::memcmp(line.at_stop.get(), &emu, sizeof emu) == 0) return false;
    timeline_changed();
    timeline_stopped();
    return true;
}

void timeline_keep(TimelineTake take, TimelineGive give, std::size_t bytes) {
    line.clients.push_back({std::move(take), std::move(give), bytes});
    if (timeline_active && !line.keyframes.empty())
        for (Keyframe& k : line.keyframes) k.kept.push_back(line.clients.back().take());
}

std::vector<uint64_t> timeline_keyframe_passes() {
    std::vector<uint64_t> passes;
    for (const Keyframe& k : line.keyframes) passes.push_back(k.moment.pass);
    return passes;
}

uint8_t timeline_keyframe_ram(std::size_t index, uint32_t offset) {
    return line.keyframes[index].ram[offset / kPageSize]->bytes[offset % kPageSize];
}
