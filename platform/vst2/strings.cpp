// Parameter display texts. Numbers fill eight characters: sign, integer
// digits, point and as many decimals as fit, rounded to the last shown
// digit (0.7 shows "0.700000", not a truncated "0.699999").
#include "platform/vst2/audioeffect.h"

#include <cmath>
#include <cstdio>

namespace vst2 {

void AudioEffect::float2string(float value, char* text, int32 maxLen) {
    if (!text)
        return;
    double v = value;
    if (!std::isfinite(v) || std::fabs(v) > 9999999.0) {
        copyString(text, "Huge!", maxLen);
        return;
    }
    constexpr int kWidth = 8;
    int digits = 1;
    for (double i = std::floor(std::fabs(v)); i >= 10.0; i /= 10.0)
        ++digits;
    int decimals = kWidth - 1 - digits - (v < 0 ? 1 : 0);
    if (decimals < 0)
        decimals = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    // Rounding can carry into a new digit (9.9999999 -> 10.000000): drop one decimal.
    int len = 0;
    while (buf[len])
        ++len;
    if (len > kWidth && decimals > 0)
        std::snprintf(buf, sizeof buf, "%.*f", decimals - 1, v);
    if (buf[0] == '-') {
        // "-0.000000" for tiny negatives reads as noise; show zero.
        bool zero = true;
        for (const char* p = buf + 1; *p; ++p)
            if (*p != '0' && *p != '.')
                zero = false;
        if (zero) {
            copyString(text, buf + 1, maxLen);
            return;
        }
    }
    copyString(text, buf, maxLen);
}

void AudioEffect::int2string(int32 value, char* text, int32 maxLen) {
    if (!text)
        return;
    if (value >= 100000000 || value <= -10000000) {
        copyString(text, "Huge!", maxLen);
        return;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", int(value));
    copyString(text, buf, maxLen);
}

void AudioEffect::dB2string(float value, char* text, int32 maxLen) {
    if (!text)
        return;
    if (!(value > 0.0f)) {
        copyString(text, "-oo", maxLen);
        return;
    }
    float2string(float(20.0 * std::log10(double(value))), text, maxLen);
}

void AudioEffect::ms2string(float samples, char* text, int32 maxLen) {
    if (!text)
        return;
    const float current = getSampleRate();
    const float rate = current > 0.0f ? current : 44100.0f;
    float2string(float(double(samples) * 1000.0 / rate), text, maxLen);
}

} // namespace vst2
