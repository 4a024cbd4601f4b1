// determinism_test.cpp: the same images, keys and options give the same bytes: the trace log,
// the screenshot and the speaker record, from run to run and from build to build.
//
// The run is the demo system traced from its first key on, through the beep, a font change,
// the help pages and the timed sieve, and ended by a q typed 20000 passes into the sieve: the
// clock, the timer interrupts and the timed keys all take part, and the log ends at one exact
// instruction.
#include <gtest/gtest.h>

#include "run_korvalt.h"

namespace {

using namespace hardening;

const std::string kKeys = "{F7}Hello{Enter}{F2}{F1}x{F5}{F3}{After 20000}q";

struct Artifacts {
    Outcome outcome;
    std::string log, screenshot, speaker;
};

Artifacts traced_demo(const std::string& binary, const std::string& name) {
    const fs::path folder = fresh_folder("determinism_" + name);
    Artifacts a;
    a.outcome = run(binary,
                     {"--headless", "--demo", "--keys", kKeys, "--log", "z88.log",
                      "--screenshot", "shot.png", "--speaker-log", "speaker.txt"},
                     folder);
    a.log = read_text(folder / "z88.log");
    a.screenshot = read_text(folder / "shot.png");
    a.speaker = read_text(folder / "speaker.txt");
    return a;
}

// The first byte at which two texts differ, for the message.
std::string first_difference(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at byte " + std::to_string(i);
}

void expect_same(const Artifacts& a, const Artifacts& b) {
    EXPECT_EQ(a.outcome.status, b.outcome.status);
    EXPECT_TRUE(a.log == b.log) << "log: " << first_difference(a.log, b.log);
    EXPECT_TRUE(a.screenshot == b.screenshot)
        << "screenshot: " << first_difference(a.screenshot, b.screenshot);
    EXPECT_EQ(a.speaker, b.speaker);
}

// The run did what it is there for: traced a long way, beeped, drew, ended by the q.
void expect_meaningful(const Artifacts& a) {
    ASSERT_TRUE(a.outcome.exited) << a.outcome.describe();
    ASSERT_EQ(a.outcome.status, 0) << a.outcome.err;
    EXPECT_GT(a.log.size(), 1000000u);
    EXPECT_NE(a.log.find("Rst 20h"), std::string::npos);
    EXPECT_NE(a.speaker.find(" tone 3200"), std::string::npos) << a.speaker;
    EXPECT_NE(a.speaker.find(" silence"), std::string::npos) << a.speaker;
    EXPECT_EQ(a.screenshot.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
}

TEST(Determinism, TheSameRunTwiceGivesTheSameBytes) {
    const Artifacts first = traced_demo(KORVALT_BINARY, "first");
    expect_meaningful(first);
    const Artifacts second = traced_demo(KORVALT_BINARY, "second");
    expect_same(first, second);
}

TEST(Determinism, ThisBuildGivesTheBytesOfTheReferenceBuild) {
    const std::string reference = KORVALT_REFERENCE_BINARY;
    if (reference.empty())
        GTEST_SKIP() << "no reference build named (KORVALT_REFERENCE_BINARY); ./test names one";
    ASSERT_TRUE(fs::exists(reference)) << reference;
    const Artifacts ours = traced_demo(KORVALT_BINARY, "this_build");
    expect_meaningful(ours);
    const Artifacts theirs = traced_demo(reference, "reference_build");
    expect_same(ours, theirs);
}

}  // namespace
