/*
 * Checks how an opened file becomes the encoder's input: the category, identity and transform of
 * its channels, then the tokens and values, or the reasons for a refusal. Most tests build a small
 * file in memory, whose cell values follow a simple formula so that results can be worked out by
 * hand, and run it through the panel preparation with a shared vocabulary and the built-in model.
 * A failed result is flattened to a list of texts for comparison. Scale estimation, coverage and
 * vocabulary identities are also tested by direct calls, coverage against a tiny bundle whose
 * manifest is edited before it is loaded.
 */
#include "core/model/preprocess.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "core/marker_vocab/vocabulary.hpp"
#include "core/tests/model/built_in_model.hpp"
#include "tiny_bundle.hpp"

namespace morvantix::model {
namespace {

using testing::built_in;
using testing::vocabulary;

using preprocess::ChannelCategory;

// An absent stain leaves the parameter without a label. The log flag matters when two channels
// share an identity, where the linear one is preferred.
struct Channel {
  std::string name;
  std::optional<std::string> stain;
  bool log = false;
};

// An opened file made in memory: event e of channel j holds base × (j + 1) + step × e.
fcs::FcsFile make_file(const std::vector<Channel>& channels, std::size_t events, double base = 100, double step = 1) {
  fcs::FcsFile f;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    fcs::FcsParameter p;
    p.name = channels[i].name;
    p.label = channels[i].stain;
    p.index = i;
    if (channels[i].log) p.amplification = fcs::Amplification::logarithmic(4, 1);
    f.text.parameters.push_back(p);
  }
  f.events = *fcs::EventMatrix::zeros(events, channels.size());
  for (std::size_t e = 0; e < events; ++e) {
    // Rows are events and columns are channels. With the defaults, event 7 of channel 3 holds 100
    // × 4 + 7 = 407, a number the token test relies on.
    for (std::size_t j = 0; j < channels.size(); ++j)
      f.events.at(e, j) = base * static_cast<double>(j + 1) + step * static_cast<double>(e);
  }
  f.text.total_events = static_cast<std::uint32_t>(events);
  return f;
}

// Tests address these channels by position: 0 is scatter, 2 to 4 are the stained markers and 5 is
// Time. Inserting a channel would shift the expected indices.
const std::vector<Channel> kPanel = {{"FSC-A", {}},       {"SSC-A", {}},        {"FL1-A", "CD3 FITC"},
                                     {"FL2-A", "CD4 PE"}, {"FL3-A", "CD8 APC"}, {"Time", {}}};

auto prepare(const fcs::FcsFile& f, std::optional<std::string_view> path = std::nullopt) {
  return preprocess::prepare_panel(f, vocabulary(), built_in(), path);
}

// Success gives an empty list, so refusal(in)[0] is valid just in the message of a failed
// assertion, which GoogleTest evaluates only on failure. A CoreError gets the prefix "error: " to
// tell it from a refusal's reasons.
std::vector<std::string> refusal(const std::expected<preprocess::PanelInputs, preprocess::PanelProblem>& r) {
  if (r) return {};
  if (const auto* u = std::get_if<preprocess::Unreadable>(&r.error())) return u->reasons;
  return {"error: " + std::get<CoreError>(r.error()).display()};
}

TEST(Preprocess, ChannelsTransformsAndTokens) {
  auto in = prepare(make_file(kPanel, 50));
  ASSERT_TRUE(in) << refusal(in)[0];
  ASSERT_EQ(in->channels.size(), 6u);
  EXPECT_EQ(in->channels[0].transform, "linear-pctl");
  EXPECT_EQ(in->channels[0].category, ChannelCategory::Scatter);
  EXPECT_EQ(in->channels[2].identity, "CD3");
  EXPECT_EQ(in->channels[2].transform, "asinh-data");
  EXPECT_EQ(in->channels[2].key, "c2");
  EXPECT_EQ(in->channels[5].transform, "raw");
  EXPECT_FALSE(in->channels[5].usable);
  EXPECT_EQ(in->markers_read, (std::vector<std::string>{"FSC-A", "SSC-A", "CD3", "CD4", "CD8"}));
  // Tokens run parallel to markers_read. Time is not usable, so six channels give five tokens.
  EXPECT_EQ(in->tokens, (std::vector<std::uint64_t>{39, 52, 18, 19, 30}));
  EXPECT_EQ(in->n_cells, 50u);
  EXPECT_FALSE(in->compensated);
  // One row per cell and one column per token, so cell 7 starts at 5 * 7. The transformed matrix
  // keeps all six channels, which is why its index below is 7 * 6 + 5.
  ASSERT_EQ(in->values.size(), 50u * 5u);
  // Each value is the transformed channel: FSC-A (column 0) over its 99.9th percentile.
  EXPECT_EQ(in->values[5 * 7], static_cast<float>((100.0 + 7) / in->channels[0].percentile_scale.value()));
  // The pair is the divisor inside asinh and the value that maps to 1. Column 3 is CD4, where cell
  // 7 holds 407 before the transform.
  const auto [c, top] = in->channels[3].asinh_parameters.value();
  EXPECT_EQ(in->values[5 * 7 + 3], static_cast<float>(std::asinh((400.0 + 7) / c) / std::asinh(top / c)));
  EXPECT_EQ(in->transformed[7 * 6 + 5], 607.0f);  // Time, raw
}

// Columns the program computed after opening (an embedding's two) are no stain: not read, and not
// listed among the stained channels the model could not match.
TEST(Preprocess, ComputedColumnsAreNoStainedChannels) {
  std::vector<Channel> channels = kPanel;
  channels.push_back({"UMAP1", "UMAP 1"});
  channels.push_back({"UMAP2", "UMAP 2"});
  channels.push_back({"FL5-A", "Bar"});
  fcs::FcsFile f = make_file(channels, 20);
  // The derived flag makes the difference: Bar, also unknown to the vocabulary but not derived, is
  // still listed as unmatched.
  f.text.parameters[6].derived = true;
  f.text.parameters[7].derived = true;
  auto in = prepare(f);
  ASSERT_TRUE(in) << refusal(in)[0];
  for (const std::size_t j : {6u, 7u}) {
    EXPECT_EQ(in->channels[j].category, ChannelCategory::Technical) << j;
    EXPECT_FALSE(in->channels[j].usable) << j;
  }
  EXPECT_EQ(preprocess::unresolved_channel_labels(in->channels), (std::vector<std::string>{"Bar (FL5-A)"}));
  EXPECT_EQ(in->markers_read, (std::vector<std::string>{"FSC-A", "SSC-A", "CD3", "CD4", "CD8"}));
}

// The channel name picks the transform even where the stain says otherwise: SSC-B-A is a CD4
// marker yet is scaled linearly like scatter, and TIME stays raw despite its stain Foo. An
// unresolved stain still gets the asinh transform. CD3, CD8 and CD14 are there to keep the panel
// readable.
TEST(Preprocess, NamesDecideTheTransform) {
  auto in = prepare(make_file(
      {{"SSC-B-A", "CD4"}, {"TIME", "Foo"}, {"FL5-A", "Bar"}, {"FL1-A", "CD3"}, {"FL2-A", "CD8"}, {"FL3-A", "CD14"}},
      10));
  ASSERT_TRUE(in) << refusal(in)[0];
  EXPECT_EQ(in->channels[0].category, ChannelCategory::Marker);
  EXPECT_EQ(in->channels[0].transform, "linear-pctl");
  EXPECT_EQ(in->channels[1].transform, "raw");
  EXPECT_EQ(in->channels[2].category, ChannelCategory::Unresolved);
  EXPECT_EQ(in->channels[2].transform, "asinh-data");
  EXPECT_EQ(preprocess::unresolved_channel_labels(in->channels), (std::vector<std::string>{"Bar (FL5-A)"}));
}

TEST(Preprocess, ControlTubes) {
  // A null field leaves its keyword or path out altogether, which is not the same as an empty one.
  struct Case {
    const char* fil;
    const char* src;
    const char* path;
    bool refused;
  };
  const Case cases[] = {
      {"Comp_CD3.fcs", nullptr, nullptr, true},
      {"Unstained control", nullptr, nullptr, true},
      {nullptr, "Compensation Controls", nullptr, true},
      {"sample.fcs", nullptr, "/data/Computations/sample.fcs", false},  // folders are not looked at
      {"sample.fcs", nullptr, "/data/runs/COMP_tube.fcs", true},
      {nullptr, nullptr, nullptr, false},  // "unknown"
  };
  for (const Case& c : cases) {
    fcs::FcsFile f = make_file(kPanel, 10);
    if (c.fil) f.text.keywords["$FIL"] = c.fil;
    if (c.src) f.text.keywords["$SRC"] = c.src;
    const auto path = c.path ? std::optional<std::string_view>(c.path) : std::nullopt;
    // The panel itself is readable, so a refused case must give the control-tube reason and
    // nothing else. The cases also show that letter case does not matter.
    const auto reasons = refusal(prepare(f, path));
    if (c.refused) {
      EXPECT_EQ(reasons, (std::vector<std::string>{std::string(preprocess::kControlTubeReason)})) << c.fil;
    } else {
      EXPECT_TRUE(reasons.empty()) << (c.path ? c.path : "no path");
    }
  }
}

TEST(Preprocess, UnreadablePanels) {
  EXPECT_EQ(refusal(prepare(make_file({{"FSC-A", {}}, {"SSC-A", {}}, {"FL1-A", {}}, {"FL2-A", {}}}, 10))),
            (std::vector<std::string>{std::string(preprocess::kNoMarkerNamesReason)}));
  // These channels do have stains, but none resolves to a marker, so the reason differs from that
  // of a panel without names.
  EXPECT_EQ(refusal(prepare(make_file({{"FSC-A", {}}, {"FL1-A", "Foo"}, {"FL2-A", "Bar"}}, 10))),
            (std::vector<std::string>{std::string(preprocess::kTooFewMarkersReason)}));
  // Reasons add up rather than stopping at the first, and come in a fixed order: control tube,
  // then missing names.
  fcs::FcsFile both = make_file({{"FSC-A", {}}, {"FL1-A", {}}}, 10);
  both.text.keywords["$FIL"] = "comp";
  EXPECT_EQ(refusal(prepare(both)), (std::vector<std::string>{std::string(preprocess::kControlTubeReason),
                                                              std::string(preprocess::kNoMarkerNamesReason)}));
  // Markers the vocabulary knows but the model has no token for.
  EXPECT_EQ(refusal(prepare(make_file({{"FL1-A", "CD8B"}, {"FL2-A", "GZMB"}, {"FL3-A", "IL4"}}, 10))),
            (std::vector<std::string>{"error: Model error: None of this panel's 3 resolved channels correspond to "
                                      "markers the model knows, so it cannot read this file at all. Unreadable: CD8B, "
                                      "GZMB, IL4."}));
}

TEST(Preprocess, DuplicateIdentities) {
  auto mixed = prepare(
      make_file({{"FSC-A", {}}, {"FL1-A", "CD4", true}, {"FL2-A", "CD4"}, {"FL3-A", "CD3"}, {"FL4-A", "CD8"}}, 10));
  ASSERT_TRUE(mixed);
  // Positions count the file's channels, not the tokens. The logarithmic CD4 at position 1 is left
  // out.
  EXPECT_EQ(mixed->token_positions, (std::vector<std::size_t>{0, 2, 3, 4}));  // the linear CD4 is read

  ::testing::internal::CaptureStderr();
  // With both channels linear there is nothing to choose by, so the first is kept, position 1 is
  // dropped and a warning goes to stderr.
  auto same = prepare(make_file({{"FL1-A", "CD4"}, {"FL2-A", "CD4"}, {"FL3-A", "CD3"}, {"FL4-A", "CD8"}}, 10));
  const std::string warning = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(same);
  EXPECT_EQ(same->token_positions, (std::vector<std::size_t>{0, 2, 3}));
  EXPECT_NE(warning.find("[morvantix-core] WARNING: 2 channels map to identity CD4 with no log/lin distinction (all "
                         "amplification=linear); possible vocabulary mismapping"),
            std::string::npos)
      << warning;

  // DUMP is exempt from the duplicate rule: both channels stay, and the marker is listed twice.
  auto dumps = prepare(
      make_file({{"FL1-A", "Dump"}, {"FL2-A", "DUMP CD14/CD19"}, {"FL3-A", "CD3"}, {"FL4-A", "CD8"}}, 10));
  ASSERT_TRUE(dumps) << refusal(dumps)[0];
  EXPECT_EQ(dumps->markers_read, (std::vector<std::string>{"DUMP", "DUMP", "CD3", "CD8"}));
}

fcs::EventMatrix column(const std::vector<double>& values) {
  auto m = *fcs::EventMatrix::zeros(values.size(), 1);
  for (std::size_t i = 0; i < values.size(); ++i) m.at(i, 0) = values[i];
  return m;
}

TEST(Preprocess, ChannelScale) {
  std::vector<double> tail(100);
  // Five values of -50, then 50 to 980, with one outlier at the end. The negative tail sets the
  // first number to 50, and the 99.9th percentile lands on the outlier, 1e6.
  for (std::size_t i = 0; i < 100; ++i) tail[i] = i < 5 ? -50.0 : static_cast<double>(i) * 10;
  tail[99] = 1e6;
  EXPECT_EQ(preprocess::estimate_channel_scale(column(tail), 0), (std::pair<double, double>{50, 1e6}));
  std::vector<double> positive(100);
  for (std::size_t i = 0; i < 100; ++i) positive[i] = 5.0 * static_cast<double>(i + 1);
  // Without negative values the first number is 1, although the smallest value is 5. The next case
  // shows that the top does not fall below 1 either: a lone 0.2 gives 1.
  EXPECT_EQ(preprocess::estimate_channel_scale(column(positive), 0), (std::pair<double, double>{1, 500}));
  EXPECT_EQ(preprocess::estimate_channel_scale(column({0.2}), 0), (std::pair<double, double>{1, 1}));
  EXPECT_EQ(preprocess::estimate_channel_scale(column({std::nan(""), 3000.0, -7.0}), 0),
            (std::pair<double, double>{1, 1}));  // the 99.9th value is NaN (sorted last): top 1
  // No events to estimate from, so fixed defaults are returned. The file with zero events below
  // gets the same pair and is still accepted.
  EXPECT_EQ(preprocess::estimate_channel_scale(fcs::EventMatrix(), 0), (std::pair<double, double>{1000, 262144}));

  // FSC-A runs from 0.01 to 0.10 here, so its percentile is below 1 and the floor of 1 applies.
  auto small = prepare(make_file(kPanel, 10, 0.01, 0.01));  // scatter below 1: divided by 1
  ASSERT_TRUE(small);
  EXPECT_EQ(small->channels[0].percentile_scale, 1.0);
  auto empty = prepare(make_file(kPanel, 0));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->n_cells, 0u);
  EXPECT_TRUE(empty->values.empty());
  EXPECT_EQ(empty->channels[2].asinh_parameters, (std::pair<double, double>{1000, 262144}));
}

