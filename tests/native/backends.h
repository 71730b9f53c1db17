// SPDX-License-Identifier: Apache-2.0 OR MIT
// The tables of this build (native::all()) as the parameter of a
// value-parameterised test: every table but the portable one for the tests
// that hold a kernel against its portable twin (FastTable), every table for
// those that hold each against a model of its own (AnyTable). A table this
// CPU (or operating system) cannot run is skipped with its name; a new
// backend's table is tested by being in native::all().
//
//   class MyKernel : public test::FastTable {};
//   TAMOK_TEST_FAST_TABLES(MyKernel);
//   TEST_P(MyKernel, MatchesPortable) { ... fast() ... native::portable() ... }
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "native/api.h"

namespace tamok::native {
// A table parameter prints as its name (test listings, failure messages).
inline void PrintTo(const backend* be, std::ostream* os) { *os << be->name; }
}  // namespace tamok::native

namespace tamok::test {

inline std::vector<const native::backend*> fast_tables() {
    std::vector<const native::backend*> v;
    for (const native::backend* be : native::all()) {
        if (be != &native::portable()) v.push_back(be);
    }
    return v;
}

inline std::string table_param_name(const ::testing::TestParamInfo<const native::backend*>& info) {
    std::string s = info.param->name;
    for (char& c : s) {
        if (c == '-') c = '_';
    }
    return s;
}

inline std::vector<const native::backend*> all_tables() {
    return std::vector<const native::backend*>(native::all().begin(), native::all().end());
}

class AnyTable : public ::testing::TestWithParam<const native::backend*> {
  protected:
    void SetUp() override {
        if (!GetParam()->runs()) {
            GTEST_SKIP() << "table " << GetParam()->name << ": this CPU (or operating system) cannot run it";
        }
    }
    const native::backend& table() const { return *GetParam(); }
};

class FastTable : public AnyTable {
  protected:
    const native::backend& fast() const { return *GetParam(); }
};

}  // namespace tamok::test

// A build without fast tables (TAMOK_SIMD off, or not x86-64) has no
// parameters: the suite is then empty, which is not an error.
#define TAMOK_TEST_FAST_TABLES(Suite)                                                                   \
    GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Suite);                                               \
    INSTANTIATE_TEST_SUITE_P(Tables, Suite, ::testing::ValuesIn(::tamok::test::fast_tables()),          \
                             ::tamok::test::table_param_name)

#define TAMOK_TEST_ALL_TABLES(Suite)                                                                    \
    INSTANTIATE_TEST_SUITE_P(Tables, Suite, ::testing::ValuesIn(::tamok::test::all_tables()),           \
                             ::tamok::test::table_param_name)
