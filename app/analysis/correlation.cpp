/*
 * Picks a repeatable set of event positions, moves values onto plot axis positions and correlates
 * columns pair by pair. The functions keep no state between calls. Both methods end in
 * pearson_correlation: Spearman passes it ranks in place of values. Non-finite values stay in the
 * columns until a pair is correlated, so an event missing in one column still counts in pairs that
 * do not involve it.
 */
#include "app/analysis/correlation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "core/analysis/density.hpp"
#include "core/analysis/test_result.hpp"
#include "core/transforms/axis_mapping.hpp"

namespace morvantix::app {

namespace {

constexpr std::uint64_t kSampleSeed = 202304116;

std::uint64_t splitmix64(std::uint64_t& state) {
  state += 0x9E3779B97F4A7C15ULL;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

bool all_finite(std::span<const double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

std::vector<double> ranks_of(std::span<const double> values) { return analysis::tests::average_ranks(values).ranks; }

}  // namespace

std::vector<std::uint64_t> sample_distinct_indices(std::uint64_t n, std::uint64_t k) {
  std::vector<std::uint64_t> out;
  if (k >= n) {
    out.resize(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = i;
    return out;
  }
  std::unordered_set<std::uint64_t> chosen;
  chosen.reserve(static_cast<std::size_t>(k));
  std::uint64_t state = kSampleSeed;
  // Here k < n, so the start cannot wrap below 1. With n = 5 and k = 2, t takes the values 4 and
  // 5: the first draw is from 0 to 3, the second from 0 to 4.
  for (std::uint64_t t = n - k + 1; t <= n; ++t) {
    const std::uint64_t z = splitmix64(state);
    // Scales a 64-bit draw to 0 .. t - 1 by keeping the high half of a 128-bit product.
    const auto r = static_cast<std::uint64_t>((static_cast<unsigned __int128>(t) * z) >> 64);
    // On a repeat t - 1 goes in instead. Earlier rounds drew only smaller values, so it is new,
    // and each round adds exactly one index.
    if (!chosen.insert(r).second) chosen.insert(t - 1);
  }
  out.assign(chosen.begin(), chosen.end());
  std::sort(out.begin(), out.end());
  return out;
}

CorrelationMethod correlation_method(std::optional<std::string_view> text) {
  constexpr std::string_view kPearson = "pearson";
  if (!text || text->size() != kPearson.size()) return CorrelationMethod::Spearman;
  for (std::size_t i = 0; i < kPearson.size(); ++i) {
    char c = (*text)[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kPearson[i]) return CorrelationMethod::Spearman;
  }
  return CorrelationMethod::Pearson;
}

void to_display_scale(std::vector<double>& values, std::string_view scale) {
  const auto transform = transforms::parse_transform(scale);
  if (!transform || *transform == transforms::Transform::Linear) return;
  // The range is read before any value is overwritten, so one mapping serves the whole column.
  const auto [low, high] = analysis::density::display_range(values);
  const auto map = transforms::AxisMapping::for_plot(*transform, low, high);
  for (double& v : values) {
    if (std::isfinite(v)) v = map(v);
  }
}

double pearson_correlation(std::span<const double> x, std::span<const double> y) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const std::size_t n = std::min(x.size(), y.size());
  std::size_t m = 0;
  double sum_x = 0, sum_y = 0;
  double min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
    if (m == 0) {
      min_x = max_x = x[i];
      min_y = max_y = y[i];
    } else {
      min_x = std::min(min_x, x[i]);
      max_x = std::max(max_x, x[i]);
      min_y = std::min(min_y, y[i]);
      max_y = std::max(max_y, y[i]);
    }
    sum_x += x[i];
    sum_y += y[i];
    ++m;
  }
  // Equal ends find a constant side exactly. The sums could miss it: three values of 0.1 have a
  // computed mean slightly above 0.1, which leaves a tiny non-zero sxx.
  if (m < 2 || min_x == max_x || min_y == max_y) return kNaN;
  const double mean_x = sum_x / static_cast<double>(m);
  const double mean_y = sum_y / static_cast<double>(m);
  double sxx = 0, syy = 0, sxy = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
    const double dx = x[i] - mean_x;
    const double dy = y[i] - mean_y;
    sxx += dx * dx;
    syy += dy * dy;
    sxy += dx * dy;
  }
  const double product = sxx * syy;
  // Negated so that a NaN product is caught along with one that underflowed to zero.
  if (!(product > 0)) return kNaN;
  return std::clamp(sxy / std::sqrt(product), -1.0, 1.0);
}

std::vector<double> correlation_values(std::span<const std::vector<double>> columns, CorrelationMethod method) {
  const std::size_t size = columns.size();
  std::vector<double> matrix(size * size, std::numeric_limits<double>::quiet_NaN());
  // Spearman: a column without non-finite values is ranked once for all its pairs.
  std::vector<std::optional<std::vector<double>>> ranks(size);
  if (method == CorrelationMethod::Spearman) {
    for (std::size_t i = 0; i < size; ++i)
      if (all_finite(columns[i])) ranks[i] = ranks_of(columns[i]);
  }
  for (std::size_t i = 0; i < size; ++i) {
    // Starts at the diagonal, which is computed too: a constant column gets NaN there, not 1.
    for (std::size_t j = i; j < size; ++j) {
      double r;
      if (method == CorrelationMethod::Pearson) {
        r = pearson_correlation(columns[i], columns[j]);
      } else if (ranks[i] && ranks[j]) {
        r = pearson_correlation(*ranks[i], *ranks[j]);
      } else {
        // Ranks are taken after the deletion. For x = 10, 20, 30 and y = 5, NaN, 7 the x values
        // left are 10 and 30, which must rank next to each other; ranks of the whole column would
        // leave a gap.
        std::vector<double> x, y;
        const std::size_t n = std::min(columns[i].size(), columns[j].size());
        for (std::size_t e = 0; e < n; ++e) {
          if (std::isfinite(columns[i][e]) && std::isfinite(columns[j][e])) {
            x.push_back(columns[i][e]);
            y.push_back(columns[j][e]);
          }
        }
        r = pearson_correlation(ranks_of(x), ranks_of(y));
      }
      matrix[i * size + j] = r;
      matrix[j * size + i] = r;
    }
  }
  return matrix;
}

}  // namespace morvantix::app
