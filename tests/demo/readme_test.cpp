// readme_test.cpp: the commands README.md shows, read from README.md itself and run as written
// against the build's korvalt and demo images, each checked for what the README says it does.
//
// A command is a line of a code block (a trailing backslash joins the next line, a `# ...`
// after it is a comment), or an inline `code` span that starts korvalt: `./run ...`,
// `build/korvalt...`, `korvalt -...`, `cd ...`, `printf ...`. Every command the README shows is
// either an example below, run and checked, or in the list of commands this test leaves to
// others, with the reason. A README edit that adds, changes or drops a command fails here until
// the table follows; an example whose claim no longer holds fails its case: mend the README.
//
// Each example runs in a scratch folder laid out as the source tree the README speaks from:
// build/korvalt (the build's program), build/demo/ (the demo's images and labels), the demo's
// images also as Z88.rom and bank2.z88 (the classic run's) and as os.rom and b2.z88 (the names
// the README's examples give them), korvalt on the PATH, and `run` standing in for ./run: its
// install and build steps are this build's, its last line, `exec build/korvalt --demo "$@"`,
// is the stand-in. Commands run through /bin/sh with a file size limit and a timeout, and
// without a display: a command that opens the window is checked for getting as far as the
// window (its command line accepted, its images read), since nothing would end it there.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"
#include "support/png_image.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------- README.md, as the user reads it

struct Readme {
    std::vector<std::string> commands;     // in the order shown
    std::vector<std::string> transcript;   // the monitor session's block, line by line
    std::string transcript_command;        // the `printf '...' | ...` span that made it
    std::vector<std::string> synopsis;     // the Usage block (`korvalt [--rom FILE] ...`)
};

std::string trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A code block's line without its `# comment` (a # after a blank, outside quotes).
std::string without_comment(const std::string& line) {
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '#' && i > 0 && (line[i - 1] == ' ' || line[i - 1] == '\t')) {
            return trim(line.substr(0, i));
        }
    }
    return trim(line);
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// An inline span that runs korvalt (a bare `./run` or a file name is no command).
bool is_command_span(const std::string& span) {
    for (const char* prefix : {"./run ", "build/korvalt", "korvalt -", "cd ", "printf "})
        if (starts_with(span, prefix)) return true;
    return false;
}

Readme read_readme() {
    std::istringstream in(read_text_file(KORVALT_README));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    Readme readme;
    bool transcript_next = false;  // the block after the printf span is its session
    std::string prose;             // a paragraph's text, lines joined by blanks
    const auto take_spans = [&] {
        for (std::size_t open = prose.find('`'); open != std::string::npos;) {
            const std::size_t close = prose.find('`', open + 1);
            if (close == std::string::npos) break;
            const std::string span = prose.substr(open + 1, close - open - 1);
            if (is_command_span(span)) {
                readme.commands.push_back(span);
                if (starts_with(span, "printf ")) {
                    readme.transcript_command = span;
                    transcript_next = true;
                }
            }
            open = prose.find('`', close + 1);
        }
        prose.clear();
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!starts_with(lines[i], "```")) {
            if (trim(lines[i]).empty()) take_spans();
            else prose += (prose.empty() ? "" : " ") + lines[i];
            continue;
        }
        take_spans();
        std::vector<std::string> block;
        for (++i; i < lines.size() && !starts_with(lines[i], "```"); ++i) block.push_back(lines[i]);
        if (transcript_next) {
            readme.transcript = block;
            transcript_next = false;
        } else if (!block.empty() && starts_with(block[0], "korvalt [")) {
            readme.synopsis = block;
        } else {
            std::string command;
            for (const std::string& line : block) {
                std::string part = trim(line);
                const bool continued = !part.empty() && part.back() == '\\';
                if (continued) part = trim(part.substr(0, part.size() - 1));
                command += (command.empty() ? "" : " ") + part;
                if (continued) continue;
                command = without_comment(command);
                if (!command.empty()) readme.commands.push_back(command);
                command.clear();
            }
        }
    }
    take_spans();
    return readme;
}

const Readme& readme() {
    static const Readme parsed = read_readme();
    return parsed;
}

// ---------------------------------------------------------------- running a command as shown

