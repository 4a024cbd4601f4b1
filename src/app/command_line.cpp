// command_line.cpp: reading the options, with the help text and the messages for bad ones.
#include "app/command_line.h"

#include <getopt.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "files/whole_file.h"
#include "quoted.h"
#include "monitor/monitor.h"
#include "monitor/session.h"
#include "version.h"

#ifdef KORVALT_HAVE_DEMO
#include "demo_images.h"
#endif

namespace {

const char kUsage[] =
    "usage: korvalt [--rom FILE] [--bank2 FILE] [--log FILE] [--demo]\n"
    "               [--headless] [--keys TEXT] [--keys-file FILE] [--screenshot FILE.png]\n"
    "               [--max-passes N] [--scale N] [--speaker-log FILE]\n"
    "               [--save-state FILE] [--load-state FILE] [--log-append]\n"
    "               [--screen-text FILE] [--record-keys FILE] [--speed X] [--monitor]\n"
    "               [--break ADDR] [--symbols FILE] [--rewind] [--rewind-mb N]\n"
    "               [--log-in-state-folder] [--dap] [-h | --help] [-V | --version]\n";

const char kHelp[] =
    "Korvalt runs the Z88 portable computer's system images: Z88.rom and bank2.z88.\n"
    "\n"
    "Options:\n"
    "  --rom FILE           the ROM image (default Z88.rom in the current directory)\n"
    "  --bank2 FILE         the second image (default bank2.z88)\n"
    "  --log FILE           the trace log (default z88.log); emptied at start\n"
    "  --log-in-state-folder\n"
    "                       the trace log is z88.log in $XDG_STATE_HOME/korvalt/ (by default\n"
    "                       ~/.local/state/korvalt/, made when missing), not in the current\n"
    "                       folder: the desktop entries run the program so\n"
    "  --demo               run the demo system built into the program instead of the files\n"
    "  --headless           no window: the screen is kept in memory, keys come from --keys\n"
    "  --keys TEXT          keys to type, e.g. 'Hello{Enter}{F5}'; names in braces: {Enter}\n"
    "                       {Tab} {Esc} {Backspace} {F1}..{F10} {Up} {Down} {Left} {Right}\n"
    "                       {Home} {End} {PgUp} {PgDn} {Ins} {Del}, {Shift+F1}, {Ctrl+F1},\n"
    "                       {Alt+F1} (to F10), {Ctrl+A}..{Ctrl+Z}, {Ctrl+Left} {Ctrl+Right}\n"
    "                       {Ctrl+Home} {Ctrl+End} {Ctrl+PgUp} {Ctrl+PgDn}; {{ is a brace;\n"
    "                       {After N} types the next key N passes later, while the machine runs\n"
    "  --keys-file FILE     the same, read from a file\n"
    "  --screenshot FILE    write the screen as PNG when the run ends\n"
    "  --max-passes N       end the run after N executed instructions\n"
    "  --scale N            window size: 640 x 480 times N (default 2), at most what fits\n"
    "                       the display\n"
    "  --speaker-log FILE   write every change of the speaker, with its pass number\n"
    "  --save-state FILE    write the whole machine to FILE when the run ends\n"
    "  --load-state FILE    start from a machine saved with --save-state instead of the images\n"
    "  --log-append         write on at the end of the log instead of emptying it\n"
    "  --screen-text FILE   write the machine's screen as UTF-8 text when the run ends\n"
    "  --record-keys FILE   write every key the machine took as a key script: with the same\n"
    "                       images, --headless --keys-file FILE replays the run exactly\n"
    "  --speed X            X times the machine's own speed (1, 2, 0.5, ...) or max, as fast as\n"
    "                       the host can; default 1 in the window, max headless\n"
    "  --monitor            stop before the first instruction at the monitor's prompt\n"
    "                       (commands from standard input; 'help' lists them)\n"
    "  --break ADDR         a breakpoint (repeatable); the first stop enters the monitor\n"
    "  --symbols FILE       labels for the monitor: z80asm --label files or ADDRESS NAME\n"
    "                       lines (repeatable)\n"
    "  --rewind             run under the monitor without stopping first: Ctrl+C or Pause\n"
    "                       breaks in, and the run so far can be gone back through\n"
    "  --rewind-mb N        memory for the recorded run the monitor goes back through\n"
    "                       (default 256; 0: not recorded)\n"
    "  --dap                a debug adapter for editors (the Debug Adapter Protocol on\n"
    "                       standard input and output): the editor's launch names the images\n"
    "  -h, --help           this text\n"
    "  -V, --version        the program's name and version\n";

// The keys, as lists: those the machine takes, and the window's own.
const char kKeys[] =
    "Keys the machine takes (typed, or named in braces in a key script):\n"
    "  F1 F2 F3 F4 F5       the machine's <>, [], Index, Menu and Help\n"
    "  cursor keys, Ins, Del, Enter, Tab, letters, digits, signs\n"
    "                       the machine's own\n"
    "  F7, F8               switch the trace on, off\n"
    "  End                  quit; while tracing, q quits too\n"
    "\n"
    "Keys of the window, which never reach the machine:\n"
    "  Pause                pause and go on; with --monitor, break into the monitor\n"
    "  F11                  full screen, and back\n"
    "  F12                  a screenshot korvalt-NNNN.png in the current folder\n"
    "  Ctrl+F5              a snapshot korvalt-NNNN.state in the current folder\n"
    "\n"
    "With --monitor, Ctrl+C breaks into the monitor; a second within a second ends the run.\n";

const char kExitStatus[] =
    "  0                    a normal end\n"
    "  1                    a failure: the graphics, an output not written, the log incomplete\n"
    "  2                    a bad command line, an image or a snapshot that cannot be read\n"
    "  129, 130, 143        ended by SIGHUP, SIGINT, SIGTERM\n";

// An empty options member tells the caller there is nothing to run, only text to print and a
// status to return. Status 0 serves --help and --version, 2 the errors.
CommandLine answer(int status, std::string text) { return {std::nullopt, status, std::move(text)}; }

// kUsage ends in its own newline, so none is added after it.
CommandLine usage_error(const std::string& message) {
    return answer(2, "korvalt: " + message + "\n" + kUsage);
}

// A file the run reads or writes, with the option that names it.
struct NamedFile {
    // Spelled exactly as on the command line, dashes included: check_files and the save_refusal
    // function compare it with literals such as "--log" and "--load-state" to find the exceptions,
    // besides printing it in messages.
    std::string option;
    std::string path;
    // True for a file the run writes. Only such an entry is compared with the entries before it
    // and tested for being writable.
    bool output;
};

// Whether two paths are one file: the same device and inode through any path or link when the
// file exists, the same place in the file system when it does not yet. Devices and FIFOs
// (/dev/null twice) are never one file here: writing to them destroys nothing.
bool same_file(const std::string& a, const std::string& b) {
    // stat follows symbolic links, so a link and its target give the same device and inode and
    // count as one file.
    struct stat first {}, second {};
    const bool first_exists = stat(a.c_str(), &first) == 0;
    const bool second_exists = stat(b.c_str(), &second) == 0;
    if (first_exists != second_exists) return false;
    // Testing the type of the first is enough: when device and inode agree, both names lead to the
    // same object and so to the same type.
    if (first_exists)
        return S_ISREG(first.st_mode) && first.st_dev == second.st_dev &&
               first.st_ino == second.st_ino;
    // Neither exists yet: compare where they would be made. A path that has no place (an empty
    // name) is no other file's.
    const auto place = [](const std::string& path, std::filesystem::path& where) {
        // The error_code overloads report a failure here instead of throwing. The path is made
        // absolute first, then its existing part is resolved and the rest tidied by name alone, so
        // "a.png" and "./a.png" give one place even before the file is made.
        std::error_code error;
        const std::filesystem::path whole = std::filesystem::absolute(path, error);
        if (error) return false;
        where = std::filesystem::weakly_canonical(whole, error);
        return !error;
    };
    std::filesystem::path place_a, place_b;
    return place(a, place_a) && place(b, place_b) && place_a == place_b;
}

// No output may be an input (an image, a key file, a symbol file) or another output, and the
// screenshot and the speaker log must be writable where they are to go: found now, before
// anything is opened for writing, not at the end of a long run. "" when all is well.
std::string check_files(const std::vector<NamedFile>& files) {
    // Each output is compared only with the entries before it, so the caller must list all inputs
    // ahead of the outputs. With rom, bank2, log, screenshot at 0 to 3, the log is held against 0
    // and 1, the screenshot against 0, 1 and 2. Two inputs may be the same file, as reading harms
    // neither.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!files[i].output) continue;
        for (std::size_t j = 0; j < i; ++j) {
            // A session kept in one file: the snapshot is read whole before the run, and the
            // new one replaces it only at the end.
            if (files[i].option == "--save-state" && files[j].option == "--load-state") continue;
            if (same_file(files[i].path, files[j].path))
                return files[i].option + " " + quoted_name(files[i].path) + " is the same file as " +
                       files[j].option + " " + quoted_name(files[j].path) +
                       ": it would be written over";
        }
    }
    // Reached only when no two files clash. The log is left out of this test, so a log path that
    // cannot be opened is not reported here.
    for (const NamedFile& file : files) {
        std::string reason;
        if (file.output && file.option != "--log" && !can_write_whole_file(file.path, reason))
            return file.option + ": cannot write " + quoted_name(file.path) + ": " + reason;
    }
    return {};
}

