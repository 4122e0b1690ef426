// Compensated scatter, density and parameter data through the dispatcher.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/data/compensated_cache.hpp"
#include "app/data/dataset_cache.hpp"
#include "app/data/label_binding.hpp"
#include "app/data/label_store.hpp"
#include "app/tests/command_runner.hpp"
#include "test_support/fcs_writer.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::app {
namespace {

namespace fs = std::filesystem;
using testing::answer_of;
using testing::failure_of;
using ::testing::HasSubstr;
using testing::parse;
using testing::rectangle_gate;

// Ten events of A = 10 (i + 1), B = 100 + i, C = i. With the spillover [[1, 0.5], [0, 1]] over
// A and B, compensated B is B - 0.5 A = 95 - 4 i and A stays as it is.
class CompensatedPlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<double> events;
    // FcsWriter takes one flat list, event after event, so each pass appends one value per channel
    // in the order A, B, C.
    for (int i = 0; i < 10; ++i) events.insert(events.end(), {10.0 * (i + 1), 100.0 + i, double(i)});
    // Data type 'D' stores doubles, so the comparisons with whole numbers below need no tolerance.
    path_ = morvantix::testing::FcsWriter({"A", "B", "C"}, events).data_type('D').write(dir_, "ten.fcs").string();
  }

  // Builds a request for A against B with the matrix of the fixture's comment; the values run row
  // by row, so 0.5 is what A spills into B. The extra keys are merged last and therefore replace
  // defaults such as xIndex.
  Json args(Json extra = Json::object(), std::vector<std::string> channels = {"A", "B"},
            std::vector<double> values = {1, 0.5, 0, 1}) const {
    Json out = {
        {"path", path_}, {"xIndex", 0}, {"yIndex", 1}, {"spilloverChannels", channels}, {"spilloverValues", values}};
    // An extra written as {} arrives as JSON null rather than an empty object, and update() throws
    // on null, so it is passed over here.
    if (extra.is_object()) out.update(extra);
    return out;
  }

  static std::vector<double> doubles(const OrderedJson& list) { return list.get<std::vector<double>>(); }

  morvantix::testing::TempDir dir_;
  std::string path_;
};

TEST_F(CompensatedPlotTest, ScatterShowsCompensatedValues) {
  const auto data = answer_of("get_compensated_scatter_data", args());
  std::vector<std::string> keys;
  for (const auto& [key, value] : data.items()) keys.push_back(key);
  // The answer is an ordered JSON object, so this pins the order of the keys as well as their
  // names. There is no label_codes key when the request names no label set.
  EXPECT_THAT(keys, ::testing::ElementsAre("x_name", "y_name", "x_values", "y_values", "total_events",
                                           "population_events", "displayed_events", "omitted_nonfinite", "x_range",
                                           "y_range", "x_extent", "y_extent"));
  EXPECT_EQ(data["x_name"], "A");
  EXPECT_EQ(data["y_name"], "B");
  EXPECT_THAT(doubles(data["x_values"]), ::testing::ElementsAre(10, 20, 30, 40, 50, 60, 70, 80, 90, 100));
  // The first event gives 100 - 0.5 * 10 = 95 and the last 109 - 0.5 * 100 = 59.
  EXPECT_THAT(doubles(data["y_values"]), ::testing::ElementsAre(95, 91, 87, 83, 79, 75, 71, 67, 63, 59));
  EXPECT_EQ(data["total_events"], 10);
  EXPECT_EQ(data["population_events"], 10);
  EXPECT_EQ(data["displayed_events"], 10);
  EXPECT_EQ(data["omitted_nonfinite"], 0);

  // Thinning keeps positions floor(i * k / m).
  const auto thinned = answer_of("get_compensated_scatter_data", args({{"maxEvents", 3}}));
  // With k = 10 events and m = 3 points the positions are 0, 3 and 6, whose A values are 10, 40
  // and 70.
  EXPECT_THAT(doubles(thinned["x_values"]), ::testing::ElementsAre(10, 40, 70));
  EXPECT_EQ(thinned["displayed_events"], 3);
  // The axis range comes from the whole population. The three points kept reach only 70 while A
  // goes up to 100, so a range taken after thinning would differ.
  EXPECT_EQ(thinned["x_range"], data["x_range"]);
  // A limit of 0 means no limit, and limits equal to or above the event count leave the ten events
  // as they are.
  for (int limit : {0, 10, 11}) {
    EXPECT_EQ(answer_of("get_compensated_scatter_data", args({{"maxEvents", limit}}))["displayed_events"], 10);
  }

  // A matrix of no channels compensates nothing.
  const Json plain = {{"path", path_}, {"xIndex", 0}, {"yIndex", 1}};
  // Both lists are empty here, and the whole answer, keys and ranges included, must equal that of
  // the plain command.
  EXPECT_EQ(answer_of("get_compensated_scatter_data", args({}, {}, {})), answer_of("get_gated_scatter_data", plain));
}

