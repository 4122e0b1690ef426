/*
 * Draws polygon gates around the positive cells of small synthetic samples and checks their shape,
 * the share of cells they catch and the choice of axes. population_polygon works on two given
 * channels: it trims outliers, takes the hull of the rest and thins it to a vertex limit.
 * population_gates starts from preferred marker names and can move on to other axes. Cells hold
 * model values and gate vertices hold channel values; the two scales coincide for the raw
 * transform that Fixture sets, and gate_mask has to bridge them otherwise.
 */
#include "core/model/gate_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace morvantix::model {
namespace {

using gate_geometry::Sample;
using preprocess::PanelChannel;
using Mask = std::vector<std::uint8_t>;

// Channels with identities (an empty text for none) and raw transforms, cells given row by row.
struct Fixture {
  std::vector<PanelChannel> channels;
  std::vector<float> values;
  std::size_t n = 0;

  // Each row needs one value per identity, because cell c is expected to start at c *
  // identities.size() in the joined array.
  Fixture(std::vector<std::string> identities, std::vector<std::vector<float>> rows) {
    for (std::size_t i = 0; i < identities.size(); ++i) {
      PanelChannel c;
      c.position = i;
      c.name = "P" + std::to_string(i + 1);
      // An empty text leaves the identity unset instead of storing an empty name.
      if (!identities[i].empty()) c.identity = identities[i];
      c.transform = "raw";
      channels.push_back(c);
    }
    n = rows.size();
    for (const auto& r : rows) values.insert(values.end(), r.begin(), r.end());
  }
  // Built anew on each call, so changes a test makes to the channels beforehand take effect.
  Sample sample() const { return {n, values, channels}; }
};

TEST(GateGeometry, TooFewOrCollinearPositivesGiveNoGate) {
  const Fixture two({"CD3", "CD4"}, {{0, 0}, {1, 0}, {0, 1}});
  // Two points enclose no area. The third cell exists but is not flagged, so it cannot help.
  EXPECT_FALSE(gate_geometry::population_polygon(two.sample(), "p", "p", two.channels[0], two.channels[1],
                                                 Mask{1, 1, 0}, std::nullopt, std::nullopt));
  auto three = gate_geometry::population_polygon(two.sample(), "p", "P", two.channels[0], two.channels[1],
                                                 Mask{1, 1, 1}, std::nullopt, std::nullopt);
  ASSERT_TRUE(three);
  EXPECT_EQ(three->vertices.size(), 3u);
  EXPECT_EQ(three->n_model_positive, 3u);
  // Four positives would be enough in number, but all lie on y = x, so their hull has no area.
  const Fixture line({"CD3", "CD4"}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
  EXPECT_FALSE(gate_geometry::population_polygon(line.sample(), "p", "p", line.channels[0], line.channels[1],
                                                 Mask{1, 1, 1, 1}, std::nullopt, std::nullopt));
  const Fixture wrong({"CD3", "CD4"}, {{0, 0}, {1, 0}, {0, 1}});
  EXPECT_FALSE(gate_geometry::population_polygon(wrong.sample(), "p", "p", wrong.channels[0], wrong.channels[1],
                                                 Mask{1, 1}, std::nullopt, std::nullopt));
}

TEST(GateGeometry, TrimmingBoxAndFractions) {
  // 101 positives filling a disc of radius 1, one of them far out on each axis: the box from the
  // 2nd to the 100th value of each axis drops the two far ones, so the hull stays inside the disc.
  std::vector<std::vector<float>> rows;
  std::vector<std::uint8_t> positive;
  for (int i = 0; i < 99; ++i) {
    const double a = 2.399963 * i;  // golden-angle spiral
    // The square root spreads the points evenly by area. The largest radius is sqrt(98.5 / 99),
    // about 0.997, so the disc itself stays within 1.
    const double r = std::sqrt((i + 0.5) / 99.0);
    rows.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))});
    positive.push_back(1);
  }
  rows.push_back({50, 0});
  rows.push_back({0, 50});
  positive.push_back(1);
  positive.push_back(1);
  rows.push_back({0.01f, 0.01f});  // a negative cell inside
  positive.push_back(0);
  const Fixture f({"CD3", "CD4"}, rows);
  auto g = gate_geometry::population_polygon(f.sample(), "CD4-T", "CD4+ T cell", f.channels[0], f.channels[1], positive,
                                             std::nullopt, std::string("Lymphocytes"));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->n_model_positive, 101u);
  EXPECT_LE(g->vertices.size(), gate_geometry::kVertexLimit);
  // The slack covers rounding; a far cell left in the hull would show up as a vertex near 50.
  for (const auto& [x, y] : g->vertices) EXPECT_LE(std::hypot(x, y), 1.0001);
  // The two far positives lie outside the hull, so the share cannot reach 1. The lower bound
  // catches trimming that takes away too much.
  EXPECT_LT(g->captured_fraction, 1.0);
  EXPECT_GT(g->captured_fraction, 0.5);
  EXPECT_GT(g->contamination_fraction, 0.0);
  EXPECT_TRUE(g->usable);
  EXPECT_EQ(g->parent_population, "Lymphocytes");
  // The fixture names this channel P1, so CD3 shows that the axis is named by its identity.
  EXPECT_EQ(g->x_name, "CD3");

  // A parent mask that excludes the negative cell removes the contamination.
  std::vector<std::uint8_t> parent(rows.size(), 1);
  // The negative cell was pushed last, so back() is its flag.
  parent.back() = 0;
  auto without = gate_geometry::population_polygon(f.sample(), "CD4-T", "x", f.channels[0], f.channels[1], positive,
                                                   std::span<const std::uint8_t>(parent), std::nullopt);
  EXPECT_EQ(without->contamination_fraction, 0.0);
}

