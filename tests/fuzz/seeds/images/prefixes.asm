; prefixes.asm: prefix chains, indexed bit operations, the undefined ED codes, and block
; instructions that run 64 KB within one pass over unbound and read-only memory.
        include "header.inc"
        defb 100, 6                 ; 6656 passes
        defb 0xFF                   ; trace the whole run
        defb 0x3F, 0x00, 0xFF
        defb 0x01
        defb 0

        defs 16-$                   ; the rest of the header: zero
        org 0
        ld a,0x80
        out (0xd2),a                ; segment 2: nothing bound
        ld a,0x20
        out (0xd1),a                ; segment 1: RAM bank 0
        ld sp,0x8000
        ld ix,0x4080
        ld iy,0x7f80
        defb 0xdd, 0xdd, 0xfd, 0xdd, 0x21, 0x00, 0x40   ; prefixes in a row, then ld ix,0x4000
        defb 0xdd, 0xcb, 0x7f, 0x36  ; sll (ix+127)
        defb 0xfd, 0xcb, 0x80, 0xfe  ; set 7,(iy-128)
        defb 0xdd, 0xcb, 0x05, 0x46  ; bit 0,(ix+5)
        defb 0xdd, 0x7e, 0x80        ; ld a,(ix-128)
        defb 0xfd, 0xe5, 0xdd, 0xe1  ; push iy, pop ix
        defs 0x40-$
        defb 0xed, 0x00, 0xed, 0x77, 0xed, 0x7f, 0xed, 0xff, 0xed, 0xbc
        ld hl,0x0000
        ld de,0x8000
        ld bc,0
        ldir                        ; 65536 bytes into nothing and into ROM
        ld bc,0
        cpir
        ld bc,0xd1
        ld hl,0x0100
        otir                        ; bank numbers from the ROM into port 0xd1
        ld c,0xb5
        ld b,0
        inir
        ld hl,0
        ld bc,0
        lddr
        rst 0x38
        jp 0
