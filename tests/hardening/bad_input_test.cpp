// bad_input_test.cpp: every kind of bad input given to the real binary, with the message and
// the exit status each must give, and what the run still does.
//
// CI runs as root, where file modes stop nothing: rows that need a mode to bite are skipped
// for root, and each has a variant that fails for root too (a path under a regular file, a
// folder of /proc or /sys, a file whose reads fail).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "run_korvalt.h"

namespace {

using namespace hardening;

const std::string kUsage = "usage: korvalt [--rom FILE]";
const std::string kCannotOpen = "Cannot open input file.\n";

bool is_root() { return geteuid() == 0; }

std::string image_of(std::size_t size) { return std::string(size, '\x3C'); }  // inc a

// A ROM that asks for a key at once (F7 switches the trace on), binds `bank` to segment 1 and
// jumps to `address`: the trace then shows, instruction by instruction, what the machine finds
// there. From 0x8000 on segment 2 still shows the start of the ROM, so the run comes back to
// the key wait and ends there.
std::string probe_rom(uint8_t bank, uint16_t address) {
    std::string rom(0x20000, '\0');
    const unsigned char code[] = {0xCD, 0xD2, 0xC4,                      // call 0xc4d2
                                  0x3E, bank, 0xD3, 0xD1,                // ld a,bank; out (0xd1),a
                                  0xC3, uint8_t(address), uint8_t(address >> 8)};  // jp address
    rom.replace(0, sizeof code, reinterpret_cast<const char*>(code), sizeof code);
    return rom;
}

// The mnemonics of the trace from line `first` (1-based) on, `count` of them.
std::vector<std::string> traced(const std::string& log, std::size_t first, std::size_t count) {
    std::vector<std::string> out;
    std::istringstream in(log);
    std::string line;
    for (std::size_t n = 1; std::getline(in, line) && out.size() < count; ++n) {
        if (n < first) continue;
        const std::size_t tab = line.find('\t');
        out.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
    }
    return out;
}

// ---------------------------------------------------------------- images
enum class Kind { kMissing, kEmpty, kOneByte, kShort, kLong, kFolder, kUnreadable, kUnderFile,
                  kUnreadableContents };

struct ImageCase {
    std::string name;
    Kind kind;
    std::string refusal;  // why it cannot be read (the strerror text); "" when it reads
    std::string note;     // for one that reads: the note on its size, "" for none
    // For bank2: where to look through segment 1, and the instructions expected there.
    uint8_t bank;
    uint16_t address;
    std::vector<std::string> seen;
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

// Puts the image of this kind in `folder`; returns the path to give the program.
std::string make_image(const fs::path& folder, Kind kind) {
    switch (kind) {
    case Kind::kMissing: return "missing.img";
    case Kind::kEmpty: write_bytes(folder / "image", ""); return "image";
    case Kind::kOneByte: write_bytes(folder / "image", image_of(1)); return "image";
    case Kind::kShort: write_bytes(folder / "image", image_of(20000)); return "image";
    case Kind::kLong: write_bytes(folder / "image", image_of(200 * 1024)); return "image";
    case Kind::kFolder: fs::create_directory(folder / "image.d"); return "image.d";
    case Kind::kUnreadable:
        write_bytes(folder / "image", image_of(0x20000));
        chmod((folder / "image").c_str(), 0);
        return "image";
    case Kind::kUnderFile: write_bytes(folder / "plain", "x"); return "plain/image";
    case Kind::kUnreadableContents: return "/proc/self/mem";  // opens; every read fails
    }
    return "";
}

const std::vector<std::string> kNops = {"nop", "nop"};

const ImageCase kImageCases[] = {
    {"missing", Kind::kMissing, "No such file or directory", "", 0, 0, {}},
    {"empty", Kind::kEmpty, "", "holds 0 bytes of 131072", 0x40, 0x4000, kNops},
    {"one_byte", Kind::kOneByte, "", "holds 1 byte of 131072", 0x40, 0x4000, {"inc\ta", "nop"}},
    // 20000 bytes: block 1 holds the last 3616 of them, then zeros.
    {"bytes_20000", Kind::kShort, "", "holds 20000 bytes of 131072", 0x41, 0x4E1E,
     {"inc\ta", "inc\ta", "nop"}},
    // 200 KB: the first 128 KB are read, to the last byte of block 7 ...
    {"bytes_200k_end_of_image", Kind::kLong, "", "", 0x47, 0x7FFE,
     {"inc\ta", "inc\ta", "call\tc4d2h"}},
    // ... and nothing of the rest lands anywhere: the RAM after the image is still zero.
    {"bytes_200k_ram_untouched", Kind::kLong, "", "", 0x20, 0x4000, kNops},
    {"folder", Kind::kFolder, "Is a directory", "", 0, 0, {}},
    {"unreadable", Kind::kUnreadable, "Permission denied", "", 0, 0, {}},
    {"under_a_regular_file", Kind::kUnderFile, "Not a directory", "", 0, 0, {}},
    {"reads_fail", Kind::kUnreadableContents, "Input/output error", "", 0, 0, {}},
};

class BadImage : public ::testing::TestWithParam<ImageCase> {
protected:
    void SetUp() override {
        if (GetParam().kind == Kind::kUnreadable && is_root())
            GTEST_SKIP() << "root reads a file of mode 000; under_a_regular_file covers root";
    }
    fs::path folder_ = fresh_folder(
        std::string("image_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

// An image that cannot be read is refused as a bad command line: the option, the file and the
// reason, the usage line, status 2, and nothing started (no log made). Within a generous bound:
// a run on zeros never ends by itself.
bool refused_before_anything_starts(const ImageCase& c, const std::string& option,
                                    const std::string& path, const fs::path& folder,
                                    const Outcome& o) {
    if (c.refusal.empty()) return false;
    EXPECT_TRUE(o.exited) << o.describe();
    EXPECT_EQ(o.status, 2) << o.err;
    const std::string first_line = o.err.substr(0, o.err.find('\n'));
    EXPECT_EQ(first_line, "korvalt: " + option + ": cannot read '" + path + "': " + c.refusal)
        << o.err;
    EXPECT_NE(o.err.find(kUsage), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find(kCannotOpen), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(folder / "z88.log")) << "the run started";
    return true;
}

// One that reads: the note on a short one's size (and nothing else) on stderr.
void expect_size_note(const ImageCase& c, const std::string& option, const std::string& path,
                      const std::string& err) {
    const std::string note = c.note.empty() ? ""
        : "korvalt: " + option + " '" + path + "' " + c.note + ": the rest reads as zeros\n";
    EXPECT_EQ(err, note);
}

ProcessCommand bounded(double seconds) {
    ProcessCommand extras;
    extras.timeout_seconds = seconds;
    return extras;
}

// As the ROM: refused, or the run goes on (on what was read, then zeros) and the log is made.
TEST_P(BadImage, AsTheRom) {
    const ImageCase& c = GetParam();
    const std::string path = make_image(folder_, c.kind);
    write_bytes(folder_ / "bank2.z88", std::string(0x20000, '\0'));
    const Outcome o = run(KORVALT_BINARY,
                           {"--headless", "--rom", path, "--log", "z88.log", "--max-passes",
                            "5000", "--screenshot", "shot.png"},
                           folder_, bounded(30));
    if (refused_before_anything_starts(c, "--rom", path, folder_, o)) {
        EXPECT_FALSE(fs::exists(folder_ / "shot.png"));
        return;
    }
    ASSERT_TRUE(o.exited) << o.describe();
    EXPECT_EQ(o.status, 0) << o.err;
    expect_size_note(c, "--rom", path, o.err);
    EXPECT_TRUE(fs::exists(folder_ / "z88.log"));
    EXPECT_EQ(fs::file_size(folder_ / "z88.log"), 0u);  // the trace was never switched on
    EXPECT_GT(fs::file_size(folder_ / "shot.png"), 0u);
}

// As bank2: refused, or the machine sees exactly the bytes the file gave.
TEST_P(BadImage, AsBank2) {
    const ImageCase& c = GetParam();
    const std::string path = make_image(folder_, c.kind);
    write_bytes(folder_ / "probe.rom", probe_rom(c.bank, c.address));
    const Outcome o = run(KORVALT_BINARY,
                           {"--headless", "--rom", "probe.rom", "--bank2", path, "--keys",
                            "{F7}", "--log", "z88.log", "--max-passes", "100000"},
                           folder_, bounded(30));
    if (refused_before_anything_starts(c, "--bank2", path, folder_, o)) return;
    ASSERT_TRUE(o.exited) << o.describe();
    EXPECT_EQ(o.status, 0) << o.err;
    expect_size_note(c, "--bank2", path, o.err);
    // Lines 1-3 are the probe's own ld, out and jp.
    EXPECT_EQ(traced(read_text(folder_ / "z88.log"), 4, c.seen.size()), c.seen);
}

INSTANTIATE_TEST_SUITE_P(Images, BadImage, ::testing::ValuesIn(kImageCases),
                         [](const auto& info) { return info.param.name; });

// The classic start: no options, no files. Both images are missing, each is named, and the
// log is made in the current folder.
TEST(BadImages, NeitherDefaultImagePresent) {
    const fs::path folder = fresh_folder("image_neither_default");
    const Outcome o = run(KORVALT_BINARY, {"--headless", "--max-passes", "1000"}, folder);
    ASSERT_TRUE(o.exited) << o.describe();
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, kCannotOpen + "korvalt: 'Z88.rom': No such file or directory\n" +
                         kCannotOpen + "korvalt: 'bank2.z88': No such file or directory\n");
    EXPECT_TRUE(fs::exists(folder / "z88.log"));
}

// Headless with no pass bound, nothing could end a run on the zeros of a missing default ROM:
// it is refused as a named one is. A ROM without its bank2 may end its run (this one at its
// key wait, with no keys to give it), and with the monitor its quit ends the run (here at once,
// at the end of its commands): both go on as the classic run does.
TEST(BadImages, HeadlessRunWithoutABoundOnTheMissingDefaultRom) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
        bool rom_present;
        bool refused;
        std::string missing;  // the classic message's file when not refused
    };
    const Case cases[] = {
        {"neither image", {"--headless"}, false, true, ""},
        {"keys do not end it", {"--headless", "--keys", "abc{Enter}"}, false, true, ""},
        {"the bank2 named", {"--headless", "--bank2", "b.z88"}, false, true, ""},
        {"the ROM alone", {"--headless"}, true, false, "bank2.z88"},
        {"the monitor can end it", {"--headless", "--monitor"}, false, false, "Z88.rom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = fresh_folder("image_default_endless");
        std::string rom(0x20000, '\0');
        rom.replace(0, 3, "\xCD\xD2\xC4");  // call 0xc4d2: the key wait
        if (c.rom_present) write_bytes(folder / "Z88.rom", rom);
        write_bytes(folder / "b.z88", rom);
        const Outcome o = run(KORVALT_BINARY, c.args, folder, bounded(20));
        ASSERT_TRUE(o.exited) << o.describe();
        if (!c.refused) {
            EXPECT_EQ(o.status, 0) << o.err;
            EXPECT_NE(o.err.find(kCannotOpen + "korvalt: '" + c.missing +
                                 "': No such file or directory\n"), std::string::npos) << o.err;
            EXPECT_TRUE(fs::exists(folder / "z88.log"));
            continue;
        }
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_EQ(o.err.rfind("korvalt: --rom: cannot read the default image 'Z88.rom': "
                              "No such file or directory; ", 0), 0u) << o.err;
        EXPECT_NE(o.err.find("--max-passes"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(kUsage), std::string::npos) << o.err;
        EXPECT_FALSE(fs::exists(folder / "z88.log")) << "the run started";
    }
}

// ---------------------------------------------------------------- the log
struct LogCase {
    std::string name;
    std::string path;         // given to --log
    bool needs_mode;          // relies on a mode that root ignores
    bool at_start;            // refused with the command line; otherwise as the machine starts
    std::string reason;       // strerror text expected after the path, "" for any
};

void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

const LogCase kLogCases[] = {
    {"read_only_folder", "locked/z88.log", true, true, "Permission denied"},
    {"under_a_regular_file", "plain/z88.log", false, true, "Not a directory"},
    {"in_proc", "/proc/z88.log", false, true, ""},  // no file can be made there, not even by root
    {"in_sys", "/sys/z88.log", false, true, ""},
    {"a_folder", "folder", false, true, "Is a directory"},
    {"folder_missing", "nowhere/z88.log", false, true, "No such file or directory"},
    {"read_only_file", "locked.log", true, true, "Permission denied"},
    // A socket may be written by its mode, but no file opens on it: found as the machine starts.
    {"a_socket", "z88.sock", false, false, "No such device or address"},
};

// A socket bound at `path` (through /proc/self/fd, so a long folder name cannot exceed the
// address's room); its descriptor, or -1.
int bind_socket(const fs::path& path) {
    const int folder = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folder,
                  path.filename().c_str());
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(folder);
    if (bound) return fd;
    close(fd);
    return -1;
}

class LogCannotOpen : public ::testing::TestWithParam<LogCase> {};

// A log named with --log that cannot be made where it is to go is refused with the command line,
// as the other outputs are: status 2, nothing run, no log made. One that passes that check and
// still cannot be opened fails as the machine starts: its own "Cannot open Z88 log", the line the
// other outputs give, and status 1.
TEST_P(LogCannotOpen, RefusedAtTheStartOrWithStatusOne) {
    const LogCase& c = GetParam();
    if (c.needs_mode && is_root()) GTEST_SKIP() << "root writes into a folder of mode 555";
    const fs::path folder = fresh_folder("log_" + c.name);
    fs::create_directory(folder / "locked");
    chmod((folder / "locked").c_str(), 0555);
    write_bytes(folder / "locked.log", "old");
    chmod((folder / "locked.log").c_str(), 0444);
    fs::create_directory(folder / "folder");
    write_bytes(folder / "plain", "x");
    const int sock = bind_socket(folder / "z88.sock");
    ASSERT_GE(sock, 0) << std::strerror(errno);
    const Outcome o = run(KORVALT_BINARY,
                           {"--headless", "--demo", "--log", c.path, "--max-passes", "1000",
                            "--screenshot", "shot.png"},
                           folder);
    close(sock);
    chmod((folder / "locked").c_str(), 0755);
    ASSERT_TRUE(o.exited) << o.describe();
    const std::string naming = "'" + c.path + "': " + c.reason;
    if (c.at_start) {
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err.rfind("korvalt: --log: cannot write " + naming, 0), 0u) << o.err;
        EXPECT_NE(o.err.find(kUsage), std::string::npos) << o.err;
        EXPECT_FALSE(fs::exists(folder / "shot.png")) << "the run started";
    } else {
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err.rfind("Cannot open Z88 log: " + naming, 0), 0u) << o.err;
        EXPECT_NE(o.err.find("\nkorvalt: cannot write the log " + naming), std::string::npos)
            << o.err;
    }
    EXPECT_FALSE(fs::exists(folder / "locked" / "z88.log"));
    EXPECT_EQ(read_text(folder / "locked.log"), "old");
}

INSTANTIATE_TEST_SUITE_P(Log, LogCannotOpen, ::testing::ValuesIn(kLogCases),
                         [](const auto& info) { return info.param.name; });

// Write errors on the log do not stop the traced run: it goes on to its end and its screenshot,
// and then says that the log is incomplete, with status 1.
TEST(LogWriteErrors, TheRunGoesOnAndTheEndSaysSo) {
    std::vector<std::string> logs = {"/dev/full"};
    if (is_root()) logs.push_back("/proc/version");  // opens for root only; every write fails
    for (const std::string& log : logs) {
        SCOPED_TRACE(log);
        const fs::path folder = fresh_folder("log_write_errors");
        const Outcome o = run(KORVALT_BINARY,
                               {"--headless", "--demo", "--keys", "{F7}Some text{Enter}{F5}x",
                                "--log", log, "--screenshot", "shot.png"},
                               folder);
        ASSERT_TRUE(o.exited) << o.describe();
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_EQ(o.err.rfind("korvalt: the log '" + log + "' is incomplete: ", 0), 0u) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_GT(fs::file_size(folder / "shot.png"), 0u);
    }
}

// ---------------------------------------------------------------- the window
// No display: the window cannot open, which is a graphics failure: its messages, status 1,
// and nothing else done (no log made, no screenshot). There is no terminal to press a key on,
// so the program does not wait.
TEST(NoDisplay, GraphicsErrorWithStatusOne) {
    const std::vector<std::vector<std::string>> environments = {
        {},                              // no display named at all
        {"SDL_VIDEODRIVER=offscreen"},   // drivers that open without a screen
        {"SDL_VIDEODRIVER=dummy"},
        {"DISPLAY=:9876"},               // a display nobody serves
    };
    for (const auto& env : environments) {
        SCOPED_TRACE(env.empty() ? "no DISPLAY" : env[0]);
        const fs::path folder = fresh_folder("no_display");
        ProcessCommand extras;
        extras.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
        extras.set_env = env;
        extras.timeout_seconds = 60;
        const Outcome o = run(KORVALT_BINARY,
                              {"--demo", "--log", "z88.log", "--screenshot", "shot.png"}, folder,
                              extras);
        ASSERT_TRUE(o.exited) << o.describe();
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find("Graphics error: "), std::string::npos) << o.err;
        EXPECT_NE(o.err.find("Press any key to halt:"), std::string::npos) << o.err;
        EXPECT_FALSE(fs::exists(folder / "z88.log"));
        EXPECT_FALSE(fs::exists(folder / "shot.png"));
    }
}

