// The build_figure arguments: readers, lookups, the subject of the figure and its chart and
// statistics options, with every refusal the model can receive.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "app/ai/figures/figures.hpp"

namespace morvantix::ai::figures {
namespace {

using gate_validation::PanelChannel;

// Builds a gate with just an id and a name, the two things the gate lookups below are tested on.
// Its other fields keep their defaults.
GateContextEntry gate(std::string id, std::string name) {
  GateContextEntry entry;
  entry.id = std::move(id);
  entry.name = std::move(name);
  return entry;
}

// The order matters, since tests name channels by index. "CD3" is the name of channel 5 and also
// the label of channels 2, 5 and 6, so a lookup must prefer names to labels to find one answer.
// Several channels have a label that differs from their name, and two have none.
std::vector<PanelChannel> panel() {
  return {{"FSC-A", ""},    {"SSC-A", ""},  {"FL1-A", "CD3"}, {"FL2-A", "CD4"},
          {"FL3-A", "CD8"}, {"CD3", "CD3"}, {"FL4-A", "CD3"}, {"Time", "Time"}};
}

// Three open files, the first of them active. Their names differ in case and one has a dot inside
// the stem, which exercises lookups by label and without regard to case.
WorkspaceContext workspace_with(std::vector<GateContextEntry> gates) {
  WorkspaceContext workspace;
  workspace.active_file_path = "/data/Donor_01.fcs";
  workspace.gates = std::move(gates);
  workspace.open_files = std::vector<OpenFileEntry>{
      {"Donor_01.fcs", "/data/Donor_01.fcs"}, {"donor_02.FCS", "/data/donor_02.FCS"}, {"run.2.fcs", "/data/run.2.fcs"}};
  return workspace;
}

// The fourth gate's name contains a comma and is made of two other gates' names, so splitting a
// text at commas must first check whether the whole text is a gate.
WorkspaceContext standard_workspace() {
  return workspace_with({gate("g1", "Lymphocytes"), gate("g2", "CD4"), gate("g3", "CD8"), gate("g4", "CD4, CD8")});
}

// Returns the refusal, or "(accepted)" when the request is taken, so that a case which should fail
// but does not shows as a text mismatch. The default workspace has gates and files but no sample
// groups.
std::string refusal(const std::string& arguments, const WorkspaceContext& workspace = standard_workspace()) {
  const auto channels = panel();
  auto request = read_figure_request(Json::parse(arguments), workspace, channels);
  if (request) return "(accepted)";
  return request.error();
}

// The counterpart for requests that should pass: a refusal is recorded together with its
// arguments, and an empty request is returned so the test can go on.
FigureRequest accepted(const std::string& arguments, const WorkspaceContext& workspace = standard_workspace()) {
  const auto channels = panel();
  auto request = read_figure_request(Json::parse(arguments), workspace, channels);
  EXPECT_TRUE(request.has_value()) << arguments << " -> " << (request ? "" : request.error());
  return request ? *request : FigureRequest{};
}

TEST(FigureArguments, TextsWordsAndNameLists) {
  // A number counts as text, since a model may send an index or a name either way. Text is
  // trimmed.
  const Json args = Json::parse(R"({"a": "  cd3 ", "b": 3, "c": 2.5, "d": "", "e": true, "f": null, "g": [1]})");
  EXPECT_EQ(arg_as_text(args, "a"), "cd3");
  EXPECT_EQ(arg_as_text(args, "b"), "3");
  EXPECT_EQ(arg_as_text(args, "c"), "2.5");
  // An empty text, a boolean, null and a list are treated like an absent key, so an optional
  // argument given in these forms reads as not given.
  for (const char* key : {"d", "e", "f", "g", "missing"}) EXPECT_EQ(arg_as_text(args, key), std::nullopt) << key;
  // Arguments that are not an object at all give no text instead of an error.
  EXPECT_EQ(arg_as_text(Json::array({1}), "a"), std::nullopt);

  // Spelling variants meet in one word: ends are trimmed, case is lowered, and spaces and hyphens
  // become underscores.
  for (const char* word : {"percent-of-total", " Percent of total ", "  PERCENT_OF_TOTAL  ", "percent__of total"}) {
    EXPECT_EQ(option_word(word), "percent_of_total") << word;
  }
  // The space, hyphen and space become three underscores. A single pass turns the first two into
  // one and leaves the third, so two remain.
  EXPECT_EQ(option_word("percent - of total"), "percent__of_total");  // one pass over "___"
  EXPECT_EQ(option_word("Kruskal-Wallis"), "kruskal_wallis");
  // An apostrophe also becomes an underscore, so an alias for this spelling has to be written as
  // dunn_s.
  EXPECT_EQ(option_word("Dunn's"), "dunn_s");
  // Letters outside ASCII are lowered too, while their accents stay, so the accented spelling
  // needs its own alias.
  EXPECT_EQ(option_word("Holm-Šídák"), "holm_šídák");

  struct Case {
    const char* value;
    std::vector<std::string> names;
    std::string error;
  };
  // A lone text is a list of one, and null or an empty text is an empty list. Numbers are taken as
  // names inside a list but refused on their own. Names are trimmed and blank ones dropped, and
  // one entry of a wrong kind refuses the whole list.
  const std::vector<Case> cases = {
      {R"(null)", {}, ""},
      {R"("")", {}, ""},
      {R"(" CD4 ")", {"CD4"}, ""},
      {R"([3, " a ", ""])", {"3", "a"}, ""},
      {R"(3)", {}, "gates must be a list of names, got 3"},
      {R"({"x": 1})", {}, "gates must be a list of names, got {\"x\":1}"},
      {R"(["a", true])", {}, "gates must list names, got true"},
  };
  for (const auto& c : cases) {
    const auto read = read_name_list(Json{{"gates", Json::parse(c.value)}}, "gates");
    if (c.error.empty()) {
      ASSERT_TRUE(read.has_value()) << c.value;
      EXPECT_EQ(*read, c.names) << c.value;
    } else {
      EXPECT_EQ(read.error(), c.error) << c.value;
    }
  }
  // A missing key reads as an empty list and not as an error, which leaves it to the caller to
  // decide whether names are required.
  EXPECT_TRUE(read_name_list(Json::object(), "gates")->empty());

  // Stands in for a gate lookup. It knows just the name with the comma, so that text stays whole
  // while "A, ,B" is split and its blank middle part dropped.
  const auto known = [](std::string_view name) { return name == "CD4, CD8"; };
  EXPECT_EQ(expand_names({"CD4, CD8", "A, ,B", "C"}, known), (std::vector<std::string>{"CD4, CD8", "A", "B", "C"}));
}

TEST(FigureArguments, QuotedListsAndFileLabels) {
  // An empty list is spelled out as "none", so a message that ends in the list still reads as a
  // sentence.
  EXPECT_EQ(quoted_label_list({}), "none");
  const std::vector<std::string> two = {"A", "B"};
  EXPECT_EQ(quoted_label_list(two), "\"A\", \"B\"");
  std::vector<std::string> many;
  // 31 labels are one more than the list shows. The text ends after G30 with "and 1 more", which
  // keeps a refusal short in a large workspace.
  for (int i = 1; i <= 31; ++i) many.push_back(fmt::format("G{}", i));
  const std::string listed = quoted_label_list(many);
  EXPECT_TRUE(listed.ends_with("\"G30\" and 1 more")) << listed;
  EXPECT_EQ(listed.find("G31"), std::string::npos);

  EXPECT_EQ(file_label("Donor_01.fcs"), "Donor_01");
  // Just the last extension is removed, so run.2.fcs keeps its inner dot.
  EXPECT_EQ(file_label("run.2.fcs"), "run.2");
  // Removing the extension here would leave an empty label, so the name stays whole.
  EXPECT_EQ(file_label(".fcs"), ".fcs");
  EXPECT_EQ(file_label("plain"), "plain");

  const std::vector<PanelChannel> channels = {{"FSC-A", ""}, {"FL1-A", "CD3"}, {"CD3", "CD3"}};
  // The bracketed numbers are the zero-based indexes that a later call may give back. The label is
  // repeated here even when it equals the name.
  EXPECT_EQ(channel_list_text(channels), "[0] FSC-A, [1] FL1-A (CD3), [2] CD3 (CD3)");
  EXPECT_EQ(channel_list_text({}), "");
}

// Pins the order of the lookup: index, exact name, name ignoring case, then label.
TEST(FigureArguments, ChannelLookup) {
  const auto channels = panel();
  const std::string listing = channel_list_text(channels);
  struct Case {
    std::string text;
    std::optional<std::size_t> index;
    std::string error;
  };
  // An index may have spaces, a plus sign or brackets around it, even doubled ones. 8 is a proper
  // index past the end of eight channels, so it gets its own message. A negative number, a lone
  // plus and a number too large for 64 bits do not read as an index and are looked up as names
  // instead.
  const std::vector<Case> cases = {
      {"5", 5, ""},
      {"[5]", 5, ""},
      {"+5", 5, ""},
      {"  5  ", 5, ""},
      {"[[2]]", 2, ""},
      {"8", std::nullopt, "there is no parameter [8]. Parameters: " + listing},
      {"-1", std::nullopt, "no channel named \"-1\". Parameters: " + listing},
      {"+", std::nullopt, "no channel named \"+\". Parameters: " + listing},
      {"99999999999999999999", std::nullopt, "no channel named \"99999999999999999999\". Parameters: " + listing},
      {"CD3", 5, ""},          // the name exactly, before the labels
      {"cd3", 5, ""},          // the name ignoring case, before any label
      {"cd4", 3, ""},          // the label
      {"fl1-a (cd3)", 2, ""},  // "name (label)"
      {"fsc-A", 0, ""},
      {"CD19", std::nullopt, "no channel named \"CD19\". Parameters: " + listing},
  };
  for (const auto& c : cases) {
    const auto found = find_channel(c.text, channels);
    if (c.index) {
      ASSERT_TRUE(found.has_value()) << c.text << ": " << found.error();
      EXPECT_EQ(*found, *c.index) << c.text;
    } else {
      EXPECT_EQ(found.error(), c.error) << c.text;
    }
  }
  // Without a channel named CD3 the labels decide, and two of them match. The lookup refuses
  // instead of taking the first, and lists the indexes that settle it.
  const std::vector<PanelChannel> two_labelled = {{"FSC-A", ""}, {"FL1-A", "CD3"}, {"FL4-A", "CD3"}};
  EXPECT_EQ(find_channel("cd3", two_labelled).error(),
            "\"cd3\" names 2 channels ([1] FL1-A, [2] FL4-A); give its index");
}

TEST(FigureArguments, GateAndFileLookup) {
  // One gate's id equals another gate's name, and two names differ just in case, so the three
  // steps of the lookup give different answers.
  const std::vector<GateContextEntry> gates = {gate("Lymphocytes", "CD3"), gate("g2", "Lymphocytes"),
                                               gate("g3", "lymphocytes"), gate("g4", "Singlets"),
                                               gate("g5", "Singlets")};
  EXPECT_EQ((*find_gate("Lymphocytes", gates))->id, "Lymphocytes");  // an id wins over a name
  EXPECT_EQ((*find_gate("lymphocytes", gates))->id, "g3");           // the exact name first
  // No name matches exactly, so case is ignored and g2 and g3 tie. The gate whose id is
  // Lymphocytes is not among them: ids are compared with their case.
  EXPECT_EQ(find_gate("LYMPHOCYTES", gates).error(),
            "2 gates are named \"LYMPHOCYTES\"; name one by id: Lymphocytes [g2], lymphocytes [g3]");
  // Two gates with one name cannot be told apart by any spelling, which is why the message gives
  // their ids.
  EXPECT_EQ(find_gate("singlets", gates).error(),
            "2 gates are named \"singlets\"; name one by id: Singlets [g4], Singlets [g5]");
  EXPECT_EQ(find_gate("CD19", gates).error(),
            "no gate named \"CD19\". Gates: \"CD3\", \"Lymphocytes\", \"lymphocytes\", \"Singlets\", \"Singlets\"");
  // The example takes the last gate's name, so the model sees a call that fits this workspace.
  EXPECT_EQ(gate_example_text(gates),
            "e.g. \"gates\": [\"Singlets\"]. Gates: \"CD3\", \"Lymphocytes\", "
            "\"lymphocytes\", \"Singlets\", \"Singlets\"");
  // With no gates the example falls back to a made-up name, and the list says none.
  EXPECT_EQ(gate_example_text({}), "e.g. \"gates\": [\"CD4+\"]. Gates: none");

  // Takes the list out of the temporary workspace into a local, which keeps it alive for the
  // lookups that follow.
  const auto files = *standard_workspace().open_files;
  EXPECT_EQ(find_open_file("Donor_01.fcs", files)->path, "/data/Donor_01.fcs");
  // Surrounding spaces and case are ignored, and the path comes back in the file's own spelling.
  EXPECT_EQ(find_open_file(" DONOR_02.fcs ", files)->path, "/data/donor_02.FCS");
  EXPECT_EQ(find_open_file("Donor_02", files)->path, "/data/donor_02.FCS");  // by its file label
  EXPECT_EQ(find_open_file("run.2", files)->path, "/data/run.2.fcs");
  // The refusal lists full file names, not labels, in the order in which the files are open.
  EXPECT_EQ(find_open_file("Donor_03", files).error(),
            "no open file named \"Donor_03\". Open files: \"Donor_01.fcs\", \"donor_02.FCS\", \"run.2.fcs\"");
}

TEST(FigureRequestSubject, MeasuresChannelsAndGroups) {
  // MFI is one of several words for a channel's values, which are stored under the measure
  // "parameter". Two groups and a test are needed for such a figure to be accepted.
  const auto mfi = accepted(R"({"measure": "MFI", "parameter": "CD3", "compare_by": "gates",
                                "gates": ["CD4", "CD8"], "test": "t"})");
  EXPECT_EQ(mfi.measure, "parameter");
  EXPECT_EQ(mfi.parameter_index, 5u);
  // Channel 5 has the same name and label, so the label shown is plain CD3. Channel 2 below
  // differs and shows both.
  EXPECT_EQ(mfi.parameter_label, "CD3");
  // The value is "files" although gates are compared: "groups" is used for sample groups alone, as
  // the later test shows.
  EXPECT_EQ(mfi.freq_group_by, "files");
  ASSERT_EQ(mfi.groups.size(), 2u);
  EXPECT_EQ(mfi.groups[0].label, "CD4");
  EXPECT_EQ(mfi.groups[0].gate_id, "g2");
  // When gates are compared the file is the same for the groups, here the active one, since no
  // file was named.
  EXPECT_EQ(mfi.groups[1].file_path, "/data/Donor_01.fcs");
  // The groups carry their own gates, so no single gate is named for the figure.
  EXPECT_EQ(mfi.gate_name, std::nullopt);

