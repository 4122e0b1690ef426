#include "core/analysis/group_tests.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/analysis/special_functions.hpp"

namespace morvantix::analysis::tests {

namespace {

using u128 = unsigned __int128;

constexpr std::size_t kExactLimit = 50;

double sum_of_squares(std::span<const double> values, double mean) {
  double ss = 0;
  for (double x : values) ss += (x - mean) * (x - mean);
  return ss;
}

TestResult base_result(std::string name, double statistic, double p, std::span<const std::string> labels,
                       std::span<const std::vector<double>> finite) {
  TestResult r;
  r.test_name = std::move(name);
  r.statistic = statistic;
  r.p_value = p;
  r.significant = p < 0.05;
  r.group_labels.assign(labels.begin(), labels.end());
  for (const auto& g : finite) {
    r.group_sizes.push_back(g.size());
    r.group_means.push_back(mean_of(g));
  }
  return r;
}

std::vector<std::vector<double>> finite_groups(std::span<const std::vector<double>> groups) {
  std::vector<std::vector<double>> out;
  out.reserve(groups.size());
  for (const auto& g : groups) out.push_back(finite_values(g));
  return out;
}

// Two-sided exact p of the rank sum of the smaller group (group A on equal sizes), counting
// the subsets of the pooled doubled ranks by their sums.
double exact_rank_sum_p(std::span<const double> ranks, std::size_t n_a, std::size_t n_b) {
  const std::size_t n = ranks.size();
  std::vector<std::uint64_t> doubled(n);
  for (std::size_t i = 0; i < n; ++i) doubled[i] = static_cast<std::uint64_t>(std::llround(2 * ranks[i]));
  const bool a_is_reference = n_a <= n_b;
  const std::size_t m = a_is_reference ? n_a : n_b;
  const std::size_t ref_begin = a_is_reference ? 0 : n_a;
  std::uint64_t h = 0;
  for (std::size_t i = ref_begin; i < ref_begin + m; ++i) h += doubled[i];
  std::vector<std::uint64_t> sorted = doubled;
  std::sort(sorted.begin(), sorted.end(), std::greater<>());
  std::uint64_t smax = 0;
  for (std::size_t i = 0; i < m; ++i) smax += sorted[i];

  // count[j][s]: ways to choose j of the values seen so far with doubled-rank sum s. Each row
  // keeps the range of sums it can reach, so empty cells are never visited.
  const std::size_t width = static_cast<std::size_t>(smax) + 1;
  std::vector<u128> count((m + 1) * width, 0);
  std::vector<std::int64_t> lo(m + 1, -1), hi(m + 1, -1);
  count[0] = 1;
  lo[0] = hi[0] = 0;
  const auto top = static_cast<std::int64_t>(smax);
  for (std::size_t i = 0; i < n; ++i) {
    const auto r = static_cast<std::int64_t>(doubled[i]);
    for (std::size_t j = std::min(m, i + 1); j >= 1; --j) {
      if (hi[j - 1] < 0 || lo[j - 1] + r > top) continue;
      const std::int64_t s_hi = std::min(top, hi[j - 1] + r);
      const std::int64_t s_lo = lo[j - 1] + r;
      u128* row = count.data() + j * width;
      const u128* prev = count.data() + (j - 1) * width;
      for (std::int64_t s = s_hi; s >= s_lo; --s) row[s] += prev[s - r];
      hi[j] = std::max(hi[j], s_hi);
      lo[j] = lo[j] < 0 ? s_lo : std::min(lo[j], s_lo);
    }
  }
  u128 total = 0, lower = 0, upper = 0;
  const u128* last = count.data() + m * width;
  for (std::size_t s = 0; s < width; ++s) {
    total += last[s];
    if (s <= h) lower += last[s];
    if (s >= h) upper += last[s];
  }
  const double t = static_cast<double>(total);
  return std::min(2 * std::min(static_cast<double>(upper) / t, static_cast<double>(lower) / t), 1.0);
}

}  // namespace

double mean_of(std::span<const double> values) {
  double sum = 0;
  for (double x : values) sum += x;
  return sum / static_cast<double>(values.size());
}

std::optional<TestResult> welch_t_test(std::span<const double> values_a, std::span<const double> values_b,
                                       const std::string& label_a, const std::string& label_b) {
  const std::vector<std::vector<double>> g{finite_values(values_a), finite_values(values_b)};
  const double na = static_cast<double>(g[0].size());
  const double nb = static_cast<double>(g[1].size());
  if (g[0].size() < 2 || g[1].size() < 2) return std::nullopt;
  const double ma = mean_of(g[0]);
  const double mb = mean_of(g[1]);
  const double wa = sum_of_squares(g[0], ma) / (na - 1) / na;
  const double wb = sum_of_squares(g[1], mb) / (nb - 1) / nb;
  const double s2 = wa + wb;
  if (s2 == 0 || std::isnan(s2)) return std::nullopt;
  const double df = s2 * s2 / (wa * wa / (na - 1) + wb * wb / (nb - 1));
  if (!(df > 0)) return std::nullopt;
  const double t = (ma - mb) / std::sqrt(s2);
  const double p = std::min(2 * special::student_t_upper(std::abs(t), df), 1.0);
  const std::string labels[] = {label_a, label_b};
  TestResult r = base_result("Welch's t-test", t, p, labels, g);
  r.degrees_of_freedom = df;
  return r;
}

std::optional<TestResult> mann_whitney_u(std::span<const double> values_a, std::span<const double> values_b,
                                         const std::string& label_a, const std::string& label_b) {
  const std::vector<std::vector<double>> g{finite_values(values_a), finite_values(values_b)};
  const std::size_t n_a = g[0].size();
  const std::size_t n_b = g[1].size();
  if (n_a == 0 || n_b == 0) return std::nullopt;
  std::vector<double> pooled = g[0];
  pooled.insert(pooled.end(), g[1].begin(), g[1].end());
  const Ranks ranks = average_ranks(pooled);
  const double na = static_cast<double>(n_a);
  const double nb = static_cast<double>(n_b);
  double rank_sum_a = 0;
  for (std::size_t i = 0; i < n_a; ++i) rank_sum_a += ranks.ranks[i];
  const double u_a = rank_sum_a - na * (na + 1) / 2;
  const double u = std::min(u_a, na * nb - u_a);

  double p;
  std::string method;
  if (n_a < kExactLimit && n_b < kExactLimit) {
    p = exact_rank_sum_p(ranks.ranks, n_a, n_b);
    method = "exact";
  } else {
    const double n = na + nb;
    const double var = (na * nb / 12) * ((n + 1) - tie_sum(ranks.tie_sizes) / (n * (n - 1)));
    if (!(var > 0)) return std::nullopt;
    double d = u_a - na * nb / 2;
    if (d > 0) d -= 0.5;
    else if (d < 0) d += 0.5;
    const double z = std::abs(d) / std::sqrt(var);
    p = std::isnan(z) ? 1.0 : std::min(std::erfc(z / std::sqrt(2.0)), 1.0);
    method = "normal_approximation";
  }
  const std::string labels[] = {label_a, label_b};
  TestResult r = base_result("Mann-Whitney U", u, p, labels, g);
  r.method = std::move(method);
  return r;
}

std::optional<TestResult> one_way_anova(std::span<const std::vector<double>> groups,
                                        std::span<const std::string> labels) {
  const auto g = finite_groups(groups);
  if (g.size() < 2) return std::nullopt;
  double total = 0;
  std::size_t n = 0;
  for (const auto& group : g) {
    if (group.size() < 2) return std::nullopt;
    n += group.size();
    for (double x : group) total += x;
  }
  const double k = static_cast<double>(g.size());
  const double dn = static_cast<double>(n);
  const double grand = total / dn;
  double ssb = 0, ssw = 0;
  for (const auto& group : g) {
    const double m = mean_of(group);
    ssb += static_cast<double>(group.size()) * ((m - grand) * (m - grand));
    ssw += sum_of_squares(group, m);
  }
  if (n == g.size() || ssw == 0) return std::nullopt;
  const double df1 = k - 1;
  const double df2 = dn - k;
  const double f = (ssb / df1) / (ssw / df2);
  double p;
  if (f == std::numeric_limits<double>::infinity()) {
    p = 0;
  } else if (f < 0) {
    p = 1;
  } else {
    // Upper tail of F(df1, df2): I_x(df2 / 2, df1 / 2) at x = df2 / (df2 + F df1), which equals
    // 1 - F df1 / (df2 + F df1) without the cancellation for large F.
    p = special::incomplete_beta(df2 / 2, df1 / 2, df2 / (df2 + f * df1));
  }
  TestResult r = base_result("One-way ANOVA", f, p, labels, g);
  r.degrees_of_freedom = df1;
  r.denominator_degrees_of_freedom = df2;
  return r;
}

std::optional<TestResult> kruskal_wallis(std::span<const std::vector<double>> groups,
                                         std::span<const std::string> labels) {
  const auto g = finite_groups(groups);
  if (g.size() < 2) return std::nullopt;
  std::vector<double> pooled;
  for (const auto& group : g) {
    if (group.empty()) return std::nullopt;
    pooled.insert(pooled.end(), group.begin(), group.end());
  }
  if (pooled.size() < 2) return std::nullopt;
  const Ranks ranks = average_ranks(pooled);
  const double n = static_cast<double>(pooled.size());
  const double c = 1 - tie_sum(ranks.tie_sizes) / (n * n * n - n);
  if (!(c > 0)) return std::nullopt;
  double sum = 0;
  std::size_t at = 0;
  for (const auto& group : g) {
    double r = 0;
    for (std::size_t i = 0; i < group.size(); ++i) r += ranks.ranks[at + i];
    at += group.size();
    sum += r * r / static_cast<double>(group.size());
  }
  const double h = (12 / (n * (n + 1)) * sum - 3 * (n + 1)) / c;
  const double df = static_cast<double>(g.size()) - 1;
  double p;
  if (h <= 0) {
    p = 1;
  } else if (h == std::numeric_limits<double>::infinity()) {
    p = 0;
  } else {
    p = special::upper_incomplete_gamma(df / 2, h / 2);
  }
  TestResult r = base_result("Kruskal-Wallis", h, p, labels, g);
  r.degrees_of_freedom = df;
  return r;
}

}  // namespace morvantix::analysis::tests