TEST(GateGeometry, HullOfTwentyOneVerticesLosesTheSmallestTriangle) {
  std::vector<std::vector<float>> rows;
  for (int i = 0; i < 21; ++i) {
    const double a = 2 * std::numbers::pi * i / 21;
    // The chord between the neighbours passes at cos(2 * pi / 21), about 0.956, from the centre.
    // At 0.99 the vertex sticks out by 0.034 and still belongs to the hull, while the others stick
    // out by at least 0.044 and so form larger triangles.
    const double r = i == 7 ? 0.99 : 1.0;  // vertex 7 is nearly on the line of its neighbours
    rows.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))});
  }
  const Fixture f({"CD3", "CD4"}, rows);
  std::vector<std::uint8_t> positive(rows.size(), 1);
  auto g = gate_geometry::population_polygon(f.sample(), "p", "p", f.channels[0], f.channels[1], positive, std::nullopt,
                                             std::nullopt);
  ASSERT_TRUE(g);
  // Exactly 20 also requires that a sample this small is not trimmed: cell 0 alone has the largest
  // x, and a percentile box would cut it off along with other extremes.
  EXPECT_EQ(g->vertices.size(), 20u);
  for (const auto& v : g->vertices) {
    EXPECT_FALSE(std::abs(v.first - rows[7][0]) < 1e-6 && std::abs(v.second - rows[7][1]) < 1e-6);
  }
}

// The trimming box bounds both axes whether or not the gate has a parent: a minority of the
// positive cells beyond the 99th percentile of one axis (NK cells at the high forward scatter of a
// lymphocyte gate full of B cells) is left out of the hull like any outlier.
TEST(GateGeometry, EveryAxisIsTrimmedWithOrWithoutAParent) {
  std::vector<std::vector<float>> rows;
  for (int i = 0; i < 40; ++i) {
    for (int j = 0; j < 25; ++j) rows.push_back({i / 39.0f, j / 24.0f});  // VIABILITY, FSC-A
  }
  // The minority: 16 cells of 1016, above the 99th percentile of forward scatter.
  for (int k = 0; k < 16; ++k) rows.push_back({0.4f + 0.02f * (k % 8), k < 8 ? 1.4f : 1.5f});
  // Sorted by FSC-A, indexes 1000 to 1007 hold 1.4 and 1008 to 1015 hold 1.5. The 99th percentile
  // is at index 0.99 * 1015 = 1004.85, so the box ends at 1.4 and leaves out the row at 1.5. The
  // point tested at 1.45 would be inside if that row were kept.
  const Fixture f({"VIABILITY", "FSC-A"}, rows);
  // The parent holds every cell, so the two rounds differ only in whether a parent is passed.
  const std::vector<std::uint8_t> positive(rows.size(), 1), parent(rows.size(), 1);
  const std::vector<std::string> axes{"VIABILITY", "FSC-A"};
  for (const bool under_parent : {true, false}) {
    const auto g = gate_geometry::population_gates(
        f.sample(), "Live", "Live", axes, positive,
        under_parent ? std::optional<std::span<const std::uint8_t>>(parent) : std::nullopt, std::nullopt);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->x_name, "VIABILITY");
    // Raw transforms: the vertices are in the model's scale too. A point amid the minority.
    EXPECT_FALSE(gate_geometry::inside(g->vertices, 0.47, 1.45)) << under_parent;
    EXPECT_TRUE(gate_geometry::inside(g->vertices, 0.5, 0.5));
  }
}

