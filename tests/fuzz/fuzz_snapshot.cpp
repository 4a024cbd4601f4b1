// fuzz_snapshot.cpp: any bytes as a snapshot file for --load-state.
//
// Each input is tried twice: as it is, and with its last four bytes made the checksum of the
// rest, so that the checks behind the checksum (section layout, field sizes, values) are
// reached as well. A refusal must say why. A snapshot that loads must be a machine that can
// run: saving it again and loading that gives the same bytes, and it then runs a thousand
// passes (key waits answered) with the sanitizers watching.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/machine.h"
#include "frame/seam.h"
#include "frame/snapshot.h"
#include "platform/backends.h"
#include "state.h"
#include "support/crc32.h"
#include "testkit/blank_machine.h"

namespace {

// A repeating block instruction may run 65536 rounds in one pass: a thousand passes is enough
// to see a loaded machine work, and stays quick whatever it runs.
constexpr uint64_t kPassesAfterLoad = 1000;

std::unique_ptr<HostPlatform> host;

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "fuzz_snapshot: %s %s\n", what, detail.c_str());
    std::abort();
}

void try_snapshot(const std::vector<uint8_t>& bytes) {
    std::string error;
    if (!snapshot_load(bytes.data(), bytes.size(), error)) {
        if (error.empty()) fail("a refusal without a reason");
        return;
    }
    const std::vector<uint8_t> saved = snapshot_save();
    if (!snapshot_load(saved.data(), saved.size(), error)) fail("its own save refused:", error);
    if (snapshot_save() != saved) fail("save, load, save changed the bytes");

    // Run on, whatever it is doing; a key wait gets Enter.
    const uint64_t until = emu.frame.pass_count + kPassesAfterLoad;
    for (int slices = 0; slices < 64; ++slices) {
        const SliceResult slice = run_slice({until});
        if (slice.end == SliceEnd::kKeyWait) machine_key(0x0D);
        else if (slice.end != SliceEnd::kDeadline && slice.end != SliceEnd::kBreak) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    host = make_headless_platform(KeyScript{});
    platform = host.get();
    if (!start_blank_machine("/dev/null")) fail("start-up failed");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    try_snapshot(bytes);
    if (bytes.size() >= 4) {
        const uint32_t crc = crc32_of(bytes.data(), bytes.size() - 4);
        for (std::size_t i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
        try_snapshot(bytes);
    }
    return 0;
}
