#pragma once
// Quantiles of values sorted ascending, by the rank rules the program uses.
//
// Each rule reads its ranks from a position (0 = first value) that the caller computes, or from a
// fraction q, so a caller reproduces its own arithmetic bit for bit. An empty list gives NaN;
// positions outside the list are clamped to its ends, so no rule reads past them.

#include <cmath>
#include <cstddef>
#include <limits>
#include <span>

namespace morvantix::quantiles {

// The two ranks around a position and the fraction between them.
struct RankPair {
  std::size_t lo = 0;
  std::size_t hi = 0;
  double fraction = 0;  // pos - floor(pos); 0 when lo == hi
};

// Ranks floor(pos) and ceil(pos) in a list of n >= 1 values; a negative or NaN position reads the
// first value, one beyond the end the last.
inline RankPair rank_pair(std::size_t n, double pos) {
  if (!(pos > 0)) return {};
  const double last = static_cast<double>(n - 1);
  if (pos >= last) return {n - 1, n - 1, 0};
  const double lo = std::floor(pos);
  const double hi = std::ceil(pos);
  return {static_cast<std::size_t>(lo), static_cast<std::size_t>(hi), lo == hi ? 0 : pos - lo};
}

// Interpolation between the values a (at rank lo) and b (at rank hi): a + (b - a) * f.
inline double interpolate(double a, double b, double f) { return f == 0 ? a : a + (b - a) * f; }

// The same interpolation as a weighted mean, f * b + (1 - f) * a; it can differ from
// interpolate() in the last bit, and some statistics are defined by this form.
inline double interpolate_weighted(double a, double b, double f) { return f == 0 ? a : f * b + (1 - f) * a; }

// interpolate() at position pos of a sorted list.
inline double interpolate_at(std::span<const double> sorted, double pos) {
  if (sorted.empty()) return std::numeric_limits<double>::quiet_NaN();
  const RankPair r = rank_pair(sorted.size(), pos);
  return interpolate(sorted[r.lo], sorted[r.hi], r.fraction);
}

// interpolate_weighted() at position pos of a sorted list.
inline double interpolate_weighted_at(std::span<const double> sorted, double pos) {
  if (sorted.empty()) return std::numeric_limits<double>::quiet_NaN();
  const RankPair r = rank_pair(sorted.size(), pos);
  return interpolate_weighted(sorted[r.lo], sorted[r.hi], r.fraction);
}

// Position q * (n - 1) of a list of n values.
inline double position(std::size_t n, double q) { return n == 0 ? 0 : q * static_cast<double>(n - 1); }

// interpolate_at() at position q * (n - 1).
inline double interpolated(std::span<const double> sorted, double q) {
  return interpolate_at(sorted, position(sorted.size(), q));
}

// interpolate_weighted_at() at position q * (n - 1).
inline double interpolated_weighted(std::span<const double> sorted, double q) {
  return interpolate_weighted_at(sorted, position(sorted.size(), q));
}

// No interpolation: the value at rank floor(q * n), clamped into the list.
inline double at_floor_rank(std::span<const double> sorted, double q) {
  if (sorted.empty()) return std::numeric_limits<double>::quiet_NaN();
  return sorted[rank_pair(sorted.size(), std::floor(q * static_cast<double>(sorted.size()))).lo];
}

// No interpolation: the value at rank round((n - 1) * q), halves away from zero, clamped into the list.
inline double at_rounded_rank(std::span<const double> sorted, double q) {
  if (sorted.empty()) return std::numeric_limits<double>::quiet_NaN();
  return sorted[rank_pair(sorted.size(), std::round(static_cast<double>(sorted.size() - 1) * q)).lo];
}

}  // namespace morvantix::quantiles
