; main.asm: ROM block 1, in segment 3 for the whole run: the demo program.
;
; Memory while it runs: segment 0 ROM block 0 (the low area a RAM copy of its first page),
; segment 1 RAM bank 0 (variables, editor text, stack, screen map), segment 2 RAM bank 1 (the
; sieve's work area; bank2.z88 while a help page is read), segment 3 this block.

        org 0xC000

; ------------------------------------------------------------------ variables (RAM bank 0)
cur_row:        equ VARS + 0x00     ; cursor line, 0 to EDIT_ROWS - 1
cur_col:        equ VARS + 0x01     ; cursor column, 0 to EDIT_COLS - 1
font_window:    equ VARS + 0x02     ; the window last written to port 0x70
up_hours:       equ VARS + 0x04     ; uptime, counted by the SEC interrupt; these three bytes
up_minutes:     equ VARS + 0x05     ;   are in this order on purpose (the service routine
up_seconds:     equ VARS + 0x06     ;   walks back from the seconds)
dec_started:    equ VARS + 0x07     ; a digit has been written by append_dec
ticks:          equ VARS + 0x08     ; word: TCK interrupts since start (100 an emulated second)
sieve_count:    equ VARS + 0x0A     ; word: primes found by the last sieve
sieve_largest:  equ VARS + 0x0C     ; word: the largest of them
msgbuf:         equ VARS + 0x20     ; a message being put together, 0-terminated
edbuf:          equ VARS + 0x100    ; EDIT_ROWS lines of EDIT_COLS characters

FONT_WINDOWS:   equ 3               ; windows 0-2 of ROM block 7 hold a font
BEEP_TICKS:     equ 25              ; a quarter of an emulated second
ATTR_NO_CURSOR: equ 0xFF - ATTR_INVERSE

; ================================================================== timer interrupt
; Reached from 0x0038. Accepting the interrupt disabled further ones; they are enabled again
; on the way out. Whatever the status shows raised is acknowledged at once, so that each source
; can raise its next request.
isr:
        push af
        push bc
        push de
        push hl
        in a, (TIMER_STATUS)
        out (TIMER_ACK), a
        ld b, a
        bit 0, b                ; TCK
        jr z, isr_no_tick
        ld hl, (ticks)
        inc hl
        ld (ticks), hl
isr_no_tick:
        bit 1, b                ; SEC
        jr z, isr_done
        ld hl, up_seconds
        inc (hl)
        ld a, (hl)
        cp 60
        jr c, isr_show
        ld (hl), 0
        dec hl                  ; minutes
        inc (hl)
        ld a, (hl)
        cp 60
        jr c, isr_show
        ld (hl), 0
        dec hl                  ; hours
        inc (hl)
        ld a, (hl)
        cp 100
        jr c, isr_show
        ld (hl), 0
isr_show:
        call draw_clock
isr_done:
        pop hl
        pop de
        pop bc
        pop af
        ei
        reti

; ================================================================== screen primitives
; The screen map: row r, column c at SCREEN + r * 256 + c * 2: code byte, then attribute.

; HL := the cell at row D, column E.
cell_at:
        ld a, d
        add a, SCREEN >> 8
        ld h, a
        ld a, e
        add a, a
        ld l, a
        ret

; Put code A with attribute C into the cell at HL; HL moves to the next cell.
put_cell:
        ld (hl), a
        inc hl
        ld (hl), c
        inc hl
        ret

; Put the 0-terminated text at DE with attribute C from the cell at HL on. DE is left on the
; terminating 0.
print:
        ld a, (de)
        or a
        ret z
        inc de
        call put_cell
        jr print

; Put B cells of code A, attribute C, from HL on.
fill:
        push af
        call put_cell
        pop af
        djnz fill
        ret

; Runs of text at DE: attribute byte, 0-terminated text, ... and 0xFF at the end; from HL on.
print_runs:
        ld a, (de)
        cp 0xFF
        ret z
        ld c, a
        inc de
        call print
        inc de
        jr print_runs

; B := tens digit, A := units digit (ASCII) of A, 0-99.
two_digits:
        ld b, '0' - 1
two_digits_tens:
        inc b
        sub 10
        jr nc, two_digits_tens
        add a, '0' + 10
        ret

; The uptime on the banner. Called by the interrupt service too, so it keeps to A-E and HL.
draw_clock:
        ld d, ROW_BANNER
        ld e, CLOCK_COL
        call cell_at
        ld c, ATTR_INVERSE
        ld de, str_up
        call print
        ld de, up_hours
        call draw_clock_pair
        ld a, ':'
        call put_cell
        call draw_clock_pair
        ld a, ':'
        call put_cell
draw_clock_pair:
        ld a, (de)
        inc de
        call two_digits
        push af
        ld a, b
        call put_cell
        pop af
        jp put_cell

str_up:
        defm "up "
        defb 0

; ================================================================== the key-reading routine
; A machine that does not replace this call runs the routine: it reports no key.
        ds KEY_READ - $, 0xFF
key_read_fallback:
        xor a
        ret

; ================================================================== start
start:
        ld a, BANK_RAM0
        out (SEG1), a
        ld a, BANK_RAM1
        out (SEG2), a
        ld sp, STACK_TOP
        ; The low area still shows the ROM: copy its first page, with the vectors, to the start
        ; of RAM bank 0, then let the low area show RAM. Restart the clock from zero on the way.
        ld hl, 0x0000
        ld de, LOW_COPY
        ld bc, 0x0100
        ldir
        ld a, CTRL_LOWRAM | CTRL_HOLD
        out (CONTROL), a
        ld a, CTRL_LOWRAM
        out (CONTROL), a
        ; variables, editor text and screen map start empty
        ld hl, VARS
        ld de, VARS + 1
        ld bc, 0x03FF
        ld (hl), 0
        ldir
        ld hl, SCREEN
        ld de, SCREEN + 1
        ld bc, SCREEN_ROWS * 256 - 1
        ld (hl), 0
        ldir
        xor a
        out (FONT_PORT), a
        ; tell the system where the screen map is: HL its address, B its bank
        ld hl, SCREEN
        ld b, BANK_RAM0
        rst 0x20
        defb 0x06, 0xD4
        call clear_editor
        call draw_banner
        ld de, msg_welcome
        call draw_body
        ; timer: TCK and SEC may interrupt; acknowledge what is raised from before; open both
        ; gates
        ld a, TIMER_TCK | TIMER_SEC
        out (TIMER_MASK), a
        ld a, TIMER_TCK | TIMER_SEC | TIMER_MIN
        out (TIMER_ACK), a
        ld a, INT_DELIVER | INT_TIMER
        out (INT_CONTROL), a
        im 1
        ei

main_loop:
        call cursor_on
        xor a                   ; a key that has no code leaves A as it is: 0, no key
        call KEY_READ
        push af
        call cursor_off
        pop af
        call handle_key
        jr main_loop

; ================================================================== keys
key_table:
        defb KEY_ENTER
        defw key_enter
        defb KEY_DEL
        defw key_erase
        defb KEY_BACKSPACE
        defw key_erase
        defb KEY_LEFT
        defw key_left
        defb KEY_RIGHT
        defw key_right
        defb KEY_UP
        defw key_up
        defb KEY_DOWN
        defw key_down
        defb KEY_F1
        defw key_font
        defb KEY_F2
        defw key_beep
        defb KEY_F3
        defw key_sieve
        defb KEY_F4
        defw key_clear
        defb KEY_F5
        defw key_help
KEY_COUNT:      equ ($ - key_table) / 3

; A = the key code.
handle_key:
        cp ' '
        jr c, handle_key_special
        cp 0x7F
        jp c, key_insert        ; printable ASCII
handle_key_special:
        ld hl, key_table
        ld b, KEY_COUNT
handle_key_next:
        cp (hl)
        inc hl
        jr z, handle_key_found
        inc hl
        inc hl
        djnz handle_key_next
        ret                     ; a key without a meaning here changes nothing
handle_key_found:
        ld e, (hl)
        inc hl
        ld d, (hl)
        ex de, hl
        jp (hl)

; ------------------------------------------------------------------ editor
; The text lives in edbuf; the editor rows of the screen are drawn from it after each change.

; HL := the start of the cursor's line in edbuf. Changes A, DE.
line_addr:
        ld a, (cur_row)
        ld hl, edbuf
        ld de, EDIT_COLS
        or a
        ret z
line_addr_add:
        add hl, de
        dec a
        jr nz, line_addr_add
        ret

; A := the column just after the last non-space of the cursor's line, at most the last column.
line_end:
        call line_addr
        ld de, EDIT_COLS - 1
        add hl, de
        ld b, EDIT_COLS
line_end_scan:
        ld a, (hl)
        cp ' '
        jr nz, line_end_found
        dec hl
        djnz line_end_scan
        xor a
        ret
line_end_found:
        ld a, b                 ; the column of that character, plus one
        cp EDIT_COLS
        ret c
        ld a, EDIT_COLS - 1
        ret

; Insert the character A at the cursor; the rest of the line moves right (the last character
; of a full line drops off). At the end of the line the cursor wraps to the next one.
key_insert:
        push af
        call line_addr
        ld a, (cur_col)
        ld e, a
        ld d, 0
        add hl, de              ; HL -> the cursor's character
        ld a, EDIT_COLS - 1
        sub e                   ; characters that move: those from the cursor up to the last
        jr z, key_insert_put
        ld c, a
        ld b, 0
        push hl
        add hl, bc
        ld d, h
        ld e, l
        dec hl
        lddr
        pop hl
key_insert_put:
        pop af
        ld (hl), a
        ld a, (cur_col)
        inc a
        cp EDIT_COLS
        jr nc, key_insert_wrap
        ld (cur_col), a
        jp draw_line
key_insert_wrap:
        xor a
        ld (cur_col), a
        call next_line
        jp draw_editor

; Enter: the cursor goes to the start of the next line.
key_enter:
        xor a
        ld (cur_col), a
        call next_line
        jp draw_editor

; Cursor to the next line; on the last line the lines scroll up instead and the last one is
; emptied.
next_line:
        ld a, (cur_row)
        cp EDIT_ROWS - 1
        jr nc, next_line_scroll
        inc a
        ld (cur_row), a
        ret
next_line_scroll:
        ld hl, edbuf + EDIT_COLS
        ld de, edbuf
        ld bc, (EDIT_ROWS - 1) * EDIT_COLS
        ldir
        ld h, d
        ld l, e                 ; the last line
        ld (hl), ' '
        inc de
        ld bc, EDIT_COLS - 1
        ldir
        ret

; Del and Backspace: erase the character left of the cursor; the rest of the line closes up.
; At the start of a line the cursor goes to the end of the text on the line above.
key_erase:
        ld a, (cur_col)
        or a
        jr z, key_erase_line_start
        dec a
        ld (cur_col), a
        call line_addr
        ld a, (cur_col)
        ld e, a
        ld d, 0
        add hl, de              ; HL -> the character to erase
        ld a, EDIT_COLS - 1
        sub e                   ; characters that close up behind it
        jr z, key_erase_last
        ld c, a
        ld b, 0
        ld d, h
        ld e, l
        inc hl
        ldir
        ex de, hl               ; the line's last character
key_erase_last:
        ld (hl), ' '
        jp draw_line
key_erase_line_start:
        ld a, (cur_row)
        or a
        ret z
        dec a
        ld (cur_row), a
        call line_end
        ld (cur_col), a
        ret

key_left:
        ld a, (cur_col)
        or a
        jr z, key_left_wrap
        dec a
        ld (cur_col), a
        ret
key_left_wrap:
        ld a, (cur_row)
        or a
        ret z
        dec a
        ld (cur_row), a
        ld a, EDIT_COLS - 1
        ld (cur_col), a
        ret

key_right:
        ld a, (cur_col)
        cp EDIT_COLS - 1
        jr nc, key_right_wrap
        inc a
        ld (cur_col), a
        ret
key_right_wrap:
        ld a, (cur_row)
        cp EDIT_ROWS - 1
        ret nc
        inc a
        ld (cur_row), a
        xor a
        ld (cur_col), a
        ret

key_up:
        ld a, (cur_row)
        or a
        ret z
        dec a
        ld (cur_row), a
        ret

key_down:
        ld a, (cur_row)
        cp EDIT_ROWS - 1
        ret nc
        inc a
        ld (cur_row), a
        ret

; HL := the attribute byte of the cursor's cell.
cursor_cell:
        ld a, (cur_row)
        add a, (SCREEN >> 8) + ROW_EDIT
        ld h, a
        ld a, (cur_col)
        add a, a
        inc a
        ld l, a
        ret

; The cursor is the cell under it in inverse video.
cursor_on:
        call cursor_cell
        ld a, (hl)
        or ATTR_INVERSE
        ld (hl), a
        ret

cursor_off:
        call cursor_cell
        ld a, (hl)
        and ATTR_NO_CURSOR
        ld (hl), a
        ret

clear_editor:
        ld hl, edbuf
        ld de, edbuf + 1
        ld bc, EDIT_ROWS * EDIT_COLS - 1
        ld (hl), ' '
        ldir
        xor a
        ld (cur_row), a
        ld (cur_col), a
        ret

; The editor rows from edbuf.
draw_editor:
        ld de, edbuf
        ld h, (SCREEN >> 8) + ROW_EDIT
        ld c, ATTR_PLAIN
draw_editor_row:
        ld l, 0
        ld b, EDIT_COLS
draw_editor_cell:
        ld a, (de)
        inc de
        call put_cell
        djnz draw_editor_cell
        inc h
        ld a, h
        cp (SCREEN >> 8) + ROW_EDIT + EDIT_ROWS
        jr c, draw_editor_row
        ret

; The cursor's line from edbuf: what a change within one line needs redrawn.
draw_line:
        call line_addr
        ex de, hl
        ld a, (cur_row)
        add a, (SCREEN >> 8) + ROW_EDIT
        ld h, a
        ld l, 0
        ld c, ATTR_PLAIN
        ld b, EDIT_COLS
draw_line_cell:
        ld a, (de)
        inc de
        call put_cell
        djnz draw_line_cell
        ret

; F4: an empty editor.
key_clear:
        call clear_editor
        call draw_editor
        ld de, msg_cleared
        jp show_message

; ------------------------------------------------------------------ banner, body, messages
draw_banner:
        ld d, ROW_BANNER
        ld e, 0
        call cell_at
        ld b, VISIBLE_COLS
        ld a, ' '
        ld c, ATTR_INVERSE
        call fill
        ld d, ROW_BANNER
        ld e, 1
        call cell_at
        ld de, str_title
        call print
        call draw_font_name
        jp draw_clock

; The selected font window, on the banner.
draw_font_name:
        ld d, ROW_BANNER
        ld e, 44
        call cell_at
        ld a, (font_window)
        add a, a
        ld e, a
        ld d, 0
        push hl
        ld hl, font_names
        add hl, de
        ld e, (hl)
        inc hl
        ld d, (hl)
        pop hl
        ld c, ATTR_INVERSE
        jp print

; Rows 1 to 7 blank.
clear_body:
        ld d, ROW_KEYS
clear_body_row:
        push de
        ld e, 0
        call cell_at
        ld b, VISIBLE_COLS
        ld a, ' '
        ld c, ATTR_PLAIN
        call fill
        pop de
        inc d
        ld a, d
        cp SCREEN_ROWS
        jr c, clear_body_row
        ret

; Everything under the banner, with the message at DE.
draw_body:
        push de
        call clear_body
        ld d, ROW_KEYS
        ld e, 1
        call cell_at
        ld de, keys_runs
        call print_runs
        ld d, ROW_KEYS
        ld e, 60
        call cell_at
        ld de, sample_runs
        call print_runs
        ld d, ROW_MESSAGE
        ld e, 1
        call cell_at
        ld de, str_status
        ld c, ATTR_UNDERLINE
        call print
        ; a grey margin just right of the editor's last column
        ld d, ROW_EDIT
draw_body_margin:
        ld e, EDIT_COLS
        call cell_at
        ld a, '|'
        ld c, ATTR_GREY
        call put_cell
        inc d
        ld a, d
        cp ROW_EDIT + EDIT_ROWS
        jr c, draw_body_margin
        call draw_editor
        pop de
        ; fall through
; The message at DE on the message row.
show_message:
        push de
        ld d, ROW_MESSAGE
        ld e, MESSAGE_COL
        call cell_at
        push hl
        ld b, VISIBLE_COLS - MESSAGE_COL
        ld a, ' '
        ld c, ATTR_PLAIN
        call fill
        pop hl
        pop de
        jp print

; ------------------------------------------------------------------ building messages
; Copy the 0-terminated text at HL to DE; DE moves past it (no terminator is written).
append_str:
        ld a, (hl)
        or a
        ret z
        ld (de), a
        inc hl
        inc de
        jr append_str

; Write HL (0-65535) in decimal at DE, without leading zeros; DE moves past the digits.
append_dec:
        xor a
        ld (dec_started), a
        ld bc, -10000
        call append_dec_digit
        ld bc, -1000
        call append_dec_digit
        ld bc, -100
        call append_dec_digit
        ld bc, -10
        call append_dec_digit
        ld a, l
        add a, '0'
        ld (de), a
        inc de
        ret
append_dec_digit:                         ; how often the power of ten -BC goes into HL
        ld a, '0' - 1
append_dec_count:
        inc a
        add hl, bc
        jr c, append_dec_count
        sbc hl, bc              ; carry is clear: this undoes the last addition
        cp '0'
        jr nz, append_dec_write
        ld a, (dec_started)
        or a
        ld a, '0'
        ret z                   ; a leading zero is not written
append_dec_write:
        ld (de), a
        inc de
        ld (dec_started), a
        ret

; HL := HL / C, A := the remainder.
div_hl_c:
        xor a
        ld b, 16
div_hl_c_bit:
        add hl, hl
        rla
        jr c, div_hl_c_subtract         ; nine bits: certainly at least C
        cp c
        jr c, div_hl_c_next
div_hl_c_subtract:
        sub c
        inc l
div_hl_c_next:
        djnz div_hl_c_bit
        ret

; ------------------------------------------------------------------ F1: font window
; The next font window through port 0x70. A new window makes the next drawing cover every
; cell, so the whole screen shows the new glyphs at once. Cells of attribute 0 take their
; glyphs from window 0 whatever the port says, and stay as they are.
key_font:
        ld a, (font_window)
        inc a
        cp FONT_WINDOWS
        jr c, key_font_select
        xor a
key_font_select:
        ld (font_window), a
        out (FONT_PORT), a
        call draw_font_name
        ld a, (font_window)
        add a, a
        ld e, a
        ld d, 0
        ld hl, font_messages
        add hl, de
        ld e, (hl)
        inc hl
        ld d, (hl)
        jp show_message

; ------------------------------------------------------------------ F2: beep
; Tone on through the control register, a quarter of an emulated second of timer interrupts
; (each one ends a HALT), tone off. Every write keeps the low area on RAM.
key_beep:
        ld de, msg_beep
        call show_message
        ld a, CTRL_LOWRAM | CTRL_TONE
        out (CONTROL), a
        ld b, BEEP_TICKS
key_beep_wait:
        halt
        djnz key_beep_wait
        ld a, CTRL_LOWRAM
        out (CONTROL), a
        ld de, msg_beeped
        jp show_message

; ------------------------------------------------------------------ F3: timed sieve
; HL := seconds * 200 + ticks of the clock. The seconds are read before and after the ticks,
; so that a second that ends between the two reads is not mixed with the ticks of the next.
clock_read:
        ld c, CLK_SECONDS
clock_read_again:
        in e, (c)
        in a, (CLK_TICKS)
        ld b, a
        in a, (c)
        cp e
        jr nz, clock_read_again
        ld a, b                 ; the ticks, kept in A from here on
        ld l, e
        ld h, 0
        add hl, hl
        add hl, hl
        add hl, hl              ; 8 s
        ld d, h
        ld e, l
        add hl, hl
        add hl, hl
        add hl, hl              ; 64 s
        ld b, h
        ld c, l
        add hl, hl              ; 128 s
        add hl, bc              ; 192 s
        add hl, de              ; 200 s
        ld e, a
        ld d, 0
        add hl, de
        ret

; F3: sieve of Eratosthenes over 0-16383 in RAM bank 1, timed by the clock. It runs for about
; a second of emulated time, so the banner clock moves while it runs.
key_sieve:
        ld de, msg_sieving
        call show_message
        call clock_read
        push hl
        call sieve
        call clock_read
        pop de
        or a
        sbc hl, de              ; elapsed ticks
        jr nc, key_sieve_elapsed
        ld de, 60 * 200         ; the seconds counter went round a minute
        add hl, de
key_sieve_elapsed:
        push hl
        ld de, msgbuf
        ld hl, str_sieve1
        call append_str
        ld hl, (sieve_count)
        call append_dec
        ld hl, str_sieve2
        call append_str
        ld hl, (sieve_largest)
        call append_dec
        ld hl, str_sieve3
        call append_str
        pop hl
        ld c, 200
        push de
        call div_hl_c           ; HL seconds, A ticks left over
        pop de
        push af
        call append_dec
        ld a, '.'
        ld (de), a
        inc de
        pop af
        srl a                   ; two ticks to the hundredth
        call two_digits
        ex de, hl
        ld (hl), b
        inc hl
        ld (hl), a
        inc hl
        ex de, hl
        ld hl, str_sieve4
        call append_str
        xor a
        ld (de), a
        ld de, msgbuf
        jp show_message

; sieve_count := the number of primes below SIEVE_SIZE, sieve_largest := the largest.
sieve:
        ld a, BANK_RAM1
        out (SEG2), a
        ld hl, SIEVE            ; every number a candidate
sieve_fill:
        ld (hl), 1
        inc hl
        ld a, h
        cp (SIEVE + SIEVE_SIZE) >> 8
        jr c, sieve_fill
        xor a
        ld (SIEVE + 0), a       ; 0 and 1 are not prime
        ld (SIEVE + 1), a
        ld de, 2                ; p
sieve_prime:
        ld hl, SIEVE
        add hl, de
        ld a, (hl)
        or a
        jr z, sieve_next_prime
        call square             ; cross out p*p, p*p + p, ...
        ld bc, SIEVE
        add hl, bc
sieve_cross:
        ld (hl), 0
        add hl, de
        ld a, h
        cp (SIEVE + SIEVE_SIZE) >> 8
        jr c, sieve_cross
sieve_next_prime:
        inc e
        ld a, e
        cp 128                  ; 128 * 128 = SIEVE_SIZE: every composite is crossed out
        jr c, sieve_prime
        ld ix, SIEVE            ; count what is left
        ld hl, 0
        ld bc, 0                ; n
sieve_scan:
        ld a, (ix + 0)
        or a
        jr z, sieve_composite
        inc hl
        ld (sieve_largest), bc
sieve_composite:
        inc ix
        inc bc
        ld a, b
        cp SIEVE_SIZE >> 8
        jr c, sieve_scan
        ld (sieve_count), hl
        ret

; HL := E * E, for E below 128 (D is 0). Changes A, B.
square:
        ld hl, 0
        ld a, e
        ld b, 8
square_bit:
        add hl, hl
        rla
        jr nc, square_skip
        add hl, de
square_skip:
        djnz square_bit
        ret

; ------------------------------------------------------------------ F5: help
; Two pages of text from bank2.z88: the first through segment 2 bound to a bank2.z88 bank,
; the second through segment 0's upper 8 KB, bound to the second half of the same block.
; Each waits for a key; then the editor comes back as it was.
key_help:
        ld a, BANK_HELP1
        out (SEG2), a
        ld hl, HELP1_ADDR
        call show_page
        xor a
        call KEY_READ
        ld a, BANK_HELP2
        out (SEG0), a
        ld hl, HELP2_ADDR
        call show_page
        xor a
        call KEY_READ
        xor a
        out (SEG0), a           ; ROM block 0 again
        ld a, BANK_RAM1
        out (SEG2), a
        ld de, msg_help_done
        jp draw_body

; Rows 1 to 7 from the page at HL: records of row, column, attribute, 0-terminated text; 0xFF
; ends the page.
show_page:
        push hl
        call clear_body
        pop ix
show_page_record:
        ld a, (ix + 0)
        cp 0xFF
        ret z
        ld d, a
        ld e, (ix + 1)
        ld c, (ix + 2)
        call cell_at
        push ix
        pop de
        inc de
        inc de
        inc de
        call print
        inc de
        push de
        pop ix
        jr show_page_record

; ================================================================== texts
str_title:
        defm "KORVALT  Z88 demo system"
        defb 0
str_status:
        defm "Status"
        defb 0

font_names:
        defw font_name0, font_name1, font_name2
font_name0:
        defm "font window 0: plain  "
        defb 0
font_name1:
        defm "font window 1: bold   "
        defb 0
font_name2:
        defm "font window 2: slanted"
        defb 0

font_messages:
        defw msg_font0, msg_font1, msg_font2
msg_font0:
        defm "Port 70h = 0: the plain font of window 0 again."
        defb 0
msg_font1:
        defm "Port 70h = 1: bold glyphs from window 1. Cells of attribute 0 keep window 0."
        defb 0
msg_font2:
        defm "Port 70h = 2: slanted glyphs from window 2. Cells of attribute 0 keep window 0."
        defb 0

; The key line: attribute, text, ... 0xFF.
keys_runs:
        defb ATTR_PLAIN
        defm "F1"
        defb 0, ATTR_GREY
        defm " font  "
        defb 0, ATTR_PLAIN
        defm "F2"
        defb 0, ATTR_GREY
        defm " beep  "
        defb 0, ATTR_PLAIN
        defm "F3"
        defb 0, ATTR_GREY
        defm " sieve  "
        defb 0, ATTR_PLAIN
        defm "F4"
        defb 0, ATTR_GREY
        defm " clear  "
        defb 0, ATTR_PLAIN
        defm "F5"
        defb 0, ATTR_GREY
        defm " help"
        defb 0, 0xFF

sample_runs:
        defb ATTR_GREY
        defm "attribute 0: "
        defb 0, ATTR_FIXED
        defm "Aa Gg 09"
        defb 0, ATTR_GREY
        defm "   others: "
        defb 0, ATTR_PLAIN
        defm "Aa Gg 09"
        defb 0, 0xFF

msg_welcome:
        defm "Type to edit: Enter new line, Del or Backspace erase, cursor keys move."
        defb 0
msg_cleared:
        defm "Editor cleared."
        defb 0
msg_beep:
        defb 0x82
        defm " Beep: 3200 Hz through port B0h bit 7, for a quarter of an emulated second"
        defb 0
msg_beeped:
        defb 0x82
        defm " Beeped: tone on, 25 timer ticks, tone off."
        defb 0
msg_sieving:
        defb 0x83
        defm " Sieving..."
        defb 0
str_sieve1:
        defb 0x83
        defm " Sieve to 16384: "
        defb 0
str_sieve2:
        defm " primes, the largest "
        defb 0
str_sieve3:
        defm ". Took "
        defb 0
str_sieve4:
        defm " s of emulated time."
        defb 0
msg_help_done:
        defm "Back from help."
        defb 0
