// fuzz_command_line.cpp: any command line and any key script through the whole program.
//
// Input: text, one command-line argument a line. A line "%%" ends the arguments; the bytes
// after it become the file keys.txt, for --keys-file. The program runs headless with a pass
// bound in a folder of its own, which holds fresh files for every run:
//
//   Z88.rom, bank2.z88   the demo system (found without --rom and --bank2)
//   empty, one, short, big   0 bytes, 1 byte, 20000 bytes and 200 KB of it
//   dir/                 a folder
//   keys.txt             the key file of the input
//   korvalt/             made by --log-in-state-folder ($XDG_STATE_HOME is the folder)
//
// So that a run cannot reach outside that folder or run for ever, arguments are tamed before
// the program sees them: a path that leaves the folder has its slashes made underscores,
// unless it is one of a few fixed system paths (/dev/null, /dev/full, /proc/version, /sys/x,
// /nonexistent/x); a number of passes above the bound is cut to the bound. Every argument is
// otherwise handed over as written, abbreviated options and "--opt=value" forms included.
// The standard input is empty, so the monitor (--monitor, or a --break that is reached) reads
// the end of its commands and quits at once, as it would in a terminal only when told to.
#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "state.h"

#ifdef KORVALT_HAVE_DEMO
#include "demo_images.h"
#endif

