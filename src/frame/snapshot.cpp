// snapshot.cpp: writing the machine into a snapshot and reading it back (format in snapshot.h).
//
// Each section has one field list, used both to write the machine and to read into the scratch
// copy, so the two can never disagree on order or size. A list grows only at its end (the rules
// of a later version's writer are in snapshot.h). The lists name every field of the machine
// record (state.h): a snapshot leaves nothing of it out. What the host keeps beside it to run it
// (host.h, the trace's and the loop's records) is no part of it and is never saved.
#include "frame/snapshot.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "cpu/registers.h"
#include "display/screen.h"
#include "frame/machine.h"
#include "frame/seam.h"
#include "frame/value_ranges.h"
#include "hardware/clock.h"
#include "hardware/ports.h"
#include "memory/memory.h"
#include "files/whole_file.h"
#include "quoted.h"
#include "state.h"
#include "trace/trace.h"
#include "version.h"

struct Snapshot {
    std::string program;  // the program that wrote it
    RegisterFile cpu;
    MemoryState mem;
    HardwareState hw;
    DisplayState display;
    TraceLog trace;
    FrameState frame;
};

void SnapshotDeleter::operator()(Snapshot* snapshot) const { delete snapshot; }

namespace {

constexpr char kMagic[4] = {'K', 'R', 'V', 'S'};
const char kProgram[] = "Korvalt v" KORVALT_VERSION;
constexpr std::size_t kPageSize = 256;
// No snapshot of this format comes near this; a larger file is not one (and is not read whole).
constexpr std::size_t kLargestSnapshot = 1 << 20;

// ---------------------------------------------------------------- CRC-32
constexpr std::array<uint32_t, 256> kCrcTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}();

uint32_t crc32(const uint8_t* data, std::size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// ---------------------------------------------------------------- field writer and reader
// A field list calls a(x) for each number or switch, a.bytes() for a byte array and a.pages()
// for memory. Numbers go little-endian in their own width; a switch is one byte, 0 or 1.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}

    template <class T>
    void operator()(const T& value) {
        static_assert(std::is_integral_v<T>);
        using U = std::make_unsigned_t<std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>>;
        const U v = static_cast<U>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        out_.insert(out_.end(), p, p + size);
    }
    void pages(const uint8_t* data, std::size_t size) {
        const std::size_t count = size / kPageSize;
        const std::size_t map_at = out_.size();
        out_.resize(map_at + count / 8);
        for (std::size_t page = 0; page < count; ++page) {
            const uint8_t* p = data + page * kPageSize;
            bool zero = true;
            for (std::size_t i = 0; i < kPageSize && zero; ++i) zero = p[i] == 0;
            if (zero) continue;
            out_[map_at + page / 8] |= static_cast<uint8_t>(1u << (page % 8));
            out_.insert(out_.end(), p, p + kPageSize);
        }
    }

private:
    std::vector<uint8_t>& out_;
};

// Reads a section's fields in the order of its list. A section may end before the list does
// (it was written before those fields were added, or with no fields at all): the fields after
// its end are not read and keep the values they had. A section may go on after the list: the
// rest is not looked at. A section that ends inside a field was not written by any version.
class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : p_(data), left_(size) {}

    template <class T>
    void operator()(T& value) {
        static_assert(std::is_integral_v<T>);
        using U = std::make_unsigned_t<std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>>;
        if (!take(sizeof(U))) return;
        const uint8_t* p = p_ - sizeof(U);
        U v = 0;
        for (std::size_t i = 0; i < sizeof(U); ++i) v = static_cast<U>(v | U(p[i]) << (8 * i));
        if constexpr (std::is_same_v<T, bool>) {
            if (v > 1) bad_switch_ = true;
            value = v != 0;
        } else {
            value = static_cast<T>(v);
        }
    }
    void bytes(void* data, std::size_t size) {
        if (take(size)) std::memcpy(data, p_ - size, size);
    }
    // One field: the map and the pages it marks as stored.
    void pages(uint8_t* data, std::size_t size) {
        const std::size_t count = size / kPageSize;
        if (!take(count / 8)) return;
        const uint8_t* map = p_ - count / 8;
        for (std::size_t page = 0; page < count; ++page) {
            uint8_t* target = data + page * kPageSize;
            if (!(map[page / 8] & (1u << (page % 8)))) {
                std::memset(target, 0, kPageSize);
            } else if (take(kPageSize, true)) {
                std::memcpy(target, p_ - kPageSize, kPageSize);
            }
        }
    }

    bool ends_inside_a_field() const { return inside_; }
    bool bad_switch() const { return bad_switch_; }

