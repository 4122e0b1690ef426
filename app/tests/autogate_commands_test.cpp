/*
 * Runs the automatic gating commands on small FCS files written for the tests and checks their
 * JSON answers and failure texts. The fixture writes one file with two groups of events and one
 * with no events, and a helper builds requests for either from a few settings. Other tests go
 * below the commands and call the sampling and scaling steps, the ellipse arithmetic and the two
 * DBSCAN searches directly. Random data comes from fixed seeds, and equal requests must give equal
 * answers, so several checks compare two answers with each other.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "app/analysis/auto_gate.hpp"
#include "app/tests/command_runner.hpp"
#include "core/clustering/dbscan.hpp"

namespace morvantix::app {
namespace {

using testing::answer_of;
using ::testing::ElementsAre;
using testing::failure_of;
using ::testing::HasSubstr;
using testing::keys;

// Two tight groups of 40 events around (10, 10) and (100, 50), and 4 lone events.
std::vector<double> two_groups() {
  // Values are stored event by event, x then y. Each group is a grid of 5 columns and 8 rows 0.1
  // apart: i = 7 gives (10.2, 10.1) in the first. Its mean therefore lies 0.2 and 0.35 above its
  // corner, which the DBSCAN test relies on.
  std::vector<double> events;
  for (int i = 0; i < 40; ++i) {
    events.push_back(10 + (i % 5) * 0.1);
    events.push_back(10 + (i / 5) * 0.1);
  }
  for (int i = 0; i < 40; ++i) {
    events.push_back(100 + (i % 5) * 0.1);
    events.push_back(50 + (i / 5) * 0.1);
  }
  // These are (40, 50), (60, 30), (150, 0) and (0, 90). They also set the ranges of the file, 0 to
  // 150 and 0 to 90, so moving one changes the scaled distances inside the groups.
  for (double v : {40.0, 60.0, 150.0, 0.0}) {
    events.push_back(v);
    events.push_back(v < 100 ? 90 - v : 0);
  }
  return events;
}

class AutoGateCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    path = testing::write_fcs(dir, "groups.fcs", {"X", "Y"}, two_groups());
    empty = testing::write_fcs(dir, "empty.fcs", {"X", "Y"}, {});
  }
  Json args(Json extra, const std::string& file = "") const {
    Json out{{"path", file.empty() ? path : file}, {"xParamIndex", 0}, {"yParamIndex", 1}};
    // Merged last, so a test can replace a default as well as add a key: a yParamIndex of 2
    // overrides the 1 above.
    out.update(extra);
    return out;
  }
  morvantix::testing::TempDir dir;
  std::string path, empty;
};

double percent_sum(const OrderedJson& gates) {
  double sum = 0;
  for (const auto& g : gates) sum += g["percent"].get<double>();
  return sum;
}

TEST_F(AutoGateCommands, KMeansGatesCoverTheSample) {
  const OrderedJson result = answer_of("auto_gate", args({{"nClusters", 2}}));
  EXPECT_THAT(keys(result), ElementsAre("gates", "n_clusters"));
  EXPECT_EQ(result["n_clusters"], 2);
  ASSERT_EQ(result["gates"].size(), 2u);
  EXPECT_THAT(keys(result["gates"][0]), ElementsAre("label", "x_param_index", "y_param_index", "center_x", "center_y",
                                                    "radius_x", "radius_y", "rotation", "event_count", "percent"));
  EXPECT_EQ(result["gates"][0]["label"], "Pop 1");
  EXPECT_EQ(result["gates"][1]["label"], "Pop 2");
  EXPECT_NEAR(percent_sum(result["gates"]), 100, 1e-9);
  EXPECT_EQ(answer_of("auto_gate", args({{"nClusters", 2}})), result)
      << "seeded: the same request gives the same gates";

  // Zero clusters give an empty answer, not an error. A count above the sample is lowered to it:
  // 500 becomes 84 for the 40 + 40 + 4 events, and 50 once maxEvents cuts the sample.
  EXPECT_EQ(answer_of("auto_gate", args({{"nClusters", 0}})), OrderedJson::parse(R"({"gates": [], "n_clusters": 0})"));
  EXPECT_EQ(answer_of("auto_gate", args({{"nClusters", 500}}))["n_clusters"], 84);
  EXPECT_EQ(answer_of("auto_gate", args({{"nClusters", 500}, {"maxEvents", 50}}))["n_clusters"], 50);
  EXPECT_EQ(answer_of("auto_gate", args({{"nClusters", 3}}, empty)),
            OrderedJson::parse(R"({"gates": [], "n_clusters": 0})"));
  EXPECT_EQ(failure_of("auto_gate", args({{"nClusters", 2}, {"yParamIndex", 2}})),
            "Parameter index 2 out of range (this file has 2 parameters, 0-1)");
  EXPECT_THAT(failure_of("auto_gate", args({{"maxEvents", 5}})), HasSubstr("missing required key nClusters"));
}

TEST_F(AutoGateCommands, GaussianMixtureGates) {
  const OrderedJson result = answer_of("auto_gate_gmm", args({{"nComponents", 2}}));
  EXPECT_EQ(result["n_clusters"], 2);
  ASSERT_FALSE(result["gates"].empty());
  EXPECT_NEAR(percent_sum(result["gates"]), 100, 1e-9);
  EXPECT_EQ(answer_of("auto_gate_gmm", args({{"nComponents", 0}})),
            OrderedJson::parse(R"({"gates": [], "n_clusters": 0})"));
  // Four components are too many for no events as well, yet the answer is empty: an empty sample
  // is settled before the size check.
  EXPECT_EQ(answer_of("auto_gate_gmm", args({{"nComponents", 4}}, empty)),
            OrderedJson::parse(R"({"gates": [], "n_clusters": 0})"));
  // Unlike k-means, a mixture refuses more components than events instead of lowering the number.
  // 101 breaks both limits and gets the message about 100, so that limit is tested first.
  EXPECT_EQ(failure_of("auto_gate_gmm", args({{"nComponents", 85}})),
            "A Gaussian mixture of 85 components cannot be fitted to 84 sampled events. Choose at most 84 components, "
            "or sample more events.");
  EXPECT_EQ(failure_of("auto_gate_gmm", args({{"nComponents", 101}})),
            "A Gaussian mixture of 101 components is more than this command fits (at most 100). Choose fewer "
            "components.");
}

TEST_F(AutoGateCommands, DbscanFindsDenseRegionsAndNoise) {
  // eps is a distance on scaled axes. In data units 0.05 is less than the grid step of 0.1, and no
  // event would have a neighbour; with ranges of 150 and 90 it reaches 7.5 in x and 4.5 in y,
  // which spans a whole group but no lone event.
  const OrderedJson result = answer_of("auto_gate_dbscan", args({{"eps", 0.05}, {"minSamples", 5}}));
  EXPECT_THAT(keys(result), ElementsAre("gates", "n_clusters", "noise_count", "noise_percent"));
  EXPECT_EQ(result["n_clusters"], 2);
  EXPECT_EQ(result["noise_count"], 4);
  EXPECT_NEAR(result["noise_percent"].get<double>(), 400.0 / 84, 1e-12);
  ASSERT_EQ(result["gates"].size(), 2u);
  EXPECT_EQ(result["gates"][0]["label"], "Cluster 1");
  EXPECT_EQ(result["gates"][0]["event_count"], 40);
  EXPECT_NEAR(result["gates"][0]["center_x"].get<double>(), 10.2, 1e-12);
  EXPECT_NEAR(result["gates"][1]["center_y"].get<double>(), 50.35, 1e-12);
  EXPECT_EQ(answer_of("auto_gate_dbscan", args({{"eps", -0.05}, {"minSamples", 5}})), result);

  // No event can have 85 neighbours among 84, so all are noise. With minSamples 1 an event
  // suffices by itself, so even the lone ones form clusters.
  const OrderedJson all_noise = answer_of("auto_gate_dbscan", args({{"eps", 0.05}, {"minSamples", 85}}));
  EXPECT_EQ(all_noise["n_clusters"], 0);
  EXPECT_EQ(all_noise["noise_percent"], 100.0);
  EXPECT_EQ(answer_of("auto_gate_dbscan", args({{"eps", 0.05}, {"minSamples", 1}}))["noise_count"], 0);
  EXPECT_EQ(answer_of("auto_gate_dbscan", args({{"eps", 0.05}, {"minSamples", 5}}, empty)),
            OrderedJson::parse(R"({"gates": [], "n_clusters": 0, "noise_count": 0, "noise_percent": 0.0})"));
}

TEST_F(AutoGateCommands, ClusterCountCurves) {
  // maxK is brought into range, not refused: 0 still gives two points and 50 gives ten. The
  // mixture curve further down has the same ceiling but goes down to one point.
  const OrderedJson elbow = answer_of("auto_gate_elbow", args({{"maxK", 0}}));
  ASSERT_EQ(elbow.size(), 2u);
  EXPECT_THAT(keys(elbow[0]), ElementsAre("k", "inertia"));
  EXPECT_GT(elbow[0]["inertia"].get<double>(), elbow[1]["inertia"].get<double>());
  EXPECT_EQ(answer_of("auto_gate_elbow", args({{"maxK", 50}})).size(), 10u);
  EXPECT_EQ(failure_of("auto_gate_elbow", args({{"maxK", 8}}, empty)), "No centers computed");
  const std::string three = testing::write_fcs(dir, "three.fcs", {"X", "Y"}, {1, 1, 2, 2, 3, 3});
  const OrderedJson small = answer_of("auto_gate_elbow", args({{"maxK", 8}}, three));
  ASSERT_EQ(small.size(), 8u);
  EXPECT_EQ(small[7]["k"], 8);

  const OrderedJson bic = answer_of("auto_gate_gmm_bic", args({{"maxK", 4}}));
  EXPECT_THAT(keys(bic), ElementsAre("points", "suggested_k"));
  ASSERT_EQ(bic["points"].size(), 4u);
  EXPECT_THAT(keys(bic["points"][0]), ElementsAre("k", "bic"));
  EXPECT_EQ(answer_of("auto_gate_gmm_bic", args({{"maxK", 0}}))["points"].size(), 1u);
  EXPECT_EQ(answer_of("auto_gate_gmm_bic", args({{"maxK", 50}}))["points"].size(), 10u);
  const OrderedJson none = answer_of("auto_gate_gmm_bic", args({{"maxK", 3}}, empty));
  EXPECT_EQ(
      none,
      OrderedJson::parse(
          R"({"points": [{"k": 1, "bic": null}, {"k": 2, "bic": null}, {"k": 3, "bic": null}], "suggested_k": 1})"));
}

TEST(AutoGateSample, DefaultLimitAndScaling) {
  morvantix::testing::TempDir dir;
  std::vector<double> events;
  for (int i = 0; i < 100000; ++i) {
    events.push_back(i);
    events.push_back(7);  // a constant channel scales to 0
  }
  const std::string path = testing::write_fcs(dir, "large.fcs", {"X", "C"}, events);
  auto sample = sample_gate_channels(path, 0, 1, std::nullopt, std::nullopt, kGateSampleLimit);
  ASSERT_TRUE(sample);
  // 100,000 events with a limit of 20,000 make a step of 5, so sampled row 1 is event 5 and row
  // 19,999 is event 99,995. X holds the event number, and x of a row is at index 2 * row.
  ASSERT_EQ(sample->m(), 20000u);
  EXPECT_EQ(sample->rows[2], 5);
  EXPECT_EQ(sample->rows[2 * 19999], 99995);
  const ScaledSample scaled = scale_min_max(*sample);
  // The constant channel has max - min = 0; 1e-10 in its place keeps the division defined, and (7
  // - 7) / 1e-10 is 0.
  EXPECT_EQ(scaled.range_y, 1e-10);
  EXPECT_EQ(scaled.rows[1], 0);
  EXPECT_EQ(sample_gate_channels(path, 0, 1, std::nullopt, 0, kGateSampleLimit)->m(), 100000u);
  const OrderedJson gates = answer_of("auto_gate",
                                      Json{{"path", path}, {"xParamIndex", 0}, {"yParamIndex", 1}, {"nClusters", 2}});
  // JSON text has null for NaN and infinity, so this fails if the channel without spread gives a
  // radius that is not finite.
  for (const auto& g : gates["gates"]) EXPECT_TRUE(g["radius_y"].is_number()) << g;
}

// Three populations of 1,000 events as a compensated logicle plot shows them: negative, dim and
// bright on both axes (the first two a few hundred apart, the last spread over thousands).
std::vector<double> compensated_populations() {
  std::mt19937_64 gen(3);
  std::normal_distribution<double> negative(-150, 40);
  std::normal_distribution<double> dim(250, 60);
  // Draws the exponent: 10^3.7 is about 5012, and one standard deviation either way runs from
  // about 3548 to 7079.
  std::normal_distribution<double> bright(3.7, 0.15);
  std::vector<double> events;
  auto add = [&events](double x, double y) {
    events.push_back(x);
    events.push_back(y);
  };
  for (int i = 0; i < 1000; ++i) add(negative(gen), negative(gen));
  for (int i = 0; i < 1000; ++i) add(dim(gen), dim(gen));
  for (int i = 0; i < 1000; ++i) add(std::pow(10.0, bright(gen)), std::pow(10.0, bright(gen)));
  return events;
}

// On logicle axes the clusters are found where the plot shows them, and each gate comes with its
// ellipse on the axes as an outline in data units (gates that would overlap are cut back: see the
// browser test of a mixture on real data).
TEST(AutoGateOnShownAxes, ClustersAreThePopulationsThePlotShows) {
  morvantix::testing::TempDir dir;
  const std::string path = testing::write_fcs(dir, "compensated.fcs", {"X", "Y"}, compensated_populations());
  const Json request{
      {"path", path}, {"xParamIndex", 0}, {"yParamIndex", 1}, {"xScale", "logicle"}, {"yScale", "logicle"}};
  for (const auto& [command, extra] :
       {std::pair{"auto_gate", Json{{"nClusters", 3}}}, std::pair{"auto_gate_gmm", Json{{"nComponents", 3}}}}) {
    Json args = request;
    args.update(extra);
    const OrderedJson result = answer_of(command, args);
    ASSERT_EQ(result["gates"].size(), 3u) << command;
    std::vector<std::uint64_t> counts;
    for (const auto& g : result["gates"]) {
      counts.push_back(g["event_count"].get<std::uint64_t>());
      ASSERT_EQ(g["vertices"].size(), kOutlineVertices) << command;
      const auto& sx = g["scale"]["x"];
      EXPECT_EQ(sx["type"], "logicle");
      const auto x_axis = transforms::AxisMapping::for_plot(transforms::Transform::Logicle, sx["min"], sx["max"]);
      const auto y_axis = transforms::AxisMapping::for_plot(transforms::Transform::Logicle, g["scale"]["y"]["min"],
                                                            g["scale"]["y"]["max"]);
      // The outline is the ellipse of the radii and rotation on the axes, around the centre, cut back
      // only where another cluster's events lie (none are near here); where it runs beyond an end
      // of an axis, its points lie at that end.
      const double u0 = x_axis(g["center_x"].get<double>()), v0 = y_axis(g["center_y"].get<double>());
      const double c = std::cos(g["rotation"].get<double>()), s = std::sin(g["rotation"].get<double>());
      std::size_t on_axes = 0;
      for (const auto& vertex : g["vertices"]) {
        const double u = x_axis(vertex[0].get<double>()), v = y_axis(vertex[1].get<double>());
        if (u <= 0 || u >= 1 || v <= 0 || v >= 1) continue;
        ++on_axes;
        // Turns the offset from the centre back by the rotation, so that a runs along the first
        // radius and b along the second. Without rotation, a point one radius_x to the right of
        // the centre gives a = 1 and b = 0.
        const double a = (c * (u - u0) + s * (v - v0)) / g["radius_x"].get<double>();
        const double b = (c * (v - v0) - s * (u - u0)) / g["radius_y"].get<double>();
        EXPECT_NEAR(a * a + b * b, 1, 1e-6) << command;
      }
      // Without this, the loop would also pass with all its points skipped.
      EXPECT_GT(on_axes, kOutlineVertices / 2) << command;
    }
    // One cluster per population (on linear axes the two dim ones merge and the bright one splits).
    std::sort(counts.begin(), counts.end());
    // With three sorted counts, the smallest and the largest within 10 of 1000 hold the middle one
    // there too.
    EXPECT_NEAR(static_cast<double>(counts.front()), 1000, 10) << command;
    EXPECT_NEAR(static_cast<double>(counts.back()), 1000, 10) << command;
  }
  // Linear axes, or none named: the ellipses in data units, as before.
  Json linear = request;
  // An unknown scale name has to behave as linear: the answer must equal that of a request naming
  // no scales.
  linear.update(Json{{"nClusters", 3}, {"xScale", "linear"}, {"yScale", "nonsense"}});
  const OrderedJson plain = answer_of("auto_gate", linear);
  EXPECT_FALSE(plain["gates"][0].contains("vertices"));
  linear.erase("xScale");
  linear.erase("yScale");
  EXPECT_EQ(answer_of("auto_gate", linear), plain);
  // The cluster-count curves take the axes too.
  Json curve = request;
  curve.update(Json{{"maxK", 4}});
  EXPECT_NE(answer_of("auto_gate_elbow", curve),
            answer_of("auto_gate_elbow", Json{{"path", path}, {"xParamIndex", 0}, {"yParamIndex", 1}, {"maxK", 4}}));
}

TEST(EllipseFromCovariance, MajorAxisFollowsTheLargerSpread) {
  // The arguments are the variance of x, the covariance and the variance of y. A radius is two
  // standard deviations, and radius_x belongs to the larger spread whichever way it points: 2 *
  // sqrt(4) = 4, turned by 90 degrees, and 2 * sqrt(1) = 2.
  const EllipseAxes along_y = ellipse_from_covariance(1, 0, 4);
  EXPECT_DOUBLE_EQ(along_y.rotation, std::numbers::pi / 2);
  EXPECT_DOUBLE_EQ(along_y.radius_x, 4);
  EXPECT_DOUBLE_EQ(along_y.radius_y, 2);
  const EllipseAxes along_x = ellipse_from_covariance(9, 0, 1);
  EXPECT_EQ(along_x.rotation, 0);
  EXPECT_DOUBLE_EQ(along_x.radius_x, 6);
  // This matrix has eigenvalues 3 and 1, the larger along the diagonal, hence 2 * sqrt(3) at 45
  // degrees.
  const EllipseAxes diagonal = ellipse_from_covariance(2, 1, 2);
  EXPECT_DOUBLE_EQ(diagonal.rotation, std::numbers::pi / 4);
  EXPECT_DOUBLE_EQ(diagonal.radius_x, 2 * std::sqrt(3.0));
}

// The grid index gives exactly the labels of the row-by-row search.
TEST(GridDbscan, GivesTheSameLabelsAsThePlainSearch) {
  std::mt19937_64 random(7);
  std::normal_distribution<double> spread(0, 0.04);
  std::uniform_real_distribution<double> uniform(0, 1);
  for (int trial = 0; trial < 6; ++trial) {
    std::vector<double> points;
    for (int i = 0; i < 3000; ++i) {
      const double cx = i % 3 == 0 ? 0.2 : i % 3 == 1 ? 0.6 : uniform(random);
      points.push_back(cx + spread(random));
      points.push_back((i % 3 == 2 ? uniform(random) : cx) + spread(random));
    }
    // Four places 0.025 apart, with 50 copies each. 0.025 is also one of the eps values, so these
    // neighbours sit at the very limit of the search radius, where a rounding difference between
    // the two searches would show.
    for (int i = 0; i < 200; ++i) {  // repeated points and grid-aligned coordinates
      points.push_back(0.5);
      points.push_back(i % 4 * 0.025);
    }
    // NaN compares false with every number and infinity fits no finite grid cell, so the index has
    // to treat these two points just as the plain search does.
    points.push_back(std::nan(""));
    points.push_back(0.5);
    points.push_back(std::numeric_limits<double>::infinity());
    points.push_back(0.5);
    for (double eps : {0.0, 0.01, 0.025, 0.05, 0.2, 3.0}) {
      for (std::uint64_t min_samples : {0, 1, 2, 5, 20}) {
        const std::size_t n = points.size() / 2;
        const clustering::PointMatrix matrix(points, n, 2);
        const auto plain = clustering::dbscan::run_dbscan_by_region(matrix, eps, min_samples).value();
        const auto grid = clustering::dbscan::run_dbscan(matrix, eps, min_samples).value();
        ASSERT_EQ(grid.n_clusters, plain.n_clusters) << "eps " << eps << ", min_samples " << min_samples;
        ASSERT_EQ(grid.labels, plain.labels) << "eps " << eps << ", min_samples " << min_samples;
      }
    }
    // The first trial uses 0.04, the later ones 0.01, 0.02 and so on up to 0.05, from tight
    // clusters to loose ones.
    spread = std::normal_distribution<double>(0, 0.01 * (trial + 1));
  }
}

}  // namespace
}  // namespace morvantix::app
