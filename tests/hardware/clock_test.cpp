// clock_test.cpp: the instruction-counted clock, its timer requests and interrupt delivery.
#include <gtest/gtest.h>

#include <array>

#include "cpu/cpu.h"
#include "hardware/clock.h"
#include "hardware/hardware.h"
#include "hardware/machine_fixture.h"
#include "hardware/ports.h"

namespace {

using Clock = MachineTest;
using Counters = std::array<uint16_t, 5>;

Counters counters() {
    const uint16_t* c = emu.hw.clock_counters;
    return {c[0], c[1], c[2], c[3], c[4]};
}
void set_counters(const Counters& c) {
    for (std::size_t i = 0; i < 5; ++i) emu.hw.clock_counters[i] = c[i];
}

// What the system's start-up does before timer interrupts can come: acknowledge the three
// raised flags, enable the sources, open both gates.
void enable_sources(uint8_t sources) {
    port_out(0x00B4, 0x07);
    port_out(0x00B5, sources);
    port_out(0x00B1, 0x03);
}

TEST_F(Clock, OneTickIs1500Passes) {
    for (int i = 0; i < 1499; ++i) clock_advance();
    EXPECT_EQ((Counters{0, 0, 0, 0, 0}), counters());
    EXPECT_EQ(1499, emu.hw.clock_step_count);
    clock_advance();
    EXPECT_EQ((Counters{1, 0, 0, 0, 0}), counters());
    EXPECT_EQ(0, emu.hw.clock_step_count);
}

// The pass that completes a tick, from counters just short of each carry. Every source is
// enabled and acknowledged, so the status afterwards shows which ones this tick raised.
TEST_F(Clock, TickCarriesAndRaises) {
    struct Case {
        const char* why;
        Counters before;
        Counters after;
        uint8_t raised;
    };
    const Case cases[] = {
        {"odd tick: nothing", {0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, 0},
        {"even tick: TCK", {5, 0, 0, 0, 0}, {6, 0, 0, 0, 0}, kTimerTck},
        {"second: TCK and SEC", {199, 3, 0, 0, 0}, {0, 4, 0, 0, 0}, kTimerTck | kTimerSec},
        {"minute: all three", {199, 59, 7, 0, 0}, {0, 0, 8, 0, 0}, 0x07},
        {"256 minutes", {199, 59, 255, 3, 0}, {0, 0, 0, 4, 0}, 0x07},
        {"65536 minutes", {199, 59, 255, 255, 5}, {0, 0, 0, 0, 6}, 0x07},
        {"the whole clock wraps", {199, 59, 255, 255, 31}, {0, 0, 0, 0, 0}, 0x07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        hardware_reset();
        enable_sources(0x07);
        set_counters(c.before);
        emu.hw.clock_step_count = 1499;
        clock_advance();
        EXPECT_EQ(c.after, counters());
        EXPECT_EQ(c.raised, port_in(0x00B5));
        EXPECT_EQ(c.raised != 0, emu.hw.interrupt_pending != 0);
    }
}

// A whole emulated minute, the service code acknowledging every request at once: every counter
// read stays in range, and the requests come at the rates the machine promises.
TEST_F(Clock, OneMinuteOfRequests) {
    enable_sources(0x07);
    int tck = 0, sec = 0, min = 0;
    long first_request = 0;
    uint8_t max_read[5] = {};
    for (long pass = 1; pass <= 18'000'000; ++pass) {
        clock_advance();
        if (emu.hw.clock_step_count != 0) continue;
        for (int i = 0; i < 5; ++i) {
            const uint8_t v = port_in(static_cast<uint16_t>(0xD0 + i));
            if (v > max_read[i]) max_read[i] = v;
        }
        if (!emu.hw.interrupt_pending) continue;
        if (first_request == 0) first_request = pass;
        const uint8_t status = port_in(0x00B5);
        tck += (status & kTimerTck) != 0;
        sec += (status & kTimerSec) != 0;
        min += (status & kTimerMin) != 0;
        port_out(0x00B4, status);
    }
    EXPECT_EQ(3000, first_request) << "counter 0 = 1 is odd: the first TCK is the second tick";
    EXPECT_EQ(6000, tck);
    EXPECT_EQ(60, sec);
    EXPECT_EQ(1, min);
    EXPECT_EQ((Counters{0, 0, 1, 0, 0}), counters());
    EXPECT_EQ(199, max_read[0]);
    EXPECT_EQ(59, max_read[1]);
    EXPECT_EQ(1, max_read[2]);
}

TEST_F(Clock, RaiseNeedsMaskAcknowledgementAndTimerGate) {
    struct Case {
        const char* why;
        uint8_t mask, status, control;
        bool raised;
    };
    const Case cases[] = {
        {"all conditions hold", kTimerTck, 0, 0x03, true},
        {"delivery gate plays no part in raising", kTimerTck, 0, 0x02, true},
        {"source not enabled", kTimerSec, 0, 0x03, false},
        {"previous raise not acknowledged", kTimerTck, kTimerTck, 0x03, false},
        {"timer gate closed", kTimerTck, 0, 0x01, false},
        {"start values: all raised, nothing enabled", 0, 0x07, 0x00, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        hardware_reset();
        emu.hw.timer_mask = c.mask;
        emu.hw.timer_status = c.status;
        emu.hw.interrupt_control = c.control;
        set_counters({1, 0, 0, 0, 0});
        emu.hw.clock_step_count = 1499;
        clock_advance();  // tick 2: TCK's turn
        EXPECT_EQ(c.raised, emu.hw.interrupt_pending != 0);
        EXPECT_EQ(c.raised ? kTimerTck : c.status, emu.hw.timer_status);
    }
}

TEST_F(Clock, HoldKeepsTheClockAtZeroAndCountingRestartsFromTheRelease) {
    enable_sources(0x07);
    set_counters({198, 59, 255, 255, 31});
    emu.hw.clock_step_count = 1499;
    port_out(0x00B0, 0x10);
    for (int i = 0; i < 5000; ++i) {
        clock_advance();
        ASSERT_EQ((Counters{0, 0, 0, 0, 0}), counters());
        ASSERT_EQ(0, emu.hw.clock_step_count);
        ASSERT_EQ(0, emu.hw.interrupt_pending) << "nothing is raised while held";
    }
    port_out(0x00B0, 0x00);
    for (int i = 1; i < 1500; ++i) clock_advance();
    EXPECT_EQ(0, emu.hw.clock_counters[0]);
    clock_advance();
    EXPECT_EQ((Counters{1, 0, 0, 0, 0}), counters());
}

// ---------------------------------------------------------------- delivery

struct Delivery : MachineTest {
    void SetUp() override {
        MachineTest::SetUp();
        bind_segment(3, 0x20);  // stack in RAM
        emu.cpu.SP = 0xFF00;
        emu.cpu.PC = 0x1234;
        emu.cpu.IFF1 = 1;
        emu.cpu.IFF2 = 1;
        emu.hw.interrupt_control = 0x03;
        emu.hw.interrupt_pending = 1;
    }
};

TEST_F(Delivery, TakesIFF1PendingAndDeliveryGate) {
    for (int mask = 0; mask < 8; ++mask) {
        const bool iff1 = mask & 1, pending = mask & 2, gate = mask & 4;
        SCOPED_TRACE(testing::Message() << "IFF1 " << iff1 << " pending " << pending << " gate " << gate);
        SetUp();
        emu.cpu.IFF1 = iff1;
        emu.hw.interrupt_pending = pending;
        emu.hw.interrupt_control = gate ? 0x01 : 0x02;  // timer gate alone does not deliver
        interrupt_deliver();
        if (iff1 && pending && gate) {
            EXPECT_EQ(0x0038, emu.cpu.PC);
            EXPECT_EQ(0xFEFE, emu.cpu.SP);
            EXPECT_EQ(0x1234, mem_read_word(0xFEFE));
        } else {
            EXPECT_EQ(0x1234, emu.cpu.PC);
            EXPECT_EQ(0xFF00, emu.cpu.SP);
            EXPECT_EQ(0x0000, mem_read_word(0xFEFE));
            EXPECT_EQ(iff1, emu.cpu.IFF1 != 0);
            EXPECT_EQ(1, emu.cpu.IFF2);
        }
    }
}

TEST_F(Delivery, AcceptingClearsBothEnablesAndLeavesTheRestAlone) {
    emu.cpu.IM = 2;  // interrupts go to 0x0038 whatever mode was selected
    emu.cpu.I = 0x80;
    emu.hw.timer_status = kTimerSec;
    interrupt_deliver();
    EXPECT_EQ(0x0038, emu.cpu.PC);
    EXPECT_EQ(0, emu.cpu.IFF1);
    EXPECT_EQ(0, emu.cpu.IFF2);
    EXPECT_EQ(kTimerSec, emu.hw.timer_status) << "the service code acknowledges, not delivery";
}

TEST_F(Delivery, StackPointerWrapsBelowZero) {
    select_low_area(true);  // 0x0000 writable, for the high byte
    emu.cpu.SP = 0x0001;
    interrupt_deliver();
    EXPECT_EQ(0xFFFF, emu.cpu.SP);
    EXPECT_EQ(0x34, mem_read_byte(0xFFFF));
    EXPECT_EQ(0x12, mem_read_byte(0x0000));
}

TEST_F(Delivery, HaltReturnsToTheInstructionAfterIt) {
    struct Case {
        const char* why;
        uint8_t opcode;   // the opcode dispatched in this pass
        uint8_t at_pc;    // the byte PC is on
        uint16_t pushed;
    };
    const Case cases[] = {
        {"sitting in HALT", 0x76, 0x76, 0x1235},
        {"an ordinary instruction", 0x00, 0x76, 0x1234},
        {"a prefixed opcode 76 with no HALT at PC", 0x76, 0x3E, 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        SetUp();
        emu.mem.MemoryImage[0x1234] = c.at_pc;  // the low area shows the ROM image
        emu.cpu.current_opcode = c.opcode;
        interrupt_deliver();
        EXPECT_EQ(c.pushed, mem_read_word(0xFEFE));
        EXPECT_EQ(0x0038, emu.cpu.PC);
    }
}

// The loop's tail on its own: clock, then delivery, as each pass ends.
struct Passes : Delivery {
    int run_until_delivery(int limit) {
        for (int pass = 1; pass <= limit; ++pass) {
            emu.cpu.PC = 0x1234;
            clock_advance();
            interrupt_deliver();
            if (emu.cpu.PC == 0x0038) return pass;
        }
        return 0;
    }
};

TEST_F(Passes, FirstTickRequestIsDeliveredAtPass3000) {
    hardware_reset();
    enable_sources(kTimerTck);
    EXPECT_EQ(3000, run_until_delivery(10000));
    EXPECT_EQ(kTimerTck, port_in(0x00B5));
}

// A request waits while IFF1 is 0 (a DI stretch, or the service routine, which accepting the
// interrupt entered with IFF1 clear) and is delivered at the end of the first pass with IFF1
// set; until it is acknowledged it stands, so an EI before the acknowledgement enters the
// service routine again at once.
TEST_F(Passes, ARequestWaitsUntilInterruptsAreEnabled) {
    hardware_reset();
    enable_sources(kTimerTck);
    emu.cpu.IFF1 = 0;
    for (int i = 0; i < 3000; ++i) clock_advance();
    ASSERT_EQ(kTimerTck, emu.hw.timer_status) << "raised at pass 3000";
    for (int i = 0; i < 20000; ++i) {
        clock_advance();
        interrupt_deliver();
    }
    EXPECT_EQ(0x1234, emu.cpu.PC) << "not while IFF1 is 0";
    emu.cpu.IFF1 = 1;  // EI
    EXPECT_EQ(1, run_until_delivery(20000)) << "at the end of the EI's pass";
    EXPECT_EQ(kTimerTck, port_in(0x00B5));
    emu.cpu.IFF1 = 1;  // EI in the service routine, before acknowledging
    EXPECT_EQ(1, run_until_delivery(20000)) << "entered again at once";
    // 23002 passes so far; once acknowledged, the next even tick (16, at pass 24000) requests
    // again.
    port_out(0x00B4, kTimerTck);
    emu.cpu.IFF1 = 1;
    EXPECT_EQ(998, run_until_delivery(3000));
}

// The same for the delivery gate: a request raised while it is closed is delivered at the end
// of the first pass after it opens.
TEST_F(Passes, DeliveryGateClosedAtTheRequestDelaysIt) {
    hardware_reset();
    enable_sources(kTimerTck);
    port_out(0x00B1, 0x02);  // timer gate only
    for (int i = 0; i < 3000; ++i) {
        clock_advance();
        interrupt_deliver();
    }
    EXPECT_EQ(kTimerTck, emu.hw.timer_status);
    EXPECT_EQ(0x1234, emu.cpu.PC);
    port_out(0x00B1, 0x03);
    EXPECT_EQ(1, run_until_delivery(6000));
}

// Acknowledging one source leaves the others requesting; the start flags request nothing.
TEST_F(Passes, EachSourceRequestsUntilItsOwnAcknowledgement) {
    hardware_reset();
    emu.cpu.IFF1 = 0;
    port_out(0x00B1, 0x03);
    port_out(0x00B5, 0x07);
    EXPECT_EQ(0, emu.hw.interrupt_pending) << "raised at start, but never by the clock";
    port_out(0x00B4, 0x07);
    emu.hw.clock_counters[0] = 199;
    emu.hw.clock_step_count = 1499;
    clock_advance();  // a second: TCK and SEC
    ASSERT_EQ(kTimerTck | kTimerSec, port_in(0x00B5));
    port_out(0x00B4, kTimerTck);
    emu.cpu.IFF1 = 1;
    EXPECT_EQ(1, run_until_delivery(10)) << "SEC still requests";
    port_out(0x00B4, kTimerSec);
    emu.cpu.IFF1 = 1;
    EXPECT_EQ(0, run_until_delivery(100)) << "nothing left to request";
}

}  // namespace
