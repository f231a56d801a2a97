#pragma once

namespace ohm::archi {

// The vector instruction sets of this processor, probed once per process.
class CpuId {
public:
    static const CpuId& use_instance();

    CpuId();
    ~CpuId() = default;

    void reset_features();
    void build_generic_flags();

    // Architecture-neutral flags.
    bool _vect_2f = false;
    bool _vect_4f = false;
    bool _vect_2d = false;
    bool _cmpxchg16b = false;
    // 4-lane floats of another architecture; never set on x86.
    bool _other_4f = false;
    bool _mmx = false;
    bool _3dnow = false;
    bool _sse = false;
    bool _sse2 = false;
    bool _sse3 = false;
};

} // namespace ohm::archi
