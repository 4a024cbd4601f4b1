; lines.asm: a program for the source line map: lines without code, instructions of several
; bytes, an include, a macro and data.
        org 0x8000
start:
        ld a, 1

        ld ix, 0x1234
        include 'lines_inc.asm'
        call sub
twice:  macro value
        ld b, value
        inc b
        endm
        twice 5
done:   halt
table:  defb 1, 2, 3
        defm "text"
        jp start
