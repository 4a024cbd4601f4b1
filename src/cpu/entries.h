// entries.h: the template every entry of a threaded run is made from (run.h), for the three
// sets, and the web's switched loop.
//
// An entry inlines its main-table handler, so the sets are made where the handlers are:
// ops_main.cpp, the one file that includes this one, makes them after its grid. The templates
// are that file's own (an unnamed namespace), as when they were written there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "cpu/chain.h"
#include "cpu/cpu.h"
#include "cpu/opcode_facts.h"

namespace {

// On to the next instruction: fetch its opcode and jump to its entry, or, unchained, back to
// the driver with PC stored. It has an entry's signature, as a guaranteed tail call requires;
// `at` is the widened PC, so the page shift needs no mask.
[[gnu::always_inline]] inline int64_t chain_next(uint32_t at, int64_t left) {
    if constexpr (kChainedRun) {
        const auto* byte = reinterpret_cast<const uint8_t*>(emu_host.mem.read_map[at >> 13] + at);
        const uint8_t op = *byte;
#if KORVALT_TAIL_CALLS_PROMISED
        [[clang::musttail]] return emu_host.run.dispatch[op](at + 1, left);
#else
        return emu_host.run.dispatch[op](at + 1, left);
#endif
    } else {
        emu.cpu.PC = static_cast<uint16_t>(at);
        return left;
    }
}

[[gnu::always_inline]] inline void flow_push(uint32_t from, uint16_t to, int64_t left,
                                             Transfer transfer) {
    flow_note(flow_end_pass - static_cast<uint64_t>(left), from, to, emu.cpu.SP, transfer);
}

// Whether a stopping run's entry for `op` needs SP from before its instruction: a conditional
// call or return (taken only when SP moved) and the prefixes, which may run either.
constexpr bool transfer_needs_sp(uint8_t op) {
    const bool conditional = (op & 0xC7) == 0xC0 || (op & 0xC7) == 0xC4;  // RET cc, CALL cc
    return conditional || op == 0xDD || op == 0xFD;
}

// One pass of opcode `op`'s entry: the grid's handler, inlined, then the end-of-instruction
// steps that belong to the processor. `at` comes in past the opcode and goes out as the next
// instruction's address; false when the chain stops here (PC stored, `left` what it returns).
// A stopping run's entries also mark the flow, and the checked ones first hand their
// instruction over where the stop map says.
template <uint8_t op, Flow flow>
[[gnu::always_inline]] inline bool chained_pass(uint32_t& at, int64_t& left) {
    const uint32_t entry_pc = at;
    if constexpr (flow == Flow::kChecked) {
        if (emu_host.run.stop_map[entry_pc] != 0) [[unlikely]] {
            // A HALT stopped at has not run (the one before it was another instruction, or
            // a run stops at it first): an interrupt taken now returns to it, whatever
            // current_opcode the last chain stop left.
            if constexpr (op == 0x76) emu.cpu.current_opcode = 0x00;
            left = chain_hand_over(entry_pc, left);
            return false;
        }
    }
    uint16_t pc = static_cast<uint16_t>(entry_pc);
    constexpr bool index_prefix = op == 0xDD || op == 0xFD;
    // What a stopping run's mark needs from before the instruction: SP, for a transfer that
    // may not happen, and the ED opcode (RETN, RETI), which the instruction may overwrite.
    [[maybe_unused]] uint16_t sp_before = 0;
    [[maybe_unused]] uint8_t ed_op = 0;
    if constexpr (flow != Flow::kPlain && transfer_needs_sp(op)) sp_before = emu.cpu.SP;
    if constexpr (flow != Flow::kPlain && op == 0xED) ed_op = mem_read_byte(static_cast<uint16_t>(entry_pc));
    // A prefix leaves the opcode after it in current_opcode; a chain of prefixes, its own.
    if constexpr (index_prefix) emu.cpu.current_opcode = op;
    constexpr InstructionHandler handler = main_table[op];  // a direct call, inlined
    pc = handler(pc);
    if constexpr (index_prefix) index_undo();
    --left;
    if constexpr (flow != Flow::kPlain) {
        constexpr FlowKind kind = flow_kind(op);
        constexpr Transfer transfer = opcode_transfer(op);
        const uint32_t from = entry_pc - 1;
        if constexpr (index_prefix) {
            flow_push(from, pc, left, flow_transfer_made(op, static_cast<uint16_t>(from), sp_before));
        } else if constexpr (op == 0xED) {
            flow_push(from, pc, left, ed_transfer(ed_op));
        } else if constexpr (kind == FlowKind::kAlways) {
            flow_push(from, pc, left, Transfer::kOther);
        } else if constexpr (transfer != Transfer::kOther && transfer_needs_sp(op)) {
            // Taken or not, by SP: a call to the next address, or a return there, is one too.
            if (emu.cpu.SP != sp_before) flow_push(from, pc, left, transfer);
        } else if constexpr (transfer != Transfer::kOther) {
            flow_push(from, pc, left, transfer);  // CALL nn, RET, RST: always taken
        } else if constexpr (kind == FlowKind::kIfJumped) {
            constexpr uint16_t straight_on = opcode_facts(OpcodeGroup::kMain, op).length - 1;
            if (pc != static_cast<uint16_t>(entry_pc + straight_on))
                flow_push(from, pc, left, Transfer::kOther);
        }
    }
    // EI, RETN (ED), a write to the interrupt ports (OUT (n),A, the ED outputs), also behind a
    // prefix: a request the hardware holds may be let in now, at the end of this pass.
    if constexpr (op == 0xFB || op == 0xED || op == 0xD3 || index_prefix) {
        if (interrupt_requested() && emu.cpu.IFF1) [[unlikely]] {
            if constexpr (!index_prefix) emu.cpu.current_opcode = op;
            left = chain_stop(pc, left);
            return false;
        }
    }
    // The span spent: back to the driver, which ends the run here or starts the next span.
    if (left == 0) [[unlikely]] {
        span_opcode = emu.cpu.current_opcode;
        if constexpr (!index_prefix) emu.cpu.current_opcode = op;
        emu.cpu.PC = pc;
        return false;
    }
    at = pc;
    return true;
}

// The entry of opcode `op`: its pass, then on to the next instruction. Everything it calls is
// inlined into it (flatten), so an entry is straight code ending in one jump. The switched loop
// runs the plain set's passes itself, and these entries only as called.
template <uint8_t op, Flow flow>
[[gnu::flatten]] int64_t chained(uint32_t at, int64_t left) {
    if (!chained_pass<op, flow>(at, left)) return left;
    // The jump in chain_next stays a tail call only when this call to it is one too: clang
    // inlines chain_next here and keeps its musttail only at a musttail call site.
#if KORVALT_TAIL_CALLS_PROMISED
    [[clang::musttail]] return chain_next(at, left);
#else
    return chain_next(at, left);
#endif
}

template <Flow flow, std::size_t... ops>
constexpr std::array<ChainEntry, 256> make_set(std::index_sequence<ops...>) {
    return {chained<static_cast<uint8_t>(ops), flow>...};
}

// A set of 256 entries, one per opcode.
template <Flow flow>
constexpr std::array<ChainEntry, 256> make_set() {
    return make_set<flow>(std::make_index_sequence<256>{});
}

#if defined(KORVALT_SWITCHED_RUN)
// The switched loop: PC stays in `at` while the processor's own plain entries run; any other
// entry in the dispatch is called, unchained, and leaves PC in the register file. The whole
// budget is one span: nothing here nests.
[[gnu::always_inline]] inline int64_t switched_loop(int64_t left) {
    auto& dispatch = emu_host.run.dispatch;
    uint32_t at = emu.cpu.PC;
    for (;;) {
        const auto* byte = reinterpret_cast<const uint8_t*>(emu_host.mem.read_map[at >> 13] + at);
        const uint8_t op = *byte;
        ++at;
        switch (op) {
#define KORVALT_PASS_CASE(k) \
    case k: \
        if (dispatch[k] == chain_entries[k]) [[likely]] { \
            if (chained_pass<k, Flow::kPlain>(at, left)) continue; \
            return left; \
        } \
        break;
#define KORVALT_PASS_CASES4(k) \
    KORVALT_PASS_CASE(k) KORVALT_PASS_CASE(k + 1) KORVALT_PASS_CASE(k + 2) KORVALT_PASS_CASE(k + 3)
#define KORVALT_PASS_CASES16(k) \
    KORVALT_PASS_CASES4(k) KORVALT_PASS_CASES4(k + 4) KORVALT_PASS_CASES4(k + 8) \
    KORVALT_PASS_CASES4(k + 12)
#define KORVALT_PASS_CASES64(k) \
    KORVALT_PASS_CASES16(k) KORVALT_PASS_CASES16(k + 16) KORVALT_PASS_CASES16(k + 32) \
    KORVALT_PASS_CASES16(k + 48)
            KORVALT_PASS_CASES64(0x00) KORVALT_PASS_CASES64(0x40) KORVALT_PASS_CASES64(0x80)
            KORVALT_PASS_CASES64(0xC0)
#undef KORVALT_PASS_CASE
#undef KORVALT_PASS_CASES4
#undef KORVALT_PASS_CASES16
#undef KORVALT_PASS_CASES64
        }
        left = dispatch[op](at, left);
        if (!chain_running || left == 0) break;
        at = emu.cpu.PC;
    }
    return left;
}
#endif

}  // namespace
