/*
 * Compares two matched samples through their pairwise differences, either by a t statistic on the
 * mean difference or by the signed-rank sum of the positive ones. Both tests first reduce the
 * input to pairs that are finite on both sides, then refuse data they cannot test, and finally
 * fill a common result from the kept pairs. The rank test enumerates sign patterns for shorter
 * lists and uses a normal curve for longer ones. Failures travel as a variant, which the message
 * function turns into text with the group labels.
 */
#include "core/analysis/paired_tests.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/analysis/group_tests.hpp"
#include "core/analysis/normal_distribution.hpp"
#include "core/analysis/special_functions.hpp"

namespace morvantix::analysis::tests {

namespace {

using u128 = unsigned __int128;

// Compared with the number of complete pairs, zero differences included: 49 pairs take the exact
// path and 50 the approximation, however many differences are zero.
constexpr std::size_t kExactLimit = 50;
constexpr double kNoiseFactor = 2.220446049250313e-15;  // 10 * 2^-52

TestResult paired_result(std::string name, double statistic, double p, const CompletePairs& pairs,
                         const std::string& label_a, const std::string& label_b) {
  TestResult r;
  r.test_name = std::move(name);
  r.statistic = statistic;
  r.p_value = p;
  r.significant = p < 0.05;
  r.group_labels = {label_a, label_b};
  // Both groups have the same size here, because values are kept or dropped as pairs.
  r.group_sizes = {pairs.a.size(), pairs.a.size()};
  r.group_means = {mean_of(pairs.a), mean_of(pairs.b)};
  return r;
}

std::vector<double> differences(const CompletePairs& pairs) {
  std::vector<double> d(pairs.a.size());
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = pairs.a[i] - pairs.b[i];
  return d;
}

// Two-sided exact p of the signed-rank sum w_plus over the sign assignments of the non-zero
// differences (doubled ranks, so every rank is an integer).
double exact_signed_rank_p(std::span<const double> ranks, std::span<const double> d, double w_plus) {
  // Averaged ranks can end in .5; doubling turns 2.5 into 5, so sums can serve as array indices.
  // Zero differences are left out, as they have no sign to flip.
  std::vector<std::uint64_t> doubled;
  for (std::size_t i = 0; i < d.size(); ++i)
    if (d[i] != 0) doubled.push_back(static_cast<std::uint64_t>(std::llround(2 * ranks[i])));
  std::uint64_t total_sum = 0;
  for (std::uint64_t r : doubled) total_sum += r;
  // count[s] is the number of sign patterns whose positive doubled ranks add up to s. At most 49
  // ranks reach this code, so the 2^49 patterns fit easily and convert to double exactly.
  std::vector<u128> count(static_cast<std::size_t>(total_sum) + 1, 0);
  count[0] = 1;
  std::uint64_t reached = 0;
  for (std::uint64_t r : doubled) {
    // Runs downwards so that count[s] does not yet include the current rank; going upwards could
    // add the same rank more than once.
    for (std::uint64_t s = reached + 1; s-- > 0;) count[s + r] += count[s];
    reached += r;
  }
  u128 total = 0;
  for (u128 c : count) total += c;
  const std::uint64_t target = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::llround(2 * w_plus)), total_sum);
  u128 tail = 0;
  // Sums the tail on the side of the observed value, including that value. With ranks 1, 2, 3 all
  // positive, the doubled total is 12 and the target 12, so the tail is 1 of 8 patterns and p =
  // 0.25.
  if (total_sum < 2 * target) {
    for (std::uint64_t s = target; s <= total_sum; ++s) tail += count[s];
  } else {
    for (std::uint64_t s = 0; s <= target; ++s) tail += count[s];
  }
  // Doubling the tail can exceed 1 near the centre, where the tail includes the target itself,
  // hence the cap.
  return std::min(2 * static_cast<double>(tail) / static_cast<double>(total), 1.0);
}

std::vector<double> absolute(std::span<const double> d) {
  std::vector<double> a(d.size());
  for (std::size_t i = 0; i < d.size(); ++i) a[i] = std::abs(d[i]);
  return a;
}

}  // namespace

// Lengths are compared before any value is dropped, so a NaN does not hide a mismatch. A pair goes
// as a whole if either side is not finite: (1, 2, NaN) with (4, NaN, 6) leaves only (1, 4). The
// result may be empty, so callers check the count themselves.
std::expected<CompletePairs, PairedTestError> complete_pairs(std::span<const double> values_a,
                                                             std::span<const double> values_b) {
  if (values_a.size() != values_b.size()) return std::unexpected(UnequalLengths{values_a.size(), values_b.size()});
  CompletePairs pairs;
  for (std::size_t i = 0; i < values_a.size(); ++i) {
    if (std::isfinite(values_a[i]) && std::isfinite(values_b[i])) {
      pairs.a.push_back(values_a[i]);
      pairs.b.push_back(values_b[i]);
    }
  }
  return pairs;
}

