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

// Unprefixed opcodes. RLCA and RRCA read "rlc\ta" and "rrc\ta", the same texts as CB 07 and
// CB 0F. The four entries without a text are the prefixes: CB (0), DD (1), ED (2), FD (3).
constexpr MnemonicSubTable kMain = {{
    /* 00 */ {"nop", 0}, {"ld\tbc,%02x%02xh", 2}, {"ld\t(bc),a", 0}, {"inc\tbc", 0},
    /* 04 */ {"inc\tb", 0}, {"dec\tb", 0}, {"ld\tb,%02xh", 1}, {"rlc\ta", 0},
    /* 08 */ {"ex\taf,af'", 0}, {"add\thl,bc", 0}, {"ld\ta,(bc)", 0}, {"dec\tbc", 0},
    /* 0c */ {"inc\tc", 0}, {"dec\tc", 0}, {"ld\tc,%02xh", 1}, {"rrc\ta", 0},
    /* 10 */ {"djnz\t%04xh", -1}, {"ld\tde,%02x%02xh", 2}, {"ld\t(de),a", 0}, {"inc\tde", 0},
    /* 14 */ {"inc\td", 0}, {"dec\td", 0}, {"ld\td,%02xh", 1}, {"rla", 0},
    /* 18 */ {"jr\t%04xh", -1}, {"add\thl,de", 0}, {"ld\ta,(de)", 0}, {"dec\tde", 0},
    /* 1c */ {"inc\te", 0}, {"dec\te", 0}, {"ld\te,%02xh", 1}, {"rra", 0},
    /* 20 */ {"jr\tnz,%04xh", -1}, {"ld\thl,%02x%02xh", 2}, {"ld\t(%02x%02xh),hl", 2}, {"inc\thl", 0},
    /* 24 */ {"inc\th", 0}, {"dec\th", 0}, {"ld\th,%02xh", 1}, {"daa", 0},
    /* 28 */ {"jr\tz,%04xh", -1}, {"add\thl,hl", 0}, {"ld\thl,(%02x%02xh)", 2}, {"dec\thl", 0},
    /* 2c */ {"inc\tl", 0}, {"dec\tl", 0}, {"ld\tl,%02xh", 1}, {"cpl", 0},
    /* 30 */ {"jr\tnc,%04xh", -1}, {"ld\tsp,%02x%02xh", 2}, {"ld\t(%02x%02xh),a", 2}, {"inc\tsp", 0},
    /* 34 */ {"inc\t(hl)", 0}, {"dec\t(hl)", 0}, {"ld\t(hl),%02xh", 1}, {"scf", 0},
    /* 38 */ {"jr\tc,%04xh", -1}, {"add\thl,sp", 0}, {"ld\ta,(%02x%02xh)", 2}, {"dec\tsp", 0},
    /* 3c */ {"inc\ta", 0}, {"dec\ta", 0}, {"ld\ta,%02xh", 1}, {"ccf", 0},
    /* 40 */ {"ld\tb,b", 0}, {"ld\tb,c", 0}, {"ld\tb,d", 0}, {"ld\tb,e", 0},
    /* 44 */ {"ld\tb,h", 0}, {"ld\tb,l", 0}, {"ld\tb,(hl)", 0}, {"ld\tb,a", 0},
    /* 48 */ {"ld\tc,b", 0}, {"ld\tc,c", 0}, {"ld\tc,d", 0}, {"ld\tc,e", 0},
    /* 4c */ {"ld\tc,h", 0}, {"ld\tc,l", 0}, {"ld\tc,(hl)", 0}, {"ld\tc,a", 0},
    /* 50 */ {"ld\td,b", 0}, {"ld\td,c", 0}, {"ld\td,d", 0}, {"ld\td,e", 0},
    /* 54 */ {"ld\td,h", 0}, {"ld\td,l", 0}, {"ld\td,(hl)", 0}, {"ld\td,a", 0},
    /* 58 */ {"ld\te,b", 0}, {"ld\te,c", 0}, {"ld\te,d", 0}, {"ld\te,e", 0},
    /* 5c */ {"ld\te,h", 0}, {"ld\te,l", 0}, {"ld\te,(hl)", 0}, {"ld\te,a", 0},
    /* 60 */ {"ld\th,b", 0}, {"ld\th,c", 0}, {"ld\th,d", 0}, {"ld\th,e", 0},
    /* 64 */ {"ld\th,h", 0}, {"ld\th,l", 0}, {"ld\th,(hl)", 0}, {"ld\th,a", 0},
    /* 68 */ {"ld\tl,b", 0}, {"ld\tl,c", 0}, {"ld\tl,d", 0}, {"ld\tl,e", 0},
    /* 6c */ {"ld\tl,h", 0}, {"ld\tl,l", 0}, {"ld\tl,(hl)", 0}, {"ld\tl,a", 0},
    /* 70 */ {"ld\t(hl),b", 0}, {"ld\t(hl),c", 0}, {"ld\t(hl),d", 0}, {"ld\t(hl),e", 0},
    /* 74 */ {"ld\t(hl),h", 0}, {"ld\t(hl),l", 0}, {"halt", 0}, {"ld\t(hl),a", 0},
    /* 78 */ {"ld\ta,b", 0}, {"ld\ta,c", 0}, {"ld\ta,d", 0}, {"ld\ta,e", 0},
    /* 7c */ {"ld\ta,h", 0}, {"ld\ta,l", 0}, {"ld\ta,(hl)", 0}, {"ld\ta,a", 0},
    /* 80 */ {"add\ta,b", 0}, {"add\ta,c", 0}, {"add\ta,d", 0}, {"add\ta,e", 0},
    /* 84 */ {"add\ta,h", 0}, {"add\ta,l", 0}, {"add\ta,(hl)", 0}, {"add\ta,a", 0},
    /* 88 */ {"adc\ta,b", 0}, {"adc\ta,c", 0}, {"adc\ta,d", 0}, {"adc\ta,e", 0},
    /* 8c */ {"adc\ta,h", 0}, {"adc\ta,l", 0}, {"adc\ta,(hl)", 0}, {"adc\ta,a", 0},
    /* 90 */ {"sub\tb", 0}, {"sub\tc", 0}, {"sub\td", 0}, {"sub\te", 0},
    /* 94 */ {"sub\th", 0}, {"sub\tl", 0}, {"sub\t(hl)", 0}, {"sub\ta", 0},
    /* 98 */ {"sbc\ta,b", 0}, {"sbc\ta,c", 0}, {"sbc\ta,d", 0}, {"sbc\ta,e", 0},
    /* 9c */ {"sbc\ta,h", 0}, {"sbc\ta,l", 0}, {"sbc\ta,(hl)", 0}, {"sbc\ta,a", 0},
    /* a0 */ {"and\tb", 0}, {"and\tc", 0}, {"and\td", 0}, {"and\te", 0},
    /* a4 */ {"and\th", 0}, {"and\tl", 0}, {"and\t(hl)", 0}, {"and\ta", 0},
    /* a8 */ {"xor\tb", 0}, {"xor\tc", 0}, {"xor\td", 0}, {"xor\te", 0},
    /* ac */ {"xor\th", 0}, {"xor\tl", 0}, {"xor\t(hl)", 0}, {"xor\ta", 0},
    /* b0 */ {"or\tb", 0}, {"or\tc", 0}, {"or\td", 0}, {"or\te", 0},
    /* b4 */ {"or\th", 0}, {"or\tl", 0}, {"or\t(hl)", 0}, {"or\ta", 0},
    /* b8 */ {"cp\tb", 0}, {"cp\tc", 0}, {"cp\td", 0}, {"cp\te", 0},
    /* bc */ {"cp\th", 0}, {"cp\tl", 0}, {"cp\t(hl)", 0}, {"cp\ta", 0},
    /* c0 */ {"ret\tnz", 0}, {"pop\tbc", 0}, {"jp\tnz,%02x%02xh", 2}, {"jp\t%02x%02xh", 2},
    /* c4 */ {"call\tnz,%02x%02xh", 2}, {"push\tbc", 0}, {"add\ta,%02xh", 1}, {"rst\t0", 0},
    /* c8 */ {"ret\tz", 0}, {"ret", 0}, {"jp\tz,%02x%02xh", 2}, {nullptr, 0},
    /* cc */ {"call\tz,%02x%02xh", 2}, {"call\t%02x%02xh", 2}, {"adc\ta,%02xh", 1}, {"rst\t8", 0},
    /* d0 */ {"ret\tnc", 0}, {"pop\tde", 0}, {"jp\tnc,%02x%02xh", 2}, {"out\t(%02xh),a", 1},
    /* d4 */ {"call\tnc,%02x%02xh", 2}, {"push\tde", 0}, {"sub\t%02xh", 1}, {"rst\t10h", 0},
    /* d8 */ {"ret\tc", 0}, {"exx", 0}, {"jp\tc,%02x%02xh", 2}, {"in\ta,(%02xh)", 1},
    /* dc */ {"call\tc,%02x%02xh", 2}, {nullptr, 1}, {"sbc\ta,%02xh", 1}, {"rst\t18h", 0},
    /* e0 */ {"ret\tpo", 0}, {"pop\thl", 0}, {"jp\tpo,%02x%02xh", 2}, {"ex\t(sp),hl", 0},
    /* e4 */ {"call\tpo,%02x%02xh", 2}, {"push\thl", 0}, {"and\t%02xh", 1}, {"rst\t20h", 0},
    /* e8 */ {"ret\tpe", 0}, {"jp\t(hl)", 0}, {"jp\tpe,%02x%02xh", 2}, {"ex\tde,hl", 0},
    /* ec */ {"call\tpe,%02x%02xh", 2}, {nullptr, 2}, {"xor\t%02xh", 1}, {"rst\t28h", 0},
    /* f0 */ {"ret\tp", 0}, {"pop\taf", 0}, {"jp\tp,%02x%02xh", 2}, {"di", 0},
    /* f4 */ {"call\tp,%02x%02xh", 2}, {"push\taf", 0}, {"or\t%02xh", 1}, {"rst\t30h", 0},
    /* f8 */ {"ret\tm", 0}, {"ld\tsp,hl", 0}, {"jp\tm,%02x%02xh", 2}, {"ei", 0},
    /* fc */ {"call\tm,%02x%02xh", 2}, {nullptr, 3}, {"cp\t%02xh", 1}, {"rst\t38h", 0},
}};

