#pragma once

// The voice's output soft clipper: a rational odd curve, about 0.99833 x
// near 0 and tending to +-1.0048.

// x: any; NaN gives 0, magnitudes beyond 1e150 give the limit.
long double dist_dist(long double x);

// The clipper keeps no state; the stop paths call this where the voice
// resets, so it stays a harmless no-op.
inline void dist_initdist() {}
