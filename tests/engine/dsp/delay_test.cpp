// The echo: times, levels, ping-pong, tone filter, sync quantisation and the
// glide of the read head, plus its behaviour on bad input and after hours.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <limits>
#include <thread>
#include <vector>

#include "engine/dsp/delay.h"
#include "engine/dsp/delay_buffer.h"
#include "engine/dsp/highlife_filter.h"
#include "engine/dsp/iir.h"

namespace {

// Checks the echo by feeding known signals through it. Rig sets up a Delay, runs buffers through
// it in place and reads the echoes of an impulse; GlideRig feeds sample numbers instead, so the
// moving read head can be followed. The tone filter is first compared with its transfer function
// and then serves as the reference for the delay's output. The read head glides to a new time, so
// tests that expect echoes at exact samples call settle() first. Unless a test sets a tempo or
// rate, times rest on 22050 samples a beat, 120 BPM at 44100 Hz. The last groups cover DelayBuffer
// alone and setters called from a second thread.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Settings {
    bool sync = false;
    float time = 0.5f;
    // At 0 there is a single echo, since the feedback only scales the second and later ones.
    float feedback = 0.0f;
    float volume = 0.5f;
    // 0.5 leaves the echo unfiltered; lower values choose the low-pass and higher ones the
    // high-pass.
    float tune = 0.5f;
    bool pingPong = false;
};

// A delay set up the way the engine does, then switched on.
class Rig {
public:
    explicit Rig(const Settings& s) {
        d.setActive(false);
        d.setVolume(s.volume);
        d.setFeedback(s.feedback);
        d.setTimeF(s.time);
        d.setPingPong(s.pingPong);
        // Set after the time, so switching sync on has to quantise a value that is already there.
        d.setSync(s.sync);
        d.setTune(s.tune);
        d.setActive(true);
    }

    // Runs the buffers through the delay in blocks of 512.
    void run(std::vector<float>& left, std::vector<float>& right) {
        // The output replaces the input in the same buffers. The last block may be shorter than
        // 512, and right has to be at least as long as left.
        for (size_t i = 0; i < left.size(); i += 512) {
            float* out[2] = {left.data() + i, right.data() + i};
            d.process(out, static_cast<int>(std::min<size_t>(512, left.size() - i)));
        }
    }

    // Silence long enough for any glide of the read head to end.
    void settle() {
        // The head gains or loses half a sample per sample, so two line lengths are enough even
        // for a glide across the whole line.
        std::vector<float> l(2 * Delay::kLineSize + 1024), r(l.size());
        run(l, r);
    }

    // Left output for an impulse of the given height at sample 0.
    std::vector<float> impulse(int length, float height = 1.0f) {
        std::vector<float> l(length), r(length);
        // The dry signal passes through, so this sample is also in the output; tests that look for
        // echoes start at sample 1.
        l[0] = height;
        run(l, r);
        lastRight = r;
        return l;
    }

    Delay d;
    // The right output of the latest impulse(); the next call overwrites it.
    std::vector<float> lastRight;
};

// ------------------------------------------------------------ echo times

TEST(DelayEcho, TimesFollowTheTimeValueSyncAndTempo) {
    struct Case {
        bool sync;
        float time;
        double tempo;
        int samples;
    };
    // A beat is rate * 60 / tempo samples. Without sync the time value spans two beats: 0.25 at
    // 120 BPM is 0.25 * 44100 = 11025. With sync it picks a step by int(7 * time). Results below
    // 176 are raised to it, and those beyond the line end at 131071.
    const Case cases[] = {
        {true, 1.0f, 120, 44100}, // 2 beats
        {true, 0.99f, 120, 33075}, // int(6.93) = 6: 1.5 beats
        {true, 0.5f, 120, 11025}, // int(3.5) = 3: half a beat
        {true, 0.2f, 120, 5512}, // a quarter beat
        {true, 0.0f, 120, 2756}, // an eighth of a beat
        {true, 0.5f, 90, 14700},    {false, 0.5f, 120, 22050},
        {false, 0.25f, 120, 11025}, {false, 0.001f, 120, 176}, // 44, raised
        {false, 1.0f, 60, 88200},   {false, 1.0f, 40, 131071}, // 132300 is longer than the line
        {true, 1.0f, 40, 131071},
    };
    for (const Case& c : cases) {
        Rig rig({.sync = c.sync, .time = c.time, .feedback = 0.5f, .volume = 0.5f});
        rig.d.setSamplePerBeat(c.tempo, 44100);
        // The new tempo is followed by update() before the time is read, so the expected value
        // does not rest on the setter applying it by itself.
        rig.d.update();
        EXPECT_EQ(rig.d.getDelayTime(), c.samples) << "sync " << c.sync << " time " << c.time;
        rig.settle();
        const std::vector<float> out = rig.impulse(2 * c.samples + 10);
        for (int i = 1; i < static_cast<int>(out.size()); ++i) {
            // Volume 0.5 sets the first echo and feedback 0.5 halves it to 0.25 for the second.
            // Both are exact in float, so the comparison can be exact too.
            const float expected = i == c.samples ? 0.5f : (i == 2 * c.samples ? 0.25f : 0.0f);
            ASSERT_EQ(out[i], expected) << "sync " << c.sync << " time " << c.time << " at " << i;
        }
        EXPECT_EQ(rig.lastRight, out) << "without ping-pong the right output is the left one";
    }
}

