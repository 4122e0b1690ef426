#pragma once
// Two Gaussians fitted to values by expectation-maximisation from a starting split, and the
// separation of an accepted pair on an asinh scale. The fit runs over the distinct values with
// their repeats, its sums taken in fixed chunks added in order, so it gives the same bits on any
// number of threads and at either vector width.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace morvantix::proposers {

inline constexpr std::size_t kMixtureSampleLimit = 50000;

struct TwoGaussians {
  double w1 = 0, mu1 = 0, sigma1 = 0, w2 = 0, mu2 = 0, sigma2 = 0;  // mu1 <= mu2
};

// At most 50,000 values, evenly by index.
std::vector<double> em_sample(std::span<const double> values);
std::optional<TwoGaussians> fit_two_gaussians(std::span<const double> values, double split);
// The separation D of an accepted mixture on the asinh scale of cofactor c and top t.
std::optional<double> mixture_separation(const TwoGaussians& fit, double cofactor, double top);

// ---- the rounds of a fit, for a caller that fits several starts on the same values ----

// Equal neighbours of a list taken once, with how many there were (bit for bit equal, so -0 and +0
// stay apart): each distinct run then costs one responsibility per round.
struct Runs {
  std::vector<double> values, counts;
};

// Bit for bit equal neighbours of a list, each run once with its length.
Runs equal_runs(std::span<const double> values);

// The parameters of one expectation step: per component the density's factor w / (sigma sqrt(2 pi)),
// its logarithm, the exponent's factor -1 / (2 sigma^2) and the mean.
struct MixtureStep {
  double c1, log_c1, h1, mu1, c2, log_c2, h2, mu2;
};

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
  void sum_chunk(std::size_t k);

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
  void prepare();

  const MixtureValues& values_;
  double m_;
  double w1_ = 0, mu1_ = 0, sigma1_ = 0, w2_ = 0, mu2_ = 0, sigma2_ = 0;
  MixtureStep step_{};
  std::vector<std::array<double, 6>> partial_;
  bool running_ = false, failed_ = false;
};

// Runs the rounds of a fit: each round shares out its chunks, then takes their sums in order.
void run_mixture_rounds(MixtureRounds& fit);
// The fit from one starting split after its rounds.
std::optional<TwoGaussians> mixture_from_split(const MixtureValues& v, double split);

}  // namespace morvantix::proposers
