; keys.asm: shows each key the machine hands over, as a row of bit cells on the screen.
;
; The r-th key lands in row r of the screen map: cell c (0-7) is solid when bit 7-c of the code
; in A is set. Cells 10-17 of the same row show F as the call left it, the same way. Before
; each call A is loaded from the table `markers`, so a key without a code of its own shows the
; marker, and the flags show the marker, not the key.

screen: equ 0x4000          ; segment 1 on RAM bank 0: the map starts at RAM byte 0
solid:  equ 0x01            ; glyph with every pixel lit (font.asm)

        org 0
        jp main

        defs 0x20-$
; RST 20h: the system call. Only the screen-information call is made here; it returns past
; its two argument bytes.
osentry:
        ex (sp),hl
        inc hl
        inc hl
        ex (sp),hl
        ret

        defs 0x40-$
main:   ld a,0x20
        out (0xd1),a        ; segment 1 := RAM bank 0
        ld sp,0x8000
        ld hl,screen
        ld b,0x20
        rst 0x20
        defb 0x06,0xd4      ; the screen map is at HL in bank B
        ld ix,screen        ; the row to write
        ld de,markers
next:   ld a,(de)
        inc de
        call 0xc4d2         ; the system's key-reading routine
        push af
        ld c,a
        push ix
        pop hl
        call bits           ; A in cells 0-7
        pop bc              ; C := F
        push ix
        pop hl
        ld a,l
        add a,20            ; cell 10 is byte 20 of the row
        ld l,a
        call bits           ; F in cells 10-17
        ld bc,256
        add ix,bc
        jr next

; Eight cells from HL on, one per bit of C, bit 7 first: solid for 1, blank for 0.
bits:   ld b,8
onebit: ld (hl),0
        sla c
        jr nc,blank
        ld (hl),solid
blank:  inc hl
        inc hl
        djnz onebit
        ret

markers:
        defb 0x00,0x80,0x01,0xa5,0x7f,0x03,0x40,0xff
