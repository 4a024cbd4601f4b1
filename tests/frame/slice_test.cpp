// slice_test.cpp: the loop in slices. However a run is cut up (pass limits of every size, host
// deadlines, a monitor hook that looks at every pass, which also makes every pass a slow one,
// the monitor's stop map with the stopping entries), the demo system with the same keys gives
// the same log, screen, speaker record and machine as one threaded run; and each way a slice
// ends leaves the machine exact.
#include <cstring>
#include <vector>

#include "frame/snapshot.h"
#include "frame_fixture.h"
#include "hardware/clock.h"
#include "memory/memory.h"
#include "support/state_digest.h"
#include "testkit/demo_machine.h"

namespace {

// Everything a run leaves that the machine or the user could see.
struct Outcome {
    RunEnd end;
    std::string log;
    std::vector<uint8_t> pixels;
    std::vector<std::string> texts;
    std::vector<std::string> speaker;
    std::vector<uint64_t> speaker_passes;
    RegisterFile cpu;
    std::vector<uint8_t> ram;
    HardwareState hw;
    FrameState frame;
    uint32_t traced;
};

const std::vector<int>& kDemoKeys = kDemoTourKeys;
constexpr uint64_t kDemoPasses = 3000000;

bool never_stop(uint16_t) { return false; }

// The registers two runs left, as the program sees them: the six flags, the pairs, SP, PC, IFF1.
void expect_same_registers(const RegisterFile& got, const RegisterFile& want) {
    EXPECT_EQ(std::memcmp(&got.flags, &want.flags, sizeof(FlagSet)), 0);
    EXPECT_EQ(got.AF, want.AF);
    EXPECT_EQ(got.BC, want.BC);
    EXPECT_EQ(got.DE, want.DE);
    EXPECT_EQ(got.HL, want.HL);
    EXPECT_EQ(got.SP, want.SP);
    EXPECT_EQ(got.PC, want.PC);
    EXPECT_EQ(got.IFF1, want.IFF1);
}

// How a run is cut up: every `passes` passes, or at a deadline this far ahead, or one run.
struct Slicing {
    const char* name;
    uint64_t passes;                      // 0: no pass limit of its own
    std::chrono::microseconds deadline;   // 0: none
    PassHook hook = nullptr;
    const uint8_t* stops = nullptr;       // the hook's stop map
};

// A stop map with no stop, and one with a stop on every 61st address (which the hook declines).
uint8_t no_stops[0x10000];
const uint8_t* every_61st() {
    static uint8_t map[0x10000];
    for (std::size_t at = 0; at < sizeof map; at += 61) map[at] = 1;
    return map;
}

}  // namespace

class SliceTest : public FrameTest {
protected:
    void start_demo() { ASSERT_TRUE(start_demo_machine(log_path)); }

    Outcome outcome(RunEnd end) {
        Outcome o{end, log_text(), rec.pixels, {}, rec.speaker, rec.speaker_passes, emu.cpu,
                  std::vector<uint8_t>(emu.mem.InternalRam, emu.mem.InternalRam + kInternalRamSize),
                  emu.hw, emu.frame, emu.trace.traced_count};
        for (const auto& t : rec.texts)
            o.texts.push_back(std::to_string(t.column) + "," + std::to_string(t.row) + " " + t.text);
        return o;
    }

    // The demo run, driven slice by slice as a front end would drive it.
    Outcome run_demo(const Slicing& how) {
        rec = RecordingPlatform{};
        rec.wait_script = kDemoKeys;
        start_demo();
        monitor_hook = how.hook;
        monitor_stops = how.stops;
        RunEnd end = RunEnd::kMaxPasses;
        for (bool running = true; running;) {
            SliceLimits limits;
            limits.until_pass = kDemoPasses;
            if (how.passes != 0 && emu.frame.pass_count + how.passes < kDemoPasses)
                limits.until_pass = emu.frame.pass_count + how.passes;
            if (how.deadline.count() != 0) limits.deadline = HostClock::now() + how.deadline;
            const SliceResult slice = run_slice(limits);
            switch (slice.end) {
            case SliceEnd::kKeyWait: machine_key(platform->wait_key(emu.frame.pass_count)); break;
            case SliceEnd::kStopped:
                end = slice.stop.end;
                running = false;
                break;
            case SliceEnd::kPassLimit: running = emu.frame.pass_count < kDemoPasses; break;
            case SliceEnd::kDeadline:
            case SliceEnd::kBreak: break;
            }
        }
        monitor_hook = nullptr;
        monitor_stops = nullptr;
        machine_finish();
        return outcome(end);
    }
};

