; keys.asm: a small system: interrupts from the timer, a screen map it announces, and a loop
; that reads keys, writes them into the map, sounds the speaker and moves the font window.
; Tracing is switched on by F7 at a key wait and, for the first half of the run, by the header;
; a timed q ends the traced run after the periodic redraw.
        include "header.inc"
        defb 200, 10                ; about 205000 passes
        defb 0x00                   ; the trace only as the keys switch it
        defb 0x21, 0xFF, 0x38       ; extra drawing: a map that runs past the end of the RAM
        defb 0x01                   ; run twice, compare
        defb K_a, K_F7, K_AFTER_50000 | K_q, K_END, 0

        defs 16-$                   ; the rest of the header: zero
        org 0
        jp main
        defs 0x20-$
osentry:                            ; RST 20h: return past the two call bytes
        ex (sp),hl
        inc hl
        inc hl
        ex (sp),hl
        ret
        defs 0x38-$
timer:  push af                     ; acknowledge every timer source, back to the loop
        ld a,0x07
        out (0xb4),a
        pop af
        ei
        ret

main:   ld a,0x20
        out (0xd1),a                ; segment 1: RAM bank 0, for the stack
        ld sp,0x8000
        ld a,0x21
        out (0xd2),a                ; segment 2: RAM bank 1, for the screen map
        ld hl,0x8000
        ld b,0x21
        rst 0x20
        defb 0x06,0xd4              ; the screen map is at HL in bank B
        ld a,0x07
        out (0xb5),a                ; TCK, SEC and MIN may raise
        out (0xb4),a                ; and are acknowledged
        ld a,0x03
        out (0xb1),a                ; interrupts delivered, the timer raises them
        im 1
        ei
        ld de,0x8000
        ld c,0
loop:   call 0xc4d2                 ; the key-reading routine: the key comes back in A
        ld (de),a
        inc de
        ld a,c
        ld (de),a                   ; attributes cycle through every value
        inc de
        inc c
        ld a,d
        and 0x87
        ld d,a                      ; stay inside the 2 KB map
        ld a,0x80
        out (0xb0),a                ; tone, for about 66000 passes
        ld b,0
wait:   push bc
        ld b,0
wait2:  djnz wait2
        pop bc
        djnz wait
        xor a
        out (0xb0),a                ; silence
        ld a,c
        out (0x70),a                ; font window
        jr loop
