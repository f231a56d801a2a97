// compare A.wav B.wav [--tolerance T]: whether two renders sound the same to
// within T of full scale, sample by sample. Two builds that compute the same
// chain in different precisions agree this way, not byte for byte.
#include "host/lib/output_file.h"
#include "host/tool/commands.h"
#include "host/tool/plugin_options.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace korvane::tool {

namespace {

// Compares two sound files sample by sample and reports the largest difference, its place and how
// many samples go beyond the tolerance. runCompare takes the two paths, and openSound opens them
// through libsndfile, refusing what can't be read or what cutShort finds truncated. Channels, rate
// and length must match before any sample is read. Both files are then read in step, one chunk at
// a time, so memory use doesn't grow with their length. Sound owns the libsndfile handle and
// closes it on every way out.
struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using Sound = std::unique_ptr<SNDFILE, SndfileCloser>;

constexpr sf_count_t kChunkFrames = 4096;

// libsndfile reads a cut file as far as it goes and notes each header size
// that disagrees with the file, as "data : 705600 (should be 49912)".
bool cutShort(SNDFILE* sound) {
    char log[8192] = {};
    sf_command(sound, SFC_GET_LOG_INFO, log, sizeof log);
    for (const char* at = log; (at = std::strstr(at, "(should be ")) != nullptr; ++at) {
        const char* line = at;
        while (line > log && line[-1] != '\n')
            --line;
        const char* colon = std::strchr(line, ':');
        if (!colon || colon > at)
            continue;
        // strtoull skips the spaces and stops at the first character that isn't a digit. "data :
        // 705600 (should be 49912)" gives 705600 and 49912, so the file is cut; a header that
        // gives less than the file holds is let through.
        const unsigned long long given = std::strtoull(colon + 1, nullptr, 10);
        const unsigned long long there = std::strtoull(at + std::strlen("(should be "), nullptr, 10);
        if (there < given)
            return true;
    }
    return false;
}

Sound openSound(const std::string& path, SF_INFO& info, std::string& error) {
    // libsndfile wants the format field zero when it opens a file for reading.
    info = SF_INFO{};
    if (error = host::unreadableReason(path); !error.empty())
        return nullptr;
    Sound s(sf_open(path.c_str(), SFM_READ, &info));
    if (!s) {
        // No handle exists after a failed open; a null one asks libsndfile for the reason of that
        // failure.
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return s;
    }
    if (info.channels < 1 || info.frames < 0) {
        error = path + " holds no usable audio";
        // The handle comes back open although error is set, so callers must go by error, not by
        // the pointer.
        return s;
    }
    if (cutShort(s.get()))
        error = path + " is cut short: its header gives more than the file holds (" + std::to_string(info.frames) +
                " frames are there)";
    return s;
}

} // namespace

int runCompare(const Arguments& arguments) {
    std::vector<std::string> files;
    double tolerance = 1e-6;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != "--tolerance") {
            files.push_back(arguments[i]);
            continue;
        }
        if (i + 1 >= arguments.size())
            return fail(kExitUsage, "--tolerance needs a value");
        const auto v = number(arguments[++i]);
        if (!v || !(*v >= 0.0))
            return fail(kExitInput, "--tolerance takes a number from 0");
        tolerance = *v;
    }
    if (files.size() != 2)
        return fail(kExitUsage, "compare takes two sound files");

    SF_INFO ia, ib;
    std::string error;
    Sound a = openSound(files[0], ia, error);
    // Opened only after the first file went well, since openSound overwrites error and would wipe
    // the first reason.
    Sound b = error.empty() ? openSound(files[1], ib, error) : nullptr;
    if (!error.empty())
        return fail(kExitInput, error);
    // A different layout is a result of the comparison, not bad input: it goes to standard output
    // with the same status as differing samples.
    if (ia.channels != ib.channels || ia.samplerate != ib.samplerate || ia.frames != ib.frames) {
        std::printf("differ: %d channels at %d Hz, %lld frames against %d channels at %d Hz, %lld frames\n",
                    ia.channels, ia.samplerate, (long long)ia.frames, ib.channels, ib.samplerate, (long long)ib.frames);
        return kExitFailure;
    }

    // Read as double, so that float samples arrive unchanged.
    const std::size_t width = std::size_t(ia.channels);
    std::vector<double> bufA(std::size_t(kChunkFrames) * width), bufB(bufA.size());
    double worst = 0.0;
    long long worstFrame = 0, over = 0;
    int worstChannel = 0;
    for (sf_count_t done = 0; done < ia.frames;) {
        const sf_count_t want = std::min(kChunkFrames, ia.frames - done);
        if (sf_readf_double(a.get(), bufA.data(), want) != want || sf_readf_double(b.get(), bufB.data(), want) != want)
            return fail(kExitInput, "cannot read the sound files to their end");
        for (std::size_t i = 0; i < std::size_t(want) * width; ++i) {
            const double x = bufA[i], y = bufB[i];
            // Non-finite samples agree only with their like.
            const bool alike = x == y || (std::isnan(x) && std::isnan(y));
            // Equality is settled first because subtracting equal infinities gives NaN, which
            // would slip past both comparisons below. A non-finite sample against anything unlike
            // it counts as an infinite difference.
            const double d = alike ? 0.0 : (std::isfinite(x) && std::isfinite(y) ? std::fabs(x - y) : INFINITY);
            if (d > tolerance)
                ++over;
            // The strict comparison keeps the first place where the largest difference occurs.
            if (d > worst) {
                worst = d;
                // Samples are interleaved: in a stereo chunk, i = 5 is frame 2 of the chunk,
                // channel 1.
                worstFrame = done + (long long)(i / width);
                worstChannel = int(i % width);
            }
        }
        done += want;
    }
    if (worst == 0.0)
        std::printf("same: %lld frames, %d channels, every sample equal\n", (long long)ia.frames, ia.channels);
    else
        std::printf("%s: %lld frames, %d channels, largest difference %.3g at frame %lld channel %d, %lld samples "
                    "beyond %g\n",
                    over ? "differ" : "within", (long long)ia.frames, ia.channels, worst, worstFrame, worstChannel,
                    over, tolerance);
    return over ? kExitFailure : kExitOk;
}

} // namespace korvane::tool
