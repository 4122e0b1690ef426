#pragma once
// The comparison of a result with its reference value within a relative tolerance.

#include <gtest/gtest.h>

#include <cmath>

namespace morvantix::analysis::testing {

inline void expect_relative(double actual, double expected, double tolerance) {
  EXPECT_LE(std::abs(actual - expected), tolerance * std::abs(expected)) << actual << " vs " << expected;
}

}  // namespace morvantix::analysis::testing
