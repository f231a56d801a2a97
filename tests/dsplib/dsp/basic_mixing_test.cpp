/*
 * Checks the process-wide table of mixing kernel pointers: null at first, pointed by a set-up at
 * the BasicMixingFpu functions of the same names, and unchanged by set-ups racing on several
 * threads. The tests share this static table, so their order matters: after one has called
 * setup(), the null checks can no longer pass.
 */
#include "dsplib/dsp/basic_mixing.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using ohm::dsp::BasicMixing;
using ohm::dsp::BasicMixingFpu;

// Must run first in this process: nothing here has set the table up yet.
TEST(BasicMixing, TableIsEmptyUntilASetUpRuns) {
    EXPECT_EQ(BasicMixing::copy_1_ni1, nullptr);
    EXPECT_EQ(BasicMixing::copy_1_1_vlrauto, nullptr);
    EXPECT_EQ(BasicMixing::add_sub_ip_2_2, nullptr);
}

TEST(BasicMixing, SetUpFillsEveryPointerWithItsKernel) {
    BasicMixing::setup();
    EXPECT_TRUE(BasicMixing::is_ready());
    int count = 0;
#define CHECK_POINTER(name)                                                                                            \
    EXPECT_EQ(BasicMixing::name, &BasicMixingFpu::name) << #name;                                                      \
    ++count;
    OHM_DSP_BASIC_MIXING_KERNELS(CHECK_POINTER)
#undef CHECK_POINTER
    EXPECT_EQ(count, 108);
}

TEST(BasicMixing, ConcurrentSetUpsLeaveOneTable) {
    std::vector<std::thread> threads;
    // Three threads take the static setup() and three construct an object, so both ways in race
    // each other.
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t] {
            if (t % 2 == 0) {
                BasicMixing::setup();
            } else {
                BasicMixing own;
                EXPECT_EQ(own._state, 1);
                own.setup_internal();
            }
            // Reading while others set up must see the kernel, never null.
            float dst[4] = {};
            const float src[4] = {1, 2, 3, 4};
            // With both gain arguments at 2, the fourth sample becomes 4 * 2 = 8.
            BasicMixing::copy_1_1_vlrauto(dst, src, 4, 2.0f, 2.0f);
            EXPECT_EQ(dst[3], 8.0f);
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(BasicMixing::copy_ni1_1, &BasicMixingFpu::copy_ni1_1);
    EXPECT_EQ(&BasicMixing::use_instance(), &BasicMixing::use_instance());
}

} // namespace
