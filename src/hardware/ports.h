// ports.h: the Z88's hardware registers as the Z80 reaches them through IN and OUT.
//
// Only the low byte of the 16-bit port address selects the register.
#pragma once

#include <cstdint>

constexpr int kSpeakerHertz = 3200;

void port_out(uint16_t port, uint8_t value);
uint8_t port_in(uint16_t port);