TEST_F(SliceTest, EverySlicingGivesTheSameRun) {
    rec = RecordingPlatform{};
    rec.wait_script = kDemoKeys;
    start_demo();
    const RunEnd whole_end = run_loop(kDemoPasses).end;
    machine_finish();
    const Outcome whole = outcome(whole_end);
    // The run is worth comparing: it traced, drew, ticked, took interrupts and read every key.
    ASSERT_GT(whole.traced, 100u);
    ASSERT_GT(whole.frame.pass_count, 2 * uint64_t(kRefreshPasses));
    ASSERT_GT(whole.hw.clock_counters[1], 0) << "at least an emulated second";
    ASSERT_EQ(rec.waited, kDemoKeys.size());
    ASSERT_GT(whole.speaker.size(), 2u) << "the beep";

    const Slicing slicings[] = {
        {"one pass a slice", 1, {}},
        {"three passes", 3, {}},
        {"one short of a tick", kPassesPerTick - 1, {}},
        {"one past a host check", kHostCheckPasses + 1, {}},
        {"a redraw's length", kRefreshPasses, {}},
        {"a prime number of passes", 1000003, {}},
        {"host deadlines of 50 us", 0, std::chrono::microseconds(50)},
        {"a monitor hook at every pass", 0, {}, never_stop},
        {"hook and 777 passes", 777, {}, never_stop},
        {"the monitor's stop map, empty", 0, {}, never_stop, no_stops},
        {"stops declined, 777 passes", 777, {}, never_stop, every_61st()},
    };
    for (const Slicing& how : slicings) {
        SCOPED_TRACE(how.name);
        const Outcome sliced = run_demo(how);
        EXPECT_EQ(sliced.end, whole.end);
        EXPECT_TRUE(sliced.log == whole.log) << "the log differs";
        EXPECT_TRUE(sliced.pixels == whole.pixels) << "the screen differs";
        EXPECT_EQ(sliced.texts, whole.texts);
        EXPECT_EQ(sliced.speaker, whole.speaker);
        EXPECT_EQ(sliced.speaker_passes, whole.speaker_passes);
        expect_same_registers(sliced.cpu, whole.cpu);
        EXPECT_TRUE(sliced.ram == whole.ram) << "the RAM differs";
        EXPECT_EQ(std::memcmp(&sliced.hw, &whole.hw, sizeof(HardwareState)), 0);
        EXPECT_EQ(sliced.frame.pass_count, whole.frame.pass_count);
        EXPECT_EQ(sliced.frame.refresh_count, whole.frame.refresh_count);
        EXPECT_EQ(sliced.traced, whole.traced);
        trace_close();
    }
}