struct Scratch {
    std::string root;
    ~Scratch() {
        std::error_code ignored;
        if (!root.empty()) fs::remove_all(root, ignored);
    }
};

// The source tree as the README's commands expect it; "" and a failure when it cannot be made.
std::string lay_out(Scratch& scratch) {
    scratch.root = make_temp_dir("korvalt_readme");
    if (scratch.root.empty()) return "";
    const fs::path root = scratch.root;
    const fs::path demo = KORVALT_DEMO_IMAGES;
    fs::create_directories(root / "build" / "demo");
    fs::create_directories(root / "empty");
    fs::create_symlink(KORVALT_BINARY, root / "build" / "korvalt");
    for (const char* name : {"Z88.rom", "bank2.z88", "demo.sym"})
        fs::copy_file(demo / name, root / "build" / "demo" / name);
    fs::copy_file(demo / "Z88.rom", root / "Z88.rom");
    fs::copy_file(demo / "bank2.z88", root / "bank2.z88");
    fs::copy_file(demo / "Z88.rom", root / "os.rom");
    fs::copy_file(demo / "bank2.z88", root / "b2.z88");
    const fs::path run = root / "run";
    write_text_file(run, "#!/bin/sh\nexec \"$(dirname \"$0\")/build/korvalt\" --demo \"$@\"\n");
    fs::permissions(run, fs::perms::owner_all);
    return scratch.root;
}

// One command through /bin/sh in `folder` (relative to the scratch root), its files at most
// 100 MB each (a trace that ran away fails its writes and says so), 60 s at most.
ProcessEnd run_shell(const std::string& root, const std::string& folder, const std::string& command) {
    ProcessCommand shell;
    shell.argv = {"/bin/sh", "-c", "ulimit -f 204800; " + command};
    shell.folder = folder.empty() ? root : root + "/" + folder;
    const char* path = std::getenv("PATH");
    shell.set_env = {"PATH=" + root + "/build:" + (path ? path : "/usr/bin:/bin")};
    shell.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
    shell.timeout_seconds = 60;
    return run_process(shell);
}

// ---------------------------------------------------------------- what the examples claim

// The file's lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Tabs expanded to the next multiple of 8 columns, as a terminal shows them (the README's
// blocks hold spaces).
std::string expand_tabs(const std::string& line) {
    std::string out;
    for (const char c : line) {
        if (c != '\t') {
            out += c;
            continue;
        }
        do out += ' ';
        while (out.size() % 8 != 0);
    }
    return out;
}

// A label's address in the demo's label file (`name: equ $1234`), as the trace writes it.
std::string demo_label(const std::string& name) {
    for (const std::string& line : lines_of(read_text_file(std::string(KORVALT_DEMO_IMAGES) + "/demo.sym")))
        if (starts_with(line, name + ":")) {
            const std::size_t dollar = line.find('$');
            if (dollar != std::string::npos) return line.substr(dollar + 1);
        }
    return "";
}

// The trace's instruction lines ("N addr\tmnemonic..."): their numbers and addresses.
struct TracedInstruction {
    unsigned long number;
    std::string address;
};
std::vector<TracedInstruction> traced_instructions(const std::string& log) {
    std::vector<TracedInstruction> traced;
    for (const std::string& line : lines_of(log)) {
        if (line.empty() || line[0] < '0' || line[0] > '9') continue;
        const std::size_t blank = line.find(' ');
        const std::size_t tab = line.find('\t');
        if (blank == std::string::npos || tab == std::string::npos || tab < blank) continue;
        traced.push_back({std::strtoul(line.c_str(), nullptr, 10), line.substr(blank + 1, tab - blank - 1)});
    }
    return traced;
}

void expect_ended(const ProcessEnd& end, int status, const std::string& command) {
    EXPECT_TRUE(end.exited && end.status == status)
        << command << ": " << end.describe() << "\nstderr: " << end.err;
}

void expect_screen_png(const std::string& path) {
    Image image;
    std::string error;
    ASSERT_TRUE(read_png(path, image, error)) << error;
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
}

