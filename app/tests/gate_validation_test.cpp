// What gate validation reads from gate names and channels: the markers a name claims and at which
// level, the marker sets of channels, combined channels and the notes for the model, pulse
// measures, parent references and lineages, refusal texts and the note of a proposed gate.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ai/proposals/pending_proposals.hpp"
#include "app/ai/tooling/gate_validation.hpp"
#include "app/ai/tools/tool_executor.hpp"

namespace morvantix::ai {
namespace {

using gate_validation::ExpressionLevel;
using gate_validation::PanelChannel;
using json::Json;

// "CD4+" for a stated positive claim, "CD4~" for a claim without a level, "CD4d" dim, "CD4-" negative.
std::string claims_text(const std::vector<gate_validation::NameClaim>& claims) {
  // Claims are joined by single spaces in the order given, so an empty list gives "" and a
  // comparison of the text also checks the order and number of claims.
  std::string out;
  for (const auto& c : claims) {
    if (!out.empty()) out += " ";
    out += c.marker;
    // stated is tested before level, so a claim without a stated level prints "~" whatever its
    // level field holds.
    if (!c.stated) {
      out += "~";
    } else {
      // A level that is neither Positive nor Dim prints "-", so a level added to the enum would
      // show up here as negative.
      out += c.level == ExpressionLevel::Positive ? "+" : c.level == ExpressionLevel::Dim ? "d" : "-";
    }
  }
  return out;
}

// The names are parsed without a panel here, so each result rests on the name alone.
TEST(NameClaims, ReadTheMarkersAndLevelsANameAsserts) {
  // A level after the last marker reaches back over a slash: "CD4/8+" gives CD4+ CD8+, while
  // "CD4+/CD8-" keeps both stated levels. "double negative" fills only markers without a level, so
  // "CD4+ CD8 double negative" gives CD4+ CD8-. A hyphen counts as minus before another marker
  // ("CD4-CD8+") but not before other letters ("CD3-PE" gives CD3~). CCR7+ claims nothing here,
  // yet cd197+ is reported as CCR7.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"CCR7+ FOXP3+", ""},
      {"xCD4+", ""},
      {"CD4+", "CD4+"},
      {"CD4", "CD4~"},
      {"CD4 (positive)", "CD4~"},
      {"CD4/8+", "CD4+ CD8+"},
      {"CD4/CD8+", "CD4+ CD8+"},
      {"CD4+/CD8-", "CD4+ CD8-"},
      {"CD45RA/RO", "CD45RA~"},
      {"CD4-CD8+", "CD4- CD8+"},
      {"CD3-PE", "CD3~"},
      {"CD4\xE2\x80\x93", "CD4-"},  // en dash
      {"CD4 low", "CD4d"},
      {"CD4lo", "CD4d"},
      {"CD56 bright", "CD56+"},
      {"CD4hi", "CD4+"},
      {"CD8dim", "CD8d"},
      {"CD45RAneg", "CD45RA-"},
      {"CD56bright", "CD56+"},
      {"non-CD3 CD56+", "CD3- CD56+"},
      {"Non CD19", "CD19-"},
      {"anon CD3", "CD3~"},
      {"CD4 CD8 double negative", "CD4- CD8-"},
      {"CD4 and CD8 double positive", "CD4+ CD8+"},
      {"CD4+ CD8 double negative", "CD4+ CD8-"},
      {"CD4CD8", "CD4~ CD8~"},
      {"cd197+", "CCR7+"},
  };
  for (const auto& [name, expected] : cases) {
    // The left side is a std::string, so the comparison is by content and not by pointer. The
    // streamed name tells which row failed.
    EXPECT_EQ(claims_text(gate_validation::parse_name_claims(name)), expected) << name;
  }
}

TEST(NameClaims, PanelReadsAmbiguousSuffixesAndClaimsComeSortedOnce) {
  // A one-letter suffix that names no marker falls back to the base the panel carries.
  const std::string base = gate_validation::canonical_marker("CD123").value_or("CD123");
  // The base goes through canonical_marker, so the expected text follows whatever spelling the
  // parser reports; the literal is used only when no canonical form exists.
  const gate_validation::MarkerSet panel{base};
  // With the base in the panel, the trailing "b" is dropped and the plus still applies. Without a
  // panel, the next check keeps the suffix and reports it in upper case as CD123B+.
  EXPECT_EQ(claims_text(gate_validation::parse_name_claims("CD123b+", &panel)), base + "+");
  EXPECT_EQ(claims_text(gate_validation::parse_name_claims("CD123b+")), "CD123B+");
  gate_validation::PanelMarkers markers;
  // Repeats of the same marker and level collapse into one claim, and CD3 sorts before CD4
  // although the name gives it last.
  EXPECT_EQ(claims_text(gate_validation::claims_for_name(markers, "CD4+ CD4+ CD3+")), "CD3+ CD4+");
  // Opposite levels of one marker are different claims, so both survive, with the positive one
  // first.
  EXPECT_EQ(claims_text(gate_validation::claims_for_name(markers, "CD4- CD4+")), "CD4+ CD4-");
}

TEST(NameClaims, ExpressionWordsAndTheNonRule) {
  EXPECT_EQ(gate_validation::expression_level_of_word("BRIGHT"), ExpressionLevel::Positive);
  EXPECT_EQ(gate_validation::expression_level_of_word("int"), ExpressionLevel::Dim);
  EXPECT_EQ(gate_validation::expression_level_of_word("neg"), ExpressionLevel::Negative);
  // An empty word and "double" give no level: "double" counts in a name only together with the
  // level word after it.
  EXPECT_FALSE(gate_validation::expression_level_of_word(""));
  EXPECT_FALSE(gate_validation::expression_level_of_word("double"));
  // The second argument is the position where the marker starts, counted in UTF-32 units: "non - "
  // fills 0 to 5, so CD3 begins at 6. Spaces and a hyphen may stand between.
  EXPECT_TRUE(gate_validation::preceded_by_non(U"non - CD3", 6));
  EXPECT_FALSE(gate_validation::preceded_by_non(U"CD3", 0));
  // The "non" must be a word of its own. Here an "x" runs into it, just as "anon CD3" in the name
  // table leaves CD3 without a level.
  EXPECT_FALSE(gate_validation::preceded_by_non(U"xnon CD3", 5));
}

TEST(MarkerSets, ChannelsCarryTheMarkersOfTheirLabelElseOfTheirName) {
  using Set = gate_validation::MarkerSet;
  // A label that names a marker wins over the channel name, so BV421-A adds nothing to the set.
  EXPECT_EQ(gate_validation::channel_marker_set({"BV421-A", "CD4"}), Set{"CD4"});
  // The expected value comes from the tokenizer itself, so this checks that an empty label falls
  // back to the name and does not fix which tokens come out.
  EXPECT_EQ(gate_validation::channel_marker_set({"CD4-A", ""}), gate_validation::marker_tokens_of_text("CD4-A"));
  // The fallback also applies to a label that is present but names no marker, such as Live/Dead.
  EXPECT_EQ(gate_validation::channel_marker_set({"CD8 PE", "Live/Dead"}),
            gate_validation::marker_tokens_of_text("CD8 PE"));
  EXPECT_EQ(gate_validation::channel_marker_set({"FL4-A", "CD3/CD14/CD19"}), (Set{"CD14", "CD19", "CD3"}));
  EXPECT_TRUE(gate_validation::channel_marker_set({"FSC-A", ""}).empty());
  // Parts that are not markers are dropped, so VIVID / CD14 leaves one part. The parts keep their
  // written order, as the next check shows.
  EXPECT_EQ(gate_validation::combined_channel_parts("VIVID / CD14"), std::vector<std::string>{"CD14"});
  EXPECT_EQ(gate_validation::combined_channel_parts("CD3 CD14 CD19"),
            (std::vector<std::string>{"CD3", "CD14", "CD19"}));
}

TEST(MarkerSets, CombinedChannelsShowAMarkerOnlyWhenTheNameClaimsThemAll) {
  // Index 0 is a combined channel, index 1 carries a single marker and index 2 carries none.
  const std::vector<gate_validation::MarkerSet> sets{{"CD3", "CD19"}, {"CD4"}, {}};
  const gate_validation::MarkerSet both{"CD19", "CD3"};
  const gate_validation::MarkerSet one{"CD3"};
  // A single-marker channel needs no claimed set, so null is accepted. On the combined channel
  // null gives false, because nothing shows that CD19 was claimed along with CD3.
  EXPECT_TRUE(gate_validation::combined_channel_fully_claimed(sets, 1, "CD4", nullptr));
  EXPECT_FALSE(gate_validation::combined_channel_fully_claimed(sets, 0, "CD3", nullptr));
  EXPECT_TRUE(gate_validation::combined_channel_fully_claimed(sets, 0, "CD3", &both));
  EXPECT_FALSE(gate_validation::combined_channel_fully_claimed(sets, 0, "CD3", &one));
  // Axis 9 lies beyond the three sets and must be skipped, not used as an index.
  const std::vector<std::uint64_t> axes{0, 9};
  // A negative claim holds on a combined channel even if only CD3 is claimed, since low signal
  // there speaks against each of its markers. A positive claim needs the whole set, because high
  // signal could come from CD19 alone.
  EXPECT_TRUE(gate_validation::claim_shown_on_axes(sets, axes, "CD3", ExpressionLevel::Negative, one));
  EXPECT_FALSE(gate_validation::claim_shown_on_axes(sets, axes, "CD3", ExpressionLevel::Positive, one));
  EXPECT_TRUE(gate_validation::claim_shown_on_axes(sets, axes, "CD3", ExpressionLevel::Positive, both));
  // Without axes nothing can be shown, although a CD4 channel exists in the sets.
  EXPECT_FALSE(gate_validation::claim_shown_on_axes(sets, {}, "CD4", ExpressionLevel::Positive, one));
}

TEST(MarkerSets, ParentClaimsComeFromTheNamesTheirOwnAxesShow) {
  const std::vector<PanelChannel> channels{{"FSC-A", ""}, {"SSC-A", ""}, {"FL1-A", "CD3"}, {"FL2-A", "CD4"}};
  // The step's only axis is index 2, the CD3 channel, so the CD4+ in its name is not counted.
  gate_validation::GateLineageStep cd3{"CD3+ CD4+", {2}, std::nullopt};
  auto claims = gate_validation::check_name_markers_on_axes({}, cd3, channels);
  EXPECT_EQ(claims, (gate_validation::ClaimSet{{"CD3", ExpressionLevel::Positive}}));
  // With no indices the axes are read from the "vs" text, which leads to the CD3 and CD4 channels.
  gate_validation::GateLineageStep by_text{"CD4+", {}, std::string("FL1-A vs FL2-A")};
  // The claims passed in are carried forward: CD3+ from the first step plus CD4+ from this one
  // makes two.
  claims = gate_validation::check_name_markers_on_axes(std::move(claims), by_text, channels);
  EXPECT_EQ(claims.size(), 2u);
  // An axis name that matches no channel does not spoil the other one: FL2-A still shows CD4, so
  // one claim remains.
  gate_validation::GateLineageStep unknown_axis{"CD4+", {}, std::string("FL2-A vs Xyz")};
  EXPECT_EQ(gate_validation::check_name_markers_on_axes({}, unknown_axis, channels).size(), 1u);
}

TEST(MarkerSets, PulseMeasuresSplitFromTheChannelName) {
  using gate_validation::PulseMeasure;
  // Only the last suffix is split off, so "FSC-A-H" gives base "fsc-a" and Height. Bases come back
  // in lower case, and hyphen, space and underscore all separate. There is no result if the base
  // or the suffix is missing, or if the suffix is not an exact measure word, as in "Area2".
  const std::pair<const char*, std::optional<std::pair<std::string, PulseMeasure>>> cases[] = {
      {"FSC-A", std::pair{std::string("fsc"), PulseMeasure::Area}},
      {"fsc a", std::pair{std::string("fsc"), PulseMeasure::Area}},
      {"SSC Height", std::pair{std::string("ssc"), PulseMeasure::Height}},
      {"FSC-Width", std::pair{std::string("fsc"), PulseMeasure::Width}},
      {"FSC_H ", std::pair{std::string("fsc"), PulseMeasure::Height}},
      {"FSC-A-H", std::pair{std::string("fsc-a"), PulseMeasure::Height}},
      {"Time", std::nullopt},
      {"FSC-", std::nullopt},
      {"-A", std::nullopt},
      {"FSC-Area2", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(gate_validation::split_pulse_suffix(name), expected) << name;
}

TEST(MarkerSets, NotesNameCombinedChannelsAndAreEmptyWithoutMarkers) {
  // No markers must give an empty string, without even the blank line or heading that open a
  // filled note.
  EXPECT_EQ(gate_validation::panel_marker_notes(std::vector<PanelChannel>{{"FSC-A", ""}, {"Time", ""}}), "");
  const auto notes = gate_validation::panel_marker_notes(
      std::vector<PanelChannel>{{"FSC-A", ""}, {"FL4-A", "CD3/CD14/CD19"}, {"FL1-A", "CD8"}});
  // The number in brackets is the zero-based position in the channel list: FL4-A is second, so it
  // shows as [1].
  EXPECT_TRUE(
      notes.starts_with("\n\nMarker notes:\n- [1] FL4-A (CD3/CD14/CD19) is a combined dump/lineage channel: "
                        "it cannot show which of its markers is positive, so it cannot define CD3+ "))
      << notes;
  // The checked prefix holds three of the four line breaks, so exactly one more follows the start
  // of the first bullet.
  EXPECT_EQ(std::ranges::count(notes, '\n'), 4);
}

TEST(MarkersNotMeasuredAlone, NamesEachMissingMarkerOnce) {
  const std::vector<PanelChannel> channels{{"FL1-A", "CD3/CD14/CD19"}, {"FL2-A", "CD4"}};
  // CD3 is on the panel but only inside a combined channel, which does not count as measured
  // alone. CD4 in the next check has a channel of its own.
  EXPECT_EQ(markers_not_measured_alone("CD3+", channels), std::vector<std::string>{"CD3"});
  EXPECT_TRUE(markers_not_measured_alone("CD4+ CD4-", channels).empty());
  // The name makes two claims about CD8, yet the marker is reported once.
  EXPECT_EQ(markers_not_measured_alone("CD8+ CD8-", channels), std::vector<std::string>{"CD8"});
  // A panel without any marker annotation reports nothing missing, since it offers no basis for
  // saying that CD8 is absent.
  EXPECT_TRUE(markers_not_measured_alone("CD8+", std::vector<PanelChannel>{{"FSC-A", ""}}).empty());
  // Malformed input is passed over piece by piece: the number and null in the list, the bare "x",
  // and the string where a list is expected. The remaining names keep their order of appearance.
  EXPECT_EQ(population_marker_names(Json::parse(R"([{"positive_markers": ["CD3", 4, null], "negative_markers": ["CD8"]},
                                                     "x", {"negative_markers": "CD4"}, {"positive_markers": ["CD19"]}])")),
            (std::vector<std::string>{"CD3", "CD8", "CD19"}));
}

// The tests pick gates by position, so new entries belong at the end. The set holds a chain c, b,
// a; a gate that is its own parent; a loop between x and y; a missing parent zz; two gates with
// the same name; and a second gate with id "a".
std::vector<GateContextEntry> hierarchy() {
  auto gate = [](std::string id, std::string name, std::optional<std::string> parent) {
    GateContextEntry e;
    e.id = std::move(id);
    e.name = std::move(name);
    e.gate_type = "rectangle";
    e.parent_id = std::move(parent);
    return e;
  };
  return {gate("a", "A", std::nullopt),       gate("b", "B", "a"),         gate("c", "CD3+ T cells", "b"),
          gate("self", "Self", "self"),       gate("x", "X", "y"),         gate("y", "Y", "x"),
          gate("d", "Dangling", "zz"),        gate("s1", "Singlets", "a"), gate("s2", "Singlets", "a"),
          gate("a", "Second a", std::nullopt)};
}

// Names come out in lineage order, which starts at the gate itself and climbs towards the root.
std::vector<std::string> names(const gate_validation::Lineage& lineage) {
  std::vector<std::string> out;
  for (const auto& step : lineage) out.push_back(step.name);
  return out;
}

TEST(ParentReferences, ResolveByIdThenByNameIntoTheLineage) {
  const auto gates = hierarchy();
  auto resolve = [&](const char* args) { return gate_validation::resolve_parent_gate(Json::parse(args), gates); };
  // No reference, null, a wrong type, blanks or a non-object all mean a top-level gate, which is a
  // success with an empty lineage and not an unresolved parent.
  for (const char* none :
       {"{}", R"({"parent_gate_id": null})", R"({"parent_gate_name": 5})", R"({"parent_gate_id": "   "})", "[]"}) {
    const auto r = resolve(none);
    // This has to be an ASSERT: it ends the test before the next line dereferences a lineage that
    // is not there.
    ASSERT_TRUE(r.resolved()) << none;
    EXPECT_TRUE(r.lineage->empty()) << none;
  }
  // Blanks around the id are trimmed, and the path from c runs through b to a.
  EXPECT_EQ(names(*resolve(R"({"parent_gate_id": " c "})").lineage),
            (std::vector<std::string>{"CD3+ T cells", "B", "A"}));
  // The id field may also hold a gate's name, which is tried when no id matches.
  EXPECT_EQ(names(*resolve(R"({"parent_gate_id": "CD3+ T cells"})").lineage).front(), "CD3+ T cells");
  // A matching id beats the name, so B wins over A. Only an unknown id such as g99 lets the name
  // decide, as in the next check.
  EXPECT_EQ(names(*resolve(R"({"parent_gate_id": "b", "parent_gate_name": "A"})").lineage).front(), "B");
  EXPECT_EQ(names(*resolve(R"({"parent_gate_id": "g99", "parent_gate_name": "B"})").lineage).front(), "B");
  // Two gates share the id "a"; the earlier one is taken, so "Second a" never appears.
  EXPECT_EQ(names(*resolve(R"({"parent_gate_id": "a"})").lineage), (std::vector<std::string>{"A"}));
  // Two gates are called Singlets, so the name cannot pick one and is returned as unresolved,
  // spelled as the caller wrote it.
  EXPECT_EQ(resolve(R"({"parent_gate_name": "Singlets"})").unresolved, "Singlets");
  EXPECT_EQ(resolve(R"({"parent_gate_name": "singlets"})").unresolved, "singlets");
  EXPECT_EQ(resolve(R"({"parent_gate_id": "g99"})").unresolved, "g99");
  EXPECT_FALSE(gate_validation::resolve_parent_gate(Json::parse(R"({"parent_gate_name": "A"})"), {}).resolved());
}

TEST(ParentReferences, LineagesStopAtRepeatsAndMissingParents) {
  const auto gates = hierarchy();
  // The climb ends before a gate would appear twice: Self is listed once, and X goes to Y and
  // stops when Y points back to X.
  EXPECT_EQ(names(gate_validation::gate_lineage(gates[3], gates)), (std::vector<std::string>{"Self"}));
  EXPECT_EQ(names(gate_validation::gate_lineage(gates[4], gates)), (std::vector<std::string>{"X", "Y"}));
  // A parent id that matches no gate ends the lineage quietly and keeps the gates collected so
  // far.
  EXPECT_EQ(names(gate_validation::gate_lineage(gates[6], gates)), (std::vector<std::string>{"Dangling"}));
  // Plain auto copies the step, which is needed because the lineage is a temporary that is gone
  // after this statement.
  const auto step = gate_validation::gate_lineage(gates[0], gates).front();
  EXPECT_TRUE(step.axis_indices.empty());
  EXPECT_FALSE(step.axes);
}

TEST(Rejections, ExplainEachCodeWithTheAdviceItsKindNeeds) {
  using V = std::vector<std::string>;
  const std::string header_a = "The gate was NOT created: its name or channels do not match this panel.";
  const std::string measuring =
      "To fix this, call analyze_distributions with the channel indices you intend to gate, for example "
      "{\"parameter_indices\": [0, 1]}. It returns each channel's min, max and percentiles. Then call create_gate "
      "again with coordinates inside that range.";
  const std::string naming =
      "Name a gate only after markers its own channels carry, or that its parent gates already selected (set "
      "parent_gate_name to that parent). If a requested marker is missing, or only inside a multi-marker channel, do "
      "not propose that gate at all: tell the user which marker is missing.";
  const std::string final_advice =
      "Do not propose this gate again in any form. Tell the user plainly which marker is missing from this file and "
      "that populations defined by it cannot be gated here; then continue with any other requested gate this panel "
      "does measure, or finish your reply.";
  // Splits the refusal at line breaks so that each line can be checked by index: header first,
  // then one bullet per code, then the closing advice. The part after the last break is added
  // after the loop, so a trailing break would show up as an extra empty line.
  auto lines = [](const V& codes) {
    V out;
    const std::string text = gate_validation::describe_rejection(codes);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      out.push_back(text.substr(start, end - start));
    }
    out.push_back(text.substr(start));
    return out;
  };
  // An unresolved parent carries its advice inside the bullet, so no closing advice follows.
  EXPECT_EQ(lines({"parent_unresolved:Lymphs"}),
            (V{header_a,
               "  - parent 'Lymphs' is neither a gate proposed earlier in this conversation nor exactly one "
               "existing gate, so the gate would have nothing to sit under. Set parent_gate_name to the EXACT "
               "name of a gate you proposed (or that list_gates shows), or omit it for a top-level gate."}));
  // A marker that is not measured gets the summary line and the final advice, which rules out a
  // retry, in place of the naming advice.
  EXPECT_EQ(lines({"marker_not_in_panel:CD4"}),
            (V{header_a,
               "  - the name claims CD4, but no channel in this file is annotated CD4, so CD4 is not measured here. "
               "This is final: do NOT retry it under another name or on another channel.",
               "Not measured on its own in this file: CD4.", final_advice}));
  // A marker found only in a combined channel ends in the same summary. Everything after the
  // second colon is the channel text and is quoted whole.
  EXPECT_EQ(lines({"marker_only_in_combined_channel:CD3:[7] FL4-A (Lin)"})[2],
            "Not measured on its own in this file: CD3.");
  EXPECT_NE(lines({"marker_only_in_combined_channel:CD3:[7] FL4-A (Lin)"})[1].find(
                "only [7] FL4-A (Lin), a combined dump/lineage channel, carries it"),
            std::string::npos);
  // This code differs by one word from the one above but can be corrected by renaming, so it
  // closes with the naming advice and no summary.
  EXPECT_EQ(lines({"marker_in_combined_channel:CD3:[7] FL4-A (Lin)"}),
            (V{header_a,
               "  - [7] FL4-A (Lin) names several markers: it is a combined dump/lineage channel and cannot show which "
               "one is positive, so it cannot define CD3+ on its own. Gate it only as a whole, named so (e.g. 'Lin+' "
               "or 'Lin-').",
               naming}));
  EXPECT_EQ(lines({"missing_coordinate:x_min", "inverted_interval:y"}),
            (V{"The gate was NOT created. Its arguments could not describe a usable gate:",
               "  - a required coordinate is missing (x_min).",
               "  - the interval is inverted — min must be less than max (y).", measuring}));
  // With both kinds of code the header joins the two reasons. Bullets keep the order of the codes,
  // but the naming advice comes before the measuring advice although the argument error was listed
  // first.
  EXPECT_EQ(lines({"parameter_out_of_range:x_parameter_index=12:file_has_10",
                   "marker_not_on_gate_axes:CD4:[0] FSC-A () vs [1] SSC-A ()"}),
            (V{"The gate was NOT created. Its arguments could not describe a usable gate, and its name or channels do "
               "not match this panel:",
               "  - a channel index does not exist in this file (x_parameter_index=12:file_has_10). Call "
               "list_parameters to see the valid indices.",
               "  - the name claims CD4, but the gate's channels ([0] FSC-A () vs [1] SSC-A ()) do not carry it and no "
               "parent gate selected it. Gate a marker on the channel list_parameters annotates with it, or, if this "
               "gate sits under a gate that selected CD4, set parent_gate_name to that gate.",
               naming, measuring}));
  EXPECT_EQ(lines({"singlet_axes_not_a_pulse_pair:[0] FSC-A () vs [2] SSC-A ()"}).size(), 2u);
  // A code without its own wording is printed as it stands and is treated as an argument error,
  // with that header and the measuring advice.
  EXPECT_EQ(lines({"singlet_off_corridor:slope"}),
            (V{"The gate was NOT created. Its arguments could not describe a usable gate:",
               "  - singlet_off_corridor:slope", measuring}));
  EXPECT_EQ(lines({"coordinates_not_an_object"})[1], "  - coordinates must be an object.");
  // Repeats are not merged: header, two bullets, then the summary at index 3, which names CD4
  // twice.
  EXPECT_EQ(lines({"marker_not_in_panel:CD4", "marker_not_in_panel:CD4"})[3],
            "Not measured on its own in this file: CD4, CD4.");
}

TEST(ProposedGateNote, TellsTheModelTheGateIsPending) {
  const std::string pending =
      " It is PENDING the analyst's approval and is not in the hierarchy yet, so list_gates and evaluate_gate will not "
      "show it — that is expected.";
  const std::string again =
      " Do not propose it again: continue with the next distinct gate requested, or finish your reply.";
  // The sizes count bytes, so the dash in the pending text takes three of the 141 in UTF-8. They
  // catch a change in wording that was also copied into the expected text.
  EXPECT_EQ(pending.size(), 141u);
  EXPECT_EQ(again.size(), 95u);
  using pending_proposals::proposed_gate_note;
  EXPECT_EQ(proposed_gate_note(Json::parse(R"({"name": "Lymphocytes", "gate_type": "polygon", "gate_id": "p3"})")),
            "Gate 'Lymphocytes' (polygon) proposed with id p3." + pending +
                " A child gate may use parent_gate_id 'p3' (or parent_gate_name 'Lymphocytes')." + again);
  // A requested_name that differs from the final name adds a sentence about the clash, and the
  // advice for child gates uses the final name.
  EXPECT_EQ(
      proposed_gate_note(Json::parse(
          R"({"name": "Lymphocytes 2", "requested_name": "Lymphocytes", "gate_type": "polygon", "gate_id": "p3"})")),
      "Gate 'Lymphocytes 2' (polygon) proposed with id p3. A gate named 'Lymphocytes' already exists, so this one is "
      "named 'Lymphocytes 2'; refer to it by that name or its id." +
          pending + " A child gate may use parent_gate_id 'p3' (or parent_gate_name 'Lymphocytes 2')." + again);
  // Fields of the wrong type count as missing: the type falls back to rectangle and the id
  // disappears from both sentences. The name is a string and is kept with its blanks.
  EXPECT_EQ(proposed_gate_note(Json::parse(R"({"gate_type": 4, "gate_id": 7, "name": " x "})")),
            "Gate ' x ' (rectangle) proposed." + pending + " A child gate may use parent_gate_name ' x '." + again);
  // A null result still gives a full note, built from the default name and type.
  EXPECT_EQ(proposed_gate_note(nullptr), "Gate 'Unnamed Gate' (rectangle) proposed." + pending +
                                             " A child gate may use parent_gate_name 'Unnamed Gate'." + again);
}

TEST(PlaceholderNote, ListsEachAxisWhoseDataDoesNotRunZeroToHundred) {
  EXPECT_EQ(placeholder_warning_note({}), "");
  // After the known prefix come the axis and the reach of its data, with or without "data_max_".
  // "odd" has no second part and is printed as it is, while a code with another prefix is left
  // out.
  const std::vector<std::string> warnings{"coords_look_like_0_100_default:x:data_max_262144",
                                          "coords_look_like_0_100_default:y:4000", "coords_look_like_0_100_default:odd",
                                          "something_else:z"};
  // The heading and the closing advice appear once, however many axes are listed between them.
  EXPECT_EQ(placeholder_warning_note(warnings),
            "\n\nNote: the coordinates look like a 0-100 placeholder rather than values read from this channel.\n"
            "  - the x channel's data reaches 262144.\n"
            "  - the y channel's data reaches 4000.\n"
            "  - odd\n"
            "The gate was still prepared. If that was not deliberate, call analyze_distributions with the channel "
            "indices — for example {\"parameter_indices\": [0, 1]} — and create it again using the real range.");
}

}  // namespace
}  // namespace morvantix::ai
