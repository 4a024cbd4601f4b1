// run.cpp: driving threaded runs, the machine's dispatch, and the stop map of stopping runs.
//
// The entries themselves are made in ops_main.cpp from entries.h; here are the driver that
// starts a chain and the sets that stand in the dispatch (run.h).
#include "cpu/run.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>

#include "cpu/cpu.h"
#include "cpu/chain.h"

ChainEntry chain_stopping_entries[256];
bool chain_running = false;
uint8_t span_opcode = 0;
uint64_t flow_end_pass = 0;

namespace {

auto& dispatch = emu_host.run.dispatch;

// Stopping runs: the map, copied into emu_host.run.stop_map (one on); the addresses it marks,
// when there are few enough to go through at every run.
bool stopping_runs = false;
auto& stop_map = emu_host.run.stop_map;
constexpr std::size_t kStopListMax = 64;
uint16_t stop_list[kStopListMax];
std::size_t stop_list_size = 0;  // kStopListMax + 1: too many to list
bool stops_changed = false;      // chain_stops put every entry back to checked

// Whether a write to `address` lands there, as memory is bound now.
bool writable(uint16_t address) {
    const uint8_t* at = write_at(address);
    return at >= emu.mem.InternalRam && at < emu.mem.InternalRam + kInternalRamSize;
}

}  // namespace

void chain_install(uint8_t opcode, ChainEntry entry) { dispatch[opcode] = entry; }

void chain_restore() {
    std::copy(chain_entries.begin(), chain_entries.end(), dispatch);
    if (stopping_runs) std::fill(std::begin(stop_map), std::end(stop_map), uint8_t{0});
    stopping_runs = false;
}

void chain_stops(const uint8_t* map) {
    std::copy(map, map + 0x10000, stop_map + 1);
    stop_list_size = 0;
    for (std::size_t at = 0; at < 0x10000 && stop_list_size <= kStopListMax; ++at) {
        if (map[at] == 0) continue;
        if (stop_list_size < kStopListMax) stop_list[stop_list_size] = static_cast<uint16_t>(at);
        ++stop_list_size;
    }
    std::copy(checked_entries.begin(), checked_entries.end(), chain_stopping_entries);
    std::copy(checked_entries.begin(), checked_entries.end(), dispatch);
    stopping_runs = true;
    stops_changed = true;
    chain_stops_refresh();
}

// A stop in read-only memory keeps its opcode while the binding stays (stopping runs hand
// over every output that could change it): only the entries of the opcodes there need look at
// the map. A stop in RAM may be written, so there every entry looks.
void chain_stops_refresh() {
    // The opcodes to look for, as a set of 256 bits, with one more for "every one".
    std::array<uint64_t, 5> look{};
    bool everywhere = stop_list_size > kStopListMax;
    for (std::size_t i = 0; i < stop_list_size && !everywhere; ++i) {
        everywhere = writable(stop_list[i]);
        const uint8_t op = mem_read_byte(stop_list[i]);
        look[op >> 6] |= uint64_t{1} << (op & 63);
    }
    if (everywhere) look = {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, 1};
    static std::array<uint64_t, 5> in_use{};  // as chain_stopping_entries stands
    if (look == in_use && !stops_changed) return;
    in_use = look;
    stops_changed = false;
    for (std::size_t op = 0; op < 256; ++op) {
        const bool checked = (look[op >> 6] >> (op & 63)) & 1;
        const ChainEntry entry = checked ? checked_entries[op] : marked_entries[op];
        if (dispatch[op] == chain_stopping_entries[op]) dispatch[op] = entry;  // installed ones stay
        chain_stopping_entries[op] = entry;
    }
}

int64_t chain_hand_over(uint32_t pc, int64_t left) {
    return chain_stop(static_cast<uint16_t>(pc - 1), left);
}

uint64_t cpu_run(uint64_t budget, uint64_t first_pass) {
    if (budget == 0) return 0;
    const int64_t start = budget > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX
                                                                   : static_cast<int64_t>(budget);
    if (stopping_runs && stop_map[emu.cpu.PC + 1u] != 0) return 0;
    chain_running = true;
#if defined(KORVALT_SWITCHED_RUN)
    if (stopping_runs) flow_end_pass = first_pass + static_cast<uint64_t>(start);
    return static_cast<uint64_t>(start - switched_run(start));
#else
    // One chain per span; the next starts where the last ended, unless the run stopped early.
    int64_t unspent = start;  // passes not yet given to a span, or left of the run once it ends
    for (;;) {
        const int64_t span = unspent < kChainSpan ? unspent : kChainSpan;
        unspent -= span;
        if (stopping_runs) flow_end_pass = first_pass + static_cast<uint64_t>(start - unspent);
        const uint16_t pc = emu.cpu.PC;
        const int64_t left = dispatch[mem_read_byte(pc)](pc + 1u, span);
        if (left != 0 || !chain_running || unspent == 0) {
            unspent += left;
            break;
        }
        emu.cpu.current_opcode = span_opcode;
    }
    return static_cast<uint64_t>(start - unspent);
#endif
}
