; ABL3 Meta tag: 6
; Tune 0.3 CUTOFF 0.48 reso 0.7 envmod 0.2 decay 0.5 accent 0.6 waveform 1 volume 0.8
3 0 1 0 1 1
3 1 0 0 0 1
11 0 1 0 0 1
3 0 0 0 0 0
36 0 0 0 0 1
3 0 0 1 1
