// stack_depth.h: how deep in the stack the entries of threaded runs went, for the tests that
// check a long chain keeps it flat. A probe installed in the machine's dispatch notes its own
// frame and goes on to the processor's entry, as an installed entry does (cpu/run.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "cpu/run.h"

struct StackDepth {
    const char* shallowest = nullptr;
    const char* deepest = nullptr;

    void note(const void* frame_address) {
        const auto* frame = static_cast<const char*>(frame_address);
        if (shallowest == nullptr || frame > shallowest) shallowest = frame;
        if (deepest == nullptr || frame < deepest) deepest = frame;
    }
    bool noted() const { return deepest != nullptr; }
    // Bytes between the shallowest and the deepest frame noted; 0 when none was.
    std::ptrdiff_t depth() const { return noted() ? shallowest - deepest : 0; }
    void clear() { shallowest = deepest = nullptr; }
};

inline StackDepth stack_depth;

// The probe for NOP: its frame noted, then the processor's own NOP.
inline int64_t nop_depth_probe(uint32_t pc, int64_t left) {
    stack_depth.note(__builtin_frame_address(0));
    return chain_entries[0x00](pc, left);
}