TEST(GateGeometry, InsideTestAndMaskRoundTrip) {
  const std::vector<std::pair<double, double>> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  EXPECT_TRUE(gate_geometry::inside(square, 0.5, 0.5));
  EXPECT_FALSE(gate_geometry::inside(square, 1.5, 0.5));
  // A NaN coordinate counts as outside.
  EXPECT_FALSE(gate_geometry::inside(square, 0.5, std::nan("")));

  Fixture f({"CD3", "CD4"}, {{0.5f, 0.5f}, {2, 2}, {0.2f, 0.8f}});
  f.channels[0].transform = "asinh-data";
  f.channels[0].asinh_parameters = std::pair{50.0, 1000.0};
  f.channels[1].transform = "linear-pctl";
  f.channels[1].percentile_scale = 4.0;
  gate_geometry::SuggestedGate g;
  // The corners are converted to channel values, so y = 1 becomes 4 with the scale of 4. The cells
  // stay in model values, and the mask comes out right only if gate_mask applies the same
  // transforms.
  for (const auto& [x, y] : square) {
    g.vertices.emplace_back(gate_geometry::to_channel_value("asinh-data", std::nullopt, std::pair{50.0, 1000.0}, x),
                            gate_geometry::to_channel_value("linear-pctl", 4.0, std::nullopt, y));
  }
  g.x_param_index = 0;
  g.y_param_index = 1;
  EXPECT_EQ(gate_geometry::gate_mask(g, f.sample()), (std::vector<std::uint8_t>{1, 0, 1}));
  // Two vertices enclose nothing, yet the mask still has one flag per cell.
  g.vertices.resize(2);
  EXPECT_EQ(gate_geometry::gate_mask(g, f.sample()), (std::vector<std::uint8_t>{0, 0, 0}));
}

TEST(GateGeometry, Conversions) {
  // The arguments after the transform are the percentile scale, the asinh parameters and the
  // value. Missing asinh parameters are allowed, and a default mapping applies.
  EXPECT_DOUBLE_EQ(gate_geometry::to_channel_value("asinh-data", std::nullopt, std::nullopt, 1.0), 262144.0);
  EXPECT_EQ(gate_geometry::to_channel_value("asinh-data", std::nullopt, std::nullopt, 0.0), 0.0);
  // The scale multiplies: 0.25 * 2 = 0.5. Without a scale the value passes unchanged.
  EXPECT_EQ(gate_geometry::to_channel_value("linear-pctl", 2.0, std::nullopt, 0.25), 0.5);
  EXPECT_EQ(gate_geometry::to_channel_value("linear-pctl", std::nullopt, std::nullopt, 0.25), 0.25);
  // A raw channel ignores a scale even when one is given.
  EXPECT_EQ(gate_geometry::to_channel_value("raw", 2.0, std::nullopt, 3.0), 3.0);
  // The two conversions must be inverses for equal parameters; the tolerance covers rounding.
  EXPECT_NEAR(gate_geometry::to_model_value(
                  "asinh-data", std::nullopt, std::pair{20.0, 5000.0},
                  gate_geometry::to_channel_value("asinh-data", std::nullopt, std::pair{20.0, 5000.0}, 0.37)),
              0.37, 1e-12);
}

TEST(GateGeometry, AxisMarkers) {
  // The scatter pair comes first but is passed over in favour of the group that holds markers.
  EXPECT_EQ(gate_axis_markers(std::vector<std::vector<std::string>>{{"FSC-A", "SSC-A"}, {"CD14", "CD16"}}),
            (std::vector<std::string>{"CD14", "CD16"}));
  EXPECT_EQ(gate_axis_markers(std::vector<std::vector<std::string>>{{"CD56"}}), (std::vector<std::string>{"CD56"}));
  EXPECT_EQ(gate_axis_markers(std::vector<std::vector<std::string>>{{"CD3", "CD56"}, {"CD3"}}),
            (std::vector<std::string>{"CD3", "CD56"}));
  // Sorted by bytes, each name once.
  EXPECT_EQ(unique_sorted_names(std::vector<std::vector<std::string>>{{"SSC-A", "FSC-A"}, {"VIABILITY", "FSC-A"}, {}}),
            (std::vector<std::string>{"FSC-A", "SSC-A", "VIABILITY"}));
}

