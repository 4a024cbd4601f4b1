// demo_e2e_test.cpp: the demo system run headless through korvalt, one scripted run per case of
// cases.txt; each screen is compared cell by cell with expected/<name>.png.
//
// Only the machine's screen area (y 32-95, x 0-639) is compared: the text lines around it are
// the emulator's own and have their own tests. A difference is reported as the list of the
// machine's cells (row, column) that differ, and a diff image (differing pixels red) is left in
// the output folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/png_image.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

// The machine's screen area: 8 rows of 8-pixel cells from y 32, 6-pixel cells from x 0.
constexpr int kAreaTop = 32;
constexpr int kAreaBottom = 95;
constexpr int kCellWidth = 6;
constexpr int kCellHeight = 8;

// A run that never gets back to a key wait is cut off here: 100 emulated seconds.
constexpr const char* kMaxPasses = "30000000";

// The beep is 25 timer interrupts (TCK, every 3000 instructions) between tone on and tone off;
// the first may come anywhere up to one period after the tone starts.
constexpr long kBeepShortest = 24 * 3000;
constexpr long kBeepLongest = 25 * 3000 + 1000;

struct DemoCase {
    std::string name;
    std::string images;   // "demo" or "files"
    std::string speaker;  // "quiet" or "beep"
    std::string keys;
};

// Tests are listed by the case's name, not its bytes.
void PrintTo(const DemoCase& c, std::ostream* os) { *os << c.name; }

std::vector<DemoCase> load_cases() {
    std::ifstream in(KORVALT_DEMO_CASES);
    std::vector<DemoCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        DemoCase c;
        std::string* fields[3] = {&c.name, &c.images, &c.speaker};
        std::size_t from = 0;
        bool complete = true;
        for (std::string* field : fields) {
            const std::size_t bar = line.find('|', from);
            if (bar == std::string::npos) {
                complete = false;
                break;
            }
            *field = line.substr(from, bar - from);
            from = bar + 1;
        }
        c.keys = complete ? line.substr(from) : "";
        if (!complete) c.images = "malformed: " + line;
        cases.push_back(c);
    }
    // No case at all is a fault of its own, not a suite that passes by running nothing.
    if (cases.empty()) cases.push_back({"no_cases", "unreadable: " KORVALT_DEMO_CASES, "", ""});
    return cases;
}

// Run korvalt with these arguments; how it ended.
ProcessEnd run_korvalt(const std::vector<std::string>& args) {
    ProcessCommand command;
    command.argv = {KORVALT_BINARY};
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    return run_process(command);
}

// The machine's cells that differ, as "(row,column)" text; the diff image gets them in red.
std::string differing_cells(const Image& expected, const Image& actual, Image& diff) {
    std::set<std::pair<int, int>> cells;
    diff = actual;
    const int right = std::min(actual.width, 640);
    for (int y = kAreaTop; y <= kAreaBottom && y < actual.height; ++y) {
        for (int x = 0; x < right; ++x) {
            if (expected.at(x, y) == actual.at(x, y)) continue;
            cells.insert({(y - kAreaTop) / kCellHeight, x / kCellWidth});
            diff.at(x, y) = {0xFF, 0x00, 0x00};
        }
    }
    std::ostringstream text;
    int listed = 0;
    for (const auto& [row, column] : cells) {
        if (listed++ == 60) {
            text << " ...";
            break;
        }
        text << " (" << row << "," << column << ")";
    }
    if (!cells.empty()) text << "  [" << cells.size() << " cells]";
    return text.str();
}

// The speaker log: "<pass> tone <hertz>" or "<pass> silence", one change a line.
struct SpeakerChange {
    long pass;
    int hertz;  // 0 for silence
};

std::vector<SpeakerChange> read_speaker_log(const fs::path& path) {
    std::ifstream in(path);
    std::vector<SpeakerChange> changes;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        SpeakerChange change{0, 0};
        std::string what;
        fields >> change.pass >> what;
        if (what == "tone") fields >> change.hertz;
        changes.push_back(change);
    }
    return changes;
}

class DemoRun : public testing::TestWithParam<DemoCase> {};

TEST_P(DemoRun, ScreenMatchesExpected) {
    const DemoCase& c = GetParam();
    ASSERT_TRUE(c.images == "demo" || c.images == "files") << "bad case: " << c.images;

    const fs::path out = KORVALT_DEMO_OUT;
    fs::create_directories(out);
    const fs::path screenshot = out / (c.name + ".png");
    const fs::path speaker_log = out / (c.name + ".speaker");
    fs::remove(screenshot);
    fs::remove(speaker_log);
    fs::remove(out / (c.name + ".diff.png"));

    std::vector<std::string> args = {"--headless"};
    if (c.images == "files") {
        args.insert(args.end(), {"--rom", std::string(KORVALT_DEMO_IMAGES) + "/Z88.rom",
                                 "--bank2", std::string(KORVALT_DEMO_IMAGES) + "/bank2.z88"});
    } else {
        args.push_back("--demo");
    }
    args.insert(args.end(), {"--keys", c.keys, "--screenshot", screenshot.string(),
                             "--speaker-log", speaker_log.string(),
                             "--log", (out / (c.name + ".log")).string(),
                             "--max-passes", kMaxPasses});
    const ProcessEnd end = run_korvalt(args);
    ASSERT_TRUE(end.exited) << "korvalt " << c.name << ": " << end.describe() << "\n" << end.err;
    ASSERT_EQ(end.status, 0) << "korvalt " << c.name << " did not end normally\n" << end.err;

    Image actual, expected;
    std::string error;
    ASSERT_TRUE(read_png(screenshot.string(), actual, error)) << error;
    const fs::path expected_path = fs::path(KORVALT_DEMO_EXPECTED) / (c.name + ".png");
    ASSERT_TRUE(read_png(expected_path.string(), expected, error))
        << error << "\n(tests/demo/regenerate.sh writes the expected screens)";
    ASSERT_EQ(actual.width, expected.width);
    ASSERT_EQ(actual.height, expected.height);

    Image diff;
    const std::string cells = differing_cells(expected, actual, diff);
    if (!cells.empty()) {
        const fs::path diff_path = out / (c.name + ".diff.png");
        if (!write_png(diff_path.string(), diff, error)) ADD_FAILURE() << error;
        ADD_FAILURE() << c.name << ": the machine's screen differs from " << expected_path
                      << " in the cells (row,column):" << cells << "\ndiff image: " << diff_path;
    }

    const std::vector<SpeakerChange> sound = read_speaker_log(speaker_log);
    if (c.speaker == "quiet") {
        EXPECT_TRUE(sound.empty()) << c.name << ": the speaker changed " << sound.size()
                                   << " times; first at pass " << sound[0].pass;
    } else {
        ASSERT_EQ(sound.size(), 2u) << c.name << ": expected tone on, then off";
        EXPECT_EQ(sound[0].hertz, 3200);
        EXPECT_EQ(sound[1].hertz, 0);
        const long length = sound[1].pass - sound[0].pass;
        EXPECT_GE(length, kBeepShortest) << "beep of " << length << " passes";
        EXPECT_LE(length, kBeepLongest) << "beep of " << length << " passes";
    }
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoRun, testing::ValuesIn(load_cases()),
                         [](const testing::TestParamInfo<DemoCase>& info) { return info.param.name; });

}  // namespace