TEST(DelayEcho, SyncQuantisesTheTimeValueToSevenths) {
    struct Case {
        float time;
        int seventh;
        double beats;
    };
    // The value is cut to a whole seventh, not rounded: 0.143 * 7 = 1.001 gives step 1, while 0.99
    // * 7 = 6.93 still gives step 6.
    for (const Case c :
         {Case{0.0f, 0, 0.125}, Case{0.1f, 0, 0.125}, Case{0.143f, 1, 0.25}, Case{0.3f, 2, 0.375}, Case{0.5f, 3, 0.5},
          Case{0.6f, 4, 0.75}, Case{0.75f, 5, 1.0}, Case{0.99f, 6, 1.5}, Case{1.0f, 7, 2.0}}) {
        Delay d;
        d.setSync(true);
        d.setTimeF(c.time);
        EXPECT_EQ(d.getTimeF(), static_cast<float>(c.seventh) / 7) << "time " << c.time;
        EXPECT_EQ(d.getDelayTime(), std::max(176, static_cast<int>(22050 * c.beats))) << "time " << c.time;
        // Cutting a second time must not lose a step, as it would if a stored 3/7 came back as
        // slightly less than 3 when multiplied by 7.
        d.update(); // applying again keeps the value
        EXPECT_EQ(d.getTimeF(), static_cast<float>(c.seventh) / 7) << "time " << c.time;
    }
}

TEST(DelayEcho, SyncOffKeepsTheQuantisedValue) {
    Delay d;
    d.setTimeF(0.5f);
    // Sync replaces the stored value: 0.5 becomes 3/7, and the original 0.5 does not return when
    // sync goes off.
    d.setSync(true);
    EXPECT_EQ(d.getDelayTime(), 11025);
    d.setSync(false);
    EXPECT_EQ(d.getTimeF(), 3.0f / 7);
    EXPECT_EQ(d.getDelayTime(), 18900); // 3/7 of 2 beats
}

TEST(DelayEcho, RetimesWithTheSampleRate) {
    Delay d;
    d.setSync(true);
    d.setTimeF(0.5f);
    // Doubling the rate doubles the samples per beat to 44100, so the half beat chosen by 0.5
    // grows from 11025 to 22050.
    d.setSampleRate(88200);
    d.update();
    EXPECT_EQ(d.getDelayTime(), 22050);
    // Sets tempo and rate in one call: at 60 BPM and 48000 Hz a beat is 48000 samples, and half of
    // it 24000.
    d.setSamplePerBeat(60, 48000);
    d.update();
    EXPECT_EQ(d.getDelayTime(), 24000);
}

// ---------------------------------------------------------------- levels

TEST(DelayLevels, EachEchoIsTheLastTimesTheFeedback) {
    for (float fb : {0.0f, 0.3f, 0.5f, 0.9f, 1.0f}) {
        // 0.001 gives the shortest delay, 176 samples, so forty echoes fit into 7041 samples.
        Rig rig({.time = 0.001f, .feedback = fb, .volume = 0.7f});
        rig.settle();
        const std::vector<float> out = rig.impulse(176 * 40 + 1);
        // The first echo carries the volume alone; the feedback comes in from the second on. At
        // 1.0 all forty stay at 0.7, and at 0.0 only the first is heard.
        float level = 0.7f;
        for (int k = 1; k <= 40; ++k) {
            ASSERT_NEAR(out[176 * k], level, 1e-6f * 0.7f) << "feedback " << fb << " echo " << k;
            level *= fb;
        }
    }
}