namespace {

namespace fs = std::filesystem;

constexpr const char* kPassBound = "200000";
constexpr uint64_t kPassBoundValue = 200000;

fs::path work_folder;
uint64_t total_runs = 0;
uint64_t total_passes = 0;

void report_totals() {
    // Also to a file, for a fuzzer that was told to close the standard error stream.
    const char* totals = std::getenv("KORVALT_FUZZ_TOTALS");
    std::FILE* file = totals ? std::fopen(totals, "a") : nullptr;
    for (std::FILE* out : {stderr, file}) {
        if (out == nullptr) continue;
        std::fprintf(out,
                     "fuzz_command_line: %" PRIu64 " runs, %" PRIu64 " instructions executed\n",
                     total_runs, total_passes);
    }
    if (file) std::fclose(file);
    std::error_code error;
    if (!work_folder.empty()) fs::remove_all(work_folder, error);
}

constexpr std::string_view kSystemPaths[] = {
    "/dev/null", "/dev/full", "/proc/version", "/sys/z88.log", "/nonexistent/z88.log", "/",
};

bool is_system_path(std::string_view path) {
    for (std::string_view p : kSystemPaths)
        if (path == p) return true;
    return false;
}

// A path that stays inside the work folder: relative, with no ".." step.
bool stays_inside(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    std::size_t from = 0;
    while (from <= path.size()) {
        std::size_t slash = path.find('/', from);
        if (slash == std::string_view::npos) slash = path.size();
        if (path.substr(from, slash - from) == "..") return false;
        from = slash + 1;
    }
    return true;
}

std::string tame_value(const std::string& text) {
    if (text.find('/') == std::string::npos || is_system_path(text) || stays_inside(text))
        return text;
    std::string tamed = text;
    for (char& c : tamed)
        if (c == '/') c = '_';
    return tamed;
}

// An argument is read both ways getopt may read it: "--opt=value" carries a value, and any
// argument may be the value of the option before it.
std::string tame_path(const std::string& text) {
    const std::size_t equals = text.find('=');
    if (text.rfind("--", 0) == 0 && equals != std::string::npos)
        return tame_value(text.substr(0, equals + 1) + tame_value(text.substr(equals + 1)));
    return tame_value(text);
}

// "--m", "--ma", ... "--max-passes": what getopt takes for --max-passes.
bool names_max_passes(std::string_view arg) {
    if (arg.rfind("--", 0) != 0) return false;
    std::string_view name = arg.substr(2);
    name = name.substr(0, name.find('='));
    return !name.empty() && std::string_view("max-passes").rfind(name, 0) == 0;
}

std::string cap_passes(const std::string& value) {
    if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return value;
    const std::size_t digits = value.find_first_not_of('0');
    if (digits == std::string::npos) return value;  // zero
    const std::string significant = value.substr(digits);
    if (significant.size() > 6 || std::strtoull(significant.c_str(), nullptr, 10) > kPassBoundValue)
        return kPassBound;
    return value;
}

bool is_fixture(std::string_view name) {
    for (std::string_view f : {"Z88.rom", "bank2.z88", "empty", "one", "short", "big", "keys.txt",
                               "dir"})
        if (name == f) return true;
    return false;
}

void write_file(const fs::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The folder's files as every run first finds them.
void fresh_folder(std::string_view key_file) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(work_folder, error))
        fs::remove_all(entry.path(), error);
    static std::vector<uint8_t> rom(0x20000, 0), bank2(0x20000, 0), big(200 * 1024, 0x3C);
#ifdef KORVALT_HAVE_DEMO
    std::memcpy(rom.data(), korvalt_demo_rom, sizeof korvalt_demo_rom);
    std::memcpy(bank2.data(), korvalt_demo_bank2, sizeof korvalt_demo_bank2);
    std::memcpy(big.data(), korvalt_demo_rom, sizeof korvalt_demo_rom);
#endif
    write_file(work_folder / "Z88.rom", rom.data(), rom.size());
    write_file(work_folder / "bank2.z88", bank2.data(), bank2.size());
    write_file(work_folder / "empty", rom.data(), 0);
    write_file(work_folder / "one", rom.data(), 1);
    write_file(work_folder / "short", rom.data(), 20000);
    write_file(work_folder / "big", big.data(), big.size());
    write_file(work_folder / "keys.txt", key_file.data(), key_file.size());
    fs::create_directory(work_folder / "dir", error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/korvalt-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("fuzz_command_line: work folder");
        std::abort();
    }
    work_folder = folder;
    // --log-in-state-folder makes its folder and log there, not in the home folder.
    setenv("XDG_STATE_HOME", folder, 1);
    // Whatever the fuzzer was started from (a terminal, a pipe that stays open), the monitor
    // must not wait for a command.
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing < 0 || dup2(nothing, STDIN_FILENO) < 0) {
        std::perror("fuzz_command_line: /dev/null as the standard input");
        std::abort();
    }
    close(nothing);
    std::atexit(report_totals);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args = {"korvalt", "--headless", "--max-passes", kPassBound};
    std::string_view key_file;
    std::size_t from = 0;
    while (from < input.size()) {
        std::size_t end = input.find('\n', from);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view line = input.substr(from, end - from);
        if (line == "%%") {
            key_file = end < input.size() ? input.substr(end + 1) : std::string_view();
            break;
        }
        args.emplace_back(line.substr(0, line.find('\0')));  // argv text ends at a NUL
        from = end + 1;
    }
    if (args.size() > 64) return -1;  // not a command line anyone types; keep runs short

    for (std::size_t i = 4; i < args.size(); ++i) {
        args[i] = tame_path(args[i]);
        if (!names_max_passes(args[i])) continue;
        const std::size_t equals = args[i].find('=');
        if (equals != std::string::npos)
            args[i] = args[i].substr(0, equals + 1) + cap_passes(args[i].substr(equals + 1));
        else if (i + 1 < args.size())
            args[i + 1] = cap_passes(tame_path(args[i + 1]));
    }

    fresh_folder(key_file);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The program runs in the work folder; the fuzzer's own paths stay as they were.
    const int caller_folder = open(".", O_RDONLY | O_DIRECTORY);
    if (caller_folder < 0 || chdir(work_folder.c_str()) != 0) {
        std::perror("fuzz_command_line: work folder");
        std::abort();
    }
    emu.frame.pass_count = 0;
    // What main() does: the command line, then the run it asks for.
    const CommandLine command_line = parse_command_line(static_cast<int>(args.size()), argv.data());
    const int status = command_line.options ? run(*command_line.options) : command_line.finish();
    if (fchdir(caller_folder) != 0) std::abort();
    close(caller_folder);
    ++total_runs;
    total_passes += emu.frame.pass_count;
    if (status < 0 || status > 2) {
        std::fprintf(stderr, "fuzz_command_line: exit status %d without a signal\n", status);
        std::abort();
    }
    if (status == 2) {  // a bad command line: nothing may have started, nothing been written
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(work_folder, error)) {
            if (!is_fixture(entry.path().filename().string())) {
                std::fprintf(stderr, "fuzz_command_line: %s written after a bad command line\n",
                             entry.path().c_str());
                std::abort();
            }
        }
    }
    if (emu.frame.pass_count > kPassBoundValue) {
        std::fprintf(stderr, "fuzz_command_line: ran past --max-passes\n");
        std::abort();
    }
    return 0;
}
