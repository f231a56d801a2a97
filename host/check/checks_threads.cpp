// Automation the way hosts do it: another thread sets parameters (some of
// them out of range or not finite) and changes patterns while the audio
// thread processes.
#include "host/check/korvane_state.h"
#include "host/check/session.h"
#include "host/check/suite.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace korvane::host::check {

namespace {

// This size is both announced in the HostConfig and passed to the session's blocks. Keep the two
// equal, or the check would also measure how a plug-in takes blocks of an unannounced size.
constexpr int kAudioBlock = 256;

// The strange draws in checkAutomation pick from these: values just outside 0 to 1, far outside
// it, not finite, and a denormal (1e-40f is below the smallest normal float, about 1.2e-38).
// 1.0000001f rounds to the next float above 1. -0.0f compares equal to 0 but still counts as odd
// in the tally.
const float kOddValues[] = {-1.0f,
                            2.0f,
                            1e30f,
                            -1e30f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            1e-40f,
                            -0.0f,
                            1.0000001f};

} // namespace

// The calling thread plays the automation thread and a second one the audio thread, both on the
// same PluginHost. The check passes when at least one block was processed and the session's watch
// saw no non-finite sample.
void checkAutomation(Context& context) {
    context.at("loading");
    HostConfig config;
    config.blockSize = kAudioBlock;
    auto plugin = context.load(config);
    // Context::load has by then failed each result name of this check, so nothing more has to be
    // reported here.
    if (!plugin)
        return;
    PluginHost& p = *plugin;
    const bool korvane = korvane_state::isKorvane(p);
    const bool chunks = p.flags() & vst2::effFlagsProgramChunks;
    const int params = p.numParams();
    // A setting of 0 still runs for 0.1 s and one of 5000 stops at 600 s.
    const double seconds = std::clamp(context.options().automationSeconds, 0.1, 600.0);

    // Made before the threads start: the states the pattern operations restore.
    std::vector<std::vector<std::uint8_t>> states;
    // Korvane gets six states with the same parameter values and different random patterns.
    // Another plug-in with chunks gets its own current state, and one without chunks leaves the
    // list empty, which turns the setChunk branch below off.
    if (korvane) {
        for (int i = 0; i < 6; ++i) {
            korvane_state::State state;
            for (int k = 0; k < params; ++k)
                state.parameters.push_back(p.parameter(k));
            state.patterns = korvane_state::randomPatterns(context.random());
            states.push_back(korvane_state::build(state));
        }
    } else if (chunks) {
        if (auto own = p.chunk())
            states.push_back(*own);
    }

    p.resume();
    std::atomic<bool> running{true};
    // The audio thread counts in locals and stores these once as it ends. They are final only
    // after join.
    std::atomic<std::uint64_t> blocks{0}, nonFinite{0}, frames{0};
    context.at("automating while the audio thread processes");
    // The lambda captures locals by reference, so the thread must be joined before this function
    // returns.
    std::thread audio([&] {
        Session::Setup setup;
        setup.triggerNotes = true;
        Session session(p, setup);
        session.start(120.0);
        std::uint64_t n = 0;
        while (running.load(std::memory_order_relaxed)) {
            // The counter is raised once per block, in the first test below; the second test reads
            // the same value. So the transport stops after block 200, starts after 400, stops
            // after 600 and so on.
            session.block(kAudioBlock);
            // The transport stops and starts again now and then.
            if (++n % 400 == 200)
                session.stop();
            else if (n % 400 == 0)
                session.start(120.0);
        }
        blocks.store(n);
        frames.store(session.frame());
        nonFinite.store(session.watch().nonFinite);
    });

    // From here on this engine belongs to the automation side: the audio lambda must not draw from
    // it, since std::mt19937 has no locking.
    std::mt19937& random = context.random();
    std::uniform_int_distribution<int> percent(0, 99);
    // The maximum keeps the upper bound from becoming -1 without parameters, which the
    // distribution does not allow. The branches that use it also ask for params > 0.
    std::uniform_int_distribution<int> inRange(0, std::max(params - 1, 0));
    // Valid indexes are in this range too: with 29 parameters it spans -3 to 32, and 7 of those 36
    // values are out of range.
    std::uniform_int_distribution<int> outOfRange(-3, params + 3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_int_distribution<std::size_t> odd(0, std::size(kOddValues) - 1);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uint64_t sets = 0, oddSets = 0, reads = 0, patternOps = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The clock is read only between bursts of 64 operations, so the run may last slightly longer
    // than asked.
    while (std::chrono::steady_clock::now() < end) {
        for (int burst = 0; burst < 64; ++burst) {
            // One draw picks the operation by cumulative bands: 60 in 100 set a parameter, 12 read
            // one, 6 read a display text, and so on. A band whose extra condition fails falls
            // through to the next that fits: without parameters a draw of 30 becomes a read, and
            // without Korvane a draw of 80 becomes a chunk read if there are chunks, else a
            // setChunk or a rename.
            const int op = percent(random);
            if (op < 60 && params > 0) {
                const bool strange = percent(random) < 15;
                const int index = percent(random) < 95 ? inRange(random) : outOfRange(random);
                const float value = strange ? kOddValues[odd(random)] : unit(random);
                p.setParameter(index, value);
                ++sets;
                // The bool adds 0 or 1, so a strange value sent to a bad index counts once.
                oddSets += strange || index < 0 || index >= params;
            } else if (op < 72) {
                p.parameter(outOfRange(random));
                ++reads;
            } else if (op < 78 && params > 0) {
                p.paramDisplay(inRange(random));
                ++reads;
            } else if (op < 84 && korvane) {
                // A pattern switch, and a new length for the current pattern.
                p.setParameter(korvane_state::kTriggerPattern,
                               float(std::uniform_int_distribution<int>(0, 31)(random)) / 32.0f);
                // The switch above sends k / 32, which a float holds exactly: 31 gives 0.96875,
                // and int(32 v) gives 31 back. Both calls together count as one pattern operation
                // and are left out of sets.
                p.setParameter(korvane_state::kNbStep, unit(random));
                ++patternOps;
            } else if (op < 90 && chunks) {
                p.chunk();
                ++patternOps;
            } else if (op < 95 && !states.empty()) {
                p.setChunk(states[std::size_t(percent(random)) % states.size()]);
                ++patternOps;
            } else {
                std::string name;
                // 1 to 30 letters.
                for (int c = 1 + percent(random) % 30; c > 0; --c)
                    name.push_back(char(letter(random)));
                p.setProgramName(name);
                ++patternOps;
            }
        }
        // Room for the audio thread on a busy machine.
        std::this_thread::yield();
    }
    // The flag must fall before the join, or the audio loop would not end.
    running.store(false);
    audio.join();

    const double audioSeconds = double(frames.load()) / p.sampleRate();
    // Without the block count, an audio thread that processed nothing would pass with zero bad
    // samples.
    const bool ok = nonFinite.load() == 0 && blocks.load() > 0;
    context.report("automation", ok,
                   format("%.1f s: %llu parameter changes (%llu out of range or not finite), %llu reads, %llu pattern "
                          "and state operations, against %llu blocks (%.1f s of audio): %llu non-finite samples",
                          seconds, (unsigned long long)sets, (unsigned long long)oddSets, (unsigned long long)reads,
                          (unsigned long long)patternOps, (unsigned long long)blocks.load(), audioSeconds,
                          (unsigned long long)nonFinite.load()));
}

} // namespace korvane::host::check

