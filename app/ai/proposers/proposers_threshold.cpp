// The marker threshold of one channel in one population, and the density building blocks the other
// fits share.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <cmath>
#include <limits>
#include <numbers>

#include "app/ai/proposers/fit_lists.hpp"
#include "app/ai/proposers/proposers.hpp"
#include "app/ai/copilot/tool_executor.hpp"
#include "core/common/parallel.hpp"
#include "core/common/portable_math.hpp"
#include "core/common/quantiles.hpp"
#include "core/common/sort_values.hpp"
#include "core/common/vector_width.hpp"

namespace morvantix::ai::proposers {

namespace {

double q(std::span<const double> sorted, double p) { return quantiles::interpolated(sorted, p); }

double normal_density(double x, double mu, double sigma) {
  const double z = (x - mu) / sigma;
  return std::exp(-0.5 * z * z) / (sigma * std::sqrt(2 * std::numbers::pi));
}

// asinh(v / c) / span of v[0 .. n), in place, four at a time (the last lanes past the end of the
// list take 0).
MORVANTIX_WIDE_KERNEL(void, asinh_positions, (double* v, std::size_t n, double c, double span), (v, n, c, span)) {
  using portable::Lanes;
  for (std::size_t i = 0; i < n; i += 4) {
    Lanes x;
    portable::load_lanes(x, v + i, n - i, 0);
    x /= c;
    portable::asinh_lanes(x);
    x /= span;
    portable::store_lanes(v + i, x, n - i);
  }
}

// The asinh-data scale of cofactor c and top T: t(x) = asinh(x / c) / asinh(T / c), and back.
struct AsinhScale {
  double c, span;
  AsinhScale(double cofactor, double top) : c(cofactor), span(std::asinh(top / cofactor)) {}
  double to_position(double x) const {
    asinh_positions(&x, 1, c, span);
    return x;
  }
  // Every value of a list to its position, in place.
  void to_positions(std::span<double> v) const { asinh_positions(v.data(), v.size(), c, span); }
  double to_value(double t) const { return c * std::sinh(span * t); }
};

// X(a) < 0, X(e) > 0 and -3 X(a) > X(e): a negative peak whose magnitude outweighs a third of the other.
bool mirrored(double left_value, double right_value) {
  return left_value < 0 && right_value > 0 && -3 * left_value > right_value;
}

std::uint64_t count_above(std::span<const double> sorted, double t) {
  return static_cast<std::uint64_t>(sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), t));
}

// How many of v[0 .. n) are finite, and how many of those below 0, four at a time: v - v is 0 for a
// finite value and NaN for any other.
MORVANTIX_WIDE_KERNEL(void, count_finite_and_negative,
                      (const double* v, std::size_t n, std::size_t& finite, std::size_t& negative),
                      (v, n, finite, negative)) {
  using portable::Lanes;
  using Counts = long long __attribute__((vector_size(32)));
  Counts finite_lanes = {0, 0, 0, 0}, negative_lanes = {0, 0, 0, 0};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Lanes x;
    std::memcpy(&x, v + i, sizeof x);
    const Counts kept = (x - x) == 0;  // a true lane is -1
    finite_lanes -= kept;
    negative_lanes -= kept & (x < 0);
  }
  finite = static_cast<std::size_t>(finite_lanes[0] + finite_lanes[1] + finite_lanes[2] + finite_lanes[3]);
  negative = static_cast<std::size_t>(negative_lanes[0] + negative_lanes[1] + negative_lanes[2] + negative_lanes[3]);
  for (; i < n; ++i) {
    const bool kept = std::isfinite(v[i]);
    finite += kept ? 1 : 0;
    negative += kept && v[i] < 0 ? 1 : 0;
  }
}

// The sum of v[0 .. n), or of the squares of v[i] - centre when `squares`, four at a time: each
// lane sums every fourth value and the lanes are added in order.
MORVANTIX_WIDE_KERNEL(double, lane_sum, (const double* v, std::size_t n, double centre, bool squares),
                      (v, n, centre, squares)) {
  using portable::Lanes;
  Lanes sum = {0, 0, 0, 0};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Lanes x;
    std::memcpy(&x, v + i, sizeof x);
    if (squares) x = (x - centre) * (x - centre);
    sum += x;
  }
  double total = ((sum[0] + sum[1]) + sum[2]) + sum[3];
  for (; i < n; ++i) total += squares ? (v[i] - centre) * (v[i] - centre) : v[i];
  return total;
}

// lane_sum over fixed blocks of the list, shared by threads, the blocks' sums added in order.
double sum_in_blocks(std::span<const double> v, double centre, bool squares) {
  constexpr std::size_t kBlock = 16384;
  std::vector<double> partial((v.size() + kBlock - 1) / kBlock);
  parallel::for_each_block(v.size(), kBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    partial[b] = lane_sum(v.data() + begin, end - begin, centre, squares);
  });
  double total = 0;
  for (const double p : partial) total += p;
  return total;
}