TEST(Preprocess, CompensationWithTheFilesSpillover) {
  fcs::FcsFile f = make_file(kPanel, 10);
  // The determinant is 1 × 1 - 0.5 × 0 = 1, so this matrix can be inverted. The next one has
  // determinant 0. The last is the identity, so the absent FL9-A alone stops compensation. Neither
  // failure refuses the file.
  f.text.spillover = fcs::Spillover{{"FL1-A", "FL2-A"}, {1, 0.5, 0, 1}};
  auto in = prepare(f);
  ASSERT_TRUE(in);
  EXPECT_TRUE(in->compensated);
  f.text.spillover = fcs::Spillover{{"FL1-A", "FL2-A"}, {1, 1, 1, 1}};  // singular: read uncompensated
  EXPECT_FALSE(prepare(f)->compensated);
  f.text.spillover = fcs::Spillover{{"FL1-A", "FL9-A"}, {1, 0, 0, 1}};  // a channel the file lacks
  EXPECT_FALSE(prepare(f)->compensated);
}

TEST(Preprocess, Coverage) {
  auto t = testing::make_tiny_bundle();
  // Edited before load, so the bundle is built with this list. The missing markers of Live also
  // include SSC-A, which is not named here, so they are gathered from more than this one list.
  t.manifest["gates"]["live"]["required_markers"] = {"FSC-A", "VIABILITY"};
  const ModelBundle b = t.load();
  // Live is given twice on purpose: the list of known populations keeps both, while its missing
  // markers are reported once. CD3 needs nothing beyond the CD3 that was read, so it has no entry
  // there.
  const std::vector<std::string> targets = {"Live", "CD3", "cd4-t", "Live"};
  const auto c = preprocess::panel_coverage(b, targets, {"CD3"}, {"CD8B"}, {"Foo (FL2-A)"});
  EXPECT_EQ(c.in_repertoire_populations, (std::vector<std::string>{"Live", "CD3", "Live"}));
  EXPECT_EQ(c.not_in_repertoire_populations, (std::vector<std::string>{"cd4-t"}));
  ASSERT_EQ(c.missing_required_markers.size(), 1u);
  EXPECT_EQ(c.missing_required_markers[0].first, "Live");
  EXPECT_EQ(c.missing_required_markers[0].second, (std::vector<std::string>{"FSC-A", "SSC-A", "VIABILITY"}));
  EXPECT_EQ(c.markers_without_embedding, (std::vector<std::string>{"CD8B"}));
  EXPECT_EQ(c.unmatched_channels, (std::vector<std::string>{"Foo (FL2-A)"}));
}

TEST(Preprocess, VocabularyIdentities) {
  const auto ids = preprocess::vocabulary_identities(vocabulary());
  for (const char* id : {"CD3", "HLA-DR", "FSC-A", "TIME", "VIABILITY"}) EXPECT_TRUE(ids.contains(id)) << id;
  // The preparation still gives DUMP as an identity, as DuplicateIdentities shows, so code that
  // looks identities up in this set must allow for one that is not in it.
  EXPECT_FALSE(ids.contains("DUMP"));
}

}  // namespace
}  // namespace morvantix::model
