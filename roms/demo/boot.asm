; boot.asm: ROM block 0: what the Z80 finds at 0x0000 after reset, and the restart vectors.
;
; At reset every segment shows ROM block 0 and the low area (0x0000-0x1FFF) shows the ROM.
; The program proper lives in ROM block 1, bound to segment 3, so that switching the low area
; to RAM cannot pull it away. The first 256 bytes here are copied into RAM before that switch,
; so the vectors below are the same whichever the low area shows.

        org 0x0000
reset:
        di
        ld a, BANK_CODE
        out (SEG3), a           ; ROM block 1 into 0xC000-0xFFFF
        jp start

        ds 0x0008 - $, 0xFF
        ret                     ; RST 08h: unused
        ds 0x0010 - $, 0xFF
        ret                     ; RST 10h: unused
        ds 0x0018 - $, 0xFF
        ret                     ; RST 18h: unused

; RST 20h: system call. The two bytes after the RST name the call; this machine has only the
; screen-information call (06 D4), whose work is done by whoever watches for it. Return past
; the two bytes.
        ds 0x0020 - $, 0xFF
rst20:
        ex (sp), hl
        inc hl
        inc hl
        ex (sp), hl
        ret

        ds 0x0028 - $, 0xFF
        ret                     ; RST 28h: unused
        ds 0x0030 - $, 0xFF
        ret                     ; RST 30h: unused

; Mode 1 interrupt: the timer.
        ds 0x0038 - $, 0xFF
        jp isr

        ds 0x0066 - $, 0xFF
nmi:
        retn

        ds 0x0100 - $, 0xFF     ; end of the page copied into RAM
