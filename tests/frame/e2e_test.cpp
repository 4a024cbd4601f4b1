// e2e_test.cpp: the program run end to end, headless, on the test programs: the screen it
// leaves (PNG), its exit status and messages, and what it does with bad images and files.
// Bad command lines have their table in tests/hardening/bad_input_test.cpp.
//
// The expected PNGs in tests/frame/expected/ are rewritten by tests/frame/regenerate_expected.sh
// (KORVALT_REGENERATE=1 in the environment); the pixel checks beside them are worked out from
// the programs by hand, so a regenerated image that is wrong still fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/png_image.h"
#include "support/process.h"

namespace {

const std::string kProgram = KORVALT_BIN;
const std::string kImages = FRAME_IMAGES;
const std::string kExpected = FRAME_EXPECTED;

constexpr Rgb kBlack{0x00, 0x00, 0x00};     // colour 0: lit
constexpr Rgb kLightGrey{0xAA, 0xAA, 0xAA}; // colour 7: unlit
constexpr Rgb kDarkGrey{0x55, 0x55, 0x55};  // colour 8: lit in grey

// Top-left pixel of a cell of the machine's screen: 6 x 8 pixels a cell, from pixel row 32.
int cell_x(int column) { return column * 6; }
int cell_y(int row) { return 32 + row * 8; }

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        log = dir + "/trace.log";
        shot = dir + "/screen.png";
    }
    // A failed test keeps its folder: the messages point at the files in it.
    void TearDown() override {
        if (!HasFailure() && !dir.empty()) std::filesystem::remove_all(dir);
    }

    // The program with these arguments, in the scratch folder, headless unless told.
    ProcessEnd korvalt(std::vector<std::string> args, std::vector<std::string> unset = {},
                       std::vector<std::string> set = {}) {
        ProcessCommand command;
        command.argv = {kProgram};
        command.argv.insert(command.argv.end(), args.begin(), args.end());
        command.folder = dir;
        command.unset_env = std::move(unset);
        command.set_env = std::move(set);
        command.timeout_seconds = 60;
        return run_process(command);
    }

    bool exists(const std::string& path) const { return access(path.c_str(), F_OK) == 0; }

    // The screenshot against its expected image, pixel for pixel.
    void expect_like_expected(const std::string& name) {
        const std::string expected = kExpected + "/" + name;
        if (std::getenv("KORVALT_REGENERATE") != nullptr) {
            std::ifstream in(shot, std::ios::binary);
            std::ofstream out(expected, std::ios::binary | std::ios::trunc);
            out << in.rdbuf();
            ASSERT_TRUE(out.good()) << "cannot write " << expected;
            std::printf("regenerated %s\n", expected.c_str());
            return;
        }
        Image got, want;
        std::string error;
        ASSERT_TRUE(read_png(shot, got, error)) << error;
        ASSERT_TRUE(read_png(expected, want, error))
            << error << "\n(run tests/frame/regenerate_expected.sh to create it)";
        const Difference d = compare_images(got, want);
        ASSERT_NE(d.count, -1) << "size " << got.width << "x" << got.height << ", expected "
                               << want.width << "x" << want.height;
        EXPECT_EQ(d.count, 0)
            << d.count << " pixels differ from " << expected << "; the first at (" << d.first_x
            << "," << d.first_y << "): " << rgb_text(got.at(d.first_x, d.first_y)) << ", expected "
            << rgb_text(want.at(d.first_x, d.first_y)) << ".\nThe screenshot is kept at " << shot
            << ". If the change is intended, run tests/frame/regenerate_expected.sh.";
    }

    Image screenshot() {
        Image image;
        std::string error;
        EXPECT_TRUE(read_png(shot, image, error)) << error;
        return image;
    }

    std::string dir, log, shot;
};