TEST_F(CompensatedPlotTest, ScatterGatesTheCompensatedValues) {
  // The gate spans 0 to 1000 on A and 80 to 1000 on B. Compensated B passes with 95, 91, 87 and 83
  // and fails from 79 on.
  const Json gate = rectangle_gate(0, 1, 0, 1000, 80, 1000);
  const auto data = answer_of("get_compensated_scatter_data", args({{"gate", gate}}));
  EXPECT_THAT(doubles(data["y_values"]), ::testing::ElementsAre(95, 91, 87, 83));
  EXPECT_EQ(data["population_events"], 4);
  // The same gate on the stored values keeps all ten events, since stored B runs from 100 to 109.
  // The two counts differ only if the gate is applied after compensation.
  EXPECT_EQ(answer_of("get_gated_scatter_data",
                      {{"path", path_}, {"xIndex", 0}, {"yIndex", 1}, {"gate", gate}})["population_events"],
            10);

  // The smallest A is 10, so a gate ending at 1 on A selects nothing. An empty population is a
  // normal answer, with empty arrays and zero counts.
  const auto none = answer_of("get_compensated_scatter_data", args({{"gate", rectangle_gate(0, 1, 0, 1, 0, 1)}}));
  EXPECT_EQ(none["x_values"], OrderedJson::array());
  EXPECT_EQ(none["population_events"], 0);
  EXPECT_EQ(none["displayed_events"], 0);
  EXPECT_EQ(none["omitted_nonfinite"], 0);
  // With no events to measure, the range falls back to 0 to 1. Comparing the dumped text also pins
  // the bounds as floating-point numbers.
  EXPECT_EQ(none["x_range"].dump(), R"({"min":0.0,"max":1.0})");
  EXPECT_EQ(none["y_range"].dump(), R"({"min":0.0,"max":1.0})");
}

// C is no channel of the matrix: a scatter of C compensates nothing, unless its gate reads a
// compensated channel.
TEST_F(CompensatedPlotTest, ScatterOfChannelsOffTheMatrixCompensatesOnlyForItsGate) {
  // Counts this file's entries in the compensated cache. The cache is reached through a global
  // accessor, so entries of other tests may be there too; the prefix of path and separator leaves
  // them out.
  const auto cached = [this] {
    const auto keys = compensated_cache::store().keys();
    std::size_t n = 0;
    for (const auto& key : *keys) n += key.starts_with(path_ + "|");
    return n;
  };
  const Json plain = {{"path", path_}, {"xIndex", 2}, {"yIndex", 2}, {"maxEvents", 4}};
  EXPECT_EQ(answer_of("get_compensated_scatter_data", args({{"xIndex", 2}, {"yIndex", 2}, {"maxEvents", 4}})),
            answer_of("get_gated_scatter_data", plain));
  // This must be checked before the gated request below, which does add an entry. Zero shows that
  // the answer came without the events being compensated.
  EXPECT_EQ(cached(), 0u);

  // Compensated B is at least 80 for the first four events only; the stored B for all ten.
  const auto gated = answer_of("get_compensated_scatter_data",
                               args({{"xIndex", 2}, {"gate", rectangle_gate(0, 1, 0, 1000, 80, 1000)}}));
  // The x axis is C, which equals the event number, so the values name the events that passed the
  // gate: 0 to 3.
  EXPECT_THAT(doubles(gated["x_values"]), ::testing::ElementsAre(0, 1, 2, 3));
  // B is read here both by the gate and by the y axis, which args() leaves at index 1. The request
  // leaves a single entry for the file.
  EXPECT_EQ(cached(), 1u);
}