private:
    // Step over the next `size` bytes of a field, or note that the section has ended: between
    // two fields, or (`within` a field already begun, or with part of it there) inside one.
    bool take(std::size_t size, bool within = false) {
        if (ended_ || size > left_) {
            if (!ended_ && (within || left_ != 0)) inside_ = true;
            ended_ = true;
            return false;
        }
        p_ += size;
        left_ -= size;
        return true;
    }

    const uint8_t* p_;
    std::size_t left_;
    bool ended_ = false;
    bool inside_ = false;
    bool bad_switch_ = false;
};

// ---------------------------------------------------------------- the field lists
template <class A>
void cpu_fields(A& a, RegisterFile& r) {
    a(r.AF); a(r.BC); a(r.DE); a(r.HL);
    a(r.AF_alt); a(r.BC_alt); a(r.DE_alt); a(r.HL_alt);
    a(r.IX); a(r.IY); a(r.SP); a(r.PC);
    a(r.R); a(r.I); a(r.IM); a(r.IFF1); a(r.IFF2);
    // The flags as the wide values the arithmetic left, not packed: nothing is lost.
    a(r.flags.C); a(r.flags.N); a(r.flags.PV); a(r.flags.H); a(r.flags.Z); a(r.flags.S);
    a(r.current_opcode);
    a(r.random_state);
}

template <class A>
void memory_fields(A& a, MemoryState& m) {
    a.bytes(m.binding.segment_bank, sizeof m.binding.segment_bank);
    a(m.binding.low_area_writable);  // the low area shows RAM exactly while it is writable
    a.pages(m.InternalRam, sizeof m.InternalRam);
    a.pages(m.MemoryImage, sizeof m.MemoryImage);
}

template <class A>
void hardware_fields(A& a, HardwareState& hw) {
    a(hw.font_offset);
    a(hw.clock_hold);
    a(hw.speaker_sounding);
    a(hw.interrupt_control);
    a(hw.timer_status);
    a(hw.timer_mask);
    a(hw.key_interrupt_status);
    for (auto& counter : hw.clock_counters) a(counter);
    a(hw.clock_step_count);
    a(hw.interrupt_pending);
}

template <class A>
void display_fields(A& a, DisplayState& d) {
    a.bytes(d.ScreenCache, sizeof d.ScreenCache);
}

template <class A, class Trace>
void trace_fields(A& a, Trace& t) {
    a(t.trace_on);
    a(t.traced_count);
    a.bytes(t.trace_line, sizeof t.trace_line);
    a(t.trace_line_length);
}

template <class A>
void frame_fields(A& a, FrameState& f) {
    a(f.refresh_count);
    a(f.captured_screen_base);
    a(f.captured_screen_bank);
    a(f.pass_count);
    a(f.key_wait);  // a machine saved in the key hand-over waits there again for its key
    a(f.status_line);
}

// The fields of one list from `source` into `target`, through their bytes: the fields the
// list leaves out are not touched.
template <class Target, class Source, class Fields>
void take_fields(Target& target, const Source& source, Fields fields) {
    std::vector<uint8_t> bytes;
    Writer writer(bytes);
    fields(writer, const_cast<Source&>(source));  // the writer only reads
    Reader reader(bytes.data(), bytes.size());
    fields(reader, target);
}

// ---------------------------------------------------------------- sections
// The sections this program writes and reads, in the order it writes them.
enum Section : std::size_t { kCpu, kMem, kHw, kDisp, kTrace, kFrame, kSectionCount };

struct SectionTag {
    char text[5];
};
constexpr SectionTag kSectionTags[kSectionCount] = {{"CPU "}, {"MEM "}, {"HW  "},
                                                    {"DISP"}, {"TRAC"}, {"FRAM"}};
constexpr SectionTag kEndTag{"END "};

