// state_digest.h: the whole machine state as one number, for checking that two runs left the
// same machine behind.
//
// The digest is taken over the bytes of `emu`, block by block as state.h lays it out, so a
// field added to any block is in it without anyone listing it here. Left out is only what
// belongs to the host: the trace log's file handle and its write buffer (what reaches the log
// is compared as the log file). The pointers of the state (the memory windows, the index
// references) are in it as addresses, so compare digests taken in one process.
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

static_assert(offsetof(TraceLog, log) < offsetof(TraceLog, buffer_used) &&
                  offsetof(TraceLog, buffer_used) + sizeof(std::size_t) == offsetof(TraceLog, buffer),
              "the trace block's host side is its handle and, together at the end, its buffer");

inline uint64_t state_digest() {
    const auto* start = reinterpret_cast<const uint8_t*>(&emu);
    const auto* end = start + sizeof emu;
    const auto* handle = reinterpret_cast<const uint8_t*>(&emu.trace.log);
    const auto* buffer_start = reinterpret_cast<const uint8_t*>(&emu.trace.buffer_used);
    const auto* buffer_end = reinterpret_cast<const uint8_t*>(&emu.trace.buffer) + sizeof emu.trace.buffer;
    uint64_t h = digest_bytes(kDigestStart, start, std::size_t(handle - start));
    h = digest_bytes(h, handle + sizeof emu.trace.log, std::size_t(buffer_start - handle - sizeof emu.trace.log));
    return digest_bytes(h, buffer_end, std::size_t(end - buffer_end));
}