// Cells on a grid; the positives are the upper-right block.
Fixture grid(std::vector<std::string> identities) {
  // Columns 0 and 1 are the grid coordinates i and j, so at least two identities are needed.
  std::vector<std::vector<float>> rows;
  for (int i = 0; i < 20; ++i) {
    for (int j = 0; j < 20; ++j) {
      std::vector<float> r(identities.size(), 0.0f);
      r[0] = static_cast<float>(i);
      r[1] = static_cast<float>(j);
      // Further columns mix i and j, which scatters the block over them: in column 2 cell (10, 10)
      // gets 102 % 20 = 2 and cell (19, 19) gets 192 % 20 = 12.
      for (std::size_t k = 2; k < r.size(); ++k) r[k] = static_cast<float>((i * 7 + j * 3 + k) % 20);
      rows.push_back(r);
    }
  }
  return Fixture(std::move(identities), rows);
}

TEST(GateGeometry, AxesFromThePreferredMarkers) {
  const Fixture f = grid({"CD56", "SSC-A", "FSC-A"});
  std::vector<std::uint8_t> positive(f.n, 0);
  // With three identities, cell c starts at c * 3. The positives are 10..19 on both axes, 100 of
  // the 400 cells.
  for (std::size_t c = 0; c < f.n; ++c) positive[c] = f.values[c * 3] >= 10 && f.values[c * 3 + 1] >= 10;
  const std::vector<std::string> cd56 = {"CD56"};
  auto g = gate_geometry::population_gates(f.sample(), "NK", "NK cell", cd56, positive);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->x_name, "CD56");
  EXPECT_EQ(g->y_name, "SSC-A");
  // The hull of the block stays within 10..19 on both axes, where no negative cell lies.
  EXPECT_EQ(g->contamination_fraction, 0.0);
  const std::vector<std::string> ssc = {"SSC-A"};
  // SSC-A is the usual partner of a single marker; when it is the preferred axis itself, FSC-A
  // takes the other place.
  auto s = gate_geometry::population_gates(f.sample(), "x", "x", ssc, positive);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->x_name, "SSC-A");
  EXPECT_EQ(s->y_name, "FSC-A");
  const std::vector<std::string> none = {"CD99"};
  // A preferred marker that is not on the panel gives no gate, even though other channels are
  // there.
  EXPECT_FALSE(gate_geometry::population_gates(f.sample(), "x", "x", none, positive));
}

TEST(GateGeometry, SearchesOtherAxesWhenTheFirstIsNotUsable) {
  // The positives are separable on CD3 x CD4 (columns 0 and 1) but not on the preferred CD14 x CD16.
  const Fixture f = grid({"CD3", "CD4", "CD14", "CD16"});
  std::vector<std::uint8_t> positive(f.n, 0);
  for (std::size_t c = 0; c < f.n; ++c) positive[c] = f.values[c * 4] >= 10 && f.values[c * 4 + 1] >= 10;
  const std::vector<std::string> preferred = {"CD14", "CD16"};
  // CD16 equals CD14 + 1 modulo 20, so the 400 cells fall on 20 points with 20 cells each. Each
  // point has one cell per i, so at most 10 of its cells are positive, and no polygon on these
  // axes can separate them.
  auto first = gate_geometry::population_polygon(f.sample(), "p", "p", f.channels[2], f.channels[3], positive,
                                                 std::nullopt, std::nullopt);
  ASSERT_TRUE(first);
  // A gate that is not usable is still returned, so callers have to look at the flag.
  EXPECT_FALSE(first->usable);
  auto g = gate_geometry::population_gates(f.sample(), "p", "p", preferred, positive);
  ASSERT_TRUE(g);
  // Only an improvement over the preferred pair is required; the test leaves open which axes are
  // chosen.
  EXPECT_LT(g->contamination_fraction, first->contamination_fraction);
}

}  // namespace
}  // namespace morvantix::model
