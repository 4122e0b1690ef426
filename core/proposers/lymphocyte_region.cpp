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

constexpr std::size_t kCells = kGrid * kGrid;

using Cell = std::pair<int, int>;  // (column of forward scatter, row of log side scatter)

double at(const std::vector<double>& grid, int ix, int iy) { return grid[static_cast<std::size_t>(iy * kGrid + ix)]; }

// The cells around a cell, in a fixed order.
struct Around {
  std::array<Cell, 8> cells;
  std::size_t count = 0;
  std::size_t size() const { return count; }
  auto begin() const { return cells.begin(); }
  auto end() const { return cells.begin() + static_cast<std::ptrdiff_t>(count); }
};

Around neighbours(int ix, int iy) {
  Around out;
  constexpr std::array<Cell, 8> offsets{{{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}};
  for (const auto& [dx, dy] : offsets) {
    const int nx = ix + dx, ny = iy + dy;
    if (nx >= 0 && nx < kGrid && ny >= 0 && ny < kGrid) out.cells[out.count++] = {nx, ny};
  }
  return out;
}

// The grid's axes: forward scatter from the cut to the region's 99.5th percentile, log side
// scatter from its floor (the region's 1st percentile, and above 0) to its 99.5th percentile.
struct GridAxes {
  double cut = 0, x_hi = 0, floor = 0, ly_lo = 0, ly_hi = 0, step_x = 0, step_y = 0;
};

std::optional<GridAxes> grid_axes(const LymphocyteSearch& s) {
  GridAxes a;
  a.cut = s.cut;
  std::vector<double> y_quantiles;
  const std::function<void()> selections[] = {
      [&] {
        y_quantiles =
            Ranks(s.region_y, s.region_extents.y).interpolated(std::array{0.01, 0.002, 0.995}, s.region_y.size());
      },
      [&] { a.x_hi = Ranks(s.region_x, s.region_extents.x).interpolated(std::array{0.995}, s.region_x.size())[0]; }};
  parallel::run_together(selections);
  a.floor = std::max({y_quantiles[0], 1e-5 * s.region_extents.y.hi, 1e-6});
  a.ly_lo = std::log(std::max(y_quantiles[1], a.floor));
  a.ly_hi = std::log(std::max(y_quantiles[2], a.floor));
  if (a.cut >= a.x_hi || a.ly_hi <= a.ly_lo) return std::nullopt;
  a.step_x = (a.x_hi - a.cut) / kGrid, a.step_y = (a.ly_hi - a.ly_lo) / kGrid;
  return a;
}

// The region's pairs on the 80 x 80 grid, counted in each block and added up (whole counts, the
// same in any order).
std::vector<double> counted_grid(const LymphocyteSearch& s, const GridAxes& a, bool marked_only) {
  const std::span<const double> px = s.x, py = s.y;
  const std::size_t n = px.size();
  static_assert(kPairBlock <= 65535, "a block's count in a cell must fit its 16 bits");
  const std::size_t grid_blocks = (n + kPairBlock - 1) / kPairBlock;
  std::vector<std::uint16_t> block_grids(grid_blocks * kCells, 0);
  parallel::for_each_block(n, kPairBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    std::uint16_t* counts = block_grids.data() + b * kCells;
    for (std::size_t i = begin; i < end; ++i) {
      const double x = px[i], y = py[i];
      // Side scatter below the grid's floor is left out rather than piled into its lowest row,
      // where it would make a ridge that looks like the lowest cluster.
      if (!s.in_region(x, y) || !(x <= a.x_hi) || !(y >= a.floor)) continue;
      if (marked_only && s.marks[i] == 0) continue;
      const double ly = std::log(y);
      if (!(a.ly_lo <= ly && ly <= a.ly_hi)) continue;
      const int ix = std::min(static_cast<int>((x - a.cut) / a.step_x), kGrid - 1);
      const int iy = std::min(static_cast<int>((ly - a.ly_lo) / a.step_y), kGrid - 1);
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
  return grid;
}

// Two passes of each cell's mean with the cells around it.
void smooth_grid(std::vector<double>& grid) {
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
}

// The seed climbed to the densest cell around it while there is a denser one.
std::optional<Cell> climbed(const std::vector<double>& grid, std::optional<Cell> seed) {
  if (!seed) return std::nullopt;
  for (;;) {
    Cell best = *seed;
    for (const auto& c : neighbours(seed->first, seed->second)) {
      if (at(grid, c.first, c.second) > at(grid, best.first, best.second)) best = c;
    }
    if (best == *seed) return seed;
    seed = best;
  }
}

// The first local maximum of at least 15 % of the highest cell, by least row then least column
// (from the third), climbed to the densest cell around it while there is a denser one: the first
// maximum found may be a bump on the cluster's flank, and the seed is the cluster's own mode.
std::optional<Cell> find_seed(const std::vector<double>& grid) {
  const double threshold = 0.15 * *std::max_element(grid.begin(), grid.end());
  std::optional<Cell> seed;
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
  return climbed(grid, seed);
}

// The densest cell from the third column of forward scatter on, the first of equal ones by row
// then column.
std::optional<Cell> densest_cell(const std::vector<double>& grid) {
  std::optional<Cell> best;
  for (int iy = 0; iy < kGrid; ++iy) {
    for (int ix = 2; ix < kGrid; ++ix) {
      if (at(grid, ix, iy) > 0 && (!best || at(grid, ix, iy) > at(grid, best->first, best->second))) best = {ix, iy};
    }
  }
  return best;
}

// The cells reached from the seed, breadth first. A cell is reached through a neighbour only when
// it is no denser than the least density on the way there (within the noise), so that the region
// never climbs towards the next cluster, not even by small steps, and when it holds at least
// kFloor of the seed's density.
std::vector<Cell> grown_region(const std::vector<double>& grid, Cell seed) {
  const double v_seed = at(grid, seed.first, seed.second);
  std::vector<std::uint8_t> marked(grid.size(), 0);
  std::vector<double> least(grid.size(), 0.0);
  std::vector<Cell> region;
  std::deque<Cell> queue{seed};
  marked[static_cast<std::size_t>(seed.second * kGrid + seed.first)] = 1;
  least[static_cast<std::size_t>(seed.second * kGrid + seed.first)] = v_seed;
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
  return region;
}

// The cells of a grown region that lie within the cluster's own spread: the density-weighted
// centre and covariance of its core (the cells of at least half the seed's density) give the
// spread of a Gaussian cluster (a Gaussian's events within half its peak have 0.307 of its
// variance along each axis), and the cells beyond kSpread of those spreads are left out, so that
// a neighbouring cluster without a valley between (monocytes on the lymphocytes' flank) stays out.
std::vector<Cell> within_own_spread(const std::vector<Cell>& region, const std::vector<double>& grid, double v_seed) {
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
  std::vector<Cell> kept;
  for (const auto& c : region) {
    const double dx = c.first - mx, dy = c.second - my;
    const double d2 = (syy * dx * dx - 2 * sxy * dx * dy + sxx * dy * dy) / det;
    if (d2 <= kSpread * kSpread) kept.push_back(c);
  }
  return kept;
}

// With lymphocyte marks: the cells reached from the seed (the densest cell of the marked events)
// whose marked density holds at least kMarkedFloor of the seed's and at least kMarkedShare of all
// the events there. Lymphocytes of every lineage join (the denser T or B cells and the NK cells on
// their flank); the cells where unmarked events (debris, basophils, monocytes) make up about two
// thirds or more stay out, as does a cluster reached only through them.
constexpr double kMarkedFloor = 0.01;
constexpr double kMarkedShare = 0.35;

std::vector<Cell> marked_region(const std::vector<double>& marked, const std::vector<double>& all, Cell seed) {
  const double v_seed = at(marked, seed.first, seed.second);
  std::vector<std::uint8_t> reached(marked.size(), 0);
  std::vector<Cell> region;
  std::deque<Cell> queue{seed};
  reached[static_cast<std::size_t>(seed.second * kGrid + seed.first)] = 1;
  while (!queue.empty()) {
    const auto cell = queue.front();
    queue.pop_front();
    region.push_back(cell);
    for (const auto& [nx, ny] : neighbours(cell.first, cell.second)) {
      auto& mark = reached[static_cast<std::size_t>(ny * kGrid + nx)];
      const double v = at(marked, nx, ny);
      if (mark || !(v >= kMarkedFloor * v_seed) || !(v >= kMarkedShare * at(all, nx, ny))) continue;
      mark = 1;
      queue.emplace_back(nx, ny);
    }
  }
  return region;
}

// The simplified convex hull of the corners of the region's cells (each once: neighbouring cells
// share theirs), in channel units.
std::vector<Point> region_outline(const std::vector<Cell>& region, const GridAxes& a) {
  constexpr int kCorners = kGrid + 1;
  std::vector<std::uint8_t> is_corner(kCorners * kCorners, 0);
  for (const auto& [ix, iy] : region) {
    std::uint8_t* row = is_corner.data() + iy * kCorners + ix;
    row[0] = row[1] = row[kCorners] = row[kCorners + 1] = 1;
  }
  std::vector<Point> corners;
  for (int cy = 0; cy < kCorners; ++cy) {
    for (int cx = 0; cx < kCorners; ++cx) {
      if (is_corner[static_cast<std::size_t>(cy * kCorners + cx)]) {
        corners.emplace_back(a.cut + cx * a.step_x, a.ly_lo + cy * a.step_y);
      }
    }
  }
  std::vector<Point> outline = simplify_polygon(convex_hull(std::move(corners)));
  for (auto& vertex : outline) vertex.second = std::exp(vertex.second);
  return outline;
}

}  // namespace

std::expected<std::vector<Point>, std::string> lymphocyte_outline(const LymphocyteSearch& s) {
  const auto axes = grid_axes(s);
  if (!axes) return std::unexpected(std::string("scatter has no spread to find a cluster in"));
  const bool marked = !s.marks.empty();
  std::vector<double> grid = counted_grid(s, *axes, marked);
  smooth_grid(grid);
  if (!(*std::max_element(grid.begin(), grid.end()) > 0))
    return std::unexpected(std::string("no events to find a cluster in"));
  const auto seed = marked ? densest_cell(grid) : find_seed(grid);
  if (!seed) return std::unexpected(std::string("no dense low side-scatter cluster was found"));
  std::vector<Cell> region;
  if (marked) {
    std::vector<double> all = counted_grid(s, *axes, false);
    smooth_grid(all);
    region = marked_region(grid, all, *seed);
  } else {
    region = within_own_spread(grown_region(grid, *seed), grid, at(grid, seed->first, seed->second));
  }
  std::vector<Point> outline = region_outline(region, *axes);
  if (outline.size() < 3) return std::unexpected(std::string("the lymphocyte cluster is too small to bound"));
  return outline;
}

}  // namespace morvantix::proposers