// An image file read now, so that one that cannot be read is refused before anything starts.
// A file named with its option is refused whenever it cannot be read. The classic file (no
// option given) is left to start-up, which says so in its own words and runs on zeros, unless
// nothing could ever end that run (`endless`): a ROM of zeros runs NOPs for ever, and headless
// with no pass bound and no monitor, no key or window can stop it. (A missing bank2 leaves a
// ROM that may well end its run.) "" when all is well; `image` then holds the bytes read, at
// most one image's worth.
std::string read_image(ImageSource& image, const char* option, bool named, bool endless,
                       std::shared_ptr<const std::string>& kept) {
    std::string bytes, reason;
    if (read_file_start(image.path, kImageSize, bytes, reason)) {
        kept = std::make_shared<const std::string>(std::move(bytes));
        image.data = reinterpret_cast<const unsigned char*>(kept->data());
        image.size = kept->size();
        if (named) image.option = option;
        return {};
    }
    if (named) return std::string(option) + ": cannot read " + quoted_name(image.path) + ": " + reason;
    if (endless)
        return std::string(option) + ": cannot read the default image " + quoted_name(image.path) +
               ": " + reason + "; headless, a run on zeros would never end: name the image with " +
               option + " or give --max-passes";
    return {};
}

// --speed: "max" (0), or a decimal number from 0.01 to 1000.
bool parse_speed(const char* text, double& speed) {
    // 0 lies outside the numeric range accepted below, so it can stand for "max" without being
    // mistaken for a typed speed.
    if (std::string(text) == "max") {
        speed = 0;
        return true;
    }
    // A digit must come first. That turns away the empty string, signs, leading blanks, "inf" and
    // "nan", which strtod would otherwise take or skip; it also means ".5" must be written "0.5".
    if (*text < '0' || *text > '9') return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // make a good number fail.
    errno = 0;
    const double value = std::strtod(text, &end);
    // Text left after the number is an error: "2x" stops at the x. An exponent is part of the
    // number, so "1e3" is read as 1000 and just fits.
    if (errno != 0 || *end != '\0' || !(value >= 0.01 && value <= 1000)) return false;
    speed = value;
    return true;
}