// density_histogram of values sorted ascending: a value's bin never decreases along the list, so
// each bin's count is the distance between the first values of two consecutive bins, found by
// bisection.
std::vector<double> sorted_density_histogram(std::span<const double> sorted, double lo, double hi, std::size_t bins) {
  std::vector<double> counts(bins, 0.0);
  if (!(lo < hi) || bins == 0) return counts;
  const double width = (hi - lo) / static_cast<double>(bins);
  const auto first = std::lower_bound(sorted.begin(), sorted.end(), lo);
  const auto last = std::upper_bound(first, sorted.end(), hi);
  auto bin = [&](double v) { return std::min(static_cast<std::size_t>((v - lo) / width), bins - 1); };
  auto begin = first;
  for (std::size_t b = 0; b < bins && begin != last; ++b) {
    const auto end = std::partition_point(begin, last, [&](double v) { return bin(v) <= b; });
    counts[b] = static_cast<double>(end - begin);
    begin = end;
  }
  return counts;
}

}  // namespace

std::vector<double> density_histogram(std::span<const double> values, double lo, double hi, std::size_t bins) {
  std::vector<double> counts(bins, 0.0);
  if (!(lo < hi) || bins == 0) return counts;
  const double width = (hi - lo) / static_cast<double>(bins);
  for (const double v : values) {
    if (!(v >= lo && v <= hi)) continue;
    counts[std::min(static_cast<std::size_t>((v - lo) / width), bins - 1)] += 1;
  }
  return counts;
}

std::vector<double> smooth_gaussian(std::span<const double> counts, double bandwidth) {
  if (!(bandwidth > 0)) return {counts.begin(), counts.end()};
  const auto r = static_cast<std::ptrdiff_t>(std::ceil(3 * bandwidth));
  std::vector<double> kernel(static_cast<std::size_t>(2 * r + 1));
  for (std::ptrdiff_t k = -r; k <= r; ++k) {
    kernel[static_cast<std::size_t>(k + r)] = std::exp(-static_cast<double>(k * k) / (2 * bandwidth * bandwidth));
  }
  const auto n = static_cast<std::ptrdiff_t>(counts.size());
  std::vector<double> out(counts.size(), 0.0);
  for (std::ptrdiff_t i = 0; i < n; ++i) {
    double sum = 0, weight = 0;
    for (std::ptrdiff_t k = std::max(-r, -i); k <= r && i + k < n; ++k) {
      const double w = kernel[static_cast<std::size_t>(k + r)];
      sum += counts[static_cast<std::size_t>(i + k)] * w;
      weight += w;
    }
    out[static_cast<std::size_t>(i)] = weight > 0 ? sum / weight : 0;
  }
  return out;
}

std::vector<std::size_t> find_density_peaks(std::span<const double> d, double fraction) {
  double highest = -std::numeric_limits<double>::infinity();
  for (const double v : d) {
    if (!std::isnan(v)) highest = std::max(highest, v);
  }
  std::vector<std::size_t> peaks;
  if (!(highest > 0)) return peaks;
  const double level = fraction * highest;
  const std::size_t n = d.size();
  for (std::size_t i = 0; i < n; ++i) {
    bool peak;
    if (i == 0) {
      peak = n == 1 ? d[0] >= level : d[0] > d[1] && d[0] >= level;
    } else {
      peak = d[i] >= d[i - 1] && (i + 1 == n || d[i] > d[i + 1]) && d[i] >= level;
    }
    if (peak) peaks.push_back(i);
  }
  for (bool removed = true; removed;) {
    removed = false;
    for (std::size_t k = 0; k + 1 < peaks.size(); ++k) {
      const std::size_t p = peaks[k], r = peaks[k + 1];
      const double dip = *std::min_element(d.begin() + static_cast<std::ptrdiff_t>(p),
                                           d.begin() + static_cast<std::ptrdiff_t>(r) + 1);
      if (dip >= 0.8 * std::min(d[p], d[r])) {
        peaks.erase(peaks.begin() + static_cast<std::ptrdiff_t>(d[p] < d[r] ? k : k + 1));
        removed = true;
        break;
      }
    }
  }
  return peaks;
}

std::size_t argmin_in_range(std::span<const double> d, std::size_t first, std::size_t last) {
  if (first >= last) return first;
  std::size_t best = first;
  for (std::size_t i = first + 1; i <= last && i < d.size(); ++i) {
    if (NanLastLess{}(d[i], d[best])) best = i;
  }
  return best;
}

