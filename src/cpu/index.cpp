// index.cpp: the DD (IX) and FD (IY) prefixes, and their undo at the end of the instruction.
//
// A prefix is not a second instruction set. For one instruction it aims hl_ref at IX or IY,
// adds the displacement of an (IX+d) form to the index register itself, and hands the opcode to
// the ordinary handlers; the forms without a displacement also aim h_ref and l_ref at the index
// register's bytes. index_undo takes the displacement off and aims the references back.
#include <array>

#include "cpu/cpu.h"
#include "cpu/opcode_facts.h"
#include "cpu/operands.h"

namespace {

// Nonzero for the opcodes that address memory through (HL), which take a d after the prefix:
// a byte each, as compact as the processor needs it.
constexpr auto displacement_table = [] {
    std::array<uint8_t, 256> t{};
    for (int op = 0; op < 256; ++op)
        t[static_cast<std::size_t>(op)] = opcode_facts(OpcodeGroup::kIndexed, static_cast<uint8_t>(op)).displaced;
    return t;
}();

template <uint16_t RegisterFile::*index_register>
uint16_t index_prefix(uint16_t pc) {
    RegisterFile& r = emu.cpu;
    RegisterRefs& refs = emu_host.cpu;
    const uint8_t next = mem_read_byte(pc);

    // A chain of prefixes: the last one counts, as on the Z80. This prefix ends here as a
    // one-byte instruction, and the next pass starts at the following prefix, so no
    // instruction runs with two prefixes stacked and the references always go back to HL.
    if (next == 0xDD || next == 0xFD) return pc;

    uint16_t& index = r.*index_register;
    refs.index_active = true;
    refs.saved_hl_ref = refs.hl_ref;
    refs.hl_ref = &index;
    pc = static_cast<uint16_t>(pc + 1);

    if (next == 0xCB) {  // DD CB d op: the operation byte comes after the displacement
        const int8_t d = static_cast<int8_t>(ops::fetch_byte(pc));
        const uint8_t op = ops::fetch_byte(pc);
        refs.index_displacement = d;
        index = static_cast<uint16_t>(index + d);
        cb_execute(op);
        return pc;
    }

    int8_t d = 0;
    if (displacement_table[next]) {
        d = static_cast<int8_t>(ops::fetch_byte(pc));  // H and L stay the plain H and L
    } else {
        refs.h_ref = &reg::high(index);
        refs.l_ref = &reg::low(index);
    }
    refs.index_displacement = d;
    index = static_cast<uint16_t>(index + d);
    r.current_opcode = next;
    return main_table[next](pc);
}

}  // namespace

uint16_t index_prefix_ix(uint16_t pc) { return index_prefix<&RegisterFile::IX>(pc); }
uint16_t index_prefix_iy(uint16_t pc) { return index_prefix<&RegisterFile::IY>(pc); }

void index_undo() {
    RegisterRefs& refs = emu_host.cpu;
    if (!refs.index_active) return;
    refs.index_active = false;
    *refs.hl_ref = static_cast<uint16_t>(*refs.hl_ref - refs.index_displacement);
    refs.hl_ref = refs.saved_hl_ref;
    refs.h_ref = &reg::high(*refs.hl_ref);
    refs.l_ref = &reg::low(*refs.hl_ref);
}
