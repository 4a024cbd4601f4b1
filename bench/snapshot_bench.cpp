// snapshot_bench.cpp: the demo system's snapshot: its size, and how long saving and loading it
// take, in memory and through a file.
//
//   snapshot_bench [rounds]
//
// The demo boots, takes a line of typed text and runs its timed sieve (so RAM holds the sieve's
// work area, the editor and the screen), then stops at its key wait. That machine is saved and
// loaded `rounds` times (default 200); the best and the median time of each are printed, next
// to the goals: under 300 KB, a load under 10 ms.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "frame/machine.h"
#include "frame/seam.h"
#include "frame/snapshot.h"
#include "silent_platform.h"
#include "state.h"
#include "testkit/demo_machine.h"
#include "trace/trace.h"

namespace {

// Keys from a list at the key wait, then none: the run ends there. Nothing is drawn.
class ScriptedPlatform final : public SilentPlatform {
public:
    explicit ScriptedPlatform(std::vector<int> keys) : keys_(std::move(keys)) {}
    int wait_key(uint64_t) override { return next_ < keys_.size() ? keys_[next_++] : -1; }

private:
    std::vector<int> keys_;
    std::size_t next_ = 0;
};

struct Times {
    double best = 1e30, median = 0;
};

template <class Work>
Times time_rounds(int rounds, Work work) {
    std::vector<double> seconds;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    return {seconds.front(), seconds[seconds.size() / 2]};
}

void print(const char* what, const Times& t, const char* goal) {
    std::printf("  %-26s best %8.3f ms   median %8.3f ms%s\n", what, t.best * 1e3, t.median * 1e3,
                goal);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: snapshot_bench [rounds]\n");
        return 2;
    }
    std::vector<int> keys;
    for (char c : std::string("Some text typed in")) keys.push_back(c);
    keys.insert(keys.end(), {0x0D, 0, 0x3D});  // Enter, F3: the sieve
    ScriptedPlatform host(keys);
    platform = &host;

    if (!start_demo_machine("/dev/null")) {
        std::fprintf(stderr, "snapshot_bench: start-up failed\n");
        return 1;
    }
    run_loop(50000000);
    const uint64_t passes = emu.frame.pass_count;

    const std::vector<uint8_t> bytes = snapshot_save();
    char path[] = "/tmp/snapshot_bench_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        std::perror("snapshot_bench: mkstemp");
        return 1;
    }
    close(fd);

    std::string error;
    bool ok = true;
    const Times save = time_rounds(rounds, [&] { (void)snapshot_save(); });
    const Times save_file = time_rounds(rounds, [&] { ok &= snapshot_save_file(path, error); });
    const Times load = time_rounds(rounds, [&] { ok &= snapshot_load(bytes.data(), bytes.size(), error); });
    const Times load_file = time_rounds(rounds, [&] { ok &= snapshot_load_file(path, error); });
    unlink(path);
    trace_close();
    platform = nullptr;
    if (!ok) {
        std::fprintf(stderr, "snapshot_bench: %s\n", error.c_str());
        return 1;
    }

    const std::size_t memory = sizeof emu.mem.MemoryImage + sizeof emu.mem.InternalRam;
    std::printf("snapshot_bench: the demo after typing and its sieve (%llu passes), %d rounds\n",
                static_cast<unsigned long long>(passes), rounds);
    std::printf("  snapshot size            %8zu bytes (%.1f KB; the machine's memory is %zu KB;"
                " goal under 300 KB)\n", bytes.size(), static_cast<double>(bytes.size()) / 1024.0, memory / 1024);
    print("save into memory", save, "");
    print("save to a file (fsync)", save_file, "");
    print("load from memory", load, "   (goal under 10 ms)");
    print("load from a file", load_file, "   (goal under 10 ms)");
    return 0;
}