std::vector<double> em_sample(std::span<const double> values) {
  const std::size_t n = values.size();
  if (n <= kMixtureSampleLimit) return {values.begin(), values.end()};
  std::vector<double> out(kMixtureSampleLimit);
  parallel::for_each_block(kMixtureSampleLimit, 8192, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) out[k] = values[k * n / kMixtureSampleLimit];
  });
  return out;
}

namespace {

// Equal neighbours of a list taken once, with how many there were (bit for bit equal, so -0 and +0
// stay apart): each distinct run then costs one responsibility per round.
struct Runs {
  std::vector<double> values, counts;
};

// In fixed blocks shared by threads: each block counts the runs that start in it (where a value
// differs from the one before), then, once every block knows where its first run goes, writes them
// with their lengths, reading on past its end for a run that goes on into the next blocks.
Runs equal_runs(std::span<const double> values) {
  constexpr std::size_t kBlock = 8192;
  const std::size_t n = values.size(), blocks = (n + kBlock - 1) / kBlock;
  auto same = [&](std::size_t i, std::size_t j) {
    return std::bit_cast<std::uint64_t>(values[i]) == std::bit_cast<std::uint64_t>(values[j]);
  };
  Runs runs;
  if (n == 0) return runs;
  std::vector<std::size_t> first_run(blocks + 1, 0);
  parallel::for_each_item_in_rounds(
      2, blocks,
      [&](std::size_t round, std::size_t b) {
        const std::size_t begin = b * kBlock, end = std::min(n, begin + kBlock);
        if (round == 0) {
          std::size_t starts = 0;
          for (std::size_t i = begin; i < end; ++i) starts += i == 0 || !same(i, i - 1) ? 1 : 0;
          first_run[b + 1] = starts;
          return;
        }
        std::size_t r = first_run[b];
        for (std::size_t i = begin; i < end; ++i) {
          if (i > 0 && same(i, i - 1)) continue;
          std::size_t j = i + 1;
          while (j < n && same(j, i)) ++j;
          runs.values[r] = values[i];
          runs.counts[r++] = static_cast<double>(j - i);
        }
      },
      [&](std::size_t round) {
        if (round > 0) return;
        for (std::size_t b = 0; b < blocks; ++b) first_run[b + 1] += first_run[b];
        runs.values.resize(first_run[blocks]);
        runs.counts.resize(first_run[blocks]);
      });
  return runs;
}

// The parameters of one expectation step: per component the density's factor w / (sigma sqrt(2 pi)),
// its logarithm, the exponent's factor -1 / (2 sigma^2) and the mean.
struct MixtureStep {
  double c1, log_c1, h1, mu1, c2, log_c2, h2, mu2;
};

constexpr double kDensityFloor = 1e-300, kWellAboveFloor = -689.0;  // ln(1e-300) = -690.8

// Values i .. i + 3 of x and their repeats; lanes past the end of the list take the value mu and
// weigh nothing.
[[gnu::always_inline]] inline void load_lanes(const double* x, const double* repeats, std::size_t i, std::size_t count,
                                              double mu, portable::Lanes& v, portable::Lanes& w) {
  if (i + 4 <= count) {
    std::memcpy(&v, x + i, sizeof v);
    std::memcpy(&w, repeats + i, sizeof w);
    return;
  }
  v = portable::Lanes{} + mu, w = portable::Lanes{};
  for (std::size_t u = 0; i + u < count; ++u) v[u] = x[i + u], w[u] = repeats[i + u];
}

// The exponents e = h (x - mu)^2 of the two weighted densities c e^e at four values.
[[gnu::always_inline]] inline void exponents(const MixtureStep& step, const portable::Lanes& v, portable::Lanes& e1,
                                             portable::Lanes& e2) {
  const portable::Lanes d1 = v - step.mu1, d2 = v - step.mu2;
  e1 = step.h1 * d1 * d1, e2 = step.h2 * d2 * d2;
}

// Per lane: the responsibilities, their values and their squares' sums of each component.
struct LaneSums {
  portable::Lanes r1{}, r1x{}, r1xx{}, r2{}, r2x{}, r2xx{};
  [[gnu::always_inline]] void add(const portable::Lanes& v, const portable::Lanes& a, const portable::Lanes& b) {
    const portable::Lanes ax = a * v, bx = b * v;
    r1 += a, r1x += ax, r1xx += ax * v;
    r2 += b, r2x += bx, r2xx += bx * v;
  }
};

// Responsibility-weighted sums (count, first and second moment per component) of `count` distinct
// values with their repeats, four values side by side: each lane sums every fourth value and the
// lanes are added in order at the end.
//
// The responsibility of a component is p / (p1 + p2) with p = c e^e, the sum floored at 1e-300.
// Where the larger density is well above the floor it is taken as 1 / (1 + e^-|l1 - l2|) of the
// logarithms l = ln c + e, one exponential for both; lanes near or below the floor take both
// densities as they are. The values go in blocks: first every exponential of the block, which the
// processor overlaps, then the responsibilities and the sums in list order.
MORVANTIX_WIDE_KERNEL(void, responsibility_sums,
                      (const double* x, const double* repeats, std::size_t count, const MixtureStep& step,
                       double* sums),
                      (x, repeats, count, step, sums)) {
  using portable::Lanes;
  using Mask = decltype(Lanes{} < Lanes{});
  constexpr std::size_t kBlock = 128;
  alignas(32) double gaps[kBlock], ratios[kBlock];
  LaneSums s;
  for (std::size_t block = 0; block < count; block += kBlock) {
    const std::size_t end = std::min(count, block + kBlock);
    Mask low{};
    for (std::size_t i = block; i < end; i += 4) {
      Lanes v, w, e1, e2;
      load_lanes(x, repeats, i, count, step.mu1, v, w);
      exponents(step, v, e1, e2);
      const Lanes l1 = e1 + step.log_c1, l2 = e2 + step.log_c2, gap = l2 - l1;
      Lanes t = (Lanes)((portable::LaneBits)gap | (portable::LaneBits)(-Lanes{}));  // -|gap|: the sign bit set
      portable::exp_lanes_series(t);
      low |= (gap <= 0 ? l1 : l2) < kWellAboveFloor;
      std::memcpy(gaps + (i - block), &gap, sizeof gap);
      std::memcpy(ratios + (i - block), &t, sizeof t);
    }
    const bool near_floor = (low[0] | low[1] | low[2] | low[3]) != 0;
    for (std::size_t i = block; i < end; i += 4) {
      Lanes v, w, gap, t;
      load_lanes(x, repeats, i, count, step.mu1, v, w);
      std::memcpy(&gap, gaps + (i - block), sizeof gap);
      std::memcpy(&t, ratios + (i - block), sizeof t);
      const auto first_larger = gap <= 0;
      const Lanes larger = w / (1.0 + t), smaller = t * larger;
      Lanes a = first_larger ? larger : smaller, b = first_larger ? smaller : larger;
      if (near_floor) [[unlikely]] {
        Lanes e1, e2;
        exponents(step, v, e1, e2);
        const auto floor_lanes = (first_larger ? e1 + step.log_c1 : e2 + step.log_c2) < kWellAboveFloor;
        if (floor_lanes[0] || floor_lanes[1] || floor_lanes[2] || floor_lanes[3]) {
          Lanes p1 = e1, p2 = e2;
          portable::exp_lanes_series(p1);
          portable::exp_lanes_series(p2);
          p1 *= step.c1, p2 *= step.c2;
          Lanes total = p1 + p2;
          total = total < kDensityFloor ? Lanes{} + kDensityFloor : total;
          a = floor_lanes ? w * (p1 / total) : a;
          b = floor_lanes ? w * (p2 / total) : b;
        }
      }
      s.add(v, a, b);
    }
  }
  const Lanes all[6] = {s.r1, s.r1x, s.r1xx, s.r2, s.r2x, s.r2xx};
  for (std::size_t k = 0; k < 6; ++k) sums[k] = ((all[k][0] + all[k][1]) + all[k][2]) + all[k][3];
}

// The values a mixture is fitted to (at most kMixtureSampleLimit of them, taken in order) and their
// runs of equal values.
struct MixtureValues {
  std::vector<double> s;
  Runs runs;
  explicit MixtureValues(std::span<const double> values) : s(em_sample(values)), runs(equal_runs(s)) {}
};

// The fit of two Gaussians to the values from one starting split: 60 rounds of
// expectation-maximisation over the distinct values, each weighted by its repeats. The sums are
// taken over fixed chunks and added in chunk order, so the result does not depend on which thread
// summed which chunk. A round that leaves every parameter as it was would be repeated exactly by
// every later one, so the rounds stop there.
class MixtureRounds {
 public:
  static constexpr std::size_t kChunk = 4096, kRounds = 60;

