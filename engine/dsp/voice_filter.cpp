/*
 * Runs one sample through the filter core, then keeps non-finite and tiny values out of the state.
 */
#include "engine/dsp/voice_filter.h"

VoiceReal tolvik_IIR_IIRlp3pole(tbiquad& s, VoiceReal cutoff, VoiceReal reso, VoiceReal x, VoiceReal track, double fs) {
    const VoiceFilterRate rate = tolvik_rate(fs);
    const VoiceReal l = rate.unit() ? tolvik_IIR_IIRlp3poleCore<true>(s, cutoff, reso, x, track, rate)
                                    : tolvik_IIR_IIRlp3poleCore<false>(s, cutoff, reso, x, track, rate);
    if (!std::isfinite(l)) [[unlikely]] {
        IIR_resetIIR(s);
        return 0;
    }
    IIR_flushTiny(s.s1);
    IIR_flushTiny(s.s0);
    // Not l: the flush may have changed s0 since.
    return s.s0;
}
