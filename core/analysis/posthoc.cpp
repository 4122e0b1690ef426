/*
 * Turns a test type, an optional method key and the raw groups into a named list of pairwise
 * comparisons with raw and adjusted p values. pairwise_comparisons checks its input, pools the
 * groups for the mean-based methods and hands over to the builder of the chosen method. The
 * builders set the numbers, including their own multiplicity adjustment; finish then derives the
 * text, mark and flag from the adjusted p value, so it has to run last. Data that a method cannot
 * handle, such as an empty group or zero variance, leads to an empty or shorter list, not to an
 * error.
 */
#include "core/analysis/posthoc.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <fmt/format.h>

#include "core/analysis/group_tests.hpp"
#include "core/analysis/normal_distribution.hpp"
#include "core/analysis/posthoc_distributions.hpp"
#include "core/analysis/special_functions.hpp"
#include "core/analysis/test_result.hpp"
#include "core/common/sort_values.hpp"

namespace morvantix::analysis::tests {

namespace {

// Ties a post hoc method to the test before it: comparisons of means follow a parametric test,
// comparisons of ranks a rank test.
enum class Family { Parametric, Rank };

enum class Method {
  Tukey,
  WelchBonferroni,
  Dunnett,
  HolmSidak,
  FdrBh,
  DunnBonferroni,
  DunnHolm,
  DunnControl,
  MannWhitneyBonferroni,
};

struct MethodEntry {
  std::string_view key;
  Method method;
  Family family;
};

// Keys accepted from the caller, matched exactly. The result carries the underscore keys of
// name_of instead, where Tukey has two.
constexpr MethodEntry kMethods[] = {
    {"tukey", Method::Tukey, Family::Parametric},
    {"welch-bonferroni", Method::WelchBonferroni, Family::Parametric},
    {"dunnett", Method::Dunnett, Family::Parametric},
    {"holm-sidak", Method::HolmSidak, Family::Parametric},
    {"fdr-bh", Method::FdrBh, Family::Parametric},
    {"dunn-bonferroni", Method::DunnBonferroni, Family::Rank},
    {"dunn-holm", Method::DunnHolm, Family::Rank},
    {"dunn-control", Method::DunnControl, Family::Rank},
    {"mann-whitney-bonferroni", Method::MannWhitneyBonferroni, Family::Rank},
};

std::optional<Family> family_of(std::string_view test_type) {
  for (std::string_view t : {"welch", "t-test", "anova"})
    if (test_type == t) return Family::Parametric;
  for (std::string_view t : {"mannwhitney", "mann-whitney", "kruskalwallis", "kruskal-wallis"})
    if (test_type == t) return Family::Rank;
  return std::nullopt;
}

// Sizes, means and the pooled within-group variance of the finite values.
struct Pooled {
  // Finite values of each group. An empty group keeps its slot, so an index here is also the index
  // of the input group and of its label.
  std::vector<std::vector<double>> groups;
  std::vector<double> n;
  std::vector<double> mean;
  double total = 0;  // N
  // Within-group sum of squares over N - k. It stays NaN when N <= k, which positive_finite then
  // rejects.
  double mse = std::numeric_limits<double>::quiet_NaN();
  bool any_empty = false;
};

// For {1, 3} and {4, 6} the means are 2 and 5, the squared deviations sum to 4 and N - k is 2, so
// mse is 2.
Pooled pool(std::span<const std::vector<double>> groups) {
  Pooled p;
  double ssw = 0;
  for (const auto& g : groups) {
    p.groups.push_back(finite_values(g));
    const auto& f = p.groups.back();
    p.n.push_back(static_cast<double>(f.size()));
    p.total += static_cast<double>(f.size());
    if (f.empty()) {
      p.any_empty = true;
      // A placeholder that keeps mean aligned with groups and n; the builders that read the means
      // stop on any_empty first.
      p.mean.push_back(std::numeric_limits<double>::quiet_NaN());
      continue;
    }
    const double m = mean_of(f);
    p.mean.push_back(m);
    for (double x : f) ssw += (x - m) * (x - m);
  }
  const double k = static_cast<double>(groups.size());
  if (p.total > k) p.mse = ssw / (p.total - k);
  return p;
}

// NaN fails x > 0, so a missing, zero or infinite variance is refused before it becomes a divisor.
bool positive_finite(double x) { return x > 0 && std::isfinite(x); }

// Leaves the text, mark and flag at their defaults for finish to fill. The labels are indexed
// unchecked and must cover both groups.
PairwiseComparison comparison(std::span<const std::string> labels, std::size_t a, std::size_t b, double statistic,
                              double p, double p_adjusted) {
  PairwiseComparison c;
  c.group_a = labels[a];
  c.group_b = labels[b];
  c.group_a_index = a;
  c.group_b_index = b;
  c.statistic = statistic;
  c.p_value = p;
  c.p_adjusted = p_adjusted;
  return c;
}

// Works from p_adjusted, so the adjustment must be complete by now. pooled_t_comparisons and
// dunn_comparisons do not call it: used directly, they return empty texts and a false flag. A NaN
// compares false and so counts as not significant.
void finish(std::vector<PairwiseComparison>& comparisons) {
  for (auto& c : comparisons) {
    c.p_value_formatted = format_p_value(c.p_adjusted);
    c.significance = significance_mark(c.p_adjusted);
    c.significant = c.p_adjusted < 0.05;
  }
}

// The doubled tail can round to just above 1 near t = 0, hence the cap.
double two_sided_t(double t, double df) { return std::min(2 * special::student_t_upper(std::abs(t), df), 1.0); }

std::vector<PairwiseComparison> tukey(const Pooled& p, std::span<const std::string> labels) {
  const std::size_t k = p.groups.size();
  const double dk = static_cast<double>(k);
  // studentized_range_p returns NaN below two degrees of freedom, so N must be at least k + 2
  // here, where the t-based methods need just k + 1.
  if (k < 2 || p.any_empty || p.total < dk + 2 || !positive_finite(p.mse)) return {};
  std::vector<PairwiseComparison> out;
  for (std::size_t i = 0; i < k; ++i) {
    for (std::size_t j = i + 1; j < k; ++j) {
      // Halving the variance makes q equal to sqrt(2) * |t|, the scale of the studentized range;
      // unequal sizes enter through the two reciprocals. Means 2 and 5 with two values each and
      // mse 2 give q = 3 / sqrt(1 * 2 / 2) = 3. The statistic has no sign, unlike that of the t
      // and z methods.
      const double q = std::abs(p.mean[j] - p.mean[i]) / std::sqrt((1 / p.n[i] + 1 / p.n[j]) * p.mse / 2);
      const double prob = std::clamp(studentized_range_p(q, dk, p.total - dk), 0.0, 1.0);
      // The range distribution already covers the whole set of pairs, so the raw and the adjusted
      // p value are the same.
      out.push_back(comparison(labels, i, j, q, prob, prob));
    }
  }
  return out;
}

template <class Test>
std::vector<PairwiseComparison> pairwise_bonferroni(std::span<const std::vector<double>> groups,
                                                    std::span<const std::string> labels, Test test) {
  const std::size_t k = groups.size();
  // The factor counts every pair, including those whose test fails and is left out below. Four
  // groups give 6, so a raw p of 0.01 becomes 0.06.
  const double pairs = static_cast<double>(k) * static_cast<double>(k - 1) / 2;
  std::vector<PairwiseComparison> out;
  for (std::size_t i = 0; i < k; ++i) {
    for (std::size_t j = i + 1; j < k; ++j) {
      const auto r = test(groups[i], groups[j], labels[i], labels[j]);
      if (!r) continue;
      out.push_back(comparison(labels, i, j, r->statistic, r->p_value, std::min(r->p_value * pairs, 1.0)));
    }
  }
  return out;
}

// Compares each other group with the control through the joint distribution of the k - 1
// statistics, so the p values need no further adjustment. A positive t means that the group lies
// above the control, although the control is stored as group_a.
std::vector<PairwiseComparison> dunnett(const Pooled& p, std::span<const std::string> labels, std::size_t control) {
  const std::size_t k = p.groups.size();
  if (k < 2 || p.any_empty || p.total <= static_cast<double>(k) || !positive_finite(p.mse)) return {};
  const double df = p.total - static_cast<double>(k);
  std::vector<double> lambda;
  // One loading per non-control group; two statistics correlate by the product of their loadings.
  // Equal sizes give sqrt(1/2) each, hence a correlation of 0.5.
  for (std::size_t g = 0; g < k; ++g)
    if (g != control) lambda.push_back(std::sqrt(p.n[g] / (p.n[control] + p.n[g])));
  std::vector<PairwiseComparison> out;
  for (std::size_t g = 0; g < k; ++g) {
    if (g == control) continue;
    const double t = (p.mean[g] - p.mean[control]) / std::sqrt(p.mse * (1 / p.n[g] + 1 / p.n[control]));
    // With two groups there is a single comparison, and the ordinary t distribution gives its p
    // value without integration.
    const double prob = std::clamp(k == 2 ? two_sided_t(t, df) : dunnett_p(std::abs(t), lambda, df), 0.0, 1.0);
    out.push_back(comparison(labels, control, g, t, prob, prob));
  }
  return out;
}

// Takes the raw p values from the full set of Dunn comparisons, so the ranks still come from all
// groups, and drops the adjustment made there for every pair.
std::vector<PairwiseComparison> dunn_control(std::span<const std::vector<double>> groups,
                                             std::span<const std::string> labels, std::size_t control) {
  std::vector<PairwiseComparison> out;
  for (const auto& c : dunn_comparisons(groups, labels, PAdjustMethod::Bonferroni)) {
    if (c.group_a_index != control && c.group_b_index != control) continue;
    const bool control_first = c.group_a_index == control;
    const std::size_t other = control_first ? c.group_b_index : c.group_a_index;
    // dunn_comparisons computes the mean rank of a minus that of b. Flipping the sign when the
    // control is a makes a positive value mean that the other group ranks higher, whatever the
    // position of the control. The adjusted value is filled in below.
    out.push_back(comparison(labels, control, other, control_first ? -c.statistic : c.statistic, c.p_value, 0));
  }
  // Just the comparisons with the control count: with four groups a raw p of 0.01 becomes 0.03,
  // where the full set of six pairs would give 0.06.
  const double kept = static_cast<double>(out.size());
  for (auto& c : out) c.p_adjusted = std::min(c.p_value * kept, 1.0);
  return out;
}

struct MethodName {
  std::string_view key;
  std::string_view name;
};

MethodName name_of(Method m, const Pooled& p) {
  switch (m) {
    case Method::Tukey: {
      // adjacent_find looks for two neighbours of different size; finding none means that all
      // sizes are equal. The sizes count finite values, so a dropped NaN can change the name to
      // Tukey-Kramer.
      const bool equal = std::adjacent_find(p.n.begin(), p.n.end(), std::not_equal_to<>()) == p.n.end();
      return equal ? MethodName{"tukey_hsd", "Tukey's HSD"} : MethodName{"tukey_kramer", "Tukey's HSD (Tukey-Kramer)"};
    }
    case Method::WelchBonferroni: return {"welch_bonferroni", "Pairwise Welch t-tests, Bonferroni-adjusted"};
    case Method::Dunnett: return {"dunnett", "Dunnett's test, two-sided, each group vs the control group"};
    case Method::HolmSidak:
      return {"holm_sidak", "Holm-Šídák multiple comparisons (pooled-SD t-tests, step-down adjusted)"};
    case Method::FdrBh: return {"fdr_bh", "Benjamini-Hochberg false discovery rate (pooled-SD t-tests)"};
    case Method::DunnBonferroni: return {"dunn_bonferroni", "Dunn's test, Bonferroni-adjusted"};
    case Method::DunnHolm: return {"dunn_holm", "Dunn's test, Holm-adjusted"};
    case Method::DunnControl:
      return {"dunn_control_bonferroni", "Dunn's test vs the control group, Bonferroni-adjusted"};
    case Method::MannWhitneyBonferroni:
      return {"mann_whitney_bonferroni", "Pairwise Mann-Whitney U tests, Bonferroni-adjusted"};
  }
  return {};
}

}  // namespace

// Bonferroni needs no order. The step methods visit the p values through a sorted index and write
// each result back to its input position. For 0.01, 0.04, 0.03 Holm gives 0.03, 0.06, 0.06 and
// Benjamini-Hochberg 0.03, 0.04, 0.04.
std::vector<double> adjust_p_values(std::span<const double> p, PAdjustMethod method) {
  const std::size_t m = p.size();
  const double dm = static_cast<double>(m);
  std::vector<double> out(m);
  if (method == PAdjustMethod::Bonferroni) {
    for (std::size_t i = 0; i < m; ++i) out[i] = std::min(p[i] * dm, 1.0);
    return out;
  }
  std::vector<std::size_t> order(m);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // A plain < is not a valid sort order once a NaN is in the list.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return NanLastLess{}(p[a], p[b]); });
  if (method == PAdjustMethod::BenjaminiHochberg) {
    double running = std::numeric_limits<double>::infinity();
    // Runs from the largest p value down and keeps the minimum so far, so a smaller p value never
    // gets a larger adjusted one. In the example 0.03 * 3 / 2 = 0.045 is pulled down to the 0.04
    // of the rank above.
    for (std::size_t r = m; r-- > 0;) {
      const double h = p[order[r]] * dm / static_cast<double>(r + 1);
      if (h < running) running = h;
      out[order[r]] = std::min(running, 1.0);
    }
    return out;
  }
  double running = -std::numeric_limits<double>::infinity();
  // Runs from the smallest p value up with a shrinking factor m, m - 1, ..., 1 and keeps the
  // maximum so far. In the example 0.04 * 1 is raised to the 0.06 that 0.03 * 2 gave before it.
  for (std::size_t r = 0; r < m; ++r) {
    const double pr = p[order[r]];
    const double times = dm - static_cast<double>(r);
    // Holm-Šídák is 1 - (1 - p)^times; log1p and expm1 keep the digits of a tiny p that 1 - p
    // would round away. For p = 0.01 and times = 3 it gives 0.029701, against 0.03 for Holm.
    const double h = method == PAdjustMethod::Holm ? std::min(times * pr, 1.0)
                                                   : std::min(-std::expm1(std::log1p(-pr) * times), 1.0);
    if (h > running) running = h;
    // A NaN stays NaN and leaves the running maximum alone, but it still counts in m.
    out[order[r]] = std::isnan(pr) ? pr : running;
  }
  return out;
}

std::vector<PairwiseComparison> pooled_t_comparisons(std::span<const std::vector<double>> groups,
                                                     std::span<const std::string> labels, PAdjustMethod adjust) {
  const Pooled p = pool(groups);
  const std::size_t k = p.groups.size();
  if (k < 2 || p.any_empty || p.total <= static_cast<double>(k) || !positive_finite(p.mse)) return {};
  // Every pair uses the pooled variance and its N - k degrees of freedom, not those of the two
  // groups alone.
  const double df = p.total - static_cast<double>(k);
  std::vector<PairwiseComparison> out;
  std::vector<double> raw;
  for (std::size_t i = 0; i < k; ++i) {
    for (std::size_t j = i + 1; j < k; ++j) {
      const double t = (p.mean[i] - p.mean[j]) / std::sqrt((1 / p.n[i] + 1 / p.n[j]) * p.mse);
      const double prob = two_sided_t(t, df);
      out.push_back(comparison(labels, i, j, t, prob, prob));
      raw.push_back(prob);
    }
  }
  const std::vector<double> adjusted = adjust_p_values(raw, adjust);
  // out and raw were filled in step, so the index c means the same pair in both; this replaces the
  // raw value stored as a placeholder.
  for (std::size_t c = 0; c < out.size(); ++c) out[c].p_adjusted = adjusted[c];
  return out;
}

// Ranks the finite values of all groups together once and compares mean ranks, so adding or
// removing one group changes the statistics of the other pairs too. A single empty group yields no
// comparisons at all.
std::vector<PairwiseComparison> dunn_comparisons(std::span<const std::vector<double>> groups,
                                                 std::span<const std::string> labels, PAdjustMethod adjust) {
  const std::size_t k = groups.size();
  if (k < 2) return {};
  std::vector<double> pooled;
  // Start offset of each group in pooled, plus a closing entry for the end of the last one: sizes
  // 2 and 3 give 0, 2, 5.
  std::vector<std::size_t> begin;
  for (const auto& g : groups) {
    const std::vector<double> f = finite_values(g);
    if (f.empty()) return {};
    begin.push_back(pooled.size());
    pooled.insert(pooled.end(), f.begin(), f.end());
  }
  begin.push_back(pooled.size());
  const Ranks ranks = average_ranks(pooled);
  const double n = static_cast<double>(pooled.size());
  // Variance of the joint ranks, reduced for ties. There are at least two values here, as each of
  // the k >= 2 groups has one, so n - 1 is not zero.
  const double sigma2 = n * (n + 1) / 12 - tie_sum(ranks.tie_sizes) / (12 * (n - 1));
  if (!positive_finite(sigma2)) return {};
  std::vector<double> size(k), mean_rank(k);
  for (std::size_t g = 0; g < k; ++g) {
    double sum = 0;
    for (std::size_t i = begin[g]; i < begin[g + 1]; ++i) sum += ranks.ranks[i];
    size[g] = static_cast<double>(begin[g + 1] - begin[g]);
    mean_rank[g] = sum / size[g];
  }
  std::vector<PairwiseComparison> out;
  std::vector<double> raw;
  for (std::size_t i = 0; i < k; ++i) {
    for (std::size_t j = i + 1; j < k; ++j) {
      // Positive when group i has the higher mean rank; dunn_control relies on this sign.
      const double z = (mean_rank[i] - mean_rank[j]) / std::sqrt((1 / size[i] + 1 / size[j]) * sigma2);
      const double prob = std::min(2 * normal_cdf(std::abs(z)).second, 1.0);
      out.push_back(comparison(labels, i, j, z, prob, prob));
      raw.push_back(prob);
    }
  }
  const std::vector<double> adjusted = adjust_p_values(raw, adjust);
  for (std::size_t c = 0; c < out.size(); ++c) out[c].p_adjusted = adjusted[c];
  return out;
}

std::expected<PairwiseResult, std::string> pairwise_comparisons(std::string_view test_type,
                                                                std::optional<std::string_view> post_hoc,
                                                                std::optional<std::uint64_t> control,
                                                                std::span<const std::vector<double>> groups,
                                                                std::span<const std::string> labels) {
  const std::optional<Family> family = family_of(test_type);
  if (!family) return std::unexpected(fmt::format("Unknown test type for pairwise: {}", test_type));
  // The defaults when no key is given: Tukey after a parametric test, Dunn with Bonferroni after a
  // rank test.
  Method method = *family == Family::Parametric ? Method::Tukey : Method::DunnBonferroni;
  if (post_hoc) {
    const auto entry = std::find_if(std::begin(kMethods), std::end(kMethods),
                                    [&](const MethodEntry& e) { return e.key == *post_hoc; });
    if (entry == std::end(kMethods)) return std::unexpected(fmt::format("Unknown post-hoc test: {}", *post_hoc));
    if (entry->family != *family) {
      return std::unexpected(fmt::format("Post-hoc test {} does not follow {}", *post_hoc, test_type));
    }
    method = entry->method;
  }
  const std::uint64_t c = control.value_or(0);
  // Checked for every method, even those that ignore the control. As the default is 0, an empty
  // list of groups is refused here as well.
  if (c >= groups.size()) {
    // The message counts groups from 1; the wider type keeps the + 1 from wrapping to 0 at the
    // largest 64-bit index.
    return std::unexpected(fmt::format("Control group {} does not exist", static_cast<unsigned __int128>(c) + 1));
  }
  // The builders index labels by group without a bounds check. Extra labels are ignored.
  if (labels.size() < groups.size()) {
    return std::unexpected(fmt::format("Pairwise comparisons need one label per group: {} groups but {} labels",
                                       groups.size(), labels.size()));
  }
  const std::size_t control_index = static_cast<std::size_t>(c);

  // Computed for the rank methods too, since name_of takes it; those builders work from the
  // original groups instead.
  const Pooled pooled = pool(groups);
  PairwiseResult result;
  const MethodName name = name_of(method, pooled);
  result.method = name.key;
  result.method_name = name.name;
  switch (method) {
    case Method::Tukey: result.comparisons = tukey(pooled, labels); break;
    case Method::WelchBonferroni: result.comparisons = pairwise_bonferroni(groups, labels, welch_t_test); break;
    case Method::MannWhitneyBonferroni: result.comparisons = pairwise_bonferroni(groups, labels, mann_whitney_u); break;
    case Method::Dunnett: result.comparisons = dunnett(pooled, labels, control_index); break;
    case Method::HolmSidak: result.comparisons = pooled_t_comparisons(groups, labels, PAdjustMethod::HolmSidak); break;
    case Method::FdrBh:
      result.comparisons = pooled_t_comparisons(groups, labels, PAdjustMethod::BenjaminiHochberg);
      break;
    case Method::DunnBonferroni:
      result.comparisons = dunn_comparisons(groups, labels, PAdjustMethod::Bonferroni);
      break;
    case Method::DunnHolm: result.comparisons = dunn_comparisons(groups, labels, PAdjustMethod::Holm); break;
    case Method::DunnControl: result.comparisons = dunn_control(groups, labels, control_index); break;
  }
  // Comes after the switch because dunn_control and the step adjustments settle p_adjusted last.
  finish(result.comparisons);
  return result;
}

json::OrderedJson to_json(const PairwiseResult& r) {
  // Created as an array so that a result without comparisons is still written as an empty list.
  json::OrderedJson comparisons = json::OrderedJson::array();
  for (const auto& c : r.comparisons) {
    json::OrderedJson j;
    j["group_a"] = c.group_a;
    j["group_b"] = c.group_b;
    j["group_a_index"] = c.group_a_index;
    j["group_b_index"] = c.group_b_index;
    j["statistic"] = c.statistic;
    j["p_value"] = c.p_value;
    j["p_adjusted"] = c.p_adjusted;
    j["p_value_formatted"] = c.p_value_formatted;
    j["significance"] = c.significance;
    j["significant"] = c.significant;
    comparisons.push_back(std::move(j));
  }
  json::OrderedJson j;
  j["method"] = r.method;
  j["method_name"] = r.method_name;
  j["comparisons"] = std::move(comparisons);
  return j;
}

}  // namespace morvantix::analysis::tests