// ---------------------------------------------------------------- the command line
struct OptionCase {
    std::string name;
    std::vector<std::string> args;
    std::string message;  // expected in the first line on stderr
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

const OptionCase kOptionCases[] = {
    {"unknown_option", {"--bogus"}, "unknown option '--bogus'"},
    {"unknown_short_option", {"-x"}, "unknown option"},
    {"ambiguous_abbreviation", {"--he"}, "'--he'"},
    {"value_missing", {"--rom"}, "option '--rom' needs a value"},
    {"stray_argument", {"extra"}, "unexpected argument 'extra'"},
    {"demo_with_rom", {"--demo", "--rom", "Z88.rom"}, "--demo"},
    {"passes_not_a_number", {"--max-passes", "many"}, "--max-passes"},
    {"passes_value_missing", {"--max-passes"}, "option '--max-passes' needs a value"},
    {"passes_trailing_text", {"--max-passes", "12x"}, "'12x'"},
    {"passes_negative", {"--max-passes", "-5"}, "--max-passes"},
    {"passes_negative_named", {"--max-passes", "-5"}, "'-5'"},
    {"passes_empty", {"--max-passes", ""}, "--max-passes"},
    {"passes_exponent", {"--max-passes", "1e3"}, "'1e3'"},
    {"passes_leading_blank", {"--max-passes", " 5"}, "--max-passes"},
    {"passes_beyond_64_bits", {"--max-passes", "18446744073709551616"}, "--max-passes"},
    {"scale_zero", {"--scale", "0"}, "--scale"},
    {"scale_too_big", {"--scale", "17"}, "--scale"},
    {"scale_trailing_text", {"--scale=2x"}, "--scale"},
    {"unknown_key_name", {"--keys", "ab{Foo}"}, "unknown key name '{Foo}'"},
    {"unclosed_brace", {"--keys", "{Enter"}, "unclosed"},
    {"after_bad_number", {"--keys", "{After x}a"}, "{After x}"},
    {"after_without_key", {"--keys", "a{After 5}"}, "not followed by a key"},
    {"key_not_on_a_pc_keyboard", {"--keys", "\xe2\x82\xac"}, "no PC key code"},
    {"key_text_not_utf8", {"--keys", "\xff"}, "UTF-8"},
    {"key_file_missing", {"--keys-file", "missing.keys"}, "missing.keys"},
    {"key_file_a_folder", {"--keys-file", "folder"}, "'folder'"},
    {"key_file_endless", {"--keys-file", "/dev/zero"}, "/dev/zero"},
    {"key_file_unknown_key", {"--keys-file", "bad.keys"}, "unknown key name '{Nope}'"},
    // A NUL is not half of an extended key: "Hello\0OWorld" would have pressed End.
    {"key_file_nul", {"--keys-file", "nul.keys"}, "control character 0x00 at byte offset 5"},
    {"keys_control_character", {"--keys", "ab\x02"}, "control character 0x02 at byte offset 2"},
    {"symbols_missing", {"--symbols", "missing.sym"}, "--symbols: cannot read 'missing.sym'"},
    {"symbols_a_folder", {"--symbols", "folder"}, "'folder': Is a directory"},
    // Read until memory ran out: an endless file is refused at its limit.
    {"symbols_endless", {"--symbols", "/dev/zero"}, "'/dev/zero': longer than 16 MB"},
    // The log is named twice: --log z88.log stands in every row.
    {"log_and_log_in_state_folder", {"--log-in-state-folder"}, "no --log with it"},
    {"rewind_mb_not_a_number", {"--rewind-mb", "lots"}, "--rewind-mb: not a number of megabytes"},
    {"rewind_mb_too_big", {"--rewind-mb", "65537"}, "from 0 to 65536: '65537'"},
    {"rewind_not_recorded", {"--rewind", "--rewind-mb", "0"}, "not with --rewind-mb 0"},
    // The adapter's editor is its monitor, and names the images in its launch request.
    {"dap_with_monitor", {"--dap", "--monitor"}, "--dap: the editor is the monitor: no --monitor"},
    {"dap_with_break", {"--dap", "--break", "c000"}, "--dap: the editor sets the breakpoints: no --break"},
    {"dap_with_rewind", {"--rewind", "--dap"}, "--dap: the editor breaks in: no --rewind"},
    {"dap_with_images", {"--dap", "--demo"}, "--dap: the launch request names the images"},
};

class BadCommandLine : public ::testing::TestWithParam<OptionCase> {};

// The message and the usage on stderr, status 2, and nothing started: no log, no screenshot.
TEST_P(BadCommandLine, RefusedBeforeAnythingStarts) {
    const OptionCase& c = GetParam();
    const fs::path folder = fresh_folder("options_" + c.name);
    fs::create_directory(folder / "folder");
    write_bytes(folder / "bad.keys", "ab\n{Nope}\n");
    write_bytes(folder / "nul.keys", std::string("Hello\0OWorld", 12));
    std::vector<std::string> args = {"--headless", "--log", "z88.log", "--screenshot",
                                     "shot.png", "--speaker-log", "speaker.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = run(KORVALT_BINARY, args, folder);
    ASSERT_TRUE(o.exited) << o.describe();
    EXPECT_EQ(o.status, 2);
    const std::string first_line = o.err.substr(0, o.err.find('\n'));
    EXPECT_EQ(first_line.rfind("korvalt: ", 0), 0u) << o.err;
    EXPECT_NE(first_line.find(c.message), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(kUsage), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
    for (const char* output : {"z88.log", "shot.png", "speaker.txt"})
        EXPECT_FALSE(fs::exists(folder / output)) << output << " was written";
}

INSTANTIATE_TEST_SUITE_P(Options, BadCommandLine, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return info.param.name; });

// The help and the version, long and short as users type them: on stdout, status 0, and
// nothing run (the short ones stand among other options, the first answer wins).
TEST(CommandLineAnswers, HelpAndVersionLongAndShort) {
    const struct {
        std::vector<std::string> args;
        std::string starts;  // stdout begins with it
    } cases[] = {
        {{"--help"}, kUsage},
        {{"-h"}, kUsage},
        {{"--demo", "-h", "--headless"}, kUsage},
        {{"--version"}, "Korvalt v"},
        {{"-V"}, "Korvalt v"},
        {{"-V", "-h"}, "Korvalt v"},
        {{"-hV"}, kUsage},
    };
    const fs::path folder = fresh_folder("answers");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const Outcome o = run(KORVALT_BINARY, c.args, folder);
        ASSERT_TRUE(o.exited) << o.describe();
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out.rfind(c.starts, 0), 0u) << o.out;
        EXPECT_EQ(o.err, "");
        EXPECT_FALSE(fs::exists(folder / "z88.log"));
    }
    // The help names both spellings of each.
    const Outcome help = run(KORVALT_BINARY, {"-h"}, folder);
    for (const char* word : {"-h, --help", "-V, --version"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word << " not in:\n" << help.out;
}

// ---------------------------------------------------------------- one file, two options
struct SameFileCase {
    std::string name;
    std::vector<std::string> args;
    std::string first, second;  // the two options the message names
};

void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

// In the folder: x.rom and b.z88 (images), k.txt (keys), link.rom -> x.rom, hard.z88 a hard
// link of b.z88, sub/ a folder.
const SameFileCase kSameFileCases[] = {
    {"log_is_the_rom", {"--rom", "x.rom", "--log", "x.rom"}, "--log", "--rom"},
    {"log_through_a_link", {"--rom", "x.rom", "--log", "link.rom"}, "--log", "--rom"},
    {"log_through_a_hard_link", {"--bank2", "b.z88", "--log", "hard.z88"}, "--log", "--bank2"},
    {"log_is_the_keys_file", {"--keys-file", "k.txt", "--log", "./k.txt"}, "--log", "--keys-file"},
    {"screenshot_is_the_rom", {"--rom", "x.rom", "--screenshot", "sub/../x.rom"}, "--screenshot",
     "--rom"},
    {"speaker_log_is_the_keys_file", {"--keys-file", "k.txt", "--speaker-log", "k.txt"},
     "--speaker-log", "--keys-file"},
    {"screenshot_is_the_default_log", {"--screenshot", "z88.log"}, "--screenshot", "--log"},
    {"two_new_outputs", {"--screenshot", "out", "--speaker-log", "sub/../out"}, "--speaker-log",
     "--screenshot"},
    {"default_rom", {"--log", "Z88.rom"}, "--log", "--rom"},
    {"snapshot_is_the_rom", {"--rom", "x.rom", "--save-state", "link.rom"}, "--save-state", "--rom"},
    {"screen_text_is_the_log", {"--log", "out", "--screen-text", "out"}, "--screen-text", "--log"},
    {"log_is_the_symbols", {"--symbols", "k.txt", "--log", "k.txt"}, "--log", "--symbols"},
    {"key_record_is_the_symbols", {"--symbols", "k.txt", "--record-keys", "./k.txt"},
     "--record-keys", "--symbols"},
};

class SameFile : public ::testing::TestWithParam<SameFileCase> {};

// Refused before anything is opened for writing: both options named, status 2, every file as
// it was (the image is not emptied), no log made.
TEST_P(SameFile, RefusedAndNothingDestroyed) {
    const SameFileCase& c = GetParam();
    const fs::path folder = fresh_folder("same_" + c.name);
    const std::string rom = image_of(0x20000), bank2 = std::string(0x20000, '\x11');
    write_bytes(folder / "x.rom", rom);
    write_bytes(folder / "Z88.rom", rom);
    write_bytes(folder / "b.z88", bank2);
    write_bytes(folder / "k.txt", "abc");
    fs::create_symlink("x.rom", folder / "link.rom");
    fs::create_hard_link(folder / "b.z88", folder / "hard.z88");
    fs::create_directory(folder / "sub");
    std::vector<std::string> args = {"--headless", "--max-passes", "1000"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome o = run(KORVALT_BINARY, args, folder);
    ASSERT_TRUE(o.exited) << o.describe();
    EXPECT_EQ(o.status, 2) << o.err;
    const std::string first_line = o.err.substr(0, o.err.find('\n'));
    EXPECT_EQ(first_line.rfind("korvalt: " + c.first + " ", 0), 0u) << o.err;
    EXPECT_NE(first_line.find("is the same file as " + c.second), std::string::npos) << o.err;
    EXPECT_TRUE(read_text(folder / "x.rom") == rom);
    EXPECT_TRUE(read_text(folder / "Z88.rom") == rom);
    EXPECT_TRUE(read_text(folder / "b.z88") == bank2);
    EXPECT_EQ(read_text(folder / "k.txt"), "abc");
    for (const char* output : {"z88.log", "out"}) EXPECT_FALSE(fs::exists(folder / output));
}

INSTANTIATE_TEST_SUITE_P(Files, SameFile, ::testing::ValuesIn(kSameFileCases),
                         [](const auto& info) { return info.param.name; });

// Devices are no one's files: /dev/null may take every output at once, and is written as it
// is, never replaced by a file.
TEST(SameFileAllowed, DevicesMayTakeSeveralOutputs) {
    const fs::path folder = fresh_folder("same_devices");
    const Outcome o = run(KORVALT_BINARY,
                          {"--headless", "--demo", "--log", "/dev/null", "--screenshot",
                           "/dev/null", "--speaker-log", "/dev/null", "--save-state", "/dev/null",
                           "--screen-text", "/dev/null"},
                          folder);
    ASSERT_TRUE(o.exited) << o.describe();
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// An empty path is no file: it cannot be the same as another (the fuzzer found the check
// throwing on one); as an image it is one that cannot be read, refused as such.
TEST(SameFileAllowed, EmptyPathsAreNoFile) {
    const fs::path folder = fresh_folder("same_empty");
    const Outcome o = run(KORVALT_BINARY,
                          {"--headless", "--rom", "", "--bank2", "", "--max-passes", "10",
                           "--screenshot", "shot.png"},
                          folder);
    ASSERT_TRUE(o.exited) << o.describe();
    EXPECT_EQ(o.status, 2) << o.err;
    EXPECT_EQ(o.err.rfind("korvalt: --rom: cannot read '': No such file or directory\n", 0), 0u)
        << o.err;
    EXPECT_FALSE(fs::exists(folder / "shot.png"));
}

// ---------------------------------------------------------------- a full disk
// The program under a file size limit, as a full disk shows itself to it: writes past the limit
// fail (the program ignores SIGXFSZ, so it is not killed for them).
Outcome run_with_size_limit(int kilobytes, const std::vector<std::string>& args,
                            const fs::path& folder) {
    std::string command = "ulimit -f " + std::to_string(kilobytes) + "; exec \"$0\" \"$@\"";
    std::vector<std::string> shell_args = {"-c", command, KORVALT_BINARY};
    shell_args.insert(shell_args.end(), args.begin(), args.end());
    return run("/bin/bash", shell_args, folder);
}

// An output that does not fit (the limit is 1 KB; the demo's PNG is over 2 KB, its snapshot
// over 100 KB; the speaker log is written the same way) leaves the old file as it was, never a
// part of one, and no temporary file behind; the message gives the reason of the write that
// failed, whenever in the writing it failed.
TEST(FullDisk, OutputsAreWrittenWholeOrNotAtAll) {
    struct Case {
        std::string option, file, what;
    };
    const Case cases[] = {{"--screenshot", "shot.png", "screenshot"},
                          {"--save-state", "machine.state", "snapshot"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const fs::path folder = fresh_folder("full_disk_output");
        write_bytes(folder / c.file, "OLD");
        const Outcome o = run_with_size_limit(
            1, {"--headless", "--demo", "--log", "/dev/null", c.option, c.file}, folder);
        ASSERT_TRUE(o.exited) << o.describe();
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_NE(o.err.find("cannot write " + c.what + " '" + c.file + "': File too large"),
                  std::string::npos) << o.err;
        EXPECT_EQ(read_text(folder / c.file), "OLD");
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename());
        EXPECT_EQ(left, std::vector<std::string>{c.file});
    }
}

// A log that stops on a full disk ends at its last whole line, every line before it numbered
// in order, and the end of the run says so with status 1.
TEST(FullDisk, TheLogEndsAtItsLastWholeLineAndTheEndSaysSo) {
    const fs::path folder = fresh_folder("full_disk_log");
    const Outcome o = run_with_size_limit(64,
                                          {"--headless", "--demo", "--keys", "{F7}Text{Enter}{F5}x",
                                           "--log", "z88.log", "--screenshot", "/dev/null"},
                                          folder);
    ASSERT_TRUE(o.exited) << o.describe();
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(o.err, "korvalt: the log 'z88.log' is incomplete: File too large\n");
    const std::string text = read_text(folder / "z88.log");
    ASSERT_GT(text.size(), 60000u);
    EXPECT_LE(text.size(), 64u * 1024);
    EXPECT_EQ(text.back(), '\n');
    std::istringstream in(text);
    std::string line;
    unsigned long previous = 0, out_of_order = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] < '0' || line[0] > '9') continue;  // an OZ call's line
        const unsigned long number = std::stoul(line);
        // A key wait writes the CALL's line once more, with its number.
        if (number != previous + 1 && number != previous) ++out_of_order;
        previous = number;
    }
    EXPECT_EQ(out_of_order, 0u);
}

// ---------------------------------------------------------------- names in messages
// A name with a line break or a control character in it shows them as escapes: it cannot end
// the message's line and make one of its own that looks like the program's.
TEST(Messages, NamesCannotForgeALine) {
    const fs::path folder = fresh_folder("messages_quoted");
    const std::string forged = "x\nkorvalt: all is well\x1B[2J";
    const std::vector<std::vector<std::string>> runs = {
        {"--headless", "--max-passes", "10", "--rom", forged},        // the image's message
        {"--headless", "--max-passes", "10", "--log", "no/" + forged},  // the log's
        {"--headless", "--keys-file", forged},                       // a bad command line
        {"--headless", "--keys", "{" + forged + "}"},
        {"--headless", "--screenshot", "no/" + forged},
        {"--headless", forged},
    };
    for (const auto& args : runs) {
        SCOPED_TRACE(args.back());
        const Outcome o = run(KORVALT_BINARY, args, folder);
        ASSERT_TRUE(o.exited) << o.describe();
        EXPECT_NE(o.err.find("x\\nkorvalt: all is well\\x1B[2J"), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("\nkorvalt: all is well"), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find('\x1B'), std::string::npos) << o.err;
    }
}

// A long name or text (a path, a key script, a number, a snapshot's program name, a symbol line,
// a line typed at the monitor) is cut in its message to its two ends, with its length: the
// message stays one short line, and says where the text starts and ends.
TEST(Messages, LongNamesAreCutToTheirEnds) {
    const fs::path folder = fresh_folder("messages_long");
    const std::string filler(100000, 'x');
    const std::string text = "HEAD" + filler + "TAIL";  // 100008 bytes
    // A snapshot of another format version whose program name is 65535 control characters.
    std::string state = std::string("KRVS\x02\x00\x00\x00\xFF\xFF", 10) + "HEAD";
    state += std::string(0xFFFF - 8, '\x01') + "TAIL";
    write_bytes(folder / "other.state", state);
    // A path of 3000 bytes, 250 a folder name.
    std::string long_path = "HEAD";
    while (long_path.size() < 2990) long_path += "/" + std::string(249, 'd');
    long_path += "/TAIL";
    write_bytes(folder / "long.sym", "0000 " + text + "!\n");
    write_bytes(folder / "commands", text + "\nquit\n");
    struct Case {
        std::string name;
        std::vector<std::string> args;
        bool from_monitor;    // the message on standard output, at the prompt (which echoes
                              // the line typed as it is)
        std::string opening;  // how the quoted text starts in the message
        std::size_t length;   // of the text cut
    };
    const Case cases[] = {
        {"snapshot program name", {"--load-state", "other.state"}, false, "'HEAD", 0xFFFF},
        {"key name", {"--keys", "{" + text + "}"}, false, "'{HEAD", text.size() + 2},
        {"number", {"--max-passes", "1" + text}, false, "'1HEAD", text.size() + 1},
        {"image path", {"--rom", long_path}, false, "'HEAD/", long_path.size()},
        {"symbol line", {"--demo", "--max-passes", "10", "--symbols", "long.sym"}, false, "'HEAD",
         text.size() + 1},
        {"monitor command", {"--demo", "--monitor"}, true, "'HEAD", text.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--headless", "--log", "/dev/null"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessCommand extras;
        if (c.from_monitor) extras.stdin_path = (folder / "commands").string();
        const Outcome o = run(KORVALT_BINARY, args, folder, extras);
        ASSERT_TRUE(o.exited) << o.describe();
        const std::string& said = c.from_monitor ? o.out : o.err;
        const std::size_t at = said.find(c.opening);
        ASSERT_NE(at, std::string::npos) << said.substr(0, 500);
        const std::size_t line_start = said.rfind('\n', at) == std::string::npos ? 0 : said.rfind('\n', at) + 1;
        const std::string line = said.substr(line_start, said.find('\n', at) - line_start);
        EXPECT_LT(line.size(), 400u) << line.substr(0, 500);
        EXPECT_NE(line.find("TAIL", line.find("'...'")), std::string::npos) << line.substr(0, 500);
        EXPECT_NE(line.find("'...'"), std::string::npos) << line.substr(0, 500);
        EXPECT_NE(line.find("' (" + std::to_string(c.length) + " bytes)"), std::string::npos)
            << line.substr(0, 500);
        if (!c.from_monitor) {
            EXPECT_LT(said.size(), 4000u) << said.substr(0, 500);
        }
    }
}

// ---------------------------------------------------------------- FIFOs
// The reading end of a FIFO, on a thread of its own. It opens at once (a writer's open then
// finds it), reads until the writer closes or `most` bytes have come, and then closes, or
// (`hold`) keeps the FIFO open without reading until it is destroyed. Every wait is short.
class FifoReader {
public:
    FifoReader(const fs::path& path, std::size_t most, bool hold)
        : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), thread_([this, most, hold] {
              char block[1 << 16];
              while (!quit_ && fd_ >= 0) {
                  if (count_ >= most) {
                      if (!hold) break;
                      std::this_thread::sleep_for(std::chrono::milliseconds(5));
                      continue;
                  }
                  pollfd ready{fd_, POLLIN, 0};
                  if (poll(&ready, 1, 20) <= 0) continue;
                  const ssize_t got = read(fd_, block, std::min(sizeof block, most - count_));
                  if (got == 0) break;  // the writer closed it
                  if (got < 0) continue;
                  text_.append(block, std::size_t(got));
                  count_ += std::size_t(got);
              }
              if (fd_ >= 0) close(fd_);
              done_ = true;
          }) {}
    ~FifoReader() {
        quit_ = true;
        thread_.join();
    }
    bool opened() const { return fd_ >= 0; }
    // Until at least `bytes` were read (true), or `seconds` passed.
    bool wait_for(std::size_t bytes, double seconds) const {
        for (int i = 0; i < seconds * 200 && count_ < bytes; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return count_ >= bytes;
    }
    // All that was read, once the writer has closed (the thread's end); "" if it has not in
    // `seconds`.
    std::string text(double seconds) {
        for (int i = 0; i < seconds * 200 && !done_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done_ ? text_ : "";
    }

private:
    const int fd_;
    std::atomic<bool> quit_{false}, done_{false};
    std::atomic<std::size_t> count_{0};
    std::string text_;  // the thread's until done_
    std::thread thread_;
};

// Entries a failed or stopped write may have left in `folder`: hidden temporary files.
std::vector<std::string> temporaries_in(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string()[0] == '.') found.push_back(entry.path().filename());
    return found;
}

// A reader that goes away fails the output it read with "Broken pipe", reported at the end
// with status 1; the run and the other outputs go on as without it. (SIGPIPE would end the
// program without a word.) The log's reader goes after 1000 bytes of a trace of more than
// 100 KB, the snapshot's after 100 of its 120 KB, more than the FIFO holds.
TEST(FifoOutput, AReaderThatGoesAwayFailsThatOutputOnly) {
    struct Case {
        std::string option, message;
    };
    const Case cases[] = {{"--log", "korvalt: the log 'fifo' is incomplete: Broken pipe\n"},
                          {"--save-state", "korvalt: cannot write snapshot 'fifo': Broken pipe\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const fs::path folder = fresh_folder("fifo_reader_goes");
        ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
        FifoReader reader(folder / "fifo", c.option == "--log" ? 1000 : 100, false);
        ASSERT_TRUE(reader.opened());
        std::vector<std::string> args = {"--headless", "--demo", "--keys", "{F7}Text{Enter}{F2}x",
                                         "--screenshot", "shot.png", c.option, "fifo"};
        if (c.option != "--log") args.insert(args.end(), {"--log", "z88.log"});
        const Outcome o = run(KORVALT_BINARY, args, folder);
        ASSERT_TRUE(o.exited) << o.describe();
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, c.message);
        EXPECT_GT(fs::file_size(folder / "shot.png"), 0u);
    }
}

// A reader that is there gets the whole file, as a regular file would hold it.
TEST(FifoOutput, AReaderGetsTheWholeFile) {
    const fs::path folder = fresh_folder("fifo_reader_all");
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    const std::vector<std::string> args = {"--headless", "--demo", "--keys", "Text{Enter}",
                                           "--log", "/dev/null", "--save-state"};
    std::vector<std::string> to_file = args, to_fifo = args;
    to_file.push_back("machine.state");
    to_fifo.push_back("fifo");
    const Outcome plain = run(KORVALT_BINARY, to_file, folder);
    ASSERT_EQ(plain.status, 0) << plain.err;
    FifoReader reader(folder / "fifo", std::size_t(-1), false);
    const Outcome o = run(KORVALT_BINARY, to_fifo, folder);
    ASSERT_TRUE(o.exited) << o.describe();
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string bytes = reader.text(10);
    EXPECT_GT(bytes.size(), 100000u);
    EXPECT_TRUE(bytes == read_text(folder / "machine.state")) << "the snapshots differ";
}

// ---------------------------------------------------------------- output files
struct OutputCase {
    std::string name;
    std::string option;   // --screenshot, --speaker-log, --save-state or --screen-text
    std::string path;
    bool needs_mode;
    bool at_start;        // found before the run (a folder that cannot take the file), not at its end
    std::string reason = "";  // at the end: the reason the message gives after the path
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

const OutputCase kOutputCases[] = {
    {"screenshot_folder_missing", "--screenshot", "nowhere/shot.png", false, true},
    {"screenshot_a_folder", "--screenshot", "folder", false, true},
    {"screenshot_under_a_regular_file", "--screenshot", "plain/shot.png", false, true},
    {"screenshot_read_only_folder", "--screenshot", "locked/shot.png", true, true},
    {"screenshot_full_device", "--screenshot", "/dev/full", false, false, "No space left on device"},
    {"screenshot_writes_fail", "--screenshot", "/proc/version", false, true},
    {"speaker_log_folder_missing", "--speaker-log", "nowhere/speaker.txt", false, true},
    {"speaker_log_full_device", "--speaker-log", "/dev/full", false, false, "No space left on device"},
    {"snapshot_folder_missing", "--save-state", "nowhere/machine.state", false, true},
    {"snapshot_full_device", "--save-state", "/dev/full", false, false, "No space left on device"},
    {"screen_text_a_folder", "--screen-text", "folder", false, true},
    {"screen_text_full_device", "--screen-text", "/dev/full", false, false, "No space left on device"},
    {"key_record_full_device", "--record-keys", "/dev/full", false, false, "No space left on device"},
};

class UnwritableOutput : public ::testing::TestWithParam<OutputCase> {};

// Found at start: a bad command line (status 2), nothing run, the log not even made. Found at
// the end: a message naming the file, status 1, and the trace log as complete as in a run
// without it.
TEST_P(UnwritableOutput, StatusOneAndTheLogComplete) {
    const OutputCase& c = GetParam();
    if (c.needs_mode && is_root()) GTEST_SKIP() << "root writes into a folder of mode 555";
    const fs::path folder = fresh_folder("output_" + c.name);
    fs::create_directory(folder / "locked");
    chmod((folder / "locked").c_str(), 0555);
    fs::create_directory(folder / "folder");
    write_bytes(folder / "plain", "x");
    // The beep sounds, so the speaker log has lines to write.
    const std::vector<std::string> traced_run = {"--headless", "--demo", "--keys",
                                                 "{F7}Text{Enter}{F2}x"};
    std::vector<std::string> args = traced_run;
    args.insert(args.end(), {"--log", "z88.log", c.option, c.path});
    const Outcome o = run(KORVALT_BINARY, args, folder);
    chmod((folder / "locked").c_str(), 0755);
    ASSERT_TRUE(o.exited) << o.describe();
    if (c.at_start) {
        EXPECT_EQ(o.status, 2);
        EXPECT_EQ(o.err.rfind("korvalt: " + c.option + ": cannot write '" + c.path + "'", 0), 0u)
            << o.err;
        EXPECT_NE(o.err.find(kUsage), std::string::npos) << o.err;
        EXPECT_FALSE(fs::exists(folder / "z88.log")) << "the log was made";
        return;
    }
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("'" + c.path + "': " + c.reason), std::string::npos) << o.err;

    std::vector<std::string> plain = traced_run;
    plain.insert(plain.end(), {"--log", "plain.log"});
    const Outcome reference = run(KORVALT_BINARY, plain, folder);
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::string log = read_text(folder / "z88.log");
    EXPECT_GT(log.size(), 100000u);
    EXPECT_TRUE(log == read_text(folder / "plain.log")) << "the log differs from a plain run's";
}

INSTANTIATE_TEST_SUITE_P(Output, UnwritableOutput, ::testing::ValuesIn(kOutputCases),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- signals
// A ROM that asks for one key (F7: trace on) and then jumps on the spot for ever.
std::string endless_rom() {
    std::string rom(0x20000, '\0');
    const unsigned char code[] = {0xCD, 0xD2, 0xC4, 0x18, 0xFE};  // call 0xc4d2; jr $
    rom.replace(0, sizeof code, reinterpret_cast<const char*>(code), sizeof code);
    return rom;
}

class StopSignal : public ::testing::TestWithParam<int> {};

// Seconds from `sent_at` (just before the signal went) until the run writes that `sig` stopped
// it, a message it writes once the loop has stopped and the log is complete; at most `limit`.
double seconds_until_stopped(const Process& running, int sig,
                             std::chrono::steady_clock::time_point sent_at, double limit) {
    const std::string stopped = "stopped by signal " + std::to_string(sig);
    double seconds = 0;
    while (error_so_far(running).find(stopped) == std::string::npos && seconds < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent_at).count();
    }
    return seconds;
}

// SIGINT, SIGTERM or SIGHUP mid-run: the loop stops at its next host check, the log is written out to
// its last line, and the status is 128 + the signal.
TEST_P(StopSignal, LogFlushedAndStatusNamesTheSignal) {
    const int sig = GetParam();
    const fs::path folder = fresh_folder("signal_" + std::to_string(sig));
    write_bytes(folder / "endless.rom", endless_rom());
    const fs::path log = folder / "z88.log";
    ProcessCommand command;
    command.argv = {KORVALT_BINARY, "--headless", "--rom", "endless.rom", "--bank2", "endless.rom",
                    "--keys", "{F7}", "--log", "z88.log", "--screenshot", "shot.png"};
    command.folder = folder.string();
    command.timeout_seconds = 60;
    Process running = start_process(command);
    ASSERT_GT(running.pid, 0) << running.error;
    // Once the first block of the trace has reached the file, the loop is certainly running.
    for (int i = 0; i < 10000; ++i) {
        std::error_code error;
        if (fs::exists(log) && fs::file_size(log, error) > 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool sent = kill(running.pid, sig) == 0;
    const Outcome o = wait_process(running);
    ASSERT_TRUE(sent);
    ASSERT_TRUE(o.exited) << o.describe();
    EXPECT_EQ(o.status, 128 + sig);
    EXPECT_NE(o.err.find("stopped by signal " + std::to_string(sig)), std::string::npos) << o.err;
    EXPECT_GT(fs::file_size(folder / "shot.png"), 0u);

    // Every line is there, numbered 1 to the last, and the last one is whole.
    const std::string text = read_text(log);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::istringstream in(text);
    std::string line;
    unsigned long expected = 0, mismatches = 0;
    while (std::getline(in, line)) {
        ++expected;
        if (std::stoul(line) != expected) ++mismatches;
        if (line.find("\tjr\t0003h") == std::string::npos) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
    // The loop stopped between two passes, at a host check (every 16384 passes here; the trace
    // is on from the first pass after the key wait): every line is an instruction that ran.
    EXPECT_GT(expected, 0u);
    EXPECT_EQ(expected % 16384, 0u) << expected << " lines";
}

// The machine stops within a fraction of a second whatever it runs: here LDIR with BC = 0, 65536
// rounds in one instruction, over and over. Its rounds count toward the loop's host checks, so
// the stop does not wait for the next redraw (100000 such passes: 16 s and more).
TEST_P(StopSignal, StopsAtOnceWhileBlockInstructionsRun) {
    const int sig = GetParam();
    const fs::path folder = fresh_folder("signal_block_" + std::to_string(sig));
    std::string rom(0x20000, '\0');
    const unsigned char code[] = {0xED, 0xB0, 0x18, 0xFC};  // ldir; jr back to it
    rom.replace(0, sizeof code, reinterpret_cast<const char*>(code), sizeof code);
    write_bytes(folder / "ldir.rom", rom);
    ProcessCommand command;
    command.argv = {KORVALT_BINARY, "--headless", "--rom", "ldir.rom", "--bank2", "ldir.rom",
                    "--log", "z88.log"};
    command.folder = folder.string();
    command.timeout_seconds = 60;
    Process running = start_process(command);
    ASSERT_GT(running.pid, 0) << running.error;
    wait_until_caught(running.pid, sig);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // Timed to the message the run writes once the loop has stopped and the log is complete,
    // not to the exit (a sanitizer build spends its own time there).
    const auto sent_at = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(running.pid, sig), 0);
    const double seconds = seconds_until_stopped(running, sig, sent_at, 30);
    const Outcome o = wait_process(running, 30);
    ASSERT_TRUE(o.exited) << o.describe();
    EXPECT_EQ(o.status, 128 + sig);
    // The loop looks every 16384 rounds, a fraction of a millisecond. The bound is far above
    // that, so a loaded machine and the sanitizer build stay under it, and far below the 16 s
    // and more of a stop that waits for the next redraw.
    EXPECT_LT(seconds, 2.0) << "the stop took " << seconds << " s";
}

// A stop does not wait for a long key script to be typed at the key wait: the machine here
// does nothing but ask for keys, two files of a million each (some seconds of typing).
TEST_P(StopSignal, LongKeyScriptsAtTheKeyWaitDoNotDelayIt) {
    const int sig = GetParam();
    const fs::path folder = fresh_folder("signal_keys_" + std::to_string(sig));
    std::string rom(0x20000, '\0');
    const unsigned char code[] = {0xCD, 0xD2, 0xC4, 0x18, 0xFB};  // call 0xc4d2; jr back
    rom.replace(0, sizeof code, reinterpret_cast<const char*>(code), sizeof code);
    write_bytes(folder / "wait.rom", rom);
    write_bytes(folder / "keys.txt", std::string(1 << 20, 'a'));
    ProcessCommand command;
    command.argv = {KORVALT_BINARY, "--headless", "--rom", "wait.rom", "--bank2", "wait.rom",
                    "--log", "z88.log", "--keys-file", "keys.txt", "--keys-file", "keys.txt"};
    command.folder = folder.string();
    command.timeout_seconds = 120;
    Process running = start_process(command);
    ASSERT_GT(running.pid, 0) << running.error;
    wait_until_caught(running.pid, sig);
    // Once the log exists the machine has started: from then on it only takes keys.
    for (int i = 0; i < 10000 && !fs::exists(folder / "z88.log"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    const auto sent_at = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(running.pid, sig), 0);
    const double seconds = seconds_until_stopped(running, sig, sent_at, 60);
    const Outcome o = wait_process(running, 60);
    ASSERT_TRUE(o.exited) << o.describe();
    EXPECT_EQ(o.status, 128 + sig);
    // Typing the two files takes some seconds; a stop that waits for them misses the bound.
    EXPECT_LT(seconds, 2.0) << "the stop took " << seconds << " s";
}

// A signal during start-up ends the program at once with its status: here the log is a FIFO
// nobody reads, whose opening waits for good.
TEST_P(StopSignal, DuringStartUpEndsTheProgramAtOnce) {
    const int sig = GetParam();
    // What start-up may wait on: a FIFO log for its reader, the classic Z88.rom a FIFO for its
    // writer.
    struct Wait {
        const char* what;
        const char* fifo;
        std::vector<std::string> options;
    };
    const Wait waits[] = {{"log", "fifo.log", {"--demo", "--log", "fifo.log"}},
                          {"classic image", "Z88.rom", {"--max-passes", "1000", "--log", "/dev/null"}}};
    for (const Wait& wait : waits) {
        SCOPED_TRACE(wait.what);
        const fs::path folder = fresh_folder("signal_start_" + std::to_string(sig));
        ASSERT_EQ(mkfifo((folder / wait.fifo).c_str(), 0600), 0);
        ProcessCommand command;
        command.argv = {KORVALT_BINARY, "--headless"};
        command.argv.insert(command.argv.end(), wait.options.begin(), wait.options.end());
        command.folder = folder.string();
        command.timeout_seconds = 60;
        Process running = start_process(command);
        ASSERT_GT(running.pid, 0) << running.error;
        wait_until_caught(running.pid, sig);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        ASSERT_EQ(kill(running.pid, sig), 0);
        const Outcome o = wait_process(running, 10);
        ASSERT_TRUE(o.exited) << o.describe();
        EXPECT_EQ(o.status, 128 + sig);
        EXPECT_NE(o.err.find("stopped by signal " + std::to_string(sig)), std::string::npos) << o.err;
    }
}

// An output that is a FIFO nobody opens waits for its reader at the end of the run; a signal then
// ends the wait within a fraction of a second. The outputs still due are written whole, no
// temporary file is left behind, and the status is the signal's. Each output in turn is the
// FIFO, the others regular files; the signal comes once the outputs before it are written.
TEST_P(StopSignal, AFifoOutputNobodyReadsGivesWayAndTheOthersAreWritten) {
    const int sig = GetParam();
    struct Output {
        std::string option, file, what;
    };
    // In the order the run writes them.
    const Output outputs[] = {{"--save-state", "machine.state", "snapshot"},
                              {"--speaker-log", "speaker.txt", "speaker log"},
                              {"--record-keys", "keys.txt", "key record"},
                              {"--screen-text", "screen.txt", "screen text"},
                              {"--screenshot", "shot.png", "screenshot"}};
    for (const Output& fifo : outputs) {
        SCOPED_TRACE(fifo.option);
        const fs::path folder = fresh_folder("signal_fifo_" + std::to_string(sig));
        ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
        ProcessCommand command;
        command.argv = {KORVALT_BINARY, "--headless", "--demo", "--keys", "Hi{F2}", "--log", "z88.log"};
        for (const Output& output : outputs)
            command.argv.insert(command.argv.end(),
                                {output.option, &output == &fifo ? "fifo" : output.file});
        command.folder = folder.string();
        command.timeout_seconds = 60;
        Process running = start_process(command);
        ASSERT_GT(running.pid, 0) << running.error;
        wait_until_caught(running.pid, sig);
        // The output before the FIFO is written: the run waits for the FIFO's reader now.
        if (&fifo != &outputs[0]) {
            const fs::path before = folder / (&fifo - 1)->file;
            for (int i = 0; i < 10000 && !fs::exists(before); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

        ASSERT_EQ(kill(running.pid, sig), 0);
        const Outcome o = wait_process(running, 10);
        ASSERT_TRUE(o.exited) << o.describe();
        EXPECT_EQ(o.status, 128 + sig);
        EXPECT_NE(o.err.find("korvalt: cannot write " + fifo.what +
                             " 'fifo': stopped while waiting for the other end\n"),
                  std::string::npos) << o.err;
        EXPECT_NE(o.err.find("stopped by signal " + std::to_string(sig)), std::string::npos) << o.err;
        for (const Output& output : outputs)
            if (&output != &fifo) {
                EXPECT_TRUE(fs::exists(folder / output.file)) << output.file;
            }
        EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{});
        EXPECT_EQ(read_text(folder / "z88.log"), "");  // the trace was never on; the log is whole
    }
}

// A log whose reader stops reading mid-run holds the run only until a signal: the log gives
// up soon after it (and says so at the end), the outputs are written, the status is the
// signal's.
TEST_P(StopSignal, ALogWhoseReaderStopsReadingGivesWay) {
    const int sig = GetParam();
    const fs::path folder = fresh_folder("signal_log_stalls_" + std::to_string(sig));
    write_bytes(folder / "endless.rom", endless_rom());
    ASSERT_EQ(mkfifo((folder / "fifo.log").c_str(), 0600), 0);
    FifoReader reader(folder / "fifo.log", 300000, true);
    ASSERT_TRUE(reader.opened());
    ProcessCommand command;
    command.argv = {KORVALT_BINARY, "--headless", "--rom", "endless.rom", "--bank2", "endless.rom",
                    "--keys", "{F7}", "--log", "fifo.log", "--screenshot", "shot.png"};
    command.folder = folder.string();
    command.timeout_seconds = 60;
    Process running = start_process(command);
    ASSERT_GT(running.pid, 0) << running.error;
    wait_until_caught(running.pid, sig);
    // Read its share; from then on the FIFO fills and the trace's write waits.
    ASSERT_TRUE(reader.wait_for(300000, 30));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    ASSERT_EQ(kill(running.pid, sig), 0);
    const Outcome o = wait_process(running, 10);
    ASSERT_TRUE(o.exited) << o.describe();
    EXPECT_EQ(o.status, 128 + sig);
    EXPECT_NE(o.err.find("stopped by signal " + std::to_string(sig)), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("korvalt: the log 'fifo.log' is incomplete: stopped while waiting for "
                         "the other end\n"),
              std::string::npos) << o.err;
    EXPECT_GT(fs::file_size(folder / "shot.png"), 0u);
}

// A log whose reader keeps reading is complete after a signal, as a log file is: every line
// numbered in order, the last one whole.
TEST_P(StopSignal, ALogWithItsReaderIsCompleteAfterIt) {
    const int sig = GetParam();
    const fs::path folder = fresh_folder("signal_log_read_" + std::to_string(sig));
    write_bytes(folder / "endless.rom", endless_rom());
    ASSERT_EQ(mkfifo((folder / "fifo.log").c_str(), 0600), 0);
    FifoReader reader(folder / "fifo.log", std::size_t(-1), false);
    ProcessCommand command;
    command.argv = {KORVALT_BINARY, "--headless", "--rom", "endless.rom", "--bank2", "endless.rom",
                    "--keys", "{F7}", "--log", "fifo.log"};
    command.folder = folder.string();
    command.timeout_seconds = 60;
    Process running = start_process(command);
    ASSERT_GT(running.pid, 0) << running.error;
    wait_until_caught(running.pid, sig);
    ASSERT_TRUE(reader.wait_for(1 << 20, 30));
    ASSERT_EQ(kill(running.pid, sig), 0);
    const Outcome o = wait_process(running, 30);
    ASSERT_TRUE(o.exited) << o.describe();
    EXPECT_EQ(o.status, 128 + sig);
    EXPECT_EQ(o.err, "korvalt: stopped by signal " + std::to_string(sig) + "\n");
    const std::string text = reader.text(10);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::istringstream in(text);
    std::string line;
    unsigned long expected = 0, mismatches = 0;
    while (std::getline(in, line))
        if (std::stoul(line) != ++expected) ++mismatches;
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(expected % 16384, 0u) << expected << " lines";
}

// SIGHUP (the terminal closed) ends a run as SIGTERM does.
INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) {
                             return std::string(info.param == SIGINT    ? "SIGINT"
                                                : info.param == SIGTERM ? "SIGTERM"
                                                                        : "SIGHUP");
                         });

}  // namespace
