#include "engine/dsp/clipper12.h"

#include "engine/dsp/clipper_tables.h"

#include <algorithm>
#include <cmath>

namespace {

// The network's fixed coefficients.
constexpr double kA = 1.1846463462940695;
constexpr double kB = -1.6874744750945754;
constexpr double kC = 0.8433408300428958;
constexpr double kD = 2303912060.7361693;
constexpr double kF = 1.095880362452828;
constexpr double kG = -0.14108955456562763;
constexpr double kH = -0.7697603331553252;
constexpr double kL = 0.804528311900251;
constexpr double kM = -0.804528311900251;
constexpr double kO = 0.0041454;
constexpr double kR0 = 0.05350095357567101;
constexpr double kR1 = 0.9023598644364358;
constexpr double kT = -0.9999951753867531;
constexpr double kU = 1.088435160816422;
constexpr double kV = -0.91874796376781;
constexpr double kW = 0.91874796376781;
constexpr double kE = 44100.0;
constexpr double kK1 = 3.91923990498812e-05;
constexpr double kK2 = 0.0593824228028504;
constexpr double kStep = 0.007000000000000006; // 1 - 0.993
constexpr double kP = 9.26800656732889e-10;
constexpr double kP2 = 1.85360131346578e-09;

} // namespace

Clipper12::Clipper12() : m_driveSmoother(4.0f, 44100.0f), m_screamSmoother(4.0f, 44100.0f) {
    clear();
}

void Clipper12::clear() {
    IIR_resetIIR(m_hp);
    resetNetwork();
}

void Clipper12::resetNetwork() {
    m_sc = m_st = 0.0;
    m_S1 = m_S2 = m_R1 = m_M = m_Q1 = m_O1 = m_O2 = m_P1 = m_H = 0.0;
}

bool Clipper12::networkFinite() const {
    const double sum = m_sc + m_st + m_S1 + m_S2 + m_R1 + m_M + m_Q1 + m_O1 + m_O2 + m_P1 + m_H;
    return std::isfinite(sum);
}

void Clipper12::setSamplerate(int rate) {
    if (rate <= 0) {
        return;
    }
    m_rate = rate;
    m_driveSmoother.init(4.0f, 4.0f * float(rate));
    m_screamSmoother.init(4.0f, 4.0f * float(rate));
}

void Clipper12::process(float* buf, int n) {
    processDisto12(buf, n);
    processDisto(buf, n);
}

void Clipper12::processDisto12(float* buf, int n) {
    if (buf == nullptr || n <= 0) {
        return;
    }
    const float ds = m_driveSmoother.process(clampUnitParam(m_drive.load(std::memory_order_relaxed)));
    const float gain = std::max(4.0f, float(100.0 * ds * 0.32));
    const double r = m_oversampling ? 4.0 * m_rate : double(m_rate);
    // Beyond 1 the high-pass would diverge; only rates below about 88 Hz
    // get there.
    const long double hc = std::min(double(float(m_tone * 0.025 + 0.0017006750)) * (44100.0 / r), 1.0);

    for (int i = 0; i < n; ++i) {
        const float y = float(IIR_doIIRhigh(m_hp, hc, buf[i])) * gain;
        buf[i] = std::clamp(y, -0.8f, 0.8f) * m_trim;
    }
}

void Clipper12::processDisto(float* buf, int n) {
    if (buf == nullptr || n <= 0) {
        return;
    }
    const float scream = clampUnitParam(m_scream.load(std::memory_order_relaxed));
    if (!std::isnan(scream)) {
        m_screamHeld = scream;
    }
    const double s = m_screamSmoother.process(m_screamHeld);
    const float c = float(0.45 - 0.2 * m_screamHeld);
    const double level = std::pow(10.0, double(32.0f * c - 20.0f) / 20.0);
    const double in = double(float(0.3 * s));

    for (int i = 0; i < n; ++i) {
        const double x = buf[i];
        m_sc = 0.993 * m_sc + kStep * in;
        m_st = 0.993 * m_st + kStep;
        const double w = (500000.0 * m_sc + 5700.0) * kO;

        const double S = x - kF * (kH * m_S2 + kG * m_S1);
        const double R = kM * m_S2 + kL * S + 0.000829239653576842 * m_S1;
        m_M = kR0 * ((1.0 - w) * m_R1 + (1.0 + w) * R) + kR1 * m_M;
        const double dlt = m_M - kF * R;
        const double ad = std::fabs(dlt);
        const double cv = std::fabs(shaperLookup(g_clipT1, ad / (ad + 3.0)));
        const double Q = kF * R - kT * m_Q1 + (dlt < 0.0 ? -cv : cv);
        const double O = kU * (kW * Q + kV * m_Q1) - kA * (kC * m_O2 + kB * m_O1);

        const double gm = 0.75 * m_sc + 0.5;
        const double pin = kD * gm * (-kP * m_O2 + kP2 * m_O1 - kP * O);
        const double sv = std::fabs(pin < 0.0 ? shaperLookup(g_clipTneg, -pin) : shaperLookup(g_clipTpos, pin));
        const double pv = pin < 0.0 ? -sv : sv;

        const double den = kK1 * (1.0 - m_st) * kE + kK2;
        const double P = pv - m_P1 * (kK1 * (m_st - 1.0) * kE + kK2) / den;
        m_H = 0.993 * m_H + kStep * level;
        buf[i] = float(kK2 * (m_P1 + P) * m_H / den);

        m_S2 = m_S1;
        m_S1 = S;
        m_R1 = R;
        m_Q1 = Q;
        m_O2 = m_O1;
        m_O1 = O;
        m_P1 = P;
    }
    // A non-finite input would otherwise stay in the network for good.
    if (!networkFinite()) [[unlikely]] {
        resetNetwork();
    }
}
