#pragma once
// Tests of paired measurements: the paired t-test and the Wilcoxon signed-rank test. The i-th
// value of the first list pairs with the i-th of the second; pairs with a non-finite side are
// dropped.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/analysis/test_result.hpp"

namespace morvantix::analysis::tests {

struct UnequalLengths {
  std::uint64_t len_a = 0;
  std::uint64_t len_b = 0;
  friend bool operator==(const UnequalLengths&, const UnequalLengths&) = default;
};
struct TooFewPairs {
  std::uint64_t needed = 0;
  std::uint64_t found = 0;
  friend bool operator==(const TooFewPairs&, const TooFewPairs&) = default;
};
struct NoSpread {
  friend bool operator==(const NoSpread&, const NoSpread&) = default;
};
struct AllZeroDifferences {
  friend bool operator==(const AllZeroDifferences&, const AllZeroDifferences&) = default;
};

using PairedTestError = std::variant<UnequalLengths, TooFewPairs, NoSpread, AllZeroDifferences>;

struct CompletePairs {
  std::vector<double> a;
  std::vector<double> b;
};

// The pairs whose two values are finite, in input order; lists of different lengths (counting
// every entry) are refused.
std::expected<CompletePairs, PairedTestError> complete_pairs(std::span<const double> values_a,
                                                             std::span<const double> values_b);

std::expected<TestResult, PairedTestError> paired_t_test(std::span<const double> values_a,
                                                         std::span<const double> values_b, const std::string& label_a,
                                                         const std::string& label_b);

// Exact distribution (zero differences ranked, Pratt) below 50 complete pairs, else the normal
// approximation with zero differences dropped (Wilcoxon).
std::expected<TestResult, PairedTestError> wilcoxon_signed_rank(std::span<const double> values_a,
                                                                std::span<const double> values_b,
                                                                const std::string& label_a, const std::string& label_b);

std::string paired_test_error_message(const PairedTestError& error, const std::string& label_a,
                                      const std::string& label_b);

}  // namespace morvantix::analysis::tests
