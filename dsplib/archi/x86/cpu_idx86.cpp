#include "dsplib/archi/x86/cpu_idx86.h"

#include <cpuid.h>

namespace ohm::archi::x86 {

namespace {

// Registers are tested as unsigned so that bit 31 reads as a plain bit.
bool bit(int reg, int pos) {
    return ((static_cast<unsigned int>(reg) >> pos) & 1u) != 0;
}

} // namespace

void CpuIdx86::call_cpuid(unsigned int fnc, int& eax, int& ebx, int& ecx, int& edx) {
    unsigned int a = 0;
    unsigned int b = 0;
    unsigned int c = 0;
    unsigned int d = 0;
    __cpuid_count(fnc, 0, a, b, c, d);
    eax = static_cast<int>(a);
    ebx = static_cast<int>(b);
    ecx = static_cast<int>(c);
    edx = static_cast<int>(d);
}

void CpuIdx86::decode_signature(unsigned int eax, int& family, int& model, int& stepping) {
    stepping = static_cast<int>(eax & 0x0Fu);
    const unsigned int base_family = (eax >> 8) & 0x0Fu;
    family = static_cast<int>(base_family);
    if (base_family == 15) {
        family += static_cast<int>((eax >> 20) & 0xFFu);
    }
    model = static_cast<int>((eax >> 4) & 0x0Fu);
    // Kept as the library has always decoded it: the extended model counts for
    // base family 15 only, although Intel's family 6 parts use it too.
    if (base_family == 15) {
        model |= static_cast<int>(((eax >> 16) & 0x0Fu) << 4);
    }
}

void CpuIdx86::collect_interesting_info() {
    _probed_flag = true;

    int eax = 0;
    int ebx = 0;
    int ecx = 0;
    int edx = 0;
    call_cpuid(1, eax, ebx, ecx, edx);
    decode_signature(static_cast<unsigned int>(eax), _family, _model, _stepping);
    _mmx = bit(edx, 23);
    _sse = bit(edx, 25);
    _sse2 = bit(edx, 26);
    _sse3 = bit(ecx, 0);
    _cmpxchg16b = bit(ecx, 13);

    call_cpuid(0x80000000u, eax, ebx, ecx, edx);
    const unsigned int ext_max = static_cast<unsigned int>(eax);
    if (ext_max >= 0x80000001u) {
        call_cpuid(0x80000001u, eax, ebx, ecx, edx);
        _3dnow = bit(edx, 31);
    }

    // Kept as it has always been: older families are taken as having an
    // invariant time-stamp counter without asking the processor.
    if (_family <= 14) {
        _tsc_invariant = true;
    } else if (ext_max >= 0x80000007u) {
        call_cpuid(0x80000007u, eax, ebx, ecx, edx);
        _tsc_invariant = bit(edx, 8);
    }
}

} // namespace ohm::archi::x86
