; bank2.asm: the demo system's bank2.z88, 128 KB: the help pages.
;
;   block 0, first half    help page 1, read through segment 2 bound to bank 0x40
;   block 0, second half   help page 2, read through segment 0 bound to bank 0x41
;   blocks 1-7             empty
;
; A page is records of row, column, attribute and 0-terminated text; 0xFF ends it. Rows 1-7
; (row 0 is the banner), columns 0-106 (the visible part of a row).

        include 'machine.inc'

        org HELP1_ADDR
        defb 1, 1, ATTR_UNDERLINE
        defm "Help 1 of 2: the keys"
        defb 0
        defb 1, 30, ATTR_GREY
        defm "(this page is bank2.z88 block 0, read through segment 2 bound to bank 40h)"
        defb 0
        defb 2, 1, ATTR_PLAIN
        defm "Letters, digits, signs   go into the editor at the cursor, pushing the rest of the line right"
        defb 0
        defb 3, 1, ATTR_PLAIN
        defm "Enter                    start of the next line; on the last line the text scrolls up"
        defb 0
        defb 4, 1, ATTR_PLAIN
        defm "Del, Backspace           erase the character left of the cursor"
        defb 0
        defb 5, 1, ATTR_PLAIN
        defm "Cursor keys              move the cursor over the 5 lines of 100 columns"
        defb 0
        defb 6, 1, ATTR_PLAIN
        defm "F1 font window   F2 beep   F3 sieve timed by the clock   F4 clear the editor   F5 this help"
        defb 0
        defb 7, 1, ATTR_INVERSE
        defm " Any key: page 2 "
        defb 0
        defb 7, 20, ATTR_GREY
        defm "The clock on the banner counts emulated time; it stands still while a key is awaited."
        defb 0
        defb 0xFF
        ds 0x2000 - ($ - HELP1_ADDR), 0x00

        org HELP2_ADDR
        defb 1, 1, ATTR_UNDERLINE
        defm "Help 2 of 2: the machine"
        defb 0
        defb 1, 30, ATTR_GREY
        defm "(second half of bank2.z88 block 0, through segment 0 bound to bank 41h)"
        defb 0
        defb 2, 1, ATTR_PLAIN
        defm "Memory: the program is ROM block 1 in segment 3; RAM banks 20h and 21h sit in segments 1 and 2."
        defb 0
        defb 3, 1, ATTR_PLAIN
        defm "The low 8 KB show RAM (port B0h bit 2), holding a copy of the vectors; RST 20h, 06 D4 names the screen."
        defb 0
        defb 4, 1, ATTR_PLAIN
        defm "Timer: TCK and SEC interrupts (ports B1h, B4h, B5h; IM 1, service at 0038h); F3 reads ports D0h, D1h."
        defb 0
        defb 5, 1, ATTR_PLAIN
        defm "Font: 2 KB windows 0-2 of ROM block 7 (plain, bold, slanted), picked by port 70h."
        defb 0
        defb 6, 1, ATTR_PLAIN
        defm "Attributes:"
        defb 0
        defb 6, 13, ATTR_INVERSE
        defm "inverse 10h"
        defb 0
        defb 6, 26, ATTR_GREY
        defm "grey 04h"
        defb 0
        defb 6, 36, ATTR_UNDERLINE
        defm "underline 02h"
        defb 0
        defb 6, 51, ATTR_GREY | ATTR_UNDERLINE
        defm "grey underline 06h"
        defb 0
        defb 6, 71, ATTR_INVERSE | ATTR_GREY
        defm "grey inverse 14h"
        defb 0
        defb 6, 89, ATTR_FIXED
        defm "attribute 00h"
        defb 0
        defb 7, 1, ATTR_INVERSE
        defm " Any key: back to the editor "
        defb 0
        defb 0xFF
        ds 0x4000 - $, 0x00

        org 0x0000
        defm "Korvalt demo bank2.z88 block 1"
        ds 0x4000 - $, 0x00
        org 0x0000
        defm "Korvalt demo bank2.z88 block 2"
        ds 0x4000 - $, 0x00
        org 0x0000
        defm "Korvalt demo bank2.z88 block 3"
        ds 0x4000 - $, 0x00
        org 0x0000
        defm "Korvalt demo bank2.z88 block 4"
        ds 0x4000 - $, 0x00
        org 0x0000
        defm "Korvalt demo bank2.z88 block 5"
        ds 0x4000 - $, 0x00
        org 0x0000
        defm "Korvalt demo bank2.z88 block 6"
        ds 0x4000 - $, 0x00
        org 0x0000
        defm "Korvalt demo bank2.z88 block 7"
        ds 0x4000 - $, 0x00
