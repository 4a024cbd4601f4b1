// opcode_facts.h: what each opcode is, as data: its length and operand, whether its (HL)
// becomes (IX+d), how it moves the program counter, and which memory it reads and writes.
//
// The processor runs an opcode; everything else that needs to know about one asks here: the
// index prefix (which forms take a displacement), the flow record (which instructions may
// leave the straight line), the disassembler and the monitor (lengths, branch targets, calls
// and returns for next and finish, the memory operands its watchpoints look at). The tables are
// worked out when the program is built, from the fields of the opcode byte (x = bits 7-6,
// y = bits 5-3, z = bits 2-0, p = y >> 1, q = y & 1), and say what this processor does: an
// opcode the processor runs as no operation (ED 54, ED 77) is a two-byte instruction that does
// nothing, whatever the documentation says of it.
//
// Groups: the unprefixed opcodes (main), CB, ED, the DD and FD forms (indexed; one table for
// both, the index register is the prefix's), and DD CB d op / FD CB d op (indexed CB, keyed by
// op). Behind DD or FD, an opcode that does not use HL runs as it does unprefixed, one byte
// longer; DD or FD before another prefix of the two is a one-byte instruction of its own (the
// last prefix counts); DD ED runs the ED instruction with HL meaning the index register.
#pragma once

#include <array>
#include <cstdint>

// The bytes after the opcode (after the displacement, in an (IX+d) form).
enum class Operand : uint8_t {
    kNone,
    kByte,      // n
    kWord,      // nn, low byte first
    kRelative,  // e, a jump's distance from the address after the instruction
};

// How the instruction may move the program counter past the straight line.
enum class Control : uint8_t {
    kNone,
    kJump,         // JP, JR, DJNZ, JP (HL): taken or not (cc, DJNZ) as the flags say
    kCall,         // CALL, CALL cc
    kReturn,       // RET, RET cc, RETN, RETI
    kRst,          // RST p
    kBlockRepeat,  // LDIR, CPIR, INIR, OTIR and the decrementing forms
    kHalt,         // HALT: stays where it is until an interrupt
};

// Where a memory operand is.
enum class MemoryAt : uint8_t {
    kNone,
    kBC,          // (BC)
    kDE,          // (DE)
    kHL,          // (HL); (IX+d) or (IY+d) in its indexed form
    kWord,        // (nn), the instruction's word operand
    kStack,       // (SP): what a POP, RET or EX (SP),HL reads
    kBelowStack,  // (SP - 2): what a PUSH, CALL or RST writes
    kBlockHL,     // a block instruction's run from HL, one address per round
    kBlockDE,     // a block move's run from DE
};

struct MemoryOperand {
    MemoryAt at = MemoryAt::kNone;
    uint8_t width = 0;  // bytes: 1 or 2 (one round's, for a block)
};

// What counts a block instruction's rounds down.
enum class BlockCounter : uint8_t { kNone, kBC, kB };

enum class OpcodeGroup : uint8_t { kMain, kCb, kEd, kIndexed, kIndexedCb };

struct OpcodeFacts {
    // The whole instruction's bytes, its prefixes and displacement included; for an opcode
    // that leads into another group (a prefix), the prefixes so far.
    uint8_t length = 0;
    Operand operand = Operand::kNone;
    bool displaced = false;  // behind DD or FD, a d follows the opcode: (HL) is (IX+d)
    Control control = Control::kNone;
    // The stack operands of a call, RST or return count only when the stack moved that way
    // (a condition not met leaves it).
    MemoryOperand read, write;  // read first, then written
    BlockCounter counter = BlockCounter::kNone;
    int8_t step = 0;           // a block instruction's direction: +1 or -1
    bool writes_port = false;  // OUT: the port may rebind the memory the code runs in
    bool leads = false;        // a prefix: the next byte is an opcode of `next_group`
    OpcodeGroup next_group = OpcodeGroup::kMain;
};

using OpcodeGroupFacts = std::array<OpcodeFacts, 256>;

// The ED opcodes the processor has instructions for; all others do nothing.
constexpr uint8_t kEdFirst = 0x40, kEdLast = 0xBB;

