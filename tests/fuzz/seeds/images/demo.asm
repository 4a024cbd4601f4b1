; demo.asm: the demo system as the fuzzer's starting point, with keys that reach every screen.
        include "header.inc"
        defb 255, 10                ; about 261000 passes
        defb 0x0C                   ; trace the third and fourth eighths
        defb 0x21, 0x00, 0x38
        defb 0x00
        defb K_F7, K_a, K_ENTER, K_F1, K_F5, K_a, K_F8, K_F1, K_END
        defs 16-$
        incbin "Z88.rom"
        incbin "bank2.z88"
