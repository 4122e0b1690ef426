#pragma once
// The signed log distance of pairs (x, y) from a line through the origin's quadrant:
// sign * ln(y / (slope x + intercept)), four at a time, NaN where x, y or the line is at or below
// zero (or NaN). With the line y = x it is the log ratio ln(y / x) of each pair.

#include <cstddef>
#include <limits>
#include <utility>

#include "core/common/portable_math.hpp"
#include "core/common/vector_width.hpp"

namespace morvantix::proposers {

namespace log_distance_detail {

// Pairs i .. i + 3 (those below n) as lanes of x and of y; the lanes past the end take 1.
struct Columns {
  const double *x, *y;
  [[gnu::always_inline]] void operator()(std::size_t i, std::size_t n, portable::Lanes& vx, portable::Lanes& vy) const {
    portable::load_lanes(vx, x + i, n - i, 1);
    portable::load_lanes(vy, y + i, n - i, 1);
  }
};
struct Pairs {
  const std::pair<double, double>* events;
  [[gnu::always_inline]] void operator()(std::size_t i, std::size_t n, portable::Lanes& vx, portable::Lanes& vy) const {
    if (i + 4 <= n) {
      vx = portable::Lanes{events[i].first, events[i + 1].first, events[i + 2].first, events[i + 3].first};
      vy = portable::Lanes{events[i].second, events[i + 1].second, events[i + 2].second, events[i + 3].second};
      return;
    }
    vx = portable::Lanes{1, 1, 1, 1}, vy = vx;
    for (std::size_t u = 0; i + u < n; ++u) vx[u] = events[i + u].first, vy[u] = events[i + u].second;
  }
};

template <class Load>
[[gnu::always_inline]] inline void log_distances_of(const Load& load, std::size_t n, double slope, double intercept,
                                                    double sign, double* out) {
  using portable::Lanes;
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const Lanes none = {kNaN, kNaN, kNaN, kNaN};
  for (std::size_t i = 0; i < n; i += 4) {
    Lanes vx, vy;
    load(i, n, vx, vy);
    const Lanes fitted = slope * vx + intercept;
    Lanes distance = vy / fitted;
    portable::log_lanes(distance);
    distance = vx > 0 && vy > 0 && fitted > 0 ? sign * distance : none;
    portable::store_lanes(out + i, distance, n - i);
  }
}

}  // namespace log_distance_detail

// The distances of the pairs (x[i], y[i]), i < n, in out[i].
MORVANTIX_WIDE_KERNEL(void, log_distances,
                      (const double* x, const double* y, std::size_t n, double slope, double intercept, double sign,
                       double* out),
                      (x, y, n, slope, intercept, sign, out)) {
  log_distance_detail::log_distances_of(log_distance_detail::Columns{x, y}, n, slope, intercept, sign, out);
}

// ln(y / x) of each event (x, y) of events[0 .. n), NaN unless both are positive, in out[i].
MORVANTIX_WIDE_KERNEL(void, log_ratios, (const std::pair<double, double>* events, std::size_t n, double* out),
                      (events, n, out)) {
  log_distance_detail::log_distances_of(log_distance_detail::Pairs{events}, n, 1.0, 0.0, 1.0, out);
}

}  // namespace morvantix::proposers
