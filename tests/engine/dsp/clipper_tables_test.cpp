/*
 * Pins the contents of the three clipper tables and the interpolating read made through
 * shaperLookup. The shape test checks ordering and the straight start of the saturation curves,
 * and the entry cases then fix single values, which the lookup cases rely on as expected results.
 * Helpers turn table positions into inputs and back, so a case can aim at an entry, between two
 * entries or just past an end. The tests only read the shared global tables, so their order does
 * not matter.
 */
#include "engine/dsp/clipper_tables.h"

#include "tests/engine/dsp/distortion_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <tuple>
#include <vector>

namespace {

using namespace distortion_test;

TEST(ClipperTablesTest, LayoutAndShape) {
    for (const ShaperTable* t : {&g_clipT1, &g_clipTpos, &g_clipTneg}) {
        EXPECT_EQ(t->count, 100);
        EXPECT_FLOAT_EQ(t->scale, 101.97f);
    }
    EXPECT_EQ(g_clipT1.x0, 0.0f);
    EXPECT_EQ(g_clipTpos.x0, 0.006f);
    EXPECT_EQ(g_clipTneg.x0, 0.006f);
    // Starts at 1 because entries are compared with their predecessor. The comparisons are strict,
    // so two equal neighbours fail.
    for (int i = 1; i < ShaperTable::kSize; ++i) {
        EXPECT_LT(g_clipT1.values[i], g_clipT1.values[i - 1]) << i;
        EXPECT_GT(g_clipTpos.values[i], g_clipTpos.values[i - 1]) << i;
        EXPECT_GT(g_clipTneg.values[i], g_clipTneg.values[i - 1]) << i;
        // Equality is allowed because both saturation curves share their first entries and part
        // only later.
        EXPECT_LE(g_clipTneg.values[i], g_clipTpos.values[i]) << i;
    }
    // The saturation curves start on the line (2i + 1) x 1.2 / 199.
    for (int i = 0; i < 15; ++i) {
        // For example, i = 0 gives 1.2 / 199 = 0.0060302 and i = 14 gives 29 x 1.2 / 199 =
        // 0.1748744.
        EXPECT_NEAR(g_clipTpos.values[i], (2 * i + 1) * 1.2 / 199.0, 1e-7) << i;
        EXPECT_NEAR(g_clipTneg.values[i], (2 * i + 1) * 1.2 / 199.0, 1e-7) << i;
    }
}

struct EntryCase {
    const ShaperTable* table;
    int index;
    float value;
};

class ClipperTableEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ClipperTableEntryTest, Entry) {
    // Compares floats exactly, so a last-digit change in a stored value fails. The index is not
    // checked here and must lie inside the table.
    EXPECT_EQ(GetParam().table->values[GetParam().index], GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ClipperTableEntryTest,
    ::testing::Values(EntryCase{&g_clipT1, 0, 0.0f}, EntryCase{&g_clipT1, 9, -0.27926925f},
                      EntryCase{&g_clipT1, 37, -0.4217304f}, EntryCase{&g_clipT1, 64, -0.45992693f},
                      EntryCase{&g_clipT1, 99, -0.5521558f}, EntryCase{&g_clipTpos, 0, 0.0060301507f},
                      EntryCase{&g_clipTpos, 27, 0.3316582f}, EntryCase{&g_clipTpos, 58, 0.69428617f},
                      EntryCase{&g_clipTpos, 99, 0.8013412f}, EntryCase{&g_clipTneg, 15, 0.18693466f},
                      EntryCase{&g_clipTneg, 49, 0.58336675f}, EntryCase{&g_clipTneg, 82, 0.6631935f},
                      EntryCase{&g_clipTneg, 99, 0.6746817f}));

struct LookupCase {
    const ShaperTable* table;
    double input;
    double expected;
};

class ShaperLookupTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ShaperLookupTest, Value) {
    EXPECT_NEAR(shaperLookup(*GetParam().table, GetParam().input), GetParam().expected, 1e-7);
}

// Fractional table position of x, negative below x0. Widening before the subtraction keeps float
// rounding out of the expected values.
double pos(const ShaperTable& t, double x) {
    return double(t.scale) * (x - double(t.x0));
}
// The line through entries 0 and 1, where truncation toward zero puts
// positions between -1 and 0.
double firstLine(const ShaperTable& t, double x) {
    const double fr = pos(t, x);
    return (1.0 - fr) * t.values[0] + fr * t.values[1];
}
// Inverse of pos: k = 9.5 on g_clipT1 gives 9.5 / 101.97 = 0.09316, halfway between entries 9 and
// 10.
double entryInput(const ShaperTable& t, double k) {
    return double(t.x0) + k / double(t.scale);
}

// The two inputs around position -1 pin a jump: at -0.999 the line still gives about -0.00602,
// while at -1.0001 the result is the first value, +0.00603.
INSTANTIATE_TEST_SUITE_P(
    Lookups, ShaperLookupTest,
    ::testing::Values(LookupCase{&g_clipT1, 0.0, 0.0}, LookupCase{&g_clipT1, entryInput(g_clipT1, 9.0), -0.27926925},
                      LookupCase{&g_clipT1, entryInput(g_clipT1, 9.5), 0.5 * (-0.27926925 - 0.30222994)},
                      LookupCase{&g_clipT1, entryInput(g_clipT1, 98.25), 0.75 * -0.5430904 + 0.25 * -0.5521558},
                      // From entry 99 on: the last value.
                      LookupCase{&g_clipT1, 99.0 / 101.97, -0.5521558}, LookupCase{&g_clipT1, 0.999, -0.5521558},
                      LookupCase{&g_clipT1, 1e300, -0.5521558},
                      // Below the first entry: truncation toward zero extrapolates down to
                      // position -1, then the first value.
                      LookupCase{&g_clipTpos, 0.0, firstLine(g_clipTpos, 0.0)},
                      LookupCase{&g_clipTneg, 0.003, firstLine(g_clipTneg, 0.003)},
                      LookupCase{&g_clipTpos, 0.006 - 0.999 / 101.97, firstLine(g_clipTpos, 0.006 - 0.999 / 101.97)},
                      LookupCase{&g_clipTpos, 0.006 - 1.0001 / 101.97, 0.0060301507}, LookupCase{&g_clipT1, -5.0, 0.0},
                      LookupCase{&g_clipTpos, -1e300, 0.0060301507},
                      LookupCase{&g_clipTpos, 0.006 + 99.0 / 101.97, 0.8013412},
                      LookupCase{&g_clipTneg, 0.006 + 99.0 / 101.97, 0.6746817},
                      // Values no table covers stay inside it.
                      LookupCase{&g_clipTpos, double(NAN), 0.0060301507},
                      LookupCase{&g_clipT1, double(INFINITY), -0.5521558},
                      LookupCase{&g_clipTneg, -double(INFINITY), 0.0060301507}));

// The expected number is written out instead of taken from firstLine, so an error shared by helper
// and lookup would still show.
TEST(ShaperLookupTest, ExtrapolatedOffsetAtZeroIsNegative) {
    // Pin = 0 reads Tpos at position -0.612: a small negative value, whose
    // magnitude is the clipper's offset on silence.
    EXPECT_NEAR(shaperLookup(g_clipTpos, 0.0), -0.0013486, 1e-6);
}

} // namespace
