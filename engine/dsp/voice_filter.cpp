#include "engine/dsp/voice_filter.h"

#include "engine/dsp/voice_tables.h"

long double tolvik_IIR_IIRlp3pole(tbiquad& s, long double cutoff, long double reso,
                                  long double x, long double track, double fs)
{
    long double f = cutoff;
    if (!(f >= 0.01f))
        f = 0.01f;
    if (f > 0.7f)
        f = 0.7f;
    long double r = reso;
    if (!(r >= 0))
        r = 0;
    if (r > 1)
        r = 1;

    double u = 44100 / fs;
    if (u > 1.2)
        u = 1.0;
    const long double e = track * (1 / fs);

    // f <= 0.7 keeps j + 1 inside the table.
    const double p = static_cast<double>(f) * 64;
    const int j = static_cast<int>(p);
    const double a = p - j;
    const double warp = funTab1[j] + (funTab1[j + 1] - funTab1[j]) * a;

    long double k = 1.01f * (r * (0.965f - 0.975f * e) + (0.023f + 0.42f * e) * warp);
    if (f < 0.05f)
        k = k * (2 * f + 0.9f);

    const long double fb = (1 - k) / u;
    const long double g = f * u;

    const long double h = x - s.s0 - fb * u * s.s1;
    long double b = s.s1 + g * h;
    long double l = s.s0 + g * b;
    for (int i = 0; i < 3; ++i) {
        b = b - fb * u * g * b;
        l = l + g * b;
    }
    s.s2 = -fb * b;
    b = b + g * s.s2;
    l = l + g * b;

    if (!std::isfinite(l)) [[unlikely]] {
        IIR_resetIIR(s);
        return 0;
    }
    IIR_flushTiny(b);
    IIR_flushTiny(l);
    s.s1 = b;
    s.s0 = l;
    return l;
}
