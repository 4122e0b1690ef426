#pragma once
// A closed polygon over two parameters, tested by the even-odd crossing rule: the containment rule
// of polygon gate definitions, and the drawable polygon shape.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/gating/shape.hpp"

namespace morvantix::gating {

// The number of the ascending levels[0 .. size) at or below y (none for NaN; size >= 1), by a
// binary search without branches.
inline std::size_t levels_at_or_below(const double* levels, std::size_t size, double y) {
  const double* base = levels;
  for (std::size_t length = size; length > 1;) {
    const std::size_t half = length / 2;
    base = base[half] <= y ? base + half : base;
    length -= half;
  }
  return static_cast<std::size_t>(base - levels) + (*base <= y ? 1 : 0);
}

// The cell of y among `last` + 1 equal cells from `low` up (`scale` cells per unit): y below low,
// and NaN, in cell 0, y past the last cell in the last. Never decreases as y grows.
inline std::size_t grid_cell(double y, double low, double scale, double last) {
  const double t = (y - low) * scale;
  return static_cast<std::size_t>(t >= 0 ? (t < last ? t : last) : 0.0);
}

class PolygonRegion {
 public:
  // `points`: how many points the region is about to test. From a few ten thousand on, a grid of the
  // cells that lie wholly inside or wholly outside is built first (see contains_strided).
  explicit PolygonRegion(std::vector<std::pair<double, double>> vertices, std::size_t points = 0);

  // Fewer than 3 vertices contain nothing. The last vertex joins the first; an edge counts when
  // the point's y lies on one side of it only (horizontal edges never do), and flips the parity
  // when x lies strictly left of the edge at that height. Border points get no special treatment.
  bool contains_xy(double x, double y) const {
    std::span<const Edge> edges = edges_;
    if (!band_levels_.empty()) {
      // Only the edges of the horizontal band that holds y can count (NaN lies in no band).
      const std::size_t band = band_of(y);
      if (band == 0 || band >= band_levels_.size()) return false;
      edges =
          std::span<const Edge>(band_edges_).subspan(band_start_[band - 1], band_start_[band] - band_start_[band - 1]);
    }
    bool inside = false;
    for (const Edge& e : edges) {
      if ((y < e.yk) != (y < e.yj)) {
        const double xc = (y - e.yk) * e.dx / e.dy + e.xk;
        inside ^= x < xc;
      }
    }
    return inside;
  }

  // contains_xy for the points (xs[i], ys[i]), written as 1 or 0 into out[i]. Polygons with many
  // edges but at most eight in any band test each point against its band's edges, four at a time
  // with the quotient of contains_xy itself. Those with few edges are tested edge by edge over the
  // whole batch, by a multiplication with each edge's slope instead of the division (in AVX2 where
  // the processor has it), points too close to an edge for the slope to decide being settled by
  // contains_xy; the rest point by point through contains_xy. The answers are those of contains_xy,
  // bit for bit.
  void contains_batch(std::span<const double> xs, std::span<const double> ys, std::uint8_t* out) const;

  // contains_batch for the points (xs[i * stride], ys[i * stride]), i < count: the two columns of a
  // row-major event matrix read in place. With a grid, each point's cell gives its answer, and only
  // the points in cells an edge passes near are tested against edges; without one, the band test
  // reads them where they are, in one pass, and the others run contains_batch on copies of short runs.
  void contains_strided(const double* xs, const double* ys, std::size_t stride, std::size_t count,
                        std::uint8_t* out) const;

  // Whether the region tests points through a grid of cells (for tests).
  bool has_grid() const { return !grid_.empty(); }

  const std::vector<std::pair<double, double>>& vertices() const { return vertices_; }

 private:
  // The edge from vertex j to vertex k (j = k - 1, or the last vertex for k = 0), with
  // dx = x_j - x_k and dy = y_j - y_k.
  struct Edge {
    double xk, yk, yj, dx, dy;
  };