  // A single text with a comma gives two gates, because "CD4,CD8" without the space is not the
  // name of the fourth gate. The stored test name uses a hyphen, not the underscore of the model's
  // words.
  const auto labelled = accepted(R"({"measure": "expression", "parameter": "[2]", "compare_by": "gates",
                                     "gates": "CD4,CD8", "test": "mann whitney"})");
  EXPECT_EQ(labelled.parameter_label, "FL1-A (CD3)");
  EXPECT_EQ(labelled.test, "mann-whitney");

  // Without a files argument every open file becomes a group, labelled by its name without the
  // extension.
  const auto percent = accepted(R"({"measure": "Percent of Parent", "compare_by": "files", "gates": ["CD4"]})");
  EXPECT_EQ(percent.measure, "percent_of_parent");
  EXPECT_EQ(percent.gate_name, "CD4");
  ASSERT_EQ(percent.groups.size(), 3u);
  EXPECT_EQ(percent.groups[0].label, "Donor_01");
  EXPECT_EQ(percent.groups[2].label, "run.2");
  // One value per bar leaves nothing to test, so an omitted test is accepted here, and the error
  // bars are switched off without a note.
  EXPECT_EQ(percent.test, std::nullopt);
  EXPECT_EQ(percent.error_bars, "none");

  // A channel makes no sense for a gate's count. It is dropped with a note and not refused, so the
  // figure can still be drawn and the model learns what happened.
  const auto count = accepted(R"({"measure": "count", "parameter": "CD3", "compare_by": "files", "gates": ["CD4"],
                                  "files": ["donor_01", "run.2.fcs"]})");
  EXPECT_EQ(count.parameter_index, std::nullopt);
  EXPECT_EQ(count.notes,
            (std::vector<std::string>{"parameter was ignored: count is a gate's frequency, not a channel's values."}));
  ASSERT_EQ(count.groups.size(), 2u);
  EXPECT_EQ(count.groups[1].file_path, "/data/run.2.fcs");

  // A word for all files wins even next to a named file: "Donor_01" with "all files" still gives
  // three groups.
  for (const char* all : {R"(["all"])", R"(["*"])", R"(["Donor_01", "all files"])"}) {
    // Doubled braces are the format library's escape for a literal brace. The single pair takes
    // the files list.
    const auto every = accepted(fmt::format(R"({{"measure": "count", "compare_by": "files", "gates": "CD4",
                                                 "files": {}}})",
                                            all));
    EXPECT_EQ(every.groups.size(), 3u) << all;
  }

  // The one text "CD4, CD8" names a gate of its own, so it stays one group.
  const auto own_name = accepted(R"({"measure": "count", "compare_by": "gates", "gates": ["CD4, CD8"]})");
  ASSERT_EQ(own_name.groups.size(), 1u);
  EXPECT_EQ(own_name.groups[0].gate_id, "g4");

  // The same gate twice gives two groups; a file named for compare_by gates is the one file.
  const auto twice = accepted(R"({"measure": "count", "compare_by": "gates", "gates": ["CD4", "cd4"],
                                  "files": "run.2"})");
  ASSERT_EQ(twice.groups.size(), 2u);
  EXPECT_EQ(twice.groups[1].file_path, "/data/run.2.fcs");
}

