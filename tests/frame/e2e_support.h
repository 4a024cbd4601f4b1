// e2e_support.h: running the real program and other tools as child processes, and reading
// the PNG files they write.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// How to start a child: the program and its arguments, changes to the environment, where it
// runs. Standard input is /dev/null; standard output and error go to files.
struct ChildCommand {
    std::vector<std::string> argv;
    std::vector<std::pair<std::string, std::string>> set_env;
    std::vector<std::string> unset_env;
    std::string cwd;          // empty: the test's own
    std::string in_path;      // empty: /dev/null
    std::string out_path;     // empty: /dev/null
    std::string err_path;
    std::vector<int> keep_fds;  // descriptors the child inherits as they are
};

struct Child {
    pid_t pid = -1;
    std::string out_path, err_path;
};

struct ChildEnd {
    bool exited = false;      // false: still running at the deadline (it was then killed)
    int status = -1;          // exit status, or 128 + signal when a signal ended it
    std::string out, err;
};

Child start_child(const ChildCommand& command);
// Wait at most `seconds`; a child still running then is killed with SIGKILL, unless told to
// let it run on (then `exited` is false and the child can be waited for again).
ChildEnd wait_child(const Child& child, double seconds, bool kill_at_deadline = true);
// start_child and wait_child in one.
ChildEnd run_child(const ChildCommand& command, double seconds = 60);

// A program found on PATH, or "" when there is none.
std::string find_on_path(const std::string& name);

// A PNG read as 8-bit RGB.
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;  // row-major
    const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// False and a message when the file is not a readable PNG.
bool read_png(const std::string& path, Image& image, std::string& error);

// The pixels where two images differ, outside the rows [skip_top, skip_bottom) if given.
struct Difference {
    long count = 0;
    int first_x = -1, first_y = -1;
};
Difference compare_images(const Image& a, const Image& b, int skip_top = -1, int skip_bottom = -1);

std::string read_text_file(const std::string& path);
std::string make_temp_dir();
