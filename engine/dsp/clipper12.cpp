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

// Stage 1 over one call.
class Clipper12::ClipPass {
public:
    explicit ClipPass(Clipper12& unit) : m_unit(unit), m_hp(unit.m_hp), m_trim(unit.m_trim) {
        const float ds = unit.m_driveSmoother.process(clampUnitParam(unit.m_drive.load(std::memory_order_relaxed)));
        m_gain = std::max(4.0f, float(100.0 * ds * 0.32));
        const double r = unit.m_oversampling ? 4.0 * unit.m_rate : double(unit.m_rate);
        // Beyond 1 the high-pass would diverge; only rates below about 88 Hz
        // get there.
        m_hc = std::min(double(float(unit.m_tone * 0.025 + 0.0017006750)) * (44100.0 / r), 1.0);
    }

    float step(float x) {
        const float y = float(IIR_doIIRhigh(m_hp, m_hc, x)) * m_gain;
        return std::clamp(y, -0.8f, 0.8f) * m_trim;
    }

    void finish() { m_unit.m_hp = m_hp; }

private:
    Clipper12& m_unit;
    tbiquad m_hp;
    long double m_hc;
    float m_gain;
    float m_trim;
};

// Stage 2 over one call. The control states sc, st and H glide toward
// fixed points and then stay there; a call that starts on all three runs
// with them (and what follows from them) taken out of the loop.
class Clipper12::NetworkPass {
public:
    explicit NetworkPass(Clipper12& unit) : m_unit(unit), m_n(unit.m_net) {
        const float scream = clampUnitParam(unit.m_scream.load(std::memory_order_relaxed));
        if (!std::isnan(scream)) {
            unit.m_screamHeld = scream;
        }
        const double s = unit.m_screamSmoother.process(unit.m_screamHeld);
        const float c = float(0.45 - 0.2 * unit.m_screamHeld);
        m_level = std::pow(10.0, double(32.0f * c - 20.0f) / 20.0);
        m_in = double(float(0.3 * s));
        m_settled = 0.993 * m_n.sc + kStep * m_in == m_n.sc && 0.993 * m_n.st + kStep == m_n.st &&
                    0.993 * m_n.H + kStep * m_level == m_n.H;
        controls();
    }

    bool settled() const { return m_settled; }

    // kSettled: the call started on the fixed points (settled()).
    template <bool kSettled> float step(double x) {
        Network& n = m_n;
        if constexpr (!kSettled) {
            n.sc = 0.993 * n.sc + kStep * m_in;
            n.st = 0.993 * n.st + kStep;
            n.H = 0.993 * n.H + kStep * m_level;
            controls();
        }
        const double S = x - kF * (kH * n.S2 + kG * n.S1);
        const double R = kM * n.S2 + kL * S + 0.000829239653576842 * n.S1;
        n.M = kR0 * (m_w1m * n.R1 + m_w1p * R) + kR1 * n.M;
        const double dlt = n.M - kF * R;
        const double ad = std::fabs(dlt);
        const double cv = std::fabs(shaperLookup(g_clipT1, ad / (ad + 3.0)));
        const double Q = kF * R - kT * n.Q1 + (dlt < 0.0 ? -cv : cv);
        const double O = kU * (kW * Q + kV * n.Q1) - kA * (kC * n.O2 + kB * n.O1);

        const double pin = m_dgm * (-kP * n.O2 + kP2 * n.O1 - kP * O);
        const double sv = std::fabs(pin < 0.0 ? shaperLookup(g_clipTneg, -pin) : shaperLookup(g_clipTpos, pin));
        const double pv = pin < 0.0 ? -sv : sv;

        const double P = pv - n.P1 * m_back / m_den;
        const float y = float(kK2 * (n.P1 + P) * n.H / m_den);

        n.S2 = n.S1;
        n.S1 = S;
        n.R1 = R;
        n.Q1 = Q;
        n.O2 = n.O1;
        n.O1 = O;
        n.P1 = P;
        return y;
    }

    void finish() {
        m_unit.m_net = m_n;
        // A non-finite input would otherwise stay in the network for good.
        if (!m_unit.networkFinite()) [[unlikely]] {
            m_unit.resetNetwork();
        }
    }

private:
    // What the control states sc and st give.
    void controls() {
        const double w = (500000.0 * m_n.sc + 5700.0) * kO;
        m_w1m = 1.0 - w;
        m_w1p = 1.0 + w;
        const double gm = 0.75 * m_n.sc + 0.5;
        m_dgm = kD * gm;
        m_den = kK1 * (1.0 - m_n.st) * kE + kK2;
        m_back = kK1 * (m_n.st - 1.0) * kE + kK2;
    }

    Clipper12& m_unit;
    Network m_n;
    double m_level;
    double m_in;
    bool m_settled;
    double m_w1m = 0.0;
    double m_w1p = 0.0;
    double m_dgm = 0.0;
    double m_den = 0.0;
    double m_back = 0.0;
};

Clipper12::Clipper12() : m_driveSmoother(4.0f, 44100.0f), m_screamSmoother(4.0f, 44100.0f) {
    clear();
}

void Clipper12::clear() {
    IIR_resetIIR(m_hp);
    resetNetwork();
}

void Clipper12::resetNetwork() {
    m_net = Network{};
}

bool Clipper12::networkFinite() const {
    const Network& n = m_net;
    const double sum = n.sc + n.st + n.S1 + n.S2 + n.R1 + n.M + n.Q1 + n.O1 + n.O2 + n.P1 + n.H;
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

namespace {

// The network over buf, each sample first through pre.
template <class Pass, class Pre> void runNetwork(Pass& net, float* buf, int n, Pre pre) {
    if (net.settled()) {
        for (int i = 0; i < n; ++i) {
            buf[i] = net.template step<true>(pre(buf[i]));
        }
    } else {
        for (int i = 0; i < n; ++i) {
            buf[i] = net.template step<false>(pre(buf[i]));
        }
    }
    net.finish();
}

} // namespace

// Both stages in one loop: the per-call steps and the results are those of
// processDisto12 followed by processDisto.
void Clipper12::process(float* buf, int n) {
    if (buf == nullptr || n <= 0) {
        return;
    }
    ClipPass clip(*this);
    NetworkPass net(*this);
    runNetwork(net, buf, n, [&clip](float x) { return clip.step(x); });
    clip.finish();
}

void Clipper12::processDisto12(float* buf, int n) {
    if (buf == nullptr || n <= 0) {
        return;
    }
    ClipPass clip(*this);
    for (int i = 0; i < n; ++i) {
        buf[i] = clip.step(buf[i]);
    }
    clip.finish();
}

void Clipper12::processDisto(float* buf, int n) {
    if (buf == nullptr || n <= 0) {
        return;
    }
    NetworkPass net(*this);
    runNetwork(net, buf, n, [](float x) { return x; });
}