TEST_F(CompensatedPlotTest, ScatterDropsNonFinitePairsAndCarriesLabelCodes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Four events of A and B, the second with NaN in A. The matrix below is the identity, so the
  // finite values come out unchanged.
  std::vector<double> events = {1, 10, nan, 20, 3, 30, 4, 40};
  const auto path = morvantix::testing::FcsWriter({"A", "B"}, events).data_type('D').write(dir_, "nan.fcs").string();
  // The label set is stored with a fingerprint of the file it belongs to, so the file has to be
  // opened before the labels can be inserted.
  auto file = dataset_cache::get_or_open(path);
  ASSERT_TRUE(file);
  ASSERT_TRUE(label_store::insert("compensated-plot-labels", LabelSet{{7, 8, 9}, {"p", "q"}, "test"},
                                  SourceFile{path, label_binding_fingerprint(**file)}));

  Json request = {{"path", path},
                  {"xIndex", 0},
                  {"yIndex", 1},
                  {"spilloverChannels", {"A", "B"}},
                  {"spilloverValues", {1, 0, 0, 1}},
                  {"labelSetId", "compensated-plot-labels"}};
  const auto data = answer_of("get_compensated_scatter_data", request);
  // The population still counts the NaN event; it is missing only from the points and is reported
  // in omitted_nonfinite.
  EXPECT_EQ(data["population_events"], 4);
  EXPECT_EQ(data["omitted_nonfinite"], 1);
  EXPECT_THAT(doubles(data["x_values"]), ::testing::ElementsAre(1, 3, 4));
  // Codes follow the points that remain. The second event takes its code 8 with it, and the fourth
  // has no code in the three-entry set, so it gets 4294967295, the largest 32-bit unsigned value.
  EXPECT_EQ(data["label_codes"], OrderedJson::array({7, 9, 4294967295u}));

  request["labelSetId"] = "not-loaded";
  EXPECT_EQ(failure_of("get_compensated_scatter_data", request),
            "Label set 'not-loaded' is not loaded, so these points cannot be coloured by it. Re-import the labels for "
            "this file.");
}

TEST_F(CompensatedPlotTest, ScatterRefusalsComeInTheirOrder) {
  const std::string absent = (dir_.path() / "absent.fcs").string();
  // This request is wrong in two ways: the file does not exist, and three channels come with 8
  // values instead of 9. The failure to open the file must win.
  Json bad_file = args({}, {"A", "B", "C"}, std::vector<double>(8, 0));
  bad_file["path"] = absent;
  struct Case {
    Json args;
    std::string message;
  };
  // Most cases carry a later fault besides the one expected, which fixes the order: file, number
  // of values, inversion, channel names, x index, y index. In {1, 0.5, 1, 0.5} the rows are equal,
  // so the determinant is 0. With both Z and Y unknown, the first in the list is named.
  const Case cases[] = {
      {bad_file, failure_of("get_spillover_matrix", {{"path", absent}})},
      {args({{"xIndex", 99}}, {"A", "B", "C"}, std::vector<double>(8, 0)),
       "Invalid spillover matrix: expected 9 values for 3 channels"},
      {args({{"xIndex", 99}}, {"A", "B"}, {1, 0.5, 1, 0.5}),
       "Failed to create compensation matrix: Matrix is singular and cannot be inverted"},
      {args({{"xIndex", 99}}, {"A", "Z", "Y"}, {1, 0, 0, 0, 1, 0, 0, 0, 1}), "Channel 'Z' not found in FCS file"},
      // Also where the axes need no compensation.
      {args({{"xIndex", 2}, {"yIndex", 2}}, {"A", "B"}, {1, 0.5, 1, 0.5}),
       "Failed to create compensation matrix: Matrix is singular and cannot be inverted"},
      {args({{"xIndex", 2}, {"yIndex", 2}}, {"A", "Z"}, {1, 0, 0, 1}), "Channel 'Z' not found in FCS file"},
      {args({{"xIndex", 3}, {"yIndex", 5}}), "X parameter index 3 out of range"},
      {args({{"yIndex", 3}}), "Y parameter index 3 out of range"},
  };
  // The request is printed on a mismatch, since several cases share the same message.
  for (const auto& c : cases) EXPECT_EQ(failure_of("get_compensated_scatter_data", c.args), c.message) << c.args;

  Json missing = args();
  missing.erase("spilloverValues");
  EXPECT_EQ(failure_of("get_compensated_scatter_data", missing),
            "invalid args `spilloverValues` for command `get_compensated_scatter_data`: command "
            "get_compensated_scatter_data missing required key spilloverValues");
}