TEST(DelayLevels, FeedbackBeyondUnityCannotRunAway) {
    struct Case {
        float feedback;
        float sameAs;
    };
    for (const Case c : {Case{5.0f, 1.0f}, Case{92.0f, 1.0f}, Case{1e30f, 1.0f}, Case{kInf, 1.0f}, Case{-0.5f, 0.0f},
                         Case{kNaN, 0.3f}}) {
        Rig rig({.time = 0.001f, .feedback = 0.3f});
        // Set on top of the 0.3 from the settings, so the NaN row can show that the earlier
        // feedback stays. Values above 1 have to act as 1, and negative ones as 0.
        rig.d.setFeedback(c.feedback);
        Rig reference({.time = 0.001f, .feedback = c.sameAs});
        rig.settle();
        reference.settle();
        EXPECT_EQ(rig.impulse(176 * 200 + 1), reference.impulse(176 * 200 + 1)) << "feedback " << c.feedback;
    }
}

TEST(DelayLevels, FullFeedbackWithLoudInputStaysFinite) {
    Rig rig({.time = 0.001f, .feedback = 1.0f, .volume = 1.0f});
    rig.d.setFeedback(50.0f);
    // About 5958 passes of 176 samples. At a feedback of 1 the line adds up at most that many
    // values no larger than 1, so a correct delay stays below the 1e4 checked for, while a real
    // gain of 50 would pass it within a few echoes.
    std::vector<float> l(1 << 20), r(l.size());
    unsigned noise = 7;
    for (float& x : l) {
        // A fixed generator instead of a random one, so a failure can be repeated. The upper 24
        // bits are scaled to the range from -1 to just below 1.
        noise = noise * 1664525u + 1013904223u;
        x = static_cast<float>(noise >> 8) / (1 << 24) * 2 - 1;
    }
    rig.run(l, r);
    // 997 shares no factor with 176, so the checks wander through all positions of the echo period
    // instead of hitting the same few.
    for (size_t i = 0; i < l.size(); i += 997)
        ASSERT_TRUE(std::isfinite(l[i]) && std::fabs(l[i]) < 1e4f) << "sample " << i;
}

TEST(DelayLevels, VolumeIsClamped) {
    struct Case {
        float volume;
        float echo;
    };
    for (const Case c : {Case{0.25f, 0.25f}, Case{3.0f, 1.0f}, Case{-1.0f, 0.0f}, Case{kNaN, 0.5f}}) {
        Rig rig({.time = 0.001f});
        rig.d.setVolume(c.volume);
        rig.settle();
        // Sample 176 is the first echo of an impulse of height 1, so it equals the volume in use.
        // The NaN row expects the 0.5 from the settings.
        EXPECT_EQ(rig.impulse(200)[176], c.echo) << "volume " << c.volume;
    }
}

// ------------------------------------------------------------- ping-pong

