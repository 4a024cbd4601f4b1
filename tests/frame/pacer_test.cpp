// pacer_test.cpp: the machine paced to host time, measured on pass counts against a fake clock:
// runs take the host time their speed gives them, a key wait or a pause starts pacing afresh
// with no burst after it, and the title shows the speed achieved (a multiple of the machine's
// own at max) and the pause.
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "frame/pacer.h"
#include "frame_fixture.h"

namespace {

// The host's time in these tests moves only when the driver sleeps, or when a test says.
HostClock::time_point fake_now;
int fake_sleeps = 0;
HostClock::time_point now() { return fake_now; }
void sleep_until(HostClock::time_point t) {
    ++fake_sleeps;
    if (t > fake_now) fake_now = t;
}
const HostTimer kFakeTimer = {now, sleep_until};

double seconds_since(HostClock::time_point t) {
    return std::chrono::duration<double>(fake_now - t).count();
}

LoopOptions paced(double speed) {
    LoopOptions options;
    options.slice_time = std::chrono::milliseconds(10);
    options.speed = speed;
    options.timer = &kFakeTimer;
    return options;
}

bool has_title(const std::vector<std::string>& titles, const std::string& title) {
    for (const std::string& t : titles)
        if (t == title) return true;
    return false;
}

// A user who thinks for 200 ms at every key wait; the time and pass of the last one.
class ThinkingPlatform : public RecordingPlatform {
public:
    HostClock::time_point answered_at{};
    uint64_t answered_pass = 0;
    int wait_key(uint64_t pass) override {
        fake_now += std::chrono::milliseconds(200);
        answered_at = fake_now;
        answered_pass = pass;
        return RecordingPlatform::wait_key(pass);
    }
};

// Paused until `resume_at`; idling sleeps on the window's events as long as it is asked to.
class PausedPlatform : public RecordingPlatform {
public:
    HostClock::time_point resume_at{};
    uint64_t pass_at_resume = UINT64_MAX;
    int idles = 0;
    bool paused() override {
        if (fake_now < resume_at) return true;
        if (pass_at_resume == UINT64_MAX) pass_at_resume = emu.frame.pass_count;
        return false;
    }
    void idle(int milliseconds) override {
        ++idles;
        fake_now += std::chrono::milliseconds(milliseconds);
    }
};

}  // namespace

class PacerTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        fake_now = HostClock::time_point{} + std::chrono::hours(1);
        fake_sleeps = 0;
    }
    void start_spinning() {
        start();
        ram_everywhere();
        poke(0x0000, {0x18, 0xFE});  // jr $
    }
};