namespace opcode_facts_detail {

constexpr MemoryOperand at(MemoryAt where, uint8_t width = 1) { return {where, width}; }

constexpr OpcodeFacts main_facts(uint8_t op) {
    const int x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
    OpcodeFacts f;
    auto operand = [&f](Operand o) { f.operand = o; };
    if (x == 0) {
        switch (z) {
        case 0:
            if (y >= 2) {  // DJNZ, JR, JR cc
                operand(Operand::kRelative);
                f.control = Control::kJump;
            }
            break;
        case 1:
            if (q == 0) operand(Operand::kWord);  // LD rr,nn
            break;
        case 2: {
            // LD (BC),A  LD (DE),A  LD (nn),HL  LD (nn),A, and with q = 1 the loads back.
            constexpr MemoryAt where[4] = {MemoryAt::kBC, MemoryAt::kDE, MemoryAt::kWord, MemoryAt::kWord};
            const MemoryOperand m = at(where[p], p == 2 ? 2 : 1);
            if (p >= 2) operand(Operand::kWord);
            (q == 0 ? f.write : f.read) = m;
            break;
        }
        case 4:
        case 5:  // INC r, DEC r
            if (y == 6) f.read = f.write = at(MemoryAt::kHL);
            break;
        case 6:  // LD r,n
            operand(Operand::kByte);
            if (y == 6) f.write = at(MemoryAt::kHL);
            break;
        default: break;
        }
    } else if (x == 1) {
        if (op == 0x76) f.control = Control::kHalt;
        else if (z == 6) f.read = at(MemoryAt::kHL);   // LD r,(HL)
        else if (y == 6) f.write = at(MemoryAt::kHL);  // LD (HL),r
    } else if (x == 2) {
        if (z == 6) f.read = at(MemoryAt::kHL);  // ADD A,(HL) ... CP (HL)
    } else {
        switch (z) {
        case 0:  // RET cc
            f.control = Control::kReturn;
            f.read = at(MemoryAt::kStack, 2);
            break;
        case 1:
            if (q == 0) {
                f.read = at(MemoryAt::kStack, 2);  // POP rr
            } else if (p == 0) {
                f.control = Control::kReturn;
                f.read = at(MemoryAt::kStack, 2);
            } else if (p == 2) {
                f.control = Control::kJump;  // JP (HL)
            }
            break;
        case 2:  // JP cc,nn
            operand(Operand::kWord);
            f.control = Control::kJump;
            break;
        case 3:
            if (y == 0) {
                operand(Operand::kWord);
                f.control = Control::kJump;
            } else if (y == 1) {
                f.leads = true;
                f.next_group = OpcodeGroup::kCb;
            } else if (y == 2) {  // OUT (n),A
                operand(Operand::kByte);
                f.writes_port = true;
            } else if (y == 3) {  // IN A,(n)
                operand(Operand::kByte);
            } else if (y == 4) {  // EX (SP),HL
                f.read = f.write = at(MemoryAt::kStack, 2);
            }
            break;
        case 4:  // CALL cc,nn
            operand(Operand::kWord);
            f.control = Control::kCall;
            f.write = at(MemoryAt::kBelowStack, 2);
            break;
        case 5:
            if (q == 0) {
                f.write = at(MemoryAt::kBelowStack, 2);  // PUSH rr
            } else if (p == 0) {
                operand(Operand::kWord);
                f.control = Control::kCall;
                f.write = at(MemoryAt::kBelowStack, 2);
            } else {
                f.leads = true;
                f.next_group = p == 2 ? OpcodeGroup::kEd : OpcodeGroup::kIndexed;
            }
            break;
        case 6: operand(Operand::kByte); break;  // ALU A,n
        case 7:
            f.control = Control::kRst;
            f.write = at(MemoryAt::kBelowStack, 2);
            break;
        }
    }
    constexpr uint8_t kOperandBytes[4] = {0, 1, 2, 1};
    f.length = static_cast<uint8_t>(1 + kOperandBytes[static_cast<int>(f.operand)]);
    return f;
}

constexpr OpcodeFacts cb_facts(uint8_t op, bool indexed) {
    OpcodeFacts f;
    f.length = indexed ? 4 : 2;
    f.displaced = indexed;
    // Behind DD or FD every form works on (IX+d) (the register forms also copy the result).
    if (indexed || (op & 7) == 6) {
        f.read = at(MemoryAt::kHL);
        if (op < 0x40 || op >= 0x80) f.write = at(MemoryAt::kHL);  // all but BIT write back
    }
    return f;
}

constexpr OpcodeFacts ed_facts(uint8_t op) {
    OpcodeFacts f;
    f.length = 2;
    const int z = op & 7, y = (op >> 3) & 7, q = y & 1;
    if (op >= 0x40 && op < 0x80) {
        if (z == 1 && op != 0x71) f.writes_port = true;  // OUT (C),r; ED 71 does nothing here
        if (z == 3) {                                   // LD (nn),rr and LD rr,(nn)
            f.operand = Operand::kWord;
            f.length = 4;
            (q == 0 ? f.write : f.read) = at(MemoryAt::kWord, 2);
        }
        if (op == 0x45 || op == 0x4D) {  // RETN, RETI
            f.control = Control::kReturn;
            f.read = at(MemoryAt::kStack, 2);
        }
        if (op == 0x67 || op == 0x6F) f.read = f.write = at(MemoryAt::kHL);  // RRD, RLD
    } else if (op >= 0xA0 && op <= kEdLast && z < 4 && y >= 4) {
        f.step = q == 0 ? 1 : -1;
        if (y >= 6) f.control = Control::kBlockRepeat;
        f.counter = z < 2 ? BlockCounter::kBC : BlockCounter::kB;
        switch (z) {
        case 0:  // LDI
            f.read = at(MemoryAt::kBlockHL);
            f.write = at(MemoryAt::kBlockDE);
            break;
        case 1: f.read = at(MemoryAt::kBlockHL); break;   // CPI
        case 2: f.write = at(MemoryAt::kBlockHL); break;  // INI
        case 3:                                           // OUTI
            f.read = at(MemoryAt::kBlockHL);
            f.writes_port = true;
            break;
        }
    }
    return f;
}

constexpr OpcodeFacts indexed_facts(uint8_t op) {
    if (op == 0xDD || op == 0xFD) {  // the prefix alone
        OpcodeFacts alone;
        alone.length = 1;
        return alone;
    }
    OpcodeFacts f = main_facts(op);
    if (f.leads) {  // CB: DD CB d op; ED: the ED instruction, HL meaning the index register
        f.next_group = op == 0xCB ? OpcodeGroup::kIndexedCb : OpcodeGroup::kEd;
        f.length = 2;
        return f;
    }
    f.displaced = f.read.at == MemoryAt::kHL || f.write.at == MemoryAt::kHL;
    f.length = static_cast<uint8_t>(f.length + 1 + f.displaced);
    return f;
}

template <typename Make>
constexpr OpcodeGroupFacts make_group(Make make) {
    OpcodeGroupFacts group{};
    for (int op = 0; op < 256; ++op) group[static_cast<std::size_t>(op)] = make(static_cast<uint8_t>(op));
    return group;
}

}  // namespace opcode_facts_detail