  explicit MixtureRounds(const MixtureValues& v) : values_(v), m_(static_cast<double>(v.s.size())) {}

  // The starting parameters: those of the values at or below the split and of those above it.
  void start(double split) {
    const MixtureValues& v = values_;
    double n1 = 0, sum1 = 0, sq1 = 0, n2 = 0, sum2 = 0, sq2 = 0;
    for (const double x : v.s) {
      if (x <= split) {
        n1 += 1, sum1 += x, sq1 += x * x;
      } else {
        n2 += 1, sum2 += x, sq2 += x * x;
      }
    }
    if (n1 < 20 || n2 < 20) return;
    w1_ = n1 / m_, w2_ = n2 / m_, mu1_ = sum1 / n1, mu2_ = sum2 / n2;
    // Standard deviations with the group size as divisor, from the deviations themselves.
    double dev1 = 0, dev2 = 0;
    for (const double x : v.s) {
      if (x <= split) {
        dev1 += (x - mu1_) * (x - mu1_);
      } else {
        dev2 += (x - mu2_) * (x - mu2_);
      }
    }
    sigma1_ = std::max(std::sqrt(dev1 / n1), 1e-6), sigma2_ = std::max(std::sqrt(dev2 / n2), 1e-6);
    partial_.resize(chunks());
    prepare();
    running_ = true;
  }

