// The checks of a gate described as flat tool arguments against a small file: channel indices,
// coordinates, overlap with the channels' data, the markers the name claims and singlet axes; the
// data-range table; the readers of the flat arguments; the words of a chat message.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/ai/tooling/gate_validation.hpp"
#include "test_support/fcs_writer.hpp"

namespace morvantix::ai {
namespace {

using gate_validation::ChannelRanges;
using gate_validation::ClaimSet;
using gate_validation::ExpressionLevel;
using gate_validation::PanelChannel;
using json::Json;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// JSON text cannot write infinity, so these values reach the checks only through objects built in
// memory.
constexpr double kInf = std::numeric_limits<double>::infinity();

// FSC-A, FSC-H, SSC-A, FL1-A (CD3), FL2-A (CD8), FL4-A (a CD3/CD14/CD19 cocktail), FL5-A, FSC-W.
class GateChecks : public ::testing::Test {
 protected:
  // The values are listed event by event, one row of eight per event. The expected codes quote the
  // channel extremes, such as 60 and 5000 for SSC-A or -50 and 262143 for FSC-A, so a changed
  // number here changes strings in several tests.
  void SetUp() override {
    // clang-format off
    path_ = testing::write_fcs_file(dir_, "checks.fcs",
        {"FSC-A", "FSC-H", "SSC-A", "FL1-A", "FL2-A", "FL4-A", "FL5-A", "FSC-W"},
        {-50,    10,     60,   1, 1, 1, 0,   5,
         1000,   500,    100,  2, 2, 2, 900, 6,
         262143, 100000, 5000, 3, 3, 3, 10,  7,
         5000,   3000,   2000, 4, 4, 4, 20,  8});
    // clang-format on
  }

  // Every call starts with an empty range table, so nothing read for one gate helps the next. The
  // 8 is the parameter count quoted as file_has_8. An empty channel list selects the default
  // panel, so a panel without markers has to be passed as unlabelled channels.
  gate_validation::GateArgIssues check(const Json& arguments, const ClaimSet* parent = nullptr,
                                       std::vector<PanelChannel> channels = {}) {
    if (channels.empty()) channels = channels_;
    ChannelRanges ranges;
    const std::string path = path_.string();
    const gate_validation::GateCheckInput input{arguments, path, channels, ranges, 8, parent};
    return gate_validation::check_gate_args(input);
  }

