/*
 * Probes the x86 processor, copies its instruction-set flags and derives the architecture-neutral
 * vector flags from them; the shared instance does so on first use.
 */
#include "dsplib/archi/cpu_id.h"

#include "dsplib/archi/x86/cpu_idx86.h"

namespace ohm::archi {

const CpuId& CpuId::use_instance() {
    static const CpuId instance;
    return instance;
}

CpuId::CpuId() {
    reset_features();
    x86::CpuIdx86 probe;
    probe.collect_interesting_info();
    if (probe._probed_flag) {
        _mmx = probe._mmx;
        _3dnow = probe._3dnow;
        _sse = probe._sse;
        _sse2 = probe._sse2;
        _sse3 = probe._sse3;
        _cmpxchg16b = probe._cmpxchg16b;
    }
    // Has to follow the copy: the derived flags read _3dnow, _sse and _sse2, which
    // reset_features() has just cleared.
    build_generic_flags();
}

void CpuId::reset_features() {
    _vect_2f = false;
    _vect_4f = false;
    _vect_2d = false;
    _cmpxchg16b = false;
    _other_4f = false;
    _mmx = false;
    _3dnow = false;
    _sse = false;
    _sse2 = false;
    _sse3 = false;
}

void CpuId::build_generic_flags() {
    _vect_2f = _3dnow;
    _vect_4f = _other_4f || _sse;
    _vect_2d = _sse2;
}

} // namespace ohm::archi
