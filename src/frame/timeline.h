// timeline.h: the run kept for going back in time: keyframes of the machine, the keys it took,
// and replay from a keyframe to any pass held.
//
// The machine is exactly deterministic: from a copy of `emu` and the keys it took, each at its
// pass, a run goes the same way again. So while the timeline records, every slice that reaches
// the next keyframe's pass (every kKeyframePasses passes) leaves a copy of the machine in a ring
// bounded in memory, and every key the platform hands the machine (at the key hand-over, or to
// the trace's poll) is noted with its pass. Going back to pass P puts the nearest keyframe at or
// before P into `emu` and runs forward to P, the keys given again from the record.
//
// Words, beside those of machine.h:
//   moment    a place in the run: the passes done, the keys taken, and whether the machine sits
//             waiting for a key. Several moments share a pass where keys are taken; "pass P"
//             means the first of them, where the machine arrives at P.
//   frontier  the furthest moment the run has reached. Behind it the run is a replay: what it
//             outputs (the log's lines, the speaker's changes) was output the first time and is
//             not again, and its keys come from the record, not the platform. At the frontier it
//             is live again, so a run that went back and forward leaves the log, the speaker's
//             record and the screen of a run that never did.
//   keyframe  the machine (every block of `emu`), the framebuffer and what front ends keep with
//             it (timeline_keep), at a moment. Memory, the images and the framebuffer are kept
//             in pages of 4 KB shared with the keyframe before where they did not change, so a
//             keyframe costs the pages the machine wrote since the last.
//
// While the timeline records, `platform` is its own, which hands every call to the platform it
// found there; run_slice ends at each keyframe's pass and takes the keyframe. Recording off
// costs nothing: run_slice looks at one flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame/machine.h"

constexpr uint64_t kKeyframePasses = uint64_t{1} << 20;
constexpr std::size_t kDefaultRewindBytes = std::size_t{256} << 20;

struct Moment {
    uint64_t pass = 0;
    uint64_t keys = 0;     // keys taken since the timeline started
    bool waiting = false;  // at the key hand-over, waiting for a key
    auto operator<=>(const Moment&) const = default;
};

struct TimelineOptions {
    std::size_t budget_bytes = kDefaultRewindBytes;  // the ring never holds more
    uint64_t keyframe_passes = kKeyframePasses;
};

// Start recording from the machine as it stands (the first keyframe); a timeline already
// recording starts afresh. The platform in `platform` goes on receiving everything.
void timeline_start(const TimelineOptions& options = {});
// Stop recording and forget the run held; `platform` is the one found at the start again.
void timeline_stop();
bool timeline_recording();

// The moment the machine stands at, and the furthest reached.
Moment timeline_now();
Moment timeline_frontier();
// True while the machine stands behind the frontier (its run forward is a replay).
bool timeline_behind();

// What is held: from the oldest keyframe's pass to the frontier's.
struct TimelineHeld {
    uint64_t first_pass = 0;
    uint64_t last_pass = 0;
    std::size_t keyframes = 0;
    std::size_t bytes = 0;        // the ring's memory: pages and keyframes
    std::size_t budget_bytes = 0;
};
TimelineHeld timeline_held();

// Put the machine at pass `pass` (its first moment there), from the nearest keyframe before it,
// run forward with the keys of the record. False, with `error` saying why ("pass 12 is no longer
// held (the oldest held is 1048576)", "pass 99 has not been reached (the newest is 80)"), when the
// pass is outside what is held; the machine is then where it stood. The replay runs through
// run_slice with a hook that never stops and a map that stops nowhere, so that the processor
// marks the flow and the loop follows the call stack as in the run itself. After the replay the framebuffer shows that moment, all of it to be given again.
bool timeline_goto(uint64_t pass, std::string& error);

// The same for the moment at which the machine is to stand on pass `pass` with the keys counted
// by `keys` taken (a moment the run went through), for a front end that comes back to a stop.
bool timeline_goto_moment(const Moment& moment, std::string& error);

// A front end changed the machine outside its run (a register or memory set, a snapshot
// loaded): what the record held after this moment can no longer happen; it is dropped, and a
// keyframe of the machine as it is now is taken, so a replay through this moment meets the
// change. Returns the frontier's pass that was dropped (0 when the machine stood at the frontier).
uint64_t timeline_changed();

// A front end's stops: remember the machine as it stands (timeline_stopped), and after commands,
// call timeline_changed if they changed it (timeline_commands_done: true when they did).
void timeline_stopped();
bool timeline_commands_done();

// What front ends keep with each keyframe (the monitor's call stack): `take` gives a copy of it
// as it stands, `give` puts one back when a keyframe is restored; each copy counts `bytes` in
// the ring's memory. Kept until timeline_stop.
using TimelineTake = std::function<std::shared_ptr<const void>()>;
using TimelineGive = std::function<void(const void*)>;
void timeline_keep(TimelineTake take, TimelineGive give, std::size_t bytes);

// For a front end that looks through the run held for something (the last write of a byte):
// the keyframe at `index` of timeline_keyframe_passes() put back, and run from it to pass
// `until` (or to the frontier, if sooner) as a replay, with monitor_hook and monitor_stops as
// the caller set them; a break of the hook is run on. The machine is left there: the front
// end goes where it wants to be with timeline_goto afterwards.
void timeline_scan(std::size_t index, uint64_t until);

// The passes of the keyframes held, oldest first.
std::vector<uint64_t> timeline_keyframe_passes();
// The byte of InternalRam at `offset` in the keyframe at index `index` of that list.
uint8_t timeline_keyframe_ram(std::size_t index, uint32_t offset);

// ---------------------------------------------------------------- hooks of run_slice
// run_slice calls these while the timeline records: before the slice (a keyframe due, the
// slice's limit cut at the next keyframe or at the frontier, the log and speaker quiet behind
// it) and after it.
extern bool timeline_active;
void timeline_slice_begin(SliceLimits& limits);
void timeline_slice_end();
