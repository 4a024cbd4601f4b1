; stack.asm: programs for the monitor's call stack, one to a label: the test sets PC to one,
; stops at its breakpoints and compares backtrace. Each sets its own SP; the ROM is at 0000
; and segment 1 (4000h-7FFFh) RAM bank 20h, as every program here binds it first.

        org 0000h
        jp start

        ds 0008h - $, 0
rst08:  nop                     ; RST 08h
rst08_stop:
        ret

        ds 0038h - $, 0
irq:    push af                 ; the timer's interrupt: acknowledged, and A := 1 for the waiter
irq_stop:
        ld a,01h
        out (0b4h),a
        pop af
        ld a,1
        ei
        reti

start:  ld a,20h
        out (0d1h),a            ; segment 1 := RAM bank 20h
bound:  halt

; ---------------------------------------------------------------- one call, nested calls
one_call:
        ld sp,8000h
        call leaf
        halt

nested: ld sp,8000h
        call middle
        halt
middle: push bc
        call leaf
        pop bc
        ret

leaf:   nop
leaf_stop:
        ret

; ---------------------------------------------------------------- RST
by_rst: ld sp,8000h
        call middle_rst
        halt
middle_rst:
        rst 08h
        ret

; ---------------------------------------------------------------- an interrupt in a routine
interrupted:
        ld sp,8000h
        ld a,01h
        out (0b4h),a            ; the tick's status down (it starts up, with no request)
        out (0b5h),a            ; the tick's interrupt on
        ld a,03h
        out (0b1h),a            ; the delivery and timer gates open
        im 1
        call waiter
        halt
waiter: xor a
        ei
wait_loop:
        or a
        jr z,wait_loop
        di
        ret

; ---------------------------------------------------------------- RET cc, taken or not
ret_cc: ld sp,8000h
        call cc_routine
        call leaf
        halt
cc_routine:
        cp a                    ; Z
        ret nz                  ; not taken: still in cc_routine
cc_not_taken:
        ret z                   ; taken: back in ret_cc

; ---------------------------------------------------------------- PUSH; RET
push_ret:
        ld sp,8000h
        call pusher
        halt
pusher: ld hl,pushed_to
        push hl
        ret                     ; a jump: nothing to pop
pushed_to:
        nop
pushed_stop:
        halt

; ---------------------------------------------------------------- a return address dropped with POP
pop_drop:
        ld sp,8000h
        call dropper
        halt
dropper:
        pop hl                  ; its own return address: the routine is left by JP
        jp dropped_out
dropped_out:
        nop
dropped_stop:
        call leaf
        halt

; ---------------------------------------------------------------- LD SP elsewhere
sp_below:
        ld sp,8000h
        call switcher
        halt
switcher:
        ld sp,6000h             ; a stack of its own, below the first
        call leaf
        halt

sp_back:
        ld sp,8000h
        call rewinder
        halt
rewinder:
        ld sp,8000h             ; SP back to the top: the frame that called it is gone
        call leaf
        halt

; ---------------------------------------------------------------- recursion deeper than the bound
deep:   ld sp,8000h
        ld bc,300
        call recurse
deep_back:
        nop
deep_done:
        halt
recurse:
        dec bc
        ld a,b
        or c
        jr z,deepest
        call recurse
        ret
deepest:
        nop
deepest_stop:
        ret
