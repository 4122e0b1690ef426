// The proposer tools on synthetic populations of known geometry: which pairs are singlet pulse
// pairs, the corridor observed once per request, and the proposals the tools make from written
// files. Counts the tools report are held against the core's evaluation of the gate they return.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "app/ai/proposals/pending_proposals.hpp"
#include "app/ai/proposers/proposers.hpp"
#include "app/ai/proposers/singlet_corridor.hpp"
#include "app/ai/tools/tool_executor.hpp"
#include "app/data/event_columns.hpp"
#include "core/common/parallel.hpp"
#include "core/gating/evaluate.hpp"
#include "core/gating/polygon.hpp"
#include "core/tests/proposers/fit_samples.hpp"
#include "test_support/fcs_writer.hpp"

namespace morvantix::ai {
namespace {

using morvantix::proposers::fit_samples::evaluated_count;
using morvantix::proposers::fit_samples::Normal;
using morvantix::proposers::fit_samples::pulse_sample;
using morvantix::proposers::fit_samples::Pulses;
using morvantix::proposers::fit_samples::Scatter;
using morvantix::proposers::fit_samples::scatter_sample;
using morvantix::proposers::fit_samples::two_populations;
using proposers::Point;
using singlet_corridor::PulseOrientation;
using singlet_corridor::SingletCorridor;

// NaN stands for a value that is not a number in two tests below: as a polygon coordinate it is
// written as null, and among side-scatter values it does not count towards the number an edge
// needs.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A suggestion is a singlet pair when its name speaks of singlets and its axes are two different
// pulse channels of one parameter. The answer is then the two indices, otherwise an empty
// optional. The cases break one condition at a time, so a failure points to the condition that
// changed.
TEST(SingletCorridor, RecognisesAndOrientsPulsePairs) {
  const std::vector<gate_validation::PanelChannel> channels{{"FSC-A", ""}, {"FSC-H", ""}, {"SSC-A", ""}, {"FSC-W", ""}};
  // The axes are taken as Json rather than as integers so that a case can pass 1.0 or -1, which an
  // unsigned index could not carry.
  auto described = [](const char* name, json::Json x, json::Json y) {
    return json::Json{{"name", name}, {"x_parameter_index", x}, {"y_parameter_index", y}};
  };
  using P = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  // The parentheses around the expected value keep the comma inside its braces from being read as
  // a separator of macro arguments.
  EXPECT_EQ(singlet_corridor::suggestion_is_singlet_pair(described("FSC Singlets", 0, 1), channels), (P{{0, 1}}));
  // Channels 0 and 1 are a valid pair here, so the name alone turns this one down. The next two
  // keep the name and spoil the axes: areas of two parameters, then one channel against itself.
  EXPECT_EQ(singlet_corridor::suggestion_is_singlet_pair(described("Live", 0, 1), channels), P{});
  EXPECT_EQ(singlet_corridor::suggestion_is_singlet_pair(described("singlets", 0, 2), channels), P{});
  EXPECT_EQ(singlet_corridor::suggestion_is_singlet_pair(described("singlets", 0, 0), channels), P{});
  // An index written as 1.0 is refused although its value is whole, because the JSON type has to
  // be an integer. A negative index is refused as well, before it could wrap to a huge unsigned
  // number.
  EXPECT_EQ(singlet_corridor::suggestion_is_singlet_pair(described("singlets", 1.0, 0), channels), P{});
  EXPECT_EQ(singlet_corridor::suggestion_is_singlet_pair(described("singlets", -1, 0), channels), P{});
  // The first argument is the x axis. Channel 1 is FSC-H, so (1, 0) puts the height on x and (0,
  // 1) the area. An area against a width, as in (0, 3), has neither orientation.
  EXPECT_EQ(singlet_corridor::pulse_orientation(1, 0, channels), PulseOrientation::HeightOnX);
  EXPECT_EQ(singlet_corridor::pulse_orientation(0, 1, channels), PulseOrientation::AreaOnX);
  EXPECT_EQ(singlet_corridor::pulse_orientation(0, 3, channels), PulseOrientation::Other);
}

// The path does not exist, so the first observation must fail, and the cache still gains an entry
// for it. Asking again returns the same error with the size still at one. If failures were left
// out of the cache, a file that cannot be read would be tried again for the same pair within one
// request.
TEST(SingletCorridor, ObservesEachPairOncePerRequestFailuresIncluded) {
  singlet_corridor::CorridorCache cache;
  // This state is a success that holds nothing, meaning no compensation. It differs from the error
  // state further down, where compensation was given but cannot be used.
  const singlet_corridor::CompensationState none{std::nullopt};
  const auto first = singlet_corridor::observed_corridor("/nonexistent/x.fcs", 0, 1, std::nullopt, cache, none);
  ASSERT_FALSE(first);
  EXPECT_EQ(cache.size(), 1u);
  const auto again = singlet_corridor::observed_corridor("/nonexistent/x.fcs", 0, 1, std::nullopt, cache, none);
  EXPECT_EQ(again.error(), first.error());
  EXPECT_EQ(cache.size(), 1u);
  // The pair (0, 2) is new to the cache, so the stored failure of (0, 1) cannot answer for it. The
  // path is still missing, yet the expected text is the compensation error, which shows that it
  // comes before any complaint about the file.
  const singlet_corridor::CompensationState unusable = std::unexpected(std::string("the matrix is malformed"));
  EXPECT_EQ(singlet_corridor::observed_corridor("/nonexistent/x.fcs", 0, 2, std::nullopt, cache, unusable).error(),
            "the matrix is malformed");
}

// ---- the proposer tools on written files ----

using gate_validation::PanelChannel;
using json::Json;

// Splits at line feeds and keeps empty pieces, so a text with n line feeds gives n + 1 lines.
// "a\nb" gives "a" and "b", an empty text gives one empty line, and a trailing line feed gives an
// empty last line. The line counts asserted below therefore also catch a stray line feed at the
// end of a tool's text.
std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  // The last piece has no line feed after it, so the loop ends without storing it.
  out.push_back(text.substr(start));
  return out;
}

// Writes a six-channel file of 20000 events before each test and describes it in a scope, the way
// the tools receive it. Tests copy the scope and rename channels in the copy to pose as another
// instrument's file. The events stay the same, so what changes in a result comes from the names.
class ProposerTools : public ::testing::Test {
 protected:
  // Channels FSC-A, FSC-H, SSC-A, SSC-H, FSC-W, FL1-A (CD3) of singlets, doublets and debris.
  void SetUp() override {
    // Two samples drawn with separate seeds are woven into one file. The pulse sample fills
    // columns 0, 1 and 4, so area, height and width belong to the same event. The scatter sample
    // fills 2, 3 and 5, which means the column named FL1-A really holds forward-scatter values
    // with debris. The explicit-axes scatter test relies on that.
    const Pulses p = pulse_sample(20000, 0.15, 21);
    const Scatter s = scatter_sample(20000, 22);
    std::vector<double> rows;
    for (std::size_t i = 0; i < 20000; ++i) {
      // Values are appended event by event in channel order. The order must match the names given
      // to the writer, as nothing in the flat vector tells one column from another.
      rows.insert(rows.end(), {p.area[i], p.height[i], s.ssc[i], s.ssc[i] * 0.8, p.width[i], s.fsc[i]});
    }
    // FCS keywords count parameters from 1, so $P6S labels the channel that the scope and the
    // tools call index 5.
    path_ = testing::write_fcs_file(dir_, "cells.fcs", {"FSC-A", "FSC-H", "SSC-A", "SSC-H", "FSC-W", "FL1-A"}, rows,
                                    {{"$P6S", "CD3"}});
    scope_.label = "the whole file";
    scope_.path = path_.string();
    scope_.channels = {{"FSC-A", ""}, {"FSC-H", ""}, {"SSC-A", ""}, {"SSC-H", ""}, {"FSC-W", ""}, {"FL1-A", "CD3"}};
  }

