// The audio thread's rules: no heap and no lock on the processing thread,
// and no denormal slowdown once the sound has died away.
#include "host/check/korvane_state.h"
#include "host/check/session.h"
#include "host/check/suite.h"
#include "host/lib/check_probe.h"

#include <algorithm>

namespace korvane::host::check {

// Drives one loaded plug-in through nine pairings of sample rate and block size while the probe
// counts heap and lock calls, then judges the totals once at the end. A single allocation, free or
// lock in the whole run fails its check.
void checkAudioThread(Context& context) {
    context.at("loading");
    HostConfig config;
    // Matches the upper bound of the longer blocks drawn below; the two have to change together.
    config.maxFrames = 2048;
    auto plugin = context.load(config);
    if (!plugin)
        return;
    PluginHost& p = *plugin;
    std::mt19937& random = context.random();
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // The inner max keeps the range valid for a plug-in without parameters, where 0 to -1 would be
    // undefined; the loop then never draws from it.
    std::uniform_int_distribution<int> anyParam(0, std::max(p.numParams() - 1, 0));
    std::uniform_int_distribution<int> percent(0, 99);

    // Comes after loading, so that what the plug-in allocates while being built stays out of the
    // totals.
    probe::reset();
    std::uint64_t blocks = 0;
    p.resume();
    for (double rate : {44100.0, 16000.0, 96000.0}) {
        for (int block : {64, 512, 1000}) {
            context.at(format("playing at %g Hz, block %d", rate, block));
            p.setSampleRate(rate);
            p.setBlockSize(block);
            Session::Setup setup;
            setup.triggerNotes = true;
            Session session(p, setup);
            session.start(percent(random) < 50 ? 120.0 : 133.0);
            // The length is set in frames, not blocks: 24000 at 16000 Hz, 144000 at 96000 Hz.
            // Small blocks therefore get many more turns, and with them more of the changes below.
            const auto frames = std::uint64_t(1.5 * rate);
            std::uniform_int_distribution<int> length(1, block);
            std::uniform_int_distribution<int> longer(block + 1, 2048);
            int n = 0;
            while (session.frame() < frames) {
                // Between blocks, as a host's automation would: parameters (all sync
                // types, switches and patterns among them), tempo, transport jumps.
                if (++n % 10 == 0 && p.numParams() > 0)
                    for (int k = 0; k < 3; ++k)
                        p.setParameter(anyParam(random), unit(random));
                // A session started at 133 goes to 120 first and alternates between 90 and 120
                // from then on.
                if (n % 97 == 0)
                    p.transport().setTempo(p.transport().tempo() == 120.0 ? 90.0 : 120.0);
                if (n % 151 == 0)
                    p.transport().locate(double(percent(random)) / 4.0);
                // Stops at turn 211 and starts again at 231, so 20 blocks run with the transport
                // stopped. Turn 20 also calls start, on a session that is already playing.
                if (n % 211 == 0)
                    session.stop();
                else if (n % 211 == 20)
                    session.start(120.0);
                const int pick = percent(random);
                // About 70% of blocks have the announced size, 25% are of 1 to that size, and 5%
                // exceed it, up to 2048.
                session.block(pick < 70 ? block : pick < 95 ? length(random) : longer(random));
                ++blocks;
            }
        }
    }
    // Copied before the report text is built, since formatting strings may allocate too.
    const probe::Counts counts = probe::counts();
    const std::string scope = format("over %llu blocks at 16000, 44100 and 96000 Hz with notes, parameter changes, "
                                     "transport changes and blocks past the announced size",
                                     (unsigned long long)blocks);
    // Without a counting allocator the zeros would mean nothing, so this fails instead of passing.
    if (probe::countsHeap())
        context.report("audio-heap", counts.allocations == 0 && counts.frees == 0,
                       format("%llu allocations and %llu frees on the processing thread %s",
                              (unsigned long long)counts.allocations, (unsigned long long)counts.frees, scope.c_str()));
    else
        context.fail("audio-heap", "not counted: this program has no counting allocator");
    if (probe::countsLocks())
        context.report(
            "audio-locks", counts.locks == 0,
            format("%llu lock calls on the processing thread %s", (unsigned long long)counts.locks, scope.c_str()));
    else
        context.skip("audio-locks", "not counted in this build: the sanitizer owns the lock calls");
}

namespace {

// Takes a copy because nth_element reorders it. An even count gives the upper middle value: 3 for
// {1, 2, 3, 4}.
double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The processing time of each block.
std::vector<double> timedBlocks(Session& session, double seconds, int block) {
    std::vector<double> times;
    // Counted from the session's present frame, so successive calls carry on from each other. The
    // last block may overshoot: one second at 44100 Hz takes 87 blocks of 512, or 44544 frames.
    const auto end = session.frame() + std::uint64_t(seconds * session.plugin().sampleRate());
    while (session.frame() < end) {
        session.block(block);
        times.push_back(session.lastProcessSeconds());
    }
    return times;
}

} // namespace

void checkDenormals(Context& context) {
    constexpr int kBlock = 512;
    constexpr double kPlaySeconds = 8.0;
    constexpr double kSilenceSeconds = 40.0;
    constexpr double kWindowSeconds = 1.0;
    // Silence may cost this much more than playing, plus a little for timer noise.
    constexpr double kRatioLimit = 1.5;
    constexpr double kSlack = 2e-6;
    context.at("loading");
    auto plugin = context.load();
    if (!plugin)
        return;
    PluginHost& p = *plugin;
    if (korvane_state::isKorvane(p))
        for (const korvane_state::Setting& s : korvane_state::kLongTails)
            p.setParameter(s.index, s.value);
    p.resume();
    Session::Setup setup;
    setup.velocity = 127;
    Session session(p, setup);
    session.start(120.0);
    context.at("playing loud notes");
    // The first second's times are dropped, which keeps start-up costs out of the playing median.
    timedBlocks(session, 1.0, kBlock);
    const std::vector<double> playing = timedBlocks(session, kPlaySeconds, kBlock);
    // Has to be read before resetWatch below, or the level of the notes would be lost.
    const double playingLevel = session.watch().rms();
    session.stop();
    session.setFeedInput(false);
    context.at("timing the silence after the notes");
    session.resetWatch();
    double worst = 0.0, worstAt = 0.0;
    // Each second gets its own median: one interrupted block cannot move it, while a slow stretch
    // of a few seconds still shows, which a median over all 40 would hide.
    for (double t = 0.0; t < kSilenceSeconds; t += kWindowSeconds) {
        double m = median(timedBlocks(session, kWindowSeconds, kBlock));
        // On a tie the later window wins; worstAt is that window's start, counted from the
        // beginning of the silence.
        if (m >= worst) {
            worst = m;
            worstAt = t;
        }
    }
    const double play = median(playing);
    // With 10 us per block while playing, silence may take 10 * 1.5 + 2 = 17 us. The slack matters
    // most for very cheap plug-ins: at 2 us the limit is 5 us, so a printed ratio of 2.25 can
    // still pass. Any non-finite sample counted since the reset fails the check whatever the
    // timing.
    const bool ok = worst <= play * kRatioLimit + kSlack && session.watch().nonFinite == 0;
    context.report("denormals", ok,
                   format("playing (%s RMS) %.1f us per block of %d, silence after it at most %.1f us per block "
                          "(median of a %.0f s window, worst at %.0f s of %.0f s), ratio %.2f (limit %.2f)",
                          dbfs(playingLevel).c_str(), play * 1e6, kBlock, worst * 1e6, kWindowSeconds, worstAt,
                          kSilenceSeconds, play > 0.0 ? worst / play : 0.0, kRatioLimit));
}

} // namespace korvane::host::check
