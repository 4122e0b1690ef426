#include "core/gating/polygon.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "core/common/json_writer.hpp"
#include "core/common/vector_width.hpp"

namespace morvantix::gating {

namespace {

// min/max folds that keep the other operand when one is NaN
double fold_min(double a, double b) { return std::isnan(b) ? a : (std::isnan(a) || b < a ? b : a); }
double fold_max(double a, double b) { return std::isnan(b) ? a : (std::isnan(a) || b > a ? b : a); }

}  // namespace

PolygonRegion::PolygonRegion(std::vector<std::pair<double, double>> vertices) : vertices_(std::move(vertices)) {
  const std::size_t m = vertices_.size();
  if (m < 3) return;
  edges_.reserve(m);
  for (std::size_t k = 0, j = m - 1; k < m; j = k++) {
    const auto [xk, yk] = vertices_[k];
    const auto [xj, yj] = vertices_[j];
    edges_.push_back({xk, yk, yj, xj - xk, yj - yk});
  }
  prepare_slopes();
  build_bands();
  prepare_band_lanes();
}

// An edge counts for y exactly when min(yk, yj) <= y < max(yk, yj), that is, for the bands between
// its two heights; evaluating only those edges gives the same parity with fewer divisions.
void PolygonRegion::build_bands() {
  std::vector<double> levels;
  levels.reserve(vertices_.size());
  for (const auto& vertex : vertices_) {
    if (std::isnan(vertex.second)) return;  // NaN heights do not fit the band rule
    levels.push_back(vertex.second);
  }
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  const std::size_t bands = levels.size();
  auto level_index = [&levels](double y) {
    return static_cast<std::size_t>(std::lower_bound(levels.begin(), levels.end(), y) - levels.begin());
  };
  // Each edge joins the bands from just above its lower height up to its upper height.
  std::vector<std::size_t> count(bands + 1, 0);
  std::size_t total = 0;
  for (const Edge& e : edges_) {
    const std::size_t lo = level_index(std::min(e.yk, e.yj)), hi = level_index(std::max(e.yk, e.yj));
    for (std::size_t b = lo + 1; b <= hi; ++b) ++count[b];
    total += hi - lo;
    if (total > 16 * edges_.size() + 1024) return;  // a polygon that folds over itself a lot
  }
  band_start_.assign(bands, 0);
  for (std::size_t b = 1; b < bands; ++b) band_start_[b] = band_start_[b - 1] + count[b];
  band_edges_.resize(total);
  std::vector<std::size_t> fill(band_start_.begin(), band_start_.end());
  for (const Edge& e : edges_) {
    const std::size_t lo = level_index(std::min(e.yk, e.yj)), hi = level_index(std::max(e.yk, e.yj));
    for (std::size_t b = lo + 1; b <= hi; ++b) band_edges_[fill[b - 1]++] = e;
  }
  band_levels_ = std::move(levels);
}

namespace {

using Lane = double __attribute__((vector_size(32)));
using Mask = long long __attribute__((vector_size(32)));

// Four points at a time against every edge, the parity and the unsure flags kept in registers.
// A sloped edge says x is left of it at height y when x < (y - yk) * slope + xk, which agrees with
// the quotient (y - yk) * dx / dy + xk except within the edge's margin of it; such points are marked
// unsure (and settled by the quotient). Other edges use the quotient itself. Points past the last
// whole four are left to the caller.
MORVANTIX_WIDE_KERNEL(void, edge_passes,
                      (const double* x, const double* y, std::size_t count, const double* sloped,
                       std::size_t sloped_count, const double* quotient, std::size_t quotient_count,
                       std::uint8_t* inside, std::uint8_t* unsure),
                      (x, y, count, sloped, sloped_count, quotient, quotient_count, inside, unsure)) {
  const Mask magnitude = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
  for (std::size_t i = 0; i + 4 <= count; i += 4) {
    Lane xv, yv;
    std::memcpy(&xv, x + i, sizeof xv);
    std::memcpy(&yv, y + i, sizeof yv);
    Mask in = {0, 0, 0, 0}, close = {0, 0, 0, 0};
    for (const double* e = sloped; e < sloped + 5 * sloped_count; e += 5) {  // xk, yk, yj, slope, margin
      const Mask counts = (yv < e[1]) ^ (yv < e[2]);
      const Lane xf = (yv - e[1]) * e[3] + e[0];
      in ^= counts & (xv < xf);
      const Lane gap = (Lane)((Mask)(xv - xf) & magnitude);
      close |= counts & ~(gap >= e[4]);
    }
    for (const double* e = quotient; e < quotient + 5 * quotient_count; e += 5) {  // xk, yk, yj, dx, dy
      const Mask counts = (yv < e[1]) ^ (yv < e[2]);
      const Lane xc = (yv - e[1]) * e[3] / e[4] + e[0];
      in ^= counts & (xv < xc);
    }
    for (std::size_t u = 0; u < 4; ++u) {
      inside[i + u] = static_cast<std::uint8_t>(in[u] & 1);
      unsure[i + u] = static_cast<std::uint8_t>(close[u] & 1);
    }
  }
}

// The most levels in one cell that are counted one by one.
constexpr std::size_t kMaxCorrections = 4;

// Each point against the edges of its band, four at a time, with the quotient of contains_xy
// (every edge of a band counts for every height in it), the parity written into inside[i]. The band
// comes from the cell of the point's height and the few levels in that cell (see cell_band_), or
// where more than kMaxCorrections levels share a cell, from a search of the level_count levels. Each
// point's work waits on its band, so few points are in flight at once: the rows kAhead points on
// (of the `readable` from xs and ys) are fetched early, or the loop would wait on memory.
MORVANTIX_WIDE_KERNEL(void, band_passes,
                      (const double* xs, const double* ys, std::size_t stride, std::size_t count, std::size_t readable,
                       const std::uint32_t* cell_band, const double* levels, std::size_t level_count,
                       std::size_t corrections, double low, double scale, double last, const double* lanes,
                       std::size_t groups, std::uint8_t* inside),
                      (xs, ys, stride, count, readable, cell_band, levels, level_count, corrections, low, scale, last,
                       lanes, groups, inside)) {
  constexpr std::size_t kAhead = 48;
  for (std::size_t i = 0; i < count; ++i) {
    if (stride > 1 && i + kAhead < readable) {
      __builtin_prefetch(xs + (i + kAhead) * stride);
      __builtin_prefetch(ys + (i + kAhead) * stride);
    }
    const double x = xs[i * stride], y = ys[i * stride];
    std::size_t band;
    if (corrections <= kMaxCorrections) {
      band = cell_band[grid_cell(y, low, scale, last)];
      for (std::size_t k = 0; k < corrections; ++k) band += levels[band] <= y ? 1 : 0;
    } else {  // levels crowded into a few cells: a search
      band = levels_at_or_below(levels, level_count, y);
    }
    const double* e = lanes + 16 * groups * band;
    Mask left = {0, 0, 0, 0};
    for (std::size_t g = 0; g < groups; ++g, e += 16) {  // four xk, four yk, four dx, four dy
      Lane xk, yk, dx, dy;
      std::memcpy(&xk, e, sizeof xk);
      std::memcpy(&yk, e + 4, sizeof yk);
      std::memcpy(&dx, e + 8, sizeof dx);
      std::memcpy(&dy, e + 12, sizeof dy);
      const Lane xc = (y - yk) * dx / dy + xk;
      left ^= x < xc;
    }
    inside[i] = static_cast<std::uint8_t>((left[0] ^ left[1] ^ left[2] ^ left[3]) & 1);
  }
}

}  // namespace

// The slope test of an edge agrees with its quotient up to rounding: both are within a few units in
// the last place of (y - yk) dx / dy, which is at most |dx| where the edge counts, so they differ by
// at most 8u (|dx| + |xk|) after adding xk (u = 2^-53, and an absolute 2^-600 for the smallest
// values). Where x is farther than twice that from the slope's crossing, both give the same answer.
// The bound needs dx and dy between 2^-200 and 2^200 (or dx = 0) and a finite xk below 2^1000.
// Horizontal edges never count and are left out.
std::optional<PolygonRegion::SlopeTest> PolygonRegion::slope_test(const Edge& e) {
  constexpr double kSmall = 0x1p-200, kLarge = 0x1p200;
  const double ax = std::abs(e.dx), ay = std::abs(e.dy);
  const bool tame_dx = e.dx == 0 || (ax >= kSmall && ax <= kLarge);
  if (!(tame_dx && ay >= kSmall && ay <= kLarge && std::abs(e.xk) <= 0x1p1000)) return std::nullopt;
  return SlopeTest{e.dx / e.dy, 0x1p-48 * (ax + std::abs(e.xk)) + 0x1p-598};
}

void PolygonRegion::prepare_slopes() {
  for (const Edge& e : edges_) {
    if (e.dy == 0) continue;
    if (const auto test = slope_test(e)) {
      sloped_.insert(sloped_.end(), {e.xk, e.yk, e.yj, test->slope, test->margin});
    } else {
      quotient_.insert(quotient_.end(), {e.xk, e.yk, e.yj, e.dx, e.dy});
    }
  }
}

// Worth it from about nine edges on (below, the edge-by-edge test does less per point), and for up
// to eight edges in any band.
void PolygonRegion::prepare_band_lanes() {
  constexpr std::size_t kMinEdges = 9, kMaxGroups = 2;
  if (band_levels_.empty() || edges_.size() < kMinEdges) return;
  const std::size_t levels = band_levels_.size();
  std::size_t widest = 0;
  for (std::size_t b = 1; b < levels; ++b) widest = std::max(widest, band_start_[b] - band_start_[b - 1]);
  const std::size_t groups = std::max<std::size_t>(1, (widest + 3) / 4);
  if (groups > kMaxGroups) return;
  // An edge that never counts: (y - 0) * 0 / 1 - inf is -inf or NaN, and x is never below either.
  std::vector<double> lanes(16 * groups * (levels + 1), 0.0);
  for (std::size_t g = 0; g < groups * (levels + 1); ++g) {
    std::fill_n(lanes.begin() + static_cast<std::ptrdiff_t>(16 * g), 4, -std::numeric_limits<double>::infinity());
    std::fill_n(lanes.begin() + static_cast<std::ptrdiff_t>(16 * g + 12), 4, 1.0);
  }
  for (std::size_t b = 1; b < levels; ++b) {
    for (std::size_t k = band_start_[b - 1], slot = 0; k < band_start_[b]; ++k, ++slot) {
      const Edge& e = band_edges_[k];
      double* group = lanes.data() + 16 * (groups * b + slot / 4) + slot % 4;
      group[0] = e.xk;
      group[4] = e.yk;
      group[8] = e.dx;
      group[12] = e.dy;
    }
  }
  band_lanes_ = std::move(lanes);
  band_groups_ = groups;
  prepare_cells();
}

// Cells of equal height over the levels, as many as it takes (within a bound) for each to hold at
// most one level; the fewest levels per cell otherwise.
void PolygonRegion::prepare_cells() {
  constexpr std::size_t kMaxCells = std::size_t{1} << 14;
  const std::size_t levels = band_levels_.size();
  const double low = band_levels_.front(), high = band_levels_.back();
  std::vector<std::size_t> per_cell;
  for (std::size_t cells = std::min(2 * levels + 2, kMaxCells);; cells = std::min(2 * cells, kMaxCells)) {
    const double last = static_cast<double>(cells - 1);
    const double scale = high > low ? static_cast<double>(cells) / (high - low) : 0.0;
    per_cell.assign(cells, 0);
    for (const double level : band_levels_) ++per_cell[grid_cell(level, low, scale, last)];
    const std::size_t most = *std::max_element(per_cell.begin(), per_cell.end());
    if (cell_band_.empty() || most < cell_levels_) {
      cell_band_.assign(cells, 0);
      for (std::size_t c = 1; c < cells; ++c)
        cell_band_[c] = cell_band_[c - 1] + static_cast<std::uint32_t>(per_cell[c - 1]);
      cell_low_ = low;
      cell_scale_ = scale;
      cell_last_ = last;
      cell_levels_ = most;
    }
    if (cell_levels_ <= 1 || cells == kMaxCells) break;
  }
  // A NaN past the last level: the count stops there.
  padded_levels_ = band_levels_;
  padded_levels_.push_back(std::numeric_limits<double>::quiet_NaN());
}

void PolygonRegion::contains_batch(std::span<const double> xs, std::span<const double> ys, std::uint8_t* out) const {
  constexpr std::size_t kMaxBatchEdges = 24;
  constexpr std::size_t kChunk = 256;
  const std::size_t n = std::min(xs.size(), ys.size());
  if (!band_lanes_.empty()) {
    contains_strided(xs.data(), ys.data(), 1, n, out);
    return;
  }
  if (edges_.size() > kMaxBatchEdges && !band_levels_.empty()) {
    for (std::size_t i = 0; i < n; ++i) out[i] = contains_xy(xs[i], ys[i]) ? 1 : 0;
    return;
  }
  std::uint8_t unsure[kChunk];
  for (std::size_t begin = 0; begin < n; begin += kChunk) {
    const std::size_t count = std::min(kChunk, n - begin);
    const double* x = xs.data() + begin;
    const double* y = ys.data() + begin;
    std::uint8_t* inside = out + begin;
    edge_passes(x, y, count, sloped_.data(), sloped_.size() / 5, quotient_.data(), quotient_.size() / 5, inside,
                unsure);
    // Points next to an edge, and those past the last four, are decided as contains_xy decides them.
    const std::size_t whole = count / 4 * 4;
    for (std::size_t i = 0; i < count; ++i) {
      if (i >= whole || unsure[i]) inside[i] = contains_xy(x[i], y[i]) ? 1 : 0;
    }
  }
}

void PolygonRegion::contains_strided(const double* xs, const double* ys, std::size_t stride, std::size_t count,
                                     std::uint8_t* out) const {
  if (band_lanes_.empty()) {
    contains_runs(xs, ys, stride, count, out);
    return;
  }
  band_passes(xs, ys, stride, count, count, cell_band_.data(), padded_levels_.data(), band_levels_.size(), cell_levels_,
              cell_low_, cell_scale_, cell_last_, band_lanes_.data(), band_groups_, out);
}

// The edge-by-edge batch on copies of short runs of the two columns.
void PolygonRegion::contains_runs(const double* xs, const double* ys, std::size_t stride, std::size_t count,
                                  std::uint8_t* out) const {
  if (stride == 1) {
    contains_batch({xs, count}, {ys, count}, out);
    return;
  }
  constexpr std::size_t kRun = 1024;
  double x[kRun], y[kRun];
  for (std::size_t begin = 0; begin < count; begin += kRun) {
    const std::size_t n = std::min(kRun, count - begin);
    for (std::size_t i = 0; i < n; ++i) {
      x[i] = xs[(begin + i) * stride];
      y[i] = ys[(begin + i) * stride];
    }
    contains_batch({x, n}, {y, n}, out + begin);
  }
}

ShapeBounds PolygonGate::bounds() const {
  const auto& vertices = region_.vertices();
  if (vertices.empty()) return {0, 0, 0, 0};
  constexpr double inf = std::numeric_limits<double>::infinity();
  ShapeBounds b{inf, -inf, inf, -inf};
  for (const auto& [x, y] : vertices) {
    b.x_min = fold_min(b.x_min, x);
    b.x_max = fold_max(b.x_max, x);
    b.y_min = fold_min(b.y_min, y);
    b.y_max = fold_max(b.y_max, y);
  }
  return b;
}

json::Json PolygonGate::to_json() const {
  json::Json out = common_json("polygon");
  json::Json vertices = json::Json::array();
  for (const auto& [x, y] : region_.vertices())
    vertices.push_back(json::Json::array({json::finite_or_null<json::Json>(x), json::finite_or_null<json::Json>(y)}));
  out["vertices"] = std::move(vertices);
  return out;
}

}  // namespace morvantix::gating