std::expected<TestResult, PairedTestError> paired_t_test(std::span<const double> values_a,
                                                         std::span<const double> values_b, const std::string& label_a,
                                                         const std::string& label_b) {
  auto pairs = complete_pairs(values_a, values_b);
  if (!pairs) return std::unexpected(pairs.error());
  const std::size_t n = pairs->a.size();
  if (n < 2) return std::unexpected(TooFewPairs{2, n});
  const std::vector<double> d = differences(*pairs);
  const double dn = static_cast<double>(n);
  const double mean = mean_of(d);
  double ss = 0;
  for (double x : d) ss += (x - mean) * (x - mean);
  const double var = ss / (dn - 1);
  // Written as a negated comparison so that a NaN variance, possible when a difference overflows
  // to infinity, is refused along with zero.
  if (!(var > 0)) return std::unexpected(NoSpread{});
  const double se = std::sqrt(var / dn);
  // Differences that agree up to floating-point noise count as equal.
  if (std::abs(mean) * kNoiseFactor > se) return std::unexpected(NoSpread{});
  // For differences 1, 2, 3 the mean is 2, the variance 1 and the standard error 0.577, giving t =
  // 3.46 with 2 degrees of freedom. A positive t means the first group is larger on average.
  const double t = mean / se;
  const double p = std::min(2 * special::student_t_upper(std::abs(t), dn - 1), 1.0);
  TestResult r = paired_result("Paired t-test", t, p, *pairs, label_a, label_b);
  r.degrees_of_freedom = dn - 1;
  return r;
}

std::expected<TestResult, PairedTestError> wilcoxon_signed_rank(std::span<const double> values_a,
                                                                std::span<const double> values_b,
                                                                const std::string& label_a,
                                                                const std::string& label_b) {
  auto pairs = complete_pairs(values_a, values_b);
  if (!pairs) return std::unexpected(pairs.error());
  const std::size_t n = pairs->a.size();
  if (n == 0) return std::unexpected(TooFewPairs{1, 0});
  const std::vector<double> d = differences(*pairs);
  // Checked first, so at least one difference has a sign and a rank in either branch below.
  if (std::all_of(d.begin(), d.end(), [](double x) { return x == 0; })) return std::unexpected(AllZeroDifferences{});

  double w_plus = 0;
  double p;
  std::string method;
  if (n < kExactLimit) {
    // Zero differences take part in this ranking and push the others up: 0, 1, -2 give ranks 1, 2,
    // 3 and w_plus = 2. The approximation below ranks only the non-zero ones, so the statistic
    // depends on the branch.
    const Ranks ranks = average_ranks(absolute(d));
    for (std::size_t i = 0; i < n; ++i)
      if (d[i] > 0) w_plus += ranks.ranks[i];
    p = exact_signed_rank_p(ranks.ranks, d, w_plus);
    method = "exact";
  } else {
    std::vector<double> nonzero;
    for (double x : d)
      if (x != 0) nonzero.push_back(x);
    const Ranks ranks = average_ranks(absolute(nonzero));
    for (std::size_t i = 0; i < nonzero.size(); ++i)
      if (nonzero[i] > 0) w_plus += ranks.ranks[i];
    const double m = static_cast<double>(nonzero.size());
    const double var = m * (m + 1) * (2 * m + 1) / 24 - tie_sum(ranks.tie_sizes) / 48;
    if (!(var > 0)) return std::unexpected(AllZeroDifferences{});
    double c = w_plus - m * (m + 1) / 4;
    // Continuity correction of half a step towards the centre. With 50 non-zero differences the
    // centre is 637.5, so w_plus = 800 gives 162.5, then 162.
    if (c > 0) c -= 0.5;
    else if (c < 0) c += 0.5;
    const double z = std::abs(c) / std::sqrt(var);
    p = std::min(2 * normal_cdf(z).second, 1.0);
    method = "normal_approximation";
  }
  TestResult r = paired_result("Wilcoxon signed-rank", w_plus, p, *pairs, label_a, label_b);
  r.method = std::move(method);
  return r;
}

std::string paired_test_error_message(const PairedTestError& error, const std::string& label_a,
                                      const std::string& label_b) {
  // Holds the labels by reference, which is enough because the visitor is used up within this
  // call. A new error alternative needs its own overload here, or the visit does not compile.
  struct Visitor {
    const std::string& a;
    const std::string& b;
    std::string operator()(const UnequalLengths& e) const {
      return fmt::format("A paired test needs the same number of values in both groups: '{}' has {}, '{}' has {}", a,
                         e.len_a, b, e.len_b);
    }
    std::string operator()(const TooFewPairs& e) const {
      return fmt::format("A paired test needs at least {} complete pairs; {} found", e.needed, e.found);
    }
    std::string operator()(const NoSpread&) const {
      return "Every pair differs by the same amount, so the paired t-test is undefined (the differences have no "
             "spread)";
    }
    std::string operator()(const AllZeroDifferences&) const {
      return "Every pair has a difference of zero, so the Wilcoxon test has nothing to rank";
    }
  };
  return std::visit(Visitor{label_a, label_b}, error);
}

}  // namespace morvantix::analysis::tests