// The fields of one section, of the machine (emu) or of a scratch copy (a Snapshot).
template <class A, class Machine>
void section_fields(Section section, A& a, Machine& m) {
    switch (section) {
        case kCpu: cpu_fields(a, m.cpu); break;
        case kMem: memory_fields(a, m.mem); break;
        case kHw: hardware_fields(a, m.hw); break;
        case kDisp: display_fields(a, m.display); break;
        case kTrace: trace_fields(a, m.trace); break;
        case kFrame: frame_fields(a, m.frame); break;
        case kSectionCount: break;
    }
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    Writer writer(out);
    writer(v);
}

uint32_t get_u32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A section: its tag, a length to be filled in, the fields, the length.
template <class Fields>
void put_section(std::vector<uint8_t>& out, const SectionTag& tag, Fields fields) {
    out.insert(out.end(), tag.text, tag.text + 4);
    const std::size_t length_at = out.size();
    put_u32(out, 0);
    Writer writer(out);
    fields(writer);
    const auto length = static_cast<uint32_t>(out.size() - length_at - 4);
    for (std::size_t i = 0; i < 4; ++i) out[length_at + i] = static_cast<uint8_t>(length >> (8 * i));
}

struct SectionView {
    const uint8_t* data;
    std::size_t size;
};

// A known tag as it reads without its trailing spaces ("HW"); any other as quoted bytes.
std::string tag_name(const uint8_t* tag) {
    const auto known = [tag](const SectionTag& t) { return std::memcmp(tag, t.text, 4) == 0; };
    if (known(kEndTag) || std::any_of(std::begin(kSectionTags), std::end(kSectionTags), known)) {
        std::string name(reinterpret_cast<const char*>(tag), 4);
        name.erase(name.find_last_not_of(' ') + 1);
        return name;
    }
    return quoted_name(std::string_view(reinterpret_cast<const char*>(tag), 4));
}

std::string tag_name(Section section) {
    return tag_name(reinterpret_cast<const uint8_t*>(kSectionTags[section].text));
}

// A scratch copy set as start-up leaves the machine with no images (machine_start_values; the
// memory all zero): what a field keeps when its section ends before it.
void start_values(Snapshot& s) {
    machine_start_values(s.cpu, s.hw, s.display, s.trace, s.frame);
}

// Read one section's fields into the scratch copy, as far as the section and the list both go;
// a message when it ends inside a field or holds a switch that is neither 0 nor 1.
bool read_section(const SectionView& view, Section section, Snapshot& s, std::string& error) {
    Reader reader(view.data, view.size);
    section_fields(section, reader, s);
    if (reader.ends_inside_a_field()) {
        error = "corrupted: section " + tag_name(section) + " ends inside one of its fields (" +
                std::to_string(view.size) + " bytes)";
        return false;
    }
    if (reader.bad_switch()) {
        error = "corrupted: section " + tag_name(section) + " holds a switch that is neither 0 nor 1";
        return false;
    }
    return true;
}