TEST(FigureRequestSubject, EveryGateWhenNoneIsNamed) {
  // Leaving gates out is allowed when gates are compared on a count. The note tells the model that
  // all of them were taken and how to name fewer.
  const auto request = accepted(R"({"measure": "count", "compare_by": "gates"})",
                                workspace_with({gate("a", "A"), gate("b", "B"), gate("c", "C")}));
  ASSERT_EQ(request.groups.size(), 3u);
  EXPECT_EQ(request.groups[2].label, "C");
  EXPECT_EQ(request.notes.front(),
            "gates was not given, so every gate is a group (3), as \"+ Gates\" adds them. To compare fewer, name them, "
            "e.g. \"gates\": [\"A\", \"B\"].");
  const auto one = accepted(R"({"measure": "count", "compare_by": "gates"})", workspace_with({gate("a", "A")}));
  EXPECT_NE(one.notes.front().find("[\"A\", \"A\"]"), std::string::npos);
  // Two gates of the same name would give groups that cannot be told apart, so the request is
  // refused even though neither was named.
  EXPECT_EQ(
      refusal(R"({"measure": "count", "compare_by": "gates"})", workspace_with({gate("a", "Twin"), gate("b", "Twin")})),
      "2 gates are named \"Twin\"; name one by id: Twin [a], Twin [b]");
  // With nothing to compare the advice is to gate first, since naming gates could not help.
  EXPECT_EQ(refusal(R"({"measure": "count", "compare_by": "gates"})", workspace_with({})),
            "there are no gates to compare; gate the populations first");
  // Three every-gate groups refuse a two-group test with a hint naming the first two.
  EXPECT_EQ(refusal(R"({"measure": "mfi", "parameter": "CD3", "compare_by": "gates", "test": "t_test"})",
                    workspace_with({gate("a", "A"), gate("b", "B"), gate("c", "C")})),
            "t_test compares exactly 2 groups and this figure has 3 (gates was not given, so every gate is a group); "
            "to compare two, name them, e.g. \"gates\": [\"A\", \"B\"], or: use anova (post_hoc tukey by default) "
            "with a post_hoc for the pairs");
}

