// timeline_test.cpp: going back in a recorded run gives exactly the machine a fresh run has at
// that pass, and going on from there gives the log, screen, speaker record and keys of a run
// that never went back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/snapshot.h"
#include "frame/timeline.h"
#include "frame_fixture.h"
#include "support/drive.h"
#include "support/state_digest.h"
#include "testkit/demo_machine.h"

namespace {

// What a run leaves behind for the user.
struct Outputs {
    std::string log;
    std::vector<uint8_t> pixels;
    std::vector<std::string> speaker;
    std::vector<uint64_t> speaker_passes;
    std::size_t keys_taken = 0;
    uint64_t passes = 0;
    uint64_t digest = 0;
};

// The demo's tour and shorter runs through its parts, as the wait script types them.
struct Program {
    const char* name;
    std::vector<int> keys;
};

const std::vector<int> kSieve = {0, 0x3D};  // F3: about 370000 passes of sieve
const std::vector<int> kBeep = {0, 0x3C};   // F2: HALT until each tick

const Program kPrograms[] = {
    {"the tour of keys, traced in part", repeated(kDemoTourKeys, kSieve, 3)},
    {"the sieve with clock and interrupts", repeated({}, kSieve, 8)},
    {"a beep", repeated({}, kBeep, 10)},
    {"key waits typed by a script",
     repeated({'a', 'b', 0x0D, 'c', 0, 0x41, 'd', 0, 0x42, 'e'}, kSieve, 2)},
};

// How a case goes back from pass `stop`: to `back`, by goto or by repeated goto a pass
// less, after running on a little in between (a reverse step looks so to the engine).
struct Case {
    std::size_t program;
    uint64_t stop;
    uint64_t back;
};

class Timeline : public FrameTest {
protected:
    void TearDown() override {
        timeline_stop();
        FrameTest::TearDown();
    }

    void start_program(const Program& p) {
        rec = RecordingPlatform{};
        rec.wait_script = p.keys;
        platform = &rec;
        ASSERT_TRUE(start_demo_machine(log_path));
    }

    Outputs finish(uint64_t max_passes) {
        drive(max_passes);
        machine_finish();
        Outputs o;
        o.log = log_text();
        o.pixels = rec.pixels;
        o.speaker = rec.speaker;
        o.speaker_passes = rec.speaker_passes;
        o.keys_taken = rec.waited;
        o.passes = emu.frame.pass_count;
        o.digest = state_digest();
        return o;
    }

