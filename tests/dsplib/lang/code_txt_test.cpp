#include "dsplib/lang/code_txt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ohm::lang::CodeTxt;
using ohm::lang::get_code_txt;
using ohm::lang::get_code_txt_nn;

// clang-format off
const CodeTxt errors[] = {{-1, "failed"}, {0, "ok"}, {7, "first seven"}, {7, "second seven"}, {99, nullptr}};
const CodeTxt more[] = {{7, "later seven"}, {1LL << 40, "large"}, {3, "three"}, {0, nullptr}};
const CodeTxt empty_first[] = {{5, nullptr}, {5, "unreachable"}, {0, nullptr}};
const CodeTxt* const both[] = {errors, more, nullptr};
const CodeTxt* const none[] = {nullptr};
// clang-format on

TEST(CodeTxt, Lookups) {
    struct Case {
        std::int64_t code;
        const CodeTxt* table;
        const CodeTxt* const* list;
        const char* txt; // null: not found
    };
    // clang-format off
    const Case cases[] = {
        {-1, errors, nullptr, "failed"},
        {7, errors, nullptr, "first seven"},     // first of two records
        {99, errors, nullptr, nullptr},          // the end record's code is not looked at
        {3, errors, nullptr, nullptr},
        {5, empty_first, nullptr, nullptr},      // a table ending at once finds nothing
        {7, nullptr, both, "first seven"},       // earlier table first
        {1LL << 40, nullptr, both, "large"},
        {3, nullptr, both, "three"},
        {99, nullptr, both, nullptr},
        {0, nullptr, none, nullptr},             // empty list
    };
    // clang-format on
    for (const Case& c : cases) {
        const char* plain = c.list ? get_code_txt(c.code, c.list) : get_code_txt(c.code, c.table);
        const char* nn = c.list ? get_code_txt_nn(c.code, c.list) : get_code_txt_nn(c.code, c.table);
        if (c.txt == nullptr) {
            EXPECT_EQ(plain, nullptr) << c.code;
            ASSERT_NE(nn, nullptr);
            EXPECT_STREQ(nn, "") << c.code;
        } else {
            EXPECT_STREQ(plain, c.txt) << c.code;
            EXPECT_STREQ(nn, c.txt) << c.code;
        }
    }
}

} // namespace
