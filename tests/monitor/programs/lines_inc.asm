; lines_inc.asm: included by lines.asm.
sub:
        ld (0x6001), a
        ret