TEST(DelayPingPong, EchoSwapsSidesEveryDelayTimeWithATwentyMillisecondFade) {
    for (double rate : {44100.0, 88200.0}) {
        Rig rig({.sync = true, .time = 0.5f, .volume = 0.5f, .pingPong = true});
        rig.d.setSampleRate(static_cast<float>(rate));
        rig.d.update();
        const int delay = rig.d.getDelayTime();
        // The share that moves per sample: 1 / step is rate / 50, which is 882 samples at 44100 Hz
        // and 1764 at 88200 Hz, both 20 ms.
        const double step = 50 / rate;
        rig.settle();
        // A steady input: the echo is a steady 0.5, shared between the sides.
        std::vector<float> l(Delay::kLineSize * 2, 1.0f), r(l.size(), 0.0f);
        rig.run(l, r);
        std::vector<int> swaps;
        // Starts once the first echo has arrived, because before that there is nothing to share
        // between the sides.
        for (size_t i = delay + 1; i + 1 < l.size(); ++i) {
            // The dry 1.0 is on the left only and the echo adds 0.5 in total, so the sum has to
            // hold during a fade as well.
            ASSERT_NEAR(l[i] + r[i], 1.5f, 1e-6f) << "sample " << i;
            // Only echo reaches the right side, so this is the right side's share, from 0 to 1.
            const float w = r[i] / 0.5f;
            // A swap begins where the share rests at one end and the next sample leaves it;
            // samples within a fade do not count.
            if ((w == 0.0f || w == 1.0f) && r[i + 1] != r[i])
                swaps.push_back(static_cast<int>(i));
        }
        ASSERT_GE(swaps.size(), 6u) << "rate " << rate;
        int regular = 0;
        for (size_t k = 1; k < swaps.size(); ++k) {
            const int gap = swaps[k] - swaps[k - 1];
            // The swap follows the ring's write index, so one gap per ring
            // cycle is longer by what is left at the ring's end.
            EXPECT_TRUE(gap == delay || gap == delay + Delay::kLineSize % delay) << "gap " << gap;
            // Counts the ordinary gaps, so that the test cannot pass on the longer ones alone. In
            // a ring of 131072 samples a delay of 11025 leaves 9797 over, which makes the long gap
            // 20822.
            regular += gap == delay;
        }
        EXPECT_GE(regular, 4);
        // The fade: linear from the side the echo leaves to the other one.
        const int s = swaps[1];
        const float from = r[s] / 0.5f;
        const int fadeLength = static_cast<int>(std::ceil(1 / step));
        // Goes five samples past the end of the fade to see that the share stays there and does
        // not run beyond 0 or 1.
        for (int k = 0; k <= fadeLength + 5; ++k) {
            const double xf = std::max(0.0, 1 - k * step);
            const double expected = from == 1.0f ? xf : 1 - xf;
            ASSERT_NEAR(r[s + k] / 0.5f, expected, 1e-4) << "rate " << rate << " k " << k;
        }
        EXPECT_NE(r[swaps[2]], r[swaps[1]]) << "consecutive swaps start on opposite sides";
    }
}

// ------------------------------------------------------------ tone filter

using cplx = std::complex<double>;

// Evaluates the Fourier sum of h at one frequency, w in radians per sample. A direct sum is enough
// for the seven frequencies asked for.
cplx dft(const std::vector<double>& h, double w) {
    cplx sum = 0;
    for (size_t n = 0; n < h.size(); ++n)
        sum += h[n] * std::polar(1.0, -w * static_cast<double>(n));
    return sum;
}

// The ladder as a transfer function: four stages p (1 + z^-1) / (1 + k z^-1)
// with the last stage's previous output fed back by r.
cplx ladder(double cutoff, double res, int type, double w) {
    const double q = 1 - cutoff;
    const double p = cutoff + 0.8 * cutoff * q;
    const double k = 2 * p - 1;
    const double r = ((5.6 * q * q + (1 - q)) * 0.5 * q + 1) * res * 0.89;
    const cplx z1 = std::polar(1.0, -w);
    const cplx stage = p * (1.0 + z1) / (1.0 + k * z1);
    // Solves the feedback loop for the input of the first stage. The extra z1 stands for the
    // one-sample delay of the fed-back output. At w = 0 a stage is 2p / (1 + k) = 1, so x is 1 /
    // (1 + r).
    const cplx x = 1.0 / (1.0 + r * z1 * std::pow(stage, 4));
    const cplx y3 = std::pow(stage, 3) * x, y4 = std::pow(stage, 4) * x;
    // The outputs are mixed from the third stage, the fourth stage and the loop input. An unknown
    // type gives silence, which the test checks with type 7.
    switch (type) {
    case 1:
        return y4;
    case 2:
        return x - y4;
    case 3:
        return 3.0 * (y3 - y4);
    case 4:
        return 3.0 * (y3 - y4) - x;
    default:
        return 0;
    }
}

TEST(LadderFilter, ResponseMatchesItsTransferFunction) {
    struct Case {
        float cutoff, res;
    };
    for (const Case c : {Case{0.0625f, 0.1f}, Case{0.01f, 0.1f}, Case{0.25f, 0.1f}, Case{0.5f, 0.5f}, Case{0.2f, 0.9f}})
        for (int type : {1, 2, 3, 4, 7}) {
            // The filter adds its own tiny noise; a twin fed silence carries
            // the same noise, so the difference is the impulse response.
            CHighLifeFilter f, twin;
            // Long enough for the response to die away at these settings, as the finite sum stands
            // in for an infinite one.
            std::vector<double> h(1 << 15);
            for (size_t n = 0; n < h.size(); ++n)
                h[n] = double(f.work(n == 0 ? 1.0f : 0.0f, c.cutoff, c.res, type)) -
                       twin.work(0.0f, c.cutoff, c.res, type);
            for (double w : {0.0, 0.01, 0.05, 0.2, 0.6, 1.5, 3.0}) {
                const cplx expected = ladder(c.cutoff, c.res, type, w);
                // The error limit has a fixed and a relative part, so it also works where the
                // expected response is 0.
                EXPECT_LT(std::abs(dft(h, w) - expected), 2e-4 * (1 + std::abs(expected)))
                    << "cutoff " << c.cutoff << " res " << c.res << " type " << type << " w " << w;
            }
        }
}