// keys.asm writes the code of the r-th key in row r as eight cells, bit 7 first, and F after
// the call in cells 10-17; A was loaded from its table of markers before each call.
TEST_F(EndToEnd, KeysProgramShowsTheCodesHandedOver) {
    const ProcessEnd end = korvalt({"--headless", "--rom", kImages + "/keys.rom", "--bank2",
                                  kImages + "/cells.bank2", "--keys",
                                  "q{Tab}{Enter}{F1}{F9}{Up}{PgDn}{Del}", "--screenshot", shot,
                                  "--log", log});
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_EQ(end.err, "");
    EXPECT_TRUE(exists(log));
    ASSERT_NO_FATAL_FAILURE(expect_like_expected("keys.png"));

    struct Row {
        const char* key;
        uint8_t a;      // the code the program was handed
        uint8_t flags;  // S Z - H - P/V N C, from the marker in A at the call
    };
    const Row rows[] = {
        {"q: unchanged", 0x71, 0x44},      // marker 0x00: Z, even parity
        {"Tab", 0xE2, 0x80},               // 0x80: S
        {"Enter", 0xE1, 0x00},             // 0x01: odd parity
        {"F1", 0xC8, 0x84},                // 0xA5: S, even parity
        {"F9 keeps the marker", 0x7F, 0x00},
        {"Up", 0xFF, 0x04},                // 0x03: even parity
        {"PgDn keeps the marker", 0x40, 0x00},
        {"Del", 0xE3, 0x84},               // 0xFF: S, even parity
    };
    const Image image = screenshot();
    ASSERT_EQ(image.width, 640);
    for (int r = 0; r < 8; ++r) {
        SCOPED_TRACE(rows[r].key);
        for (int bit = 0; bit < 8; ++bit) {
            const bool a_set = (rows[r].a >> (7 - bit)) & 1;
            EXPECT_EQ(image.at(cell_x(bit) + 2, cell_y(r) + 3), a_set ? kBlack : kLightGrey)
                << "A bit " << 7 - bit;
            if (bit == 2 || bit == 4) continue;  // F bits 5 and 3 are not computed
            const bool f_set = (rows[r].flags >> (7 - bit)) & 1;
            EXPECT_EQ(image.at(cell_x(10 + bit) + 2, cell_y(r) + 3), f_set ? kBlack : kLightGrey)
                << "F bit " << 7 - bit;
        }
    }
}

// cells.asm: attributes, font windows, the partly visible cell 106, and a row copied out of
// image blocks (bank2's first and last block, the ROM's second), ended by the pass bound.
TEST_F(EndToEnd, CellsProgramShowsItsCellsFromEveryImageBlock) {
    const ProcessEnd end = korvalt({"--headless", "--rom", kImages + "/cells.rom", "--bank2",
                                  kImages + "/cells.bank2", "--max-passes", "200000",
                                  "--screenshot", shot, "--log", log});
    ASSERT_TRUE(end.exited) << "the pass bound ends a program that never waits for a key";
    EXPECT_EQ(end.status, 0) << end.err;
    EXPECT_EQ(end.err, "");
    ASSERT_NO_FATAL_FAILURE(expect_like_expected("cells.png"));

    struct Pixel {
        const char* what;
        int x, y;
        Rgb colour;
    };
    const Pixel pixels[] = {
        {"solid", cell_x(0), cell_y(0), kBlack},
        {"solid, bottom right", cell_x(0) + 5, cell_y(0) + 7, kBlack},
        {"grey solid", cell_x(1) + 3, cell_y(0) + 4, kDarkGrey},
        {"inverse checker, top left unlit", cell_x(2), cell_y(0), kLightGrey},
        {"inverse checker, next lit", cell_x(2) + 1, cell_y(0), kBlack},
        {"inverse checker, second row", cell_x(2), cell_y(0) + 1, kBlack},
        {"code 0 inverse: lit", cell_x(3) + 4, cell_y(0) + 6, kBlack},
        {"code 0 with attribute: blank", cell_x(4) + 2, cell_y(0) + 2, kLightGrey},
        {"bar", cell_x(5), cell_y(0), kBlack},
        {"bar: right of it", cell_x(5) + 1, cell_y(0), kLightGrey},
        {"underline", cell_x(5) + 4, cell_y(0) + 7, kBlack},
        {"font window 1: stripe", cell_x(0) + 3, cell_y(1), kBlack},
        {"font window 1: gap", cell_x(0) + 3, cell_y(1) + 1, kLightGrey},
        {"attribute 0: window 0, cross", cell_x(1), cell_y(1), kBlack},
        {"attribute 0: cross middle", cell_x(1) + 1, cell_y(1), kLightGrey},
        {"bank2 first block: solid", cell_x(0) + 1, cell_y(2) + 1, kBlack},
        {"bank2 first block: checker", cell_x(1) + 1, cell_y(2), kLightGrey},
        {"bank2 last block: bar", cell_x(2), cell_y(2) + 5, kBlack},
        {"bank2 last block: grey solid", cell_x(3) + 5, cell_y(2) + 5, kDarkGrey},
        {"ROM second block: inverse checker", cell_x(4) + 1, cell_y(2), kBlack},
        {"untouched cell", cell_x(0) + 2, cell_y(3) + 2, kLightGrey},
        {"cell 106: on the screen", 639, cell_y(7) + 7, kBlack},
        {"cell 105: untouched", 635, cell_y(7), kLightGrey},
        {"below the machine's screen", 100, 100, kBlack},
    };
    const Image image = screenshot();
    ASSERT_EQ(image.width, 640);
    for (const Pixel& p : pixels)
        EXPECT_EQ(image.at(p.x, p.y), p.colour) << p.what << " at (" << p.x << "," << p.y << ")";
}