inline constexpr std::array<OpcodeGroupFacts, 5> kOpcodeFacts = {
    opcode_facts_detail::make_group(opcode_facts_detail::main_facts),
    opcode_facts_detail::make_group([](uint8_t op) { return opcode_facts_detail::cb_facts(op, false); }),
    opcode_facts_detail::make_group(opcode_facts_detail::ed_facts),
    opcode_facts_detail::make_group(opcode_facts_detail::indexed_facts),
    opcode_facts_detail::make_group([](uint8_t op) { return opcode_facts_detail::cb_facts(op, true); }),
};

constexpr const OpcodeFacts& opcode_facts(OpcodeGroup group, uint8_t op) {
    return kOpcodeFacts[static_cast<std::size_t>(group)][op];
}

// ---------------------------------------------------------------- one instruction
// The instruction whose first four bytes are `bytes`: its facts, the group and opcode byte
// they were found under, and its prefix byte (0 without one).
struct DecodedInstruction {
    const OpcodeFacts* facts;
    OpcodeGroup group;
    uint8_t opcode;
    uint8_t index_prefix;      // 0xDD, 0xFD, or 0
    uint8_t length;            // of the whole instruction
    uint8_t operand_at;        // where its operand bytes start in `bytes`
    uint8_t displacement_at;   // where its d is, when facts->displaced
};

DecodedInstruction decode_instruction(const uint8_t bytes[4]);

// How the flow record (flow.h) sees an unprefixed opcode: a mark after it every time (a prefix
// whose instructions may leave the straight line or write a port; OUT (n),A, which may rebind
// the memory the code runs in), only when it left the straight line (a jump, call, return,
// RST; HALT, which stays), or never.
enum class FlowKind : uint8_t { kNever, kIfJumped, kAlways };

constexpr bool group_may_leave(OpcodeGroup group) {
    for (const OpcodeFacts& f : kOpcodeFacts[static_cast<std::size_t>(group)])
        if (f.control != Control::kNone || f.writes_port || f.leads) return true;
    return false;
}

constexpr FlowKind flow_kind(uint8_t op) {
    const OpcodeFacts& f = opcode_facts(OpcodeGroup::kMain, op);
    if (f.writes_port || (f.leads && group_may_leave(f.next_group))) return FlowKind::kAlways;
    return f.control != Control::kNone ? FlowKind::kIfJumped : FlowKind::kNever;
}
