// mnemonic_table.cpp: the disassembler's vocabulary, one entry per opcode byte.
//
// Zilog mnemonics in lower case, one tab after the mnemonic, operands separated by a comma.
// An operand byte is "%02xh" (an index displacement shown unsigned, so -1 reads ffh), a word
// "%02x%02xh" high byte first, a relative jump its absolute target "%04xh". Only the documented
// instructions have a text; everything else shows "undefined". Which bytes an entry's
// placeholders show follows from the processor's opcode facts (cpu/opcode_facts.h).
#include <array>

#include "cpu/opcode_facts.h"
#include "trace/trace.h"

namespace {

constexpr char kUndefinedText[] = "undefined";
constexpr const char* U = kUndefinedText;

using Texts = std::array<const char*, 256>;

// The sub-tables are laid out in rows of 16 opcodes, a row comment on the first line of each,
// as the processor's dispatch tables are (cpu/ops_main.cpp, ops_cb.cpp, ops_ed.cpp): row 3x
// here is row 3x there.

// Unprefixed opcodes. RLCA and RRCA read "rlc\ta" and "rrc\ta", the same texts as CB 07 and
// CB 0F. The four entries without a text are the prefixes: CB (0), DD (1), ED (2), FD (3).
constexpr Texts kMain = {
    /* 0x */ "nop", "ld\tbc,%02x%02xh", "ld\t(bc),a", "inc\tbc",
             "inc\tb", "dec\tb", "ld\tb,%02xh", "rlc\ta",
             "ex\taf,af'", "add\thl,bc", "ld\ta,(bc)", "dec\tbc",
             "inc\tc", "dec\tc", "ld\tc,%02xh", "rrc\ta",
    /* 1x */ "djnz\t%04xh", "ld\tde,%02x%02xh", "ld\t(de),a", "inc\tde",
             "inc\td", "dec\td", "ld\td,%02xh", "rla",
             "jr\t%04xh", "add\thl,de", "ld\ta,(de)", "dec\tde",
             "inc\te", "dec\te", "ld\te,%02xh", "rra",
    /* 2x */ "jr\tnz,%04xh", "ld\thl,%02x%02xh", "ld\t(%02x%02xh),hl", "inc\thl",
             "inc\th", "dec\th", "ld\th,%02xh", "daa",
             "jr\tz,%04xh", "add\thl,hl", "ld\thl,(%02x%02xh)", "dec\thl",
             "inc\tl", "dec\tl", "ld\tl,%02xh", "cpl",
    /* 3x */ "jr\tnc,%04xh", "ld\tsp,%02x%02xh", "ld\t(%02x%02xh),a", "inc\tsp",
             "inc\t(hl)", "dec\t(hl)", "ld\t(hl),%02xh", "scf",
             "jr\tc,%04xh", "add\thl,sp", "ld\ta,(%02x%02xh)", "dec\tsp",
             "inc\ta", "dec\ta", "ld\ta,%02xh", "ccf",
    /* 4x */ "ld\tb,b", "ld\tb,c", "ld\tb,d", "ld\tb,e",
             "ld\tb,h", "ld\tb,l", "ld\tb,(hl)", "ld\tb,a",
             "ld\tc,b", "ld\tc,c", "ld\tc,d", "ld\tc,e",
             "ld\tc,h", "ld\tc,l", "ld\tc,(hl)", "ld\tc,a",
    /* 5x */ "ld\td,b", "ld\td,c", "ld\td,d", "ld\td,e",
             "ld\td,h", "ld\td,l", "ld\td,(hl)", "ld\td,a",
             "ld\te,b", "ld\te,c", "ld\te,d", "ld\te,e",
             "ld\te,h", "ld\te,l", "ld\te,(hl)", "ld\te,a",
    /* 6x */ "ld\th,b", "ld\th,c", "ld\th,d", "ld\th,e",
             "ld\th,h", "ld\th,l", "ld\th,(hl)", "ld\th,a",
             "ld\tl,b", "ld\tl,c", "ld\tl,d", "ld\tl,e",
             "ld\tl,h", "ld\tl,l", "ld\tl,(hl)", "ld\tl,a",
    /* 7x */ "ld\t(hl),b", "ld\t(hl),c", "ld\t(hl),d", "ld\t(hl),e",
             "ld\t(hl),h", "ld\t(hl),l", "halt", "ld\t(hl),a",
             "ld\ta,b", "ld\ta,c", "ld\ta,d", "ld\ta,e",
             "ld\ta,h", "ld\ta,l", "ld\ta,(hl)", "ld\ta,a",
    /* 8x */ "add\ta,b", "add\ta,c", "add\ta,d", "add\ta,e",
             "add\ta,h", "add\ta,l", "add\ta,(hl)", "add\ta,a",
             "adc\ta,b", "adc\ta,c", "adc\ta,d", "adc\ta,e",
             "adc\ta,h", "adc\ta,l", "adc\ta,(hl)", "adc\ta,a",
    /* 9x */ "sub\tb", "sub\tc", "sub\td", "sub\te",
             "sub\th", "sub\tl", "sub\t(hl)", "sub\ta",
             "sbc\ta,b", "sbc\ta,c", "sbc\ta,d", "sbc\ta,e",
             "sbc\ta,h", "sbc\ta,l", "sbc\ta,(hl)", "sbc\ta,a",
    /* Ax */ "and\tb", "and\tc", "and\td", "and\te",
             "and\th", "and\tl", "and\t(hl)", "and\ta",
             "xor\tb", "xor\tc", "xor\td", "xor\te",
             "xor\th", "xor\tl", "xor\t(hl)", "xor\ta",
    /* Bx */ "or\tb", "or\tc", "or\td", "or\te",
             "or\th", "or\tl", "or\t(hl)", "or\ta",
             "cp\tb", "cp\tc", "cp\td", "cp\te",
             "cp\th", "cp\tl", "cp\t(hl)", "cp\ta",
    /* Cx */ "ret\tnz", "pop\tbc", "jp\tnz,%02x%02xh", "jp\t%02x%02xh",
             "call\tnz,%02x%02xh", "push\tbc", "add\ta,%02xh", "rst\t0",
             "ret\tz", "ret", "jp\tz,%02x%02xh", nullptr,
             "call\tz,%02x%02xh", "call\t%02x%02xh", "adc\ta,%02xh", "rst\t8",
    /* Dx */ "ret\tnc", "pop\tde", "jp\tnc,%02x%02xh", "out\t(%02xh),a",
             "call\tnc,%02x%02xh", "push\tde", "sub\t%02xh", "rst\t10h",
             "ret\tc", "exx", "jp\tc,%02x%02xh", "in\ta,(%02xh)",
             "call\tc,%02x%02xh", nullptr, "sbc\ta,%02xh", "rst\t18h",
    /* Ex */ "ret\tpo", "pop\thl", "jp\tpo,%02x%02xh", "ex\t(sp),hl",
             "call\tpo,%02x%02xh", "push\thl", "and\t%02xh", "rst\t20h",
             "ret\tpe", "jp\t(hl)", "jp\tpe,%02x%02xh", "ex\tde,hl",
             "call\tpe,%02x%02xh", nullptr, "xor\t%02xh", "rst\t28h",
    /* Fx */ "ret\tp", "pop\taf", "jp\tp,%02x%02xh", "di",
             "call\tp,%02x%02xh", "push\taf", "or\t%02xh", "rst\t30h",
             "ret\tm", "ld\tsp,hl", "jp\tm,%02x%02xh", "ei",
             "call\tm,%02x%02xh", nullptr, "cp\t%02xh", "rst\t38h",
};

// CB: rotates and shifts on b, c, d, e, h, l, (hl), a; then bit, res and set with bit 0-7.
// CB 30-37 (the undocumented shift left setting bit 0) stay undefined.
constexpr Texts kCb = {
    /* 0x */ "rlc\tb", "rlc\tc", "rlc\td", "rlc\te",
             "rlc\th", "rlc\tl", "rlc\t(hl)", "rlc\ta",
             "rrc\tb", "rrc\tc", "rrc\td", "rrc\te",
             "rrc\th", "rrc\tl", "rrc\t(hl)", "rrc\ta",
    /* 1x */ "rl\tb", "rl\tc", "rl\td", "rl\te",
             "rl\th", "rl\tl", "rl\t(hl)", "rl\ta",
             "rr\tb", "rr\tc", "rr\td", "rr\te",
             "rr\th", "rr\tl", "rr\t(hl)", "rr\ta",
    /* 2x */ "sla\tb", "sla\tc", "sla\td", "sla\te",
             "sla\th", "sla\tl", "sla\t(hl)", "sla\ta",
             "sra\tb", "sra\tc", "sra\td", "sra\te",
             "sra\th", "sra\tl", "sra\t(hl)", "sra\ta",
    /* 3x */ U, U, U, U,
             U, U, U, U,
             "srl\tb", "srl\tc", "srl\td", "srl\te",
             "srl\th", "srl\tl", "srl\t(hl)", "srl\ta",
    /* 4x */ "bit\t0,b", "bit\t0,c", "bit\t0,d", "bit\t0,e",
             "bit\t0,h", "bit\t0,l", "bit\t0,(hl)", "bit\t0,a",
             "bit\t1,b", "bit\t1,c", "bit\t1,d", "bit\t1,e",
             "bit\t1,h", "bit\t1,l", "bit\t1,(hl)", "bit\t1,a",
    /* 5x */ "bit\t2,b", "bit\t2,c", "bit\t2,d", "bit\t2,e",
             "bit\t2,h", "bit\t2,l", "bit\t2,(hl)", "bit\t2,a",
             "bit\t3,b", "bit\t3,c", "bit\t3,d", "bit\t3,e",
             "bit\t3,h", "bit\t3,l", "bit\t3,(hl)", "bit\t3,a",
    /* 6x */ "bit\t4,b", "bit\t4,c", "bit\t4,d", "bit\t4,e",
             "bit\t4,h", "bit\t4,l", "bit\t4,(hl)", "bit\t4,a",
             "bit\t5,b", "bit\t5,c", "bit\t5,d", "bit\t5,e",
             "bit\t5,h", "bit\t5,l", "bit\t5,(hl)", "bit\t5,a",
    /* 7x */ "bit\t6,b", "bit\t6,c", "bit\t6,d", "bit\t6,e",
             "bit\t6,h", "bit\t6,l", "bit\t6,(hl)", "bit\t6,a",
             "bit\t7,b", "bit\t7,c", "bit\t7,d", "bit\t7,e",
             "bit\t7,h", "bit\t7,l", "bit\t7,(hl)", "bit\t7,a",
    /* 8x */ "res\t0,b", "res\t0,c", "res\t0,d", "res\t0,e",
             "res\t0,h", "res\t0,l", "res\t0,(hl)", "res\t0,a",
             "res\t1,b", "res\t1,c", "res\t1,d", "res\t1,e",
             "res\t1,h", "res\t1,l", "res\t1,(hl)", "res\t1,a",
    /* 9x */ "res\t2,b", "res\t2,c", "res\t2,d", "res\t2,e",
             "res\t2,h", "res\t2,l", "res\t2,(hl)", "res\t2,a",
             "res\t3,b", "res\t3,c", "res\t3,d", "res\t3,e",
             "res\t3,h", "res\t3,l", "res\t3,(hl)", "res\t3,a",
    /* Ax */ "res\t4,b", "res\t4,c", "res\t4,d", "res\t4,e",
             "res\t4,h", "res\t4,l", "res\t4,(hl)", "res\t4,a",
             "res\t5,b", "res\t5,c", "res\t5,d", "res\t5,e",
             "res\t5,h", "res\t5,l", "res\t5,(hl)", "res\t5,a",
    /* Bx */ "res\t6,b", "res\t6,c", "res\t6,d", "res\t6,e",
             "res\t6,h", "res\t6,l", "res\t6,(hl)", "res\t6,a",
             "res\t7,b", "res\t7,c", "res\t7,d", "res\t7,e",
             "res\t7,h", "res\t7,l", "res\t7,(hl)", "res\t7,a",
    /* Cx */ "set\t0,b", "set\t0,c", "set\t0,d", "set\t0,e",
             "set\t0,h", "set\t0,l", "set\t0,(hl)", "set\t0,a",
             "set\t1,b", "set\t1,c", "set\t1,d", "set\t1,e",
             "set\t1,h", "set\t1,l", "set\t1,(hl)", "set\t1,a",
    /* Dx */ "set\t2,b", "set\t2,c", "set\t2,d", "set\t2,e",
             "set\t2,h", "set\t2,l", "set\t2,(hl)", "set\t2,a",
             "set\t3,b", "set\t3,c", "set\t3,d", "set\t3,e",
             "set\t3,h", "set\t3,l", "set\t3,(hl)", "set\t3,a",
    /* Ex */ "set\t4,b", "set\t4,c", "set\t4,d", "set\t4,e",
             "set\t4,h", "set\t4,l", "set\t4,(hl)", "set\t4,a",
             "set\t5,b", "set\t5,c", "set\t5,d", "set\t5,e",
             "set\t5,h", "set\t5,l", "set\t5,(hl)", "set\t5,a",
    /* Fx */ "set\t6,b", "set\t6,c", "set\t6,d", "set\t6,e",
             "set\t6,h", "set\t6,l", "set\t6,(hl)", "set\t6,a",
             "set\t7,b", "set\t7,c", "set\t7,d", "set\t7,e",
             "set\t7,h", "set\t7,l", "set\t7,(hl)", "set\t7,a",
};

struct Row {
    uint8_t opcode;
    const char* text;
};

template <std::size_t N>
constexpr Texts sparse_table(const Row (&rows)[N]) {
    Texts table{};
    for (const char*& text : table) text = U;
    for (const Row& row : rows) table[row.opcode] = row.text;
    return table;
}

// DD: the documented IX forms. DD CB d op is not decoded: its line shows the operation byte
// and then the displacement as raw hex. The undocumented IXH/IXL forms are undefined.
constexpr Row kIxRows[] = {
    {0x09, "add\tix,bc"},           {0x19, "add\tix,de"},
    {0x21, "ld\tix,%02x%02xh"},     {0x22, "ld\t(%02x%02xh),ix"},
    {0x23, "inc\tix"},              {0x29, "add\tix,ix"},
    {0x2A, "ld\tix,(%02x%02xh)"},   {0x2B, "dec\tix"},
    {0x34, "inc\t(ix+%02xh)"},      {0x35, "dec\t(ix+%02xh)"},
    {0x36, "ld\t(ix+%02xh),%02xh"}, {0x39, "add\tix,sp"},
    {0x46, "ld\tb,(ix+%02xh)"},     {0x4E, "ld\tc,(ix+%02xh)"},
    {0x56, "ld\td,(ix+%02xh)"},     {0x5E, "ld\te,(ix+%02xh)"},
    {0x66, "ld\th,(ix+%02xh)"},     {0x6E, "ld\tl,(ix+%02xh)"},
    {0x70, "ld\t(ix+%02xh),b"},     {0x71, "ld\t(ix+%02xh),c"},
    {0x72, "ld\t(ix+%02xh),d"},     {0x73, "ld\t(ix+%02xh),e"},
    {0x74, "ld\t(ix+%02xh),h"},     {0x75, "ld\t(ix+%02xh),l"},
    {0x77, "ld\t(ix+%02xh),a"},     {0x7E, "ld\ta,(ix+%02xh)"},
    {0x86, "add\ta,(ix+%02xh)"},    {0x8E, "adc\ta,(ix+%02xh)"},
    {0x96, "sub\t(ix+%02xh)"},      {0x9E, "sbc\ta,(ix+%02xh)"},
    {0xA6, "and\t(ix+%02xh)"},      {0xAE, "xor\t(ix+%02xh)"},
    {0xB6, "or\t(ix+%02xh)"},       {0xBE, "cp\t(ix+%02xh)"},
    {0xCB, "dd cb\t%02x,%02x"},     {0xE1, "pop\tix"},
    {0xE3, "ex\t(sp),ix"},          {0xE5, "push\tix"},
    {0xE9, "jp\t(ix)"},             {0xF9, "ld\tsp,ix"},
};

// FD: the same rows for IY.
constexpr Row kIyRows[] = {
    {0x09, "add\tiy,bc"},           {0x19, "add\tiy,de"},
    {0x21, "ld\tiy,%02x%02xh"},     {0x22, "ld\t(%02x%02xh),iy"},
    {0x23, "inc\tiy"},              {0x29, "add\tiy,iy"},
    {0x2A, "ld\tiy,(%02x%02xh)"},   {0x2B, "dec\tiy"},
    {0x34, "inc\t(iy+%02xh)"},      {0x35, "dec\t(iy+%02xh)"},
    {0x36, "ld\t(iy+%02xh),%02xh"}, {0x39, "add\tiy,sp"},
    {0x46, "ld\tb,(iy+%02xh)"},     {0x4E, "ld\tc,(iy+%02xh)"},
    {0x56, "ld\td,(iy+%02xh)"},     {0x5E, "ld\te,(iy+%02xh)"},
    {0x66, "ld\th,(iy+%02xh)"},     {0x6E, "ld\tl,(iy+%02xh)"},
    {0x70, "ld\t(iy+%02xh),b"},     {0x71, "ld\t(iy+%02xh),c"},
    {0x72, "ld\t(iy+%02xh),d"},     {0x73, "ld\t(iy+%02xh),e"},
    {0x74, "ld\t(iy+%02xh),h"},     {0x75, "ld\t(iy+%02xh),l"},
    {0x77, "ld\t(iy+%02xh),a"},     {0x7E, "ld\ta,(iy+%02xh)"},
    {0x86, "add\ta,(iy+%02xh)"},    {0x8E, "adc\ta,(iy+%02xh)"},
    {0x96, "sub\t(iy+%02xh)"},      {0x9E, "sbc\ta,(iy+%02xh)"},
    {0xA6, "and\t(iy+%02xh)"},      {0xAE, "xor\t(iy+%02xh)"},
    {0xB6, "or\t(iy+%02xh)"},       {0xBE, "cp\t(iy+%02xh)"},
    {0xCB, "fd cb\t%02x,%02x"},     {0xE1, "pop\tiy"},
    {0xE3, "ex\t(sp),iy"},          {0xE5, "push\tiy"},
    {0xE9, "jp\t(iy)"},             {0xF9, "ld\tsp,iy"},
};

// ED: only rows 4x-7x and the block group A0-BB hold instructions; the grid covers 40-BB, as
// the processor's ED table does, and every other code is undefined. ED 4F and ED 5F (ld r,a
// and ld a,r) and ED 63 and ED 6B (the second encodings of ld (nn),hl and ld hl,(nn)) are shown
// as undefined, as are ED 70 and ED 71.
constexpr const char* kEdGrid[kEdLast - kEdFirst + 1] = {
    /* 4x */ "in\tb,(c)", "out\t(c),b", "sbc\thl,bc", "ld\t(%02x%02xh),bc",
             "neg", "retn", "im\t0", "ld\ti,a",
             "in\tc,(c)", "out\t(c),c", "adc\thl,bc", "ld\tbc,(%02x%02xh)",
             U, "reti", U, U,
    /* 5x */ "in\td,(c)", "out\t(c),d", "sbc\thl,de", "ld\t(%02x%02xh),de",
             U, U, "im\t1", "ld\ta,i",
             "in\te,(c)", "out\t(c),e", "adc\thl,de", "ld\tde,(%02x%02xh)",
             U, U, "im\t2", U,
    /* 6x */ "in\th,(c)", "out\t(c),h", "sbc\thl,hl", U,
             U, U, U, "rrd",
             "in\tl,(c)", "out\t(c),l", "adc\thl,hl", U,
             U, U, U, "rld",
    /* 7x */ U, U, "sbc\thl,sp", "ld\t(%02x%02xh),sp",
             U, U, U, U,
             "in\ta,(c)", "out\t(c),a", "adc\thl,sp", "ld\tsp,(%02x%02xh)",
             U, U, U, U,
    /* 8x */ U, U, U, U,
             U, U, U, U,
             U, U, U, U,
             U, U, U, U,
    /* 9x */ U, U, U, U,
             U, U, U, U,
             U, U, U, U,
             U, U, U, U,
    /* Ax */ "ldi", "cpi", "ini", "outi",
             U, U, U, U,
             "ldd", "cpd", "ind", "outd",
             U, U, U, U,
    /* Bx */ "ldir", "cpir", "inir", "otir",
             U, U, U, U,
             "lddr", "cpdr", "indr", "otdr",
};

constexpr Texts ed_table() {
    Texts table{};
    for (const char*& text : table) text = U;
    for (std::size_t op = kEdFirst; op <= kEdLast; ++op) table[op] = kEdGrid[op - kEdFirst];
    return table;
}

constexpr Texts kTexts[5] = {
    kMain, kCb, sparse_table(kIxRows), ed_table(), sparse_table(kIyRows),
};

// The opcode facts each sub-table's opcodes have.
constexpr OpcodeGroup kGroupOf[5] = {OpcodeGroup::kMain, OpcodeGroup::kCb, OpcodeGroup::kIndexed,
                                     OpcodeGroup::kEd, OpcodeGroup::kIndexed};

// An entry's operand kind (trace.h): a prefix's sub-table; what its text shows of the bytes
// after the opcode, from the facts: their number, or a relative jump. "undefined" shows none.
// DD CB d op shows d and op as raw bytes.
// By its characters: a compiler may not compare the addresses of two texts while it builds.
constexpr bool is_undefined(const char* text) {
    for (const char* u = kUndefinedText;; ++u, ++text) {
        if (*u != *text) return false;
        if (*u == '\0') return true;
    }
}

constexpr int16_t operand_kind(std::size_t table, std::size_t op) {
    const char* text = kTexts[table][op];
    const OpcodeFacts& f = opcode_facts(kGroupOf[table], static_cast<uint8_t>(op));
    if (text == nullptr) return op == 0xCB ? 0 : op == 0xDD ? 1 : op == 0xED ? 2 : 3;
    if (is_undefined(text)) return 0;
    if (f.leads) return 2;
    if (f.operand == Operand::kRelative) return -1;
    return static_cast<int16_t>(f.length - (table == kMainTable ? 1 : 2));  // past the opcode
}

constexpr MnemonicSubTable make_table(std::size_t table) {
    MnemonicSubTable t{};
    for (std::size_t op = 0; op < 256; ++op) t.entry[op] = {kTexts[table][op], operand_kind(table, op)};
    return t;
}

constexpr MnemonicSubTable kTables[5] = {
    make_table(0), make_table(1), make_table(2), make_table(3), make_table(4),
};

// Every text's placeholders take the bytes its facts give it: a text that shows a byte
// more or fewer than the instruction has does not build.
constexpr int digit_pairs(const char* format) {
    int pairs = 0;
    for (const char* f = format; *f != '\0'; ++f)
        if (*f == '%') pairs += f[2] == '4' ? 2 : 1;
    return pairs;
}

constexpr bool every_text_fits_its_facts() {
    for (int table = 0; table < 5; ++table) {
        for (int op = 0; op < 256; ++op) {
            const Mnemonic& m = kTables[table].entry[op];
            if (m.format == nullptr) {
                if (!opcode_facts(kGroupOf[table], static_cast<uint8_t>(op)).leads) return false;
                continue;
            }
            if (digit_pairs(m.format) != (m.operand_kind == -1 ? 2 : m.operand_kind)) return false;
        }
    }
    return true;
}

static_assert(every_text_fits_its_facts(), "a mnemonic's operands disagree with its opcode's facts");

constexpr uint8_t kLdIndexedImmediate = 0x36;  // DD 36 d n, FD 36 d n

// The length of a format's text once its placeholders hold their digits.
constexpr std::size_t shown_length(const char* format) {
    std::size_t length = 0;
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f == '%') {
            length += static_cast<std::size_t>(f[2] - '0');  // "%02x" or "%04x"
            f += 3;
        } else {
            ++length;
        }
    }
    return length;
}

