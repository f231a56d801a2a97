; tune : 0.4 : 0.6
C-2 1 0 0
; ABL3 Meta tag: 2
3 0 1 0 1 1
3 1 0 0 0 1
