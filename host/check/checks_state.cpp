// The state a host saves with its project: random state restored into a
// fresh instance comes back whole and sounds the same; a damaged chunk
// changes nothing.
#include "host/check/korvane_state.h"
#include "host/check/session.h"
#include "host/check/suite.h"

#include <cmath>

namespace korvane::host::check {

namespace {

constexpr int kTrials = 3;
constexpr double kCompareSeconds = 1.0;
constexpr int kCompareBlock = 512;
// Same code and same state give the same samples; this only allows for a
// plug-in that rounds its parameters on the way back.
constexpr double kParameterTolerance = 1e-6;

bool keepsChunks(const PluginHost& plugin) {
    return plugin.flags() & vst2::effFlagsProgramChunks;
}

// Reads the values back from the plug-in, so comparisons use what it holds and not what was sent
// to it.
std::vector<float> parameters(PluginHost& plugin) {
    std::vector<float> values;
    for (int i = 0; i < plugin.numParams(); ++i)
        values.push_back(plugin.parameter(i));
    return values;
}

// The first parameter that differs, or -1.
int firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // Two NaNs count as equal. A NaN on one side alone makes the comparison false and so
        // counts as a difference.
        bool same = std::isnan(a[i]) ? std::isnan(b[i]) : std::fabs(double(a[i]) - double(b[i])) <= kParameterTolerance;
        if (!same)
            return int(i);
    }
    // When the common part agrees but the lengths differ, the answer is the first index that one
    // list lacks: 5 for lengths 5 and 7.
    return a.size() == b.size() ? -1 : int(std::min(a.size(), b.size()));
}

void randomParameters(PluginHost& plugin, std::mt19937& random) {
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (int i = 0; i < plugin.numParams(); ++i)
        plugin.setParameter(i, value(random));
}

// Writes random patterns through the chunk, keeping the parameters as they are.
bool writeRandomPatterns(PluginHost& plugin, std::mt19937& random) {
    korvane_state::State state;
    // A chunk carries parameters and patterns together, so the current parameters are put in to
    // keep setChunk from replacing them with something else.
    state.parameters = parameters(plugin);
    state.patterns = korvane_state::randomPatterns(random);
    plugin.setChunk(korvane_state::build(state));
    return true;
}

// Plays both the same way, block by block; the largest difference of any sample.
double compareAudio(PluginHost& a, PluginHost& b, double& level) {
    a.resume();
    b.resume();
    // Both sessions get the same default setup and tempo and advance in lockstep, so sample i of
    // one output matches sample i of the other.
    Session sa(a), sb(b);
    sa.start(120.0);
    sb.start(120.0);
    double worst = 0.0;
    const auto frames = std::uint64_t(kCompareSeconds * a.sampleRate());
    while (sa.frame() < frames) {
        sa.block(kCompareBlock);
        sb.block(kCompareBlock);
        for (int c = 0; c < a.numOutputs(); ++c) {
            const float* x = a.output(c);
            const float* y = b.output(c);
            for (int i = 0; i < kCompareBlock; ++i) {
                double d = std::fabs(double(x[i]) - double(y[i]));
                // Written as a negated <= so that a NaN difference gets in. It is stored as
                // infinity, which no later finite difference can replace and which the caller's
                // test against zero catches.
                if (!(d <= worst))
                    worst = std::isnan(d) ? INFINITY : d;
            }
        }
    }
    // Reported beside the difference, so a reader can tell whether the match was between sounding
    // outputs or between silences.
    level = std::max(sa.watch().rms(), sb.watch().rms());
    return worst;
}

} // namespace