// Without a display the window cannot open: a run that says so has had its command line
// accepted and its images read.
void expect_reaches_window(const ProcessEnd& end, const std::string& command) {
    expect_ended(end, 1, command);
    EXPECT_NE(end.err.find("no display to open a window on"), std::string::npos)
        << command << ": " << end.err;
    EXPECT_EQ(end.err.find("usage:"), std::string::npos) << command << ": " << end.err;
    EXPECT_EQ(end.err.find("Cannot open"), std::string::npos) << command << ": " << end.err;
}

// ---------------------------------------------------------------- the examples

// One step of an example: a README command run as shown (its placeholders filled and, where
// the check needs them, outputs added), or a step of the test's own that prepares one.
struct Step {
    std::string text;
    bool from_readme = true;
    std::vector<std::pair<std::string, std::string>> fill;  // placeholder, value
    std::string append;                                     // options added at the end
};

// A command as the README shows it, and one of the test's own.
Step shown(std::string text, std::vector<std::pair<std::string, std::string>> fill = {},
           std::string append = "") {
    return {std::move(text), true, std::move(fill), std::move(append)};
}
Step own(std::string text) { return {std::move(text), false, {}, ""}; }

struct Example {
    std::string name;
    std::string folder;  // where the steps run, under the scratch root ("" the root)
    std::vector<Step> steps;
    // What the README says about the outcome; `ends` has one entry per step.
    std::function<void(const std::string& folder, const std::vector<ProcessEnd>& ends)> check;
};

void PrintTo(const Example& example, std::ostream* os) { *os << example.name; }

const std::string kTracedRun =
    "build/korvalt --headless --rom os.rom --bank2 b2.z88 --keys 'Hello{Enter}{F7}{F3}{After 1000}q' "
    "--screenshot screen.png";
const std::string kSnapshotSave =
    "build/korvalt --demo --headless --keys '{F7}{F3}' --max-passes 200000 --save-state sieve.state";
const std::string kSnapshotLoad =
    "build/korvalt --headless --load-state sieve.state --log-append --max-passes 150000";