  // The members of a proposal's gate among the file's events.
  std::uint64_t members(const Json& gate) {
    // Reads the proposal back through the same conversion a gate definition's arguments use, so
    // the count also covers how the coordinates were written, including their rounding.
    const auto region = gate_validation::gate_coordinates_from_args(gate);
    EXPECT_TRUE(region) << gate.dump();
    // The columns are loaded as 0 to 5 in order, so an axis index in the gate is also the position
    // of its column. A shorter or reordered list would make the gate read the wrong channel.
    const std::size_t all[] = {0, 1, 2, 3, 4, 5};
    auto columns = app::load_event_columns(scope_.path, all, std::nullopt, std::nullopt);
    return evaluated_count(*region, columns->columns);
  }

  testing::TempDir dir_;
  std::filesystem::path path_;
  proposers::MeasurementScope scope_;
};

// With no arguments the tool has to pick the axes itself, and it takes FSC-A against FSC-H from
// the names. The counter is the request's running number: it goes from 0 to 1, and the new value
// becomes the id P1.
TEST_F(ProposerTools, SingletGateFollowsTheAreaHeightPairItChooses) {
  std::uint64_t counter = 0;
  auto outcome = proposers::propose_singlet_gate(Json::object(), scope_, counter);
  ASSERT_FALSE(outcome.is_error) << outcome.text;
  EXPECT_EQ(counter, 1u);
  const auto lines = text_lines(outcome.text);
  ASSERT_EQ(lines.size(), 5u) << outcome.text;
  EXPECT_EQ(lines[0], "Proposal P1: 'Singlets', polygon on [0] FSC-A vs [1] FSC-H, measured in the whole file.");
  // The prefix includes the first digit of the slope, so it also requires a ridge whose height
  // grows more slowly than its area.
  EXPECT_TRUE(lines[1].starts_with("Singlet ridge: y = 0.")) << lines[1];
  EXPECT_TRUE(lines[1].ends_with("the doublet-side edge is at the density valley between singlets and doublets."));
  EXPECT_EQ(lines[3], "The band follows the singlet diagonal and passes the singlet corridor check by construction.");
  EXPECT_EQ(
      lines[4],
      "To propose it, call create_gate with {\"from_proposal\": \"P1\", \"name\": \"Singlets\"}. Do not retype the "
      "coordinates.");
  ASSERT_EQ(outcome.proposals.size(), 1u);
  const auto& proposal = outcome.proposals[0];
  EXPECT_EQ(proposal.id, "P1");
  EXPECT_EQ(proposal.tool, "propose_singlet_gate");
  // A slanted band has no single cut value on one channel, so nothing is recorded as measured. The
  // width cut tested further down does record one.
  EXPECT_TRUE(proposal.measured.empty());
  EXPECT_EQ(proposal.gate.at("name"), "Singlets");
  EXPECT_EQ(proposal.gate.at("gate_type"), "polygon");
  EXPECT_EQ(proposal.gate.at("coordinates").at("vertices").size(), 4u);
  // The share the text reports is the share of the file's events the gate holds.
  const std::uint64_t inside = members(proposal.gate);
  // The percentage is 100 * inside / 20000, which is inside / 200. For example, 16000 members give
  // 80.0. The divisor is a double because an integer division would drop the decimal that the text
  // shows.
  EXPECT_NE(lines[2].find(fmt::format("Inside the band: {:.1f}% of the 20000 analyzed events.", inside / 200.0)),
            std::string::npos)
      << lines[2] << " vs " << inside;
}

// A refused call must leave the counter alone, or the ids the user sees would have gaps. It starts
// at 4 rather than 0 so that a reset would show as well as an increment.
TEST_F(ProposerTools, SingletGateRefusalsTakeNoId) {
  std::uint64_t counter = 4;
  using Case = std::pair<Json, std::string>;
  // Index 6 is the first one past the six channels. The second case pairs a width with an area,
  // the third pairs the areas of two parameters. Both exist in the file, so the refusal has to
  // name the channels and say what this tool fits.
  const Case cases[] = {
      {{{"x_parameter_index", 0}, {"y_parameter_index", 6}},
       "x_parameter_index or y_parameter_index is not a channel of this file; call list_parameters, or omit both to let "
       "the tool pick FSC-A vs FSC-H."},
      {{{"x_parameter_index", 4}, {"y_parameter_index", 0}},
       "[4] FSC-W vs [0] FSC-A is not an area-vs-height pair of one parameter; this tool fits area vs height only (e.g. "
       "FSC-A vs FSC-H). Omit the indices to let it choose."},
      {{{"x_parameter_index", 0}, {"y_parameter_index", 2}},
       "[0] FSC-A vs [2] SSC-A is not an area-vs-height pair of one parameter; this tool fits area vs height only (e.g. "
       "FSC-A vs FSC-H). Omit the indices to let it choose."},
  };
  for (const auto& [arguments, text] : cases) {
    const auto outcome = proposers::propose_singlet_gate(arguments, scope_, counter);
    EXPECT_TRUE(outcome.is_error);
    EXPECT_EQ(outcome.text, text);
    EXPECT_TRUE(outcome.proposals.empty());
  }
  EXPECT_EQ(counter, 4u);
  // The path still leads to the same readable file, and just the names differ. No name here is an
  // area: FSC has a height and a width, and SSC has no suffix. The refusal therefore follows from
  // the names, whatever the events are.
  proposers::MeasurementScope no_pulses = scope_;
  no_pulses.channels = {{"FSC-H", ""}, {"FSC-W", ""}, {"SSC", ""}, {"Time", ""}, {"FL1", ""}, {"FL2", ""}};
  EXPECT_EQ(
      proposers::propose_singlet_gate(Json::object(), no_pulses, counter).text,
      "This file has no scatter parameter recorded as area (-A) with height (-H) or width (-W), so no singlet gate "
      "can be fitted. Tell the user doublet discrimination is not possible from the recorded channels.");
  // The channels are valid here, so the tool gets as far as reading. The comparison stops at the
  // prefix because the rest of the sentence is the reader's own reason.
  proposers::MeasurementScope unreadable = scope_;
  unreadable.path = (dir_.path() / "gone.fcs").string();
  EXPECT_TRUE(proposers::propose_singlet_gate(Json::object(), unreadable, counter)
                  .text.starts_with("Could not read the events: "));
}

// The fallback when no area has a matching height: a straight cut on the width channel in place of
// a band. The text is shorter, three lines instead of five, and the scope's parent gate must reach
// both the hint sentence and the gate object.
TEST_F(ProposerTools, SingletGateCutsAWidthChannelWithoutAHeight) {
  proposers::MeasurementScope widths = scope_;
  widths.channels[1].name = "Time";  // no height channel: FSC-A against FSC-W
  // SSC-A and SSC-H would still form an area and height pair after FSC-H is gone, so this name has
  // to change too. Otherwise the tool could fit a band on side scatter and the width path would
  // not run.
  widths.channels[3].name = "SSC-B";
  widths.parent_name = "Cells";
  widths.label = "existing gate 'Cells'";
  // Starting at 1 makes the next id P2, which the first line and the hint must both use.
  std::uint64_t counter = 1;
  const auto outcome = proposers::propose_singlet_gate(Json::object(), widths, counter);
  ASSERT_FALSE(outcome.is_error) << outcome.text;
  const auto lines = text_lines(outcome.text);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Proposal P2: 'Singlets', on [0] FSC-A vs [4] FSC-W (width), measured in existing gate 'Cells'.");
  EXPECT_TRUE(lines[1].starts_with("Width cut at 1")) << lines[1];
  EXPECT_EQ(lines[2],
            "To propose it, call create_gate with {\"from_proposal\": \"P2\", \"name\": \"Singlets\", "
            "\"parent_gate_name\": \"Cells\"}. Do not retype the coordinates.");
  const auto& proposal = outcome.proposals.at(0);
  EXPECT_EQ(proposal.gate.at("parent_gate_name"), "Cells");
  ASSERT_EQ(proposal.measured.size(), 1u);
  // The measured value is stored with its channel index, here the width channel 4 and not the area
  // on x. Its bounds of 1100 and 1550 agree with the text above, where the cut starts with the
  // digit 1.
  EXPECT_EQ(proposal.measured[0].first, 4u);
  EXPECT_GT(proposal.measured[0].second, 1100);
  EXPECT_LT(proposal.measured[0].second, 1550);
}

// The target is free text and is matched loosely: letter case, extra words and synonyms are
// accepted, and the proposal carries one of two fixed names. "LYMPHOCYTE gate" becomes
// Lymphocytes, while "non-debris events" becomes Cells although it contains the word debris.
TEST_F(ProposerTools, ScatterGateReadsItsTargetAndAxes) {
  std::uint64_t counter = 0;
  const std::pair<const char*, const char*> named[] = {
      {"Lymphs", "Lymphocytes"}, {"LYMPHOCYTE gate", "Lymphocytes"}, {"WBC", "Cells"},
      {"white cells", "Cells"},  {"non-debris events", "Cells"},     {"intact", "Cells"}};
  for (const auto& [target, name] : named) {
    const auto outcome = proposers::propose_scatter_gate({{"target", target}}, scope_, counter);
    ASSERT_FALSE(outcome.is_error) << target << ": " << outcome.text;
    // The counter is read after the call has raised it, so the first target expects P1 and the
    // sixth P6.
    EXPECT_TRUE(outcome.text.starts_with(fmt::format(
        "Proposal P{}: '{}', polygon on [0] FSC-A vs [2] SSC-A, measured in the whole file.", counter, name)))
        << outcome.text;
  }
  EXPECT_EQ(counter, 6u);
  // A blank target is refused like an unknown one and is not taken as a default. The message
  // repeats the target as it was given, spaces included.
  for (const char* target : {"monocytes", "", "   "}) {
    const auto outcome = proposers::propose_scatter_gate({{"target", target}}, scope_, counter);
    EXPECT_TRUE(outcome.is_error);
    EXPECT_EQ(outcome.text,
              fmt::format("target '{}' is not one of cells, lymphocytes, leukocytes. Scatter alone cannot "
                          "identify other populations; use the marker tools for them.",
                          target));
  }
  // With the target left out the answer concerns the axes, so a missing target is treated
  // differently from an empty one. Channel 5 is shown with its marker in brackets because the
  // scope gives it a label.
  EXPECT_EQ(proposers::propose_scatter_gate({{"x_parameter_index", 5}, {"y_parameter_index", 4}}, scope_, counter).text,
            "[5] FL1-A (CD3) vs [4] FSC-W are not forward and side scatter; omit the indices to use FSC vs SSC.");
  EXPECT_EQ(counter, 6u);
}

TEST_F(ProposerTools, ScatterGateOnTheScatterPairCountsWhatItHolds) {
  // FSC-A of this file is the pulse area; take the debris-bearing scatter through explicit axes.
  proposers::MeasurementScope scatter = scope_;
  // The new name makes column 5 count as forward scatter: it begins with FSC and ends with -A. The
  // label is cleared on the next line so that the text names the channel without a marker in
  // brackets.
  scatter.channels[5].name = "FSC-PMT-A";  // the debris-bearing column, a scatter channel by name
  scatter.channels[5].label = "";
  std::uint64_t counter = 0;
  const auto outcome = proposers::propose_scatter_gate(
      {{"target", "cells"}, {"x_parameter_index", 5}, {"y_parameter_index", 2}}, scatter, counter);
  ASSERT_FALSE(outcome.is_error) << outcome.text;
  const auto lines = text_lines(outcome.text);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Proposal P1: 'Cells', polygon on [5] FSC-PMT-A vs [2] SSC-A, measured in the whole file.");
  EXPECT_TRUE(lines[1].starts_with("debris cut at FSC-PMT-A = ")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with("It excludes debris and saturated events only; it does not select a cell type."));
  const auto& proposal = outcome.proposals.at(0);
  // The debris cut lies on the x axis, so it is recorded under channel 5.
  EXPECT_EQ(proposal.measured.at(0).first, 5u);
  // The share is checked against the gate as returned, not against the tool's internal shape. A
  // polygon that changed while being written would therefore show up here.
  const std::uint64_t inside = members(proposal.gate);
  EXPECT_NE(lines[2].find(fmt::format("Inside: {:.1f}% of the 20000 analyzed events.", inside / 200.0)),
            std::string::npos)
      << lines[2] << " vs " << inside;
}

TEST(ProposerPieces, ScatterChannelsCoordinatesAndHints) {
  auto channels = [](std::vector<std::string> names) {
    std::vector<PanelChannel> out;
    for (auto& n : names) out.push_back({n, ""});
    return out;
  };
  using O = std::optional<std::size_t>;
  // An area channel wins over a height even when it comes later in the list, and the name between
  // the prefix and -A may be longer, as in FSC-PMT-A. Without an area the bare name is taken, the
  // first one if it occurs twice. Case and surrounding spaces are ignored. A width alone gives no
  // channel, since it is no measure of size to gate on.
  EXPECT_EQ(proposers::find_scatter_channel(channels({"FSC-H", "FSC-A", "SSC-W", "SSC-A"}), "FSC"), O{1});
  EXPECT_EQ(proposers::find_scatter_channel(channels({"FSC-H", "FSC-A", "SSC-W", "SSC-A"}), "SSC"), O{3});
  EXPECT_EQ(proposers::find_scatter_channel(channels({"FSC-PMT-A", "FSC-H"}), "FSC"), O{0});
  EXPECT_EQ(proposers::find_scatter_channel(channels({"FSC-W", "FSC", "FSC"}), "FSC"), O{1});
  EXPECT_EQ(proposers::find_scatter_channel(channels({"FL1-A", " fsc-a "}), "FSC"), O{1});
  EXPECT_EQ(proposers::find_scatter_channel(channels({"FSC-W"}), "FSC"), O{});
  // This test is wider than the search above: heights and back scatter count too. Three letters of
  // a known prefix are needed, so FS does not pass.
  for (const char* yes : {"BSC-A", "ssc", " FSC-H"}) EXPECT_TRUE(proposers::is_scatter_channel(yes)) << yes;
  for (const char* no : {"FS", "FL1-A", ""}) EXPECT_FALSE(proposers::is_scatter_channel(no)) << no;
  // Coordinates are shortened by size: 1234.5678 keeps one decimal and becomes 1234.6, while
  // 12.345678 keeps four and becomes 12.3457. The tie -250.25 goes away from zero to -250.3. JSON
  // has no NaN, so that coordinate is written as null and the vertex keeps its place.
  const std::vector<Point> vertices{{1234.5678, 12.345678}, {99.99996, -250.25}, {kNaN, 0.5}};
  EXPECT_EQ(proposers::polygon_coordinates_object(vertices).dump(),
            R"({"vertices":[[1234.6,12.3457],[100.0,-250.3],[null,0.5]]})");
  // The parent is known by id alone. The hint mentions a parent just by name and so leaves it out,
  // while the gate object carries the id. A caller that follows the hint does not lose the parent,
  // because the stored gate has it.
  proposers::MeasurementScope by_id;
  by_id.parent_gate_id = "g7";
  EXPECT_EQ(proposers::from_proposal_hint("P3", "Cells", by_id),
            "To propose it, call create_gate with {\"from_proposal\": \"P3\", \"name\": \"Cells\"}. Do not retype the "
            "coordinates.");
  const Json gate = proposers::proposal_gate_object("Cells", "polygon", 0, 2, by_id);
  EXPECT_EQ(
      gate.dump(),
      R"({"gate_type":"polygon","name":"Cells","parent_gate_id":"g7","x_parameter_index":0,"y_parameter_index":2})");
  // A range has one axis. The empty y index leaves the key out altogether instead of writing null,
  // and a default scope adds no parent key.
  EXPECT_EQ(proposers::proposal_gate_object("CD3+", "range", 5, std::nullopt, {}).dump(),
            R"({"gate_type":"range","name":"CD3+","x_parameter_index":5})");
}

TEST(MarkerChannels, ResolveTheChannelACallNames) {
  // Ten channels make the range in the refusal read 0-9. The fillers have no label, so CD4 sits on
  // channel 5 alone, and channel 6 carries two markers in one label.
  std::vector<PanelChannel> channels(10, PanelChannel{"FL9-A", ""});
  channels[5] = {"FL5-A", "CD4"};
  channels[6] = {"FL6-A", "CD4/CD8"};
  using R = std::variant<std::uint64_t, std::string>;
  const std::string required = "parameter_index is required (or name the marker, e.g. \"marker\": \"CD4\")";
  // A marker takes precedence over an index, even when the index is valid and points elsewhere: 2
  // with CD4 gives 5. It also rescues an index out of range. An index of -1 or 2.5 and a marker of
  // spaces count as not given. CD8 appears just in the shared label, so it is refused. The
  // expected indices are spelled as std::uint64_t because the variant does not accept a plain int,
  // which would be a narrowing conversion.
  const std::pair<Json, R> cases[] = {
      {{{"parameter_index", 2}}, R{std::uint64_t{2}}},
      {{{"parameter_index", 2}, {"marker", "CD4"}}, R{std::uint64_t{5}}},
      {{{"parameter_index", 2}, {"marker", "cd4"}}, R{std::uint64_t{5}}},
      {{{"parameter_index", 12}}, R{"parameter_index 12 is not a channel of this file (0-9). Call list_parameters."}},
      {{{"parameter_index", 12}, {"marker", "CD4"}}, R{std::uint64_t{5}}},
      {{{"parameter_index", -1}}, R{required}},
      {{{"parameter_index", 2.5}, {"marker", "   "}}, R{required}},
      {Json::object(), R{required}},
      {{{"marker", "CD8"}},
       R{"No channel in this file carries CD8 on its own, so no threshold can be found for it. Tell the user it is not "
         "measured here."}},
  };
  for (const auto& [arguments, expected] : cases) {
    EXPECT_EQ(proposers::resolve_marker_channel(arguments, channels), expected) << arguments.dump();
  }
  // Now channels 3 and 5 both carry CD4, so the marker no longer decides and the caller is asked
  // to choose. Channel 6 is missing from the choices because its label names two markers.
  channels[3] = {"FL3-A", "CD4"};
  EXPECT_EQ(proposers::resolve_marker_channel({{"marker", "CD4"}}, channels),
            (R{"Several channels carry CD4; pass parameter_index (one of [3, 5])."}));
  // With no channels the upper end of the range is shown as 0. Computing size minus one on an
  // unsigned zero would print an enormous number instead.
  EXPECT_EQ(proposers::resolve_marker_channel({{"parameter_index", 0}}, std::vector<PanelChannel>{}),
            (R{"parameter_index 0 is not a channel of this file (0-0). Call list_parameters."}));
  // These sit close to the technical names below and must still count as markers: TIM is not Time,
  // HDR-T2 is not HDR-T, and FL1-W is not Width. An empty name is not technical either.
  for (const char* marker : {"FL1-A", "", "TIM", "HDR-T2", "FL1-W", "CD4"})
    EXPECT_TRUE(proposers::is_marker_channel(marker)) << marker;
  for (const char* technical : {"Time", "TIME_MSW", "Event Count", "Width", "HDR-T", "SSC-A", "fsc"}) {
    EXPECT_FALSE(proposers::is_marker_channel(technical)) << technical;
  }
  EXPECT_EQ(proposers::single_marker_of_channel({"FL5-A", "CD4"}), std::optional<std::string>("CD4"));
  EXPECT_EQ(proposers::single_marker_of_channel({"FL6-A", "CD4/CD8"}), std::nullopt);
}

// The file for one-marker cuts: 8000 events with a CD3 channel that has two populations, a CD4
// channel without negatives and a Time channel. The scope lists the channels in file order, so CD3
// is index 2 and CD4 index 3, while their keywords are $P3S and $P4S.
class ThresholdTool : public ::testing::Test {
 protected:
  // FSC-A, FSC-H, FL1-A (CD3, negatives and positives), FL2-A (CD4, no negatives), Time.
  void SetUp() override {
    // A share of 0.55 goes to the lower population, which leaves 0.45 above a good cut. The test
    // of the proposals expects that share within 0.02.
    const std::vector<double> cd3 = two_populations(8000, 10, 6000, 0.55, 0.3, 31);
    Normal normal(32);
    std::vector<double> rows;
    for (std::size_t i = 0; i < cd3.size(); ++i) {
      // The absolute value guarantees that FL2-A has no negative value. The test of the channel
      // scales needs this, because negatives would be a reason to move away from the base
      // cofactor.
      rows.insert(rows.end(), {normal(50000, 5000), normal(40000, 4000), cd3[i], std::abs(normal(3000, 300)),
                               static_cast<double>(i)});
    }
    path_ = testing::write_fcs_file(dir_, "cd3.fcs", {"FSC-A", "FSC-H", "FL1-A", "FL2-A", "Time"}, rows,
                                    {{"$P3S", "CD3"}, {"$P4S", "CD4"}});
    scope_.label = "the whole file";
    scope_.path = path_.string();
    scope_.channels = {{"FSC-A", ""}, {"FSC-H", ""}, {"FL1-A", "CD3"}, {"FL2-A", "CD4"}, {"Time", ""}};
  }
  testing::TempDir dir_;
  std::filesystem::path path_;
  proposers::MeasurementScope scope_;
};

// One cut gives two proposals, so the counter rises by two, from 4 to 6, and the ids are P5 and
// P6. The positive range comes first and is the one the hint sentence offers.
TEST_F(ThresholdTool, ProposesThePositiveAndTheNegativeRangeOfAMarker) {
  std::uint64_t counter = 4;
  const auto outcome = proposers::find_threshold({{"marker", "CD3"}}, scope_, counter);
  ASSERT_FALSE(outcome.is_error) << outcome.text;
  EXPECT_EQ(counter, 6u);
  const auto lines = text_lines(outcome.text);
  ASSERT_EQ(lines.size(), 5u) << outcome.text;
  EXPECT_TRUE(lines[0].starts_with("Threshold for [2] FL1-A (CD3) in the whole file: ")) << lines[0];
  EXPECT_NE(lines[0].find("(raw, no compensation applied), at the density valley between modes near "),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find("Fitted in asinh with cofactor 150.0 (the plot's own transform"), std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[2], "GX-4 also models this marker; predict_populations reports its call for comparison.");
  EXPECT_TRUE(lines[3].starts_with("Proposals: P5 = 'CD3+' range [")) << lines[3];
  EXPECT_EQ(lines[4],
            "To propose it, call create_gate with {\"from_proposal\": \"P5\", \"name\": \"CD3+\"}. Do not retype the "
            "coordinates. A data-driven cut is provisional; an FMO or other control is the reference when one exists.");
  ASSERT_EQ(outcome.proposals.size(), 2u);
  const auto& positive = outcome.proposals[0];
  const auto& negative = outcome.proposals[1];
  EXPECT_EQ(positive.id, "P5");
  EXPECT_EQ(negative.id, "P6");
  EXPECT_EQ(positive.gate.at("name"), "CD3+");
  EXPECT_EQ(negative.gate.at("name"), "CD3-");
  EXPECT_EQ(positive.gate.at("gate_type"), "range");
  // Both ranges come from one measurement, so they must carry the same provenance.
  EXPECT_EQ(positive.gate.at("provenance"), negative.gate.at("provenance"));
  EXPECT_EQ(positive.gate.at("provenance").at("tool"), "find_threshold");
  EXPECT_EQ(positive.measured.at(0).first, 2u);
  // The cut has to fall between the two populations, which were drawn around 10 and 6000. The
  // bounds are wide because the exact valley depends on the fit.
  const double cut = positive.measured[0].second;
  EXPECT_GT(cut, 100);
  EXPECT_LT(cut, 2000);
  // The two ranges share this edge, so no value between them is left out. Rounding the two ends
  // differently would open a gap or an overlap.
  EXPECT_EQ(positive.gate.at("coordinates").at("min"), negative.gate.at("coordinates").at("max"));
  // The share above the cut is the share the positive gate holds.
  const auto region = gate_validation::gate_coordinates_from_args(positive.gate);
  ASSERT_TRUE(region);
  const std::size_t all[] = {0, 1, 2, 3, 4};
  const auto columns = app::load_event_columns(scope_.path, all, std::nullopt, std::nullopt);
  const std::uint64_t members = evaluated_count(*region, columns->columns);
  // Members of 8000 events in percent are members / 80. For example, 3600 members read 45.0.
  EXPECT_NE(lines[1].find(fmt::format("Above the cut: {:.1f}% of 8000 analyzed events", members / 80.0)),
            std::string::npos)
      << lines[1] << " vs " << members;
  EXPECT_NEAR(members / 8000.0, 0.45, 0.02);
}

TEST_F(ThresholdTool, RefusesWhatItCannotMeasure) {
  std::uint64_t counter = 0;
  using Case = std::pair<Json, std::string>;
  // The first two cases name channels that exist but are not markers. In the third, the marker
  // resolves to channel 2 and so meets the y index 2. FSC-H is refused as a second axis because
  // side scatter or another marker is needed there. The words "side scatter" are understood as a
  // request for that channel, which this file lacks.
  const Case cases[] = {
      {{{"parameter_index", 0}},
       "[0] FSC-A is a scatter or technical channel; find_threshold is for marker channels. Use propose_scatter_gate or "
       "propose_singlet_gate for scatter."},
      {{{"parameter_index", 4}},
       "[4] Time is a scatter or technical channel; find_threshold is for marker channels. Use propose_scatter_gate or "
       "propose_singlet_gate for scatter."},
      {{{"marker", "CD3"}, {"y_parameter_index", 2}},
       "The two axes are the same channel; omit y_parameter_index for a 1-D cut."},
      {{{"marker", "CD3"}, {"y_parameter_index", 9}}, "y_parameter_index 9 is not a channel of this file (0-4)."},
      {{{"marker", "CD3"}, {"y_parameter_index", 1}},
       "[1] FSC-H cannot be the second axis: use side scatter (SSC) or another marker channel."},
      {{{"marker", "CD3"}, {"y_marker", "side scatter"}}, "This file has no side-scatter channel."},
      {{{"marker", "CD19"}},
       "No channel in this file carries CD19 on its own, so no threshold can be found for it. Tell the user it is not "
       "measured here."},
  };
  for (const auto& [arguments, text] : cases) {
    const auto outcome = proposers::find_threshold(arguments, scope_, counter);
    EXPECT_TRUE(outcome.is_error);
    EXPECT_EQ(outcome.text, text) << arguments.dump();
  }
  // None of the refusals above may use up an id.
  EXPECT_EQ(counter, 0u);
}

// The cofactor sets where a channel's scale turns from linear to logarithmic. It starts from a
// base of 150, follows the declared range and reacts to negatives, and a cut is fitted on the
// resulting scale. A change here therefore moves the thresholds too.
TEST_F(ThresholdTool, ChannelScalesFollowRangeAndNegatives) {
  auto cd4 = proposers::channel_scale(scope_, 3);
  ASSERT_TRUE(cd4) << cd4.error();
  EXPECT_DOUBLE_EQ(cd4->cofactor, 150);  // no negatives: the base cofactor
  EXPECT_GE(cd4->top, 150);
  const auto small = testing::write_fcs_file(dir_, "small_range.fcs", {"FL1-A"}, std::vector<double>(300, 5.0),
                                             {{"$P1R", "1024"}});
  // The copy keeps the five channels of the fixture but points to a file with one. Index 0 can be
  // read, while index 3 fails at the file and gives the reading error checked below.
  proposers::MeasurementScope narrow = scope_;
  narrow.path = small.string();
  auto scale = proposers::channel_scale(narrow, 0);
  ASSERT_TRUE(scale) << scale.error();
  // The base is scaled by the declared range over 262144: 150 * 1024 / 262144 is about 0.586. With
  // the unscaled 150, values up to 1024 would be squeezed into a narrow part of the axis.
  EXPECT_NEAR(scale->cofactor, 150.0 * 1024 / 262144, 1e-12);
  EXPECT_EQ(proposers::channel_scale(narrow, 3).error().rfind("Could not read the channel: ", 0), 0u);
  // The note begins with a line feed so that it can be appended to a text as a line of its own.
  // The marker is matched exactly, so "cd3" and a missing marker give an empty string, which adds
  // nothing.
  EXPECT_EQ(proposers::model_cut_note(scope_.path, 2, std::string("CD3")),
            "\nGX-4 also models this marker; predict_populations reports its call for comparison.");
  EXPECT_EQ(proposers::model_cut_note(scope_.path, 2, std::string("cd3")), "");
  EXPECT_EQ(proposers::model_cut_note(scope_.path, 2, std::nullopt), "");
}

// Covers the two forms that a second axis brings. Another marker gives four quadrants. Side
// scatter gives a cut measured among the events with low side scatter, returned as rectangles.
// Both run on the same file, so the columns are loaded once.
TEST(ThresholdForms, QuadrantsOfTwoMarkersAndCutsBelowTheSideScatterEdge) {
  testing::TempDir dir;
  const std::vector<double> cd3 = two_populations(12000, 10, 6000, 0.5, 0.3, 41);
  const std::vector<double> cd4 = two_populations(12000, 15, 4000, 0.3, 0.3, 42);
  Normal normal(43);
  std::vector<double> rows;
  for (std::size_t i = 0; i < cd3.size(); ++i) {
    // a low side-scatter cluster (lymphocytes) and a high one
    const double ssc = std::exp(i % 4 == 0 ? normal(std::log(60000), 0.15) : normal(std::log(8000), 0.15));
    // The CD4 values are taken in a stride, so they are not paired with CD3 in the order they were
    // drawn. 7919 shares no factor with 12000, so each value is used exactly once: event 2 takes
    // 15838 - 12000 = 3838. A stride with a common factor would repeat some values and drop
    // others.
    rows.insert(rows.end(), {ssc, cd3[i], cd4[(i * 7919) % cd4.size()]});
  }
  const auto path = testing::write_fcs_file(dir, "quad.fcs", {"SSC-A", "FL1-A", "FL2-A"}, rows,
                                            {{"$P2S", "CD3"}, {"$P3S", "CD4"}});
  proposers::MeasurementScope scope;
  scope.label = "the whole file";
  scope.path = path.string();
  scope.channels = {{"SSC-A", ""}, {"FL1-A", "CD3"}, {"FL2-A", "CD4"}};
  const std::size_t all[] = {0, 1, 2};
  const auto columns = app::load_event_columns(scope.path, all, std::nullopt, std::nullopt);

  // Four quadrants take four ids, from P3 to P6.
  std::uint64_t counter = 2;
  const auto quadrants = proposers::find_threshold({{"marker", "CD3"}, {"y_marker", "CD4"}}, scope, counter);
  ASSERT_FALSE(quadrants.is_error) << quadrants.text;
  EXPECT_EQ(counter, 6u);
  EXPECT_TRUE(quadrants.text.starts_with(
      "Quadrants of [1] FL1-A (CD3) x [2] FL2-A (CD4) in the whole file (12000 events, raw, no compensation applied):\n"
      "- CD3 cut "))
      << quadrants.text;
  ASSERT_EQ(quadrants.proposals.size(), 4u);
  // The order is part of the contract, since the ids follow it: the two single positives, then the
  // double positive, then the double negative.
  const char* names[] = {"CD3+CD4-", "CD3-CD4+", "CD3+CD4+", "CD3-CD4-"};
  std::uint64_t members = 0;
  for (std::size_t q = 0; q < 4; ++q) {
    const auto& p = quadrants.proposals[q];
    EXPECT_EQ(p.id, fmt::format("P{}", q + 3));
    EXPECT_EQ(p.gate.at("name"), names[q]);
    EXPECT_EQ(p.gate.at("provenance").at("method"), "quadrants");
    const auto region = gate_validation::gate_coordinates_from_args(p.gate);
    ASSERT_TRUE(region);
    const std::uint64_t inside = evaluated_count(*region, columns->columns);
    members += inside;
    // The percentage of 12000 events is inside / 120, so 3000 members read 25.0.
    EXPECT_NE(quadrants.text.find(fmt::format("P{} = '{}' ({:.1f}%)", q + 3, names[q], inside / 120.0)),
              std::string::npos)
        << quadrants.text << " vs " << inside;
  }
  // Adding up the four counts shows that no region is missed or counted twice. The margin of ten
  // leaves room for events on a shared edge.
  EXPECT_NEAR(static_cast<double>(members), 12000, 10);  // the quadrants tile the population

  // The counter starts afresh because this part checks the form of the result and not the ids.
  counter = 0;
  const auto low = proposers::find_threshold({{"marker", "CD3"}, {"y_marker", "SSC"}}, scope, counter);
  ASSERT_FALSE(low.is_error) << low.text;
  EXPECT_TRUE(low.text.starts_with("Threshold for CD3 on [1] FL1-A (CD3) x [0] SSC-A in the whole file: ")) << low.text;
  EXPECT_NE(low.text.find("low-side-scatter events (SSC-A <= "), std::string::npos) << low.text;
  ASSERT_EQ(low.proposals.size(), 2u);
  const auto& positive = low.proposals[0];
  EXPECT_EQ(positive.gate.at("gate_type"), "rectangle");
  ASSERT_EQ(positive.measured.size(), 2u);
  // The second measured value is the side-scatter limit, after the marker cut. It has to lie
  // between the clusters at 8000 and 60000, and the bounds keep it clear of both.
  const double edge = positive.measured[1].second;
  EXPECT_GT(edge, 12000);
  EXPECT_LT(edge, 40000);
  // The limit is stored twice, in the provenance and as the top of the rectangle. The two must be
  // equal, or the record would describe another gate than the one drawn.
  EXPECT_EQ(positive.gate.at("provenance").at("sideScatterMax"), positive.gate.at("coordinates").at("y_max"));
  // The positive rectangle holds about half of the three quarters below the edge.
  const auto region = gate_validation::gate_coordinates_from_args(positive.gate);
  // Three quarters of the events lie in the low cluster and half of those are CD3 positive: 0.75 *
  // 0.5 = 0.375.
  EXPECT_NEAR(evaluated_count(*region, columns->columns) / 12000.0, 0.375, 0.03);
}

// The minimum counts usable values, not entries. With 199 positive values, one negative and one
// NaN the vector has 201 entries and still gives no edge. One more positive value makes 200 and is
// enough, so the limit itself is included.
TEST(ThresholdForms, LowSideScatterEdgeNeedsTwoHundredPositiveValues) {
  Normal normal(44);
  std::vector<double> ssc;
  for (int i = 0; i < 199; ++i) ssc.push_back(std::exp(normal(std::log(8000), 0.15)));
  ssc.push_back(-5);
  ssc.push_back(kNaN);
  EXPECT_EQ(proposers::low_scatter_edge(ssc), std::nullopt);
  ssc.push_back(8000);
  EXPECT_TRUE(proposers::low_scatter_edge(ssc));
  // A lone cluster: three of its widths above its peak.
  std::vector<double> lone;
  for (int i = 0; i < 20000; ++i) lone.push_back(std::exp(normal(std::log(8000), 0.15)));
  // The cluster has a width of 0.15 in the logarithm, so three widths above its peak is 8000 *
  // exp(0.45), about 12550. The bounds allow for the error of the estimate.
  const auto edge = proposers::low_scatter_edge(lone);
  ASSERT_TRUE(edge);
  EXPECT_GT(*edge, 11000);
  EXPECT_LT(*edge, 14500);
}

// A gate's role depends on its name and its channels together. The same axes give quality control
// under one name and Other under another, according to whether the name means the events kept or
// the events thrown away.
TEST(GateRoles, QualityControlMarkerAndOtherGates) {
  const std::vector<PanelChannel> channels{{"FSC-A", ""},          {"FSC-H", ""}, {"SSC-A", ""},   {"FL1-A", "CD3"},
                                           {"FL2-A", "LIVE/DEAD"}, {"Time", ""},  {"FL3-A", "CD4"}};
  using proposers::GateRole;
  using proposers::QcKind;
  // A null name leaves the key out, which is different from an empty name, and one or two axes are
  // written according to the length of the vector.
  auto args = [](const char* name, std::vector<std::uint64_t> axes) {
    Json out = Json::object();
    if (name) out["name"] = name;
    if (!axes.empty()) out["x_parameter_index"] = axes[0];
    if (axes.size() > 1) out["y_parameter_index"] = axes[1];
    return out;
  };
  // "Doublets" and "Debris" sit on the right axes but name what is discarded, so they have no
  // quality-control kind. "Dead cells" stays Other even on the CD3 channel, so the name overrules
  // the marker. One marker axis is enough, as with Time against CD3. Index 7 is past the seven
  // channels and is ignored, which leaves CD3 to decide.
  const std::tuple<Json, std::optional<QcKind>, GateRole> cases[] = {
      {args("Singlets", {0, 1}), QcKind::Singlet, GateRole::QualityControl},
      {args("Doublets", {0, 1}), std::nullopt, GateRole::Other},
      {args("Lymphocytes", {0, 2}), QcKind::Scatter, GateRole::QualityControl},
      {args("Debris", {0, 2}), std::nullopt, GateRole::Other},
      {args("Live", {4}), QcKind::Viability, GateRole::QualityControl},
      {args("Dead cells", {4}), std::nullopt, GateRole::Other},
      {args("Live/Dead", {4}), QcKind::Viability, GateRole::QualityControl},
      {args(nullptr, {3}), std::nullopt, GateRole::Marker},
      {args("Dead cells", {3}), std::nullopt, GateRole::Other},
      {args("T", {5, 3}), std::nullopt, GateRole::Marker},
      {args("T", {5}), std::nullopt, GateRole::Other},
      {args("T", {7, 3}), std::nullopt, GateRole::Marker},
  };
  for (const auto& [arguments, kind, role] : cases) {
    const std::string name = arguments.value("name", std::string());
    EXPECT_EQ(proposers::qc_gate_kind(name, gate_validation::read_axis_indices(arguments, channels.size()), channels),
              kind)
        << arguments.dump();
    EXPECT_EQ(proposers::qc_kind_of_args(arguments, channels), role) << arguments.dump();
  }
  // Here the index 7 is passed directly, without the reader that knows the channel count. The
  // function must therefore check the range itself before it looks a channel up.
  const std::uint64_t beyond[] = {7, 3};
  EXPECT_EQ(proposers::qc_gate_kind("T", beyond, channels), std::nullopt);
  for (const char* discarded : {"Beads", "Dead cells", "Debris"})
    EXPECT_TRUE(proposers::name_has_qc_word(discarded)) << discarded;
  // These contain the same words but name what remains after the exclusion, so a plain search for
  // the word would be wrong. "Live/Dead" names the stain and not the dead cells.
  for (const char* kept : {"Live/Dead", "Doublet exclusion", "Non-debris", "Debris-free", "Dead removed",
                           "Singlets (no doublets)", "CD3+"}) {
    EXPECT_FALSE(proposers::name_has_qc_word(kept)) << kept;
  }
}

TEST(GateRoles, TheTCellParentOfCd4AndCd8Subsets) {
  // The name must say CD3+ and must not narrow the cells to a subset by CD4 or CD8. Negative
  // subsets, as in CD3+CD4-CD8-, are still accepted. "T cells" without CD3+ is not.
  for (const char* yes : {"CD3+", "CD3+ T cells", "CD3+CD4-CD8-"}) EXPECT_TRUE(proposers::is_t_cell_name(yes)) << yes;
  for (const char* no : {"CD3+CD4+", "CD3+ CD8 dim", "CD3-", "T cells"})
    EXPECT_FALSE(proposers::is_t_cell_name(no)) << no;
  const std::vector<PanelChannel> channels{{"FSC-A", ""}, {"SSC-A", ""}, {"FL1-A", "CD3"}, {"FL3-A", "CD4"}};
  auto gate = [](const char* id, const char* name, std::vector<std::uint64_t> axes) {
    GateContextEntry g;
    g.id = id;
    g.name = name;
    g.axis_indices = std::move(axes);
    return g;
  };
  // The second gate is also CD3 positive, but its name marks it as a CD4 subset. Measuring CD8
  // inside it would lose the cells looked for, so the third gate is the one to find.
  const std::vector<GateContextEntry> gates{gate("g1", "Lymphocytes", {0, 1}), gate("g2", "CD3+CD4+ T cells", {2, 3}),
                                            gate("g3", "CD3+ T cells", {2})};
  using proposers::GateRole;
  // A pending gate is preferred to an existing one, which is why the answer is "CD3+". The later
  // entry has a fitting name but the role Other, so it is passed over.
  const std::vector<proposers::PendingRole> pending{{"CD3+", GateRole::Marker}, {"CD3+ late", GateRole::Other}};
  EXPECT_EQ(proposers::default_parent_population(pending, channels, gates), std::optional<std::string>("CD3+"));
  EXPECT_EQ(proposers::default_parent_population({}, channels, gates), std::optional<std::string>("CD3+ T cells"));
  // Two gates with the same name leave the parent unclear, as a parent is returned by name. The
  // answer is then no default instead of the first match.
  std::vector<GateContextEntry> twins = gates;
  twins.push_back(gate("g4", "CD3+ T cells", {2}));
  EXPECT_EQ(proposers::default_parent_population({}, channels, twins), std::nullopt);
}

// The proposer tools on files of real instruments: every count a proposal reports is the count of
// its gate over the file's events.
TEST(ProposersOnRealFiles, ReportedSharesAreTheGatesOwnCounts) {
  const std::string path = std::string(MORVANTIX_SHARED_DATA) + "/fcs/100715.fcs";
  auto info = load_dataset_blocking(path);
  ASSERT_TRUE(info) << info.error();
  proposers::MeasurementScope scope;
  scope.label = "the whole file";
  scope.path = path;
  // The empty workspace adds no labels of its own, so the markers are those recorded in the file.
  scope.channels = channel_marker_labels(info->parameters, WorkspaceContext{});
  std::vector<std::size_t> all(scope.channels.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  const auto columns = app::load_event_columns(path, all, std::nullopt, std::nullopt);
  ASSERT_TRUE(columns);
  const double total = static_cast<double>(columns->columns.front().size());

  std::uint64_t counter = 0;
  const auto cells = proposers::propose_scatter_gate({{"target", "cells"}}, scope, counter);
  ASSERT_FALSE(cells.is_error) << cells.text;
  const auto singlets = proposers::propose_singlet_gate(Json::object(), scope, counter);
  ASSERT_FALSE(singlets.is_error) << singlets.text;
  const auto cd4 = proposers::find_threshold({{"marker", "CD4"}}, scope, counter);
  ASSERT_FALSE(cd4.is_error) << cd4.text;
  // One scatter gate, one singlet gate and two ranges of the threshold make four ids.
  EXPECT_EQ(counter, 4u);
  // Each outcome is paired with the sentence in which it reports its share. The share compared is
  // that of the first proposal, which for the threshold is the positive range and so matches
  // "Above the cut".
  const std::pair<const proposers::ProposerOutcome*, const char*> reported[] = {
      {&cells, "Inside: {:.1f}% of the {} analyzed events."},
      {&singlets, "Inside the band: {:.1f}% of the {} analyzed events."},
      {&cd4, "Above the cut: {:.1f}% of {} analyzed events;"}};
  for (const auto& [outcome, sentence] : reported) {
    const auto region = gate_validation::gate_coordinates_from_args(outcome->proposals.front().gate);
    ASSERT_TRUE(region) << outcome->proposals.front().gate.dump();
    const double members = static_cast<double>(evaluated_count(*region, columns->columns));
    // Coordinates are rounded into the gate; the share may move by a tenth of a percent at most.
    const bool exact = outcome->text.find(fmt::vformat(
                           sentence, fmt::make_format_args(100 * members / total, columns->columns.front().size()))) !=
                       std::string::npos;
    // The text is searched for the share moved by a tenth either way. A gate holding 62.44% prints
    // as 62.4, and 62.5 and 62.3 are accepted too. The event count in the sentence has to match
    // exactly in each case.
    const bool near = outcome->text.find(fmt::vformat(
                          sentence, fmt::make_format_args(100 * members / total + 0.1,
                                                          columns->columns.front().size()))) != std::string::npos ||
                      outcome->text.find(fmt::vformat(
                          sentence, fmt::make_format_args(100 * members / total - 0.1,
                                                          columns->columns.front().size()))) != std::string::npos;
    EXPECT_TRUE(exact || near) << outcome->text << "\nmembers " << members;
  }
}

// The runner stands between a tool call and the proposers: it picks the population to measure in,
// calls the tool and stores the proposals in the request's state. The calls below share one such
// state, so their order matters. The ids and sizes expected later depend on what earlier calls
// added.
TEST(ProposerRunner, ChoosesThePopulationAndKeepsWhatWasMeasured) {
  testing::TempDir dir;
  const Pulses p = pulse_sample(12000, 0.1, 51);
  const std::vector<double> cd3 = two_populations(12000, 10, 6000, 0.4, 0.3, 52);
  const std::vector<double> cd4 = two_populations(12000, 15, 5000, 0.5, 0.3, 53);
  Normal normal(54);
  std::vector<double> rows;
  for (std::size_t i = 0; i < 12000; ++i) {
    rows.insert(rows.end(), {p.area[i], p.height[i], std::exp(normal(std::log(8000), 0.2)), cd3[i], cd4[i]});
  }
  const auto path = testing::write_fcs_file(dir, "run.fcs", {"FSC-A", "FSC-H", "SSC-A", "FL1-A", "FL2-A"}, rows,
                                            {{"$P4S", "CD3"}, {"$P5S", "CD4"}});
  WorkspaceContext workspace;
  workspace.active_file_path = path.string();
  GateContextEntry t_cells;
  t_cells.id = "g1";
  t_cells.name = "CD3+ T cells";
  t_cells.axis_indices = std::vector<std::uint64_t>{3};
  // The range from 1000 upwards on channel 3 holds the CD3 positives. This geometry lets the
  // runner measure inside the gate. The gate "Bare" gets none, which the refusals below need.
  t_cells.population_gate = gating::GateSpec{gating::RangeSpec{3, 1000, 1e9}};
  GateContextEntry bare;
  bare.id = "g2";
  bare.name = "Bare";
  workspace.gates = {t_cells, bare};
  auto call = [](const char* name, Json arguments) { return ToolCall{"call-1", name, std::move(arguments)}; };

  pending_proposals::RequestProposalState request;
  auto cd4_cut = proposers::run_proposer_tool(request, call("find_threshold", {{"marker", "CD4"}}), workspace);
  ASSERT_FALSE(cd4_cut.is_error) << cd4_cut.content;
  EXPECT_EQ(cd4_cut.tool_call_id, "call-1");
  EXPECT_TRUE(cd4_cut.content.starts_with(
      "No parent was named, so this was measured inside 'CD3+ T cells' (the CD3+ gate: CD4 and CD8 subsets are "
      "measured among T cells), not the whole file; pass \"parent_gate_name\" to choose another, or \"whole_file\": "
      "true.\nThreshold for [4] FL2-A (CD4) in existing gate 'CD3+ T cells': "))
      << cd4_cut.content;
  EXPECT_EQ(request.proposal_counter, 2u);
  ASSERT_EQ(request.measured_proposals.size(), 2u);
  EXPECT_EQ(request.measured_proposals[0].gate.at("parent_gate_name"), "CD3+ T cells");
  // Measured values are collected by channel index. Both ranges report the same cut on channel 4,
  // so it is stored twice, without removing duplicates.
  EXPECT_EQ(request.measured_values.at(4).size(), 2u);  // the cut, once per proposal

  // The flag switches off the default parent, and the explanation in front of the text goes with
  // it. This call takes the ids P3 and P4.
  auto whole = proposers::run_proposer_tool(request, call("find_threshold", {{"marker", "CD4"}, {"whole_file", true}}),
                                            workspace);
  ASSERT_FALSE(whole.is_error) << whole.content;
  EXPECT_TRUE(whole.content.starts_with("Threshold for [4] FL2-A (CD4) in the whole file: ")) << whole.content;
  // The default parent applies to CD4 and CD8 subsets. Singlets are measured in the whole file,
  // with no explanation in front, and get the next id, P5.
  auto singlets = proposers::run_proposer_tool(request, call("propose_singlet_gate", Json::object()), workspace);
  ASSERT_FALSE(singlets.is_error) << singlets.content;
  EXPECT_TRUE(singlets.content.starts_with(
      "Proposal P5: 'Singlets', polygon on [0] FSC-A vs [1] FSC-H, measured in the whole file."))
      << singlets.content;
  EXPECT_EQ(request.measured_proposals.size(), 5u);

  // Pending proposals are found by name and measured on their proposed geometry.
  pending_proposals::proposal_from_call(request.proposals,
                                        {{"name", "Singlets"},
                                         {"gate_type", "range"},
                                         {"x_parameter_index", 0},
                                         {"coordinates", {{"min", 0}, {"max", 1e9}}}},
                                        workspace.gates, std::nullopt);
  // A parent that has been proposed but not approved can be measured in. It is found under its
  // name in the request's proposals, and the geometry used is the range just entered there, not
  // the polygon of P5.
  auto inside = proposers::run_proposer_tool(
      request, call("find_threshold", {{"marker", "CD3"}, {"parent_gate_name", "Singlets"}}), workspace);
  ASSERT_FALSE(inside.is_error) << inside.content;
  EXPECT_TRUE(inside.content.starts_with(
      "Threshold for [3] FL1-A (CD3) in 'Singlets' (pending approval; measured on its proposed geometry): "))
      << inside.content;

  // Both numbers are taken after the last successful call, so the comparison at the end concerns
  // the refusals alone.
  const std::size_t before = request.measured_proposals.size();
  const std::uint64_t counter = request.proposal_counter;
  using Case = std::pair<Json, std::string>;
  // The first parent is unknown under any name. The second is found by its id but has no geometry
  // to evaluate. Neither falls back to the whole file, because the shares would then describe
  // another population than the one asked for.
  const Case refusals[] = {
      {{{"parent_gate_name", "Nope"}},
       "Nothing was measured: parent 'Nope' is neither a gate proposed earlier in this conversation nor exactly one "
       "existing gate. Omit it to measure the whole file, or use the exact name."},
      {{{"parent_gate_id", "g2"}},
       "Nothing was measured: the population of existing gate 'Bare' is not available. Measure in its nearest existing "
       "ancestor, or omit the parent for the whole file."},
  };
  for (const auto& [arguments, text] : refusals) {
    const auto refused = proposers::run_proposer_tool(request, call("propose_scatter_gate", arguments), workspace);
    EXPECT_TRUE(refused.is_error);
    EXPECT_EQ(refused.content, text);
  }
  // Channel names for the compensation without the matrix itself are an error and are not read as
  // no compensation. Measuring raw values here would give cuts on another scale than the user
  // sees.
  WorkspaceContext malformed = workspace;
  malformed.spillover_channels = std::vector<std::string>{"FL1-A"};
  EXPECT_TRUE(proposers::run_proposer_tool(request, call("propose_scatter_gate", Json::object()), malformed)
                  .content.starts_with("Nothing was measured: the compensation context is incomplete"));
  EXPECT_EQ(
      proposers::run_proposer_tool(request, call("propose_scatter_gate", Json::object()), WorkspaceContext{}).content,
      "No FCS file is currently loaded, or it cannot be read.");
  // The refusals must leave no trace in the request: no stored proposal and no used id.
  EXPECT_EQ(request.measured_proposals.size(), before);
  EXPECT_EQ(request.proposal_counter, counter);
}

}  // namespace
}  // namespace morvantix::ai