// --log-in-state-folder: the program's folder of $XDG_STATE_HOME (an absolute path; anything
// else is ignored, as the XDG base directories say), else of ~/.local/state. False and the
// reason when neither names a folder.
bool state_folder(std::filesystem::path& folder, std::string& error) {
    const char* state_home = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    if (state_home != nullptr && state_home[0] == '/')
        folder = std::filesystem::path(state_home) / "korvalt";
    else if (home != nullptr && home[0] == '/')
        folder = std::filesystem::path(home) / ".local" / "state" / "korvalt";
    else {
        error = "neither XDG_STATE_HOME nor HOME names a folder";
        return false;
    }
    return true;
}

// The state folder made when missing (new folders private to the user), so that the log can
// be opened there; done last of all, once the command line is known to be good, so that a bad
// one makes nothing.
bool make_state_folder(const std::filesystem::path& folder, std::string& error) {
    std::filesystem::path made;
    for (const std::filesystem::path& step : folder) {
        made /= step;
        if (mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + quoted_name(made.string()) + ": " +
                    std::strerror(errno);
            return false;
        }
    }
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        error = quoted_name(folder.string()) + " is not a folder";
        return false;
    }
    return true;
}

// Reads a whole decimal number that fits 64 bits, leaving value untouched on failure. The digit
// test matters because strtoull accepts a minus sign and wraps: "-1" would become
// 18446744073709551615. A number too large sets errno to ERANGE and is refused. Zero passes; a
// caller that cannot use it must test for it.
bool parse_count(const char* text, uint64_t& value) {
    if (text == nullptr || *text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0') return false;
    value = n;
    return true;
}

}  // namespace