    // A run straight through: the digest at `at`, and what it leaves at its end.
    Outputs straight(const Program& p, uint64_t at, uint64_t& digest_at, uint64_t max_passes) {
        start_program(p);
        drive(at);
        digest_at = state_digest();
        return finish(max_passes);
    }
};

constexpr uint64_t kEnd = 10'000'000;  // every program has used its keys up before this

void expect_same(const Outputs& a, const Outputs& b) {
    EXPECT_EQ(a.passes, b.passes);
    EXPECT_EQ(a.digest, b.digest);
    EXPECT_TRUE(a.log == b.log) << "logs of " << a.log.size() << " and " << b.log.size() << " bytes";
    EXPECT_TRUE(a.pixels == b.pixels);
    EXPECT_EQ(a.speaker, b.speaker);
    EXPECT_EQ(a.speaker_passes, b.speaker_passes);
    EXPECT_EQ(a.keys_taken, b.keys_taken);
}

TEST_F(Timeline, GoingBackGivesTheMachineOfAFreshRunAndGoingOnTheOutputOfOneThatNeverWentBack) {
    const Case cases[] = {
        {0, 1'400'000, 400'003},    // across key waits and a trace switched on and off
        {0, 1'500'000, 1'499'999},  // one pass back
        {1, 2'900'000, 200'000},    // far back through the sieve's ticks and interrupts
        {2, 700'000, 500'000},      // inside a beep
        {3, 700'000, 24'000},       // between two keys
        {3, 700'000, 17},           // before the first key was taken
        {3, 700'000, 0},            // to the start
    };
    for (const Case& c : cases) {
        const Program& p = kPrograms[c.program];
        SCOPED_TRACE(std::string(p.name) + ", from " + std::to_string(c.stop) + " back to " +
                     std::to_string(c.back));
        uint64_t fresh_digest = 0;
        const Outputs reference = straight(p, c.back, fresh_digest, kEnd);
        ASSERT_GT(reference.passes, c.stop) << "the program ends before the case's stop";

        start_program(p);
        timeline_start({kDefaultRewindBytes, 100'000});
        drive(c.stop);
        std::string error;
        ASSERT_TRUE(timeline_goto(c.back, error)) << error;
        EXPECT_EQ(emu.frame.pass_count, c.back);
        EXPECT_EQ(state_digest(), fresh_digest);
        EXPECT_TRUE(timeline_behind());
        expect_same(finish(kEnd), reference);
        timeline_stop();
    }
}

TEST_F(Timeline, BackAndForthManyTimesStillEndsAsTheStraightRun) {
    const Program& p = kPrograms[1];
    uint64_t unused = 0;
    const Outputs reference = straight(p, 0, unused, kEnd);

    start_program(p);
    timeline_start({kDefaultRewindBytes, 65'536});
    std::string error;
    for (uint64_t stop = 500'000; stop <= 2'500'000; stop += 500'000) {
        drive(stop);
        ASSERT_TRUE(timeline_goto(stop - 300'001, error)) << error;
        ASSERT_TRUE(timeline_goto(stop - 1, error)) << error;  // forward within what is held
    }
    expect_same(finish(kEnd), reference);
}

TEST_F(Timeline, AChangeAtAStopIsTheRunFromThereOn) {
    // A snapshot of a later moment loaded at pass 200000: the run from there is the loaded
    // machine's, and going back before the load and forward again meets the load.
    const Program& p = kPrograms[1];
    start_program(p);
    drive(900'000);
    const std::vector<uint8_t> later = snapshot_save();
    const uint64_t later_digest = state_digest();
    drive(1'500'000);
    const uint64_t reference_at_end = state_digest();

    start_program(p);
    timeline_start({kDefaultRewindBytes, 100'000});
    drive(200'000);
    timeline_stopped();
    std::string error;
    ASSERT_TRUE(snapshot_load(later.data(), later.size(), error)) << error;
    EXPECT_TRUE(timeline_commands_done());
    EXPECT_FALSE(timeline_commands_done());  // nothing changed since
    drive(1'500'000);
    EXPECT_EQ(state_digest(), reference_at_end);

    ASSERT_FALSE(timeline_goto(150'000, error));  // the load dropped what was before it
    EXPECT_NE(error.find("no longer held"), std::string::npos) << error;
    ASSERT_TRUE(timeline_goto(900'000, error)) << error;  // the loaded machine's own pass
    EXPECT_EQ(state_digest(), later_digest);
    drive(1'500'000);
    EXPECT_EQ(state_digest(), reference_at_end);
}

TEST_F(Timeline, PassesOutsideWhatIsHeldAreRefusedAndTheMachineStays) {
    start_program(kPrograms[1]);
    timeline_start({std::size_t{1} << 20, 20'000});
    drive(2'500'000);
    const uint64_t digest = state_digest();
    const TimelineHeld held = timeline_held();
    EXPECT_LE(held.bytes, held.budget_bytes);
    EXPECT_GT(held.first_pass, 0u) << "a 1 MB ring holds less than the whole run";
    EXPECT_EQ(held.last_pass, 2'500'000u);
    std::string error;
    EXPECT_FALSE(timeline_goto(held.first_pass - 1, error));
    EXPECT_NE(error.find("is no longer held"), std::string::npos) << error;
    EXPECT_FALSE(timeline_goto(2'500'001, error));
    EXPECT_NE(error.find("has not been reached"), std::string::npos) << error;
    EXPECT_EQ(state_digest(), digest);
    EXPECT_TRUE(timeline_goto(held.first_pass, error)) << error;
    EXPECT_EQ(emu.frame.pass_count, held.first_pass);
}

}  // namespace
