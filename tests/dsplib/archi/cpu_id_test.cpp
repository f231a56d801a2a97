/*
 * Checks the processor detection against two outside sources: the flags that Linux reports, and
 * CPUID leaf 1 read again by the test. The shared instance is compared with the kernel's list,
 * while tests that alter flags work on a copy. Signature decoding is checked with fixed register
 * values, so that part gives the same result on any machine.
 */
#include "dsplib/archi/cpu_id.h"
#include "dsplib/archi/x86/cpu_idx86.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

using ohm::archi::CpuId;
using ohm::archi::x86::CpuIdx86;

// The flags the kernel lists for the first processor.
std::set<std::string> proc_cpuinfo_flags() {
    // If the file can't be opened the loop never runs, and the empty set makes the caller skip its
    // test.
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    std::set<std::string> flags;
    while (std::getline(in, line)) {
        if (line.rfind("flags", 0) == 0) {
            std::istringstream words(line.substr(line.find(':') + 1));
            std::string w;
            while (words >> w) {
                flags.insert(w);
            }
            break;
        }
    }
    return flags;
}

TEST(CpuId, FlagsAgreeWithTheKernel) {
    const auto flags = proc_cpuinfo_flags();
    if (flags.empty()) {
        GTEST_SKIP() << "no /proc/cpuinfo flags line";
    }
    const CpuId& cpu = CpuId::use_instance();
    EXPECT_EQ(cpu._mmx, flags.count("mmx") == 1);
    EXPECT_EQ(cpu._sse, flags.count("sse") == 1);
    EXPECT_EQ(cpu._sse2, flags.count("sse2") == 1);
    // Linux lists SSE3 under the name pni.
    EXPECT_EQ(cpu._sse3, flags.count("pni") == 1);
    EXPECT_EQ(cpu._cmpxchg16b, flags.count("cx16") == 1);
    EXPECT_EQ(cpu._3dnow, flags.count("3dnow") == 1);
    EXPECT_FALSE(cpu._other_4f);
}

TEST(CpuId, GenericFlagsFollowTheSpecificOnes) {
    // A copy, so that the reset below leaves the shared instance intact for other tests.
    CpuId cpu = CpuId::use_instance();
    EXPECT_EQ(cpu._vect_4f, cpu._sse);
    EXPECT_EQ(cpu._vect_2d, cpu._sse2);
    EXPECT_EQ(cpu._vect_2f, cpu._3dnow);

    // The generic flags are derived only when build_generic_flags runs, so it must follow the
    // changes to the specific ones. Here _vect_4f has to come from _other_4f alone, as _sse was
    // reset.
    cpu.reset_features();
    cpu._3dnow = true;
    cpu._other_4f = true;
    cpu.build_generic_flags();
    EXPECT_TRUE(cpu._vect_2f);
    EXPECT_TRUE(cpu._vect_4f);
    EXPECT_FALSE(cpu._vect_2d);
}

TEST(CpuId, OneInstancePerProcess) {
    EXPECT_EQ(&CpuId::use_instance(), &CpuId::use_instance());
}

// Worked case 0x00A20F10: base family 15 plus extended family 10 gives 25, extended model 2 above
// base model 1 gives 0x21, and the low four bits give stepping 0.
TEST(CpuIdx86, SignatureDecoding) {
    struct Case {
        unsigned int eax;
        int family;
        int model;
        int stepping;
    };
    // clang-format off
    const Case cases[] = {
        {0x00800F12u, 23, 0x01, 2},  // base family 15 + extended 8
        {0x00A20F10u, 25, 0x21, 0},  // extended model goes above the base model
        {0x000906EAu,  6, 0x0E, 10}, // family 6: extended model left out
        {0x00000F00u, 15, 0x00, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        // No case expects -1, so an output that is left unwritten fails.
        int family = -1;
        int model = -1;
        int stepping = -1;
        CpuIdx86::decode_signature(c.eax, family, model, stepping);
        EXPECT_EQ(family, c.family) << std::hex << c.eax;
        EXPECT_EQ(model, c.model) << std::hex << c.eax;
        EXPECT_EQ(stepping, c.stepping) << std::hex << c.eax;
    }
}

TEST(CpuIdx86, ProbeMatchesLeafOne) {
    CpuIdx86 probe;
    EXPECT_FALSE(probe._probed_flag);
    EXPECT_EQ(probe._family, 0);
    probe.collect_interesting_info();
    // Stops here on failure, as the comparisons below mean nothing without a completed probe.
    ASSERT_TRUE(probe._probed_flag);

    int eax = 0;
    int ebx = 0;
    int ecx = 0;
    int edx = 0;
    CpuIdx86::call_cpuid(1, eax, ebx, ecx, edx);
    int family = 0;
    int model = 0;
    int stepping = 0;
    CpuIdx86::decode_signature(static_cast<unsigned int>(eax), family, model, stepping);
    EXPECT_EQ(probe._family, family);
    EXPECT_EQ(probe._model, model);
    EXPECT_EQ(probe._stepping, stepping);
    if (probe._family <= 14) {
        EXPECT_TRUE(probe._tsc_invariant);
    }
}

} // namespace
