#include "core/analysis/test_result.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/common/json_writer.hpp"
#include "core/common/number_text.hpp"
#include "core/common/sort_values.hpp"

namespace morvantix::analysis::tests {

json::OrderedJson to_json(const TestResult& r) {
  json::OrderedJson j;
  j["test_name"] = r.test_name;
  j["statistic"] = r.statistic;
  j["p_value"] = r.p_value;
  j["p_value_formatted"] = r.p_value_formatted;
  j["significance"] = r.significance;
  j["degrees_of_freedom"] = json::value_or_null(r.degrees_of_freedom);
  j["denominator_degrees_of_freedom"] = json::value_or_null(r.denominator_degrees_of_freedom);
  j["method"] = json::value_or_null(r.method);
  j["significant"] = r.significant;
  j["group_labels"] = r.group_labels;
  j["group_sizes"] = r.group_sizes;
  j["group_means"] = r.group_means;
  j["group_std_devs"] = r.group_std_devs;
  j["group_medians"] = r.group_medians;
  json::OrderedJson checks = json::OrderedJson::array();
  for (const auto& c : r.normality) checks.push_back(normality::to_json(c));
  j["normality"] = std::move(checks);
  j["difference"] = json::value_or_null(r.difference);
  return j;
}

std::string format_p_value(double p) {
  if (std::isnan(p)) return "NaN";
  if (p < 0.0001) return "< 0.0001";
  return numbers::format_fixed(p, p < 0.001 ? 4 : 3);
}

std::string significance_mark(double p) {
  if (p < 0.0001) return "****";
  if (p < 0.001) return "***";
  if (p < 0.01) return "**";
  if (p < 0.05) return "*";
  return "ns";
}

std::vector<double> finite_values(std::span<const double> values) {
  std::vector<double> out;
  out.reserve(values.size());
  for (double v : values)
    if (std::isfinite(v)) out.push_back(v);
  return out;
}

Ranks average_ranks(std::span<const double> values) {
  const std::size_t n = values.size();
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return NanLastLess{}(values[a], values[b]); });
  Ranks r;
  r.ranks.resize(n);
  for (std::size_t b = 0; b < n;) {
    std::size_t e = b + 1;
    while (e < n && values[order[e]] == values[order[b]]) ++e;
    const double rank = static_cast<double>(b + e + 1) / 2;
    for (std::size_t i = b; i < e; ++i) r.ranks[order[i]] = rank;
    if (e - b >= 2) r.tie_sizes.push_back(e - b);
    b = e;
  }
  return r;
}

double tie_sum(std::span<const std::uint64_t> tie_sizes) {
  double t = 0;
  for (std::uint64_t s : tie_sizes) {
    const double d = static_cast<double>(s);
    t += d * d * d - d;
  }
  return t;
}

}  // namespace morvantix::analysis::tests
