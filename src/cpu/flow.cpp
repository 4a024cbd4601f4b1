// flow.cpp: the flow record's ring (flow.h), written by stopping runs and their callers.
#include "cpu/flow.h"

#include "cpu/cpu.h"
#include "memory/memory.h"

FlowMark flow_marks[kFlowMarks];
uint64_t flow_mark_count = 0;

Transfer flow_transfer_made(uint8_t op, uint16_t at, uint16_t sp_before) {
    if (emu.cpu.SP == sp_before) return Transfer::kOther;
    if (op == 0xED) return ed_transfer(mem_read_byte(static_cast<uint16_t>(at + 1)));
    if (op == 0xDD || op == 0xFD) {
        const uint8_t behind = emu.cpu.current_opcode;
        if (behind == 0xED) return ed_transfer(mem_read_byte(static_cast<uint16_t>(at + 2)));
        return opcode_transfer(behind);
    }
    return opcode_transfer(op);
}
