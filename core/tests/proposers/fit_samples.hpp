#pragma once
// Simulated events for the fits' tests: deterministic normal deviates, a marker of two
// populations on an asinh scale, scatter of debris, lymphocytes and monocytes, and pulse pairs of
// singlets and doublets; and the members of a gate among events given as columns.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "core/fcs/types.hpp"
#include "core/gating/evaluate.hpp"
#include "core/gating/gate_definition.hpp"

namespace morvantix::proposers::fit_samples {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Deterministic normal deviates (Box-Muller over a fixed generator).
class Normal {
 public:
  explicit Normal(unsigned seed) : engine_(seed) {}
  double operator()(double mean, double sd) {
    const double u1 = (static_cast<double>(engine_()) + 1.0) / 4294967297.0;
    const double u2 = static_cast<double>(engine_()) / 4294967296.0;
    return mean + sd * std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
  }
  double uniform(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(engine_()) / 4294967296.0; }

 private:
  std::mt19937 engine_;
};

// Members of `gate` among the events given as columns.
inline std::uint64_t evaluated_count(const gating::GateSpec& gate, const std::vector<std::vector<double>>& columns) {
  const std::size_t rows = columns.front().size();
  auto matrix = fcs::EventMatrix::uninitialized(rows, columns.size());
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < columns.size(); ++c) matrix->at(r, c) = columns[c][r];
  }
  auto mask = gating::evaluate_gate_mask(gate, *matrix, {});
  if (!mask) {
    ADD_FAILURE() << mask.error().display();
    return 0;
  }
  std::uint64_t n = 0;
  for (const auto flag : *mask) n += flag;
  return n;
}

// asinh-scale values: `share` of the events around `neg`, the rest around `pos` (channel units).
inline std::vector<double> two_populations(std::size_t n, double neg, double pos, double share, double spread,
                                           unsigned seed) {
  Normal normal(seed);
  std::vector<double> values(n);
  constexpr double c = 150;
  for (std::size_t i = 0; i < n; ++i) {
    const double centre = static_cast<double>(i) < share * static_cast<double>(n) ? neg : pos;
    values[i] = c * std::sinh(normal(std::asinh(centre / c), spread));
  }
  return values;
}

// FSC and SSC of debris (low FSC), lymphocytes (low SSC) and monocytes (higher FSC and SSC).
struct Scatter {
  std::vector<double> fsc, ssc;
};
inline Scatter scatter_sample(std::size_t n, unsigned seed) {
  Normal normal(seed);
  Scatter s;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t kind = i % 10;
    double f, c;
    if (kind < 2) {
      f = std::abs(normal(6000, 2500)), c = std::exp(normal(std::log(3000), 0.5));
    } else if (kind < 7) {
      f = normal(60000, 6000), c = std::exp(normal(std::log(12000), 0.15));
    } else {
      f = normal(100000, 9000), c = std::exp(normal(std::log(50000), 0.15));
    }
    s.fsc.push_back(f);
    s.ssc.push_back(c);
  }
  return s;
}

// Singlets: height uniform, area proportional with a narrow spread; doublets with twice the area.
struct Pulses {
  std::vector<double> area, height, width;
};
inline Pulses pulse_sample(std::size_t n, double doublet_share, unsigned seed) {
  Normal normal(seed);
  Pulses p;
  for (std::size_t i = 0; i < n; ++i) {
    const bool doublet = normal.uniform(0, 1) < doublet_share;
    const double h = normal.uniform(30000, 120000);
    p.height.push_back(h);
    p.area.push_back((doublet ? 2.0 : 1.0) * 1.25 * h * std::exp(normal(0, 0.03)));
    p.width.push_back(doublet ? normal(1700, 60) : normal(1000, 40));
  }
  return p;
}

}  // namespace morvantix::proposers::fit_samples
