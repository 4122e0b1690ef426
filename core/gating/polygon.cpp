#include "core/gating/polygon.hpp"

#include <algorithm>
#include <bit>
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

PolygonRegion::PolygonRegion(std::vector<std::pair<double, double>> vertices, std::size_t points)
    : vertices_(std::move(vertices)) {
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
  prepare_grid(points);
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

constexpr std::uint8_t kGridOutside = 0, kGridInside = 1, kGridNear = 2;

using Index = int __attribute__((vector_size(16)));

// The grid cell of each point, four at a time: state[i] is the cell's answer (kGridNear where the
// point is to be tested against the edges), kGridOutside for points outside the grid and NaN.
MORVANTIX_WIDE_KERNEL(void, grid_passes,
                      (const double* xs, const double* ys, std::size_t stride, std::size_t count,
                       const std::uint8_t* cells, double x0, double y0, double sx, double sy, std::size_t columns,
                       std::size_t rows, std::uint8_t* state),
                      (xs, ys, stride, count, cells, x0, y0, sx, sy, columns, rows, state)) {
  const double wide = static_cast<double>(columns), high = static_cast<double>(rows);
  const Index across = {static_cast<int>(columns), static_cast<int>(columns), static_cast<int>(columns),
                        static_cast<int>(columns)};
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const double* x = xs + i * stride;
    const double* y = ys + i * stride;
    const Lane xv = {x[0], x[stride], x[2 * stride], x[3 * stride]};
    const Lane yv = {y[0], y[stride], y[2 * stride], y[3 * stride]};
    const Lane tx = (xv - x0) * sx, ty = (yv - y0) * sy;
    const Mask within = (tx >= 0) & (tx < wide) & (ty >= 0) & (ty < high);  // false for NaN
    const Index column = __builtin_convertvector((Lane)((Mask)tx & within), Index);
    const Index row = __builtin_convertvector((Lane)((Mask)ty & within), Index);
    const Index cell = row * across + column;
    for (std::size_t u = 0; u < 4; ++u) {
      state[i + u] = static_cast<std::uint8_t>(cells[cell[u]] & static_cast<std::uint8_t>(within[u]));
    }
  }
  for (; i < count; ++i) {
    const double tx = (xs[i * stride] - x0) * sx, ty = (ys[i * stride] - y0) * sy;
    const bool within = tx >= 0 && tx < wide && ty >= 0 && ty < high;
    state[i] = within ? cells[static_cast<std::size_t>(ty) * columns + static_cast<std::size_t>(tx)] : kGridOutside;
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

// A grid of about one cell per `kPointsPerCell` points to test, at most kMaxGridSide cells a side,
// none below kMinGridSide.
constexpr std::size_t kPointsPerCell = 16, kMinGridSide = 32, kMaxGridSide = 256;

// Which cells of the grid can take their answer from one point: none that an edge passes through or
// near, where "near" covers both what the edges' quotients may round by (their slope tests' margins)
// and what the cell of a point may be off by (a small share of a cell plus the rounding of the
// coordinates' size). Each edge marks the cells it may come near row by row; the runs of cells
// between marked ones hold no edge, so that every point in a run has the answer of its first cell's
// centre. The grid needs finite vertices, not too large, a box of some width and height, and slope
// tests for all edges that are not horizontal.
void PolygonRegion::prepare_grid(std::size_t points) {
  if (edges_.empty() || points < kPointsPerCell * kMinGridSide * kMinGridSide) return;
  double margin = 0;
  for (const Edge& e : edges_) {
    if (e.dy == 0) continue;
    const auto test = slope_test(e);
    if (!test) return;
    margin = std::max(margin, test->margin);
  }
  constexpr double kLargest = 0x1p500;
  double x_lo = kLargest, x_hi = -kLargest, y_lo = kLargest, y_hi = -kLargest;
  for (const auto& [x, y] : vertices_) {
    if (!(std::abs(x) <= kLargest && std::abs(y) <= kLargest)) return;  // also NaN
    x_lo = std::min(x_lo, x), x_hi = std::max(x_hi, x), y_lo = std::min(y_lo, y), y_hi = std::max(y_hi, y);
  }
  if (!(x_hi > x_lo && y_hi > y_lo)) return;
  std::size_t side = kMinGridSide;
  while (side < kMaxGridSide && kPointsPerCell * (2 * side) * (2 * side) <= points) side *= 2;
  // The box widened each way by twice `near`, so that every point past the grid is outside: past
  // the polygon's heights no edge counts, and left or right of every crossing by more than its
  // margin, every edge that counts flips the parity or none does, and an even number count at any
  // height (each edge that goes up past it has one that comes down).
  const auto widening = [side](double lo, double hi, double extra) {
    const double cell = (hi - lo) / static_cast<double>(side);
    return extra + 0x1p-10 * cell + 0x1p-46 * (std::abs(lo) + std::abs(hi));
  };
  const double near_x = widening(x_lo, x_hi, margin), near_y = widening(y_lo, y_hi, 0.0);
  const double x0 = x_lo - 2 * near_x, y0 = y_lo - 2 * near_y;
  const double sx = static_cast<double>(side) / (x_hi - x_lo + 4 * near_x);
  const double sy = static_cast<double>(side) / (y_hi - y_lo + 4 * near_y);
  // A point's cell: the same rounding as grid_passes, clamped to the grid; never decreases as v grows.
  const double last = static_cast<double>(side - 1);
  const auto cell_of = [last](double v, double v0, double scale) {
    const double t = (v - v0) * scale;
    return static_cast<std::size_t>(t >= 0 ? (t < last ? t : last) : 0.0);
  };
  // Widenings of a quarter cell or more leave too few cells clear to be worth it.
  if (!(near_x * sx < 0.25 && near_y * sy < 0.25)) return;

  std::vector<std::uint8_t> cells(side * side, kGridOutside);
  std::vector<bool> near(side * side, false);
  const double cell_h = 1 / sy;
  for (const Edge& e : edges_) {
    const double xj = e.xk + e.dx, yj = e.yj;
    const double e_lo = std::min(e.yk, yj), e_hi = std::max(e.yk, yj);
    const std::size_t first = cell_of(e_lo - 2 * near_y, y0, sy), final = cell_of(e_hi + 2 * near_y, y0, sy);
    for (std::size_t row = first; row <= final; ++row) {
      // The part of the edge within the row, widened twice over.
      const double row_lo = y0 + static_cast<double>(row) * cell_h - 2 * near_y;
      const double row_hi = y0 + static_cast<double>(row + 1) * cell_h + 2 * near_y;
      double a = std::max(row_lo, e_lo), b = std::min(row_hi, e_hi);
      if (a > b) a = b = row_hi < e_lo ? e_lo : e_hi;
      double xa = std::min(e.xk, xj), xb = std::max(e.xk, xj);
      if (e.dy != 0) {
        const double slope = e.dx / e.dy;
        const double ua = (a - e.yk) * slope + e.xk, ub = (b - e.yk) * slope + e.xk;
        xa = std::max(xa, std::min(ua, ub)), xb = std::min(xb, std::max(ua, ub));
        if (xa > xb) xa = std::min(ua, ub), xb = std::max(ua, ub);
      }
      const std::size_t from = cell_of(xa - 2 * near_x, x0, sx), to = cell_of(xb + 2 * near_x, x0, sx);
      for (std::size_t column = from; column <= to; ++column) near[row * side + column] = true;
    }
  }
  for (std::size_t row = 0; row < side; ++row) {
    const double y = y0 + (static_cast<double>(row) + 0.5) * cell_h;
    std::uint8_t run = kGridNear;  // the answer of the run of clear cells so far; none at the start
    for (std::size_t column = 0; column < side; ++column) {
      std::uint8_t& cell = cells[row * side + column];
      if (near[row * side + column]) {
        cell = run = kGridNear;
        continue;
      }
      if (run == kGridNear) {
        const double x = x0 + (static_cast<double>(column) + 0.5) / sx;
        // The centre must lie in its own cell, or the cell is left to the edges.
        if (cell_of(x, x0, sx) != column || cell_of(y, y0, sy) != row) {
          cell = kGridNear;
          continue;
        }
        run = contains_xy(x, y) ? kGridInside : kGridOutside;
      }
      cell = run;
    }
  }
  grid_ = std::move(cells);
  grid_x0_ = x0, grid_y0_ = y0, grid_sx_ = sx, grid_sy_ = sy;
  grid_columns_ = grid_rows_ = side;
}

void PolygonRegion::contains_batch(std::span<const double> xs, std::span<const double> ys, std::uint8_t* out) const {
  const std::size_t n = std::min(xs.size(), ys.size());
  if (!grid_.empty()) {
    contains_strided(xs.data(), ys.data(), 1, n, out);
    return;
  }
  contains_exact(xs.data(), ys.data(), n, out);
}

// The points tested against the edges: by the band test where the polygon has one, else edge by edge.
void PolygonRegion::contains_exact(const double* xs, const double* ys, std::size_t n, std::uint8_t* out) const {
  constexpr std::size_t kMaxBatchEdges = 24;
  constexpr std::size_t kChunk = 256;
  if (!band_lanes_.empty()) {
    band_passes(xs, ys, 1, n, n, cell_band_.data(), padded_levels_.data(), band_levels_.size(), cell_levels_, cell_low_,
                cell_scale_, cell_last_, band_lanes_.data(), band_groups_, out);
    return;
  }
  if (edges_.size() > kMaxBatchEdges && !band_levels_.empty()) {
    for (std::size_t i = 0; i < n; ++i) out[i] = contains_xy(xs[i], ys[i]) ? 1 : 0;
    return;
  }
  std::uint8_t unsure[kChunk];
  for (std::size_t begin = 0; begin < n; begin += kChunk) {
    const std::size_t count = std::min(kChunk, n - begin);
    const double* x = xs + begin;
    const double* y = ys + begin;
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
  if (!grid_.empty()) {
    // A run of points at a time: each takes its cell's answer, and those in cells near an edge are
    // copied out, tested against the edges, and their answers put back.
    constexpr std::size_t kRun = 1024;
    double x[kRun], y[kRun];
    std::uint32_t at[kRun];
    std::uint8_t inside[kRun];
    for (std::size_t begin = 0; begin < count; begin += kRun) {
      const std::size_t n = std::min(kRun, count - begin);
      std::uint8_t* state = out + begin;
      const double* px = xs + begin * stride;
      const double* py = ys + begin * stride;
      grid_passes(px, py, stride, n, grid_.data(), grid_x0_, grid_y0_, grid_sx_, grid_sy_, grid_columns_, grid_rows_,
                  state);
      // Eight states at a time: most words hold no point near an edge (kGridNear alone has bit 1).
      std::size_t near = 0;
      const auto take = [&](std::size_t i) {
        x[near] = px[i * stride];
        y[near] = py[i * stride];
        at[near++] = static_cast<std::uint32_t>(i);
      };
      std::size_t i = 0;
      for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, state + i, sizeof word);
        for (word &= 0x0202020202020202ULL; word != 0; word &= word - 1)
          take(i + static_cast<std::size_t>(std::countr_zero(word)) / 8);
      }
      for (; i < n; ++i) {
        if (state[i] == kGridNear) take(i);
      }
      contains_exact(x, y, near, inside);
      for (std::size_t k = 0; k < near; ++k) state[at[k]] = inside[k];
    }
    return;
  }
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
    contains_exact(xs, ys, count, out);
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
    contains_exact(x, y, n, out + begin);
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
