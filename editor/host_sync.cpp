/*
 * Takes a snapshot of the parameters when the outermost scope for an engine begins and compares it
 * with the engine's values when that scope ends. The list of active engines is per thread and
 * tells an inner scope that it has nothing to do.
 */
#include "editor/host_sync.h"

#include "engine/korvane.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace host_sync {

namespace {

// The engines inside a scope on this thread.
thread_local std::vector<const Korvane*> t_active;

// Compares bits, so an unchanged NaN does not count as a change.
bool same(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

Scope::Scope(Korvane& engine, bool bank)
    : m_engine(engine), m_bank(bank), m_outer(std::find(t_active.begin(), t_active.end(), &engine) == t_active.end()) {
    if (!m_outer)
        return;
    t_active.push_back(&engine);
    for (int i = 0; i < kNumParams; ++i)
        m_before[std::size_t(i)] = engine.getParameter(i);
}

Scope::~Scope() {
    if (!m_outer)
        return;
    // Removed before the early return, so no path leaves the engine listed.
    t_active.erase(std::find(t_active.begin(), t_active.end(), &m_engine));
    vst2::HostCallback host = m_engine.getAudioMaster();
    if (!host)
        return;
    bool changed = false;
    for (int i = 0; i < kNumParams; ++i) {
        const float now = m_engine.getParameter(i);
        if (same(now, m_before[std::size_t(i)]))
            continue;
        changed = true;
        host(m_engine.getAeffect(), vst2::audioMasterAutomate, i, 0, nullptr, now);
    }
    if (changed && m_bank)
        host(m_engine.getAeffect(), vst2::audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f);
}

} // namespace host_sync
