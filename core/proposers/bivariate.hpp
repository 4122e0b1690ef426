#pragma once
// The data geometry of two channels on the same events, for the model: quantiles, correlation,
// covariance with its principal axis, a residual-trimmed least-squares trend with its residual
// band, and the densest cells of a 10 x 10 grid. At most 50,000 finite pairs, taken by index
// stride, so a population always gives the same numbers. A refusal is a text for the model.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace morvantix::proposers {

inline constexpr std::size_t kBivariateSampleLimit = 50000;
inline constexpr std::size_t kBivariateMinPairs = 10;
inline constexpr std::size_t kDensityGridSize = 10;

// min, P1, P5, P25, P50, P75, P95, P99, max
struct DistributionSummary {
  double min = 0, p1 = 0, p5 = 0, p25 = 0, p50 = 0, p75 = 0, p95 = 0, p99 = 0, max = 0;
};

struct CovarianceSummary {
  std::uint64_t n = 0;  // central pairs
  double cov_xy = 0;
  double angle = 0;  // radians, of the major axis from +X
  double sd_major = 0;
  double sd_minor = 0;
};

struct TrendSummary {
  double slope = 0;
  double intercept = 0;
  std::uint64_t n = 0;  // pairs of the final fit
  double r_p5 = 0, r_p25 = 0, r_p50 = 0, r_p75 = 0, r_p95 = 0;
  std::array<std::pair<double, double>, 4> band;  // (x P5, lower), (x P95, lower), (x P95, upper), (x P5, upper)
};

struct DenseCell {
  double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
  double percent = 0;  // of the analysed pairs
};

struct DensityGrid {
  std::vector<DenseCell> cells;  // at most five, densest first
  double outside_percent = 0;
};

struct BivariateSummary {
  std::uint64_t analyzed = 0;
  std::uint64_t finite_pairs = 0;
  std::uint64_t nonfinite_pairs = 0;
  bool sampled = false;
  DistributionSummary x, y;
  std::optional<double> pearson_r;
  std::optional<CovarianceSummary> covariance;
  std::optional<TrendSummary> trend;
  std::variant<DensityGrid, std::string> density;  // the grid, or why there is none
};

// The quantiles of values sorted ascending (at least one).
DistributionSummary sample_quantile(std::span<const double> sorted);

std::expected<BivariateSummary, std::string> summarize_bivariate(std::span<const double> x, std::span<const double> y);

// The trend of summarize_bivariate alone, with the distribution of X it is drawn over and the
// pairs it was found on (the analysed ones, in event order): the same numbers and the same
// refusals, without the rest of the summary.
struct BivariateTrend {
  DistributionSummary x;
  std::optional<TrendSummary> trend;
  std::vector<std::pair<double, double>> pairs;
};
std::expected<BivariateTrend, std::string> summarize_trend(std::span<const double> x, std::span<const double> y);

// summarize_trend of the pairs it analyses, already taken from `finite` finite pairs as it takes
// them; the trend's pairs are left empty (the caller holds them).
std::expected<BivariateTrend, std::string> summarize_sampled_trend(std::span<const std::pair<double, double>> sampled,
                                                                   std::size_t finite);

}  // namespace morvantix::proposers