// CB: rotates and shifts on b, c, d, e, h, l, (hl), a; then bit, res and set with bit 0-7.
// CB 30-37 (the undocumented shift left setting bit 0) stay undefined.
constexpr MnemonicSubTable kCb = {{
    /* 00 */ {"rlc\tb", 0}, {"rlc\tc", 0}, {"rlc\td", 0}, {"rlc\te", 0},
    /* 04 */ {"rlc\th", 0}, {"rlc\tl", 0}, {"rlc\t(hl)", 0}, {"rlc\ta", 0},
    /* 08 */ {"rrc\tb", 0}, {"rrc\tc", 0}, {"rrc\td", 0}, {"rrc\te", 0},
    /* 0c */ {"rrc\th", 0}, {"rrc\tl", 0}, {"rrc\t(hl)", 0}, {"rrc\ta", 0},
    /* 10 */ {"rl\tb", 0}, {"rl\tc", 0}, {"rl\td", 0}, {"rl\te", 0},
    /* 14 */ {"rl\th", 0}, {"rl\tl", 0}, {"rl\t(hl)", 0}, {"rl\ta", 0},
    /* 18 */ {"rr\tb", 0}, {"rr\tc", 0}, {"rr\td", 0}, {"rr\te", 0},
    /* 1c */ {"rr\th", 0}, {"rr\tl", 0}, {"rr\t(hl)", 0}, {"rr\ta", 0},
    /* 20 */ {"sla\tb", 0}, {"sla\tc", 0}, {"sla\td", 0}, {"sla\te", 0},
    /* 24 */ {"sla\th", 0}, {"sla\tl", 0}, {"sla\t(hl)", 0}, {"sla\ta", 0},
    /* 28 */ {"sra\tb", 0}, {"sra\tc", 0}, {"sra\td", 0}, {"sra\te", 0},
    /* 2c */ {"sra\th", 0}, {"sra\tl", 0}, {"sra\t(hl)", 0}, {"sra\ta", 0},
    /* 30 */ U, U, U, U,
    /* 34 */ U, U, U, U,
    /* 38 */ {"srl\tb", 0}, {"srl\tc", 0}, {"srl\td", 0}, {"srl\te", 0},
    /* 3c */ {"srl\th", 0}, {"srl\tl", 0}, {"srl\t(hl)", 0}, {"srl\ta", 0},
    /* 40 */ {"bit\t0,b", 0}, {"bit\t0,c", 0}, {"bit\t0,d", 0}, {"bit\t0,e", 0},
    /* 44 */ {"bit\t0,h", 0}, {"bit\t0,l", 0}, {"bit\t0,(hl)", 0}, {"bit\t0,a", 0},
    /* 48 */ {"bit\t1,b", 0}, {"bit\t1,c", 0}, {"bit\t1,d", 0}, {"bit\t1,e", 0},
    /* 4c */ {"bit\t1,h", 0}, {"bit\t1,l", 0}, {"bit\t1,(hl)", 0}, {"bit\t1,a", 0},
    /* 50 */ {"bit\t2,b", 0}, {"bit\t2,c", 0}, {"bit\t2,d", 0}, {"bit\t2,e", 0},
    /* 54 */ {"bit\t2,h", 0}, {"bit\t2,l", 0}, {"bit\t2,(hl)", 0}, {"bit\t2,a", 0},
    /* 58 */ {"bit\t3,b", 0}, {"bit\t3,c", 0}, {"bit\t3,d", 0}, {"bit\t3,e", 0},
    /* 5c */ {"bit\t3,h", 0}, {"bit\t3,l", 0}, {"bit\t3,(hl)", 0}, {"bit\t3,a", 0},
    /* 60 */ {"bit\t4,b", 0}, {"bit\t4,c", 0}, {"bit\t4,d", 0}, {"bit\t4,e", 0},
    /* 64 */ {"bit\t4,h", 0}, {"bit\t4,l", 0}, {"bit\t4,(hl)", 0}, {"bit\t4,a", 0},
    /* 68 */ {"bit\t5,b", 0}, {"bit\t5,c", 0}, {"bit\t5,d", 0}, {"bit\t5,e", 0},
    /* 6c */ {"bit\t5,h", 0}, {"bit\t5,l", 0}, {"bit\t5,(hl)", 0}, {"bit\t5,a", 0},
    /* 70 */ {"bit\t6,b", 0}, {"bit\t6,c", 0}, {"bit\t6,d", 0}, {"bit\t6,e", 0},
    /* 74 */ {"bit\t6,h", 0}, {"bit\t6,l", 0}, {"bit\t6,(hl)", 0}, {"bit\t6,a", 0},
    /* 78 */ {"bit\t7,b", 0}, {"bit\t7,c", 0}, {"bit\t7,d", 0}, {"bit\t7,e", 0},
    /* 7c */ {"bit\t7,h", 0}, {"bit\t7,l", 0}, {"bit\t7,(hl)", 0}, {"bit\t7,a", 0},
    /* 80 */ {"res\t0,b", 0}, {"res\t0,c", 0}, {"res\t0,d", 0}, {"res\t0,e", 0},
    /* 84 */ {"res\t0,h", 0}, {"res\t0,l", 0}, {"res\t0,(hl)", 0}, {"res\t0,a", 0},
    /* 88 */ {"res\t1,b", 0}, {"res\t1,c", 0}, {"res\t1,d", 0}, {"res\t1,e", 0},
    /* 8c */ {"res\t1,h", 0}, {"res\t1,l", 0}, {"res\t1,(hl)", 0}, {"res\t1,a", 0},
    /* 90 */ {"res\t2,b", 0}, {"res\t2,c", 0}, {"res\t2,d", 0}, {"res\t2,e", 0},
    /* 94 */ {"res\t2,h", 0}, {"res\t2,l", 0}, {"res\t2,(hl)", 0}, {"res\t2,a", 0},
    /* 98 */ {"res\t3,b", 0}, {"res\t3,c", 0}, {"res\t3,d", 0}, {"res\t3,e", 0},
    /* 9c */ {"res\t3,h", 0}, {"res\t3,l", 0}, {"res\t3,(hl)", 0}, {"res\t3,a", 0},
    /* a0 */ {"res\t4,b", 0}, {"res\t4,c", 0}, {"res\t4,d", 0}, {"res\t4,e", 0},
    /* a4 */ {"res\t4,h", 0}, {"res\t4,l", 0}, {"res\t4,(hl)", 0}, {"res\t4,a", 0},
    /* a8 */ {"res\t5,b", 0}, {"res\t5,c", 0}, {"res\t5,d", 0}, {"res\t5,e", 0},
    /* ac */ {"res\t5,h", 0}, {"res\t5,l", 0}, {"res\t5,(hl)", 0}, {"res\t5,a", 0},
    /* b0 */ {"res\t6,b", 0}, {"res\t6,c", 0}, {"res\t6,d", 0}, {"res\t6,e", 0},
    /* b4 */ {"res\t6,h", 0}, {"res\t6,l", 0}, {"res\t6,(hl)", 0}, {"res\t6,a", 0},
    /* b8 */ {"res\t7,b", 0}, {"res\t7,c", 0}, {"res\t7,d", 0}, {"res\t7,e", 0},
    /* bc */ {"res\t7,h", 0}, {"res\t7,l", 0}, {"res\t7,(hl)", 0}, {"res\t7,a", 0},
    /* c0 */ {"set\t0,b", 0}, {"set\t0,c", 0}, {"set\t0,d", 0}, {"set\t0,e", 0},
    /* c4 */ {"set\t0,h", 0}, {"set\t0,l", 0}, {"set\t0,(hl)", 0}, {"set\t0,a", 0},
    /* c8 */ {"set\t1,b", 0}, {"set\t1,c", 0}, {"set\t1,d", 0}, {"set\t1,e", 0},
    /* cc */ {"set\t1,h", 0}, {"set\t1,l", 0}, {"set\t1,(hl)", 0}, {"set\t1,a", 0},
    /* d0 */ {"set\t2,b", 0}, {"set\t2,c", 0}, {"set\t2,d", 0}, {"set\t2,e", 0},
    /* d4 */ {"set\t2,h", 0}, {"set\t2,l", 0}, {"set\t2,(hl)", 0}, {"set\t2,a", 0},
    /* d8 */ {"set\t3,b", 0}, {"set\t3,c", 0}, {"set\t3,d", 0}, {"set\t3,e", 0},
    /* dc */ {"set\t3,h", 0}, {"set\t3,l", 0}, {"set\t3,(hl)", 0}, {"set\t3,a", 0},
    /* e0 */ {"set\t4,b", 0}, {"set\t4,c", 0}, {"set\t4,d", 0}, {"set\t4,e", 0},
    /* e4 */ {"set\t4,h", 0}, {"set\t4,l", 0}, {"set\t4,(hl)", 0}, {"set\t4,a", 0},
    /* e8 */ {"set\t5,b", 0}, {"set\t5,c", 0}, {"set\t5,d", 0}, {"set\t5,e", 0},
    /* ec */ {"set\t5,h", 0}, {"set\t5,l", 0}, {"set\t5,(hl)", 0}, {"set\t5,a", 0},
    /* f0 */ {"set\t6,b", 0}, {"set\t6,c", 0}, {"set\t6,d", 0}, {"set\t6,e", 0},
    /* f4 */ {"set\t6,h", 0}, {"set\t6,l", 0}, {"set\t6,(hl)", 0}, {"set\t6,a", 0},
    /* f8 */ {"set\t7,b", 0}, {"set\t7,c", 0}, {"set\t7,d", 0}, {"set\t7,e", 0},
    /* fc */ {"set\t7,h", 0}, {"set\t7,l", 0}, {"set\t7,(hl)", 0}, {"set\t7,a", 0},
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

// ED: only rows 0x40-0x7F and the block group 0xA0-0xBB hold instructions. ED 4F and ED 5F
// (ld r,a and ld a,r) and ED 63 and ED 6B (the second encodings of ld (nn),hl and ld hl,(nn))
// are shown as undefined, as are ED 70 and ED 71.
constexpr Row kEdRows[] = {
    {0x40, {"in\tb,(c)", 0}},  {0x41, {"out\t(c),b", 0}}, {0x42, {"sbc\thl,bc", 0}},
    {0x43, {"ld\t(%02x%02xh),bc", 2}},  {0x44, {"neg", 0}},  {0x45, {"retn", 0}},
    {0x46, {"im\t0", 0}},      {0x47, {"ld\ti,a", 0}},
    {0x48, {"in\tc,(c)", 0}},  {0x49, {"out\t(c),c", 0}}, {0x4A, {"adc\thl,bc", 0}},
    {0x4B, {"ld\tbc,(%02x%02xh)", 2}},  {0x4D, {"reti", 0}},
    {0x50, {"in\td,(c)", 0}},  {0x51, {"out\t(c),d", 0}}, {0x52, {"sbc\thl,de", 0}},
    {0x53, {"ld\t(%02x%02xh),de", 2}},  {0x56, {"im\t1", 0}}, {0x57, {"ld\ta,i", 0}},
    {0x58, {"in\te,(c)", 0}},  {0x59, {"out\t(c),e", 0}}, {0x5A, {"adc\thl,de", 0}},
    {0x5B, {"ld\tde,(%02x%02xh)", 2}},  {0x5E, {"im\t2", 0}},
    {0x60, {"in\th,(c)", 0}},  {0x61, {"out\t(c),h", 0}}, {0x62, {"sbc\thl,hl", 0}},
    {0x67, {"rrd", 0}},
    {0x68, {"in\tl,(c)", 0}},  {0x69, {"out\t(c),l", 0}}, {0x6A, {"adc\thl,hl", 0}},
    {0x6F, {"rld", 0}},
    {0x72, {"sbc\thl,sp", 0}}, {0x73, {"ld\t(%02x%02xh),sp", 2}},
    {0x78, {"in\ta,(c)", 0}},  {0x79, {"out\t(c),a", 0}}, {0x7A, {"adc\thl,sp", 0}},
    {0x7B, {"ld\tsp,(%02x%02xh)", 2}},
    {0xA0, {"ldi", 0}},  {0xA1, {"cpi", 0}},  {0xA2, {"ini", 0}},  {0xA3, {"outi", 0}},
    {0xA8, {"ldd", 0}},  {0xA9, {"cpd", 0}},  {0xAA, {"ind", 0}},  {0xAB, {"outd", 0}},
    {0xB0, {"ldir", 0}}, {0xB1, {"cpir", 0}}, {0xB2, {"inir", 0}}, {0xB3, {"otir", 0}},
    {0xB8, {"lddr", 0}}, {0xB9, {"cpdr", 0}}, {0xBA, {"indr", 0}}, {0xBB, {"otdr", 0}},
};

constexpr MnemonicSubTable kTables[5] = {
    kMain, kCb, sparse_table(kIxRows), sparse_table(kEdRows), sparse_table(kIyRows),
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
