// mnemonic_table.cpp: the disassembler's vocabulary, one entry per opcode byte.
//
// Zilog mnemonics in lower case, one tab after the mnemonic, operands separated by a comma.
// An operand byte is "%02xh" (an index displacement shown unsigned, so -1 reads ffh), a word
// "%02x%02xh" high byte first, a relative jump its absolute target "%04xh". Only the documented
// instructions have a text; everything else shows "undefined".
#include "trace/trace.h"

namespace {

constexpr char kUndefinedText[] = "undefined";
constexpr Mnemonic U = {kUndefinedText, 0};

// The sub-tables are laid out in rows of 16 opcodes, a row comment on the first line of each,
// as the processor's dispatch tables are (cpu/ops_main.cpp, ops_cb.cpp, ops_ed.cpp): row 3x
// here is row 3x there.

// Unprefixed opcodes. RLCA and RRCA read "rlc\ta" and "rrc\ta", the same texts as CB 07 and
// CB 0F. The four entries without a text are the prefixes: CB (0), DD (1), ED (2), FD (3).
constexpr MnemonicSubTable kMain = {{
    /* 0x */ {"nop", 0}, {"ld\tbc,%02x%02xh", 2}, {"ld\t(bc),a", 0}, {"inc\tbc", 0},
             {"inc\tb", 0}, {"dec\tb", 0}, {"ld\tb,%02xh", 1}, {"rlc\ta", 0},
             {"ex\taf,af'", 0}, {"add\thl,bc", 0}, {"ld\ta,(bc)", 0}, {"dec\tbc", 0},
             {"inc\tc", 0}, {"dec\tc", 0}, {"ld\tc,%02xh", 1}, {"rrc\ta", 0},
    /* 1x */ {"djnz\t%04xh", -1}, {"ld\tde,%02x%02xh", 2}, {"ld\t(de),a", 0}, {"inc\tde", 0},
             {"inc\td", 0}, {"dec\td", 0}, {"ld\td,%02xh", 1}, {"rla", 0},
             {"jr\t%04xh", -1}, {"add\thl,de", 0}, {"ld\ta,(de)", 0}, {"dec\tde", 0},
             {"inc\te", 0}, {"dec\te", 0}, {"ld\te,%02xh", 1}, {"rra", 0},
    /* 2x */ {"jr\tnz,%04xh", -1}, {"ld\thl,%02x%02xh", 2}, {"ld\t(%02x%02xh),hl", 2}, {"inc\thl", 0},
             {"inc\th", 0}, {"dec\th", 0}, {"ld\th,%02xh", 1}, {"daa", 0},
             {"jr\tz,%04xh", -1}, {"add\thl,hl", 0}, {"ld\thl,(%02x%02xh)", 2}, {"dec\thl", 0},
             {"inc\tl", 0}, {"dec\tl", 0}, {"ld\tl,%02xh", 1}, {"cpl", 0},
    /* 3x */ {"jr\tnc,%04xh", -1}, {"ld\tsp,%02x%02xh", 2}, {"ld\t(%02x%02xh),a", 2}, {"inc\tsp", 0},
             {"inc\t(hl)", 0}, {"dec\t(hl)", 0}, {"ld\t(hl),%02xh", 1}, {"scf", 0},
             {"jr\tc,%04xh", -1}, {"add\thl,sp", 0}, {"ld\ta,(%02x%02xh)", 2}, {"dec\tsp", 0},
             {"inc\ta", 0}, {"dec\ta", 0}, {"ld\ta,%02xh", 1}, {"ccf", 0},
    /* 4x */ {"ld\tb,b", 0}, {"ld\tb,c", 0}, {"ld\tb,d", 0}, {"ld\tb,e", 0},
             {"ld\tb,h", 0}, {"ld\tb,l", 0}, {"ld\tb,(hl)", 0}, {"ld\tb,a", 0},
             {"ld\tc,b", 0}, {"ld\tc,c", 0}, {"ld\tc,d", 0}, {"ld\tc,e", 0},
             {"ld\tc,h", 0}, {"ld\tc,l", 0}, {"ld\tc,(hl)", 0}, {"ld\tc,a", 0},
    /* 5x */ {"ld\td,b", 0}, {"ld\td,c", 0}, {"ld\td,d", 0}, {"ld\td,e", 0},
             {"ld\td,h", 0}, {"ld\td,l", 0}, {"ld\td,(hl)", 0}, {"ld\td,a", 0},
             {"ld\te,b", 0}, {"ld\te,c", 0}, {"ld\te,d", 0}, {"ld\te,e", 0},
             {"ld\te,h", 0}, {"ld\te,l", 0}, {"ld\te,(hl)", 0}, {"ld\te,a", 0},
    /* 6x */ {"ld\th,b", 0}, {"ld\th,c", 0}, {"ld\th,d", 0}, {"ld\th,e", 0},
             {"ld\th,h", 0}, {"ld\th,l", 0}, {"ld\th,(hl)", 0}, {"ld\th,a", 0},
             {"ld\tl,b", 0}, {"ld\tl,c", 0}, {"ld\tl,d", 0}, {"ld\tl,e", 0},
             {"ld\tl,h", 0}, {"ld\tl,l", 0}, {"ld\tl,(hl)", 0}, {"ld\tl,a", 0},
    /* 7x */ {"ld\t(hl),b", 0}, {"ld\t(hl),c", 0}, {"ld\t(hl),d", 0}, {"ld\t(hl),e", 0},
             {"ld\t(hl),h", 0}, {"ld\t(hl),l", 0}, {"halt", 0}, {"ld\t(hl),a", 0},
             {"ld\ta,b", 0}, {"ld\ta,c", 0}, {"ld\ta,d", 0}, {"ld\ta,e", 0},
             {"ld\ta,h", 0}, {"ld\ta,l", 0}, {"ld\ta,(hl)", 0}, {"ld\ta,a", 0},
    /* 8x */ {"add\ta,b", 0}, {"add\ta,c", 0}, {"add\ta,d", 0}, {"add\ta,e", 0},
             {"add\ta,h", 0}, {"add\ta,l", 0}, {"add\ta,(hl)", 0}, {"add\ta,a", 0},
             {"adc\ta,b", 0}, {"adc\ta,c", 0}, {"adc\ta,d", 0}, {"adc\ta,e", 0},
             {"adc\ta,h", 0}, {"adc\ta,l", 0}, {"adc\ta,(hl)", 0}, {"adc\ta,a", 0},
    /* 9x */ {"sub\tb", 0}, {"sub\tc", 0}, {"sub\td", 0}, {"sub\te", 0},
             {"sub\th", 0}, {"sub\tl", 0}, {"sub\t(hl)", 0}, {"sub\ta", 0},
             {"sbc\ta,b", 0}, {"sbc\ta,c", 0}, {"sbc\ta,d", 0}, {"sbc\ta,e", 0},
             {"sbc\ta,h", 0}, {"sbc\ta,l", 0}, {"sbc\ta,(hl)", 0}, {"sbc\ta,a", 0},
    /* Ax */ {"and\tb", 0}, {"and\tc", 0}, {"and\td", 0}, {"and\te", 0},
             {"and\th", 0}, {"and\tl", 0}, {"and\t(hl)", 0}, {"and\ta", 0},
             {"xor\tb", 0}, {"xor\tc", 0}, {"xor\td", 0}, {"xor\te", 0},
             {"xor\th", 0}, {"xor\tl", 0}, {"xor\t(hl)", 0}, {"xor\ta", 0},
    /* Bx */ {"or\tb", 0}, {"or\tc", 0}, {"or\td", 0}, {"or\te", 0},
             {"or\th", 0}, {"or\tl", 0}, {"or\t(hl)", 0}, {"or\ta", 0},
             {"cp\tb", 0}, {"cp\tc", 0}, {"cp\td", 0}, {"cp\te", 0},
             {"cp\th", 0}, {"cp\tl", 0}, {"cp\t(hl)", 0}, {"cp\ta", 0},
    /* Cx */ {"ret\tnz", 0}, {"pop\tbc", 0}, {"jp\tnz,%02x%02xh", 2}, {"jp\t%02x%02xh", 2},
             {"call\tnz,%02x%02xh", 2}, {"push\tbc", 0}, {"add\ta,%02xh", 1}, {"rst\t0", 0},
             {"ret\tz", 0}, {"ret", 0}, {"jp\tz,%02x%02xh", 2}, {nullptr, 0},
             {"call\tz,%02x%02xh", 2}, {"call\t%02x%02xh", 2}, {"adc\ta,%02xh", 1}, {"rst\t8", 0},
    /* Dx */ {"ret\tnc", 0}, {"pop\tde", 0}, {"jp\tnc,%02x%02xh", 2}, {"out\t(%02xh),a", 1},
             {"call\tnc,%02x%02xh", 2}, {"push\tde", 0}, {"sub\t%02xh", 1}, {"rst\t10h", 0},
             {"ret\tc", 0}, {"exx", 0}, {"jp\tc,%02x%02xh", 2}, {"in\ta,(%02xh)", 1},
             {"call\tc,%02x%02xh", 2}, {nullptr, 1}, {"sbc\ta,%02xh", 1}, {"rst\t18h", 0},
    /* Ex */ {"ret\tpo", 0}, {"pop\thl", 0}, {"jp\tpo,%02x%02xh", 2}, {"ex\t(sp),hl", 0},
             {"call\tpo,%02x%02xh", 2}, {"push\thl", 0}, {"and\t%02xh", 1}, {"rst\t20h", 0},
             {"ret\tpe", 0}, {"jp\t(hl)", 0}, {"jp\tpe,%02x%02xh", 2}, {"ex\tde,hl", 0},
             {"call\tpe,%02x%02xh", 2}, {nullptr, 2}, {"xor\t%02xh", 1}, {"rst\t28h", 0},
    /* Fx */ {"ret\tp", 0}, {"pop\taf", 0}, {"jp\tp,%02x%02xh", 2}, {"di", 0},
             {"call\tp,%02x%02xh", 2}, {"push\taf", 0}, {"or\t%02xh", 1}, {"rst\t30h", 0},
             {"ret\tm", 0}, {"ld\tsp,hl", 0}, {"jp\tm,%02x%02xh", 2}, {"ei", 0},
             {"call\tm,%02x%02xh", 2}, {nullptr, 3}, {"cp\t%02xh", 1}, {"rst\t38h", 0},
}};

// CB: rotates and shifts on b, c, d, e, h, l, (hl), a; then bit, res and set with bit 0-7.
// CB 30-37 (the undocumented shift left setting bit 0) stay undefined.
constexpr MnemonicSubTable kCb = {{
    /* 0x */ {"rlc\tb", 0}, {"rlc\tc", 0}, {"rlc\td", 0}, {"rlc\te", 0},
             {"rlc\th", 0}, {"rlc\tl", 0}, {"rlc\t(hl)", 0}, {"rlc\ta", 0},
             {"rrc\tb", 0}, {"rrc\tc", 0}, {"rrc\td", 0}, {"rrc\te", 0},
             {"rrc\th", 0}, {"rrc\tl", 0}, {"rrc\t(hl)", 0}, {"rrc\ta", 0},
    /* 1x */ {"rl\tb", 0}, {"rl\tc", 0}, {"rl\td", 0}, {"rl\te", 0},
             {"rl\th", 0}, {"rl\tl", 0}, {"rl\t(hl)", 0}, {"rl\ta", 0},
             {"rr\tb", 0}, {"rr\tc", 0}, {"rr\td", 0}, {"rr\te", 0},
             {"rr\th", 0}, {"rr\tl", 0}, {"rr\t(hl)", 0}, {"rr\ta", 0},
    /* 2x */ {"sla\tb", 0}, {"sla\tc", 0}, {"sla\td", 0}, {"sla\te", 0},
             {"sla\th", 0}, {"sla\tl", 0}, {"sla\t(hl)", 0}, {"sla\ta", 0},
             {"sra\tb", 0}, {"sra\tc", 0}, {"sra\td", 0}, {"sra\te", 0},
             {"sra\th", 0}, {"sra\tl", 0}, {"sra\t(hl)", 0}, {"sra\ta", 0},
    /* 3x */ U, U, U, U,
             U, U, U, U,
             {"srl\tb", 0}, {"srl\tc", 0}, {"srl\td", 0}, {"srl\te", 0},
             {"srl\th", 0}, {"srl\tl", 0}, {"srl\t(hl)", 0}, {"srl\ta", 0},
    /* 4x */ {"bit\t0,b", 0}, {"bit\t0,c", 0}, {"bit\t0,d", 0}, {"bit\t0,e", 0},
             {"bit\t0,h", 0}, {"bit\t0,l", 0}, {"bit\t0,(hl)", 0}, {"bit\t0,a", 0},
             {"bit\t1,b", 0}, {"bit\t1,c", 0}, {"bit\t1,d", 0}, {"bit\t1,e", 0},
             {"bit\t1,h", 0}, {"bit\t1,l", 0}, {"bit\t1,(hl)", 0}, {"bit\t1,a", 0},
    /* 5x */ {"bit\t2,b", 0}, {"bit\t2,c", 0}, {"bit\t2,d", 0}, {"bit\t2,e", 0},
             {"bit\t2,h", 0}, {"bit\t2,l", 0}, {"bit\t2,(hl)", 0}, {"bit\t2,a", 0},
             {"bit\t3,b", 0}, {"bit\t3,c", 0}, {"bit\t3,d", 0}, {"bit\t3,e", 0},
             {"bit\t3,h", 0}, {"bit\t3,l", 0}, {"bit\t3,(hl)", 0}, {"bit\t3,a", 0},
    /* 6x */ {"bit\t4,b", 0}, {"bit\t4,c", 0}, {"bit\t4,d", 0}, {"bit\t4,e", 0},
             {"bit\t4,h", 0}, {"bit\t4,l", 0}, {"bit\t4,(hl)", 0}, {"bit\t4,a", 0},
             {"bit\t5,b", 0}, {"bit\t5,c", 0}, {"bit\t5,d", 0}, {"bit\t5,e", 0},
             {"bit\t5,h", 0}, {"bit\t5,l", 0}, {"bit\t5,(hl)", 0}, {"bit\t5,a", 0},
    /* 7x */ {"bit\t6,b", 0}, {"bit\t6,c", 0}, {"bit\t6,d", 0}, {"bit\t6,e", 0},
             {"bit\t6,h", 0}, {"bit\t6,l", 0}, {"bit\t6,(hl)", 0}, {"bit\t6,a", 0},
             {"bit\t7,b", 0}, {"bit\t7,c", 0}, {"bit\t7,d", 0}, {"bit\t7,e", 0},
             {"bit\t7,h", 0}, {"bit\t7,l", 0}, {"bit\t7,(hl)", 0}, {"bit\t7,a", 0},
    /* 8x */ {"res\t0,b", 0}, {"res\t0,c", 0}, {"res\t0,d", 0}, {"res\t0,e", 0},
             {"res\t0,h", 0}, {"res\t0,l", 0}, {"res\t0,(hl)", 0}, {"res\t0,a", 0},
             {"res\t1,b", 0}, {"res\t1,c", 0}, {"res\t1,d", 0}, {"res\t1,e", 0},
             {"res\t1,h", 0}, {"res\t1,l", 0}, {"res\t1,(hl)", 0}, {"res\t1,a", 0},
    /* 9x */ {"res\t2,b", 0}, {"res\t2,c", 0}, {"res\t2,d", 0}, {"res\t2,e", 0},
             {"res\t2,h", 0}, {"res\t2,l", 0}, {"res\t2,(hl)", 0}, {"res\t2,a", 0},
             {"res\t3,b", 0}, {"res\t3,c", 0}, {"res\t3,d", 0}, {"res\t3,e", 0},
             {"res\t3,h", 0}, {"res\t3,l", 0}, {"res\t3,(hl)", 0}, {"res\t3,a", 0},
    /* Ax */ {"res\t4,b", 0}, {"res\t4,c", 0}, {"res\t4,d", 0}, {"res\t4,e", 0},
             {"res\t4,h", 0}, {"res\t4,l", 0}, {"res\t4,(hl)", 0}, {"res\t4,a", 0},
             {"res\t5,b", 0}, {"res\t5,c", 0}, {"res\t5,d", 0}, {"res\t5,e", 0},
             {"res\t5,h", 0}, {"res\t5,l", 0}, {"res\t5,(hl)", 0}, {"res\t5,a", 0},
    /* Bx */ {"res\t6,b", 0}, {"res\t6,c", 0}, {"res\t6,d", 0}, {"res\t6,e", 0},
             {"res\t6,h", 0}, {"res\t6,l", 0}, {"res\t6,(hl)", 0}, {"res\t6,a", 0},
             {"res\t7,b", 0}, {"res\t7,c", 0}, {"res\t7,d", 0}, {"res\t7,e", 0},
             {"res\t7,h", 0}, {"res\t7,l", 0}, {"res\t7,(hl)", 0}, {"res\t7,a", 0},
    /* Cx */ {"set\t0,b", 0}, {"set\t0,c", 0}, {"set\t0,d", 0}, {"set\t0,e", 0},
             {"set\t0,h", 0}, {"set\t0,l", 0}, {"set\t0,(hl)", 0}, {"set\t0,a", 0},
             {"set\t1,b", 0}, {"set\t1,c", 0}, {"set\t1,d", 0}, {"set\t1,e", 0},
             {"set\t1,h", 0}, {"set\t1,l", 0}, {"set\t1,(hl)", 0}, {"set\t1,a", 0},
    /* Dx */ {"set\t2,b", 0}, {"set\t2,c", 0}, {"set\t2,d", 0}, {"set\t2,e", 0},
             {"set\t2,h", 0}, {"set\t2,l", 0}, {"set\t2,(hl)", 0}, {"set\t2,a", 0},
             {"set\t3,b", 0}, {"set\t3,c", 0}, {"set\t3,d", 0}, {"set\t3,e", 0},
             {"set\t3,h", 0}, {"set\t3,l", 0}, {"set\t3,(hl)", 0}, {"set\t3,a", 0},
    /* Ex */ {"set\t4,b", 0}, {"set\t4,c", 0}, {"set\t4,d", 0}, {"set\t4,e", 0},
             {"set\t4,h", 0}, {"set\t4,l", 0}, {"set\t4,(hl)", 0}, {"set\t4,a", 0},
             {"set\t5,b", 0}, {"set\t5,c", 0}, {"set\t5,d", 0}, {"set\t5,e", 0},
             {"set\t5,h", 0}, {"set\t5,l", 0}, {"set\t5,(hl)", 0}, {"set\t5,a", 0},
    /* Fx */ {"set\t6,b", 0}, {"set\t6,c", 0}, {"set\t6,d", 0}, {"set\t6,e", 0},
             {"set\t6,h", 0}, {"set\t6,l", 0}, {"set\t6,(hl)", 0}, {"set\t6,a", 0},
             {"set\t7,b", 0}, {"set\t7,c", 0}, {"set\t7,d", 0}, {"set\t7,e", 0},
             {"set\t7,h", 0}, {"set\t7,l", 0}, {"set\t7,(hl)", 0}, {"set\t7,a", 0},
}};

struct Row {
    uint8_t opcode;
    Mnemonic entry;
};

template <std::size_t N>
constexpr MnemonicSubTable sparse_table(const Row (&rows)[N]) {
    MnemonicSubTable table{};
    for (Mnemonic& entry : table.entry) entry = U;
    for (const Row& row : rows) table.entry[row.opcode] = row.entry;
    return table;
}

// DD: the documented IX forms. DD CB d op is not decoded: its line shows the operation byte
// and then the displacement as raw hex. The undocumented IXH/IXL forms are undefined.
constexpr Row kIxRows[] = {
    {0x09, {"add\tix,bc", 0}},           {0x19, {"add\tix,de", 0}},
    {0x21, {"ld\tix,%02x%02xh", 2}},     {0x22, {"ld\t(%02x%02xh),ix", 2}},
    {0x23, {"inc\tix", 0}},              {0x29, {"add\tix,ix", 0}},
    {0x2A, {"ld\tix,(%02x%02xh)", 2}},   {0x2B, {"dec\tix", 0}},
    {0x34, {"inc\t(ix+%02xh)", 1}},      {0x35, {"dec\t(ix+%02xh)", 1}},
    {0x36, {"ld\t(ix+%02xh),%02xh", 2}}, {0x39, {"add\tix,sp", 0}},
    {0x46, {"ld\tb,(ix+%02xh)", 1}},     {0x4E, {"ld\tc,(ix+%02xh)", 1}},
    {0x56, {"ld\td,(ix+%02xh)", 1}},     {0x5E, {"ld\te,(ix+%02xh)", 1}},
    {0x66, {"ld\th,(ix+%02xh)", 1}},     {0x6E, {"ld\tl,(ix+%02xh)", 1}},
    {0x70, {"ld\t(ix+%02xh),b", 1}},     {0x71, {"ld\t(ix+%02xh),c", 1}},
    {0x72, {"ld\t(ix+%02xh),d", 1}},     {0x73, {"ld\t(ix+%02xh),e", 1}},
    {0x74, {"ld\t(ix+%02xh),h", 1}},     {0x75, {"ld\t(ix+%02xh),l", 1}},
    {0x77, {"ld\t(ix+%02xh),a", 1}},     {0x7E, {"ld\ta,(ix+%02xh)", 1}},
    {0x86, {"add\ta,(ix+%02xh)", 1}},    {0x8E, {"adc\ta,(ix+%02xh)", 1}},
    {0x96, {"sub\t(ix+%02xh)", 1}},      {0x9E, {"sbc\ta,(ix+%02xh)", 1}},
    {0xA6, {"and\t(ix+%02xh)", 1}},      {0xAE, {"xor\t(ix+%02xh)", 1}},
    {0xB6, {"or\t(ix+%02xh)", 1}},       {0xBE, {"cp\t(ix+%02xh)", 1}},
    {0xCB, {"dd cb\t%02x,%02x", 2}},     {0xE1, {"pop\tix", 0}},
    {0xE3, {"ex\t(sp),ix", 0}},          {0xE5, {"push\tix", 0}},
    {0xE9, {"jp\t(ix)", 0}},             {0xF9, {"ld\tsp,ix", 0}},
};

// FD: the same rows for IY.
constexpr Row kIyRows[] = {
    {0x09, {"add\tiy,bc", 0}},           {0x19, {"add\tiy,de", 0}},
    {0x21, {"ld\tiy,%02x%02xh", 2}},     {0x22, {"ld\t(%02x%02xh),iy", 2}},
    {0x23, {"inc\tiy", 0}},              {0x29, {"add\tiy,iy", 0}},
    {0x2A, {"ld\tiy,(%02x%02xh)", 2}},   {0x2B, {"dec\tiy", 0}},
    {0x34, {"inc\t(iy+%02xh)", 1}},      {0x35, {"dec\t(iy+%02xh)", 1}},
    {0x36, {"ld\t(iy+%02xh),%02xh", 2}}, {0x39, {"add\tiy,sp", 0}},
    {0x46, {"ld\tb,(iy+%02xh)", 1}},     {0x4E, {"ld\tc,(iy+%02xh)", 1}},
    {0x56, {"ld\td,(iy+%02xh)", 1}},     {0x5E, {"ld\te,(iy+%02xh)", 1}},
    {0x66, {"ld\th,(iy+%02xh)", 1}},     {0x6E, {"ld\tl,(iy+%02xh)", 1}},
    {0x70, {"ld\t(iy+%02xh),b", 1}},     {0x71, {"ld\t(iy+%02xh),c", 1}},
    {0x72, {"ld\t(iy+%02xh),d", 1}},     {0x73, {"ld\t(iy+%02xh),e", 1}},
    {0x74, {"ld\t(iy+%02xh),h", 1}},     {0x75, {"ld\t(iy+%02xh),l", 1}},
    {0x77, {"ld\t(iy+%02xh),a", 1}},     {0x7E, {"ld\ta,(iy+%02xh)", 1}},
    {0x86, {"add\ta,(iy+%02xh)", 1}},    {0x8E, {"adc\ta,(iy+%02xh)", 1}},
    {0x96, {"sub\t(iy+%02xh)", 1}},      {0x9E, {"sbc\ta,(iy+%02xh)", 1}},
    {0xA6, {"and\t(iy+%02xh)", 1}},      {0xAE, {"xor\t(iy+%02xh)", 1}},
    {0xB6, {"or\t(iy+%02xh)", 1}},       {0xBE, {"cp\t(iy+%02xh)", 1}},
    {0xCB, {"fd cb\t%02x,%02x", 2}},     {0xE1, {"pop\tiy", 0}},
    {0xE3, {"ex\t(sp),iy", 0}},          {0xE5, {"push\tiy", 0}},
    {0xE9, {"jp\t(iy)", 0}},             {0xF9, {"ld\tsp,iy", 0}},
};

// ED: only rows 4x-7x and the block group A0-BB hold instructions; the grid covers 40-BB, as
// the processor's ED table does, and every other code is undefined. ED 4F and ED 5F (ld r,a
// and ld a,r) and ED 63 and ED 6B (the second encodings of ld (nn),hl and ld hl,(nn)) are shown
// as undefined, as are ED 70 and ED 71.
constexpr uint8_t kEdFirst = 0x40, kEdLast = 0xBB;
constexpr Mnemonic kEdGrid[kEdLast - kEdFirst + 1] = {
    /* 4x */ {"in\tb,(c)", 0}, {"out\t(c),b", 0}, {"sbc\thl,bc", 0}, {"ld\t(%02x%02xh),bc", 2},
             {"neg", 0}, {"retn", 0}, {"im\t0", 0}, {"ld\ti,a", 0},
             {"in\tc,(c)", 0}, {"out\t(c),c", 0}, {"adc\thl,bc", 0}, {"ld\tbc,(%02x%02xh)", 2},
             U, {"reti", 0}, U, U,
    /* 5x */ {"in\td,(c)", 0}, {"out\t(c),d", 0}, {"sbc\thl,de", 0}, {"ld\t(%02x%02xh),de", 2},
             U, U, {"im\t1", 0}, {"ld\ta,i", 0},
             {"in\te,(c)", 0}, {"out\t(c),e", 0}, {"adc\thl,de", 0}, {"ld\tde,(%02x%02xh)", 2},
             U, U, {"im\t2", 0}, U,
    /* 6x */ {"in\th,(c)", 0}, {"out\t(c),h", 0}, {"sbc\thl,hl", 0}, U,
             U, U, U, {"rrd", 0},
             {"in\tl,(c)", 0}, {"out\t(c),l", 0}, {"adc\thl,hl", 0}, U,
             U, U, U, {"rld", 0},
    /* 7x */ U, U, {"sbc\thl,sp", 0}, {"ld\t(%02x%02xh),sp", 2},
             U, U, U, U,
             {"in\ta,(c)", 0}, {"out\t(c),a", 0}, {"adc\thl,sp", 0}, {"ld\tsp,(%02x%02xh)", 2},
             U, U, U, U,
    /* 8x */ U, U, U, U,
             U, U, U, U,
             U, U, U, U,
             U, U, U, U,
    /* 9x */ U, U, U, U,
             U, U, U, U,
             U, U, U, U,
             U, U, U, U,
    /* Ax */ {"ldi", 0}, {"cpi", 0}, {"ini", 0}, {"outi", 0},
             U, U, U, U,
             {"ldd", 0}, {"cpd", 0}, {"ind", 0}, {"outd", 0},
             U, U, U, U,
    /* Bx */ {"ldir", 0}, {"cpir", 0}, {"inir", 0}, {"otir", 0},
             U, U, U, U,
             {"lddr", 0}, {"cpdr", 0}, {"indr", 0}, {"otdr", 0},
};

constexpr MnemonicSubTable ed_table() {
    MnemonicSubTable table{};
    for (Mnemonic& entry : table.entry) entry = U;
    for (int op = kEdFirst; op <= kEdLast; ++op) table.entry[op] = kEdGrid[op - kEdFirst];
    return table;
}

constexpr MnemonicSubTable kTables[5] = {
    kMain, kCb, sparse_table(kIxRows), ed_table(), sparse_table(kIyRows),
};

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
