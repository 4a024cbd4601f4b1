// interrupt.cpp: the processor accepting an interrupt (cpu.h).
#include "cpu/cpu.h"
#include "cpu/operands.h"

uint16_t cpu_interrupt() {
    constexpr uint8_t kHaltOpcode = 0x76;
    constexpr uint16_t kInterruptVector = 0x0038;
    RegisterFile& cpu = emu.cpu;

    // HALT leaves PC on its own opcode; an interrupt ends the HALT and returns after it. Only a
    // HALT that really sits at PC counts: the byte there is looked at as well as the opcode.
    uint16_t ret = cpu.PC;
    if (cpu.current_opcode == kHaltOpcode && mem_read_byte(ret) == kHaltOpcode)
        ret = static_cast<uint16_t>(ret + 1);

    // Accepting the interrupt disables further ones until the service code re-enables them.
    cpu.IFF1 = 0;
    cpu.IFF2 = 0;
    ops::push(ret);
    cpu.PC = kInterruptVector;
    return ret;
}
