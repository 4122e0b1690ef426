/*
 * Turns a table of nearest neighbours into a weighted undirected graph. A first pass gives each
 * point an offset rho and a scale sigma; a second uses them to turn distances into memberships and
 * merges both directions of a pair into one weight. The calibration must come from the same table
 * that the second pass reads, since both index it by point.
 */
#include "core/embedding/fuzzy.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/common/portable_math.hpp"
#include "core/common/program_stop.hpp"

namespace morvantix::embedding {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTolerance = 1e-5;
constexpr int kSteps = 64;
// Points between two looks at the program's stop.
constexpr std::size_t kStopBlock = 4096;

// Bisection for the scale: lo = 0, hi = +inf, starting at 1 and doubling until the sum falls
// below the target. Ends with the 64th new scale, which is not evaluated.
double find_sigma(const std::uint32_t* index, const double* dist, std::size_t k, double rho, double target) {
  double lo = 0, hi = kInf, mid = 1;
  for (int step = 0; step < kSteps; ++step) {
    double sum = 0;
    for (std::size_t s = 0; s < k; ++s) {
      // Empty slots add nothing, while a neighbour no farther than rho adds 1 whatever the scale.
      // With 15 neighbours all at distance 0 the sum stays 15, above the target of about 3.9, and
      // the scale is halved in all 64 steps.
      if (index[s] != NeighbourTable::kNone) sum += membership(dist[s], rho, mid);
    }
    if (std::abs(sum - target) < kTolerance) return mid;
    // The sum grows with the scale, so a sum above the target means the scale is too large.
    if (sum > target) {
      hi = mid;
      mid = (lo + hi) / 2;
    } else {
      lo = mid;
      // If 1 and 2 are too small and 4 too large, the next scale tried is 3.
      mid = hi == kInf ? 2 * mid : (lo + hi) / 2;
    }
  }
  return mid;
}

// Position of `point` in the neighbour list of `owner`, or k.
std::size_t slot_of(const NeighbourTable& table, std::size_t owner, std::uint32_t point) {
  const std::uint32_t* list = table.neighbours(owner);
  return static_cast<std::size_t>(std::find(list, list + table.k, point) - list);
}

}  // namespace

double membership(double distance, double rho, double sigma) {
  const double excess = distance - rho;
  return excess > 0 ? portable::exp(-excess / sigma) : 1.0;
}

Calibration smooth_knn(const NeighbourTable& table) {
  const std::size_t m = table.points;
  const std::size_t k = table.k;
  const double target = portable::log(static_cast<double>(k)) / portable::log(2.0);  // log2(k)
  Calibration c;
  c.rho.assign(m, 0.0);
  c.sigma.assign(m, 0.0);
  for (std::size_t i = 0; i < m; ++i) {
    if (i % kStopBlock == 0 && program_stopping()) break;
    const std::uint32_t* index = table.neighbours(i);
    const double* dist = table.distances_of(i);
    for (std::size_t s = 0; s < k; ++s) {
      // Taking the first positive distance relies on slots running from nearest to farthest. If
      // there is none, rho stays 0.
      if (index[s] != NeighbourTable::kNone && dist[s] > 0) {
        c.rho[i] = dist[s];
        break;
      }
    }
    c.sigma[i] = find_sigma(index, dist, k, c.rho[i], target);
  }
  return c;
}

FuzzyGraph fuzzy_union(const NeighbourTable& table, const Calibration& calibration) {
  const std::size_t m = table.points;
  const std::size_t k = table.k;
  FuzzyGraph graph;
  // An upper bound: each of the m * k slots adds at most two directed entries.
  graph.edge_heads.reserve(2 * m * k);
  graph.edge_tails.reserve(2 * m * k);
  graph.edge_weights.reserve(2 * m * k);
  for (std::size_t i = 0; i < m; ++i) {
    if (i % kStopBlock == 0 && program_stopping()) break;
    const std::uint32_t* index = table.neighbours(i);
    const double* dist = table.distances_of(i);
    for (std::size_t s = 0; s < k; ++s) {
      const std::uint32_t j = index[s];
      if (j == NeighbourTable::kNone) continue;
      // The pair was seen before exactly when j came first and listed i among its neighbours.
      const std::size_t back = slot_of(table, j, static_cast<std::uint32_t>(i));
      if (j < i && back < k) continue;
      const double a = membership(dist[s], calibration.rho[i], calibration.sigma[i]);
      // The way back is measured with j's own rho and sigma, so a and b usually differ. If j does
      // not list i, b is 0 and the weight is just a.
      const double b = back < k ? membership(table.distances_of(j)[back], calibration.rho[j], calibration.sigma[j])
                                : 0.0;
      // Probabilistic union: a = 0.5 and b = 0.2 give 0.6. It is symmetric in a and b and stays
      // within 0 to 1.
      const double w = a + b - a * b;
      if (w <= 0) continue;
      const auto low = static_cast<std::uint32_t>(std::min<std::size_t>(i, j));
      const auto high = static_cast<std::uint32_t>(std::max<std::size_t>(i, j));
      graph.edge_heads.insert(graph.edge_heads.end(), {low, high});
      graph.edge_tails.insert(graph.edge_tails.end(), {high, low});
      graph.edge_weights.insert(graph.edge_weights.end(), {w, w});
    }
  }
  return graph;
}

}  // namespace morvantix::embedding