std::string help_text() {
    return std::string(kUsage) + "\n" + kHelp + "\n" + kKeys + "\nExit status:\n" + kExitStatus;
}

// help2man's reading: "Usage:" on one line for the synopsis, "*Name*" lines for the sections
// it has no heading of its own for, and the monitor's commands from its own help table.
std::string manual_page_text() {
    std::string usage = "Usage:";
    bool blank = false;  // the usage's lines joined, each line's indent one blank
    for (const char* c = kUsage + sizeof "usage:" - 1; *c != '\0'; ++c) {
        const bool space = *c == ' ' || *c == '\n';
        if (!space && blank) usage += ' ';
        if (!space) usage += *c;
        blank = space;
    }
    usage += '\n';
    std::string commands;
    monitor_command("help", commands);
    return usage + "\n" + kHelp + "\n*Keys*\n" + kKeys + "\n*Monitor commands*\n" +
           "With --monitor (or at the first --break), commands are read at the korvalt> prompt:\n" +
           commands + "\n*Exit status*\n" + kExitStatus;
}

// A status of 0 sends the text to standard output, so --help can be piped; errors go to standard
// error. The status is returned for use as the exit status.
int CommandLine::finish() const {
    std::fputs(text.c_str(), status == 0 ? stdout : stderr);
    return status;
}