  std::size_t band_of(double y) const { return levels_at_or_below(band_levels_.data(), band_levels_.size(), y); }
  // An edge's slope dx / dy, and the margin beside its crossing within which the slope's answer may
  // differ from the quotient's; none where dx or dy is too small or too large for the bound.
  struct SlopeTest {
    double slope, margin;
  };
  static std::optional<SlopeTest> slope_test(const Edge& e);
  void build_bands();
  void prepare_slopes();
  void prepare_band_lanes();
  void prepare_cells();
  void prepare_grid(std::size_t points);
  void contains_exact(const double* xs, const double* ys, std::size_t count, std::uint8_t* out) const;
  void contains_runs(const double* xs, const double* ys, std::size_t stride, std::size_t count,
                     std::uint8_t* out) const;

  std::vector<std::pair<double, double>> vertices_;
  std::vector<Edge> edges_;  // empty for fewer than 3 vertices
  // The distinct vertex heights in ascending order; band b lies between levels b - 1 and b, and
  // its edges are band_edges_[band_start_[b - 1] .. band_start_[b]). Empty when the polygon is
  // tested edge by edge (a NaN height, or bands that would repeat too many edges).
  std::vector<double> band_levels_;
  std::vector<std::size_t> band_start_;
  std::vector<Edge> band_edges_;
  // The edges of the batch test, five numbers each: those tested by their slope (xk, yk, yj, slope,
  // margin) and those by their quotient (xk, yk, yj, dx, dy). Horizontal edges are in neither.
  std::vector<double> sloped_;
  std::vector<double> quotient_;
  // The band test: for each band index band_of can return, groups of four edges as 16 numbers
  // (four xk, four yk, four dx, four dy), band_groups_ groups per band; the bands outside the
  // polygon and the unused places hold edges that never count. Empty where the batch is tested
  // edge by edge.
  std::vector<double> band_lanes_;
  // The band of a height without a search: the heights are split into equal cells (grid_cell),
  // cell_band_[c] is the number of levels in the cells below c, and at most cell_levels_ levels lie
  // in any one cell, so that band_of(y) is cell_band_[c] plus the number of the next cell_levels_
  // levels at or below y (from padded_levels_: band_levels_ ended by a NaN, which no y reaches).
  std::vector<std::uint32_t> cell_band_;
  std::vector<double> padded_levels_;
  double cell_low_ = 0, cell_scale_ = 0, cell_last_ = 0;
  std::size_t cell_levels_ = 0;
  std::size_t band_groups_ = 0;
  // The grid: grid_columns_ x grid_rows_ cells over the polygon's bounding box, widened on every
  // side; point (x, y) lies in column (x - grid_x0_) * grid_sx_ and row (y - grid_y0_) * grid_sy_
  // (both rounded down) when those are within the grid, and is outside the polygon otherwise.
  // grid_[row * grid_columns_ + column] is kGridOutside or kGridInside where that answer holds for
  // every point of the cell, kGridNear where an edge passes through or near it. Empty without one.
  std::vector<std::uint8_t> grid_;
  double grid_x0_ = 0, grid_y0_ = 0, grid_sx_ = 0, grid_sy_ = 0;
  std::size_t grid_columns_ = 0, grid_rows_ = 0;
};

class PolygonGate final : public GateShape {
 public:
  PolygonGate(std::string name, ParameterRef x_param, ParameterRef y_param,
              std::vector<std::pair<double, double>> vertices)
      : GateShape(std::move(name), std::move(x_param), std::move(y_param)), region_(std::move(vertices)) {}

  bool contains_xy(double x, double y) const { return region_.contains_xy(x, y); }
  void contains_batch(std::span<const double> xs, std::span<const double> ys, std::uint8_t* out) const {
    region_.contains_batch(xs, ys, out);
  }
  const std::vector<std::pair<double, double>>& vertices() const { return region_.vertices(); }

  ShapeKind gate_type() const override { return ShapeKind::Polygon; }
  bool contains(std::span<const double> point) const override {
    return point.size() >= 2 && contains_xy(point[0], point[1]);
  }
  // Extremes over the vertices with NaN coordinates skipped; (0, 0, 0, 0) without vertices.
  ShapeBounds bounds() const override;
  json::Json to_json() const override;

 private:
  PolygonRegion region_;
};

}  // namespace morvantix::gating
