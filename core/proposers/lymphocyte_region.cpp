#include "core/proposers/lymphocyte_region.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "core/common/parallel.hpp"

namespace morvantix::proposers {

namespace {

constexpr int kGrid = 80;

// The least density of the region, as a share of the seed's.
constexpr double kFloor = 0.03;

// A smoothed cell of count v varies by about 0.235 sqrt(v) (two passes over 3 x 3 cells): a
// neighbour this many of those denser is still taken as the same slope, not the next cluster.
constexpr double kNoise = 3 * 0.235;

// The region's reach, in spreads of the cluster from its centre.
constexpr double kSpread = 3.5;


// The cells of a grown region that lie within the cluster's own spread: the density-weighted
// centre and covariance of its core (the cells of at least half the seed's density) give the
// spread of a Gaussian cluster (a Gaussian's events within half its peak have 0.307 of its
// variance along each axis), and the cells beyond kSpread of those spreads are left out, so that
// a neighbouring cluster without a valley between (monocytes on the lymphocytes' flank) stays out.
std::vector<std::pair<int, int>> within_own_spread(const std::vector<std::pair<int, int>>& region,
                                                   const std::vector<double>& grid, double v_seed) {
  double w = 0, mx = 0, my = 0;
  for (const auto& [ix, iy] : region) {
    const double v = grid[static_cast<std::size_t>(iy * kGrid + ix)];
    if (!(v >= 0.5 * v_seed)) continue;
    w += v, mx += v * ix, my += v * iy;
  }
  if (!(w > 0)) return region;
  mx /= w, my /= w;
  double sxx = 0, syy = 0, sxy = 0;
  for (const auto& [ix, iy] : region) {
    const double v = grid[static_cast<std::size_t>(iy * kGrid + ix)];
    if (!(v >= 0.5 * v_seed)) continue;
    const double dx = ix - mx, dy = iy - my;
    sxx += v * dx * dx, syy += v * dy * dy, sxy += v * dx * dy;
  }
  // The core's spread, at least that of a cell (a core of one cell has none), as the cluster's.
  const double cell = 1.0 / 12;
  sxx = (sxx / w + cell) / 0.307, syy = (syy / w + cell) / 0.307, sxy = sxy / w / 0.307;
  const double det = sxx * syy - sxy * sxy;
  if (!(det > 0)) return region;
  std::vector<std::pair<int, int>> kept;
  for (const auto& c : region) {
    const double dx = c.first - mx, dy = c.second - my;
    const double d2 = (syy * dx * dx - 2 * sxy * dx * dy + sxx * dy * dy) / det;
    if (d2 <= kSpread * kSpread) kept.push_back(c);
  }
  return kept;
}

}  // namespace

std::expected<std::vector<Point>, std::string> lymphocyte_outline(const LymphocyteSearch& s) {
  const double y_max = s.region_extents.y.hi;
  const double cut = s.cut;
  const std::span<const double> px = s.x, py = s.y;
  const std::size_t n = px.size();
  auto in_region = [&](double x, double y) { return s.in_region(x, y); };
  double x_hi = 0;
  std::vector<double> y_quantiles;
  const std::function<void()> selections[] = {
      [&] { y_quantiles = Ranks(s.region_y, s.region_extents.y).interpolated(std::array{0.01, 0.002, 0.995}, s.region_y.size()); },
      [&] { x_hi = Ranks(s.region_x, s.region_extents.x).interpolated(std::array{0.995}, s.region_x.size())[0]; }};
  parallel::run_together(selections);
  const double floor = std::max({y_quantiles[0], 1e-5 * y_max, 1e-6});
  const double ly_lo = std::log(std::max(y_quantiles[1], floor));
  const double ly_hi = std::log(std::max(y_quantiles[2], floor));
  if (cut >= x_hi || ly_hi <= ly_lo) return std::unexpected(std::string("scatter has no spread to find a cluster in"));
  const double step_x = (x_hi - cut) / kGrid, step_y = (ly_hi - ly_lo) / kGrid;
  // Forward scatter against log side scatter on an 80 x 80 grid, counted in each block and added
  // up (whole counts, the same in any order).
  constexpr std::size_t kCells = kGrid * kGrid;
  static_assert(kPairBlock <= 65535, "a block's count in a cell must fit its 16 bits");
  const std::size_t grid_blocks = (n + kPairBlock - 1) / kPairBlock;
  std::vector<std::uint16_t> block_grids(grid_blocks * kCells, 0);
  parallel::for_each_block(n, kPairBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    std::uint16_t* counts = block_grids.data() + b * kCells;
    for (std::size_t i = begin; i < end; ++i) {
      const double x = px[i], y = py[i];
      // Side scatter below the grid's floor is left out rather than piled into its lowest row,
      // where it would make a ridge that looks like the lowest cluster.
      if (!in_region(x, y) || !(x <= x_hi) || !(y >= floor)) continue;
      const double ly = std::log(y);
      if (!(ly_lo <= ly && ly <= ly_hi)) continue;
      const int ix = std::min(static_cast<int>((x - cut) / step_x), kGrid - 1);
      const int iy = std::min(static_cast<int>((ly - ly_lo) / step_y), kGrid - 1);
      ++counts[static_cast<std::size_t>(iy * kGrid + ix)];
    }
  });
  std::vector<std::uint32_t> totals(kCells, 0);  // at most n each
  for (std::size_t b = 0; b < grid_blocks; ++b) {
    const std::uint16_t* counts = block_grids.data() + b * kCells;
    for (std::size_t c = 0; c < kCells; ++c) totals[c] += counts[c];
  }
  std::vector<double> grid(kCells, 0.0);
  for (std::size_t c = 0; c < kCells; ++c) grid[c] = static_cast<double>(totals[c]);
  // The cells around a cell, in a fixed order.
  struct Around {
    std::array<std::pair<int, int>, 8> cells;
    std::size_t count = 0;
    std::size_t size() const { return count; }
    auto begin() const { return cells.begin(); }
    auto end() const { return cells.begin() + static_cast<std::ptrdiff_t>(count); }
  };
  auto neighbours = [](int ix, int iy) {
    Around out;
    constexpr std::array<std::pair<int, int>, 8> offsets{
        {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};
    for (const auto& [dx, dy] : offsets) {
      const int nx = ix + dx, ny = iy + dy;
      if (nx >= 0 && nx < kGrid && ny >= 0 && ny < kGrid) out.cells[out.count++] = {nx, ny};
    }
    return out;
  };
  auto at = [&](const std::vector<double>& g, int ix, int iy) { return g[static_cast<std::size_t>(iy * kGrid + ix)]; };
  std::vector<double> before(kCells);
  for (int pass = 0; pass < 2; ++pass) {
    before = grid;
    for (int iy = 0; iy < kGrid; ++iy) {
      const bool inner_row = iy > 0 && iy < kGrid - 1;
      for (int ix = 0; ix < kGrid; ++ix) {
        if (inner_row && ix == 1) {
          // The row's inner cells, all eight around each added in the same order as for the edge
          // cells, a cell per vector lane.
          const double* b = before.data() + iy * kGrid;
          double* g = grid.data() + iy * kGrid;
          for (int i = 1; i < kGrid - 1; ++i) {
            g[i] = (b[i] + b[i - kGrid - 1] + b[i - kGrid] + b[i - kGrid + 1] + b[i - 1] + b[i + 1] + b[i + kGrid - 1] +
                    b[i + kGrid] + b[i + kGrid + 1]) /
                   9.0;
          }
          ix = kGrid - 2;
          continue;
        }
        double sum = at(before, ix, iy);
        const Around around = neighbours(ix, iy);
        for (const auto& [nx, ny] : around) sum += at(before, nx, ny);
        grid[static_cast<std::size_t>(iy * kGrid + ix)] = sum / static_cast<double>(around.size() + 1);
      }
    }
  }
  const double peak = *std::max_element(grid.begin(), grid.end());
  if (!(peak > 0)) return std::unexpected(std::string("no events to find a cluster in"));
  const double threshold = 0.15 * peak;
  std::optional<std::pair<int, int>> seed;  // least row, then least column
  for (int iy = 0; iy < kGrid && !seed; ++iy) {
    for (int ix = 2; ix < kGrid; ++ix) {
      const double v = at(grid, ix, iy);
      if (v < threshold) continue;
      const Around around = neighbours(ix, iy);
      if (std::ranges::all_of(around, [&](const auto& c) { return v >= at(grid, c.first, c.second); })) {
        seed = {ix, iy};
        break;
      }
    }
  }
  if (!seed) return std::unexpected(std::string("no dense low side-scatter cluster was found"));
  // The first maximum found may be a bump on the cluster's flank: the seed climbs to the densest
  // cell around it while there is a denser one, to the cluster's own mode.
  for (;;) {
    std::pair<int, int> best = *seed;
    for (const auto& c : neighbours(seed->first, seed->second)) {
      if (at(grid, c.first, c.second) > at(grid, best.first, best.second)) best = c;
    }
    if (best == *seed) break;
    seed = best;
  }
  const double v_seed = at(grid, seed->first, seed->second);
  std::vector<std::uint8_t> marked(grid.size(), 0);
  std::vector<std::pair<int, int>> region;
  // The least density on the way to each cell: a cell is reached through a neighbour only when it
  // is no denser than that least density (within the noise), so that the region never climbs
  // towards the next cluster, not even by small steps.
  std::vector<double> least(grid.size(), 0.0);
  std::deque<std::pair<int, int>> queue{*seed};
  marked[static_cast<std::size_t>(seed->second * kGrid + seed->first)] = 1;
  least[static_cast<std::size_t>(seed->second * kGrid + seed->first)] = v_seed;
  while (!queue.empty()) {
    const auto cell = queue.front();
    queue.pop_front();
    region.push_back(cell);
    const double v_least = least[static_cast<std::size_t>(cell.second * kGrid + cell.first)];
    for (const auto& [nx, ny] : neighbours(cell.first, cell.second)) {
      auto& mark = marked[static_cast<std::size_t>(ny * kGrid + nx)];
      const double v = at(grid, nx, ny);
      if (mark || !(v <= 1.05 * v_least + kNoise * std::sqrt(v_least) + 1e-9) || !(v >= kFloor * v_seed)) continue;
      mark = 1;
      least[static_cast<std::size_t>(ny * kGrid + nx)] = std::min(v_least, v);
      queue.emplace_back(nx, ny);
    }
  }
  region = within_own_spread(region, grid, v_seed);
  // The corners of the region's cells, each once: neighbouring cells share theirs.
  constexpr int kCorners = kGrid + 1;
  std::vector<std::uint8_t> is_corner(kCorners * kCorners, 0);
  for (const auto& [ix, iy] : region) {
    std::uint8_t* row = is_corner.data() + iy * kCorners + ix;
    row[0] = row[1] = row[kCorners] = row[kCorners + 1] = 1;
  }
  std::vector<Point> corners;
  for (int cy = 0; cy < kCorners; ++cy) {
    for (int cx = 0; cx < kCorners; ++cx) {
      if (is_corner[static_cast<std::size_t>(cy * kCorners + cx)]) corners.emplace_back(cut + cx * step_x, ly_lo + cy * step_y);
    }
  }
  std::vector<Point> outline = simplify_polygon(convex_hull(std::move(corners)));
  if (outline.size() < 3) return std::unexpected(std::string("the lymphocyte cluster is too small to bound"));
  for (auto& vertex : outline) vertex.second = std::exp(vertex.second);
  return outline;
}

}  // namespace morvantix::proposers