// Values the machine can never hold between two passes (frame/value_ranges.h): a snapshot with
// them was not written by this program, whatever its checksum says. The first one found is
// named, with its value and its range.
bool check_values(const Snapshot& s, std::string& error) {
    namespace range = value_range;
    std::string wrong;
    const auto check = [&wrong](const char* what, auto value, const ValueRange& allowed) {
        if (!wrong.empty() || in_range(allowed, value)) return;
        wrong = std::string(what) + " of " + std::to_string(value) + " (" + range_text(allowed) + ")";
    };
    const RegisterFile& r = s.cpu;
    check("an interrupt enable IFF1", r.IFF1, range::kInterruptEnable);
    check("an interrupt enable IFF2", r.IFF2, range::kInterruptEnable);
    check("an interrupt mode", r.IM, range::kInterruptMode);
    check("an N flag", r.flags.N, range::kFlag);
    check("a P/V flag", r.flags.PV, range::kFlag);
    check("a Z flag", r.flags.Z, range::kFlag);

    const HardwareState& hw = s.hw;
    check("a clock hold switch", hw.clock_hold, range::kHardwareSwitch);
    check("a speaker switch", hw.speaker_sounding, range::kHardwareSwitch);
    check("a key interrupt flag", hw.key_interrupt_status, range::kHardwareSwitch);
    check("timer flags", hw.timer_status, range::kTimerBits);
    check("a timer mask", hw.timer_mask, range::kTimerBits);
    check("timer requests", hw.interrupt_pending, range::kTimerBits);
    check("a clock step count", hw.clock_step_count, range::kClockStep);
    static const char* const kCounters[5] = {"a tick counter", "a seconds counter",
                                             "a minutes counter", "a 256-minute counter",
                                             "a 65536-minute counter"};
    for (int i = 0; i < 5; ++i) check(kCounters[i], hw.clock_counters[i], range::kClockCounters[i]);
    if (wrong.empty() && hw.font_offset % 2048 != 0)
        wrong = "a font offset that is not a multiple of 2048";
    if (wrong.empty() && (hw.interrupt_pending & ~hw.timer_status) != 0)
        wrong = "an interrupt request from a timer flag that is not raised";

    check("a trace line length", s.trace.trace_line_length, range::kTraceLineLength);
    if (wrong.empty() && s.trace.trace_line[s.trace.trace_line_length] != '\0')
        wrong = "a trace line longer than its length";

    check("a redraw countdown", s.frame.refresh_count, range::kRefreshCount);
    check("a key wait", s.frame.key_wait, range::kKeyWait);
    check("a status line", s.frame.status_line, range::kStatusLine);
    check("a pass count", s.frame.pass_count, range::kPassCount);
    if (wrong.empty()) return true;
    error = "corrupted: it holds " + wrong;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- saving
std::vector<uint8_t> snapshot_save() {
    trace_flush();  // the log complete up to this pass: nothing of it stays behind in the buffer

    std::vector<uint8_t> out;
    out.reserve(64 * 1024);
    out.insert(out.end(), kMagic, kMagic + 4);
    put_u32(out, kSnapshotFormatVersion);
    const uint16_t program_length = sizeof kProgram - 1;
    Writer writer(out);
    writer(program_length);
    out.insert(out.end(), kProgram, kProgram + program_length);

    for (std::size_t i = 0; i < kSectionCount; ++i) {
        const auto section = static_cast<Section>(i);
        put_section(out, kSectionTags[section], [section](Writer& a) { section_fields(section, a, emu); });
    }
    put_section(out, kEndTag, [](Writer&) {});
    put_u32(out, crc32(out.data(), out.size()));
    return out;
}

bool snapshot_save_file(const std::string& path, std::string& error) {
    const std::vector<uint8_t> bytes = snapshot_save();
    std::string reason;
    if (write_whole_file(path, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, reason))
        return true;
    error = "cannot write snapshot " + quoted_name(path) + ": " + reason;
    return false;
}

bool snapshot_save_numbered(const std::string& folder, std::string& path, std::string& error) {
    path = first_free_numbered_path(folder, ".state");
    if (!path.empty()) return snapshot_save_file(path, error);
    error = "no snapshot written: korvalt-0001.state to korvalt-9999.state all exist";
    return false;
}

// ---------------------------------------------------------------- loading
SnapshotPtr snapshot_read(const uint8_t* data, std::size_t size, std::string& error) {
    if (size < 4 || std::memcmp(data, kMagic, 4) != 0) {
        error = "not a Korvalt snapshot";
        return nullptr;
    }
    if (size > kLargestSnapshot) {
        error = "not a Korvalt snapshot: larger than any snapshot can be";
        return nullptr;
    }
    const auto truncated = [&](const std::string& where) {
        error = "truncated: the file ends " + where + " (" + std::to_string(size) + " bytes)";
        return nullptr;
    };
    if (size < 10) return truncated("inside its header");
    const uint32_t version = get_u32(data + 4);
    const std::size_t program_length = std::size_t{data[8]} | std::size_t{data[9]} << 8;
    if (size < 10 + program_length) return truncated("inside its header");
    SnapshotPtr s(new Snapshot());
    s->program.assign(reinterpret_cast<const char*>(data + 10), program_length);
    if (version != kSnapshotFormatVersion) {
        error = "format version " + std::to_string(version) + " (written by " +
                quoted_name(s->program) + "); this program reads format version " +
                std::to_string(kSnapshotFormatVersion);
        return nullptr;
    }

    // The sections in any order, up to the end section; then the checksum and nothing after it.
    // A section of another tag (a later version's) is stepped over.
    SectionView views[kSectionCount] = {};
    bool found[kSectionCount] = {};
    std::string twice;  // the first section found twice, said after the checksum is checked
    std::size_t at = 10 + program_length;
    for (;;) {
        if (size - at < 8) return truncated("before its END section");
        const uint8_t* tag = data + at;
        const std::size_t length = get_u32(data + at + 4);
        at += 8;
        if (size - at < length) return truncated("inside section " + tag_name(tag));
        if (std::memcmp(tag, kEndTag.text, 4) == 0) {
            if (length != 0) {
                error = "corrupted: section END holds " + std::to_string(length) +
                        " bytes; it is always empty";
                return nullptr;
            }
            break;
        }
        for (std::size_t i = 0; i < kSectionCount; ++i) {
            if (std::memcmp(tag, kSectionTags[i].text, 4) != 0) continue;
            if (found[i] && twice.empty()) twice = tag_name(static_cast<Section>(i));
            found[i] = true;
            views[i] = {data + at, length};
        }
        at += length;
    }
    if (size - at < 4) return truncated("inside its checksum");
    if (size - at > 4) {
        error = "corrupted: " + std::to_string(size - at - 4) + " bytes after its end";
        return nullptr;
    }
    if (get_u32(data + at) != crc32(data, at)) {
        error = "corrupted: its checksum does not match its contents";
        return nullptr;
    }
    if (!twice.empty()) {
        error = "corrupted: section " + twice + " comes twice";
        return nullptr;
    }

    // Every section this program writes is in every snapshot of this format: none is optional.
    Snapshot& n = *s;
    start_values(n);
    for (std::size_t i = 0; i < kSectionCount; ++i) {
        const auto section = static_cast<Section>(i);
        if (!found[i]) {
            error = "corrupted: it has no section " + tag_name(section);
            return nullptr;
        }
        if (!read_section(views[i], section, n, error)) return nullptr;
    }
    if (!check_values(n, error)) return nullptr;
    return s;
}

SnapshotPtr snapshot_read_file(const std::string& path, std::string& error) {
    // One byte more than the largest snapshot: a larger file is refused without being read whole.
    std::string bytes;
    SnapshotPtr s;
    if (read_file_start(path, kLargestSnapshot + 1, bytes, error))
        s = snapshot_read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), error);
    if (s == nullptr) error = "cannot load snapshot " + quoted_name(path) + ": " + error;
    return s;
}