// For every trial, one instance is given random state and a second, freshly loaded one is restored
// from it. Parameters are compared first, then patterns where the plug-in has them, then audio, so
// the message names the most direct cause.
void checkStateRoundTrip(Context& context) {
    // Doubles as the stop flag: the loop ends once it holds text, and the final report passes only
    // if it is still empty.
    std::string problems;
    std::string figure;
    double worstAudio = 0.0, loudest = 0.0;
    int randomPatterns = 0, comparedPatterns = 0;
    bool chunks = false, korvane = false;
    for (int trial = 0; trial < kTrials && problems.empty(); ++trial) {
        context.at(format("loading for trial %d", trial + 1));
        auto a = context.load();
        if (!a)
            return;
        chunks = keepsChunks(*a);
        korvane = korvane_state::isKorvane(*a);
        context.at(format("setting random state, trial %d", trial + 1));
        // Patterns go in first because setChunk writes parameters as well; the random parameters
        // set afterwards are then the ones that stay.
        if (korvane)
            writeRandomPatterns(*a, context.random());
        randomParameters(*a, context.random());
        const std::vector<float> paramsA = parameters(*a);
        // Stays empty for a plug-in without chunks, which selects the parameter-by-parameter
        // restore further down.
        std::optional<std::vector<std::uint8_t>> chunkA;
        if (chunks) {
            context.at(format("saving the chunk, trial %d", trial + 1));
            // Saved before any audio is played, so the chunk describes the state just set.
            chunkA = a->chunk();
            if (!chunkA) {
                problems = "the plug-in keeps its programs as chunks but gives none";
                break;
            }
        }
        context.at(format("restoring into a fresh instance, trial %d", trial + 1));
        auto b = context.load();
        if (!b)
            return;
        if (chunkA)
            b->setChunk(*chunkA);
        else
            for (int i = 0; i < b->numParams(); ++i)
                b->setParameter(i, paramsA[std::size_t(i)]);
        const std::vector<float> paramsB = parameters(*b);
        // The declaration in the condition keeps i for the message; -1 means no difference, so
        // index 0 has to count as a failure.
        if (int i = firstDifference(paramsA, paramsB); i >= 0) {
            problems = format("trial %d: parameter %d saved as %g comes back as %g", trial + 1, i,
                              double(paramsA[std::size_t(i)]), double(paramsB[std::size_t(i)]));
            break;
        }
        if (korvane) {
            auto saved = korvane_state::parse(*chunkA);
            auto chunkB = b->chunk();
            // A second instance that gives no chunk is treated like one whose chunk does not
            // parse.
            auto restored = chunkB ? korvane_state::parse(*chunkB) : std::nullopt;
            if (!saved || !restored) {
                // If the saved chunk parsed, the restored one must be at fault; otherwise the
                // saved one is named, even when both failed.
                problems = format("trial %d: the %s chunk does not hold whole pattern records", trial + 1,
                                  saved ? "restored" : "saved");
                break;
            }
            // Counted from the chunk the plug-in gave back, not from what was written, so patterns
            // it ignored do not count as random ones.
            randomPatterns += korvane_state::patternsNotDefault(saved->patterns);
            // The loop below indexes both lists with one counter and depends on this test for its
            // bounds.
            if (saved->patterns.size() != restored->patterns.size()) {
                problems = format("trial %d: %zu patterns saved, %zu restored", trial + 1, saved->patterns.size(),
                                  restored->patterns.size());
                break;
            }
            for (std::size_t p = 0; p < saved->patterns.size() && problems.empty(); ++p)
                if (!(saved->patterns[p] == restored->patterns[p]))
                    problems = format("trial %d: pattern in slot %d differs after the round trip", trial + 1,
                                      saved->patterns[p].slot);
            comparedPatterns += int(saved->patterns.size());
            if (!problems.empty())
                break;
        }
        context.at(format("comparing a second of audio, trial %d", trial + 1));
        double level = 0.0;
        double difference = compareAudio(*a, *b, level);
        worstAudio = std::max(worstAudio, difference);
        loudest = std::max(loudest, level);
        // No tolerance here, unlike the parameters: a difference of 1e-7 in one sample fails the
        // trial.
        if (difference > 0.0)
            problems = format("trial %d: the restored instance sounds different (largest difference %g)", trial + 1,
                              difference);
    }
    figure = format("%d trials of random %s: %s equal", kTrials, korvane ? "parameters and patterns" : "parameters",
                    chunks ? "chunk restored, parameters" : "parameters set again, values");
    if (korvane)
        figure += format(", %d patterns equal (%d of them random)", comparedPatterns, randomPatterns);
    figure += format(", %.0f s of audio each: largest difference %g, level %s RMS", kCompareSeconds, worstAudio,
                     dbfs(loudest).c_str());
    // Without this, a plug-in that ignored the written patterns would pass by comparing defaults
    // with defaults. One slot per trial may still be at its default, so up to three in the whole
    // run. Tested after the loop because the count is a sum over the trials, and only when no
    // earlier problem would be overwritten.
    if (korvane && problems.empty() && randomPatterns < kTrials * (korvane_state::kSlots - 1))
        problems = format("only %d of the written random patterns were taken", randomPatterns);
    context.report("state-round-trip", problems.empty(), problems.empty() ? figure : problems);
}

