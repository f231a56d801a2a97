/*
 * Each post leaves its value in an atomic, and each take swaps the pending mark for its empty
 * state in one step, so a change posted during a take is either returned now or kept for the next.
 * Parameters, notes and the transport pair a value with separate bits, while the step and the
 * distortion type use -1 in the slot itself as empty. Posts between two takes merge, the last
 * value winning.
 */
#include "editor/editor_mailbox.h"

#include <algorithm>
#include <cmath>

void EditorMailbox::postParameter(int index, float value) {
    if (index < 0 || index >= kNumParams || std::isnan(value))
        return;
    m_params[std::size_t(index)].store(std::clamp(value, 0.0f, 1.0f), std::memory_order_relaxed);
    // Raised after the value is stored: the reader that takes the bit then sees this value or a
    // newer one, so the store can be relaxed. Index 5 sets bit 5, and the mask has room for
    // indexes 0..31.
    m_paramDirty.fetch_or(std::uint32_t(1) << index, std::memory_order_acq_rel);
}

void EditorMailbox::postRefresh(bool onlySteps) {
    m_refresh.fetch_or(onlySteps ? kRefreshSteps : kRefreshAll, std::memory_order_acq_rel);
}

void EditorMailbox::postStep(int step) {
    if (step < 0 || step >= kSteps)
        return;
    m_step.store(step, std::memory_order_release);
}

void EditorMailbox::postNote(int note, bool on) {
    if (note < 0 || note >= kNotes)
        return;
    const std::size_t word = std::size_t(note) / 64;
    // Note 70 gives word 1, bit 6.
    const std::uint64_t bit = std::uint64_t(1) << (note % 64);
    if (on)
        m_lit[word].fetch_or(bit, std::memory_order_acq_rel);
    else
        m_lit[word].fetch_and(~bit, std::memory_order_acq_rel);
    m_litDirty[word].fetch_or(bit, std::memory_order_acq_rel);
}

void EditorMailbox::postTransport(bool playing) {
    m_playing.store(playing, std::memory_order_release);
    // A stop and a start between two takes leave both bits set; m_playing then tells which state
    // holds.
    m_transportEdges.fetch_or(playing ? kStarted : kStopped, std::memory_order_acq_rel);
}

void EditorMailbox::postDistoType(int type) {
    if (type < 0 || type >= kNumDistoTypes)
        return;
    m_distoType.store(type, std::memory_order_release);
}

EditorMailbox::Refresh EditorMailbox::takeRefresh() {
    const std::uint32_t r = m_refresh.exchange(0, std::memory_order_acq_rel);
    // A full refresh includes the steps, so it wins when both bits are set.
    if (r & kRefreshAll)
        return Refresh::kAll;
    return r ? Refresh::kSteps : Refresh::kNone;
}

std::optional<int> EditorMailbox::takeStep() {
    const int step = m_step.exchange(-1, std::memory_order_acq_rel);
    if (step < 0)
        return std::nullopt;
    return step;
}

std::optional<EditorMailbox::Transport> EditorMailbox::takeTransport() {
    const std::uint32_t edges = m_transportEdges.exchange(0, std::memory_order_acq_rel);
    if (!edges)
        return std::nullopt;
    return Transport{(edges & kStarted) != 0, (edges & kStopped) != 0, m_playing.load(std::memory_order_acquire)};
}

std::optional<int> EditorMailbox::takeDistoType() {
    const int type = m_distoType.exchange(-1, std::memory_order_acq_rel);
    if (type < 0)
        return std::nullopt;
    return type;
}

void EditorMailbox::clear() {
    // Clears the marks only; m_params, m_lit and m_playing keep their last values.
    takeParameters();
    takeRefresh();
    takeStep();
    takeTransport();
    takeNotes([](int, bool) {});
    takeDistoType();
}