  // False once the fit has failed or settled (or never started: too few values on one side).
  bool running() const { return running_; }
  std::size_t chunks() const { return (values_.runs.values.size() + kChunk - 1) / kChunk; }

  // The round's sums over chunk k.
  void sum_chunk(std::size_t k) {
    const std::size_t begin = k * kChunk, end = std::min(values_.runs.values.size(), begin + kChunk);
    responsibility_sums(values_.runs.values.data() + begin, values_.runs.counts.data() + begin, end - begin, step_, partial_[k].data());
  }

  // Takes the round's sums; the fit stops when it failed or the round changed nothing.
  void maximise() {
    std::array<double, 6> t{};
    for (const auto& p : partial_) {
      for (std::size_t i = 0; i < 6; ++i) t[i] += p[i];
    }
    if (t[0] < 1 || t[3] < 1) {
      failed_ = true, running_ = false;
      return;
    }
    const std::array<double, 6> before{w1_, mu1_, sigma1_, w2_, mu2_, sigma2_};
    w1_ = t[0] / m_, w2_ = t[3] / m_;
    mu1_ = t[1] / t[0], mu2_ = t[4] / t[3];
    sigma1_ = std::sqrt(std::max(t[2] / t[0] - mu1_ * mu1_, 1e-10));
    sigma2_ = std::sqrt(std::max(t[5] / t[3] - mu2_ * mu2_, 1e-10));
    prepare();
    running_ = before != std::array<double, 6>{w1_, mu1_, sigma1_, w2_, mu2_, sigma2_};
  }

  // The fit after its rounds, the component of the lower mean first; none when it did not start or failed.
  std::optional<TwoGaussians> result() const {
    if (partial_.empty() || failed_) return std::nullopt;
    if (mu2_ < mu1_) return TwoGaussians{w2_, mu2_, sigma2_, w1_, mu1_, sigma1_};
    return TwoGaussians{w1_, mu1_, sigma1_, w2_, mu2_, sigma2_};
  }

 private:
  void prepare() {
    const double c1 = w1_ / (sigma1_ * std::sqrt(2 * std::numbers::pi)), c2 = w2_ / (sigma2_ * std::sqrt(2 * std::numbers::pi));
    step_ = {c1, portable::log(c1), -0.5 / (sigma1_ * sigma1_), mu1_, c2, portable::log(c2), -0.5 / (sigma2_ * sigma2_), mu2_};
  }

  const MixtureValues& values_;
  double m_;
  double w1_ = 0, mu1_ = 0, sigma1_ = 0, w2_ = 0, mu2_ = 0, sigma2_ = 0;
  MixtureStep step_{};
  std::vector<std::array<double, 6>> partial_;
  bool running_ = false, failed_ = false;
};

// Runs the rounds of a fit: each round shares out its chunks, then takes their sums in order.
void run_mixture_rounds(MixtureRounds& fit) {
  if (!fit.running()) return;
  parallel::for_each_item_in_rounds(
      MixtureRounds::kRounds, fit.chunks(), [&](std::size_t, std::size_t k) { fit.sum_chunk(k); },
      [&](std::size_t) {
        fit.maximise();
        return fit.running();
      });
}

std::optional<TwoGaussians> mixture_from_split(const MixtureValues& v, double split) {
  MixtureRounds fit(v);
  fit.start(split);
  run_mixture_rounds(fit);
  return fit.result();
}

}  // namespace

std::optional<TwoGaussians> fit_two_gaussians(std::span<const double> values, double split) {
  return mixture_from_split(MixtureValues(values), split);
}

std::optional<double> mixture_separation(const TwoGaussians& f, double cofactor, double top) {
  const AsinhScale scale(cofactor, top);
  const double x1 = scale.to_value(f.mu1), x2 = scale.to_value(f.mu2);
  const bool accepted = f.mu2 > f.mu1 + 2.33 * f.sigma1 && x2 > 0 && std::min(f.w1, f.w2) >= 0.05 &&
                        x2 - x1 >= scale.to_value(f.mu1 + 2 * f.sigma1) - scale.to_value(f.mu1 - 2 * f.sigma1);
  if (!accepted) return std::nullopt;
  return std::sqrt(2.0) * std::abs(f.mu2 - f.mu1) / std::sqrt(f.sigma1 * f.sigma1 + f.sigma2 * f.sigma2);
}

