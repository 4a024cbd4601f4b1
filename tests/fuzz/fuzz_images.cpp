// fuzz_images.cpp: any bytes as the two system images, run headless for a bounded number of
// passes with keys and tracing chosen by the same bytes.
//
// Input: a 16-byte header, then the image bytes, repeated or cut to fill Z88.rom and bank2.z88
// (128 KB each, the ROM first). No header bytes (a short input) read as zero.
//
//   byte 0, 1   the pass bound: 256 + (byte 0 << (byte 1 % 11)), up to about 261000 passes
//   byte 2      trace switch: bit i set = tracing on from the start of the i-th eighth of the
//               run, clear = off, wherever the bit differs from the one before (bit -1 is 0)
//   byte 3      bank, bytes 4-5 address (little-endian) of one extra drawing of the screen map
//               after the run, wherever the machine announced its own; in that drawing any
//               access to the state beyond the RAM, the font area and the screen cache is a
//               fault
//   byte 6      bit 0: the run is made twice and must give the same machine, screen and log
//   bytes 7-15  the key script, one byte a key, up to the first 0: bits 0-4 pick the key,
//               bit 7 types it while the machine runs ({After N}), N picked by bits 5-6
//
// Every pass must stay inside the machine's memory: after every pass the access maps may point
// only at whole 8 KB windows of the memory image or the RAM (writes only into the RAM), the
// index references are back on HL and the trace line fits; at the end the memory image is
// exactly what was loaded. These are checked here because the state is one record, inside
// which the sanitizers see no bounds; they catch everything that leaves the record.
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cpu/registers.h"
#include "display/screen.h"
#include "frame/machine.h"
#include "frame/seam.h"
#include "memory/memory.h"
#include "platform/backends.h"
#include "state.h"
#include "support/state_digest.h"
#include "trace/trace.h"

namespace {

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kImageSize = 0x20000;
// A repeating block instruction runs all its rounds in one pass (up to 65536), so a run is
// bounded by its work as well: a pass counts 1, plus the rounds a block instruction about to
// run will take at most.
constexpr uint64_t kWorkBound = 1000000;

uint8_t images[2 * kImageSize];

// The log goes to memory: a file without a name, reached through /proc/self/fd.
int log_fd = -1;
std::string log_path = "/dev/null";

uint64_t total_runs = 0;
uint64_t total_passes = 0;
bool verbose = false;  // KORVALT_FUZZ_VERBOSE set: one line per run, to check what seeds do

void report_totals() {
    // Also to a file, for a fuzzer that was told to close the standard error stream.
    const char* totals = std::getenv("KORVALT_FUZZ_TOTALS");
    std::FILE* file = totals ? std::fopen(totals, "a") : nullptr;
    for (std::FILE* out : {stderr, file}) {
        if (out == nullptr) continue;
        std::fprintf(out, "fuzz_images: %" PRIu64 " runs, %" PRIu64 " instructions executed\n",
                     total_runs, total_passes);
    }
    if (file) std::fclose(file);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_images: %s (pass %" PRIu64 ", PC %04x)\n", what,
                 emu.frame.pass_count, emu.cpu.PC);
    std::abort();
}

// The keys a header byte can name: printable keys, q (which ends a traced run), the control
// characters the machine translates, and every extended key.
struct FuzzKey {
    uint8_t first;
    uint8_t second;
};
constexpr FuzzKey kKeys[32] = {
    {'a', 0}, {'q', 0}, {'Q', 0}, {' ', 0}, {'0', 0}, {0x0D, 0}, {0x09, 0}, {0x1B, 0},
    {0x08, 0}, {0x7F, 0}, {0xFF, 0},
    {0, 0x3B}, {0, 0x3C}, {0, 0x3D}, {0, 0x3E}, {0, 0x3F}, {0, 0x40}, {0, 0x41}, {0, 0x42},
    {0, 0x43}, {0, 0x44}, {0, 0x47}, {0, 0x48}, {0, 0x49}, {0, 0x4B}, {0, 0x4D}, {0, 0x4F},
    {0, 0x50}, {0, 0x51}, {0, 0x52}, {0, 0x53}, {0, 0x45},  // 0x45: a scan code with no key
};
constexpr uint64_t kAfter[4] = {0, 10, 1000, 50000};

KeyScript keys_from(const uint8_t* header) {
    KeyScript script;
    for (std::size_t i = 7; i < kHeaderSize && header[i] != 0; ++i) {
        const uint8_t b = header[i];
        const FuzzKey& key = kKeys[b & 31];
        const bool timed = (b & 0x80) != 0;
        script.keys.push_back(ScriptKey{{key.first, key.second}, uint8_t(key.first ? 1 : 2),
                                        timed, timed ? kAfter[(b >> 5) & 3] : 0});
    }
    return script;
}

