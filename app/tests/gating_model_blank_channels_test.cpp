// A channel that recorded nothing (one value on every event) on labelled blood: the model reads the
// panel as one without that marker, withholds the populations that need it, says which channel it
// set apart, and answers the rest as it would without the channel.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/tests/command_runner.hpp"
#include "core/fcs/data.hpp"
#include "test_support/fcs_writer.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::app {
namespace {

namespace t = morvantix::testing;
using testing::answer_of;

// Makes one altered copy of a labelled blood file per table row, overwriting a single channel with
// a constant, and runs the prediction command on each copy. Every answer is held to the same truth
// file, because blanking a channel changes what can be read but not which cells are there. The
// rows share the source events and the temporary folder, but each starts from unaltered values.
TEST(GatingModelBlankChannels, AChannelThatRecordedNothingIsReadAsAMarkerThePanelLacks) {
  const std::string folder = std::string(MORVANTIX_SHARED_DATA) + "/labelled/";
  const auto file = fcs::read_file(folder + "ordinary_blood.fcs");
  ASSERT_TRUE(file) << file.error().display();
  std::ifstream in(folder + "ordinary_blood.truth.json");
  ASSERT_TRUE(in);
  const auto truth = OrderedJson::parse(in);
  const std::set<std::string> every = {"B-cell", "CD4-T", "CD8-T", "Live", "Lymphocytes", "Monocyte", "NK", "NK-T"};

  // The nonzero rows (50000 and 500) show that a constant counts as blank whatever its value. An
  // empty withheld set means all eight populations must still be answered, as for CD19, whereas
  // blanking CD20 costs B-cell.
  const struct {
    std::string_view channel;  // $PnS, else $PnN
    double value;
    std::string_view marker;  // the identity the panel is read without
    std::set<std::string> withheld;
  } cases[] = {
      {"FSC-A", 0, "FSC-A", {"Live", "Lymphocytes", "Monocyte"}},
      {"FSC-H", 50000, "FSC-H", {}},
      {"SSC-A", 0, "SSC-A", {"Live", "Lymphocytes", "Monocyte"}},
      {"CD3", 0, "CD3", {"CD4-T", "CD8-T", "NK-T"}},
      {"CD4", 0, "CD4", {"CD4-T"}},
      {"CD8", 0, "CD8", {"CD8-T"}},
      {"CD19", 0, "CD19", {}},
      {"CD56", 0, "CD56", {"NK", "NK-T"}},
      {"CD14", 0, "CD14", {"Monocyte"}},
      {"CD45", 500, "CD45", {}},
      {"Viability", 0, "VIABILITY", {"Live"}},
      {"CD20", 0, "CD20", {"B-cell"}},
      {"CD16", 0, "CD16", {"Monocyte"}},
  };
  const auto& parameters = file->text.parameters;
  const std::size_t width = parameters.size();
  std::vector<std::string> names;
  std::vector<std::pair<std::string, std::string>> stains;
  for (std::size_t j = 0; j < width; ++j) {
    names.push_back(parameters[j].name);
    // FCS numbers parameters from 1, so index 0 becomes $P1S. Parameters without a label get no
    // stain keyword, which leaves the copy's naming like the source's.
    if (parameters[j].label) stains.emplace_back("$P" + std::to_string(j + 1) + "S", *parameters[j].label);
  }
  const auto values = file->events.values();
  const t::TempDir dir;
  for (const auto& c : cases) {
    const std::string name(c.channel);
    // The width is no valid index, so it stands for "not found" until a match replaces it.
    std::size_t blank = width;
    for (std::size_t j = 0; j < width; ++j) {
      if (parameters[j].label.value_or(parameters[j].name) == name) blank = j;
    }
    ASSERT_LT(blank, width) << name;
    std::vector<double> events(values.begin(), values.end());
    // Values lie event by event, so one channel recurs every width values: with width 3 and blank
    // 1, indices 1, 4 and 7 are overwritten.
    for (std::size_t i = blank; i < events.size(); i += width) events[i] = c.value;
    const auto path = t::write_fcs_file(dir, name + "_blank.fcs", names, std::move(events), stains);
    const OrderedJson p = answer_of("ai_predict_populations", {{"filePath", path.string()}});

    const std::string label = parameters[blank].label ? name + " (" + parameters[blank].name + ")" : name;
    // Stops the test here, since the next check indexes the first reason.
    ASSERT_FALSE(p["reasons"].empty()) << name;
    EXPECT_EQ(p["reasons"][0], fmt::format("The channel {} holds {} on every event: it recorded nothing, so the model "
                                           "read this file as a panel without {}.",
                                           label, c.value, c.marker))
        << name;
    EXPECT_EQ(p["verdict"], "qualified") << name << ": " << p["reasons"].dump();
    std::set<std::string> answered;
    for (const auto& population : p["populations"]) {
      const std::string who = population["population"];
      answered.insert(who);
      const double said = population["percent_of_total"].get<double>();
      // For a truth of 20 percent, 17 to 23 passes; for lymphocytes the upper bound starts from
      // the alternative truth instead.
      double low = truth["model_truth"][who].get<double>(), high = low;
      // The lymphocytes may be read with their dead cells or without them.
      if (who == "Lymphocytes") high = truth["model_truth_alt"]["Lymphocytes"].get<double>();
      EXPECT_GE(said, low - 3) << name << ": " << who;
      EXPECT_LE(said, high + 3) << name << ": " << who;
    }
    std::set<std::string> expected;
    for (const std::string& who : every) {
      if (!c.withheld.contains(who)) expected.insert(who);
    }
    // Comparing whole sets catches a population wrongly answered as well as one wrongly withheld:
    // with CD56 blank, exactly the six other than NK and NK-T must remain.
    EXPECT_EQ(answered, expected) << name;
  }
}

}  // namespace
}  // namespace morvantix::app
