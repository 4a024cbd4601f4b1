// accesses.cpp: which memory an instruction touched, from its opcode's memory operands
// (cpu/opcode_facts.h).
//
// Where an instruction may or may not touch memory (CALL cc, RET cc, an interrupt), the stack
// pointer after it says which happened; block instructions tell their length by how far their
// counter moved.
#include "monitor/accesses.h"

#include "cpu/opcode_facts.h"

namespace {

struct Builder {
    AccessList list;
    void add(uint16_t first, uint32_t count, bool write, int8_t step = 1) {
        if (list.count < kMaxAccesses) list.access[list.count++] = {first, count, step, write};
    }
};

uint16_t word_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint8_t high(uint16_t w) { return static_cast<uint8_t>(w >> 8); }

// Passes a block instruction made: how far BC (or B) counted down; a full turn from 0.
uint32_t block_count(uint32_t before, uint32_t after, uint32_t modulus) {
    const uint32_t n = (before - after) & (modulus - 1);
    return n == 0 ? modulus : n;
}

// What the memory operands of one instruction resolve to, before (x) and after (y) it ran.
struct Operands {
    const DecodedInstruction& d;
    const uint8_t* bytes;
    const RegisterFile& x;
    const RegisterFile& y;

    // HL as the instruction means it: the index register behind a prefix, with its d in an
    // (IX+d) form.
    uint16_t hl() const {
        if (d.index_prefix == 0) return x.HL;
        const uint16_t index = d.index_prefix == 0xDD ? x.IX : x.IY;
        if (!d.facts->displaced) return index;
        return static_cast<uint16_t>(index + static_cast<int8_t>(bytes[d.displacement_at]));
    }

    uint32_t rounds() const {
        return d.facts->counter == BlockCounter::kBC ? block_count(x.BC, y.BC, 0x10000)
                                                     : block_count(high(x.BC), high(y.BC), 0x100);
    }

    void add(Builder& b, const MemoryOperand& m, bool write) const {
        switch (m.at) {
        case MemoryAt::kNone: return;
        case MemoryAt::kBC: b.add(x.BC, m.width, write); return;
        case MemoryAt::kDE: b.add(x.DE, m.width, write); return;
        case MemoryAt::kHL: b.add(hl(), m.width, write); return;
        case MemoryAt::kWord:
            // The word of DD ED 43 nn (LD (nn),BC behind a prefix) lies past the four bytes
            // looked at: that access is not known.
            if (d.operand_at + 2 <= 4) b.add(word_at(bytes + d.operand_at), m.width, write);
            return;
        case MemoryAt::kStack: b.add(x.SP, m.width, write); return;
        case MemoryAt::kBelowStack: b.add(static_cast<uint16_t>(x.SP - 2), m.width, write); return;
        case MemoryAt::kBlockHL: b.add(hl(), rounds(), write, d.facts->step); return;
        case MemoryAt::kBlockDE: b.add(x.DE, rounds(), write, d.facts->step); return;
        }
    }
};

}  // namespace

AccessList instruction_accesses(const uint8_t bytes[4], const RegisterFile& x,
                                const RegisterFile& y_in) {
    Builder b;
    RegisterFile y = y_in;
    // An interrupt accepted at the end of the pass pushed PC: count that push, and look at the
    // instruction's own stack as it left it.
    const bool interrupted = x.IFF1 == 1 && y.IFF1 == 0 && y.PC == 0x0038 && bytes[0] != 0xF3;
    if (interrupted) y.SP = static_cast<uint16_t>(y.SP + 2);

    const DecodedInstruction d = decode_instruction(bytes);
    const OpcodeFacts& f = *d.facts;
    const Operands operands{d, bytes, x, y};
    // A call, RST or return touches the stack only when it was taken: when SP moved.
    bool stack_moved = true;
    if (f.control == Control::kCall || f.control == Control::kRst)
        stack_moved = static_cast<uint16_t>(x.SP - 2) == y.SP;
    if (f.control == Control::kReturn) stack_moved = static_cast<uint16_t>(x.SP + 2) == y.SP;
    if (stack_moved) {
        operands.add(b, f.read, false);
        operands.add(b, f.write, true);
    }
    if (interrupted) b.add(y_in.SP, 2, true);
    return b.list;
}

bool access_meets(const MemoryAccess& a, uint16_t address, uint32_t length, uint16_t& hit) {
    // The run as an ascending range from `low`; its first address in time is `first`.
    const uint16_t low = a.step > 0 ? a.first : static_cast<uint16_t>(a.first - (a.count - 1));
    const uint32_t into_run = static_cast<uint16_t>(address - low);      // the watch's start in the run
    const uint32_t into_watch = static_cast<uint16_t>(low - address);    // the run's start in the watch
    if (into_run >= a.count && into_watch >= length) return false;
    if (a.step > 0) {
        hit = into_watch < length ? low : address;
    } else {
        // Going down, the first address met is the highest one of both.
        const uint16_t run_high = a.first;
        const uint32_t top_in_watch = static_cast<uint16_t>(run_high - address);
        hit = top_in_watch < length ? run_high : static_cast<uint16_t>(address + length - 1);
    }
    return true;
}