// Images that are empty or short still run, each with a note of its size; one named that is
// missing or a folder is refused before the run, naming its option and the file.
TEST_F(EndToEnd, BadImagesRunOrAreRefused) {
    const std::string empty = dir + "/empty.rom";
    std::ofstream(empty).close();
    const std::string folder = dir + "/folder";
    mkdir(folder.c_str(), 0755);
    struct Case {
        const char* name;
        std::string rom, bank2;
        std::string refused;  // the start of the message when refused, "" when it runs
        int notes;            // "the rest reads as zeros" lines expected when it runs
    };
    const Case cases[] = {
        {"neither file", dir + "/no.rom", dir + "/no.z88", "--rom: cannot read '" + dir + "/no.rom'", 0},
        {"ROM is a folder", folder, kImages + "/cells.bank2", "--rom: cannot read '" + folder + "'", 0},
        {"bank2 is a folder", kImages + "/keys.rom", folder, "--bank2: cannot read '" + folder + "'", 0},
        {"empty ROM", empty, empty, "", 2},
        {"short ROM: the program without its font", kImages + "/keys.bin", empty, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(log.c_str());
        const ProcessEnd end = korvalt({"--headless", "--rom", c.rom, "--bank2", c.bank2,
                                      "--keys", "ab", "--max-passes", "20000", "--log", log});
        ASSERT_TRUE(end.exited);
        if (!c.refused.empty()) {
            EXPECT_EQ(end.status, 2) << end.err;
            EXPECT_EQ(end.err.rfind("korvalt: " + c.refused, 0), 0u) << end.err;
            EXPECT_FALSE(exists(log)) << "the run started";
            continue;
        }
        EXPECT_EQ(end.status, 0) << end.err;
        int notes = 0;
        for (std::size_t at = end.err.find("the rest reads as zeros\n"); at != std::string::npos;
             at = end.err.find("the rest reads as zeros\n", at + 1))
            ++notes;
        EXPECT_EQ(notes, c.notes) << end.err;
        EXPECT_EQ(end.err.find("Cannot open input file."), std::string::npos) << end.err;
        EXPECT_TRUE(exists(log)) << "the run went on to open the log";
    }
}

// A screenshot that cannot be written fails the run (status 1, stderr naming the path); the
// log is complete all the same. F7 traces the rest: two more hand-overs, each ending in its
// system call line.
TEST_F(EndToEnd, UnwritableScreenshotFailsTheRunButTheLogIsComplete) {
    const std::string bad = "/dev/full";  // opens, and every write fails at the end
    const ProcessEnd end = korvalt({"--headless", "--rom", kImages + "/keys.rom", "--keys",
                                  "{F7}a", "--screenshot", bad, "--log", log});
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.status, 1);
    EXPECT_NE(end.err.find(bad), std::string::npos) << end.err;
    const std::string text = read_text_file(log);
    int calls = 0;
    for (std::size_t at = text.find("Rst 20h\n"); at != std::string::npos; at = text.find("Rst 20h\n", at + 1))
        ++calls;
    EXPECT_EQ(calls, 2) << text;
    ASSERT_GE(text.size(), 8u);
    EXPECT_EQ(text.substr(text.size() - 8), "Rst 20h\n") << "the log ends with the last hand-over";
    EXPECT_EQ(text.substr(0, 2), "1 ") << "numbered from 1";
}

// Found with the command line, as for the other outputs (bad_input_test.cpp has every kind).
TEST_F(EndToEnd, LogInAMissingFolderIsAFailure) {
    const std::string bad = dir + "/no such folder/z88.log";
    const ProcessEnd end = korvalt({"--headless", "--rom", kImages + "/keys.rom", "--log", bad});
    ASSERT_TRUE(end.exited);
    EXPECT_EQ(end.status, 2);
    EXPECT_NE(end.err.find("korvalt: --log: cannot write '" + bad + "'"), std::string::npos)
        << "stderr names the path: " << end.err;
}

