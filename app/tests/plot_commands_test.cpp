/*
 * Runs the plot commands by name with JSON arguments and checks the JSON answers, or the error
 * texts, for small FCS files written on the spot. The fixture's file has values simple enough to
 * work out by hand, with one NaN and one infinity placed where they show how each command treats
 * them. An answer separates the population (events passing the gate) from the points or bins made
 * of it, and the tests follow both counts. Label sets live in a store outside the fixture, so a
 * set must be inserted there before a command can name it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "app/data/dataset_cache.hpp"
#include "app/data/label_binding.hpp"
#include "app/data/label_store.hpp"
#include "app/tests/command_runner.hpp"

namespace morvantix::app {
namespace {

using testing::answer_of;
using ::testing::ElementsAre;
using testing::failure_of;
using ::testing::HasSubstr;
using testing::keys;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Both ends belong to the gate: on the fixture's file it keeps the events with X from 2 to 7, six
// in all.
const Json kRangeGate = Json::parse(R"({"type": "range", "param_index": 0, "min": 2, "max": 7})");
// X ends at 9, so this gate is valid but selects nothing.
const Json kEmptyGate = Json::parse(R"({"type": "range", "param_index": 0, "min": 100, "max": 200})");

// Ten events of X = 0..9, Y = 10 * X (NaN at event 4), C = X / 2 (+inf at event 9).
class PlotCommands : public ::testing::Test {
 protected:
  // Values are laid out event by event: event 3 adds 3, 30, 1.5. The NaN and the infinity sit in
  // different columns and events, so a test can meet one without the other.
  void SetUp() override {
    std::vector<double> events;
    for (int e = 0; e < 10; ++e) {
      events.push_back(e);
      events.push_back(e == 4 ? kNaN : 10.0 * e);
      events.push_back(e == 9 ? kInf : e / 2.0);
    }
    path = testing::write_fcs(dir, "plot.fcs", {"X", "Y", "C"}, events);
    empty = testing::write_fcs(dir, "empty.fcs", {"X", "Y", "C"}, {});
  }
  // Puts the fixture's path under the given arguments; a key in extra replaces one already there.
  Json args(Json extra = Json::object()) const {
    Json out{{"path", path}};
    out.update(extra);
    return out;
  }
  morvantix::testing::TempDir dir;
  std::string path, empty;
};

// ---- scatter ----

// The display range leaves out the brightest thousandth of the events; the extent, which a gate drawn
// to the plot's edge reaches, holds every event, also those the subsample does not show.
TEST(PlotExtents, ScatterDensityAndHistogramAnswersHoldTheWholePopulation) {
  morvantix::testing::TempDir dir;
  std::vector<double> events;
  // Event 4321 alone has Y = 1e6; the others run from 0 down to -6. One event in 5000 is less than
  // a thousandth, so the display range may drop it, and 100 evenly spaced points are 50 apart, so
  // the subsample misses it too.
  for (int i = 0; i < 5000; ++i) events.insert(events.end(), {double(i % 1000), i == 4321 ? 1e6 : -double(i % 7)});
  const std::string path = testing::write_fcs(dir, "outlier.fcs", {"X", "Y"}, events);
  const Json request{{"path", path}, {"xIndex", 0}, {"yIndex", 1}, {"maxEvents", 100}};
  const OrderedJson scatter = answer_of("get_scatter_data", request);
  EXPECT_LT(scatter["y_range"]["max"].get<double>(), 1e5);
  // Comparing the dumped text also fixes the order of the keys and that the numbers are written as
  // floating point.
  EXPECT_EQ(scatter["y_extent"].dump(), R"({"min":-6.0,"max":1000000.0})");
  EXPECT_EQ(scatter["x_extent"].dump(), R"({"min":0.0,"max":999.0})");
  const OrderedJson density = answer_of("get_density_data", Json{{"path", path}, {"xIndex", 0}, {"yIndex", 1}});
  EXPECT_EQ(density["y_extent"], scatter["y_extent"]);
  EXPECT_EQ(density["x_extent"], scatter["x_extent"]);
  const OrderedJson histogram = answer_of("get_histogram_data", Json{{"path", path}, {"parameterIndex", 1}});
  EXPECT_LT(histogram["axis"]["max"].get<double>(), 1e5);
  EXPECT_EQ(histogram["extent"], scatter["y_extent"]);
  const OrderedJson none = answer_of(
      "get_scatter_data",
      Json{{"path", testing::write_fcs(dir, "none.fcs", {"X", "Y"}, {})}, {"xIndex", 0}, {"yIndex", 1}});
  // With no events there is no extent to give, so it is null rather than a made-up pair of
  // numbers.
  EXPECT_TRUE(none["x_extent"].is_null());
}

TEST_F(PlotCommands, ScatterDropsNonFinitePairsAndSubsamplesTheRest) {
  const OrderedJson all = answer_of("get_scatter_data", args({{"xIndex", 0}, {"yIndex", 1}}));
  EXPECT_THAT(keys(all),
              ElementsAre("x_name", "y_name", "x_values", "y_values", "total_events", "population_events",
                          "displayed_events", "omitted_nonfinite", "x_range", "y_range", "x_extent", "y_extent"));
  // Event 4 is missing because its Y is NaN: a point needs both coordinates finite.
  EXPECT_EQ(all["x_values"], (OrderedJson{0., 1., 2., 3., 5., 6., 7., 8., 9.}));
  EXPECT_EQ(all["population_events"], 10);
  EXPECT_EQ(all["displayed_events"], 9);
  EXPECT_EQ(all["omitted_nonfinite"], 1);
  // The range is the span of the values widened by 2 percent at both ends: 0 to 9 gives 9 * 0.02 =
  // 0.18, hence -0.18 to 9.18.
  EXPECT_NEAR(all["x_range"]["min"].get<double>(), -0.18, 1e-12) << "X of the NaN pair still counts";
  EXPECT_NEAR(all["x_range"]["max"].get<double>(), 9.18, 1e-12);

  // The extent is not widened; it is the plain smallest and largest value.
  EXPECT_EQ(all["x_extent"].dump(), R"({"min":0.0,"max":9.0})");

  const OrderedJson three = answer_of("get_scatter_data", args({{"xIndex", 0}, {"yIndex", 1}, {"maxEvents", 3}}));
  // With event 4 gone, position 6 holds X = 7, which is why the last value is not 6. The subsample
  // is taken after the non-finite pairs are dropped.
  EXPECT_EQ(three["x_values"], (OrderedJson{0., 3., 7.})) << "positions 0, 3, 6 of the nine finite points";
  EXPECT_EQ(three["displayed_events"], 3);
  // No limit, zero, exactly the number of points, and more than there are: in these four cases
  // nothing is left out.
  for (const Json& none : {Json(nullptr), Json(0), Json(9), Json(50)}) {
    EXPECT_EQ(
        answer_of("get_scatter_data", args({{"xIndex", 0}, {"yIndex", 1}, {"maxEvents", none}}))["displayed_events"],
        9);
  }
  // One column may serve both axes, and the two lists must then agree point by point.
  const OrderedJson same = answer_of("get_scatter_data", args({{"xIndex", 2}, {"yIndex", 2}}));
  EXPECT_EQ(same["x_values"], same["y_values"]);
}

TEST_F(PlotCommands, GatedScatterRangesThePopulation) {
  const OrderedJson gated = answer_of("get_gated_scatter_data",
                                      args({{"xIndex", 0}, {"yIndex", 1}, {"gate", kRangeGate}}));
  // Event 4 passes the gate on X, so it counts in the population, yet it cannot be drawn: six
  // events, five points.
  EXPECT_EQ(gated["population_events"], 6);
  EXPECT_EQ(gated["omitted_nonfinite"], 1);
  EXPECT_EQ(gated["x_values"], (OrderedJson{2., 3., 5., 6., 7.}));
  const OrderedJson none = answer_of("get_gated_scatter_data",
                                     args({{"xIndex", 0}, {"yIndex", 1}, {"gate", kEmptyGate}}));
  EXPECT_EQ(none["population_events"], 0);
  // An empty population has nothing to span, so the axes fall back to 0 to 1 and a plot still has
  // a usable width.
  EXPECT_EQ(none["x_range"], (OrderedJson{{"min", 0.0}, {"max", 1.0}}));
  EXPECT_EQ(none["y_range"], (OrderedJson{{"min", 0.0}, {"max", 1.0}}));
  // The gate key may be null, which stands for the whole file.
  const OrderedJson file = answer_of("get_gated_scatter_data", args({{"xIndex", 0}, {"yIndex", 1}, {"gate", nullptr}}));
  EXPECT_EQ(file["population_events"], 10);
}

TEST_F(PlotCommands, LabelCodesTravelWithThePoints) {
  const SharedFile file = *dataset_cache::get_or_open(path);
  // The codes equal the event numbers, so label_codes can be read straight against x_values. The
  // list stops at event 7 to leave events 8 and 9 without a code, and the set is bound to this
  // file by its path and fingerprint.
  ASSERT_TRUE(label_store::insert("plot-labels", {{0, 1, 2, 3, 4, 5, 6, 7}, {}, "eight"},
                                  {path, label_binding_fingerprint(*file)}));
  const OrderedJson coloured = answer_of(
      "get_gated_scatter_data",
      args({{"xIndex", 0}, {"yIndex", 1}, {"gate", kRangeGate}, {"labelSetId", "plot-labels"}, {"maxEvents", 4}}));
  EXPECT_THAT(keys(coloured), ElementsAre("x_name", "y_name", "x_values", "y_values", "total_events",
                                          "population_events", "displayed_events", "omitted_nonfinite", "label_codes",
                                          "x_range", "y_range", "x_extent", "y_extent"));
  // Population 2, 3, 5, 6, 7 (event 4 dropped); four of five: positions 0, 1, 2, 3.
  EXPECT_EQ(coloured["x_values"], (OrderedJson{2., 3., 5., 6.}));
  // Codes are picked by event number, not by position in the answer; otherwise the dropped event 4
  // would shift them and 4 would appear here.
  EXPECT_EQ(coloured["label_codes"], (OrderedJson{2, 3, 5, 6}));
  const OrderedJson beyond = answer_of("get_scatter_data",
                                       args({{"xIndex", 0}, {"yIndex", 0}, {"labelSetId", "plot-labels"}}));
  // X against itself has no NaN, so the last point is event 9. The largest 32-bit unsigned value
  // marks it as unlabelled.
  EXPECT_EQ(beyond["label_codes"].back(), 4294967295u) << "events beyond the set's list carry no label";
  const OrderedJson nothing = answer_of("get_scatter_data", Json{{"path", empty}, {"xIndex", 0}, {"yIndex", 1}});
  EXPECT_EQ(nothing["x_range"], (OrderedJson{{"min", 0.0}, {"max", 1.0}}));
  EXPECT_EQ(nothing["displayed_events"], 0);

  // An unknown set fails the command instead of giving points without colours.
  EXPECT_EQ(failure_of("get_scatter_data", args({{"xIndex", 0}, {"yIndex", 1}, {"labelSetId", "nope"}})),
            "Label set 'nope' is not loaded, so these points cannot be coloured by it. Re-import the labels for this "
            "file.");
  EXPECT_THAT(failure_of("get_gated_scatter_data",
                         args({{"xIndex", 0},
                               {"yIndex", 1},
                               {"labelSetId", "nope"},
                               {"gate", Json::parse(R"({"type": "range", "param_index": 50, "min": 0, "max": 1})")}})),
              HasSubstr("Label set 'nope' is not loaded"))
      << "the label set is looked at before the gate";
}

TEST_F(PlotCommands, ScatterRefusals) {
  // Both indices are too large here (the file has parameters 0 to 2), and the error names X
  // because it is checked first.
  EXPECT_EQ(failure_of("get_scatter_data", args({{"xIndex", 3}, {"yIndex", 7}})), "X parameter index 3 out of range");
  EXPECT_EQ(failure_of("get_scatter_data", args({{"xIndex", 0}, {"yIndex", 3}})), "Y parameter index 3 out of range");
  EXPECT_EQ(failure_of("get_colored_scatter_data", args({{"xIndex", 0}, {"yIndex", 1}, {"colorIndex", 3}})),
            "Color parameter index 3 out of range");
  EXPECT_EQ(failure_of("get_gated_scatter_data",
                       args({{"xIndex", 0},
                             {"yIndex", 1},
                             {"gate", Json::parse(R"({"type": "range", "param_index": 5, "min": 0, "max": 1})")}})),
            "Parameter index 5 out of range");
  // A negative index fails while the arguments are being decoded, before the file's parameter
  // count matters, so the message is of another kind than for an index that is too large.
  EXPECT_THAT(failure_of("get_scatter_data", args({{"xIndex", -1}, {"yIndex", 0}})),
              HasSubstr("invalid args `xIndex` for command `get_scatter_data`"));
  // Gate type names are case-sensitive: range is known, Range is not.
  EXPECT_THAT(failure_of("get_gated_scatter_data", args({{"xIndex", 0}, {"yIndex", 0}, {"gate", {{"type", "Range"}}}})),
              HasSubstr("invalid args `gate` for command `get_gated_scatter_data`: unknown variant `Range`"));
}

TEST_F(PlotCommands, ColouredScatterKeepsEveryValue) {
  const OrderedJson all = answer_of("get_colored_scatter_data",
                                    args({{"xIndex", 1}, {"yIndex", 0}, {"colorIndex", 2}}));
  EXPECT_THAT(keys(all), ElementsAre("x_name", "y_name", "color_name", "x_values", "y_values", "color_values",
                                     "color_min", "color_max", "total_events", "displayed_events"));
  // Without a gate key this command keeps non-finite events, so index 4 is still event 4. JSON has
  // no NaN or infinity, so both are written as null.
  EXPECT_TRUE(all["x_values"][4].is_null());
  EXPECT_EQ(all["color_min"], 0.0);
  EXPECT_TRUE(all["color_max"].is_null()) << "+inf takes part and is written null";
  const OrderedJson sampled = answer_of("get_colored_scatter_data",
                                        args({{"xIndex", 1}, {"yIndex", 0}, {"colorIndex", 2}, {"maxEvents", 5}}));
  EXPECT_EQ(sampled["y_values"], (OrderedJson{0., 2., 4., 6., 8.}));
  EXPECT_TRUE(sampled["x_values"][2].is_null());
  // Five of ten events are 0, 2, 4, 6 and 8. The colour range is taken from these alone: event 8
  // gives 8 / 2 = 4, and the infinity of event 9 was not sampled.
  EXPECT_EQ(sampled["color_max"], 4.0);
  EXPECT_EQ(sampled["displayed_events"], 5);
}

// With a population named (or a matrix sent), the colours belong to exactly the points that the
// gated scatter command shows for the same arguments.
TEST_F(PlotCommands, ColouredScatterOfAPopulationFollowsTheShownPoints) {
  struct Case {
    Json gate;
    Json max_events;
  };
  // The gate key is sent in every case, even when null, and that alone changes the answer: a null
  // gate here drops event 4 as the gated command does, while leaving the key out keeps it.
  const Case cases[] = {
      {nullptr, nullptr}, {nullptr, 3}, {kRangeGate, nullptr}, {kRangeGate, 2}, {kEmptyGate, nullptr}};
  for (const auto& c : cases) {
    const Json request = args({{"xIndex", 0}, {"yIndex", 1}, {"gate", c.gate}, {"maxEvents", c.max_events}});
    // The colour request is a copy with one key added, so both commands get the same arguments
    // otherwise.
    Json coloured_request = request;
    coloured_request["colorIndex"] = 2;
    const OrderedJson shown = answer_of("get_gated_scatter_data", request);
    const OrderedJson coloured = answer_of("get_colored_scatter_data", coloured_request);
    EXPECT_EQ(coloured["x_values"], shown["x_values"]) << request.dump();
    EXPECT_EQ(coloured["y_values"], shown["y_values"]) << request.dump();
    // The loop below indexes both lists together, so unequal lengths must stop the test here.
    ASSERT_EQ(coloured["color_values"].size(), shown["x_values"].size());
    for (std::size_t i = 0; i < shown["x_values"].size(); ++i) {
      const double x = shown["x_values"][i].get<double>();
      const auto& value = coloured["color_values"][i];
      // X is the event number, so it tells which colour to expect: C is x / 2, apart from event 9,
      // whose infinity is written as null. A wrong pairing of colours and points would show at
      // once.
      if (x == 9) {
        EXPECT_TRUE(value.is_null());
      } else {
        EXPECT_EQ(value, x / 2) << "event " << x;
      }
    }
    EXPECT_EQ(coloured["displayed_events"], shown["displayed_events"]);
  }
}

// ---- density ----

TEST_F(PlotCommands, DensityBinsAreClampedPerAxis) {
  // Requests are held between 64 and 512, and null gives 256. The Y request of 100 lies inside
  // these limits and must stay as it is, whatever happens to X.
  const std::pair<Json, std::uint64_t> cases[] = {{0, 64},    {10, 64},      {64, 64},      {300, 300},
                                                  {512, 512}, {100000, 512}, {nullptr, 256}};
  for (const auto& [bins, expected] : cases) {
    const OrderedJson d = answer_of("get_density_data",
                                    args({{"xIndex", 0}, {"yIndex", 2}, {"xBins", bins}, {"yBins", 100}}));
    EXPECT_EQ(d["x_bins"], expected) << bins;
    EXPECT_EQ(d["y_bins"], 100);
    // The grid is sent as one flat list with a cell for each pair of bins.
    EXPECT_EQ(d["counts"].size(), expected * 100);
  }
}

TEST_F(PlotCommands, DensityCountsFiniteEventsOnTheirAxes) {
  const OrderedJson d = answer_of("get_density_data",
                                  args({{"xIndex", 0}, {"yIndex", 0}, {"xBins", 64}, {"yBins", 64}}));
  EXPECT_THAT(keys(d), ElementsAre("x_name", "y_name", "x_bins", "y_bins", "x_min", "x_max", "y_min", "y_max", "counts",
                                   "max_count", "total_events", "displayed_events", "x_extent", "y_extent"));
  // Adding up the cells shows that no event was lost or counted twice, including the ones at the
  // lowest and highest X.
  std::uint64_t counted = 0;
  for (std::size_t j = 0; j < 64; ++j) {
    for (std::size_t i = 0; i < 64; ++i) {
      const auto c = d["counts"][j * 64 + i].get<std::uint64_t>();
      if (c) {
        EXPECT_EQ(i, j) << "X equal to Y lies on the diagonal";
      }
      counted += c;
    }
  }
  EXPECT_EQ(counted, 10u);
  const OrderedJson with_nan = answer_of("get_density_data", args({{"xIndex", 0}, {"yIndex", 1}}));
  // This differs from the scatter answer, where displayed_events leaves out the NaN pair and would
  // be 9.
  EXPECT_EQ(with_nan["displayed_events"], 10) << "the NaN event is in the population but in no cell";
  const OrderedJson none = answer_of("get_density_data", args({{"xIndex", 0}, {"yIndex", 1}, {"gate", kEmptyGate}}));
  // A grid without events is an answer, not an error, and its axes fall back to 0 to 1.
  EXPECT_EQ(none["max_count"], 0);
  EXPECT_EQ(none["displayed_events"], 0);
  EXPECT_EQ(none["x_min"], 0.0);
  EXPECT_EQ(none["y_max"], 1.0);
  const OrderedJson gated = answer_of("get_density_data", args({{"xIndex", 0}, {"yIndex", 1}, {"gate", kRangeGate}}));
  EXPECT_EQ(gated["displayed_events"], 6);
  // Data at or below 1 on a log axis: every count stays 0. "Log" is not "log".
  const OrderedJson log = answer_of(
      "get_density_data", args({{"xIndex", 2},
                                {"yIndex", 0},
                                {"xScale", "log"},
                                {"gate", Json::parse(R"({"type": "range", "param_index": 0, "min": 0, "max": 1})")}}));
  // The gate keeps events 0 and 1, whose C values are 0 and 0.5, so neither has a place on the log
  // axis.
  EXPECT_EQ(log["max_count"], 0);
  const OrderedJson linear = answer_of(
      "get_density_data", args({{"xIndex", 2},
                                {"yIndex", 0},
                                {"xScale", "Log"},
                                {"gate", Json::parse(R"({"type": "range", "param_index": 0, "min": 0, "max": 1})")}}));
  // An unknown scale name is not refused but treated as linear, so the same two events are counted
  // now.
  EXPECT_GT(linear["max_count"], 0);
  EXPECT_EQ(failure_of("get_density_data", args({{"xIndex", 3}, {"yIndex", 9}})), "X parameter index 3 out of range");
}

// ---- histogram ----

TEST_F(PlotCommands, HistogramBinsAndAxis) {
  const OrderedJson h = answer_of("get_histogram_data", args({{"parameterIndex", 0}}));
  EXPECT_THAT(keys(h), ElementsAre("name", "counts", "range", "axis", "population_events", "extent"));
  EXPECT_EQ(h["counts"].size(), 256u);
  // Without bounds in the request, the bins cover the display range itself.
  EXPECT_EQ(h["axis"], h["range"]);
  // The number of bins is held between 1 and 4096; a request for 0 gives a single bin with the ten
  // events.
  EXPECT_EQ(answer_of("get_histogram_data", args({{"parameterIndex", 0}, {"bins", 0}}))["counts"], (OrderedJson{10}));
  EXPECT_EQ(answer_of("get_histogram_data", args({{"parameterIndex", 0}, {"bins", 5000}}))["counts"].size(), 4096u);

  // Values outside the axis land in the first or the last bin.
  const OrderedJson axis = answer_of("get_histogram_data",
                                     args({{"parameterIndex", 0}, {"bins", 4}, {"axisMin", 2}, {"axisMax", 6}}));
  EXPECT_EQ(axis["axis"], (OrderedJson{{"min", 2.0}, {"max", 6.0}}));
  // Four bins over 2 to 6 are 1 wide. X = 0, 1, 2 fall in the first, 3 and 4 take one bin each,
  // and 5 to 9 go to the last, so the sum is still 10.
  EXPECT_EQ(axis["counts"], (OrderedJson{3, 1, 1, 5}));
  // One bound alone, equal bounds and reversed bounds give no usable axis, so they are ignored
  // without an error and the display range is used.
  for (const Json& bounds :
       {Json{{"axisMin", 2}}, Json{{"axisMin", 6}, {"axisMax", 6}}, Json{{"axisMin", 7}, {"axisMax", 6}}}) {
    Json a = args({{"parameterIndex", 0}});
    a.update(bounds);
    const OrderedJson ignored = answer_of("get_histogram_data", a);
    EXPECT_EQ(ignored["axis"], ignored["range"]) << bounds;
  }
  const OrderedJson with_inf = answer_of("get_histogram_data", args({{"parameterIndex", 2}, {"bins", 10}}));
  std::uint64_t binned = 0;
  for (const auto& c : with_inf["counts"]) binned += c.get<std::uint64_t>();
  // Infinity is not put in the last bin as a large finite value would be: nine values are binned,
  // while the population still counts ten.
  EXPECT_EQ(binned, 9u);
  EXPECT_EQ(with_inf["population_events"], 10);
  const OrderedJson log = answer_of("get_histogram_data",
                                    args({{"parameterIndex", 2}, {"bins", 10}, {"scale", "log"}}));
  // The log histogram gathers such values in its first bin, whereas the density grid above leaves
  // them out.
  EXPECT_EQ(log["counts"][0], 3) << "0, 0.5 and 1 sit at or below 1";
}

TEST_F(PlotCommands, HistogramOfAConstantPopulation) {
  const std::string five = testing::write_fcs(dir, "five.fcs", {"V"}, std::vector<double>(20, 5.0));
  const OrderedJson h = answer_of("get_histogram_data", Json{{"path", five}, {"parameterIndex", 0}});
  // Equal values have no span, so the range is widened by half a unit on both sides, which avoids
  // bins of zero width.
  EXPECT_EQ(h["range"], (OrderedJson{{"min", 4.5}, {"max", 5.5}}));
  // The value 5 lies halfway from 4.5 to 5.5, and 0.5 * 256 = 128 is the bin that takes all twenty
  // events.
  EXPECT_EQ(h["counts"][128], 20);
  const OrderedJson none = answer_of("get_histogram_data", args({{"parameterIndex", 0}, {"gate", kEmptyGate}}));
  EXPECT_EQ(none["population_events"], 0);
  EXPECT_EQ(none["axis"], (OrderedJson{{"min", 0.0}, {"max", 1.0}}));
}

TEST_F(PlotCommands, HistogramCompensatesOnlyWithBothSpilloverLists) {
  const OrderedJson plain = answer_of("get_histogram_data", args({{"parameterIndex", 1}}));
  // Channel names without values leave the data uncompensated and raise no error.
  EXPECT_EQ(answer_of("get_histogram_data", args({{"parameterIndex", 1}, {"spilloverChannels", {"X", "Y"}}})), plain);
  const OrderedJson compensated = answer_of(
      "get_histogram_data",
      args({{"parameterIndex", 1}, {"spilloverChannels", {"X", "Y"}}, {"spilloverValues", {1, 10, 0, 1}}}));
  // Read row by row, the matrix says that X spills ten times its value into Y, so compensation
  // subtracts 10 X. The finite results are all 0, and a constant 0 gets the half unit on both
  // sides.
  EXPECT_EQ(compensated["range"], (OrderedJson{{"min", -0.5}, {"max", 0.5}})) << "Y - 10 X is 0 for every event";
  // Three channels need 3 * 3 = 9 values; one was sent.
  EXPECT_EQ(failure_of("get_histogram_data",
                       args({{"parameterIndex", 1}, {"spilloverChannels", {"X", "Y", "C"}}, {"spilloverValues", {1}}})),
            "Invalid spillover matrix: expected 9 values for 3 channels");
  EXPECT_EQ(failure_of("get_histogram_data", args({{"parameterIndex", 3}})), "Parameter index 3 out of range");
}

// ---- parameter data ----

TEST_F(PlotCommands, ParameterDataShowsASubsampleOfTheWholeRange) {
  OrderedJson p = answer_of("get_parameter_data", args({{"parameterIndex", 0}, {"maxEvents", 3}}));
  EXPECT_NEAR(p["range"]["min"].get<double>(), -0.18, 1e-12) << "the range covers all ten values";
  EXPECT_NEAR(p["range"]["max"].get<double>(), 9.18, 1e-12);
  // The range is checked above with a tolerance, so it is blanked here to let the rest be compared
  // exactly.
  p["range"] = nullptr;
  // The statistics describe the three values shown: (0 + 3 + 6) / 3 = 3 and a maximum of 6,
  // although the file goes up to 9.
  EXPECT_EQ(
      p, OrderedJson::parse(R"({"name": "X", "values": [0.0, 3.0, 6.0], "stats": {"min": 0.0, "max": 6.0, "mean": 3.0},
                                      "range": null, "population_events": 10})"));
  for (const Json& none : {Json(nullptr), Json(0), Json(10)}) {
    EXPECT_EQ(answer_of("get_parameter_data", args({{"parameterIndex", 0}, {"maxEvents", none}}))["values"].size(),
              10u);
  }
  const OrderedJson nan = answer_of("get_parameter_data", args({{"parameterIndex", 1}}));
  EXPECT_TRUE(nan["values"][4].is_null());
  // NaN is passed over for the minimum and maximum but carries into the mean, which is why that
  // one is null.
  EXPECT_EQ(nan["stats"]["min"], 0.0);
  EXPECT_EQ(nan["stats"]["max"], 90.0);
  EXPECT_TRUE(nan["stats"]["mean"].is_null());
  const OrderedJson inf = answer_of("get_parameter_data", args({{"parameterIndex", 2}}));
  // Infinity takes part in both the maximum and the mean, so both are written as null.
  EXPECT_TRUE(inf["stats"]["max"].is_null());
  EXPECT_TRUE(inf["stats"]["mean"].is_null());
  EXPECT_EQ(failure_of("get_parameter_data", args({{"parameterIndex", 3}})), "Parameter index 3 out of range");
}

TEST_F(PlotCommands, GatedParameterData) {
  // With no values the minimum and maximum are null, but the mean is 0.0, so a reader must look at
  // population_events before trusting it.
  const OrderedJson none = answer_of("get_gated_parameter_data", args({{"parameterIndex", 0}, {"gate", kEmptyGate}}));
  EXPECT_EQ(none, OrderedJson::parse(R"({"name": "X", "values": [], "stats": {"min": null, "max": null, "mean": 0.0},
                                         "range": {"min": 0.0, "max": 1.0}, "population_events": 0})"));
  const OrderedJson gated = answer_of("get_gated_parameter_data",
                                      args({{"parameterIndex", 0}, {"gate", kRangeGate}, {"maxEvents", 2}}));
  // Six values are 2 to 7, and two evenly spaced ones sit at positions 0 and 3. Event 4 is kept
  // here, since Y plays no part.
  EXPECT_EQ(gated["values"], (OrderedJson{2., 5.}));
  EXPECT_EQ(gated["population_events"], 6);
  // For this command the gate key has to be present; leaving it out is a decoding error.
  EXPECT_THAT(failure_of("get_gated_parameter_data", args({{"parameterIndex", 0}})),
              HasSubstr("missing required key gate"));
  const OrderedJson compensated = answer_of("get_gated_parameter_data", args({{"parameterIndex", 1},
                                                                              {"gate", kRangeGate},
                                                                              {"spilloverChannels", {"X", "Y"}},
                                                                              {"spilloverValues", {1, 10, 0, 1}}}));
  // Uncompensated, Y would reach 70 at event 7. The NaN of event 4 does not hide the maximum.
  EXPECT_EQ(compensated["stats"]["max"], 0.0);
}

}  // namespace
}  // namespace morvantix::app