TEST_F(CompensatedPlotTest, DensityBinsCompensatedValuesFromTheCache) {
  const Json density = {{"path", path_}, {"xIndex", 0}, {"yIndex", 2}, {"xBins", 64}, {"yBins", 64}, {"xScale", "log"}};
  // With an identity matrix, or none, the compensated density is the plain one.
  Json identity = args({{"yIndex", 2}, {"xBins", 64}, {"yBins", 64}, {"xScale", "log"}}, {"A", "B"}, {1, 0, 0, 1});
  // Whole answers are compared, so the bins, ranges and counts must agree and not just the number
  // of events.
  EXPECT_EQ(answer_of("get_compensated_density_data", identity), answer_of("get_density_data", density));
  identity["spilloverChannels"] = Json::array();
  identity["spilloverValues"] = Json::array();
  EXPECT_EQ(answer_of("get_compensated_density_data", identity), answer_of("get_density_data", density));

  const Json gate = rectangle_gate(0, 1, 0, 1000, 80, 1000);
  // The gate is the one of the scatter test, so four compensated events pass here and ten stored
  // ones below.
  EXPECT_EQ(answer_of("get_compensated_density_data", args({{"gate", gate}}))["displayed_events"], 4);
  EXPECT_EQ(answer_of("get_density_data",
                      {{"path", path_}, {"xIndex", 0}, {"yIndex", 1}, {"gate", gate}})["displayed_events"],
            10);

  // The compensated events are computed once and kept.
  const SpilloverInput input{{"A", "B"}, {1, 0.5, 0, 1}};
  // The key is built from the path and the matrix, so this finds the entry left by the gated
  // request above. It is held while the command runs again, to be compared with what the cache
  // returns afterwards.
  const auto kept = compensated_cache::lookup(compensated_cache::cache_key(path_, input));
  ASSERT_TRUE(kept && *kept);
  answer_of("get_compensated_density_data", args());
  EXPECT_EQ(**compensated_cache::lookup(compensated_cache::cache_key(path_, input)), **kept);

  // The x index 99 is wrong as well, yet the number of values is reported first, as in the scatter
  // command.
  EXPECT_EQ(failure_of("get_compensated_density_data", args({{"xIndex", 99}}, {"A", "B", "C"}, std::vector<double>(8))),
            "Invalid spillover matrix: expected 9 values for 3 channels");
  // The file has channels 0 to 2, so 3 is the first index out of range.
  EXPECT_EQ(failure_of("get_compensated_density_data", args({{"xIndex", 3}})), "X parameter index 3 out of range");
  EXPECT_EQ(failure_of("get_compensated_density_data", args({{"yIndex", 3}})), "Y parameter index 3 out of range");
  Json missing = args();
  missing.erase("spilloverChannels");
  EXPECT_THAT(failure_of("get_compensated_density_data", missing),
              HasSubstr("command get_compensated_density_data missing required key spilloverChannels"));
}