TEST(LadderFilter, NonFiniteInputClearsIt) {
    for (float bad : {kNaN, kInf}) {
        CHighLifeFilter f;
        // Gives the stages a state first, so the bad sample meets a running filter and not an
        // empty one.
        f.work(0.5f, 0.2f, 0.1f, 1);
        EXPECT_EQ(f.work(bad, 0.2f, 0.1f, 1), 0.0f);
        // A NaN left in a single stage would return with later samples, so good input has to stay
        // finite for a while afterwards.
        for (int n = 0; n < 100; ++n)
            ASSERT_TRUE(std::isfinite(f.work(n % 2 ? 0.3f : -0.3f, 0.2f, 0.1f, 1)));
    }
}

TEST(DelayTone, FilterValueChoosesTheFeedbackFilter) {
    struct Case {
        float tune;
        int mode;
        float cut;
    }; // mode 0 none, 1 low-pass cutoff, 2 high-pass k
    // Below 0.5 the low-pass cutoff is the square of the value; above it the high-pass coefficient
    // rises linearly, with 0.75 halfway. -2 and 2 have to act like 0 and 1.
    const Case cases[] = {
        {0.5f, 0, 0.0f},
        {0.25f, 1, 0.25f * 0.25f},
        {0.4f, 1, 0.4f * 0.4f},
        {0.05f, 1, 0.1f * 0.1f}, // below 0.1 the cutoff stays at 0.01
        {0.0f, 1, 0.1f * 0.1f},
        {0.75f, 2, 0.5f * 0.051f + 0.0068027f},
        {1.0f, 2, 0.051f + 0.0068027f},
        {-2.0f, 1, 0.1f * 0.1f},
        {2.0f, 2, 0.051f + 0.0068027f},
    };
    for (const Case& c : cases) {
        Rig rig({.time = 0.25f, .feedback = 0.0f, .volume = 0.5f, .tune = c.tune});
        rig.settle();
        // A tall impulse makes the filter's own noise small next to the allowed error, which grows
        // with the height. The high-pass has to stay below its clamp, so it gets 0.9.
        const float height = c.mode == 2 ? 0.9f : 1000.0f; // the high-pass clamps at 1
        const int length = 11025 + 3000;
        const std::vector<float> out = rig.impulse(length, height);
        // Fresh filters are the reference: the delay's filter has seen only silence, so from the
        // echo on both should give the same samples.
        CHighLifeFilter lp;
        tbiquad hp;
        for (int n = 0; n + 11025 < length; ++n) {
            const float x = n == 0 ? height : 0.0f;
            float y = x;
            if (c.mode == 1)
                y = lp.work(x, c.cut, 0.1f, 1);
            if (c.mode == 2)
                y = static_cast<float>(IIR_doIIRhigh(hp, c.cut, x));
            // Feedback is 0, so this is the first echo. It already has to come out filtered,
            // scaled by the volume of 0.5.
            ASSERT_NEAR(out[11025 + n], 0.5f * y, 1e-5f * height) << "tune " << c.tune << " n " << n;
        }
    }
}

// ----------------------------------------------------------------- glide

// Feeds the running sample number as the signal, so the echo names the
// sample the read head took and the head's delay can be read off directly.
class GlideRig {
public:
    // A volume of 1 and no feedback bring each sample number back unscaled and unmixed with
    // earlier echoes.
    GlideRig() : rig_({.time = 0.5f, .feedback = 0.0f, .volume = 1.0f}) {}

    std::vector<int> run(int samples) {
        std::vector<float> l(samples), r(samples);
        for (int i = 0; i < samples; ++i)
            l[i] = static_cast<float>(clock_ + i + 1);
        rig_.run(l, r);
        std::vector<int> headDelay(samples);
        for (int i = 0; i < samples; ++i) {
            // Takes off the dry sample and the 1 added when feeding. With a clock of 30000 and an
            // echo of 18976 the head took sample 18975, a delay of 11025. The numbers stay exact
            // as long as they are below 2^24.
            const int taken = static_cast<int>(l[i] - static_cast<float>(clock_ + i + 1)) - 1;
            headDelay[i] = static_cast<int>(clock_ + i) - taken;
        }
        clock_ += samples;
        return headDelay;
    }

