// The hand-over from the audio and host threads to the window. Writers keep
// only the latest of each kind of change in atomics and raise a dirty bit;
// the UI thread takes the dirty bits and applies the latest values. Posting
// never allocates, locks or waits; intermediate values may be dropped.
#pragma once

#include "engine/params.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

class EditorMailbox {
public:
    static constexpr int kSteps = 64;
    static constexpr int kNotes = 128;

    // Writers (any thread).
    // A parameter value for its control: NaN is dropped, the rest clamped to
    // 0..1 so no control indexes outside its arrays. Other indexes dropped.
    void postParameter(int index, float value);
    // A refresh of the step cells only, or of everything the pattern shows.
    void postRefresh(bool onlySteps);
    // The step now starting, 0..63; others dropped.
    void postStep(int step);
    // A key lit (on) or darkened; notes outside 0..127 dropped.
    void postNote(int note, bool on);
    // The host transport started or stopped.
    void postTransport(bool playing);
    // The distortion type (a DistoType); others dropped.
    void postDistoType(int type);

    // Reader (the UI thread). Each take empties what it returns.
    // Bit i set: parameter i changed; its latest value is parameterValue(i).
    std::uint32_t takeParameters() { return m_paramDirty.exchange(0, std::memory_order_acq_rel); }
    float parameterValue(int index) const { return m_params[std::size_t(index)].load(std::memory_order_relaxed); }
    enum class Refresh { kNone, kSteps, kAll };
    Refresh takeRefresh();
    std::optional<int> takeStep();
    struct Transport {
        bool started = false; // a start arrived since the last take
        bool stopped = false;
        bool playing = false; // the latest state
    };
    std::optional<Transport> takeTransport();
    // Calls f(note, lit) for every key changed since the last take.
    template <class F>
    void takeNotes(F f);
    std::optional<int> takeDistoType();

    // Drops everything pending (the window is about to be built afresh).
    void clear();

private:
    static constexpr std::uint32_t kRefreshSteps = 1;
    static constexpr std::uint32_t kRefreshAll = 2;
    static constexpr std::uint32_t kStarted = 1;
    static constexpr std::uint32_t kStopped = 2;

    std::array<std::atomic<float>, kNumParams> m_params{};
    std::atomic<std::uint32_t> m_paramDirty{0};
    std::atomic<std::uint32_t> m_refresh{0};
    std::atomic<int> m_step{-1};
    std::atomic<std::uint32_t> m_transportEdges{0};
    std::atomic<bool> m_playing{false};
    std::array<std::atomic<std::uint64_t>, 2> m_lit{};
    std::array<std::atomic<std::uint64_t>, 2> m_litDirty{};
    std::atomic<int> m_distoType{-1};
};

template <class F>
void EditorMailbox::takeNotes(F f) {
    for (std::size_t word = 0; word < m_litDirty.size(); ++word) {
        std::uint64_t dirty = m_litDirty[word].exchange(0, std::memory_order_acq_rel);
        // Read after the dirty bits: the lit state is at least as new.
        const std::uint64_t lit = m_lit[word].load(std::memory_order_acquire);
        while (dirty) {
            const int bit = __builtin_ctzll(dirty);
            dirty &= dirty - 1;
            f(int(word) * 64 + bit, ((lit >> bit) & 1u) != 0);
        }
    }
}