// A copy of the machine record is the machine. Taken at one pass, its bytes are the same
// however the host was running the machine then (inside a slice, by the monitor's hook, with
// frame/'s entries in the dispatch; or between two slices): nothing of the runner, the
// references or the memory maps is in it. Put back into `emu`, with
// the memory maps made again from it (memory_rebind) and the platform as it was then, it runs
// on to the same log, screen, speaker and machine as the run it was taken from.
TEST_F(SliceTest, ACopyOfTheMachinePutBackRunsTheSame) {
    static EmulatorState in_slice, between_slices;
    static uint64_t copy_pass;
    constexpr uint64_t kCopyFrom = 17000;  // while the trace is on, between two keys
    copy_pass = 0;

    // A copy taken by the monitor's hook, which looks at every pass and stops at none.
    rec = RecordingPlatform{};
    rec.wait_script = kDemoKeys;
    start_demo();
    monitor_hook = [](uint16_t) {
        if (copy_pass == 0 && emu.frame.pass_count >= kCopyFrom) {
            copy_pass = emu.frame.pass_count;
            in_slice = emu;
        }
        return false;
    };
    const RunEnd hooked_end = run_loop(kDemoPasses).end;
    monitor_hook = nullptr;
    machine_finish();
    trace_close();
    ASSERT_NE(copy_pass, 0u) << "the hook took its copy";

    // The same run in plain slices: up to the copy's pass, a copy; then on to the end.
    rec = RecordingPlatform{};
    rec.wait_script = kDemoKeys;
    start_demo();
    // Slices up to `pass`, the keys given as the run asks for them; how the run ended.
    auto run_to = [](uint64_t pass) {
        while (emu.frame.pass_count < pass) {
            const SliceResult slice = run_slice({pass});
            if (slice.end == SliceEnd::kKeyWait) machine_key(platform->wait_key(emu.frame.pass_count));
            else if (slice.end == SliceEnd::kStopped) return slice.stop.end;
        }
        return RunEnd::kMaxPasses;
    };
    ASSERT_EQ(run_to(copy_pass), RunEnd::kMaxPasses);
    const std::size_t log_then = log_text().size();  // the trace buffer written out first
    between_slices = emu;
    const RecordingPlatform platform_then = rec;
    EXPECT_EQ(std::memcmp(&in_slice.cpu, &between_slices.cpu, sizeof(RegisterFile)), 0)
        << "the processor's block";
    EXPECT_EQ(std::memcmp(&in_slice.mem, &between_slices.mem, sizeof(MemoryState)), 0)
        << "the memory's block";
    EXPECT_EQ(std::memcmp(&in_slice.hw, &between_slices.hw, sizeof(HardwareState)), 0);
    EXPECT_EQ(std::memcmp(&in_slice.frame, &between_slices.frame, sizeof(FrameState)), 0);

    const RunEnd first_end = run_to(kDemoPasses);
    EXPECT_EQ(first_end, hooked_end);
    const uint64_t first_digest = state_digest();
    const Outcome first = outcome(first_end);
    // The run after the copy is worth repeating: it traced, drew and read keys.
    ASSERT_GT(first.log.size(), log_then);
    ASSERT_GT(first.frame.pass_count, copy_pass + kRefreshPasses);
    ASSERT_GT(rec.waited, platform_then.waited);

    // Back to the copy, a machine that has run on since and left other maps behind.
    bind_segment(1, 0x21);
    select_low_area(!emu.mem.binding.low_area_writable);
    emu = between_slices;
    memory_rebind();
    rec = platform_then;
    loop_start();  // a new run from the copy: the first one ended with the keys
    EXPECT_EQ(run_to(kDemoPasses), first_end);
    EXPECT_EQ(state_digest(), first_digest) << "the machine record";
    const Outcome again = outcome(first_end);
    EXPECT_TRUE(again.log.substr(first.log.size()) == first.log.substr(log_then))
        << "the log after the copy differs";
    EXPECT_TRUE(again.pixels == first.pixels) << "the screen differs";
    EXPECT_EQ(again.texts, first.texts);
    EXPECT_EQ(again.speaker, first.speaker);
    EXPECT_EQ(again.speaker_passes, first.speaker_passes);
    expect_same_registers(again.cpu, first.cpu);
    EXPECT_TRUE(again.ram == first.ram) << "the RAM differs";
    EXPECT_EQ(again.traced, first.traced);
    machine_finish();
}

