; cells.asm: a screen of known cells, some of them copied from both images, then a spin.
;
; Cells written from the table `cells` show the attribute bits (grey, inverse, underline), a
; code 0 with an attribute, the font window of port 0x70, and the last cell that is partly on
; the 640-pixel screen. Row 2 is copied out of image blocks: cells 0-1 from the first block of
; bank2, cells 2-3 from its last block, cell 4 from the second block of the ROM; so the row is
; right only when every image block was loaded where it belongs. The program never asks for a
; key: a run of it ends by its pass limit.

screen: equ 0x4000          ; segment 1 on RAM bank 0
window: equ 0x8000          ; segment 2, bound to the image blocks read from

        org 0
        jp main

        defs 0x20-$
osentry:                    ; RST 20h: return past the call's two bytes
        ex (sp),hl
        inc hl
        inc hl
        ex (sp),hl
        ret

        defs 0x40-$
main:   ld a,0x20
        out (0xd1),a        ; segment 1 := RAM bank 0
        ld sp,0x8000
        ld a,0x01
        out (0x70),a        ; font window 1 for cells with an attribute
        ld hl,cells
fill:   ld e,(hl)           ; DE := cell address, 0 ends the table
        inc hl
        ld d,(hl)
        inc hl
        ld a,d
        or e
        jr z,copies
        ldi                 ; code
        ldi                 ; attribute
        jr fill

copies: ld a,0x40
        out (0xd2),a        ; segment 2 := bank2's first block
        ld hl,window
        ld de,screen+0x200
        ld bc,4
        ldir
        ld a,0x47
        out (0xd2),a        ; bank2's last block
        ld hl,window
        ld de,screen+0x204
        ld bc,4
        ldir
        ld a,0x01
        out (0xd2),a        ; the ROM's second block
        ld hl,window
        ld de,screen+0x208
        ld bc,2
        ldir

        ld hl,screen
        ld b,0x20
        rst 0x20
        defb 0x06,0xd4      ; the screen map is at HL in bank B
spin:   jr spin

; Cell address (row * 256 + column * 2 from the map's start), code, attribute.
cells:  defw screen+0x000
        defb 0x01,0x00      ; row 0 col 0: solid, black
        defw screen+0x002
        defb 0x01,0x04      ; col 1: solid, grey
        defw screen+0x004
        defb 0x02,0x10      ; col 2: checker, inverse
        defw screen+0x006
        defb 0x00,0x11      ; col 3: code 0 inverse: fully lit
        defw screen+0x008
        defb 0x00,0x01      ; col 4: code 0 with an attribute: blank
        defw screen+0x00a
        defb 0x03,0x02      ; col 5: bar, underlined
        defw screen+0x100
        defb 0x05,0x01      ; row 1 col 0: glyph 5 from font window 1 (stripes)
        defw screen+0x102
        defb 0x05,0x00      ; col 1: glyph 5, attribute 0: window 0 (cross)
        defw screen+0x7d4
        defb 0x01,0x00      ; row 7 col 106: solid, only 4 of its 6 columns on the screen
        defw 0