  testing::TempDir dir_;
  std::filesystem::path path_;
  // The positions must match the columns written in SetUp, because the gate indices are used for
  // both the data and the labels. Slashes in a label separate the markers of a combined channel.
  std::vector<PanelChannel> channels_{{"FSC-A", ""},    {"FSC-H", ""},    {"SSC-A", ""},
                                      {"FL1-A", "CD3"}, {"FL2-A", "CD8"}, {"FL4-A", "CD3/CD14/CD19"},
                                      {"FL5-A", ""},    {"FSC-W", ""}};
};

// The bounds come as x0, x1, y0, y1, both ends of one axis together. The default name claims no
// marker and no singlets, so only the coordinates can raise a code.
Json rect(std::uint64_t x, std::uint64_t y, double x0, double x1, double y0, double y1, const char* name = "Cells") {
  return {{"name", name},
          {"gate_type", "rectangle"},
          {"x_parameter_index", x},
          {"y_parameter_index", y},
          {"coordinates", {{"x_min", x0}, {"x_max", x1}, {"y_min", y0}, {"y_max", y1}}}};
}

// The first four vertices are valid and lie within the data of both axes, so a code can come only
// from the fifth, which is reported with index 4.
Json polygon_with(Json fifth) {
  return {{"name", "Cells"},
          {"gate_type", "polygon"},
          {"x_parameter_index", 0},
          {"y_parameter_index", 2},
          {"coordinates", {{"vertices", {{100, 100}, {2000, 100}, {2000, 2000}, {100, 2000}, fifth}}}}};
}

TEST_F(GateChecks, ReportEveryProblemOfTheArgumentsInOrder) {
  using Codes = std::vector<std::string>;
  // Codes follow a fixed order, x before y even where the arguments name y first. Indices written
  // as 30.0, -1 or "30" raise no code, although 30 is beyond the file. A range needs no y index,
  // and gate types are case-sensitive. Equal bounds count as inverted. An ellipse is tested by
  // centre plus and minus radius: 20.5 and 10 span 10.5 to 30.5, printed as [10,30], which lies
  // below 60.
  const std::pair<Json, Codes> cases[] = {
      {{{"x_parameter_index", 12}}, {"parameter_out_of_range:x_parameter_index=12:file_has_8"}},
      {{{"parameter_indices", {2, 10, 11}}},
       {"parameter_out_of_range:parameter_indices=10:file_has_8",
        "parameter_out_of_range:parameter_indices=11:file_has_8"}},
      {{{"y_parameter_index", 9}, {"x_parameter_index", 8}},
       {"parameter_out_of_range:x_parameter_index=8:file_has_8",
        "parameter_out_of_range:y_parameter_index=9:file_has_8"}},
      {{{"x_parameter_index", 30.0}, {"y_parameter_index", -1}, {"z_parameter_index", "30"}}, {}},
      {{{"gate_type", "rectangle"},
        {"x_parameter_index", 0},
        {"coordinates", {{"x_min", 100}, {"x_max", 2000}, {"y_min", 0}, {"y_max", 1}}}},
       {"missing_y_parameter_index:for_rectangle"}},
      {{{"gate_type", "range"}, {"x_parameter_index", 0}, {"coordinates", {{"min", 100}, {"max", 2000}}}}, {}},
      {{{"gate_type", "Rectangle"},
        {"x_parameter_index", 0},
        {"y_parameter_index", 1},
        {"coordinates", Json::object()}},
       {"unknown_gate_type:Rectangle"}},
      {{{"gate_type", "quadrant"}, {"x_parameter_index", 0}, {"coordinates", Json::object()}},
       {"missing_y_parameter_index:for_quadrant", "unknown_gate_type:quadrant"}},
      {{{"x_parameter_index", 0}}, {}},
      {{{"gate_type", "rectangle"}, {"x_parameter_index", 0}, {"coordinates", Json::array({1, 2})}},
       {"coordinates_not_an_object"}},
      {{{"gate_type", "ellipse"},
        {"x_parameter_index", 0},
        {"y_parameter_index", 1},
        {"coordinates", {{"center_x", 500}, {"radius_y", "9"}}}},
       {"missing_coordinate:center_y", "missing_coordinate:radius_x", "missing_coordinate:radius_y"}},
      {rect(0, 2, 1000, 1000, 100, 2000), {"inverted_interval:x"}},
      {rect(0, 2, 1000, 2000, 3000, 200), {"inverted_interval:y"}},
      {{{"gate_type", "polygon"},
        {"x_parameter_index", 0},
        {"y_parameter_index", 2},
        {"coordinates", {{"vertices", {{1, 2}, {3, 4}}}}}},
       {"polygon_needs_3_vertices:got_2"}},
      {polygon_with({1, 2, 3}), {"vertex_not_a_pair:4"}},
      {polygon_with({1, "2"}), {"vertex_not_numeric:4"}},
      // The valid vertices still give the extents: x 0..50 lies below SSC-A's data (60..5000).
      {{{"gate_type", "polygon"},
        {"x_parameter_index", 2},
        {"y_parameter_index", 0},
        {"coordinates", {{"vertices", {{0, 100}, {50, 100}, {50, 2000}, "x"}}}}},
       {"vertex_not_a_pair:3", "coords_disjoint_from_data:x:gate[0,50]_vs_data[60,5000]"}},
      {rect(2, 0, 0, 50, 100, 2000), {"coords_disjoint_from_data:x:gate[0,50]_vs_data[60,5000]"}},
      {rect(2, 0, 100, 2000, 262144, 300000), {"coords_disjoint_from_data:y:gate[262144,300000]_vs_data[-50,262143]"}},
      {{{"gate_type", "ellipse"},
        {"x_parameter_index", 2},
        {"y_parameter_index", 0},
        {"coordinates", {{"center_x", 20.5}, {"center_y", 1000}, {"radius_x", 10}, {"radius_y", 500}}}},
       {"coords_disjoint_from_data:x:gate[10,30]_vs_data[60,5000]"}},
  };
  for (const auto& [arguments, codes] : cases) {
    const auto issues = check(arguments);
    // The vectors are compared element by element, so the order of the codes is part of the
    // expectation.
    EXPECT_EQ(issues.blocking, codes) << arguments.dump();
    EXPECT_TRUE(issues.warnings.empty()) << arguments.dump();
  }
}

TEST_F(GateChecks, PlaceholderCoordinatesWarnWithoutBlocking) {
  // 0-100 on FSC-A (data to 262143) warns; 0-100 on FL5-A (data to 900) does not.
  auto issues = check(rect(0, 6, 0, 100, 0, 100));
  // A suspicious but possible gate must not be blocked, so the code appears among the warnings
  // alone.
  EXPECT_TRUE(issues.blocking.empty());
  EXPECT_EQ(issues.warnings, std::vector<std::string>{"coords_look_like_0_100_default:x:data_max_262143"});
  // Each axis is judged by its own data: FSC-H reaches 100000 and warns as FSC-A does.
  issues = check(rect(0, 1, 0, 100, 0, 100));
  EXPECT_EQ(issues.warnings, (std::vector<std::string>{"coords_look_like_0_100_default:x:data_max_262143",
                                                       "coords_look_like_0_100_default:y:data_max_100000"}));
  // Blocking codes and warnings of one gate keep their own lists.
  issues = check(rect(0, 2, 0, 100, 0, 50));
  // On y the gate ends at 50, below SSC-A's lowest value of 60, so that axis blocks. The x axis
  // still gets its warning, so a blocking code does not end the check.
  EXPECT_EQ(issues.blocking, std::vector<std::string>{"coords_disjoint_from_data:y:gate[0,50]_vs_data[60,5000]"});
  EXPECT_EQ(issues.warnings, std::vector<std::string>{"coords_look_like_0_100_default:x:data_max_262143"});
}

TEST_F(GateChecks, InfiniteCoordinatesNeverStandAsBoundaries) {
  // An infinite bound is treated as if it had not been given, which is why both x ends are
  // reported missing while the finite y bounds pass.
  const Json typed = rect(0, 2, -kInf, kInf, 100, 2000);
  EXPECT_EQ(check(typed).blocking, (std::vector<std::string>{"missing_coordinate:x_min", "missing_coordinate:x_max"}));
  const Json vertex = polygon_with({kInf, 5});
  EXPECT_EQ(check(vertex).blocking, std::vector<std::string>{"vertex_not_numeric:4"});
  // The builder refuses the same gate, so an unbounded rectangle cannot come about even where the
  // checks are not run.
  EXPECT_FALSE(gate_validation::gate_coordinates_from_args(typed));
}

TEST_F(GateChecks, UnreadableChannelsSkipTheDataTests) {
  ChannelRanges ranges;
  // With readable data this gate would raise both kinds of code: x 0 to 50 lies below SSC-A's 60,
  // and y 0 to 100 looks like a placeholder on FSC-A.
  const Json arguments = rect(2, 0, 0, 50, 0, 100);
  const std::string missing = (dir_.path() / "missing.fcs").string();
  const gate_validation::GateCheckInput input{arguments, missing, channels_, ranges, 8, nullptr};
  const auto issues = gate_validation::check_gate_args(input);
  EXPECT_TRUE(issues.blocking.empty());
  EXPECT_TRUE(issues.warnings.empty());
  // A failed read leaves no entry behind that a later lookup could take for a real range.
  EXPECT_TRUE(ranges.empty());
}

TEST_F(GateChecks, NamesMayClaimOnlyMarkersTheGateOrItsParentsShow) {
  using Codes = std::vector<std::string>;
  const Json no_coordinates = Json::object();
  // No gate type and no coordinates, so only the name and its axes can raise a code.
  auto named = [](const char* name, std::uint64_t x, std::uint64_t y) {
    return Json{{"name", name}, {"x_parameter_index", x}, {"y_parameter_index", y}};
  };
  const ClaimSet cd4_positive{{"CD4", ExpressionLevel::Positive}};
  // No channel carries CD4, so the name alone cannot support the claim. With a parent gate already
  // positive for CD4, the same name passes in the next line.
  EXPECT_EQ(check(named("CD4+", 3, 4)).blocking, Codes{"marker_not_in_panel:CD4"});
  EXPECT_EQ(check(named("CD4+", 3, 4), &cd4_positive).blocking, Codes{});
  EXPECT_EQ(check(named("CD3+", 3, 4)).blocking, Codes{});
  // A negative claim is allowed on the cocktail: a cell dim in the combined channel is dim for
  // each of its markers. A bright cell could owe its signal to CD14 or CD19, so the positive claim
  // in the next line is blocked.
  EXPECT_EQ(check(named("CD3-", 5, 6)).blocking, Codes{});
  EXPECT_EQ(check(named("CD3+", 5, 6)).blocking, Codes{"marker_in_combined_channel:CD3:[5] FL4-A (CD3/CD14/CD19)"});
  // The code shows each axis as index, channel name and label; the empty brackets stand for a
  // channel without a label.
  EXPECT_EQ(check(named("CD8+", 0, 1)).blocking, Codes{"marker_not_on_gate_axes:CD8:[0] FSC-A () vs [1] FSC-H ()"});
  // A marker carried only by the cocktail.
  auto only_cocktail = channels_;
  // Clearing the label of FL1-A in the copy leaves FL4-A as the only channel with CD3, which
  // selects a different code from the one above.
  only_cocktail[3].label = "";
  EXPECT_EQ(check(named("CD3+", 5, 6), nullptr, only_cocktail).blocking,
            Codes{"marker_only_in_combined_channel:CD3:[5] FL4-A (CD3/CD14/CD19)"});
  // The code stays the same when the gate is not on the cocktail at all, because no other axis
  // could separate CD3.
  EXPECT_EQ(check(named("CD3+", 0, 1), nullptr, only_cocktail).blocking,
            Codes{"marker_only_in_combined_channel:CD3:[5] FL4-A (CD3/CD14/CD19)"});
  // Naming every marker of the cocktail gates the cocktail as a whole.
  EXPECT_EQ(check(named("CD3+ CD14+ CD19+", 5, 6), nullptr, only_cocktail).blocking, Codes{});
  // Without any marker on the file's channels nothing is claimed.
  std::vector<PanelChannel> bare(8, PanelChannel{"P", ""});
  // The same name was blocked on the labelled panel, so marker claims are tested only where the
  // panel names at least one marker.
  EXPECT_EQ(check(named("CD4+", 3, 4), nullptr, bare).blocking, Codes{});
}

TEST_F(GateChecks, SingletGatesNeedTwoPulseMeasuresOfOneParameter) {
  using Codes = std::vector<std::string>;
  // A null y leaves the key out altogether, which makes a one-axis gate.
  auto singlet = [](const char* name, Json x, Json y) {
    Json out{{"name", name}, {"x_parameter_index", x}};
    if (!y.is_null()) out["y_parameter_index"] = y;
    return out;
  };
  // Two axes must be different measures of the same signal: FSC-A with FSC-H passes, while FSC-A
  // with SSC-A or FSC-H with itself does not. Alone, the width FSC-W is enough and the area FSC-A
  // is not. An index beyond the file gives its range code and no singlet code besides. "Doublet
  // exclusion" counts as a singlet name; "Live" does not.
  const std::pair<Json, Codes> cases[] = {
      {singlet("Singlets", 0, 1), {}},
      {singlet("FSC singlets", 0, 2), {"singlet_axes_not_a_pulse_pair:[0] FSC-A () vs [2] SSC-A ()"}},
      {singlet("Singlets", 1, 1), {"singlet_axes_not_a_pulse_pair:[1] FSC-H () vs [1] FSC-H ()"}},
      {singlet("Singlets", 0, 3), {"singlet_axes_not_a_pulse_pair:[0] FSC-A () vs [3] FL1-A (CD3)"}},
      {singlet("Singlets", 7, nullptr), {}},
      {singlet("Singlets", 0, nullptr), {"singlet_axes_not_a_pulse_pair:[0] FSC-A ()"}},
      {singlet("Singlets", 0, 99), {"parameter_out_of_range:y_parameter_index=99:file_has_8"}},
      {singlet("Doublet exclusion", 0, 2), {"singlet_axes_not_a_pulse_pair:[0] FSC-A () vs [2] SSC-A ()"}},
      {singlet("Live", 0, 2), {}},
  };
  for (const auto& [arguments, codes] : cases) EXPECT_EQ(check(arguments).blocking, codes) << arguments.dump();
}

TEST_F(GateChecks, RangesAreReadOncePerCheckAndOnlyFromFiniteValues) {
  ChannelRanges ranges;
  // Without a compensation nothing is loaded in advance.
  const std::uint64_t axes[] = {0, 0};
  gate_validation::load_channel_ranges(path_.string(), axes, std::nullopt, ranges);
  EXPECT_TRUE(ranges.empty());
  // The table is empty, so this call reads the file and finds SSC-A's lowest and highest values.
  EXPECT_EQ(gate_validation::channel_data_range(path_.string(), ranges, 2), std::pair(60.0, 5000.0));
  ranges[2] = {1, 2};  // a stored entry is returned without reading
  EXPECT_EQ(gate_validation::channel_data_range(path_.string(), ranges, 2), std::pair(1.0, 2.0));
  // Index 8 is one past the last channel. It yields no range, and the next line checks that
  // nothing was stored for it.
  EXPECT_EQ(gate_validation::channel_data_range(path_.string(), ranges, 8), std::nullopt);
  EXPECT_FALSE(ranges.contains(8));

  // Compensated ranges over finite values; a channel without finite values gets no compensated
  // entry and falls back to the raw range.
  const auto comp = testing::write_fcs_file(
      dir_, "comp.fcs", {"FL1-A", "FL2-A", "FL3-A"},
      {-512.25, 1, kNaN, 4.5, 2, kNaN, kNaN, 3, kNaN, kInf, 4, kNaN, 90000, 5, kNaN});
  // An identity matrix leaves the values unchanged, so the expected ranges can be read off the
  // data above. FL3-A takes no part in the compensation.
  const app::SpilloverInput identity{{"FL1-A", "FL2-A"}, {1, 0, 0, 1}};
  ChannelRanges compensated;
  // The repeated 0 and the 3, which is beyond the file's three channels, must not upset the
  // loading of the others.
  const std::uint64_t requested[] = {0, 1, 0, 2, 3};
  gate_validation::load_channel_ranges(comp.string(), requested, identity, compensated);
  // FL1-A holds -512.25, 4.5, NaN, infinity and 90000, and only the finite ones count. FL3-A has
  // none and so gets no entry.
  EXPECT_EQ(compensated, (ChannelRanges{{0, {-512.25, 90000}}, {1, {1, 5}}}));
  // A range over no finite values comes back inverted, from plus to minus infinity. It is not
  // nullopt, which marks a channel that does not exist, as in the next line.
  EXPECT_EQ(gate_validation::channel_data_range(comp.string(), compensated, 2), std::pair(kInf, -kInf));
  EXPECT_EQ(gate_validation::channel_data_range(comp.string(), compensated, 3), std::nullopt);
  // Raw values: an infinite value is dropped like NaN.
  ChannelRanges raw;
  EXPECT_EQ(gate_validation::channel_data_range(comp.string(), raw, 0), std::pair(-512.25, 90000.0));
}

TEST(GateArguments, AxisIndicesAndTheDescribedGate) {
  using V = std::vector<std::uint64_t>;
  // An unusable index is skipped and leaves no gap, so the result does not tell which axis a
  // remaining index came from.
  EXPECT_EQ(gate_validation::read_axis_indices({{"x_parameter_index", -1}, {"y_parameter_index", 2}}, 10), V{2});
  EXPECT_EQ(gate_validation::read_axis_indices({{"x_parameter_index", 3}, {"y_parameter_index", 10}}, 10), V{3});
  // Arguments that are not an object give no axes instead of an error.
  EXPECT_EQ(gate_validation::read_axis_indices(Json(nullptr), 10), V{});

  auto coordinates_of = [](Json arguments) { return gate_validation::gate_coordinates_from_args(arguments); };
  using gating::GateSpec;
  // Whole numbers and fractions are both accepted as bounds; the index has to be an integer, as
  // the refusal of 1.0 further down shows.
  EXPECT_EQ(
      (coordinates_of({{"gate_type", "range"}, {"x_parameter_index", 3}, {"coordinates", {{"min", 1}, {"max", 2.5}}}})),
      (GateSpec{gating::RangeSpec{3, 1, 2.5}}));
  // The last 0 of the expected ellipse has no counterpart in the arguments: it is filled in by the
  // builder.
  EXPECT_EQ((coordinates_of({{"gate_type", "ellipse"},
                             {"x_parameter_index", 0},
                             {"y_parameter_index", 1},
                             {"coordinates", {{"center_x", 1}, {"center_y", 2}, {"radius_x", 3}, {"radius_y", 4}}}})),
            (GateSpec{gating::EllipseSpec{0, 1, 1, 2, 3, 4, 0}}));
  // The builder sets no minimum number of vertices. The demand for three belongs to
  // check_gate_args, so a gate that could be built may still be blocked there.
  EXPECT_EQ((coordinates_of({{"gate_type", "polygon"},
                             {"x_parameter_index", 0},
                             {"y_parameter_index", 1},
                             {"coordinates", {{"vertices", Json::array()}}}})),
            (GateSpec{gating::PolygonSpec{0, 1, {}}}));
  // Numbers after the first two of a vertex are dropped here, whereas check_gate_args reports such
  // a vertex as not a pair.
  EXPECT_EQ((coordinates_of({{"gate_type", "polygon"},
                             {"x_parameter_index", 0},
                             {"y_parameter_index", 1},
                             {"coordinates", {{"vertices", {{1, 2, 9}, {3, 4}}}}}})),
            (GateSpec{gating::PolygonSpec{0, 1, {{1, 2}, {3, 4}}}}));
  // The builder knows the quadrant type, which check_gate_args rejects as unknown. 3 is accepted
  // as quadrant_index and 4 is refused below.
  EXPECT_EQ((coordinates_of({{"gate_type", "quadrant"},
                             {"x_parameter_index", 0},
                             {"y_parameter_index", 1},
                             {"quadrant_index", 3},
                             {"coordinates", {{"center_x", 5}, {"center_y", 6}}}})),
            (GateSpec{gating::QuadrantSpec{0, 1, 5, 6, 3}}));
  // One reason for refusal each, in order: a quadrant index too high, a vertex with a single
  // number, a rectangle without a y index, an index written as 1.0, and an unknown type. The
  // result is empty, without a message.
  for (const Json& refused : {
           Json{{"gate_type", "quadrant"},
                {"x_parameter_index", 0},
                {"y_parameter_index", 1},
                {"quadrant_index", 4},
                {"coordinates", {{"center_x", 5}, {"center_y", 6}}}},
           Json{{"gate_type", "polygon"},
                {"x_parameter_index", 0},
                {"y_parameter_index", 1},
                {"coordinates", {{"vertices", {{1, 2}, {3}}}}}},
           Json{{"gate_type", "rectangle"},
                {"x_parameter_index", 0},
                {"coordinates", {{"x_min", 1}, {"x_max", 2}, {"y_min", 1}, {"y_max", 2}}}},
           Json{{"gate_type", "range"}, {"x_parameter_index", 1.0}, {"coordinates", {{"min", 1}, {"max", 2}}}},
           Json{{"gate_type", "circle"},
                {"x_parameter_index", 0},
                {"y_parameter_index", 1},
                {"coordinates", Json::object()}},
       }) {
    EXPECT_FALSE(coordinates_of(refused)) << refused.dump();
  }
}

// Hyphens are stripped from the ends of a word only after splitting: "-cd3-" gives "cd3" and
// "cd4--cd8" stays whole. A lone hyphen therefore becomes an empty word that is kept, so callers
// must expect empty strings. Apostrophes and solidi stay, even at the ends.
TEST(MessageWords, SplitAtEverythingButLettersNumbersApostrophesHyphensAndSolidi) {
  using W = std::vector<std::string>;
  // Some literals are split in two because a hex escape takes in every hex digit that follows:
  // joined to "cd8", the escape before it would swallow the whole word. Letters and numbers
  // outside ASCII belong to words, but only the ASCII hyphen joins them.
  const std::pair<const char*, W> cases[] = {
      {"", {}},
      {" ,.;: ", {}},
      {"cd3+ cd4+ t cells", {"cd3", "cd4", "t", "cells"}},
      {"cd3,cd19", {"cd3", "cd19"}},
      {"-cd3-", {"cd3"}},
      {"cd4--cd8", {"cd4--cd8"}},
      {"a - b", {"a", "", "b"}},
      {"---", {""}},
      {"'cd4' don't", {"'cd4'", "don't"}},
      {"cd4/cd8", {"cd4/cd8"}},
      {"cd4 / cd8", {"cd4", "/", "cd8"}},
      {"fsc_a", {"fsc", "a"}},
      {"1.5", {"1", "5"}},
      {"50%", {"50"}},
      {"cd4\xE2\x80\x90"
       "cd8",
       {"cd4", "cd8"}},  // U+2010 HYPHEN
      {"cd4\xE2\x88\x92"
       "cd8",
       {"cd4", "cd8"}},  // U+2212 MINUS SIGN
      {"cd4\xC2\xA0"
       "cd8",
       {"cd4", "cd8"}},  // no-break space
      {"\xC2\xB5m stra\xC3\x9F"
       "e \xC2\xBD \xD9\xA3 \xCE\xB1\xCE\xB2 \xE2\x85\xA2",
       {"\xC2\xB5m",
        "stra\xC3\x9F"
        "e",
        "\xC2\xBD", "\xD9\xA3", "\xCE\xB1\xCE\xB2", "\xE2\x85\xA2"}},
      {"\xE7\xBB\x86\xE8\x83\x9E\xE4\xBA\x9A\xE7\xBE\xA4", {"\xE7\xBB\x86\xE8\x83\x9E\xE4\xBA\x9A\xE7\xBE\xA4"}},
      {"e\xCC\x81t\xC3\xA9", {"e", "t\xC3\xA9"}},   // a combining accent separates
      {"CD4+ \xF0\x9F\x98\x80 ok", {"CD4", "ok"}},  // emoji
  };
  for (const auto& [text, words] : cases) EXPECT_EQ(gate_validation::split_message_words(text), words) << text;
}

}  // namespace
}  // namespace morvantix::ai