// Each end of a slice, and the state it leaves: the pass limit exactly met, a key wait at the
// hand-over (PC past the call, nothing counted), a break before the instruction and before its
// trace line, a stop that every later slice reports again.
TEST_F(SliceTest, EachEndLeavesTheMachineExact) {
    start();
    ram_everywhere();
    poke(0x0000, {0x00, 0x00,         // nop; nop
                  0xCD, 0xD2, 0xC4,   // 0002: call 0c4d2h
                  0x00,               // 0005: nop
                  0x18, 0xFE});       // 0006: jr $

    SliceResult slice = run_slice({1});
    EXPECT_EQ(slice.end, SliceEnd::kPassLimit);
    EXPECT_EQ(emu.frame.pass_count, 1u);
    EXPECT_EQ(emu.cpu.PC, 0x0001);
    EXPECT_EQ(run_slice({1}).end, SliceEnd::kPassLimit) << "a limit already met runs nothing";
    EXPECT_EQ(emu.frame.pass_count, 1u);

    slice = run_slice({100});
    EXPECT_EQ(slice.end, SliceEnd::kKeyWait);
    EXPECT_EQ(emu.frame.pass_count, 2u) << "the hand-over's pass counts for nothing";
    EXPECT_EQ(emu.cpu.PC, 0x0005) << "past the call";
    EXPECT_EQ(emu.frame.key_wait, kKeyWaitCode);
    EXPECT_EQ(rec.text_at(1, 10), "Awaiting input...");
    EXPECT_EQ(run_slice({100}).end, SliceEnd::kKeyWait) << "still waiting: nothing runs";
    EXPECT_EQ(emu.frame.pass_count, 2u);

    reg::a() = 0x11;
    machine_key(0);
    EXPECT_EQ(emu.frame.key_wait, kKeyWaitScanCode);
    EXPECT_EQ(rec.text_at(1, 10), "Busy              ");
    EXPECT_EQ(run_slice({100}).end, SliceEnd::kKeyWait) << "the scan code is still to come";
    machine_key(0x3B);  // F1
    EXPECT_EQ(emu.frame.key_wait, kKeyWaitNone);
    EXPECT_EQ(reg::a(), 0xC8);
    machine_key('x');
    EXPECT_EQ(reg::a(), 0xC8) << "a key nobody waits for changes nothing";

    static uint16_t break_at;
    break_at = 0x0006;
    monitor_hook = [](uint16_t pc) { return pc == break_at; };
    emu.trace.trace_on = true;
    slice = run_slice({100});
    monitor_hook = nullptr;
    EXPECT_EQ(slice.end, SliceEnd::kBreak);
    EXPECT_EQ(emu.cpu.PC, 0x0006);
    EXPECT_EQ(emu.frame.pass_count, 3u);
    EXPECT_EQ(emu.trace.traced_count, 1u) << "the nop traced, the instruction at the break not";

    rec.poll_script = {'q'};
    slice = run_slice({100});
    EXPECT_EQ(slice.end, SliceEnd::kStopped);
    EXPECT_EQ(slice.stop.end, RunEnd::kQuitKey);
    EXPECT_EQ(emu.cpu.PC, 0x0006);
    EXPECT_EQ(emu.frame.pass_count, 3u);
    slice = run_slice({100});
    EXPECT_EQ(slice.end, SliceEnd::kStopped) << "a stopped run stays stopped";
    EXPECT_EQ(slice.stop.end, RunEnd::kQuitKey);
    EXPECT_EQ(emu.frame.pass_count, 3u);
}

