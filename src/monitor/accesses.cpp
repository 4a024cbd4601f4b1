// accesses.cpp: which memory an instruction touched, from the opcode map's memory operands.
//
// Where an instruction may or may not touch memory (CALL cc, RET cc, an interrupt), the stack
// pointer after it says which happened; block instructions tell their length by how far their
// counter moved.
#include "monitor/accesses.h"

namespace {

struct Builder {
    AccessList list;
    void add(uint16_t first, uint32_t count, bool write, int8_t step = 1) {
        if (list.count < kMaxAccesses) list.access[list.count++] = {first, count, step, write};
    }
    void read(uint16_t at, uint32_t count = 1) { add(at, count, false); }
    void write(uint16_t at, uint32_t count = 1) { add(at, count, true); }
};

uint16_t word_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint8_t high(uint16_t w) { return static_cast<uint8_t>(w >> 8); }

// Passes a block instruction made: how far BC (or B) counted down; a full turn from 0.
uint32_t block_count(uint32_t before, uint32_t after, uint32_t modulus) {
    const uint32_t n = (before - after) & (modulus - 1);
    return n == 0 ? modulus : n;
}

void stack_moves(Builder& b, uint8_t op, uint16_t sp_before, uint16_t sp_after) {
    const bool pushed = static_cast<uint16_t>(sp_before - 2) == sp_after;
    const bool popped = static_cast<uint16_t>(sp_before + 2) == sp_after;
    const bool is_call = op == 0xCD || (op & 0xC7) == 0xC4 || (op & 0xC7) == 0xC7;
    const bool is_ret = op == 0xC9 || (op & 0xC7) == 0xC0;
    if (is_call && pushed) b.write(sp_after, 2);
    if (is_ret && popped) b.read(sp_before, 2);
}

void cb_accesses(Builder& b, uint8_t op, uint16_t at, bool indexed) {
    if (!indexed && (op & 7) != 6) return;  // a register operand
    b.read(at);
    if (op < 0x40 || op >= 0x80) b.write(at);  // all but BIT write their result back
}

void ed_accesses(Builder& b, const uint8_t* bytes, const RegisterFile& x, const RegisterFile& y) {
    const uint8_t op = bytes[1];
    if ((op & 0xC7) == 0x43) {  // LD (nn),rr and LD rr,(nn)
        (op & 0x08) ? b.read(word_at(bytes + 2), 2) : b.write(word_at(bytes + 2), 2);
        return;
    }
    if (op == 0x67 || op == 0x6F) {  // RRD, RLD
        b.read(x.HL);
        b.write(x.HL);
        return;
    }
    if ((op == 0x45 || op == 0x4D) && static_cast<uint16_t>(x.SP + 2) == y.SP) {  // RETN, RETI
        b.read(x.SP, 2);
        return;
    }
    if ((op & 0xE4) != 0xA0) return;  // the block instructions: A0-A3, A8-AB, B0-B3, B8-BB
    const int8_t step = (op & 0x08) ? -1 : 1;
    switch (op & 3) {
    case 0: {  // LDI, LDD, LDIR, LDDR
        const uint32_t n = block_count(x.BC, y.BC, 0x10000);
        b.add(x.HL, n, false, step);
        b.add(x.DE, n, true, step);
        break;
    }
    case 1: b.add(x.HL, block_count(x.BC, y.BC, 0x10000), false, step); break;  // CPI...
    case 2: b.add(x.HL, block_count(high(x.BC), high(y.BC), 0x100), true, step); break;  // INI...
    case 3: b.add(x.HL, block_count(high(x.BC), high(y.BC), 0x100), false, step); break;  // OUTI...
    }
}

// The unprefixed opcodes, and the DD and FD forms, whose (HL) is (IX+d) or (IY+d) at `hl`;
// `rest` is the byte after the opcode.
void main_accesses(Builder& b, uint8_t op, const uint8_t* rest, uint16_t hl,
                   const RegisterFile& x, const RegisterFile& y) {
    switch (op) {
    case 0x02: b.write(x.BC); return;
    case 0x0A: b.read(x.BC); return;
    case 0x12: b.write(x.DE); return;
    case 0x1A: b.read(x.DE); return;
    case 0x22: b.write(word_at(rest), 2); return;  // LD (nn),HL / IX / IY
    case 0x2A: b.read(word_at(rest), 2); return;
    case 0x32: b.write(word_at(rest)); return;
    case 0x3A: b.read(word_at(rest)); return;
    case 0x34:  // INC (HL), DEC (HL)
    case 0x35:
        b.read(hl);
        b.write(hl);
        return;
    case 0x36: b.write(hl); return;
    case 0xE3:  // EX (SP),HL / IX / IY
        b.read(x.SP, 2);
        b.write(x.SP, 2);
        return;
    default: break;
    }
    if (op >= 0x40 && op < 0x80 && op != 0x76) {
        if ((op & 7) == 6) b.read(hl);                 // LD r,(HL)
        else if ((op & 0xF8) == 0x70) b.write(hl);     // LD (HL),r
    } else if (op >= 0x80 && op < 0xC0 && (op & 7) == 6) {
        b.read(hl);                                    // ADD A,(HL) ... CP (HL)
    } else if ((op & 0xCF) == 0xC1) {
        b.read(x.SP, 2);                               // POP rr
    } else if ((op & 0xCF) == 0xC5) {
        b.write(static_cast<uint16_t>(x.SP - 2), 2);   // PUSH rr
    } else {
        stack_moves(b, op, x.SP, y.SP);                // CALL, RST, RET when taken
    }
}

}  // namespace

AccessList instruction_accesses(const uint8_t bytes[4], const RegisterFile& x,
                                const RegisterFile& y_in) {
    Builder b;
    RegisterFile y = y_in;
    // An interrupt accepted at the end of the pass pushed PC: count that push, and look at the
    // instruction's own stack as it left it.
    const bool interrupted = x.IFF1 == 1 && y.IFF1 == 0 && y.PC == 0x0038 && bytes[0] != 0xF3;
    if (interrupted) y.SP = static_cast<uint16_t>(y.SP + 2);

    const bool indexed = bytes[0] == 0xDD || bytes[0] == 0xFD;
    if (indexed) {
        const uint16_t index = bytes[0] == 0xDD ? x.IX : x.IY;
        const auto at = static_cast<uint16_t>(index + static_cast<int8_t>(bytes[2]));
        if (bytes[1] == 0xCB) cb_accesses(b, bytes[3], at, true);  // DD CB d op
        else main_accesses(b, bytes[1], bytes + 2, at, x, y);
    } else if (bytes[0] == 0xCB) {
        cb_accesses(b, bytes[1], x.HL, false);
    } else if (bytes[0] == 0xED) {
        ed_accesses(b, bytes, x, y);
    } else {
        main_accesses(b, bytes[0], bytes + 1, x.HL, x, y);
    }
    if (interrupted) b.write(y_in.SP, 2);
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