    Delay& delay() { return rig_.d; }

private:
    Rig rig_;
    // Carries on over calls to run(), so the numbers do not repeat and the ring's position can be
    // worked out from the total.
    long clock_ = 0;
};

TEST(DelayGlide, HeadGlidesToTheNewTimeWhereverTheRingStands) {
    struct Case {
        float from, to;
        int fromSamples, toSamples;
        // Where the ring's write index stands when the time changes. The glide must not depend on
        // whether the ring's end lies between the head and its target.
        int writePosition;
    };
    const Case cases[] = {
        {0.5f, 0.25f, 22050, 11025, 5000},  {0.5f, 0.25f, 22050, 11025, 15000}, // ring end between head and target
        {0.5f, 0.25f, 22050, 11025, 20000}, {0.5f, 0.25f, 22050, 11025, 70000}, {0.5f, 0.25f, 22050, 11025, 131000},
        {0.25f, 0.5f, 11025, 22050, 5000},  {0.25f, 0.5f, 11025, 22050, 15000}, {0.25f, 0.5f, 11025, 22050, 80000},
        {0.5f, 0.001f, 22050, 176, 21000},  {0.001f, 1.0f, 176, 44100, 30000},
    };
    for (const Case& c : cases) {
        GlideRig g;
        g.delay().setTimeF(c.from);
        // Let the first glide end, then stop the ring at the chosen place.
        const int lead = Delay::kLineSize + c.writePosition;
        const std::vector<int> before = g.run(lead);
        ASSERT_EQ(before.back(), c.fromSamples);
        g.delay().setTimeF(c.to);
        // The delay changes by half a sample per sample: from 22050 to 11025 takes 22050 samples.
        const int glide = 2 * std::abs(c.fromSamples - c.toSamples);
        const std::vector<int> after = g.run(glide + 2000);
        const int lo = std::min(c.fromSamples, c.toSamples), hi = std::max(c.fromSamples, c.toSamples);
        int end = -1;
        for (size_t i = 0; i < after.size(); ++i) {
            // The head may neither overshoot its target nor jump outside the two delays, which a
            // wrong step at the ring's end would cause.
            ASSERT_TRUE(after[i] >= lo && after[i] <= hi)
                << "from " << c.fromSamples << " w " << c.writePosition << " i " << i << " delay " << after[i];
            // The delay may pause but not turn back on its way.
            if (i > 0) {
                ASSERT_TRUE(c.toSamples < c.fromSamples ? after[i] <= after[i - 1] : after[i] >= after[i - 1]);
            }
            if (end < 0 && after[i] == c.toSamples)
                end = static_cast<int>(i);
        }
        EXPECT_NEAR(end, glide, 3) << "from " << c.fromSamples << " to " << c.toSamples << " w " << c.writePosition;
        EXPECT_EQ(after.back(), c.toSamples);
    }
}

TEST(DelayGlide, ShorterTimeReadsAtOneAndAHalfSpeed) {
    GlideRig g;
    g.run(Delay::kLineSize);
    g.delay().setTimeF(0.25f);
    const std::vector<int> d = g.run(30000);
    // Over two samples the head moves three while gliding, so its delay
    // falls by one; afterwards it holds.
    for (int i = 10; i < 22000; i += 2)
        ASSERT_EQ(d[i] - d[i + 2], 1) << "sample " << i;
    // The glide from 22050 to 11025 lasts 22050 samples, so the delay has to be constant from
    // shortly after that.
    for (int i = 22060; i < 30000; ++i)
        ASSERT_EQ(d[i], 11025) << "sample " << i;
}

// ------------------------------------------------------------- switching

