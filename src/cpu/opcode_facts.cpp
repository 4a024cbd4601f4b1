// opcode_facts.cpp: one instruction's facts found from its bytes (opcode_facts.h).
#include "cpu/opcode_facts.h"

DecodedInstruction decode_instruction(const uint8_t bytes[4]) {
    DecodedInstruction d{};
    uint8_t at = 0;  // the byte being looked up
    OpcodeGroup group = OpcodeGroup::kMain;
    if (bytes[0] == 0xDD || bytes[0] == 0xFD) {
        const OpcodeFacts& behind = opcode_facts(OpcodeGroup::kIndexed, bytes[1]);
        if (behind.length == 1) {  // another index prefix: this one stands alone
            d = {&behind, OpcodeGroup::kIndexed, bytes[1], bytes[0], 1, 1, 1};
            return d;
        }
        d.index_prefix = bytes[0];
        group = OpcodeGroup::kIndexed;
        at = 1;
    }
    const OpcodeFacts* f = &opcode_facts(group, bytes[at]);
    if (f->leads) {
        group = f->next_group;
        if (group == OpcodeGroup::kIndexedCb) {  // DD CB d op: the opcode after the displacement
            d = {&opcode_facts(group, bytes[3]), group, bytes[3], d.index_prefix, 4, 4, 2};
            return d;
        }
        f = &opcode_facts(group, bytes[++at]);
    }
    d.facts = f;
    d.group = group;
    d.opcode = bytes[at];
    // A prefix ahead of an ED instruction makes it one byte longer.
    d.length = static_cast<uint8_t>(f->length + (group == OpcodeGroup::kEd && d.index_prefix != 0));
    d.displacement_at = static_cast<uint8_t>(at + 1);
    d.operand_at = static_cast<uint8_t>(at + 1 + f->displaced);
    return d;
}