// Saves one random state, then offers the plug-in a list of damaged chunks and checks after each
// that chunk and parameters are still the saved ones. A short run of audio at the end shows
// whether the output stays finite.
void checkBadChunks(Context& context) {
    context.at("loading");
    auto plugin = context.load();
    if (!plugin)
        return;
    if (!keepsChunks(*plugin)) {
        context.pass("bad-chunks", "keeps no chunk: its parameters are its state");
        return;
    }
    const bool korvane = korvane_state::isKorvane(*plugin);
    context.at("setting random state");
    if (korvane)
        writeRandomPatterns(*plugin, context.random());
    randomParameters(*plugin, context.random());
    // The reference for the comparisons below and the source of the cut and raised chunks, so it
    // is taken after the random state is set.
    const auto before = plugin->chunk();
    if (!before) {
        context.fail("bad-chunks", "the plug-in keeps its programs as chunks but gives none");
        return;
    }
    const std::vector<float> paramsBefore = parameters(*plugin);
    const std::size_t size = before->size();

    struct Bad {
        std::string what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Bad> bad;
    // Fixed cuts are mixed with cuts relative to the size, and the filter below drops what does
    // not shorten the chunk. For a 100-byte chunk that leaves 1, 2, 3, 60, 50 and 99. The test
    // against 128 keeps the unsigned subtraction from wrapping; for an empty chunk size - 1 does
    // wrap, and the filter drops that too.
    for (std::size_t cut :
         {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(60), std::size_t(118), std::size_t(119),
          std::size_t(120), std::size_t(121), std::size_t(200), size / 2, size > 128 ? size - 128 : 0, size - 1})
        if (cut > 0 && cut < size)
            bad.push_back({format("cut to %zu bytes", cut),
                           std::vector<std::uint8_t>(before->begin(), before->begin() + std::ptrdiff_t(cut))});
    for (std::size_t n : {size, std::size_t(120), std::size_t(16), std::size_t(1)})
        bad.push_back({format("%zu zero bytes", n), std::vector<std::uint8_t>(n, 0)});
    // Draws int and narrows afterwards, because the standard does not allow byte-sized types for
    // this distribution.
    std::uniform_int_distribution<int> byte(0, 255);
    // Lengths run from one byte to far more than many states need, and include the exact size,
    // where the length alone gives nothing away.
    for (std::size_t n : {std::size_t(1), std::size_t(7), std::size_t(120), std::size_t(500), size, size + 100,
                          std::size_t(4096), std::size_t(65536)}) {
        std::vector<std::uint8_t> bytes(n);
        for (auto& b : bytes)
            b = std::uint8_t(byte(context.random()));
        bad.push_back({format("%zu random bytes", n), std::move(bytes)});
    }
    if (korvane) {
        // Whole chunks whose counts claim more than they hold.
        auto raised = [&](std::size_t at, const char* what) {
            // An offset past the end is skipped, so a short chunk yields fewer cases instead of a
            // write out of bounds.
            if (at < size) {
                // Copies the whole chunk and alters one byte, so the rest stays valid and the
                // count is the thing under test.
                std::vector<std::uint8_t> bytes(*before);
                bytes[at] = 255;
                bad.push_back({what, std::move(bytes)});
            }
        };
        raised(2, "parameter count raised to 255");
        raised(119, "pattern count raised to 255");
        raised(korvane_state::kHeaderSize + 1, "first pattern's length raised to 255");
    }

    int changed = 0;
    std::string firstChange;
    for (const Bad& b : bad) {
        context.at("restoring a chunk " + b.what);
        plugin->setChunk(b.bytes);
        const auto after = plugin->chunk();
        // The bytes must match exactly and the parameters within the tolerance. A plug-in that no
        // longer gives a chunk counts as changed.
        const bool same = after && *after == *before && firstDifference(paramsBefore, parameters(*plugin)) < 0;
        if (!same) {
            // Counts chunks that did harm, not differences, and the loop goes on so that the
            // report covers the full list.
            ++changed;
            if (firstChange.empty())
                firstChange = b.what;
            // Back to the saved state for the next one.
            plugin->setChunk(*before);
        }
    }
    context.at("processing after the bad chunks");
    // Audio runs after the whole list, on the instance that took every damaged chunk, so harm that
    // shows in neither chunk nor parameters can still surface as non-finite output.
    plugin->resume();
    Session session(*plugin);
    session.start(120.0);
    session.run(0.2, 512);
    const bool finite = session.watch().nonFinite == 0;
    std::string figure = format("%zu damaged chunks (truncated, zeroed, random%s) of a %zu-byte state: %d changed it",
                                bad.size(), korvane ? ", counts past the data" : "", size, changed);
    if (!firstChange.empty())
        figure += " (first: " + firstChange + ")";
    figure += finite ? ", output finite after them" : ", non-finite output after them";
    // Both conditions are needed: an unchanged state with non-finite output fails as well.
    context.report("bad-chunks", changed == 0 && finite, figure);
}

} // namespace korvane::host::check