std::vector<Example> examples() {
    std::vector<Example> all;
    all.push_back({"run_headless_screenshot", "", {shown("./run --headless --keys 'Hello{Enter}' --screenshot s.png")},
                   [](const std::string& folder, const std::vector<ProcessEnd>& ends) {
                       expect_ended(ends[0], 0, "./run --headless");
                       expect_screen_png(folder + "/s.png");
                       // No terminal here: the end of the run names nothing.
                       EXPECT_EQ(ends[0].err, "");
                   }});
    // The window's commands: as far as the window.
    for (const auto& [name, folder, command] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"run_scale", "", "./run --scale 3"},
             {"classic", "", "build/korvalt"},
             {"images_scale", "", "build/korvalt --rom os.rom --bank2 b2.z88 --scale 3"},
             {"demo_without_files", "empty", "korvalt --demo"},
             {"classic_in_demo_folder", "", "cd build/demo && ../korvalt"},
         })
        all.push_back({name, folder, {shown(command)},
                       [command = command](const std::string&, const std::vector<ProcessEnd>& ends) {
                           expect_reaches_window(ends[0], command);
                       }});
    // Hello, Enter, the trace on, the sieve, and q 1000 instructions after F3: the log holds
    // about 1100 instructions, the sieve's key handled last, up to q.
    all.push_back({"traced_run_ended_by_q", "", {shown(kTracedRun)},
                   [](const std::string& folder, const std::vector<ProcessEnd>& ends) {
                       expect_ended(ends[0], 0, kTracedRun);
                       expect_screen_png(folder + "/screen.png");
                       const std::vector<TracedInstruction> traced =
                           traced_instructions(read_text_file(folder + "/z88.log"));
                       ASSERT_GT(traced.size(), 1000u);
                       EXPECT_LT(traced.size(), 1200u);
                       // The last key handled is F3, whose command (key_sieve) runs up to q.
                       const std::string handle_key = demo_label("handle_key");
                       const std::string key_sieve = demo_label("key_sieve");
                       ASSERT_FALSE(handle_key.empty() || key_sieve.empty());
                       const auto last_key = std::find_if(traced.rbegin(), traced.rend(),
                           [&](const TracedInstruction& t) { return t.address == handle_key; });
                       ASSERT_TRUE(last_key != traced.rend()) << "no key handled while tracing";
                       const auto sieve = std::find_if(last_key.base(), traced.end(),
                           [&](const TracedInstruction& t) { return t.address == key_sieve; });
                       EXPECT_TRUE(sieve != traced.end()) << "the last key handled is not F3";
                       const unsigned long after_key = traced.back().number - last_key->number;
                       EXPECT_GE(after_key, 950u);
                       EXPECT_LE(after_key, 1000u);
                   }});
    // The run split at a snapshot gives the log of the run in one piece.
    all.push_back({"snapshot_pair", "",
                   {shown(kSnapshotSave), shown(kSnapshotLoad),
                    own("build/korvalt --demo --headless --keys '{F7}{F3}' --max-passes 350000 --log whole.log")},
                   [](const std::string& folder, const std::vector<ProcessEnd>& ends) {
                       for (const ProcessEnd& end : ends) expect_ended(end, 0, "the snapshot pair");
                       struct stat status {};
                       EXPECT_EQ(stat((folder + "/sieve.state").c_str(), &status), 0);
                       const std::string split = read_text_file(folder + "/z88.log");
                       const std::string whole = read_text_file(folder + "/whole.log");
                       EXPECT_GT(traced_instructions(whole).size(), 300000u);
                       EXPECT_TRUE(split == whole)
                           << "the split run's log (" << split.size()
                           << " bytes) is not the unsplit run's (" << whole.size() << " bytes)";
                   }});
    // A key record replays the run: the same log and the same screen.
    all.push_back({"replay_key_record", "",
                   {own("korvalt --headless --keys 'Hello{Enter}{F7}{F3}{After 1000}q' --record-keys session.keys "
                        "--log session.log --screenshot session.png"),
                    shown("korvalt --headless --keys-file FILE", {{"FILE", "session.keys"}},
                          " --log replay.log --screenshot replay.png")},
                   [](const std::string& folder, const std::vector<ProcessEnd>& ends) {
                       expect_ended(ends[0], 0, "the recorded session");
                       expect_ended(ends[1], 0, "its replay");
                       const std::string log = read_text_file(folder + "/session.log");
                       EXPECT_GT(traced_instructions(log).size(), 1000u);
                       EXPECT_TRUE(log == read_text_file(folder + "/replay.log"));
                       EXPECT_FALSE(read_text_file(folder + "/session.png").empty());
                       EXPECT_TRUE(read_text_file(folder + "/session.png") ==
                                   read_text_file(folder + "/replay.png"));
                   }});
    // The monitor session: its commands fed through printf, the transcript line for line.
    all.push_back({"monitor_session", "", {shown(readme().transcript_command)},
                   [](const std::string&, const std::vector<ProcessEnd>& ends) {
                       expect_ended(ends[0], 0, "the monitor session");
                       const std::vector<std::string> shown = readme().transcript;
                       const std::vector<std::string> got = lines_of(ends[0].out);
                       for (std::size_t i = 0; i < std::max(shown.size(), got.size()); ++i) {
                           const std::string want = i < shown.size() ? shown[i] : "(nothing)";
                           const std::string have = i < got.size() ? expand_tabs(got[i]) : "(nothing)";
                           // The first difference; the lines after it follow from it.
                           if (have == want) continue;
                           ADD_FAILURE() << "line " << i + 1 << " of the session: the README shows\n  "
                                         << want << "\nthe program prints\n  " << have;
                           break;
                       }
                       EXPECT_EQ(ends[0].err, "");
                   }});
    return all;
}

// Commands the README shows that this test does not run, and why.
struct LeftOut {
    std::string prefix;
    std::string reason;
};
const std::vector<LeftOut> kLeftOut = {
    {"./run [options]", "the synopsis of ./run, not a command line"},
    {"./test", "the command that runs this test"},
    {"bench/", "a benchmark: run by hand, never by the tests"},
    {"build/bench/", "a benchmark: run by hand, never by the tests"},
    {"tools/web.sh", "builds and serves the web page; tests/web/ tests the page it builds"},
    {"build/cpm-run ../shared/peer-tests/zexdoc.com", "the zexdoc test runs exactly this"},
    {"cmake ", "installing: the install_prefix and package_deb tests install and pack the build"},
    {"cpack ", "installing: the install_prefix and package_deb tests install and pack the build"},
    {"sudo apt install ", "installing: the package_deb test unpacks the .deb and runs it"},
};