TEST(DelaySwitch, SwitchingOffEmptiesTheLine) {
    for (bool processWhileOff : {false, true}) {
        Rig rig({.time = 0.001f, .feedback = 1.0f});
        rig.settle();
        // Shorter than the delay of 176, so the echo is still in the line when the delay is
        // switched off.
        rig.impulse(100); // now echoing forever
        rig.d.setActive(false);
        // Without a block in between, clearing cannot rely on process() having seen the inactive
        // state; with one, that block has to pass unchanged.
        if (processWhileOff) {
            std::vector<float> l(64, 0.25f), r(64, -0.25f);
            rig.run(l, r);
            EXPECT_EQ(l, std::vector<float>(64, 0.25f)) << "an inactive delay leaves the block alone";
            EXPECT_EQ(r, std::vector<float>(64, -0.25f));
        }
        rig.d.setActive(true);
        // More than eleven echo periods, enough for anything left in the line to come round.
        std::vector<float> l(2000), r(2000);
        rig.run(l, r);
        EXPECT_EQ(l, std::vector<float>(2000, 0.0f)) << "process while off " << processWhileOff;
    }
}

// ------------------------------------------------------------- bad input

TEST(DelayBadInput, NonFiniteSamplesStayOutOfTheLoop) {
    // Runs without a filter, with the low-pass and with the high-pass, as the filters keep state
    // of their own that a bad sample could spoil.
    for (float tune : {0.5f, 0.25f, 0.75f}) {
        const Settings s{.time = 0.001f, .feedback = 0.6f, .tune = tune};
        Rig bad(s), clean(s);
        std::vector<float> lb(60000), rb(60000), lc(60000), rc(60000);
        for (int i = 2000; i < 60000; i += 500)
            lb[i] = lc[i] = 0.5f;
        // Once into silence, once while echoes ring.
        for (int at : {1000, 30000}) {
            lb[at] = kNaN;
            lb[at + 1] = kInf;
            lb[at + 2] = -kInf;
        }
        bad.run(lb, rb);
        clean.run(lc, rc);
        for (int i = 0; i < 60000; ++i) {
            // The bad input samples themselves are not judged, only what follows from them.
            if ((i >= 1000 && i <= 1002) || (i >= 30000 && i <= 30002))
                continue;
            ASSERT_TRUE(std::isfinite(lb[i]) && std::isfinite(rb[i])) << "tune " << tune << " at " << i;
            // The first bad samples fall where the clean run has silence, so the two must agree.
            // At 30000 they replace a pulse of 0.5, and from there on the inputs differ, which
            // leaves only finiteness to check.
            if (i < 30000) {
                ASSERT_NEAR(lb[i], lc[i], 1e-6f) << "tune " << tune << " at " << i;
            }
        }
    }
}

TEST(DelayBadInput, UnusableRatesTemposAndTimesAreRefused) {
    Delay d;
    d.setSync(true);
    d.setTimeF(0.5f);
    ASSERT_EQ(d.getDelayTime(), 11025);
    // Calls update() first, so a refused value that had been stored anyway would show in the time.
    const auto unchanged = [&d](const char* what) {
        d.update();
        EXPECT_EQ(d.getDelayTime(), 11025) << what;
    };
    for (float rate : {0.0f, -44100.0f, kNaN, kInf, 1e9f}) {
        d.setSampleRate(rate);
        unchanged("sample rate");
    }
    struct Beat {
        double tempo, rate;
    };
    // Tempo and rate are spoiled one at a time, the other staying usable, so each needs a check of
    // its own.
    for (const Beat b : {Beat{0, 44100}, Beat{-120, 44100}, Beat{std::nan(""), 44100}, Beat{1e300, 44100}, Beat{120, 0},
                         Beat{120, -1}, Beat{120, std::nan("")}, Beat{120, 1e300}}) {
        d.setSamplePerBeat(b.tempo, b.rate);
        unchanged("samples per beat");
    }
    d.setTimeF(kNaN);
    unchanged("time NaN");
    d.setTimeF(7.0f);
    EXPECT_EQ(d.getDelayTime(), 44100) << "a time above 1 counts as 1";
    d.setTimeF(-1.0f);
    EXPECT_EQ(d.getDelayTime(), 2756) << "a time below 0 counts as 0";
}

TEST(DelayBadInput, OddBlocksAreHarmless) {
    Rig rig({.time = 0.001f, .feedback = 0.5f});
    rig.d.process(nullptr, 64);
    float* none[2] = {nullptr, nullptr};
    rig.d.process(none, 64);
    std::vector<float> l(10, 1.0f), r(10, 1.0f);
    float* out[2] = {l.data(), r.data()};
    // Lengths of 0 and -5 must leave the ones in the buffers as they are, which is why this check
    // comes before the real blocks.
    rig.d.process(out, 0);
    rig.d.process(out, -5);
    EXPECT_EQ(l, std::vector<float>(10, 1.0f));
    for (int n : {1, 3, 7})
        rig.d.process(out, n);
    EXPECT_TRUE(std::isfinite(l[0]));
}