TEST(FigureRequestSubject, SampleGroups) {
  WorkspaceContext workspace = standard_workspace();
  // The middle group has no files and is not counted. That leaves two groups, which is why the
  // paired test below is accepted.
  workspace.sample_groups = std::vector<SampleGroupEntry>{
      {"s1", "Healthy", {"/data/Donor_01.fcs"}}, {"s2", "Empty", {}}, {"s3", "Patients", {"/data/donor_02.FCS"}}};
  // With sample groups the files come from the groups themselves, so a files argument is dropped
  // with a note.
  const auto request = accepted(
      R"({"measure": "percent_of_total", "compare_by": "conditions", "gates": ["CD4"], "files": ["Donor_01"],
          "test": "paired"})",
      workspace);
  EXPECT_EQ(request.freq_group_by, "groups");
  // No groups are listed in the request for this comparison. The one gate travels in
  // condition_gate_id instead, and the groups come from the workspace.
  EXPECT_TRUE(request.groups.empty());
  EXPECT_EQ(request.condition_gate_id, "g2");
  EXPECT_EQ(request.gate_name, "CD4");
  EXPECT_EQ(request.test, "paired-t");
  EXPECT_EQ(
      request.notes,
      (std::vector<std::string>{"files was ignored: with sample_groups every file of each sample group is used."}));

  // Works on a copy, because the refusals further down still need both groups with files.
  WorkspaceContext one_group = workspace;
  // Removes Patients. Healthy and the empty group remain, and the message counts just the one with
  // files.
  one_group.sample_groups->pop_back();
  EXPECT_EQ(
      refusal(R"({"measure": "count", "compare_by": "sample_groups", "gates": ["CD4"], "test": "anova"})", one_group),
      "compare_by sample_groups needs at least two sample groups with files; there is one (\"Healthy\"). The user "
      "makes sample groups in the file list. Otherwise compare_by files plots each file");
  // A workspace that has no sample groups set is reported as having none, with the same advice.
  EXPECT_NE(refusal(R"({"measure": "count", "compare_by": "sample_groups", "gates": ["CD4"]})", standard_workspace())
                .find("there are none."),
            std::string::npos);
  // Asking for no test is answered like leaving the test out: replicates are there, so a test is
  // required. The 2 is the number of groups with files.
  EXPECT_EQ(
      refusal(R"({"measure": "count", "compare_by": "sample_groups", "gates": ["CD4"], "test": "none"})", workspace),
      test_required_message(2));
  EXPECT_EQ(
      refusal(R"({"measure": "count", "compare_by": "sample_groups", "gates": ["CD4"], "test": "t",
                        "error_bars": "none"})",
              workspace),
      "with sample_groups each bar is the mean of replicate files and always has error bars: choose sem, sd, ci95 "
      "(mean) or iqr (median)");
  // No test is given here either, yet the chart is what gets refused: the chart type is checked
  // before the test.
  EXPECT_EQ(refusal(R"({"measure": "count", "compare_by": "sample_groups", "gates": ["CD4"], "chart_type": "box"})",
                    workspace),
            "with sample_groups Graph Builder draws bar or scatter (scatter-dot) charts only");
}

