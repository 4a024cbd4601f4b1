; banks.asm: every bank number in every segment, reading and writing through each; the low
; area switched to RAM and back; every port read; HALT until the timer wakes it.
        include "header.inc"
        defb 255, 7                 ; about 32900 passes
        defb 0xAA                   ; trace every other eighth
        defb 0x20, 0x00, 0x00
        defb 0x00
        defb 0

        defs 16-$                   ; the rest of the header: zero
        org 0
        jp main
        defs 0x38-$
timer:  push af
        ld a,0x07
        out (0xb4),a
        pop af
        ei
        reti

main:   ld a,0x20
        out (0xd1),a                ; segment 1: RAM bank 0
        ld hl,0                     ; copy the first 512 bytes of the ROM into RAM bank 0, so the
        ld de,0x4000                ; code goes on when the low area shows the RAM
        ld bc,0x200
        ldir
        ld a,0x04
        out (0xb0),a                ; low area: RAM, writable
        ld a,0x5A
        ld (0x0100+0x1e00),a        ; a write into the low area, read back through segment 1
        ld a,(0x5f00)
        xor a
        out (0xb0),a                ; low area: ROM again
        ld sp,0x8000
        ld b,0
banks:  ld c,0xd0                   ; segment 0 upper half
        out (c),b
        ld a,(0x2000)
        ld (0x3fff),a
        ld c,0xd2                   ; segment 2
        out (c),b
        ld a,(0x8000)
        ld (0xbfff),a
        ld hl,(0x9fff)              ; a word across the two halves
        ld (0xbfff),hl              ; a word across segments 2 and 3
        ld c,0xd3                   ; segment 3
        out (c),b
        ld (0xffff),hl              ; a word across the top of the address space
        ld a,(0xc000)
        ld c,b
        in a,(c)                    ; every port read, once
        out (0x70),a
        djnz banks
        ld a,0x20
        out (0xd1),a
        ld sp,0x8000
        ld a,0x01
        out (0xb5),a
        out (0xb4),a
        ld a,0x03
        out (0xb1),a
        im 1
        ei
sleep:  halt
        jr sleep