namespace korvane::host::check {

namespace {

const double kMixRates[] = {8000, 22050, 44100, 48000, 96000, 192000};
const int kMixBlocks[] = {32, 256, 512, 1000, 4096};

} // namespace

// Three host threads at once, as hosts with a separate set-up, display and
// automation thread have them: the set-up thread suspends, changes rate and
// block size, resumes and plays a few blocks; the second reads every text;
// the third sets parameters.
void checkThreadMix(Context& context) {
    context.at("loading");
    auto plugin = context.load();
    if (!plugin)
        return;
    PluginHost& p = *plugin;
    const int params = p.numParams();
    const double seconds = std::clamp(context.options().automationSeconds, 0.1, 600.0);
    // Each drawing thread gets its own engine, seeded here while only one thread runs. The same
    // context seed gives both the same sequences again, though not the same interleaving.
    std::mt19937 setupRandom(context.random()());
    std::mt19937 setRandom(context.random()());

    std::atomic<bool> running{true};
    std::atomic<std::uint64_t> cycles{0}, blocks{0}, nonFinite{0}, refused{0}, reads{0}, sets{0};
    context.at("changing the set-up while two other threads read texts and set parameters");
    std::thread setup([&] {
        std::uniform_int_distribution<std::size_t> rate(0, std::size(kMixRates) - 1);
        std::uniform_int_distribution<std::size_t> block(0, std::size(kMixBlocks) - 1);
        // One session lasts through all cycles, so its watch adds up over every rate and block
        // size drawn.
        Session session(p);
        session.start(120.0);
        std::uint64_t n = 0;
        while (running.load(std::memory_order_relaxed)) {
            // Rate and block size change only between suspend and resume. Blocks are played on
            // this same thread, so the set-up does not overlap processing; what overlaps it is the
            // text reads and parameter changes of the other two threads.
            p.suspend();
            p.setSampleRate(kMixRates[rate(setupRandom)]);
            p.setBlockSize(kMixBlocks[block(setupRandom)]);
            p.resume();
            // The block size just set is the one played. The bound of 2 is repeated in the blocks
            // total below, so change both together.
            for (int b = 0; b < 2; ++b)
                session.block(p.blockSize());
            ++n;
        }
        p.suspend();
        cycles.store(n);
        blocks.store(2 * n);
        nonFinite.store(session.watch().nonFinite);
        refused.store(session.watch().refusedBlocks);
    });
    std::thread texts([&] {
        std::uint64_t n = 0;
        while (running.load(std::memory_order_relaxed)) {
            // A pass is finished before the flag is looked at again. With 29 parameters it counts
            // 3 * 29 + 1 = 88 reads, and without parameters still one, for the program name.
            for (int i = 0; i < params; ++i) {
                p.paramDisplay(i);
                p.paramName(i);
                p.paramLabel(i);
                n += 3;
            }
            p.programName();
            ++n;
        }
        reads.store(n);
    });
    std::thread automation([&] {
        std::uniform_int_distribution<int> index(0, std::max(params - 1, 0));
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::uint64_t n = 0;
        // Without parameters this thread ends at once with zero sets, which the pass condition
        // allows for.
        while (running.load(std::memory_order_relaxed) && params > 0) {
            p.setParameter(index(setRandom), unit(setRandom));
            if (++n % 64 == 0)
                std::this_thread::yield();
        }
        sets.store(n);
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    running.store(false);
    setup.join();
    texts.join();
    automation.join();

    // Each thread must have got something done, or a stalled one would go unnoticed. A refused
    // block fails the check as well as a non-finite sample.
    const bool ok = cycles.load() > 0 && reads.load() > 0 && (params == 0 || sets.load() > 0) &&
                    nonFinite.load() == 0 && refused.load() == 0;
    context.report("thread-mix", ok,
                   format("%.1f s: %llu set-up cycles (suspend, rate, block size, resume, %llu blocks played), %llu "
                          "text reads and %llu parameter changes on two other threads: %llu non-finite samples",
                          seconds, (unsigned long long)cycles.load(), (unsigned long long)blocks.load(),
                          (unsigned long long)reads.load(), (unsigned long long)sets.load(),
                          (unsigned long long)nonFinite.load()));
}

} // namespace korvane::host::check
