#pragma once

namespace ohm::archi::x86 {

// Probe of the x86 identification instruction; fills its flags once
// collect_interesting_info() has run.
class CpuIdx86 {
public:
    CpuIdx86() = default;

    void collect_interesting_info();
    static bool has_cpuid() { return true; }
    static void call_cpuid(unsigned int fnc, int& eax, int& ebx, int& ecx, int& edx);

    // Family, model and stepping from leaf 1's EAX.
    static void decode_signature(unsigned int eax, int& family, int& model, int& stepping);

    bool _probed_flag = false;
    bool _mmx = false;
    bool _3dnow = false;
    bool _sse = false;
    bool _sse2 = false;
    bool _sse3 = false;
    bool _tsc_invariant = false;
    bool _cmpxchg16b = false;
    int _family = 0;
    int _model = 0;
    int _stepping = 0;
};

} // namespace ohm::archi::x86
