/*
 * The tests call three commands by name with JSON arguments, through answer_of for the answer and
 * failure_of for the error text, and check answers down to their key order. The correlation and
 * proliferation fixtures each write one FCS file before their first test; its path sits in a
 * static member that the tests share, and a static helper puts it into the arguments. The
 * dose-response tests carry their data in the arguments and need no file. The sampling and
 * correlation functions behind the matrix are also called directly, where an undefined coefficient
 * is NaN instead of the JSON null.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "app/analysis/correlation.hpp"
#include "app/tests/command_runner.hpp"
#include "core/tests/analysis/reference_tables.hpp"

namespace morvantix::app {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace testing;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// ---- get_correlation_matrix ----

TEST(SampleDistinctIndices, GivesTheSameAscendingDistinctPositionsForTheSameSizes) {
  EXPECT_EQ(sample_distinct_indices(5, 5), (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
  // The second number is a limit: asking for 100 positions out of 5 yields all five instead of
  // failing.
  EXPECT_EQ(sample_distinct_indices(5, 100), (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(sample_distinct_indices(0, 10).empty());
  EXPECT_TRUE(sample_distinct_indices(100, 0).empty());
  // 99'999 out of 100'000 leaves out a single position, the dense end of the sampling; 1 is the
  // sparse end.
  for (std::uint64_t k : {1, 10, 9'999, 99'999}) {
    SCOPED_TRACE(k);
    const auto sample = sample_distinct_indices(100'000, k);
    // This has to stop the test on a mismatch, because back() on an empty sample would be
    // undefined behaviour.
    ASSERT_EQ(sample.size(), k);
    EXPECT_TRUE(std::is_sorted(sample.begin(), sample.end()));
    // is_sorted accepts equal neighbours, so duplicates show up only as a set smaller than k.
    EXPECT_EQ(std::set<std::uint64_t>(sample.begin(), sample.end()).size(), k);
    // In ascending order the last position is the largest, so this one check bounds them all.
    EXPECT_LT(sample.back(), 100'000u);
    EXPECT_EQ(sample, sample_distinct_indices(100'000, k));
  }
}

// 50,000 events: a rising parameter, its mirror, a constant, and the rising one with gaps.
class CorrelationFile : public ::testing::Test {
 protected:
  // Runs once for the suite, so the 200,000 values are written a single time. The folder must
  // outlive every test that reads path_, hence the pointer that is deleted only in
  // TearDownTestSuite.
  static void SetUpTestSuite() {
    dir_ = new morvantix::testing::TempDir;
    std::vector<double> events;
    for (int i = 0; i < 50'000; ++i) {
      const double x = i + 1;
      // One event is one row in the order of the names below: i = 0 gives 1, 1, 5, NaN and i = 1
      // gives 2, -1, 5, 4. Every seventh event, starting with the first, lacks its "gaps" value.
      events.insert(events.end(), {x, 3 - 2 * x, 5.0, i % 7 == 0 ? kNaN : x * x});
    }
    path_ = write_fcs(*dir_, "correlation.fcs", {"up", "down", "flat", "gaps"}, events);
  }
  static void TearDownTestSuite() { delete dir_; }

  // The arguments are taken by value, so adding the path leaves the caller's object alone; a
  // "path" given by the caller is overwritten.
  static OrderedJson matrix(Json args) {
    args["path"] = path_;
    return answer_of("get_correlation_matrix", args);
  }
  // The values are one flat array, row after row: with size 5, cell (1, 3) is values[8]. Undefined
  // cells hold null and not a number, so the tests look at those in "values" directly.
  static double cell(const OrderedJson& m, std::size_t i, std::size_t j) {
    return m["values"][i * m["size"].get<std::size_t>() + j].get<double>();
  }

  static morvantix::testing::TempDir* dir_;
  static std::string path_;
};
morvantix::testing::TempDir* CorrelationFile::dir_ = nullptr;
std::string CorrelationFile::path_;

TEST_F(CorrelationFile, SamplesTheParametersAndCorrelatesEveryPair) {
  // Parameter 0 is asked for twice. Duplicates keep a row and column of their own, which gives 5 x
  // 5 = 25 values.
  const OrderedJson m = matrix(Json{{"parameterIndices", {0, 1, 2, 3, 0}}});
  EXPECT_THAT(keys(m), ElementsAre("param_names", "param_indices", "values", "size", "method", "n_events",
                                   "population_events", "total_events"));
  EXPECT_EQ(m["param_names"], Json({"up", "down", "flat", "gaps", "up"}));
  EXPECT_EQ(m["param_indices"], Json({0, 1, 2, 3, 0}));
  EXPECT_EQ(m["size"], 5);
  EXPECT_EQ(m["values"].size(), 25);
  // No method and no maxEvents were given, so this and the next line pin the defaults: Spearman on
  // 10,000 sampled events.
  EXPECT_EQ(m["method"], "spearman");
  EXPECT_EQ(m["n_events"], 10'000);
  EXPECT_EQ(m["population_events"], 50'000);
  EXPECT_EQ(m["total_events"], 50'000);
  // 3 - 2x reverses the order of x without ties, so the ranks mirror each other and the
  // coefficient is exactly -1.
  EXPECT_EQ(cell(m, 0, 1), -1.0);
  EXPECT_EQ(cell(m, 0, 3), 1.0);  // the gaps are left out of this pair only
  EXPECT_EQ(cell(m, 0, 4), 1.0);
  for (std::size_t i = 0; i < 5; ++i) {
    // "flat" has no spread, so its whole row and column are undefined, the diagonal cell included.
    EXPECT_TRUE(m["values"][i * 5 + 2].is_null());
    EXPECT_TRUE(m["values"][2 * 5 + i].is_null());
    if (i != 2) EXPECT_EQ(cell(m, i, i), 1.0);
    // Symmetry is compared as JSON, so two null cells count as equal.
    for (std::size_t j = 0; j < 5; ++j) EXPECT_EQ(m["values"][i * 5 + j], m["values"][j * 5 + i]);
  }
  EXPECT_EQ(matrix(Json{{"parameterIndices", {0, 1, 2, 3, 0}}}), m);  // the same sample every time

  // The method name is accepted in capitals and answered in lower case.
  const OrderedJson pearson = matrix(Json{{"parameterIndices", {0, 1, 3}}, {"method", "PEARSON"}});
  EXPECT_EQ(pearson["method"], "pearson");
  // Rounding can carry a computed coefficient slightly past -1; the hard bound forbids that, while
  // the next line allows a small error on the other side.
  EXPECT_GE(cell(pearson, 0, 1), -1.0);
  EXPECT_NEAR(cell(pearson, 0, 1), -1.0, 1e-12);
  // For evenly spread x the coefficient against its square is about 0.968: high, yet clearly below
  // the limit.
  EXPECT_LT(cell(pearson, 0, 2), 0.99);  // x against x^2 is not linear
  // An unknown, empty or null method falls back to Spearman and is not refused.
  for (const Json method : {Json("pearsons"), Json(""), Json()}) {
    EXPECT_EQ(matrix(Json{{"parameterIndices", {0}}, {"method", method}})["method"], "spearman");
  }
}

TEST_F(CorrelationFile, SampleSizesPopulationsAndScales) {
  OrderedJson m = matrix(Json{{"parameterIndices", {0, 1}}, {"maxEvents", 100'000}});
  EXPECT_EQ(m["n_events"], 50'000);
  // Zero is a valid limit. The matrix keeps its 2 x 2 shape, and with no events even the diagonal
  // is null.
  m = matrix(Json{{"parameterIndices", {0, 1}}, {"maxEvents", 0}});
  EXPECT_EQ(m["n_events"], 0);
  EXPECT_EQ(m["values"], Json({nullptr, nullptr, nullptr, nullptr}));
  m = matrix(Json{{"parameterIndices", Json::array()}});
  EXPECT_EQ(m["values"], Json::array());
  EXPECT_EQ(m["size"], 0);
  // With no parameters the population is reported as 0, although the file holds 50,000 events.
  EXPECT_EQ(m["population_events"], 0);
  EXPECT_EQ(m["n_events"], 0);
  // "up" counts 1, 2, 3 and so on, so the interval 0 to 100 holds exactly 100 events, its upper
  // bound included.
  m = matrix(Json{{"parameterIndices", {0, 1}}, {"population", range_gate(0, 0, 100)}});
  EXPECT_EQ(m["population_events"], 100);
  EXPECT_EQ(m["n_events"], 100);
  // "up" starts at 1, so no event falls in this interval. An empty population is answered with
  // null cells, not with an error.
  m = matrix(Json{{"parameterIndices", {0, 1}}, {"population", range_gate(0, -5, -1)}});
  EXPECT_EQ(m["population_events"], 0);
  EXPECT_TRUE(m["values"][0].is_null());

  // Only the first of two parameters is put on the log scale: values up to 1 become ties there.
  const Json pair = {0, 0};
  // Scale names are case-sensitive, unlike the method: "Log" changes nothing, and the parameter
  // still correlates perfectly with itself.
  EXPECT_EQ(cell(matrix(Json{{"parameterIndices", pair}, {"method", "pearson"}, {"scales", {"Log"}}}), 0, 1), 1.0);
  // Here the logarithm of x meets plain x, which gives about 0.87 for evenly spread values.
  EXPECT_LT(cell(matrix(Json{{"parameterIndices", pair}, {"method", "pearson"}, {"scales", {"log"}}}), 0, 1), 0.99);
  // Spearman sees ranks alone and both scales are rising, so the result stays 1. The third scale
  // has no parameter to go with and is ignored.
  EXPECT_EQ(cell(matrix(Json{{"parameterIndices", pair}, {"scales", {"log", "asinh", "extra"}}}), 0, 1), 1.0);
}

TEST_F(CorrelationFile, Refusals) {
  // The file does not exist either, yet the matrix is what gets reported: its size is checked
  // before the file is opened. Two channels need 2 x 2 = 4 values and three are given.
  EXPECT_EQ(failure_of("get_correlation_matrix", Json{{"path", "/no/such.fcs"},
                                                      {"parameterIndices", {0}},
                                                      {"spilloverChannels", {"up", "down"}},
                                                      {"spilloverValues", {1, 0, 1}}}),
            "Invalid spillover matrix: expected 4 values for 2 channels");
  EXPECT_EQ(failure_of("get_correlation_matrix", Json{{"path", path_}, {"parameterIndices", {0, 4}}}),
            "Parameter index 4 out of range (this file has 4 parameters, 0-3)");
  // A fractional count is refused while the arguments are read; it is not rounded.
  EXPECT_THAT(
      failure_of("get_correlation_matrix", Json{{"path", path_}, {"parameterIndices", {0}}, {"maxEvents", 1.5}}),
      HasSubstr("invalid args `maxEvents` for command `get_correlation_matrix`"));
  EXPECT_EQ(failure_of("get_correlation_matrix", Json{{"path", path_}}),
            "invalid args `parameterIndices` for command `get_correlation_matrix`: command get_correlation_matrix "
            "missing required key parameterIndices");
}

TEST(CorrelationCells, PearsonDeletesIncompletePairsAndRefusesConstantSides) {
  EXPECT_TRUE(std::isnan(pearson_correlation(std::vector<double>{1}, std::vector<double>{2})));
  EXPECT_TRUE(std::isnan(pearson_correlation(std::vector<double>{1, 2, 3}, std::vector<double>{4, 4, 4})));
  // The pair (NaN, 100) is dropped as a whole. The rest, (1, 2), (3, 6) and (4, 8), lies on y =
  // 2x, so the outlying 100 must leave no trace.
  EXPECT_EQ(pearson_correlation(std::vector<double>{1, kNaN, 3, 4}, std::vector<double>{2, 100, 6, 8}), 1.0);
  // Incomplete pairs must go before ranking. The four left are (1, 5), (2, 3), (4, 2) and (5, 1),
  // with ranks 1 to 4 against 4 to 1, so -1. Ranking the full columns first would leave 5, 3, 2, 1
  // on the second side and give about -0.983.
  const std::vector<std::vector<double>> columns = {{1, 2, kNaN, 4, 5}, {5, 3, 4, 2, 1}};
  const auto spearman = correlation_values(columns, CorrelationMethod::Spearman);
  EXPECT_DOUBLE_EQ(spearman[1], -1.0);  // the ranks of the four complete pairs
  EXPECT_EQ(spearman[0], 1.0);
}

// ---- fit_dose_response_cmd ----

TEST(DoseResponse, FitsTheReferenceCurvesAndAnswersWithSortedKeys) {
  for (const auto& c : analysis::reference::kDoseCases) {
    SCOPED_TRACE(c.name);
    const OrderedJson fit = answer_of("fit_dose_response_cmd",
                                      Json{{"concentrations", c.concentrations}, {"responses", c.responses}});
    // The matcher checks the key order as well as the set of keys, so a new key has to be added
    // here at its alphabetical place.
    EXPECT_THAT(keys(fit),
                ElementsAre("bottom", "ci_unavailable", "confidence_intervals", "converged", "curve_x", "curve_y",
                            "ec50", "excluded", "fitted_y", "hill_slope", "iterations", "log_ec50", "n_points",
                            "r_squared", "residuals", "slope_constraint_contradicted", "top"));
    // The order must match that of c.parameters and c.std_errors, which are read by the same
    // index.
    const char* names[] = {"bottom", "top", "log_ec50", "hill_slope"};
    for (int k = 0; k < 4; ++k) {
      expect_close(fit[names[k]], c.parameters[k], 1e-6);
      expect_close(fit["confidence_intervals"][names[k]]["std_error"], c.std_errors[k], 1e-5);
    }
    expect_close(fit["r_squared"], c.r_squared, 1e-9);
    const OrderedJson& ci = fit["confidence_intervals"];
    EXPECT_THAT(keys(ci), ElementsAre("bottom", "degrees_of_freedom", "ec50", "hill_slope", "level", "log_ec50",
                                      "t_critical", "top"));
    EXPECT_THAT(keys(ci["bottom"]), ElementsAre("ci_lower", "ci_upper", "std_error", "value"));
    EXPECT_THAT(keys(ci["ec50"]), ElementsAre("lower", "upper"));
    expect_close(ci["t_critical"], c.t_critical, 1e-12);
    // The curve has four fitted parameters, and each uses up one degree of freedom.
    EXPECT_EQ(ci["degrees_of_freedom"], c.concentrations.size() - 4);
    EXPECT_TRUE(fit["ci_unavailable"].is_null());
    EXPECT_EQ(fit["curve_x"].size(), 100);
    EXPECT_EQ(fit["curve_y"].size(), 100);
  }
}

TEST(DoseResponse, PointsLeftOutAndRefusals) {
  const auto fit = [](Json args) { return answer_of("fit_dose_response_cmd", std::move(args)); };
  const auto refuse = [](Json args) { return failure_of("fit_dose_response_cmd", std::move(args)); };
  // Three concentrations are also too few, but the difference in length is reported first.
  EXPECT_EQ(refuse(Json{{"concentrations", {1, 10, 100}}, {"responses", {1, 2, 3, 4}}}),
            "Concentrations and responses must have same length");
  // The minimum applies to usable points: the two zero concentrations are dropped, which leaves
  // three of five.
  EXPECT_EQ(refuse(Json{{"concentrations", {0, 0, 1, 10, 100}}, {"responses", {1, 2, 3, 4, 5}}}),
            "Need at least 4 data points for curve fitting");
  EXPECT_EQ(refuse(Json{{"concentrations", Json::array()}, {"responses", Json::array()}}),
            "Need at least 4 data points for curve fitting");
  EXPECT_THAT(refuse(Json{{"concentrations", {1, "2"}}, {"responses", {1, 2}}}),
              HasSubstr("invalid args `concentrations` for command `fit_dose_response_cmd`"));

  // The point at index 2 is left out of the fit but keeps its place: fitted_y and residuals hold
  // null there, so both stay aligned with the input.
  OrderedJson answer = fit(
      Json{{"concentrations", {0.1, 1, -1, 10, 100, 1000}}, {"responses", {2, 10, 50, 60, 90, 98}}});
  EXPECT_EQ(answer["n_points"], 5);
  ASSERT_EQ(answer["excluded"].size(), 1);
  EXPECT_THAT(keys(answer["excluded"][0]), ElementsAre("concentration", "index", "reason"));
  EXPECT_EQ(answer["excluded"][0]["index"], 2);
  EXPECT_EQ(answer["excluded"][0]["concentration"], -1.0);
  EXPECT_EQ(answer["excluded"][0]["reason"], "non_positive_concentration");
  EXPECT_TRUE(answer["fitted_y"][2].is_null());
  EXPECT_TRUE(answer["residuals"][2].is_null());
  // The curve runs from half the smallest concentration used to twice the largest: 0.1 / 2 = 0.05
  // and 1000 x 2 = 2000. The excluded -1 plays no part in it.
  EXPECT_NEAR(answer["curve_x"][0].get<double>(), 0.05, 1e-12);
  EXPECT_NEAR(answer["curve_x"][99].get<double>(), 2000, 1e-9);

  // Four points are enough to fit but leave 4 - 4 = 0 degrees of freedom, so the intervals are
  // null and a reason is given.
  answer = fit(Json{{"concentrations", {1, 10, 100, 1000}}, {"responses", {1, 20, 80, 99}}});
  EXPECT_TRUE(answer["confidence_intervals"].is_null());
  EXPECT_EQ(answer["ci_unavailable"], "too_few_points");

  // Swapping the plateaus and flipping the sign of the slope describes the same curve. The answer
  // must settle on bottom <= top, which makes a falling curve's slope negative.
  const Json falling{{"concentrations", {0.01, 0.1, 1, 10, 100, 1000}}, {"responses", {98, 95, 70, 30, 6, 2}}};
  answer = fit(falling);
  EXPECT_LT(answer["hill_slope"].get<double>(), 0);
  EXPECT_LE(answer["bottom"].get<double>(), answer["top"].get<double>());
  EXPECT_EQ(answer["slope_constraint_contradicted"], false);
  Json constrained = falling;
  // The constraint does not force the fit: the slope stays negative and the answer merely flags
  // the contradiction.
  constrained["constrainSlope"] = "positive";
  answer = fit(constrained);
  EXPECT_LT(answer["hill_slope"].get<double>(), 0);
  EXPECT_EQ(answer["slope_constraint_contradicted"], true);
  // In this spelling the constraint is not recognised, so there is nothing to contradict.
  constrained["constrainSlope"] = "Positive";
  EXPECT_EQ(fit(constrained)["slope_constraint_contradicted"], false);
}

// ---- analyze_proliferation_cmd ----

// Four generations of a dye that halves: 4000, 2000, 1000 and 500 cells around 40000, 20000, ...
class ProliferationFile : public ::testing::Test {
 protected:
  // The fixed starting state makes the generator repeat the same sequence on every run, so the
  // modelled generations do not vary between runs.
  static void SetUpTestSuite() {
    dir_ = new morvantix::testing::TempDir;
    std::vector<double> events;
    std::uint64_t state = 11;
    auto uniform = [&state] {
      // Unsigned arithmetic wraps modulo 2^64, which this generator step depends on.
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      // The top 53 bits fill a double's precision. Adding 0.5 keeps the result above 0, so the
      // logarithm taken of it below stays finite.
      return (static_cast<double>(state >> 11) + 0.5) * 0x1p-53;
    };
    // Indexed by g, from the dimmest cells to the brightest: g = 3 is the 4000 cells around 40000,
    // and g = 0 is the 500 cells around 40000 / 8 = 5000.
    const std::size_t counts[] = {500, 1000, 2000, 4000};
    for (int g = 0; g < 4; ++g) {
      const double centre = std::asinh(40000.0 / std::pow(2.0, 3 - g) / 150);
      for (std::size_t k = 0; k < counts[g]; ++k) {
        // The Box-Muller transform turns two uniform numbers into one standard normal value. On
        // the asinh scale neighbouring peaks lie about 0.69 apart with a spread of 0.06, so they
        // hardly overlap.
        const double z = std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform());
        // FSC-A holds g itself, 0 to 3, so a gate on parameter 0 can pick generations or, beyond
        // 3, nothing.
        events.insert(events.end(), {static_cast<double>(g), 150 * std::sinh(centre + 0.06 * z)});
      }
    }
    path_ = write_fcs(*dir_, "dye.fcs", {"FSC-A", "CFSE"}, events);
  }
  static void TearDownTestSuite() { delete dir_; }

  // Sets paramIndex to 1, the dye, over whatever the caller passed. Tests of bad indices therefore
  // call failure_of directly.
  static OrderedJson analyse(Json args) {
    args["path"] = path_;
    args["paramIndex"] = 1;
    return answer_of("analyze_proliferation_cmd", args);
  }

  static morvantix::testing::TempDir* dir_;
  static std::string path_;
};
morvantix::testing::TempDir* ProliferationFile::dir_ = nullptr;
std::string ProliferationFile::path_;

TEST_F(ProliferationFile, ModelsTheGenerationsAndAnswersWithSortedKeys) {
  // A null gate means the whole file: 500 + 1000 + 2000 + 4000 = 7500 events.
  const OrderedJson r = analyse(Json{{"gate", nullptr}});
  EXPECT_THAT(keys(r), ElementsAre("division_index", "expansion_index", "generations", "generations_modelled",
                                   "peak_ratio", "percent_divided", "precursor_count", "proliferation_index",
                                   "replication_index", "total_events", "unassigned_events"));
  EXPECT_EQ(r["total_events"], 7500);
  ASSERT_GE(r["generations"].size(), 2);
  EXPECT_THAT(keys(r["generations"][0]), ElementsAre("event_count", "fraction", "mean_intensity", "number",
                                                     "peak_intensity", "precursors", "std_dev"));
  EXPECT_LE(r["generations_modelled"].get<std::uint64_t>(), 8u);
  EXPECT_GT(r["division_index"].get<double>(), 0);

  // The requested number is brought into range and not refused: 0 still models one generation, and
  // 100 is held to at most 20.
  const OrderedJson one = analyse(Json{{"maxGenerations", 0}});
  EXPECT_EQ(one["generations_modelled"], 1);
  EXPECT_LE(analyse(Json{{"maxGenerations", 100}})["generations_modelled"].get<std::uint64_t>(), 20u);
}

TEST_F(ProliferationFile, AnEmptyPopulationAndRefusals) {
  const OrderedJson r = analyse(Json{{"gate", range_gate(0, 10, 20)}});
  EXPECT_EQ(r["total_events"], 0);
  EXPECT_EQ(r["unassigned_events"], 0);
  EXPECT_EQ(r["generations"], Json::array());
  // Without events the indices split into two kinds: these four have fixed neutral values, 1
  // standing for no expansion, while the three checked below are null.
  EXPECT_EQ(r["division_index"], 0.0);
  EXPECT_EQ(r["expansion_index"], 1.0);
  EXPECT_EQ(r["percent_divided"], 0.0);
  EXPECT_EQ(r["precursor_count"], 0.0);
  EXPECT_TRUE(r["proliferation_index"].is_null() && r["replication_index"].is_null() && r["peak_ratio"].is_null());
  EXPECT_EQ(r["generations_modelled"], 0);

  EXPECT_EQ(failure_of("analyze_proliferation_cmd", Json{{"path", path_}, {"paramIndex", 2}}),
            "Parameter index 2 out of range (this file has 2 parameters, 0-1)");
  // A negative index already fails when the arguments are read, so the message differs from the
  // range error above, which needs the file's parameter count.
  EXPECT_THAT(
      failure_of("analyze_proliferation_cmd", Json{{"path", path_}, {"paramIndex", -1}}),
      HasSubstr("invalid args `paramIndex` for command `analyze_proliferation_cmd`: invalid value: integer `-1`"));
  EXPECT_EQ(
      failure_of("analyze_proliferation_cmd", Json{{"path", path_}}),
      "invalid args `paramIndex` for command `analyze_proliferation_cmd`: command analyze_proliferation_cmd missing "
      "required key paramIndex");
  EXPECT_EQ(analyse(Json{{"spilloverChannels", {"FSC-A"}}})["total_events"], 7500);  // a lone key: uncompensated
}

}  // namespace
}  // namespace morvantix::app