TEST_F(CompensatedPlotTest, ParameterDataOfOneCompensatedColumn) {
  // Counterpart of args() for a single column: parameterIndex takes the place of the two axes, and
  // a null extra is again passed over.
  auto request = [&](std::size_t index, Json extra = Json::object(), std::vector<std::string> channels = {"A", "B"},
                     std::vector<double> values = {1, 0.5, 0, 1}) {
    Json out = {
        {"path", path_}, {"parameterIndex", index}, {"spilloverChannels", channels}, {"spilloverValues", values}};
    if (extra.is_object()) out.update(extra);
    return out;
  };
  const auto b = answer_of("get_compensated_parameter_data", request(1));
  EXPECT_EQ(b["name"], "B");
  EXPECT_THAT(doubles(b["values"]), ::testing::ElementsAre(95, 91, 87, 83, 79, 75, 71, 67, 63, 59));
  // The mean of 95 - 4 i over i = 0 to 9 is 95 - 4 * 4.5 = 77.
  EXPECT_EQ(b["stats"].dump(), R"({"min":59.0,"max":95.0,"mean":77.0})");
  EXPECT_EQ(b["population_events"], 10);
  // C is not in the matrix, so its column must come back exactly as the plain command gives it.
  EXPECT_EQ(answer_of("get_compensated_parameter_data", request(2)),
            answer_of("get_parameter_data", {{"path", path_}, {"parameterIndex", 2}}));
  EXPECT_EQ(answer_of("get_compensated_parameter_data", request(1, {{"maxEvents", 4}}, {}, {})),
            answer_of("get_parameter_data", {{"path", path_}, {"parameterIndex", 1}, {"maxEvents", 4}}));

  const std::string absent = (dir_.path() / "absent.fcs").string();
  // Wrong in three ways: an absent file, an index of 9 and three values for two channels. The file
  // is reported first, and with a good path the number of values comes before the index.
  Json bad_file = request(9, {}, {"A", "B"}, {1, 0, 1});
  bad_file["path"] = absent;
  EXPECT_EQ(failure_of("get_compensated_parameter_data", bad_file),
            failure_of("get_spillover_matrix", {{"path", absent}}));
  EXPECT_EQ(failure_of("get_compensated_parameter_data", request(9, {}, {"A", "B"}, {1, 0, 1})),
            "Invalid spillover matrix: expected 4 values for 2 channels");
  // The index is checked before anything is compensated.
  EXPECT_EQ(failure_of("get_compensated_parameter_data", request(3, {}, {"A", "Z"})), "Parameter index 3 out of range");
  // With a valid index the check goes on to the channel names and reaches the unknown Z, although
  // column A itself was asked for.
  EXPECT_EQ(failure_of("get_compensated_parameter_data", request(0, {}, {"A", "Z"})),
            "Channel 'Z' not found in FCS file");
}

TEST(CompensatedParameterData, ThinsForDisplayButCountsEveryEvent) {
  morvantix::testing::TempDir dir;
  std::vector<double> events;
  for (int i = 0; i < 10000; ++i) events.insert(events.end(), {double(i), 1000.0 - i});
  const auto path = morvantix::testing::FcsWriter({"A", "B"}, events).data_type('D').write(dir, "many.fcs").string();
  // B spills half of itself into A, so compensated A is A - 0.5 B = 1.5 i - 500.
  Json request = {
      {"path", path}, {"parameterIndex", 0}, {"spilloverChannels", {"A", "B"}}, {"spilloverValues", {1, 0, 0.5, 1}}};
  const auto all = answer_of("get_compensated_parameter_data", request);
  request["maxEvents"] = 1000;
  const auto thinned = answer_of("get_compensated_parameter_data", request);
  const auto values = thinned["values"].get<std::vector<double>>();
  ASSERT_EQ(values.size(), 1000u);
  // Thinning 10000 events to 1000 keeps every tenth, so point k is event 10 k with the value 1.5 *
  // 10 k - 500. These values are exact in a double, which allows a comparison without tolerance.
  for (std::size_t k = 0; k < values.size(); ++k) ASSERT_EQ(values[k], 15.0 * double(k) - 500) << k;
  EXPECT_EQ(thinned["population_events"], 10000);
  // The last point shown is 15 * 999 - 500 = 14485, while the column ends at 1.5 * 9999 - 500 =
  // 14498.5. Equal ranges show that thinning does not shrink the axis.
  EXPECT_EQ(thinned["range"], all["range"]);
  EXPECT_EQ(all["values"].size(), 10000u);
  // Repeating the request must give the same answer, whether or not the compensated events were
  // kept from before.
  EXPECT_EQ(answer_of("get_compensated_parameter_data", request), thinned);
}

}  // namespace
}  // namespace morvantix::app