// Checks the wording of the refusals and, through arguments with more than one fault, which one is
// reported first.
TEST(FigureRequestSubject, Refusals) {
  WorkspaceContext lone = standard_workspace();
  // Without the list of open files the active path still counts as one open file. Clearing both is
  // what makes no file open.
  lone.open_files.reset();
  WorkspaceContext no_file = standard_workspace();
  no_file.open_files.reset();
  no_file.active_file_path.reset();
  // The example names the last gate of the standard workspace, here the one with a comma in its
  // name.
  const std::string gate_examples =
      "e.g. \"gates\": [\"CD4, CD8\"]. Gates: \"Lymphocytes\", \"CD4\", \"CD8\", \"CD4, CD8\"";
  struct Case {
    std::string arguments;
    std::string message;
    // Defaults to the standard workspace, so just the cases about open files need to name one.
    WorkspaceContext workspace = standard_workspace();
  };
  // The order runs from measure to compare_by to the channel, then the groups. The standard
  // workspace has no sample groups, yet a request for them without a gate is first asked for the
  // gate. Refusals that concern another way of comparing name it, so the model can correct the
  // call in one step. An expression figure needs two groups and is refused with one, while a count
  // with a single gate is accepted elsewhere in these tests.
  const std::vector<Case> cases = {
      {R"({})",
       "measure is required: expression (a channel's values per event), percent_of_parent, percent_of_total or "
       "count"},
      {R"({"measure": " mean "})",
       "measure \"mean\" is not one of expression, percent_of_parent, percent_of_total, count"},
      {R"({"measure": "count"})",
       "compare_by is required: gates (several gates on one file), files (one gate on each file) or sample_groups"},
      {R"({"measure": "count", "compare_by": "Donors"})",
       "compare_by \"Donors\" is not one of gates, files, sample_groups"},
      // The channel is asked for before any group is looked at.
      {R"({"measure": "expression", "compare_by": "sample_groups"})",
       "parameter is required with measure expression: the channel or marker to plot. Parameters: " +
           channel_list_text(panel())},
      {R"({"measure": "expression", "parameter": "CD3", "compare_by": "sample_groups", "gates": ["CD4"]})",
       "compare_by sample_groups compares one value per file (a gate's frequency): use measure percent_of_parent, "
       "percent_of_total or count; for a channel's values compare gates or files"},
      {R"({"measure": "count", "compare_by": "sample_groups"})",
       "compare_by sample_groups needs the one gate whose frequency is compared, " + gate_examples},
      {R"({"measure": "count", "compare_by": "sample_groups", "gates": ["CD4", "CD8"]})",
       "compare_by sample_groups compares ONE gate's frequency; name exactly one gate"},
      {R"({"measure": "percent_of_total", "compare_by": "files"})",
       "percent of total needs a gate: name the one gate to plot, " + gate_examples},
      {R"({"measure": "count", "compare_by": "files", "gates": ["CD4", "CD8"]})",
       "compare_by files plots ONE gate on each file; to compare several gates on one file use compare_by gates"},
      {R"({"measure": "count", "compare_by": "files", "gates": "CD4", "files": ["Donor_09"]})",
       "no open file named \"Donor_09\". Open files: \"Donor_01.fcs\", \"donor_02.FCS\", \"run.2.fcs\""},
      {R"({"measure": "count", "compare_by": "gates", "gates": "CD4", "files": ["Donor_01", "run.2"]})",
       "compare_by gates draws several gates on ONE file; to compare one gate across files use compare_by files"},
      {R"({"measure": "count", "compare_by": "gates", "gates": "CD4"})", "no FCS file is open", no_file},
      {R"({"measure": "count", "compare_by": "gates", "gates": 3})", "gates must be a list of names, got 3"},
      {R"({"measure": "expression", "parameter": "CD3", "compare_by": "files"})",
       "an expression figure compares at least two groups, and only one file is open: compare gates on it with "
       "compare_by gates and \"gates\": [...]. Gates: \"Lymphocytes\", \"CD4\", \"CD8\", \"CD4, CD8\"",
       lone},
      {R"({"measure": "expression", "parameter": "CD3", "compare_by": "gates", "gates": ["CD4"]})",
       "an expression figure compares at least two groups; this has 1. Name more gates or files"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.arguments, c.workspace), c.message) << c.arguments;
}

TEST(FigureRequestSubject, AtMostTwentyFourGroups) {
  std::vector<GateContextEntry> gates;
  Json names = Json::array();
  // Makes 25 gates and names them all, one past the limit.
  for (int i = 1; i <= 25; ++i) {
    gates.push_back(gate(fmt::format("g{}", i), fmt::format("G{}", i)));
    names.push_back(fmt::format("G{}", i));
  }
  const auto workspace = workspace_with(gates);
  Json arguments = {{"measure", "count"}, {"compare_by", "gates"}, {"gates", names}};
  EXPECT_EQ(refusal(arguments.dump(), workspace),
            "25 groups is more than one figure can label (at most 24); choose fewer");
  // Index 24 is the last name, G25. The remaining 24 are accepted, so the limit itself is allowed.
  arguments["gates"].erase(24);
  EXPECT_EQ(accepted(arguments.dump(), workspace).groups.size(), 24u);
}

// Two expression groups (CD4, CD8) or three (with Lymphocytes), with options appended.
std::string two(const std::string& options) {
  // The object is left open so that the options can follow. They must start with a comma, or be
  // empty.
  return R"({"measure": "mfi", "parameter": "CD3", "compare_by": "gates", "gates": ["CD4", "CD8"])" + options + "}";
}
std::string three(const std::string& options) {
  // Lymphocytes comes first, which matters where a control group is chosen by default.
  return R"({"measure": "mfi", "parameter": "CD3", "compare_by": "gates", "gates": ["Lymphocytes", "CD4", "CD8"])" +
         options + "}";
}
// A gate's percentage gives one value per bar, so these requests need no test and can check
// options that apply without one.
std::string per_bar(const std::string& options) {
  return R"({"measure": "percent_of_parent", "compare_by": "gates", "gates": ["CD4", "CD8"])" + options + "}";
}

