#include "core/analysis/statistics.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include "core/analysis/order_statistics.hpp"
#include "core/analysis/special_functions.hpp"
#include "core/common/json_writer.hpp"
#include "core/common/parallel.hpp"
#include "core/common/quantiles.hpp"

namespace morvantix::analysis::statistics {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The fractions of the robust CV, as the divisions give them in double precision.
constexpr double kUpperRobust = 84.13 / 100;
constexpr double kLowerRobust = 15.87 / 100;

// The running mean, the streaming sum of squared deviations and the extremes of the finite
// values in input order, in one loop: the two recurrences are independent, so they overlap.
struct MomentPass {
  std::uint64_t count = 0;
  double mean = 0;
  double variance_sum = 0;
  double min = kNaN;
  double max = kNaN;
};

MomentPass moments(std::span<const double> values) {
  MomentPass r;
  double k = 0;
  double s = 0;
  for (double x : values) {
    if (!std::isfinite(x)) continue;
    k += 1;
    r.mean = r.mean + (x - r.mean) / k;
    if (k == 1) {
      s = x;
      r.min = x;
      r.max = x;
      continue;
    }
    s = s + x;
    const double d = k * x - s;
    r.variance_sum = r.variance_sum + d * d / (k * (k - 1));
    if (x < r.min) r.min = x;
    if (x > r.max) r.max = x;
  }
  r.count = static_cast<std::uint64_t>(k);
  return r;
}

struct LogPass {
  double log_sum = 0;
  std::uint64_t positive = 0;
};

bool positive_finite(double x) { return x > 0 && std::isfinite(x); }

// Sum of the natural logarithms of the positive finite values, added in input order. The
// logarithms of large lists are computed block by block on several threads.
LogPass log_sum(std::span<const double> values) {
  LogPass r;
  if (values.size() < parallel::kMinParallelSize) {
    for (double x : values) {
      if (!positive_finite(x)) continue;
      r.log_sum = r.log_sum + std::log(x);
      ++r.positive;
    }
    return r;
  }
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  constexpr std::size_t kSub = std::size_t{1} << 15;
  std::vector<double> logs(kBlock);
  std::array<std::size_t, kBlock / kSub> filled{};
  for (std::size_t start = 0; start < values.size(); start += kBlock) {
    const auto block = values.subspan(start, std::min(kBlock, values.size() - start));
    parallel::for_chunks(block.size(), kSub, [&](unsigned, std::size_t begin, std::size_t end) {
      std::size_t out = begin;
      for (std::size_t i = begin; i < end; ++i)
        if (positive_finite(block[i])) logs[out++] = std::log(block[i]);
      filled[begin / kSub] = out - begin;
    });
    for (std::size_t sub = 0; sub * kSub < block.size(); ++sub) {
      const double* l = logs.data() + sub * kSub;
      for (std::size_t i = 0; i < filled[sub]; ++i) r.log_sum = r.log_sum + l[i];
      r.positive += filled[sub];
    }
  }
  return r;
}

// The ranks of the median and of the robust CV's percentiles among n finite values.
struct MiddleRanks {
  std::size_t mid_lo = 0;
  std::size_t mid_hi = 0;
  quantiles::RankPair upper;  // P84.13
  quantiles::RankPair lower;  // P15.87

  explicit MiddleRanks(std::size_t n)
      : mid_lo(n % 2 == 1 ? n / 2 : n / 2 - 1),
        mid_hi(n / 2),
        upper(quantiles::rank_pair(n, quantiles::position(n, kUpperRobust))),
        lower(quantiles::rank_pair(n, quantiles::position(n, kLowerRobust))) {}