// Ten emulated seconds take 10 s of host time at speed 1, 5 s at 2, 20 s at 0.5, and nearly
// nothing at max; the pacer sleeps for that time, slice by slice.
TEST_F(PacerTest, RunsTakeTheHostTimeTheirSpeedGives) {
    struct Case {
        double speed;
        double seconds;       // host time for 3000000 passes
        const char* title;    // shown on the way
    };
    const Case cases[] = {
        {1, 10, "Korvalt - 100 %"},
        {2, 5, "Korvalt - 200 %"},
        {0.5, 20, "Korvalt - 50 %"},
        {0.25, 40, "Korvalt - 25 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        rec = RecordingPlatform{};
        start_spinning();
        const HostClock::time_point began = fake_now;
        fake_sleeps = 0;

        EXPECT_EQ(run_loop(3000000, paced(c.speed)).end, RunEnd::kMaxPasses);

        EXPECT_EQ(emu.frame.pass_count, 3000000u);
        EXPECT_NEAR(seconds_since(began), c.seconds, c.seconds * 0.005);
        EXPECT_GE(fake_sleeps, int(c.seconds * 100) - 2) << "a sleep every 10 ms slice";
        EXPECT_TRUE(has_title(rec.titles, c.title));
        EXPECT_EQ(rec.speed, c.speed);
        trace_close();
    }

    rec = RecordingPlatform{};
    start_spinning();
    const HostClock::time_point began = fake_now;
    fake_sleeps = 0;
    EXPECT_EQ(run_loop(3000000, paced(0)).end, RunEnd::kMaxPasses);
    EXPECT_EQ(seconds_since(began), 0.0) << "max: the host's own pace";
    EXPECT_EQ(fake_sleeps, 0);
    EXPECT_EQ(rec.speed, 0.0);
}

// After a key wait pacing starts afresh: the passes after it take their own time, none of the
// user's 200 ms is made up by a burst.
TEST_F(PacerTest, AKeyWaitStartsPacingAfresh) {
    ThinkingPlatform user;
    user.wait_script = {'k'};
    platform = &user;
    start();
    ram_everywhere();
    poke(0x0000, {0x01, 0x00, 0x00,   // ld bc,0
                  0x11, 0x06, 0x00,   // ld de,6
                  0x0B, 0x78, 0xB1,   // 0006: dec bc; ld a,b; or c
                  0x20, 0xFB,         // jr nz,0006h
                  0x1B, 0x7A, 0xB3,   // dec de; ld a,d; or e
                  0x20, 0xF6,         // jr nz,0006h: 1572890 passes in all
                  0xCD, 0xD2, 0xC4,   // call 0c4d2h: the user thinks
                  0x18, 0xEB});       // jr 0000h
    const HostClock::time_point began = fake_now;

    EXPECT_EQ(run_loop(3000000, paced(1)).end, RunEnd::kMaxPasses);

    ASSERT_EQ(user.answered_pass, 1572890u);
    EXPECT_NEAR(std::chrono::duration<double>(user.answered_at - began).count(),
                1572890 / kMachinePassesPerSecond + 0.2, 0.011);
    EXPECT_NEAR(seconds_since(user.answered_at), (3000000 - 1572890) / kMachinePassesPerSecond,
                0.011);
    platform = &rec;
}

// Paused, the machine stands still and the title says so; resumed, it starts afresh.
TEST_F(PacerTest, PauseStopsTheMachineAndResumesWithoutABurst) {
    PausedPlatform window;
    platform = &window;
    start_spinning();
    const HostClock::time_point began = fake_now;
    window.resume_at = began + std::chrono::seconds(1);

    EXPECT_EQ(run_loop(300000, paced(1)).end, RunEnd::kMaxPasses);

    EXPECT_EQ(window.pass_at_resume, 0u) << "nothing ran while paused";
    EXPECT_NEAR(seconds_since(began), 2.0, 0.011) << "one paused second, one machine second";
    ASSERT_FALSE(window.titles.empty());
    EXPECT_EQ(window.titles.front(), "Korvalt - paused");
    EXPECT_EQ(window.idles, 100) << "the window slept on its events, 10 ms at a time";
    platform = &rec;
}

// A host too slow for the speed asked: once it is far behind, pacing starts afresh instead of
// running at full tilt until the lost time is made up.
TEST_F(PacerTest, AHostFallingBehindIsNotMadeToCatchUp) {
    class SlowHost : public RecordingPlatform {
    public:
        int presents_left = 0;
        void present() override {
            RecordingPlatform::present();
            if (presents_left-- > 0) fake_now += std::chrono::seconds(2);  // the host stalls
        }
    } host;
    platform = &host;
    start_spinning();
    host.presents_left = 1;  // the first present of the run
    const HostClock::time_point began = fake_now;

    EXPECT_EQ(run_loop(600000, paced(1)).end, RunEnd::kMaxPasses);

    // 2 s of machine time, plus the stall: the stall is not taken out of the machine's time.
    EXPECT_NEAR(seconds_since(began), 4.0, 0.02);
    platform = &rec;
}

// As fast as the host can, the title says how many times the machine's own speed the host
// gives, measured as the paced speeds are, and never a share. The real clock runs here (with a
// fake one nothing ends a slice at max); the run ends at the first title.
TEST_F(PacerTest, AtMaxTheTitleSaysHowManyTimesTheMachinesSpeed) {
    class Window : public RecordingPlatform {
    public:
        void set_title(std::string_view title) override {
            RecordingPlatform::set_title(title);
            quit = true;  // closed once the title is up
        }
    } window;
    platform = &window;
    start_spinning();
    LoopOptions options;
    options.slice_time = std::chrono::milliseconds(10);
    options.speed = 0;

    run_loop(UINT64_MAX, options);

    ASSERT_EQ(window.titles.size(), 1u);
    const std::string& title = window.titles[0];
    EXPECT_TRUE(std::regex_match(title, std::regex(R"(Korvalt - [0-9]+\.[0-9]x)"))) << title;
    EXPECT_GT(std::stod(title.substr(10)), 0.0) << title;
    platform = &rec;
}

// The title from what was measured: paced, the share of the machine's own speed; at max, the
// multiple of it, to a tenth.
TEST(Pacer, TitleOfTheSpeedAchieved) {
    struct Case {
        double speed;        // asked for; 0 for max
        uint64_t passes;     // run in the half second measured
        const char* title;
    };
    const Case cases[] = {
        {1, 150000, "Korvalt - 100 %"},
        {2, 300000, "Korvalt - 200 %"},
        {1, 148500, "Korvalt - 99 %"},    // a host that falls a little behind
        {0.5, 75000, "Korvalt - 50 %"},
        {0, 6255000, "Korvalt - 41.7x"},
        {0, 150000, "Korvalt - 1.0x"},
        {0, 45000, "Korvalt - 0.3x"},     // a host slower than the machine
        {0, 1234567890, "Korvalt - 8230.5x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Pacer pacer;
        const HostClock::time_point t0 = HostClock::time_point{} + std::chrono::hours(2);
        pacer_start(pacer, c.speed, t0, 1000);
        ASSERT_TRUE(pacer_measure(pacer, t0 + std::chrono::milliseconds(500), 1000 + c.passes));
        EXPECT_EQ(speed_title(pacer), c.title);
    }
}

// The speed achieved counts the time the machine ran, never the time it waited for a key: at
// max the runs up to the key waits are measured once they add up to 10 ms (twenty sieves take
// about that), paced only with the half second of running they add up to.
TEST(Pacer, KeyWaitsAreLeftOutOfTheSpeedAchieved) {
    using std::chrono::milliseconds;
    const HostClock::time_point t0 = HostClock::time_point{} + std::chrono::hours(2);
    Pacer pacer;
    pacer_start(pacer, 0, t0, 0);
    EXPECT_FALSE(pacer_hold(pacer, t0 + milliseconds(4), 1200000)) << "4 ms: too short to say";
    pacer_restart(pacer, t0 + milliseconds(1004), 1200000);  // a second at the key wait
    EXPECT_FALSE(pacer_measure(pacer, t0 + milliseconds(1008), 2400000));
    ASSERT_TRUE(pacer_hold(pacer, t0 + milliseconds(1010), 3000000));
    EXPECT_EQ(speed_title(pacer), "Korvalt - 1000.0x");  // 3000000 passes in 10 ms
    EXPECT_FALSE(pacer_hold(pacer, t0 + milliseconds(1200), 3000000)) << "held already";

    pacer_start(pacer, 1, t0, 0);
    EXPECT_FALSE(pacer_hold(pacer, t0 + milliseconds(300), 90000)) << "paced: not alone";
    pacer_restart(pacer, t0 + milliseconds(5300), 90000);  // five seconds at the key wait
    EXPECT_FALSE(pacer_measure(pacer, t0 + milliseconds(5400), 120000));
    ASSERT_TRUE(pacer_measure(pacer, t0 + milliseconds(5500), 150000));
    EXPECT_EQ(speed_title(pacer), "Korvalt - 100 %");  // 150000 passes in 500 ms of running
}

// The due pass and the time a pass falls due agree, rounding included.
TEST(Pacer, DueAndTimeOfAgree) {
    for (const double speed : {1.0, 0.5, 3.0, 0.01, 1000.0}) {
        Pacer pacer;
        const HostClock::time_point t0 = HostClock::time_point{} + std::chrono::hours(2);
        pacer_start(pacer, speed, t0, 1000);
        for (const uint64_t pass : {1000ull, 1001ull, 1299ull, 301000ull, 123456789ull}) {
            SCOPED_TRACE(testing::Message() << "speed " << speed << " pass " << pass);
            const HostClock::time_point t = pacer_time_of(pacer, pass);
            EXPECT_GE(pacer_due(pacer, t), pass);
            if (pass > 1000) {
                EXPECT_LT(pacer_due(pacer, t - std::chrono::microseconds(1)), pass) << "not sooner";
            }
        }
        EXPECT_EQ(pacer_due(pacer, t0 - std::chrono::seconds(5)), 1000u) << "before the anchor";
    }
}