// End, or no key at all, ends the run and leaves the machine waiting at the same key read: a
// snapshot taken then waits for a key again.
TEST_F(SliceTest, EndLeavesTheMachineAtTheKeyRead) {
    struct Case {
        const char* name;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"End", {0, 0x4F}},
        {"no key can come", {-1}},
        {"no scan code can come", {0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        ram_everywhere();
        poke(0x0000, {0xCD, 0xD2, 0xC4});
        ASSERT_EQ(run_slice({}).end, SliceEnd::kKeyWait);
        for (int code : c.codes) machine_key(code);
        const SliceResult slice = run_slice({});
        EXPECT_EQ(slice.end, SliceEnd::kStopped);
        EXPECT_EQ(slice.stop.end, RunEnd::kEndKey);
        EXPECT_EQ(slice.stop.status, 0);
        EXPECT_EQ(emu.frame.key_wait, kKeyWaitCode);
        EXPECT_EQ(emu.cpu.PC, 0x0003);
        trace_close();
    }
}

// A host deadline that has passed ends the slice at its first host check, between passes.
TEST_F(SliceTest, DeadlineEndsTheSliceBetweenPasses) {
    start();
    ram_everywhere();
    poke(0x0000, {0x18, 0xFE});  // jr $
    SliceLimits limits;
    limits.deadline = HostClock::now();
    EXPECT_EQ(run_slice(limits).end, SliceEnd::kDeadline);
    EXPECT_EQ(emu.frame.pass_count, 0u);
    EXPECT_EQ(emu.cpu.PC, 0x0000);

    limits.deadline = HostClock::now() + std::chrono::milliseconds(20);
    EXPECT_EQ(run_slice(limits).end, SliceEnd::kDeadline);
    EXPECT_GT(emu.frame.pass_count, 0u);
    EXPECT_EQ(emu.frame.pass_count % kHostCheckPasses, 0u) << "ended at a host check";
    EXPECT_EQ(emu.cpu.PC, 0x0000);
}

// The rounds of a repeating block instruction count toward the host checks: LDIR with BC = 0
// (65536 rounds) over and over meets its deadline long before kHostCheckPasses passes, which
// would take the host seconds.
TEST_F(SliceTest, BlockRoundsBringTheHostCheckNearer) {
    start();
    ram_everywhere();
    poke(0x0000, {0xED, 0xB0,    // ldir, BC = 0: 65536 rounds
                  0x18, 0xFC});  // jr back to it
    SliceLimits limits;
    limits.deadline = HostClock::now() + std::chrono::milliseconds(20);
    EXPECT_EQ(run_slice(limits).end, SliceEnd::kDeadline);
    EXPECT_GT(emu.frame.pass_count, 0u);
    EXPECT_LT(emu.frame.pass_count, kHostCheckPasses);
    EXPECT_TRUE(emu.cpu.PC == 0x0000 || emu.cpu.PC == 0x0002) << "between two instructions";
    EXPECT_EQ(emu.frame.refresh_count, emu.frame.pass_count + 1) << "the redraw counts passes";
}

// The driver of a window: between slices of host time, a closed window ends the run as End.
TEST_F(SliceTest, ClosedWindowEndsTheRunBetweenSlices) {
    start();
    ram_everywhere();
    poke(0x0000, {0x18, 0xFE});  // jr $, for ever
    rec.quit = true;
    LoopOptions window;
    window.slice_time = std::chrono::milliseconds(10);
    const RunResult result = run_loop(kNoPassLimit, window);
    EXPECT_EQ(result.end, RunEnd::kEndKey);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(run_slice({}).end, SliceEnd::kStopped) << "and the machine stays stopped";
}

// Ctrl+F5 in the window while the machine waits for a key: the window's wait gives way
// (kKeyNotYet), the snapshot is taken there, with the machine at the key read, and the wait goes
// on; the title names the file.
TEST_F(SliceTest, SnapshotAskedAtAKeyWaitIsTakenThere) {
    class Window : public RecordingPlatform {
    public:
        int asked = 1;
        bool snapshot_requested() override { return asked > 0 && asked-- > 0; }
        int wait_key(uint64_t pass) override {
            return asked > 0 ? kKeyNotYet : RecordingPlatform::wait_key(pass);
        }
    } window;
    window.wait_script = {'k'};
    platform = &window;
    start();
    ram_everywhere();
    poke(0x0000, {0xCD, 0xD2, 0xC4,   // call 0c4d2h
                  0x18, 0xFE});       // jr $
    const std::string here = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
    LoopOptions window_loop;
    window_loop.slice_time = std::chrono::milliseconds(10);

    EXPECT_EQ(run_loop(1000, window_loop).end, RunEnd::kMaxPasses);
    std::filesystem::current_path(here);

    EXPECT_EQ(reg::a(), 'k') << "the key still reached the machine";
    ASSERT_FALSE(window.titles.empty());
    EXPECT_EQ(window.titles.front(), "Korvalt - saved korvalt-0001.state");
    std::string error;
    ASSERT_TRUE(snapshot_load_file(dir + "/korvalt-0001.state", error)) << error;
    EXPECT_EQ(emu.frame.key_wait, kKeyWaitCode) << "saved waiting at the key read";
    EXPECT_EQ(emu.cpu.PC, 0x0003);
    EXPECT_EQ(emu.frame.pass_count, 0u);
    platform = &rec;
}

// Programs that lean on what a threaded stretch must get right, each run threaded and with
// every pass a slow one (a monitor hook that never stops): the machine afterwards is the same.
TEST_F(SliceTest, ThreadedStretchesEqualSlowPasses) {
    struct Case {
        const char* name;
        std::vector<uint8_t> code;  // at 0x0000; the service routine at 0x0038 acknowledges all
    };
    // ack the start flags, TCK may raise, then what each case says
    const std::vector<uint8_t> prologue = {0x3E, 0x07, 0xD3, 0xB4, 0x3E, 0x01, 0xD3, 0xB5};
    auto with_start = [&](std::vector<uint8_t> tail) {
        std::vector<uint8_t> all = prologue;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const Case cases[] = {
        // timer gate only, EI; after 4000 passes OUT (C),A opens the delivery gate on a
        // request that stands: delivered at the end of the OUT's pass
        {"a gate opened by OUT (C),A", with_start({0x3E, 0x02, 0xD3, 0xB1, 0xFB,
                                                   0x01, 0xE8, 0x03, 0x0B, 0x78, 0xB1, 0x20, 0xFB,
                                                   0x0E, 0xB1, 0x3E, 0x03, 0xED, 0x79,
                                                   0x14, 0x18, 0xFE})},  // inc d: not before
        // both gates, EI, HALT again and again: every tick ends a HALT
        {"HALT and EI", with_start({0x3E, 0x03, 0xD3, 0xB1, 0xFB, 0x76, 0x18, 0xFD})},
        // both gates, then DI for 4000 passes and EI behind a DD prefix's NOP
        {"EI after a DI stretch", with_start({0x3E, 0x03, 0xD3, 0xB1, 0xF3,
                                              0x01, 0xE8, 0x03, 0x0B, 0x78, 0xB1, 0x20, 0xFB,
                                              0xDD, 0x00, 0xFB, 0x14, 0x18, 0xFE})},
        // the clock held for 5000 passes and let go, with interrupts on; the low area stays RAM
        {"clock held and let go", with_start({0x3E, 0x03, 0xD3, 0xB1, 0xFB, 0x3E, 0x14, 0xD3, 0xB0,
                                              0x01, 0xE2, 0x04, 0x0B, 0x78, 0xB1, 0x20, 0xFB,
                                              0x3E, 0x04, 0xD3, 0xB0, 0x18, 0xFE})},
        // LDIR of 4096 bytes over and over, interrupts on: long passes, their rounds counted
        {"LDIR", with_start({0x3E, 0x03, 0xD3, 0xB1, 0xFB,
                             0x21, 0x00, 0xB0, 0x11, 0x00, 0xC0, 0x01, 0x00, 0x10,  // 000d
                             0xED, 0xB0, 0x18, 0xF3})},
    };
    // The service routine counts its entries at 0xA000 and adds up D at 0xA001: an interrupt
    // taken one instruction late (after the inc d behind the instruction that let it in) shows.
    const std::vector<uint8_t> service = {0xF5,                                // push af
                                          0x3A, 0x00, 0xA0, 0x3C, 0x32, 0x00, 0xA0,
                                          0x3A, 0x01, 0xA0, 0x82, 0x32, 0x01, 0xA0,
                                          0xDB, 0xB5, 0xD3, 0xB4,  // acknowledge what it reads
                                          0xF1, 0xFB, 0xC9};       // pop af; ei; ret
    constexpr uint64_t kPasses = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome runs[2];
        for (int slow = 0; slow < 2; ++slow) {
            rec = RecordingPlatform{};
            start();
            ram_everywhere();
            uint16_t at = 0;
            for (uint8_t b : c.code) poke(at++, {b});
            at = 0x0038;
            for (uint8_t b : service) poke(at++, {b});
            monitor_hook = slow ? never_stop : nullptr;
            EXPECT_EQ(run_slice({kPasses}).end, SliceEnd::kPassLimit);
            monitor_hook = nullptr;
            runs[slow] = outcome(RunEnd::kMaxPasses);
            trace_close();
        }
        const Outcome& threaded = runs[0];
        const Outcome& slow = runs[1];
        EXPECT_GT(mem_read_byte(0xA000), 0) << "the case took interrupts";
        EXPECT_EQ(threaded.frame.pass_count, kPasses);
        expect_same_registers(threaded.cpu, slow.cpu);
        EXPECT_EQ(threaded.cpu.current_opcode, slow.cpu.current_opcode);
        EXPECT_TRUE(threaded.ram == slow.ram) << "the RAM differs";
        EXPECT_EQ(std::memcmp(&threaded.hw, &slow.hw, sizeof(HardwareState)), 0);
        EXPECT_EQ(threaded.frame.refresh_count, slow.frame.refresh_count);
    }
}