TEST(FigureOptions, ChartCenterAndErrorBars) {
  struct Case {
    std::string arguments;
    std::string chart, center, error_bars;
    std::vector<std::string> notes;
  };
  // A note is expected just where center or error_bars was given for a box plot. The violin case
  // below gives neither and has none.
  const std::string box_note =
      "center and error_bars do not apply to a box plot, which shows the median, quartiles and Tukey whiskers (and the "
      "mean as a diamond).";
  // The default error bars depend on the chart: sem for bars, sd for scatter. A box plot puts a
  // requested median back to mean and says so in a note. With one value per bar, sd and median are
  // replaced by none and mean under a single note, while "off" asks for what happens anyway and
  // needs no note.
  const std::vector<Case> cases = {
      {two(R"(, "test": "t")"), "bar", "mean", "sem", {}},
      {two(R"(, "test": "t", "chart_type": "Dot plot")"), "scatter", "mean", "sd", {}},
      {two(R"(, "test": "t", "chart_type": "Box-and-Whisker", "center": "median")"), "box", "mean", "sem", {box_note}},
      {two(R"(, "test": "t", "chart_type": "violin")"), "violin", "mean", "sem", {}},
      {two(R"(, "test": "t", "error_bars": "95% CI")"), "bar", "mean", "ci95", {}},
      {two(R"(, "test": "t", "center": "median", "error_bars": "std")"), "bar", "median", "sd", {}},
      {two(R"(, "test": "t", "center": "median", "error_bars": "IQR")"), "bar", "median", "iqr", {}},
      {per_bar(R"(, "error_bars": "sd", "center": "median")"),
       "bar",
       "mean",
       "none",
       {"No error bars: each bar is one file's single value (error bars need replicate files: compare_by "
        "sample_groups)."}},
      {per_bar(R"(, "error_bars": "off")"), "bar", "mean", "none", {}},
  };
  for (const auto& c : cases) {
    const auto request = accepted(c.arguments);
    EXPECT_EQ(request.chart_type, c.chart) << c.arguments;
    EXPECT_EQ(request.center, c.center) << c.arguments;
    EXPECT_EQ(request.error_bars, c.error_bars) << c.arguments;
    EXPECT_EQ(request.notes, c.notes) << c.arguments;
  }
}