// ----------------------------------------------------------- long running

// A plain int read counter would pass 2^31 after about 13.5 hours at
// 44.1 kHz; the ring keeps working past that point.
TEST(DelayBufferLongRun, WorksPastTwoToTheThirtyFirstSamples) {
    DelayBuffer line(Delay::kLineSize);
    line.setNewDelayTime(1000);
    // 2^18 samples beyond 2^31, so the counters pass the limit with a good stretch still to run.
    const long long samples = (1LL << 31) + (1LL << 18);
    float sum = 0;
    for (long long i = 0; i < samples; ++i) {
        // Each sample is a read followed by a write, and the echo counts below rely on that order.
        // The line holds only zeros, so any stray value would show in the sum.
        sum += line.read();
        line.write(0.0f);
    }
    EXPECT_EQ(sum, 0.0f);
    EXPECT_EQ(line.delay(), 1000);
    line.setNewDelayTime(600);
    // The glide from 1000 to 600 needs 800 samples, so it has ended and the read speed is back at
    // 1.
    for (int i = 0; i < 1000; ++i) {
        line.read();
        line.write(0.0f);
    }
    EXPECT_EQ(line.delay(), 600);
    EXPECT_EQ(line.readSpeed(), 1.0);
    line.read();
    line.write(1.0f);
    int echo = 0;
    // The read numbered i comes i samples after the impulse was written, so its number is the
    // delay. The limit ends the search if no echo comes, leaving 0 to fail the check.
    for (int i = 1; i <= 2000 && echo == 0; ++i) {
        if (line.read() == 1.0f)
            echo = i;
        line.write(0.0f);
    }
    EXPECT_EQ(echo, 600);
}

TEST(DelayBufferShape, StartsAtHalfASecondAndRoundsSizesUp) {
    struct Case {
        int size, realSize, delay;
    };
    // The sizes come out as the next power of two, and at least 2. Where half a second does not
    // fit, the delay is one less than the ring: 15 for 16, and 1 for 2.
    for (const Case c :
         {Case{131072, 131072, 22050}, Case{100000, 131072, 22050}, Case{16, 16, 15}, Case{0, 2, 1}, Case{-7, 2, 1}}) {
        DelayBuffer line(c.size);
        EXPECT_EQ(line.size(), c.realSize) << "size " << c.size;
        EXPECT_EQ(line.delay(), c.delay) << "size " << c.size;
        line.read();
        line.write(1.0f);
        int echo = 0;
        for (int i = 1; i <= 2 * c.realSize && echo == 0; ++i) {
            if (line.read() == 1.0f)
                echo = i;
            line.write(0.0f);
        }
        EXPECT_EQ(echo, c.delay) << "size " << c.size;
    }
}

// ---------------------------------------------------------------- threads

TEST(DelayThreads, SettersRaceWithProcessingSafely) {
    Rig rig({.sync = true, .time = 0.5f, .feedback = 0.5f, .tune = 0.3f, .pingPong = true});
    std::atomic<bool> stop{false};
    std::thread setter([&] {
        // Ends after a fixed count or as soon as the audio side is done, whichever comes first.
        for (int i = 0; i < 20000 && !stop.load(); ++i) {
            const float v = static_cast<float>(i % 100) / 100;
            rig.d.setTimeF(v);
            rig.d.setTune(v);
            rig.d.setFeedback(v);
            rig.d.setVolume(v);
            // The switches change every 3, 5 and 7 rounds, so their combinations repeat only after
            // 105.
            rig.d.setSync(i % 3 == 0);
            rig.d.setPingPong(i % 5 == 0);
            rig.d.setActive(i % 7 != 0);
            rig.d.setSamplePerBeat(60 + i % 200, 44100);
            rig.d.update();
            (void)rig.d.getDelayTime();
        }
    });
    std::vector<float> l(512), r(512);
    for (int block = 0; block < 400; ++block) {
        // Refilled for each block because process() writes its result over the input.
        for (int i = 0; i < 512; ++i)
            l[i] = r[i] = (i % 64) < 32 ? 0.5f : -0.5f;
        float* out[2] = {l.data(), r.data()};
        rig.d.process(out, 512);
        // Which settings a block meets is up to the timing, so no exact output can be expected,
        // only finite samples.
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
    }
    stop.store(true);
    setter.join();
}

} // namespace