void snapshot_apply(const Snapshot& s) {
    // Only the fields the lists name are taken; every other field keeps what start-up gave it.
    RegisterFile& r = emu.cpu;
    take_fields(r, s.cpu, [](auto& a, auto& block) { cpu_fields(a, block); });

    std::memcpy(emu.mem.MemoryImage, s.mem.MemoryImage, sizeof emu.mem.MemoryImage);
    std::memcpy(emu.mem.InternalRam, s.mem.InternalRam, sizeof emu.mem.InternalRam);
    emu.mem.binding = s.mem.binding;
    memory_rebind();

    take_fields(emu.hw, s.hw, [](auto& a, auto& block) { hardware_fields(a, block); });
    take_fields(emu.display, s.display, [](auto& a, auto& block) { display_fields(a, block); });
    take_fields(emu.trace, s.trace, [](auto& a, auto& block) { trace_fields(a, block); });
    take_fields(emu.frame, s.frame, [](auto& a, auto& block) { frame_fields(a, block); });

    if (platform == nullptr) return;
    machine_output();  // what the machine sounded and drew before it was replaced goes first
    if (emu.hw.speaker_sounding) platform->tone(kSpeakerHertz, emu.frame.pass_count);
    else platform->silence(emu.frame.pass_count);
    render_screen_cache();
    // A machine waiting for its key shows the prompt again, even when the run that saved it
    // ended at that wait (and wrote "Busy" over it as it ended).
    const uint8_t status = emu.frame.key_wait != kKeyWaitNone ? kStatusAwaiting
                                                              : emu.frame.status_line;
    show_status_line(status);
    machine_present();
}

bool snapshot_load(const uint8_t* data, std::size_t size, std::string& error) {
    const SnapshotPtr s = snapshot_read(data, size, error);
    if (s == nullptr) return false;
    snapshot_apply(*s);
    return true;
}

bool snapshot_load_file(const std::string& path, std::string& error) {
    const SnapshotPtr s = snapshot_read_file(path, error);
    if (s == nullptr) return false;
    snapshot_apply(*s);
    return true;
}
