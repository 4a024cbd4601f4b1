// state_digest.h: the whole machine state as one number, for checking that two runs left the
// same machine behind.
//
// The digest is taken over the bytes of `emu` whole, which is the machine and nothing of the
// host (the log, its buffer, the loop's run, the processor's dispatch and references, the memory
// maps live beside it), so a field added to any block is in it without anyone listing it here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "state.h"

constexpr uint64_t kDigestStart = 0xCBF29CE484222325ull;

// FNV-1a, continued over `size` more bytes.
inline uint64_t digest_bytes(uint64_t h, const void* data, std::size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}

inline uint64_t state_digest() { return digest_bytes(kDigestStart, &emu, sizeof emu); }