TEST(FigureOptions, TestsAndPostHoc) {
  struct Case {
    std::string arguments;
    std::optional<std::string> test, post_hoc, control;
    std::vector<std::string> notes;
  };
  // A default is announced because the model has to tell the user which comparison was run.
  const std::string tukey_note = "post_hoc defaulted to Tukey's HSD (Graph Builder's default after ANOVA).";
  const std::string dunn_note =
      "post_hoc defaulted to Dunn's test (Bonferroni) (Graph Builder's default after Kruskal-Wallis).";
  // "none" after a test of three groups still gives the default post-hoc test. Plain "bonferroni"
  // depends on the test: welch-bonferroni after ANOVA, dunn-bonferroni after Kruskal-Wallis.
  // Without a control, dunnett takes the first group, Lymphocytes; a given "cd8" becomes the
  // group's own label CD8. For two groups the unknown word "xyz" is ignored with a note and not
  // refused, because no post-hoc test applies.
  const std::vector<Case> cases = {
      {three(R"(, "test": "ANOVA")"), "anova", "tukey", std::nullopt, {tukey_note}},
      {three(R"(, "test": "one-way ANOVA", "post_hoc": "none")"), "anova", "tukey", std::nullopt, {tukey_note}},
      {three(R"(, "test": "kruskal_wallis")"), "kruskal-wallis", "dunn-bonferroni", std::nullopt, {dunn_note}},
      {three(R"(, "test": "anova", "post_hoc": "Bonferroni")"), "anova", "welch-bonferroni", std::nullopt, {}},
      {three(R"(, "test": "kw", "post_hoc": "bonferroni")"), "kruskal-wallis", "dunn-bonferroni", std::nullopt, {}},
      {three(R"(, "test": "kw", "post_hoc": "Dunn's")"), "kruskal-wallis", "dunn-bonferroni", std::nullopt, {}},
      {three(R"(, "test": "anova", "post_hoc": "Holm-Šídák")"), "anova", "holm-sidak", std::nullopt, {}},
      {three(R"(, "test": "anova", "post_hoc": "dunnett")"), "anova", "dunnett", "Lymphocytes", {}},
      {three(R"(, "test": "kw", "post_hoc": "dunn vs control", "control": "cd8")"),
       "kruskal-wallis",
       "dunn-control",
       "CD8",
       {}},
      {three(R"(, "test": "anova", "post_hoc": "tukey", "control": "CD8")"),
       "anova",
       "tukey",
       std::nullopt,
       {"control was ignored: only dunnett and dunn_control compare against a control."}},
      {two(R"(, "test": "welch", "post_hoc": "xyz")"),
       "t-test",
       std::nullopt,
       std::nullopt,
       {"post_hoc was ignored: post-hoc tests follow a test of 3 or more groups."}},
      {per_bar(R"(, "test": "none", "post_hoc": "tukey", "control": "CD4")"),
       std::nullopt,
       std::nullopt,
       std::nullopt,
       {"post_hoc was ignored: this figure runs no test."}},
  };
  for (const auto& c : cases) {
    const auto request = accepted(c.arguments);
    EXPECT_EQ(request.test, c.test) << c.arguments;
    EXPECT_EQ(request.post_hoc, c.post_hoc) << c.arguments;
    EXPECT_EQ(request.control, c.control) << c.arguments;
    EXPECT_EQ(request.notes, c.notes) << c.arguments;
  }

  WorkspaceContext paired = standard_workspace();
  // The paths are not among the open files, and the request is still accepted: sample groups bring
  // their own files. Two groups are what a paired test needs.
  paired.sample_groups = std::vector<SampleGroupEntry>{{"s1", "A", {"/a"}}, {"s2", "B", {"/b"}}};
  const auto request = accepted(
      R"({"measure": "count", "compare_by": "sample_groups", "gates": "CD4", "test": "signed rank", "post_hoc": "tukey"})",
      paired);
  EXPECT_EQ(request.test, "wilcoxon");
  EXPECT_EQ(request.notes, (std::vector<std::string>{"post_hoc was ignored: a paired test compares two groups."}));
}

TEST(FigureOptions, Refusals) {
  // Options are read in order, chart, center, error bars, then test: the early cases give no test
  // and are still refused for the earlier option. "Welch's t-test" fails because the apostrophe
  // leaves an extra s that no alias covers. Messages name the resolved choice, so "dunn" is
  // reported as dunn_bonferroni. In bracket pairs "cd4" and "CD4" resolve to one group before they
  // are compared, so the pair is refused. A flag refuses the number 1, and its message shows the
  // value untrimmed.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {two(R"(, "chart_type": "pie")"), "chart_type \"pie\" is not one of bar, box, violin, scatter"},
      {per_bar(R"(, "chart_type": "box")"),
       "a percent of parent per file is one value per bar, drawn as a bar chart only; use chart_type bar (or "
       "compare_by sample_groups for replicate files as bar or scatter)"},
      // A mis-spelled center is reported before a center that does not fit the chart.
      {two(R"(, "chart_type": "box", "center": "mode")"), "center \"mode\" is not one of mean, median"},
      {two(R"(, "error_bars": "range")"), "error_bars \"range\" is not one of sem, sd, ci95, iqr, none"},
      {two(R"(, "center": "median", "error_bars": "ci95")"),
       "ci95 is the confidence interval of the MEAN: use center mean, or error_bars iqr (or sd / sem) with the median"},
      {two(R"(, "error_bars": "iqr")"),
       "iqr goes with the median: use center median, or error_bars sd / sem / ci95 with the mean"},
      {two(""),
       "test is required: for 2 groups t_test (Welch) or mann_whitney (rank-based); paired_t / wilcoxon for "
       "paired sample groups"},
      {three(""), "test is required: for 3 groups anova or kruskal_wallis (rank-based), with a post_hoc"},
      {two(R"(, "test": "none")"), test_required_message(2)},
      {two(R"(, "test": "Welch's t-test")"),
       "test \"Welch's t-test\" is not one of t_test, mann_whitney, anova, kruskal_wallis, paired_t, wilcoxon"},
      {per_bar(R"(, "test": "t")"),
       "no statistical test with one value per bar (percent of parent per file): a test needs replicates. Omit test, "
       "or put the replicate files in sample groups and use compare_by sample_groups"},
      {three(R"(, "test": "mwu")"),
       "mann_whitney compares exactly 2 groups and this figure has 3: use kruskal_wallis (post_hoc dunn by default) "
       "with a post_hoc for the pairs"},
      {two(R"(, "test": "paired t")"),
       "a paired test pairs files by their position in two sample groups: use compare_by sample_groups (or t_test / "
       "mann_whitney for independent groups)"},
      {three(R"(, "test": "anova", "post_hoc": "scheffe")"),
       "post_hoc \"scheffe\" is not one of tukey, dunnett, holm_sidak, fdr_bh, welch_bonferroni (after anova), dunn, "
       "dunn_control, dunn_holm, mann_whitney_bonferroni (after kruskal_wallis)"},
      {three(R"(, "test": "anova", "post_hoc": "dunn")"),
       "post_hoc dunn_bonferroni is a rank test's and does not follow anova: use tukey, dunnett, holm_sidak, fdr_bh or "
       "welch_bonferroni (or test kruskal_wallis)"},
      {three(R"(, "test": "kw", "post_hoc": "welch bonferroni")"),
       "post_hoc welch_bonferroni follows anova, not kruskal_wallis: use dunn, dunn_control, dunn_holm or "
       "mann_whitney_bonferroni (or test anova)"},
      {three(R"(, "test": "anova", "post_hoc": "dunnett", "control": "CD19")"),
       "control \"CD19\" is not a group of this figure: \"Lymphocytes\", \"CD4\", \"CD8\""},
      {two(R"(, "test": "t", "bracket_pairs": "CD4 vs CD8")"),
       "bracket_pairs must be a list of label pairs, got \"CD4 vs CD8\""},
      {two(R"(, "test": "t", "bracket_pairs": [["CD4", "CD8", "X"]])"),
       "bracket_pairs entries are two group labels, e.g. [\"A\", \"B\"]; got [\"CD4\",\"CD8\",\"X\"]"},
      {two(R"(, "test": "t", "bracket_pairs": ["CD4 versus CD8"])"),
       "bracket_pairs entries are two group labels, e.g. [\"A\", \"B\"]; got \"CD4 versus CD8\""},
      {two(R"(, "test": "t", "bracket_pairs": [["cd4", "CD19"]])"),
       "bracket_pairs names \"CD19\", which is not a group of this figure: \"CD4\", \"CD8\""},
      {two(R"(, "test": "t", "bracket_pairs": [["cd4", "CD4"]])"),
       "a bracket joins two different groups, not \"CD4\" with itself"},
      {two(R"(, "test": "t", "brackets": "some")"), "brackets \"some\" is not one of significant, all, chosen"},
      {two(R"(, "test": "t", "label_style": "roman")"), "label_style \"roman\" is not one of stars_p, stars, p"},
      {two(R"(, "test": "t", "show_n": 1)"), "show_n must be true or false, got 1"},
      {two(R"(, "test": "t", "show_points": " Maybe ")"), "show_points must be true or false, got \" Maybe \""},
  };
  for (const auto& [arguments, message] : cases) EXPECT_EQ(refusal(arguments), message) << arguments;
}

TEST(FigureOptions, BracketsLabelsFlagsAndTitle) {
  // The separator vs works in any case, dots before a label are stripped, and labels match without
  // regard to case. Giving pairs also switches brackets to chosen.
  const auto chosen = accepted(two(R"(, "test": "t", "bracket_pairs": ["cd4 VS ..CD8"])"));
  EXPECT_EQ(chosen.brackets, "chosen");
  EXPECT_EQ(chosen.bracket_pairs, (std::vector<LabelPair>{{"CD4", "CD8"}}));
  // Order within a pair is kept, and a repeated pair stays in the list.
  const auto listed = accepted(two(R"(, "test": "t", "bracket_pairs": [["CD8", "CD4"], ["CD8", "cd4"]])"));
  EXPECT_EQ(listed.bracket_pairs, (std::vector<LabelPair>{{"CD8", "CD4"}, {"CD8", "CD4"}}));
  // There is no separate value for no brackets: it is stored as chosen with an empty list of
  // pairs.
  const auto none = accepted(two(R"(, "test": "t", "brackets": "none")"));
  EXPECT_EQ(none.brackets, "chosen");
  EXPECT_TRUE(none.bracket_pairs.empty());
  // An explicit brackets option wins over the pairs, which are dropped with a note.
  const auto all = accepted(two(R"(, "test": "t", "brackets": "every", "bracket_pairs": [["CD4", "CD8"]])"));
  EXPECT_EQ(all.brackets, "all");
  EXPECT_TRUE(all.bracket_pairs.empty());
  EXPECT_EQ(all.notes, (std::vector<std::string>{"bracket_pairs was ignored: brackets is all."}));
  // Brackets show test results, so without a test the option has no effect and the note says why.
  const auto untested = accepted(per_bar(R"(, "brackets": "all")"));
  EXPECT_EQ(untested.notes, (std::vector<std::string>{"No brackets: this figure runs no test."}));

  // Only a test is given, so these are the values used when the model leaves the display options
  // out.
  const auto defaults = accepted(two(R"(, "test": "t")"));
  EXPECT_EQ(defaults.brackets, "significant");
  EXPECT_EQ(defaults.label_style, "stars-p");
  EXPECT_TRUE(defaults.show_n);
  EXPECT_FALSE(defaults.show_points);
  EXPECT_EQ(defaults.title, std::nullopt);

  // Flags accept yes and no as text in any case, and the title is trimmed but keeps its own
  // capitals.
  const auto flags = accepted(two(R"(, "test": "t", "label_style": "Exact p", "show_n": "no", "show_points": "YES",
                                      "title": "  CD3 on T cells  ")"));
  EXPECT_EQ(flags.label_style, "p");
  EXPECT_FALSE(flags.show_n);
  EXPECT_TRUE(flags.show_points);
  EXPECT_EQ(flags.title, "CD3 on T cells");

  std::string long_title;
  // Each "é" takes two bytes in UTF-8, so 150 of them make 300 bytes. This tells a limit in
  // characters from one in bytes.
  for (int i = 0; i < 150; ++i) long_title += "é";
  const auto cut = accepted(two(R"(, "test": "t", "title": ")" + long_title + "\""));
  ASSERT_TRUE(cut.title.has_value());
  // The cut counts characters, so it falls between two of them and the title stays valid UTF-8. A
  // plain cut at 120 bytes would have kept just 60 characters.
  EXPECT_EQ(cut.title->size(), 240u);  // 120 two-byte characters
  EXPECT_EQ(cut_title("short"), "short");
}

TEST(FigureOptions, NumbersInARange) {
  struct Case {
    Json value;
    std::optional<double> number;
  };
  const std::string refused = "dpi must be a number from 72 to 1200";
  // Both limits are allowed, and 71.9 is refused instead of rounded. A number may come as text,
  // with an exponent or with a trailing pt, even repeated. Hexadecimal is refused although 0x100
  // would be 256 and in range. An empty text is an error here, unlike in the text arguments, where
  // it counts as not given.
  const std::vector<Case> cases = {
      {300, 300.0},
      {"300pt", 300.0},
      {" 300 pt pt ", 300.0},
      {"1e3", 1000.0},
      {72, 72.0},
      {1200.0, 1200.0},
      {"abc", std::nullopt},
      {"0x100", std::nullopt},
      {"inf", std::nullopt},
      {71.9, std::nullopt},
      {true, std::nullopt},
      {Json::array({300}), std::nullopt},
      {"", std::nullopt},
  };
  // A single message serves for a wrong kind, unreadable text and a number out of range, as it
  // states what is accepted.
  for (const auto& c : cases) {
    const auto read = arg_number_in_range(Json{{"dpi", c.value}}, "dpi", 72, 1200);
    if (c.number) {
      ASSERT_TRUE(read.has_value()) << c.value.dump();
      EXPECT_EQ(*read, c.number) << c.value.dump();
    } else {
      EXPECT_EQ(read.error(), refused) << c.value.dump();
    }
  }
  // The result has two layers: reading succeeded, and it holds no number. An absent key and null
  // are therefore not errors, and the caller can apply its own default.
  EXPECT_EQ(*arg_number_in_range(Json::object(), "dpi", 72, 1200), std::nullopt);
  EXPECT_EQ(*arg_number_in_range(Json{{"dpi", nullptr}}, "dpi", 72, 1200), std::nullopt);
  // The limits are printed as short as they can be, 8.5 with its fraction and 40 without one, and
  // the argument's own name opens the message.
  EXPECT_EQ(arg_number_in_range(Json{{"size", "50"}}, "size", 8.5, 40).error(), "size must be a number from 8.5 to 40");
  EXPECT_EQ(*arg_number_in_range(Json{{"size", "12 pt"}}, "size", 8, 40), 12.0);
}

}  // namespace
}  // namespace morvantix::ai::figures