std::expected<ThresholdFit, std::string> fit_threshold(std::span<const double> values, double c, double top) {
  const AsinhScale scale(c, top);
  // The finite values and the negative ones among them, counted in fixed blocks.
  constexpr std::size_t kBlock = std::size_t{1} << 14;
  const std::size_t blocks = (values.size() + kBlock - 1) / kBlock;
  std::vector<std::size_t> finite_before(blocks + 1), negative_before(blocks + 1);
  parallel::for_each_block(
      values.size(), kBlock,
      [&](std::size_t b, std::size_t begin, std::size_t end) {
        count_finite_and_negative(values.data() + begin, end - begin, finite_before[b + 1], negative_before[b + 1]);
      });
  for (std::size_t b = 0; b < blocks; ++b) {
    finite_before[b + 1] += finite_before[b];
    negative_before[b + 1] += negative_before[b];
  }
  const std::size_t n = finite_before[blocks], k_neg = negative_before[blocks];
  if (n < 100) return std::unexpected(fmt::format("only {} events in this population; a threshold needs at least 100", n));
  // The k-th sampled value is the finite value at position floor(k n / 200000) (every finite value
  // when there are fewer), on the asinh-data scale; the magnitudes of the negative values are kept
  // in order. Each block fills the places of its own values.
  const std::size_t j = std::min(n, kFitSampleLimit);
  auto wanted = [&](std::size_t k) { return n > kFitSampleLimit ? k * n / kFitSampleLimit : k; };
  // Left uninitialised: every place is written below, by the thread that owns it. The memory is
  // kept for the next fit once this one is done.
  FitLists lists(j + k_neg);
  const std::span<double> sample = lists.next(j), negatives = lists.next(k_neg);
  // The first sample taken at or after the finite value at `position`.
  auto first_sampled = [&](std::size_t position) {
    return n > kFitSampleLimit ? (position * kFitSampleLimit + n - 1) / n : position;
  };
  parallel::for_each_block(
      values.size(), kBlock,
      [&](std::size_t b, std::size_t begin, std::size_t end) {
        std::size_t negative = negative_before[b];
        if (n == values.size()) {
          // Each value written at the next place and kept there only when negative, up to the
          // block's last negative value, so no place beyond the block's own is touched.
          for (std::size_t i = begin; negative < negative_before[b + 1]; ++i) {
            negatives[negative] = -values[i];
            negative += values[i] < 0 ? 1 : 0;
          }
          // Every value finite: the positions are the indices themselves.
          const std::size_t first = first_sampled(begin), last = std::min(j, first_sampled(end));
          for (std::size_t k = first; k < last; ++k) sample[k] = values[wanted(k)];
          scale.to_positions(sample.subspan(first, last - first));
          return;
        }
        std::size_t position = finite_before[b];
        std::size_t k = first_sampled(position);
        const std::size_t first = k;
        std::size_t next = k < j ? wanted(k) : n;  // the position of the next value to sample
        for (std::size_t i = begin; i < end; ++i) {
          const double v = values[i];
          if (!std::isfinite(v)) continue;
          if (v < 0) negatives[negative++] = -v;
          if (position == next) {
            sample[k++] = v;
            next = k < j ? wanted(k) : n;
          }
          ++position;
        }
        scale.to_positions(sample.subspan(first, k - first));
      });
  // The sample sorted and the negatives' median magnitude selected at the same time, each shared
  // by threads.
  double m = 0;
  const std::function<void()> steps[] = {[&] { sort_nan_last_radix_parallel(sample); },
                                         [&] { m = negatives.empty() ? 0 : interpolated_by_parallel_selection(negatives, 0.5); }};
  parallel::run_together(steps);

  const double lower = scale.to_position(-std::max(4 * c, 8 * m));
  const auto first_kept = std::lower_bound(sample.begin(), sample.end(), lower);
  std::span<const double> working(sample);
  const auto trimmed = static_cast<std::size_t>(sample.end() - first_kept);
  if (trimmed >= 100 && 2 * trimmed >= j) working = std::span<const double>(&*first_kept, trimmed);
  const std::size_t w = working.size();

  const double q_lo = q(sample, 0.005), q_hi = q(sample, 0.995);
  const double lo = q(working, 0.002), hi = q(working, 0.998);
  if (!(lo < hi)) return std::unexpected(std::string("the channel has no spread in this population"));
  constexpr std::size_t kBins = 256;
  const double h = (hi - lo) * 0.00390625;
  auto centre = [&](std::size_t i) { return lo + (static_cast<double>(i) + 0.5) * h; };

  // The moments of the working values, and beside them the values a mixture would be fitted to.
  double mean = 0, var = 0;
  std::optional<MixtureValues> em;
  const std::function<void()> prepare[] = {[&] {
                                             mean = sum_in_blocks(working, 0.0, false) / static_cast<double>(w);
                                             var = sum_in_blocks(working, mean, true);
                                           },
                                           [&] { em.emplace(working); }};
  parallel::run_together(prepare);
  const double s = std::sqrt(var / static_cast<double>(w));
  const double iqr_scaled = (q(working, 0.75) - q(working, 0.25)) / 1.34;
  const double base = std::max(std::isnan(iqr_scaled) ? s : std::min(s, iqr_scaled), 0.1 * s);
  const double b = std::clamp(0.9 * base * std::pow(static_cast<double>(w), -0.2) / h, 1.5, 8.0);

  const std::vector<double> d = smooth_gaussian(sorted_density_histogram(working, lo, hi, kBins), b);
  const std::vector<std::size_t> peaks = find_density_peaks(d, 0.03);
  auto X = [&](double t) { return scale.to_value(t); };

  ThresholdFit fit;
  fit.analyzed = j;
  // Valley between adjacent peaks.
  std::vector<std::pair<std::size_t, std::size_t>> candidates;
  for (std::size_t k = 0; k + 1 < peaks.size(); ++k) {
    const double a = X(centre(peaks[k])), e = X(centre(peaks[k + 1]));
    if (mirrored(a, e) || !(e > 0)) continue;
    const double u = centre(argmin_in_range(d, peaks[k], peaks[k + 1]));
    if (q_lo <= u && u <= q_hi) candidates.emplace_back(peaks[k], peaks[k + 1]);
  }
  if (!candidates.empty()) {
    double total = 0;
    for (const double v : d) total += v;
    total = std::max(total, 1e-12);
    std::size_t chosen_v = 0;
    double chosen_r = 0, best_score = -1;
    std::pair<std::size_t, std::size_t> chosen;
    for (const auto& [left, right] : candidates) {
      const std::size_t v = argmin_in_range(d, left, right);
      const double r = d[v] / std::min(d[left], d[right]);
      double mass = 0;
      for (std::size_t i = 0; i <= v; ++i) mass += d[i];
      mass /= total;
      const double score = std::max(1 - r, 0.0) * std::min(mass, 1 - mass);
      if (best_score < 0 || score > best_score) {
        best_score = score, chosen = {left, right}, chosen_v = v, chosen_r = r;
      }
    }
    const double cut = centre(chosen_v);
    fit.valley_to_peak = chosen_r;
    std::optional<double> separation;
    if (auto mixture = mixture_from_split(*em, cut)) separation = mixture_separation(*mixture, c, top);
    if (chosen_r < 0.25) {
      fit.confidence = "high";
      fit.separation = separation;
    } else if (separation) {
      fit.confidence = *separation >= 3                        ? "high"
                       : (chosen_r < 0.5 || *separation >= 2) ? "moderate"
                                                              : "low";
      fit.separation = separation;
    } else {
      fit.confidence = chosen_r < 0.5 ? "moderate" : "low";
    }
    fit.method = "valley";
    fit.modes = {X(centre(chosen.first)), X(centre(chosen.second))};
    fit.threshold = X(cut);
    fit.above = count_above(sample, cut);
    return fit;
  }

  // A two-component mixture that separates populations without a valley.
  {
    std::optional<TwoGaussians> best;
    double best_ll = 0;
    const std::size_t stride = std::max<std::size_t>(1, em->s.size() / 20000);
    // The five starts are fitted at the same time, each at its own pace (a thread that finds a
    // fit's round taken up helps with another's), and compared in order.
    constexpr std::array<double, 5> kLevels{0.15, 0.3, 0.5, 0.7, 0.85};
    std::vector<MixtureRounds> rounds(kLevels.size(), MixtureRounds(*em));
    parallel::for_each_item(kLevels.size(), [&](std::size_t l) {
      rounds[l].start(q(em->s, kLevels[l]));
      run_mixture_rounds(rounds[l]);
    });
    std::array<std::optional<TwoGaussians>, kLevels.size()> fits;
    for (std::size_t l = 0; l < kLevels.size(); ++l) fits[l] = rounds[l].result();
    // Each fit's log-likelihood over every stride-th value: the terms side by side, summed in order.
    const std::size_t terms = (em->s.size() + stride - 1) / stride;
    std::vector<double> term(kLevels.size() * terms);
    parallel::for_each_block(term.size(), 4096, [&](std::size_t, std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) {
        const auto& f = fits[k / terms];
        if (!f) continue;
        const double x = em->s[(k % terms) * stride];
        term[k] = std::log(std::max(f->w1 * normal_density(x, f->mu1, f->sigma1) + f->w2 * normal_density(x, f->mu2, f->sigma2),
                                    1e-300));
      }
    });
    std::array<double, kLevels.size()> lls{};
    for (std::size_t l = 0; l < kLevels.size(); ++l) {
      for (std::size_t k = l * terms; k < (l + 1) * terms; ++k) lls[l] += term[k];
    }
    for (std::size_t l = 0; l < kLevels.size(); ++l) {
      if (!fits[l]) continue;
      if (!best || !NanLastLess{}(lls[l], best_ll)) best = fits[l], best_ll = lls[l];
    }
    if (best) {
      const double separation = mixture_separation(*best, c, top).value_or(0);
      if (separation >= 2) {
        double crossing = best->mu1, smallest = std::numeric_limits<double>::infinity();
        for (int k = 0; k <= 400; ++k) {
          const double x = best->mu1 + k * (best->mu2 - best->mu1) / 400;
          const double e1 = std::exp(-(x - best->mu1) * (x - best->mu1) / (2 * best->sigma1 * best->sigma1));
          const double e2 = std::exp(-(x - best->mu2) * (x - best->mu2) / (2 * best->sigma2 * best->sigma2));
          const double gap = std::abs(best->w1 * e1 / best->sigma1 - best->w2 * e2 / best->sigma2);
          if (gap < smallest) smallest = gap, crossing = x;
        }
        if (!mirrored(X(best->mu1), X(best->mu2)) && crossing >= q_lo && crossing <= q_hi) {
          fit.method = "mixture";
          fit.modes = {X(best->mu1), X(best->mu2)};
          fit.separation = separation;
          fit.confidence = separation >= 3 ? "high" : "moderate";
          fit.threshold = X(crossing);
          fit.above = count_above(sample, crossing);
          return fit;
        }
      }
    }
  }

  // One mode: a provisional cut three standard deviations from it.
  std::size_t g = 0;
  bool mirror = false;
  if (peaks.empty()) {
    g = argmin_in_range(d, 0, 0);
    for (std::size_t i = 0; i < kBins; ++i) {
      if (d[i] > d[g]) g = i;
    }
  } else {
    std::size_t main = peaks.front();
    for (const std::size_t p : peaks) {
      if (d[p] >= d[main]) main = p;
    }
    for (const std::size_t p : peaks) {
      if (p == main) continue;
      const std::size_t a = std::min(p, main), e = std::max(p, main);
      if (mirrored(X(centre(a)), X(centre(e)))) mirror = true;
    }
    g = main;
    for (const std::size_t p : peaks) {
      if (p > main && mirrored(X(centre(main)), X(centre(p)))) g = p;
    }
  }
  const double t_m = centre(g);
  const double half = d[g] / 2;
  const double q02 = q(working, 0.02), q98 = q(working, 0.98);
  const double noise_floor = (k_neg >= 50 && 50 * k_neg >= n) ? 4.35 * m : 4 * c;
  double t;
  if (t_m - q02 > 1.5 * (q98 - t_m) && X(t_m) > noise_floor && !mirror) {
    std::size_t i = g + 1;
    while (i < kBins && !(d[i] < half)) ++i;
    if (i >= kBins) i = kBins - 1;
    t = t_m - 3 * std::max(static_cast<double>(i - g) * h, h) / 1.1774;
    fit.method = "lower_tail";
  } else {
    std::size_t i = g;
    bool found = false;
    while (i > 0) {
      --i;
      if (d[i] < half) {
        found = true;
        break;
      }
    }
    if (!found) i = 0;
    t = t_m + 3 * std::max(static_cast<double>(g - i) * h, h) / 1.1774;
    fit.method = "upper_tail";
  }
  t = std::clamp(t, sample.front(), sample.back());
  const std::uint64_t above = count_above(sample, t);
  const double frac = static_cast<double>(above) / static_cast<double>(j);
  if (frac >= 0.005 && frac <= 0.995) {
    fit.modes = {X(t_m)};
    fit.confidence = "low";
    fit.threshold = X(t);
    fit.above = above;
    return fit;
  }
  auto quantile_text = [&](double p) { return format_magnitude(X(q(sample, std::min(p, 1.0)))); };
  return std::unexpected(fmt::format(
      "no reliable threshold: this population shows one mode near {} and no valley or separable second population, "
      "and the only cut it supports would leave {:.2f}% of the events above it and {:.2f}% below, which is not a "
      "positive/negative split. Distribution: 1st percentile {}, 25th {}, median {}, 75th {}, 99th {} (asinh "
      "cofactor {}). Check the marker on a plot of this population or against an FMO control",
      format_magnitude(X(t_m)), 100 * frac, 100 * (1 - frac), quantile_text(0.01), quantile_text(0.25),
      quantile_text(0.5), quantile_text(0.75), quantile_text(0.99), format_magnitude(c)));
}

}  // namespace morvantix::ai::proposers