  std::array<std::size_t, 6> ranks() const { return {mid_lo, mid_hi, upper.lo, upper.hi, lower.lo, lower.hi}; }
};

struct Middle {
  double median = kNaN;
  double p_upper = kNaN;  // P84.13
  double p_lower = kNaN;  // P15.87
};

// The median and the percentiles of n values from the values at MiddleRanks(n).ranks().
Middle middle_of(std::size_t n, const MiddleRanks& r, const std::array<double, 6>& v) {
  Middle m;
  m.median = n % 2 == 1 ? v[1] : 0.5 * (v[0] + v[1]);
  m.p_upper = quantiles::interpolate_weighted(v[2], v[3], r.upper.fraction);
  m.p_lower = quantiles::interpolate_weighted(v[4], v[5], r.lower.fraction);
  return m;
}

Middle middle_values(RankSelector& selector, std::size_t n) {
  const MiddleRanks r(n);
  std::array<double, 6> v{};
  selector.values_at(r.ranks(), v);
  return middle_of(n, r, v);
}

// What both routines have found over n finite values, n > 0.
struct FirstMoments {
  std::uint64_t count = 0;
  double mean = 0;
  double std_dev = 0;
  double min = 0;
  double max = 0;
  std::uint64_t positive = 0;  // values > 0
  double log_sum = 0;          // of their logarithms
};

// The statistics that follow: CV, geometric mean and, for more than one value and a median other
// than 0, the robust CV.
DescriptiveStats finish(const FirstMoments& f, const Middle& middle) {
  DescriptiveStats d;
  d.count = f.count;
  d.mean = f.mean;
  d.median = middle.median;
  d.std_dev = f.std_dev;
  d.cv = d.mean == 0 ? kNaN : std::abs(d.std_dev / d.mean) * 100;
  if (f.positive > 0) d.geometric_mean = std::exp(f.log_sum / static_cast<double>(f.positive));
  d.geometric_mean_n = f.positive;
  if (f.count != 1 && d.median != 0) {
    d.robust_cv = std::abs((middle.p_upper - middle.p_lower) * 0.5 / d.median) * 100;
  }
  d.min = f.min;
  d.max = f.max;
  return d;
}

DescriptiveStats no_values() {
  DescriptiveStats d;
  d.mean = d.median = d.std_dev = d.cv = d.min = d.max = kNaN;
  return d;
}

// The first pass of describe_population: the finite values move to the front in their order and
// are summed in that order (and counted for the selection).
template <bool kBucketed>
double first_pass(std::span<double> values, std::size_t finite, RankSelection& selection) {
  double sum = 0;
  if (finite == values.size()) {
    for (double v : values) {
      sum += v;
      if constexpr (kBucketed) selection.count(v);
    }
    return sum;
  }
  std::size_t k = 0;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    values[k++] = v;
    sum += v;
    if constexpr (kBucketed) selection.count(v);
  }
  return sum;
}

// The second: the sum of the squared deviations from the mean in list order (and the values
// collected for the selection). Out of line: inlined into its caller, the sum was kept in memory
// beside the selection's stores, which doubled the time of the pass.
template <bool kBucketed>
[[gnu::noinline]] double second_pass(std::span<const double> finite, double mean, RankSelection& selection) {
  double squares = 0;
  for (double v : finite) {
    const double d = v - mean;
    squares += d * d;
    if constexpr (kBucketed) selection.collect(v);
  }
  return squares;
}

}  // namespace

DescriptiveStats describe(std::span<const double> values) {
  MomentPass m;
  LogPass logs;
  Middle middle;
  const std::function<void()> tasks[] = {
      [&] { m = moments(values); },
      [&] { logs = log_sum(values); },
      [&] {
        RankSelector selector(values);
        if (selector.finite_count() > 0) middle = middle_values(selector, selector.finite_count());
      },
  };
  if (values.size() < parallel::kMinParallelSize) {
    for (const auto& task : tasks) task();
  } else {
    parallel::run_together(tasks);
  }
  const std::uint64_t n = m.count;
  if (n == 0) return no_values();
  const double std_dev = n > 1 ? std::sqrt(m.variance_sum / static_cast<double>(n - 1)) : kNaN;
  return finish({n, m.mean, std_dev, m.min, m.max, logs.positive, logs.log_sum}, middle);
}

void ValueSummary::merge(const ValueSummary& next) {
  finite += next.finite;
  lo = std::min(lo, next.lo);
  hi = std::max(hi, next.hi);
  positive += next.positive;
  log_sum += next.log_sum;
}

DescriptiveStats describe_population(std::span<double> values) {
  ValueSummary summary;
  for (std::size_t begin = 0; begin < values.size(); begin += kSummaryBlock) {
    ValueSummary block;
    const std::size_t end = std::min(values.size(), begin + kSummaryBlock);
    for (std::size_t from = begin; from < end; from += kSummaryTile) {
      block.add(values.subspan(from, std::min(kSummaryTile, end - from)));
    }
    summary.merge(block);
  }
  return describe_population(values, summary);
}

// Two passes over the finite values, which also count and collect them for the order statistics.
DescriptiveStats describe_population(std::span<double> values, const ValueSummary& summary) {
  const std::size_t m = summary.finite;
  if (m == 0) return no_values();
  const MiddleRanks middle_ranks(m);
  std::array<std::size_t, 6> ranks = middle_ranks.ranks();
  std::sort(ranks.begin(), ranks.end());
  const auto distinct = static_cast<std::size_t>(std::unique(ranks.begin(), ranks.end()) - ranks.begin());
  RankSelection selection(m, summary.lo, summary.hi, std::span<const std::size_t>(ranks.data(), distinct));
  const bool bucketed = selection.bucketed();

  const double sum = bucketed ? first_pass<true>(values, m, selection) : first_pass<false>(values, m, selection);
  const std::span<double> finite = values.first(m);
  const double count = static_cast<double>(m);
  const double mean = sum / count;
  selection.plan();
  const double squares = bucketed ? second_pass<true>(finite, mean, selection)
                                  : second_pass<false>(finite, mean, selection);

  std::array<double, 6> found{};
  selection.finish(finite, found.data());
  std::array<double, 6> at{};
  const std::array<std::size_t, 6> wanted = middle_ranks.ranks();
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    at[i] = found[static_cast<std::size_t>(std::lower_bound(ranks.begin(), ranks.begin() + distinct, wanted[i]) -
                                           ranks.begin())];
  }
  return finish({m, mean, std::sqrt(squares / (count - 1)), summary.lo, summary.hi, summary.positive, summary.log_sum},
                middle_of(m, middle_ranks, at));
}