CommandLine parse_command_line(int argc, char** argv) {
    enum : int {
        kRom = 256, kBank2, kLog, kDemo, kHeadless, kKeys, kKeysFile, kScreenshot, kMaxPasses,
        kScale, kSpeakerLog, kSaveState, kLoadState, kLogAppend, kScreenText, kRecordKeys,
        kSpeed, kMonitor, kBreak, kSymbols, kLogInStateFolder, kRewind, kRewindMb, kDap, kHelpOption = 'h',
        kVersion = 'V'
    };
    static const option long_options[] = {
        {"rom", required_argument, nullptr, kRom},
        {"bank2", required_argument, nullptr, kBank2},
        {"log", required_argument, nullptr, kLog},
        {"demo", no_argument, nullptr, kDemo},
        {"headless", no_argument, nullptr, kHeadless},
        {"keys", required_argument, nullptr, kKeys},
        {"keys-file", required_argument, nullptr, kKeysFile},
        {"screenshot", required_argument, nullptr, kScreenshot},
        {"max-passes", required_argument, nullptr, kMaxPasses},
        {"scale", required_argument, nullptr, kScale},
        {"speaker-log", required_argument, nullptr, kSpeakerLog},
        {"save-state", required_argument, nullptr, kSaveState},
        {"load-state", required_argument, nullptr, kLoadState},
        {"log-append", no_argument, nullptr, kLogAppend},
        {"screen-text", required_argument, nullptr, kScreenText},
        {"record-keys", required_argument, nullptr, kRecordKeys},
        {"speed", required_argument, nullptr, kSpeed},
        {"monitor", no_argument, nullptr, kMonitor},
        {"break", required_argument, nullptr, kBreak},
        {"symbols", required_argument, nullptr, kSymbols},
        {"log-in-state-folder", no_argument, nullptr, kLogInStateFolder},
        {"rewind", no_argument, nullptr, kRewind},
        {"rewind-mb", required_argument, nullptr, kRewindMb},
        {"dap", no_argument, nullptr, kDap},
        {"help", no_argument, nullptr, kHelpOption},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };

    Options options;
    std::vector<std::string> key_files;
    bool demo = false;
    bool rom_given = false, bank2_given = false;
    std::string load_state;
    bool log_given = false, log_in_state_folder = false;
    std::filesystem::path log_folder;  // --log-in-state-folder's

    opterr = 0;  // our own messages
    optind = 0;  // getopt starts over: every call reads a new command line
    int option;
    while ((option = getopt_long(argc, argv, ":hV", long_options, nullptr)) != -1) {
        std::string error;
        uint64_t scale = 0;
        switch (option) {
        case kRom: options.start.rom.path = optarg; rom_given = true; break;
        case kBank2: options.start.bank2.path = optarg; bank2_given = true; break;
        case kLog: options.start.log_path = optarg; log_given = true; break;
        case kLogInStateFolder: log_in_state_folder = true; break;
        case kDemo: demo = true; break;
        case kHeadless: options.headless = true; break;
        case kKeys:
            if (!parse_key_script(optarg, options.keys, error)) return usage_error("--keys: " + error);
            break;
        case kKeysFile:
            if (!read_key_script_file(optarg, options.keys, error))
                return usage_error("--keys-file: " + error);
            key_files.emplace_back(optarg);
            break;
        case kScreenshot: options.screenshot = optarg; break;
        case kMaxPasses:
            if (!parse_count(optarg, options.max_passes))
                return usage_error("--max-passes: not a number of passes: " + quoted_name(optarg));
            break;
        case kScale:
            if (!parse_count(optarg, scale) || scale < 1 || scale > 16)
                return usage_error("--scale: not a whole number from 1 to 16: " + quoted_name(optarg));
            options.scale = static_cast<int>(scale);
            break;
        case kSpeakerLog: options.speaker_log = optarg; break;
        case kSaveState: options.save_state = optarg; break;
        case kLoadState: load_state = optarg; break;
        case kLogAppend: options.start.log_append = true; break;
        case kScreenText: options.screen_text = optarg; break;
        case kRecordKeys: options.record_keys = optarg; break;
        case kSpeed: {
            double speed = 0;
            if (!parse_speed(optarg, speed))
                return usage_error("--speed: not max or a number from 0.01 to 1000: " +
                                   quoted_name(optarg));
            options.speed = speed;
            break;
        }
        case kMonitor: options.monitor = true; break;
        case kBreak: options.breakpoints.push_back(optarg); break;
        case kSymbols: options.symbol_files.push_back(optarg); break;
        case kRewind: options.rewind = true; break;
        case kDap: options.dap = true; break;
        case kRewindMb:
            if (!parse_count(optarg, options.rewind_mb) || options.rewind_mb > 65536)
                return usage_error("--rewind-mb: not a number of megabytes from 0 to 65536: " +
                                   quoted_name(optarg));
            break;
        case kHelpOption: return answer(0, help_text());
        case kVersion: return answer(0, "Korvalt v" KORVALT_VERSION "\n");
        case ':': return usage_error("option " + quoted_name(argv[optind - 1]) + " needs a value");
        default: return usage_error("unknown option " + quoted_name(argv[optind - 1]));
        }
    }
    if (optind < argc) return usage_error("unexpected argument " + quoted_name(argv[optind]));

    // The adapter's client names the images and the rest in its launch request; the monitor's
    // prompt is the adapter's other front end, not one to have beside it.
    if (options.dap) {
        if (options.monitor) return usage_error("--dap: the editor is the monitor: no --monitor with it");
        if (options.rewind) return usage_error("--dap: the editor breaks in: no --rewind with it");
        if (!options.breakpoints.empty()) return usage_error("--dap: the editor sets the breakpoints: no --break with it");
        if (argc != 2) return usage_error("--dap: the launch request names the images and the rest: no other option with it");
        return {std::move(options), 0, {}};
    }

    if (log_in_state_folder) {
        if (log_given) return usage_error("--log-in-state-folder names the log itself: no --log with it");
        std::string error;
        if (!state_folder(log_folder, error)) return usage_error("--log-in-state-folder: " + error);
        options.start.log_path = (log_folder / "z88.log").string();
    }

    // Symbols first, whatever the order given, so a breakpoint may name one.
    if (options.rewind_mb == 0 && options.rewind)
        return usage_error("--rewind records the run: not with --rewind-mb 0");
    if (options.monitor || options.rewind || !options.breakpoints.empty() || !options.symbol_files.empty()) {
        std::string error;
        if (!monitor_prepare(options.symbol_files, options.breakpoints, error, options.symbol_warnings))
            return usage_error(error);
    }

    if (demo) {
#ifdef KORVALT_HAVE_DEMO
        if (rom_given || bank2_given) return usage_error("--demo runs the built-in images: no --rom or --bank2 with it");
        options.start.rom = {"", korvalt_demo_rom, sizeof korvalt_demo_rom};
        options.start.bank2 = {"", korvalt_demo_bank2, sizeof korvalt_demo_bank2};
#else
        return usage_error("--demo: this build has no demo images");
#endif
    }

    // A snapshot holds its own images (--demo is let through: ./run always gives it). It is
    // read and checked whole here, before anything starts.
    if (!load_state.empty()) {
        if (rom_given || bank2_given)
            return usage_error("--load-state starts from the images in the snapshot: no --rom or --bank2 with it");
        std::string error;
        SnapshotPtr snapshot = snapshot_read_file(load_state, error);
        if (snapshot == nullptr) return answer(2, "korvalt: --load-state: " + error + "\n");
        options.snapshot = std::move(snapshot);
    }

    std::vector<NamedFile> files;
    if (options.snapshot != nullptr) {
        files.push_back({"--load-state", load_state, false});
    } else {
        if (options.start.rom.data == nullptr) files.push_back({"--rom", options.start.rom.path, false});
        if (options.start.bank2.data == nullptr)
            files.push_back({"--bank2", options.start.bank2.path, false});
    }
    for (const std::string& path : key_files) files.push_back({"--keys-file", path, false});
    for (const std::string& path : options.symbol_files) files.push_back({"--symbols", path, false});
    files.push_back({"--log", options.start.log_path, true});
    if (!options.screenshot.empty()) files.push_back({"--screenshot", options.screenshot, true});
    if (!options.speaker_log.empty()) files.push_back({"--speaker-log", options.speaker_log, true});
    if (!options.save_state.empty()) files.push_back({"--save-state", options.save_state, true});
    if (!options.screen_text.empty()) files.push_back({"--screen-text", options.screen_text, true});
    if (!options.record_keys.empty()) files.push_back({"--record-keys", options.record_keys, true});
    if (const std::string error = check_files(files); !error.empty()) return usage_error(error);
    // A log named here is checked as the other outputs are, but for being written in place; the
    // classic run's z88.log is opened as the machine starts, and fails there as it always did.
    if (std::string reason; log_given && !can_write_in_place(options.start.log_path, reason))
        return usage_error("--log: cannot write " + quoted_name(options.start.log_path) + ": " + reason);
    if (options.snapshot == nullptr) {
        const bool endless = options.headless && options.max_passes == kNoPassLimit &&
                             !options.monitor && options.breakpoints.empty();
        if (options.start.rom.data == nullptr) {
            const std::string error =
                read_image(options.start.rom, "--rom", rom_given, endless, options.rom_bytes);
            if (!error.empty()) return usage_error(error);
        }
        if (options.start.bank2.data == nullptr) {
            const std::string error =
                read_image(options.start.bank2, "--bank2", bank2_given, false, options.bank2_bytes);
            if (!error.empty()) return usage_error(error);
        }
    }
    if (std::string error; log_in_state_folder && !make_state_folder(log_folder, error))
        return usage_error("--log-in-state-folder: " + error);
    // The monitor's save is an output too; the snapshot loaded may be written over, as by
    // --save-state.
    monitor.save_refusal = [files](const std::string& path) -> std::string {
        for (const NamedFile& file : files)
            if (file.option != "--load-state" && same_file(path, file.path))
                return quoted_name(path) + " is the same file as " + file.option + " " +
                       quoted_name(file.path) + ": it would be written over";
        return {};
    };
    return {std::move(options), 0, {}};
}
