; calls.asm: a small program for the monitor's tests: nested calls, an RST, a block move, a
; write and a read of RAM, a write to the ROM, a loop counted in A, and a spin loop.
;
; The ROM is at 0x0000 (the low area at start); segment 1 is bound to RAM bank 20h, so
; 4000h-7FFFh is RAM. The loop runs five times, then the program waits for a key; headless
; with no keys, that ends the run.

        org 0000h
start:  ld sp,8000h
        ld a,20h
        out (0d1h),a            ; segment 1 := RAM bank 20h
        jr main

        ds 0010h - $, 0
rst10:  inc b                   ; RST 10h: counts in B
        ret

        ds 0018h - $, 0
main:   ld b,0
        xor a
loop:   inc a
        call outer              ; outer calls inner: finish from inner returns to outer
        rst 10h
        ld hl,text
        ld de,7000h
        ld bc,0004h
        ldir
        ld (7800h),a            ; the RAM write
        ld c,a
        ld a,(7810h)            ; the RAM read
        ld a,c
        ld (0100h),a            ; a write the ROM drops
        cp 5
        jr nz,loop
done:   call 0c4d2h             ; wait for a key
        jr done

outer:  push af
        call inner
        pop af
        ret

inner:  nop
        ld e,a
        ret

spin:   inc hl                  ; runs until something stops it
        jr spin

text:   db "ABCD"