GroupSummary summarize_group(std::string label, std::span<const double> values) {
  const DescriptiveStats d = describe(values);
  GroupSummary g;
  g.label = std::move(label);
  g.count = d.count;
  g.mean = d.mean;
  g.median = d.median;
  g.std_dev = d.std_dev;
  g.min = d.min;
  g.max = d.max;
  g.geometric_mean = d.geometric_mean;
  g.cv = d.cv;
  g.sem = g.ci95_half_width = kNaN;
  const std::size_t n = d.count;
  if (n == 0) {
    g.q1 = g.q3 = g.whisker_low = g.whisker_high = kNaN;
    return g;
  }
  if (n == 1) {
    g.q1 = g.q3 = g.whisker_low = g.whisker_high = d.min;
    return g;
  }

  RankSelector selector(values);
  const quantiles::RankPair r1 = quantiles::rank_pair(n, quantiles::position(n, 0.25));
  const quantiles::RankPair r3 = quantiles::rank_pair(n, quantiles::position(n, 0.75));
  const std::array<std::size_t, 4> ranks{r1.lo, r1.hi, r3.lo, r3.hi};
  std::array<double, 4> v{};
  selector.values_at(ranks, v);
  g.q1 = quantiles::interpolate_weighted(v[0], v[1], r1.fraction);
  g.q3 = quantiles::interpolate_weighted(v[2], v[3], r3.fraction);
  const double iqr = g.q3 - g.q1;
  const double lower_fence = g.q1 - 1.5 * iqr;
  const double upper_fence = g.q3 + 1.5 * iqr;

  // Whiskers are the extreme values inside the fences; outliers those strictly outside,
  // the low ones then the high ones, each ascending (the order a full sort would give).
  std::vector<double> low;
  std::vector<double> high;
  g.whisker_low = kNaN;
  g.whisker_high = kNaN;
  for (double x : values) {
    if (!std::isfinite(x)) continue;
    if (x < lower_fence) {
      low.push_back(x);
    } else if (!(g.whisker_low <= x)) {
      g.whisker_low = x;
    }
    if (x > upper_fence) {
      high.push_back(x);
    } else if (!(g.whisker_high >= x)) {
      g.whisker_high = x;
    }
  }
  std::sort(low.begin(), low.end());
  std::sort(high.begin(), high.end());
  std::vector<double> outliers = std::move(low);
  outliers.insert(outliers.end(), high.begin(), high.end());
  const std::uint64_t c = outliers.size();
  g.outlier_count = c;
  if (c > 1000) {
    g.outliers.resize(1000);
    for (std::uint64_t j = 0; j < 1000; ++j) g.outliers[j] = outliers[j * (c - 1) / 999];
  } else {
    g.outliers = std::move(outliers);
  }

  const double root_n = std::sqrt(static_cast<double>(n));
  g.sem = g.std_dev / root_n;
  if (std::isfinite(g.std_dev)) {
    const double t = special::student_t_quantile(0.975, static_cast<double>(n - 1));
    g.ci95_half_width = t * g.std_dev / root_n;
  }
  return g;
}

json::OrderedJson to_json(const GroupSummary& g) {
  json::OrderedJson j;
  j["label"] = g.label;
  j["count"] = g.count;
  j["mean"] = g.mean;
  j["median"] = g.median;
  j["std_dev"] = g.std_dev;
  j["sem"] = g.sem;
  j["min"] = g.min;
  j["max"] = g.max;
  j["q1"] = g.q1;
  j["q3"] = g.q3;
  j["whisker_low"] = g.whisker_low;
  j["whisker_high"] = g.whisker_high;
  j["outliers"] = g.outliers;
  j["outlier_count"] = g.outlier_count;
  j["geometric_mean"] = json::value_or_null(g.geometric_mean);
  j["cv"] = g.cv;
  j["ci95_half_width"] = g.ci95_half_width;
  return j;
}

}  // namespace morvantix::analysis::statistics
