; rom.asm: the demo system's Z88.rom, 128 KB: eight 16 KB blocks in file order.
;
;   block 0      reset, restart vectors and the timer interrupt's entry (bank 0x00)
;   block 1      the program, run from segment 3 (bank 0x01)
;   blocks 2-6   empty
;   block 7      the font area: 2 KB windows 0-2 hold a font, the rest is empty

        include 'machine.inc'

; ------------------------------------------------------------------ block 0
        include 'boot.asm'
        ds 0x4000 - $, 0xFF

; ------------------------------------------------------------------ block 1
        include 'main.asm'
        ds 0x10000 - $, 0xFF

; ------------------------------------------------------------------ blocks 2-6
        org 0x0000
        defm "Korvalt demo Z88.rom block 2"
        ds 0x4000 - $, 0xFF
        org 0x0000
        defm "Korvalt demo Z88.rom block 3"
        ds 0x4000 - $, 0xFF
        org 0x0000
        defm "Korvalt demo Z88.rom block 4"
        ds 0x4000 - $, 0xFF
        org 0x0000
        defm "Korvalt demo Z88.rom block 5"
        ds 0x4000 - $, 0xFF
        org 0x0000
        defm "Korvalt demo Z88.rom block 6"
        ds 0x4000 - $, 0xFF

; ------------------------------------------------------------------ block 7
; Glyph of code c in window w: 8 bytes from w * 0x800 + c * 8, one per pixel row from the top,
; the low six bits used, bit 5 leftmost.
        org 0x0000
        include 'font.inc'
        ds 0x4000 - $, 0x00