// The command as it is run: the README's `printf '...'` gets the session's commands.
std::string shell_text(const Step& step) {
    std::string text = step.text;
    for (const auto& [placeholder, value] : step.fill) {
        const std::size_t at = text.find(placeholder);
        if (at != std::string::npos) text.replace(at, placeholder.size(), value);
    }
    if (starts_with(text, "printf '...'")) {
        std::string input;
        for (const std::string& line : readme().transcript)
            if (starts_with(line, "korvalt> ")) input += line.substr(9) + "\\n";
        text.replace(0, 12, "printf '" + input + "'");
    }
    return text + step.append;
}

class ReadmeExample : public testing::TestWithParam<Example> {};

TEST_P(ReadmeExample, DoesWhatTheReadmeSays) {
    const Example& example = GetParam();
    const std::vector<std::string>& commands = readme().commands;
    for (const Step& step : example.steps) {
        if (!step.from_readme) continue;
        ASSERT_TRUE(std::find(commands.begin(), commands.end(), step.text) != commands.end())
            << "README.md no longer shows: " << step.text;
    }
    Scratch scratch;
    const std::string root = lay_out(scratch);
    ASSERT_FALSE(root.empty()) << "no scratch folder";
    std::vector<ProcessEnd> ends;
    for (const Step& step : example.steps) {
        ends.push_back(run_shell(root, example.folder, shell_text(step)));
        ASSERT_FALSE(ends.back().timed_out) << shell_text(step) << ": " << ends.back().describe();
    }
    example.check(example.folder.empty() ? root : root + "/" + example.folder, ends);
}

INSTANTIATE_TEST_SUITE_P(Readme, ReadmeExample, testing::ValuesIn(examples()),
                         [](const testing::TestParamInfo<Example>& info) { return info.param.name; });

// Every command the README shows is an example above or left out with its reason.
TEST(Readme, EveryCommandShownIsRunOrLeftOutWithAReason) {
    const Readme& parsed = readme();
    ASSERT_GE(parsed.commands.size(), 10u) << "README.md's commands not found in " << KORVALT_README;
    std::vector<std::string> run;
    for (const Example& example : examples())
        for (const Step& step : example.steps)
            if (step.from_readme) run.push_back(step.text);
    for (const std::string& command : parsed.commands) {
        const bool is_run = std::find(run.begin(), run.end(), command) != run.end();
        const bool left_out = std::any_of(kLeftOut.begin(), kLeftOut.end(),
                                          [&](const LeftOut& l) { return starts_with(command, l.prefix); });
        EXPECT_TRUE(is_run || left_out)
            << "README.md shows a command this test neither runs nor leaves out: " << command;
    }
    // The session's block is the monitor's, its prompts and their answers.
    ASSERT_FALSE(parsed.transcript.empty()) << "no monitor session after the printf command";
    EXPECT_TRUE(starts_with(parsed.transcript.front(), "stopped before the first instruction"));
    EXPECT_EQ(parsed.transcript.back(), "korvalt> q");
}

// The Usage block is the program's own usage line.
TEST(Readme, UsageIsTheProgramsOwn) {
    ProcessCommand help;
    help.argv = {KORVALT_BINARY, "--help"};
    const ProcessEnd end = run_process(help);
    ASSERT_TRUE(end.exited && end.status == 0) << end.describe();
    const std::vector<std::string> program = lines_of(end.out);
    const std::vector<std::string>& shown = readme().synopsis;
    ASSERT_FALSE(shown.empty()) << "no Usage block in README.md";
    ASSERT_GE(program.size(), shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // The program's first line says "usage: "; both align their continuation lines.
        const std::string own = i == 0 ? trim(program[i].substr(7)) : trim(program[i]);
        EXPECT_EQ(trim(shown[i]), own) << "line " << i + 1 << " of the usage";
    }
    EXPECT_TRUE(trim(program[shown.size()]).empty()) << "the usage goes on: " << program[shown.size()];
}

}  // namespace
