// The host's own record of the parameters kept true after commands that set
// them behind its back: imports, a bank, the random parameters rows. Such a
// command runs inside a scope; when it ends, every parameter whose value
// changed is sent to the host as automation, with the engine's value, and a
// changed bank also asks the host to read the display again. UI thread only:
// the host is never called from the audio thread for this.
#pragma once

#include "engine/params.h"

#include <array>

class Korvane;

namespace host_sync {

class Scope {
public:
    // `bank`: the command may replace the whole state.
    explicit Scope(Korvane& engine, bool bank = false);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Korvane& m_engine;
    bool m_bank;
    // A scope inside another for the same engine leaves the telling to the
    // outer one, so that no change is told twice.
    bool m_outer;
    std::array<float, kNumParams> m_before{};
};

} // namespace host_sync
