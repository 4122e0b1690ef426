#include "core/model/gate_geometry.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

#include "core/common/parallel.hpp"
#include "core/common/quantiles.hpp"
#include "core/common/sort_values.hpp"
#include "core/transforms/asinh.hpp"

namespace morvantix::model {

std::vector<std::string> gate_axis_markers(std::span<const std::vector<std::string>> lists) {
  std::vector<std::string> names;
  for (const auto& list : lists) {
    for (const auto& name : list) {
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  }
  if (names.size() > 2) names.erase(names.begin(), names.end() - 2);
  return names;
}

std::vector<std::string> unique_sorted_names(std::span<const std::vector<std::string>> lists) {
  std::vector<std::string> names;
  for (const auto& list : lists) names.insert(names.end(), list.begin(), list.end());
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace morvantix::model

namespace morvantix::model::gate_geometry {

namespace {

using Point = std::pair<double, double>;
using preprocess::PanelChannel;

constexpr double kEdgeGuard = 0x1p-52;

double cross(const Point& o, const Point& a, const Point& b) {
  return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
}

// Monotone chain over points sorted by x then y without repeats; counter-clockwise, collinear
// points dropped.
std::vector<Point> convex_hull(const std::vector<Point>& points) {
  std::vector<Point> hull;
  hull.reserve(2 * points.size());
  for (const Point& p : points) {
    while (hull.size() >= 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0) hull.pop_back();
    hull.push_back(p);
  }
  const std::size_t lower = hull.size() + 1;
  for (std::size_t i = points.size() - 1; i-- > 0;) {
    while (hull.size() >= lower && cross(hull[hull.size() - 2], hull.back(), points[i]) <= 0) hull.pop_back();
    hull.push_back(points[i]);
  }
  hull.pop_back();
  return hull;
}

// Drops the vertex of the smallest triangle with its neighbours until at most `limit` remain.
void simplify(std::vector<Point>& hull, std::size_t limit) {
  while (hull.size() > limit) {
    const std::size_t n = hull.size();
    std::size_t smallest = 0;
    double area = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double a = std::abs(cross(hull[(i + n - 1) % n], hull[i], hull[(i + 1) % n]));
      if (i == 0 || a < area) {
        area = a;
        smallest = i;
      }
    }
    hull.erase(hull.begin() + static_cast<std::ptrdiff_t>(smallest));
  }
}

const PanelChannel* channel_at(const Sample& s, std::size_t position) {
  for (const PanelChannel& c : s.channels) {
    if (c.position == position) return &c;
  }
  return nullptr;
}

double model_value(const Sample& s, std::size_t cell, std::size_t column) {
  return static_cast<double>(s.transformed[cell * s.channels.size() + column]);
}

double channel_value(const PanelChannel* c, double t) {
  if (c == nullptr) return t;
  return to_channel_value(c->transform, c->percentile_scale, c->asinh_parameters, t);
}

std::string axis_name(const PanelChannel& c) { return c.identity.value_or(c.name); }

// The values at the rounded ranks of kTrimLow and kTrimHigh of the list as if it were sorted (NaN
// last), found by selection; the list is reordered.
std::pair<double, double> trimmed_range(std::vector<double>& values) {
  const std::size_t n = values.size();
  const double last = static_cast<double>(n - 1);
  const std::size_t high = quantiles::rank_pair(n, std::round(last * kTrimHigh)).lo;
  const std::size_t low = quantiles::rank_pair(n, std::round(last * kTrimLow)).lo;
  select_nth_nan_last(values, high);
  const double at_high = values[high];
  select_nth_nan_last(std::span<double>(values).first(high + 1), low);
  return {values[low], at_high};
}

}  // namespace

bool inside(std::span<const Point> polygon, double x, double y) {
  bool in = false;
  const std::size_t n = polygon.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = polygon[i];
    const Point& b = polygon[i == 0 ? n - 1 : i - 1];
    if ((a.second > y) != (b.second > y)) {
      double dy = b.second - a.second;
      if (std::abs(dy) < kEdgeGuard) dy = kEdgeGuard;
      const double crossing = (y - a.second) * (b.first - a.first) / dy + a.first;
      if (x < crossing) in = !in;
    }
  }
  return in;
}

ChannelUnits::ChannelUnits(std::string_view transform, std::optional<double> percentile_scale,
                           std::optional<std::pair<double, double>> asinh_parameters) {
  if (transform == preprocess::kAsinhData) {
    const auto [c, top] = asinh_parameters.value_or(std::pair{preprocess::kDefaultCofactor, preprocess::kDefaultTop});
    kind_ = Kind::Asinh;
    asinh_ = transforms::Asinh{c};
    factor_ = asinh_.forward(top);
  } else if (transform == preprocess::kLinearPercentile && percentile_scale) {
    kind_ = Kind::Scaled;
    factor_ = *percentile_scale;
  }
}

double to_channel_value(std::string_view transform, std::optional<double> percentile_scale,
                        std::optional<std::pair<double, double>> asinh_parameters, double t) {
  return ChannelUnits(transform, percentile_scale, asinh_parameters)(t);
}

double to_model_value(std::string_view transform, std::optional<double> percentile_scale,
                      std::optional<std::pair<double, double>> asinh_parameters, double v) {
  if (transform == preprocess::kAsinhData) {
    const auto [c, top] = asinh_parameters.value_or(std::pair{preprocess::kDefaultCofactor, preprocess::kDefaultTop});
    const transforms::Asinh asinh{c};
    return asinh.forward(v) / asinh.forward(top);
  }
  if (transform == preprocess::kLinearPercentile && percentile_scale) return v / *percentile_scale;
  return v;
}

std::optional<SuggestedGate> population_polygon(const Sample& sample, std::string_view population,
                                                std::string_view label, const PanelChannel& x, const PanelChannel& y,
                                                std::span<const std::uint8_t> positive,
                                                std::optional<std::span<const std::uint8_t>> parent,
                                                std::optional<std::string> parent_population,
                                                std::optional<std::span<const std::size_t>> candidates) {
  const std::size_t n = sample.n;
  const std::size_t columns = sample.channels.size();
  if (positive.size() != n || (parent && parent->size() != n) || sample.transformed.size() != n * columns ||
      x.position >= columns || y.position >= columns) {
    return std::nullopt;
  }
  const std::size_t count = candidates ? candidates->size() : n;
  auto cell_at = [&](std::size_t k) { return candidates ? (*candidates)[k] : k; };

  std::vector<Point> points;
  points.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t i = cell_at(k);
    if (i < n && positive[i])
      points.emplace_back(model_value(sample, i, x.position), model_value(sample, i, y.position));
  }
  const std::size_t m = points.size();
  if (m < 3) return std::nullopt;

  std::vector<double> xs(m), ys(m);
  for (std::size_t k = 0; k < m; ++k) {
    xs[k] = points[k].first;
    ys[k] = points[k].second;
  }
  const auto [x_low, x_high] = trimmed_range(xs);
  const auto [y_low, y_high] = trimmed_range(ys);
  std::vector<Point> kept;
  for (const Point& p : points) {
    if (p.first >= x_low && p.first <= x_high && p.second >= y_low && p.second <= y_high) kept.push_back(p);
  }
  sort_parallel(std::span<Point>(kept), std::less<Point>{});  // equal points are the same point
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  if (kept.size() < 3) return std::nullopt;

  std::vector<Point> hull = convex_hull(kept);
  simplify(hull, kVertexLimit);
  if (hull.size() < 3) return std::nullopt;

  std::atomic<std::uint64_t> inside_count{0}, positive_inside{0};
  parallel::for_blocks(count, 65536, [&](std::size_t begin, std::size_t end) {
    std::uint64_t in = 0, pos = 0;
    for (std::size_t k = begin; k < end; ++k) {
      const std::size_t i = cell_at(k);
      if (i >= n || (parent && !(*parent)[i])) continue;
      if (inside(hull, model_value(sample, i, x.position), model_value(sample, i, y.position))) {
        ++in;
        pos += positive[i] ? 1 : 0;
      }
    }
    inside_count += in;
    positive_inside += pos;
  });

  SuggestedGate g;
  g.population = std::string(population);
  g.parent_population = std::move(parent_population);
  g.label = std::string(label);
  g.x_param_index = x.position;
  g.y_param_index = y.position;
  g.x_name = axis_name(x);
  g.y_name = axis_name(y);
  for (const Point& p : hull) g.vertices.emplace_back(channel_value(&x, p.first), channel_value(&y, p.second));
  const double in = static_cast<double>(inside_count.load()), pos = static_cast<double>(positive_inside.load());
  g.captured_fraction = pos / static_cast<double>(m);
  g.contamination_fraction = in > 0 ? (in - pos) / in : 0.0;
  g.n_model_positive = m;
  g.usable = g.contamination_fraction <= kUsableLimit;
  return g;
}

std::optional<SuggestedGate> population_gates(const Sample& sample, std::string_view population, std::string_view label,
                                              std::span<const std::string> preferred_markers,
                                              std::span<const std::uint8_t> positive,
                                              std::optional<std::span<const std::uint8_t>> parent,
                                              std::optional<std::string> parent_population) {
  auto first_with = [&](std::string_view identity) -> const PanelChannel* {
    for (const PanelChannel& c : sample.channels) {
      if (c.identity == identity) return &c;
    }
    return nullptr;
  };
  std::vector<const PanelChannel*> found;
  for (const std::string& marker : preferred_markers) {
    if (const PanelChannel* c = first_with(marker)) found.push_back(c);
  }
  if (found.empty()) return std::nullopt;
  const PanelChannel* x = found[0];
  const PanelChannel* y = nullptr;
  if (found.size() >= 2) {
    y = found[1];
  } else {
    for (const char* fallback : {"SSC-A", "FSC-A"}) {
      const PanelChannel* c = first_with(fallback);
      if (c != nullptr && c != x) {
        y = c;
        break;
      }
    }
    if (y == nullptr) {
      for (const PanelChannel& c : sample.channels) {
        if (c.position != x->position) {
          y = &c;
          break;
        }
      }
    }
  }
  if (y == nullptr) return std::nullopt;

  std::optional<SuggestedGate> best = population_polygon(sample, population, label, *x, *y, positive, parent,
                                                         parent_population);
  if (best && best->usable) return best;

  std::vector<const PanelChannel*> xs;
  for (const std::string& marker : preferred_markers) {
    for (const PanelChannel& c : sample.channels) {
      if (c.identity == marker) xs.push_back(&c);
    }
  }
  std::vector<const PanelChannel*> ys;
  for (const PanelChannel& c : sample.channels) {
    if (c.identity) ys.push_back(&c);
  }
  if (xs.empty()) xs = ys;
  const std::size_t stride = std::max<std::size_t>(1, sample.n / kSearchSample);
  std::vector<std::size_t> sampled;
  for (std::size_t i = 0; i < sample.n; i += stride) sampled.push_back(i);

  std::size_t pairs = 0;
  for (const PanelChannel* cx : xs) {
    for (const PanelChannel* cy : ys) {
      if (pairs >= kAlternativePairs) return best;
      if (cx->position == cy->position) continue;
      if ((cx == x && cy == y) || (cx == y && cy == x)) continue;
      ++pairs;
      auto trial = population_polygon(sample, population, label, *cx, *cy, positive, parent, parent_population,
                                      std::span<const std::size_t>(sampled));
      if (!trial || (best && !(trial->contamination_fraction < best->contamination_fraction))) continue;
      auto full = population_polygon(sample, population, label, *cx, *cy, positive, parent, parent_population);
      best = full ? std::move(full) : std::move(trial);
    }
  }
  return best;
}

std::vector<std::uint8_t> gate_mask(const SuggestedGate& gate, const Sample& sample) {
  std::vector<std::uint8_t> mask(sample.n, 0);
  const std::size_t columns = sample.channels.size();
  if (gate.vertices.size() < 3 || gate.x_param_index >= columns || gate.y_param_index >= columns ||
      sample.transformed.size() != sample.n * columns) {
    return mask;
  }
  const PanelChannel* cx = channel_at(sample, gate.x_param_index);
  const PanelChannel* cy = channel_at(sample, gate.y_param_index);
  std::vector<Point> polygon;
  for (const auto& [vx, vy] : gate.vertices) {
    polygon.emplace_back(cx ? to_model_value(cx->transform, cx->percentile_scale, cx->asinh_parameters, vx) : vx,
                         cy ? to_model_value(cy->transform, cy->percentile_scale, cy->asinh_parameters, vy) : vy);
  }
  parallel::for_blocks(sample.n, 65536, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      mask[i] = inside(polygon, model_value(sample, i, gate.x_param_index), model_value(sample, i, gate.y_param_index));
    }
  });
  return mask;
}

}  // namespace morvantix::model::gate_geometry