// A whole 8 KB window starting at p lies in area.
bool inside(const uint8_t* p, const uint8_t* area, std::size_t size) {
    const auto at = reinterpret_cast<uintptr_t>(p), start = reinterpret_cast<uintptr_t>(area);
    return at >= start && at - start <= size - 0x2000;
}

void check_invariants() {
    const MemoryMaps& b = emu_host.mem;
    for (std::size_t i = 0; i < 8; ++i) {
        // Each entry plus the page's first address is the window's first byte.
        const auto* r = reinterpret_cast<const uint8_t*>(b.read_map[i] + i * kMapPageSize);
        const auto* w = reinterpret_cast<const uint8_t*>(b.write_map[i] + i * kMapPageSize);
        if (r != unbound_page.data() && !inside(r, emu.mem.MemoryImage, kMemoryImageSize) &&
            !inside(r, emu.mem.InternalRam, kInternalRamSize))
            fail("an 8 KB read window lies outside the memory image, the RAM and the unbound page");
        if (w != b.scratch_page && !inside(w, emu.mem.InternalRam, kInternalRamSize))
            fail("an 8 KB write window lies outside the RAM and is not the scratch page");
        if (w != b.scratch_page && w != r) fail("a segment writes somewhere else than it reads");
    }
    static const std::array<uint8_t, kMapPageSize> unbound = [] {
        std::array<uint8_t, kMapPageSize> page;
        page.fill(kUnboundByte);
        return page;
    }();
    if (std::memcmp(unbound_page.data(), unbound.data(), kMapPageSize) != 0)
        fail("a write reached the page unbound memory reads");
    const RegisterFile& c = emu.cpu;
    const RegisterRefs& refs = emu_host.cpu;
    if (refs.hl_ref != &c.HL || refs.h_ref != reinterpret_cast<const uint8_t*>(&c.HL) + 1 ||
        refs.l_ref != reinterpret_cast<const uint8_t*>(&c.HL))
        fail("the HL references are not back on HL between instructions");
    if (refs.index_active != 0) fail("an index prefix outlived its instruction");
    if (emu.trace.trace_line_length > kTraceLineMax) fail("the trace line is too long");
    if (trace_host.buffer_used > kTraceBufferSize) fail("the trace buffer overflowed");
}

// The rounds of the repeating block instruction at pc (after any index prefixes), or 0.
uint64_t block_rounds(uint16_t pc) {
    uint8_t op = mem_read_byte(pc);
    for (int i = 0; i < 4 && (op == 0xDD || op == 0xFD); ++i)
        op = mem_read_byte(static_cast<uint16_t>(++pc));
    if (op != 0xED) return 0;
    const uint8_t block = mem_read_byte(static_cast<uint16_t>(pc + 1));
    if ((block & 0xF4) != 0xB0) return 0;  // B0-B3, B8-BB: LDIR, CPIR, INIR, OTIR, LDDR, ...
    if (block & 0x02) return (emu.cpu.BC >> 8) ? (emu.cpu.BC >> 8) : 256;  // counted in B
    return emu.cpu.BC ? emu.cpu.BC : 65536;                                 // counted in BC
}

// The screen drawing may read the RAM, the font area and the font window, and read and write
// the screen cache: nothing else of the state. For one drawing the rest of the record is
// poisoned, so under AddressSanitizer any other access is reported. (Without it the macros do
// nothing and this is a plain drawing.)
void render_fenced(uint16_t address, uint8_t bank) {
    ASAN_POISON_MEMORY_REGION(&emu, sizeof emu);
    ASAN_UNPOISON_MEMORY_REGION(emu.mem.MemoryImage + kFontAreaStart,
                                kMemoryImageSize - kFontAreaStart);
    ASAN_UNPOISON_MEMORY_REGION(emu.mem.InternalRam, sizeof emu.mem.InternalRam);
    ASAN_UNPOISON_MEMORY_REGION(&emu.hw.font_offset, sizeof emu.hw.font_offset);
    ASAN_UNPOISON_MEMORY_REGION(emu.display.ScreenCache, sizeof emu.display.ScreenCache);
    render_screen(address, bank);
    ASAN_UNPOISON_MEMORY_REGION(&emu, sizeof emu);
}

struct Outcome {
    RunEnd end;
    uint64_t passes;
    uint64_t machine;  // the whole state (support/state_digest.h)
    uint64_t screen;
    uint64_t log;
};