// A window with nowhere to show it is a graphics failure: the two messages, status 1, no key
// waited for (standard input is no terminal), no log.
TEST_F(EndToEnd, WindowWithoutDisplayIsAGraphicsFailure) {
    struct Case {
        const char* name;
        std::vector<std::string> set;
    };
    const Case cases[] = {
        {"no DISPLAY", {}},
        {"the offscreen driver", {"SDL_VIDEODRIVER=offscreen"}},
        {"the dummy driver", {"SDL_VIDEODRIVER=dummy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessEnd end = korvalt({"--rom", kImages + "/keys.rom", "--log", log},
                                     {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}, c.set);
        ASSERT_TRUE(end.exited) << "must not wait for a key without a terminal";
        EXPECT_EQ(end.status, 1);
        EXPECT_NE(end.err.find("Graphics error: "), std::string::npos) << end.err;
        EXPECT_NE(end.err.find("Press any key to halt:"), std::string::npos) << end.err;
        EXPECT_FALSE(exists(log));
    }
}

// On a terminal the graphics failure waits for one key (no Enter needed) before it ends.
TEST_F(EndToEnd, GraphicsFailureWaitsForAKeyOnATerminal) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    ProcessCommand command;
    command.argv = {kProgram, "--rom", kImages + "/keys.rom", "--log", log};
    command.folder = dir;
    command.stdin_path = ptsname(terminal);
    command.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    Process child = start_process(command);
    ASSERT_GT(child.pid, 0) << child.error;

    // The prompt, and then no end while no key comes.
    for (int i = 0; i < 200 && error_so_far(child).find("Press any key to halt:") == std::string::npos;
         ++i)
        usleep(50000);
    const ProcessEnd early = wait_process(child, 1.0, false);
    EXPECT_TRUE(early.timed_out) << "ended without a key: " << early.err;

    if (early.timed_out) {
        ASSERT_EQ(write(terminal, "x", 1), 1);
        const ProcessEnd end = wait_process(child, 10);
        EXPECT_TRUE(end.exited) << "one key, no Enter, ends the wait";
        EXPECT_EQ(end.status, 1);
        EXPECT_NE(end.err.find("Graphics error: "), std::string::npos) << end.err;
    }
    close(terminal);
    EXPECT_FALSE(exists(log));
}

// The end of a run names each output it wrote when standard error is a terminal, in the order
// written; the log is not named, and without a terminal standard error stays empty.
TEST_F(EndToEnd, OutputsWrittenAreNamedOnATerminalOnly) {
    const std::vector<std::string> outputs = {"--save-state", "run.state", "--speaker-log", "speaker.txt",
                                              "--record-keys", "keys.txt", "--screen-text", "screen.txt",
                                              "--screenshot", "screen.png"};
    const std::string named = "korvalt: wrote 'run.state'\nkorvalt: wrote 'speaker.txt'\n"
                              "korvalt: wrote 'keys.txt'\nkorvalt: wrote 'screen.txt'\n"
                              "korvalt: wrote 'screen.png'\n";
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string on_terminal;
    };
    const Case cases[] = {
        {"every output", outputs, named},
        {"the log alone", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {"--demo", "--headless", "--keys", "Hi{Enter}{F2}", "--log", "run.log"};
        args.insert(args.end(), c.options.begin(), c.options.end());

        // Standard error a terminal: what the program writes there, read from the other end.
        const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(grantpt(terminal), 0);
        ASSERT_EQ(unlockpt(terminal), 0);
        ProcessCommand command;
        command.argv = {"/bin/sh", "-c", std::string("exec \"$0\" \"$@\" 2>") + ptsname(terminal), kProgram};
        command.argv.insert(command.argv.end(), args.begin(), args.end());
        command.folder = dir;
        command.timeout_seconds = 60;
        const ProcessEnd end = run_process(command);
        std::string seen;
        char buffer[4096];
        for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(n));
        close(terminal);
        std::erase(seen, '\r');  // the terminal's line ends
        EXPECT_TRUE(end.exited && end.status == 0) << end.describe();
        EXPECT_EQ(seen, c.on_terminal);
        for (std::size_t i = 1; i < c.options.size(); i += 2)
            EXPECT_TRUE(exists(dir + "/" + c.options[i])) << c.options[i];

        // Not a terminal: nothing new.
        const ProcessEnd quiet = korvalt(args);
        EXPECT_TRUE(quiet.exited && quiet.status == 0) << quiet.describe();
        EXPECT_EQ(quiet.err, "");
    }
}

}  // namespace
