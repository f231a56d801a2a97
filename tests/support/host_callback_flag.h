// Set while the engine is inside a host callback, so heap counters can
// leave the host's own bookkeeping out.
#pragma once

namespace testing_support {
inline thread_local bool tl_inHostCallback = false;
}
