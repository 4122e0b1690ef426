#include "core/proposers/mixture.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "core/common/parallel.hpp"
#include "core/common/portable_math.hpp"
#include "core/common/vector_width.hpp"
#include "core/proposers/asinh_scale.hpp"

namespace morvantix::proposers {

std::vector<double> em_sample(std::span<const double> values) {
  const std::size_t n = values.size();
  if (n <= kMixtureSampleLimit) return {values.begin(), values.end()};
  std::vector<double> out(kMixtureSampleLimit);
  parallel::for_each_block(kMixtureSampleLimit, 8192, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) out[k] = values[k * n / kMixtureSampleLimit];
  });
  return out;
}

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

namespace {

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

}  // namespace

void MixtureRounds::sum_chunk(std::size_t k) {
  const std::size_t begin = k * kChunk, end = std::min(values_.runs.values.size(), begin + kChunk);
  responsibility_sums(values_.runs.values.data() + begin, values_.runs.counts.data() + begin, end - begin, step_,
                      partial_[k].data());
}

void MixtureRounds::prepare() {
  const double c1 = w1_ / (sigma1_ * std::sqrt(2 * std::numbers::pi)),
               c2 = w2_ / (sigma2_ * std::sqrt(2 * std::numbers::pi));
  step_ = {c1, portable::log(c1), -0.5 / (sigma1_ * sigma1_), mu1_,
           c2, portable::log(c2), -0.5 / (sigma2_ * sigma2_), mu2_};
}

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

}  // namespace morvantix::proposers
