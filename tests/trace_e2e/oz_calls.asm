; oz_calls.asm: waits for keys and makes three OZ calls, round and round, for the trace tests.
;
; Segment 1 is bound to RAM for the stack; everything else runs from ROM block 0.

        org     0x0000
        ld      a, 0x20
        out     (0xd1), a       ; segment 1: RAM bank 0
        ld      sp, 0x8000
        jp      main

        defs    0x0020 - $      ; (z80asm's org does not pad the output)
                                ; RST 20h: an OZ call; return past its two bytes
        ex      (sp), hl
        inc     hl
        inc     hl
        ex      (sp), hl
        ret

        defs    0x0040 - $
main:
        call    0xc4d2          ; the key wait: A gets the key
        rst     0x20
        defb    0x27, 0x00      ; write the character in A
        rst     0x20
        defb    0x06, 0xd4      ; alter screen info
        rst     0x20
        defb    0x09, 0x6e      ; a code without a name in its group
        ld      b, 200
spin:
        djnz    spin
        jr      main