constexpr bool every_text_fits() {
    for (const MnemonicSubTable& table : kTables) {
        for (const Mnemonic& entry : table.entry) {
            if (entry.format != nullptr && shown_length(entry.format) > kMnemonicTextMax) {
                return false;
            }
        }
    }
    return true;
}

static_assert(every_text_fits(), "a mnemonic is longer than the trace line has room for");

// The line of one entry.
constexpr MnemonicLine compile_line(const Mnemonic& entry, int table, int opcode) {
    MnemonicLine line{};
    if (entry.format == nullptr) return line;  // a prefix: never shown itself

    // The bytes in the order the placeholders take them.
    OperandSource order[2] = {kOperandFirst, kOperandFirst};
    if (entry.operand_kind == 2) {
        // A little-endian word shows its high byte first; so does DD CB d op (the operation
        // byte before the displacement). ld (ix+d),n takes its bytes in memory order.
        const bool memory_order =
            opcode == kLdIndexedImmediate && (table == kDdTable || table == kFdTable);
        order[0] = memory_order ? kOperandFirst : kOperandSecond;
        order[1] = memory_order ? kOperandSecond : kOperandFirst;
    } else if (entry.operand_kind == -1) {
        order[0] = kTargetHigh;
        order[1] = kTargetLow;
    }

    std::size_t at = 0;
    int pair = 0;
    for (const char* f = entry.format; *f != '\0'; ++f) {
        if (*f != '%') {
            line.text[at++] = *f;
            continue;
        }
        // "%02x" is one digit pair, "%04x" two.
        for (int pairs = f[2] == '4' ? 2 : 1; pairs > 0 && pair < 2; --pairs) {
            line.pair_at[pair] = static_cast<uint8_t>(5 + at);
            line.pair_source[pair] = order[pair];
            ++pair;
            line.text[at++] = '0';
            line.text[at++] = '0';
        }
        f += 3;
    }
    line.length = static_cast<uint8_t>(at);
    return line;
}

constexpr MnemonicLineTable compile_lines(int table) {
    MnemonicLineTable lines{};
    for (int op = 0; op < 256; ++op) {
        lines.entry[op] = compile_line(kTables[table].entry[op], table, op);
    }
    return lines;
}

}  // namespace

const char* const kUndefinedMnemonic = kUndefinedText;

constinit const MnemonicSubTable MnemonicTable[5] = {
    kTables[0], kTables[1], kTables[2], kTables[3], kTables[4],
};

constinit const MnemonicLineTable MnemonicLines[5] = {
    compile_lines(0), compile_lines(1), compile_lines(2), compile_lines(3), compile_lines(4),
};