uint64_t log_digest() {
    uint64_t h = kDigestStart;
    if (log_fd < 0) return h;
    char block[65536];
    off_t at = 0;
    ssize_t got;
    while ((got = pread(log_fd, block, sizeof block, at)) > 0) {
        h = digest_bytes(h, block, std::size_t(got));
        at += got;
    }
    return h;
}

Outcome run_once(const uint8_t* header) {
    const uint64_t bound = 256 + (uint64_t(header[0]) << (header[1] % 11));
    std::unique_ptr<HostPlatform> host = make_headless_platform(keys_from(header));
    platform = host.get();

    StartOptions options;
    options.rom = {"", images, kImageSize};
    options.bank2 = {"", images + kImageSize, kImageSize};
    options.log_path = log_path;
    RunResult result{};
    if (!machine_start(options, result)) fail("start-up failed with built-in images");
    if (std::memcmp(emu.mem.MemoryImage, images, kMemoryImageSize) != 0)
        fail("the memory image is not the images loaded");
    check_invariants();

    // The run goes one pass at a time (the loop carries nothing over from one call to the next),
    // so the invariants hold after every instruction. The header switches the trace where its
    // bit changes from one eighth to the next; in between, F7 and F8 at the key hand-over
    // switch it as usual.
    int trace_bit = 0;
    uint64_t work = 0;
    result = {RunEnd::kMaxPasses, 0};
    while (result.end == RunEnd::kMaxPasses && emu.frame.pass_count < bound && work < kWorkBound) {
        const uint64_t eighth = emu.frame.pass_count * 8 / bound;
        if (((header[2] >> eighth) & 1) != trace_bit) {
            trace_bit ^= 1;
            emu.trace.trace_on = trace_bit != 0;
        }
        work += 1 + block_rounds(emu.cpu.PC);
        result = run_loop(emu.frame.pass_count + 1);
        check_invariants();
    }
    render_fenced(static_cast<uint16_t>(header[4] | header[5] << 8), header[3]);
    machine_finish();
    check_invariants();
    if (std::memcmp(emu.mem.MemoryImage, images, kMemoryImageSize) != 0)
        fail("the memory image changed during the run");

    Outcome out{result.end, emu.frame.pass_count, 0, 0, 0};
    if (verbose)
        std::fprintf(stderr,
                     "  end %d after %" PRIu64 " of %" PRIu64 " passes, %u traced, %zu speaker "
                     "changes, screen bank %02x\n",
                     int(result.end), emu.frame.pass_count, bound, emu.trace.traced_count,
                     host->speaker_changes().size(), emu.frame.captured_screen_bank);
    if (header[6] & 1) {
        out.machine = state_digest();
        uint64_t s = kDigestStart;
        for (int y = 0; y < kScreenHeight; ++y)
            for (int x = 0; x < kScreenWidth; ++x) {
                const uint8_t p = host->pixel(x, y);
                s = digest_bytes(s, &p, 1);
            }
        for (const SpeakerChange& change : host->speaker_changes()) {  // field by field:
            s = digest_bytes(s, &change.pass, sizeof change.pass);      // no padding bytes
            s = digest_bytes(s, &change.hertz, sizeof change.hertz);
        }
        out.screen = s;
        out.log = log_digest();
    }
    platform = nullptr;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    log_fd = memfd_create("korvalt-fuzz-log", 0);
    if (log_fd >= 0) log_path = "/proc/self/fd/" + std::to_string(log_fd);
    verbose = std::getenv("KORVALT_FUZZ_VERBOSE") != nullptr;
    std::atexit(report_totals);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    uint8_t header[kHeaderSize] = {};
    const std::size_t header_size = size < kHeaderSize ? size : kHeaderSize;
    if (header_size != 0) std::memcpy(header, data, header_size);
    const uint8_t* body = data + header_size;
    const std::size_t body_size = size - header_size;
    if (body_size == 0) {
        std::memset(images, 0, sizeof images);
    } else {
        for (std::size_t at = 0; at < sizeof images; at += body_size)
            std::memcpy(images + at, body,
                        body_size < sizeof images - at ? body_size : sizeof images - at);
    }

    const Outcome first = run_once(header);
    ++total_runs;
    total_passes += first.passes;
    if (header[6] & 1) {
        const Outcome second = run_once(header);
        ++total_runs;
        total_passes += second.passes;
        if (second.end != first.end || second.passes != first.passes)
            fail("the same input ended differently on a second run");
        if (second.machine != first.machine) fail("the same input left another machine state");
        if (second.screen != first.screen) fail("the same input drew another screen");
        if (second.log != first.log) fail("the same input wrote another log");
    }
    return 0;
}
