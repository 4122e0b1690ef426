// The gates a gating plan proposes, compared event by event with what each event of a labelled
// simulated sample is: every gate placed must hold most of its population inside its parent and
// in the file, at a high purity, or not be placed with a reason in the plan's text. The samples
// span what analysts bring: ordinary lysed blood, density-gradient PBMC, lymphopenic blood full of
// granulocytes, a leukaemia-like B-cell clone and a sample with many doublets.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include "app/ai/gating_model/gating_model.hpp"
#include "app/ai/gating_plan/gating_plan.hpp"
#include "app/ai/tools/tool_registry.hpp"
#include "core/common/unicode.hpp"
#include "core/fcs/data.hpp"
#include "core/gating/evaluate.hpp"
#include "test_support/simulated_panel.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::ai {
namespace {

using morvantix::testing::CellType;
using morvantix::testing::EventTruth;
using morvantix::testing::SampleKind;

// Who belongs to a gate (for its recall) and who may stand in it (for its purity).
struct Population {
  std::function<bool(const EventTruth&)> member, allowed;
};

bool single_live(const EventTruth& e) { return !e.doublet && !e.dead && e.type != CellType::Debris; }

// The population a gate of the plan names, by the gate's name (a singlet gate: the singlets of
// its parent's population); none for a name not known here.
std::optional<Population> population_of(std::string_view name, const std::optional<Population>& parent) {
  using namespace morvantix::testing;
  const std::string lower = unicode::to_lower(name);
  auto of_type = [](std::function<bool(CellType)> type) {
    return Population{[type](const EventTruth& e) { return single_live(e) && type(e.type); },
                      [type](const EventTruth& e) { return single_live(e) && type(e.type); }};
  };
  if (lower == "cells" || lower == "intact") {
    return Population{[](const EventTruth& e) { return e.type != CellType::Debris; },
                      [](const EventTruth& e) { return e.type != CellType::Debris; }};
  }
  if (lower == "lymphocytes") {
    // Dead cells and doublets may stand in a scatter gate: the viability and singlet gates remove them.
    return Population{[](const EventTruth& e) { return !e.doublet && is_lymphocyte(e.type); },
                      [](const EventTruth& e) { return is_lymphocyte(e.type) || e.dead || e.doublet; }};
  }
  if (lower == "singlets") {
    if (parent) {
      return Population{[member = parent->member](const EventTruth& e) { return !e.doublet && member(e); },
                        [allowed = parent->allowed](const EventTruth& e) { return !e.doublet && allowed(e); }};
    }
    return Population{[](const EventTruth& e) { return !e.doublet && e.type != CellType::Debris; },
                      [](const EventTruth& e) { return !e.doublet; }};
  }
  if ((lower == "live cells" || lower == "live/dump-") && parent) {
    return Population{[member = parent->member](const EventTruth& e) { return !e.dead && member(e); },
                      [allowed = parent->allowed](const EventTruth& e) { return !e.dead && allowed(e); }};
  }
  if (lower == "live cells" || lower == "live/dump-") {
    return Population{[](const EventTruth& e) { return !e.dead && e.type != CellType::Debris; },
                      [](const EventTruth& e) { return !e.dead && e.type != CellType::Debris; }};
  }
  if (lower == "live lymphocytes") return of_type(is_lymphocyte);
  if (lower.starts_with("cd3+") || lower == "cd3" || lower.starts_with("t cell")) return of_type(is_t_cell);
  if (lower.starts_with("cd4+")) return of_type([](CellType t) { return t == CellType::Cd4T; });
  if (lower.starts_with("cd8+")) return of_type([](CellType t) { return t == CellType::Cd8T; });
  if (lower.starts_with("b cell") || lower.starts_with("cd19+") || lower.starts_with("cd20+"))
    return of_type([](CellType t) { return t == CellType::BCell; });
  if (lower.starts_with("nk cell") || lower.starts_with("cd56+")) return of_type(is_nk_cell);
  if (lower.starts_with("nk t")) return of_type([](CellType t) { return t == CellType::NkT; });
  if (lower.starts_with("monocyte") || lower.starts_with("cd14+")) return of_type(is_monocyte);
  return std::nullopt;
}

struct Measured {
  std::string gate, parent;
  double recall_in_parent = 0, recall_in_file = 0, purity = 0;
  bool known = false;
  std::string wrong, lost;  // what the wrong events are; where the population's missing cells were left out
};

std::string event_kind(const EventTruth& e) {
  std::string kind(morvantix::testing::cell_type_name(e.type));
  if (e.dead) kind = "dead " + kind;
  if (e.doublet) kind += "+" + std::string(morvantix::testing::cell_type_name(e.partner));
  return kind;
}

// The most frequent kinds of a tally, largest first, as "120 granulocyte, 31 dead B".
std::string largest(const std::map<std::string, std::uint64_t>& tally, std::size_t shown = 4) {
  std::vector<std::pair<std::uint64_t, std::string>> order;
  for (const auto& [kind, count] : tally) order.emplace_back(count, kind);
  std::ranges::sort(order, std::greater<>{});
  std::string out;
  for (std::size_t k = 0; k < order.size() && k < shown; ++k) {
    out += fmt::format("{}{} {}", k == 0 ? "" : ", ", order[k].first, order[k].second);
  }
  return out;
}

double share(std::uint64_t part, std::uint64_t whole) {
  return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

constexpr std::string_view kRequest =
    "Gate singlets, lymphocytes, live cells, T cells, CD4 and CD8 T cells, B cells, NK cells and monocytes";

class PlanGatesAgainstLabels : public ::testing::TestWithParam<SampleKind> {
 protected:
  morvantix::testing::TempDir dir;
};

// The plan on one drawn sample, its table printed and its gates checked.
void check_plan_gates(SampleKind kind, std::uint64_t seed, const morvantix::testing::TempDir& dir) {
  const auto sample = morvantix::testing::simulated_sample(kind, 30000, seed);
  const auto path = morvantix::testing::write_panel(dir, fmt::format("sample_{}.fcs", seed), sample.panel).string();
  const auto file = fcs::read_file(path);
  ASSERT_TRUE(file);

  WorkspaceContext workspace;
  workspace.active_file_path = path;
  ChatMessage request;
  request.content = std::string(kRequest);
  std::vector<ChatMessage> messages{request};
  pending_proposals::RequestProposalState proposals;
  pending_proposals::read_request_context(proposals, messages);
  const auto tools = build_tool_definitions();
  gating_plan::PlanRun run{messages, tools, {}, workspace, proposals, Intent::Action, IntentSource::Model, {}};
  const auto outcome = gating_plan::run_gating_plan(run);
  ASSERT_TRUE(outcome);

  std::map<std::string, gating::Mask> masks;
  std::map<std::string, std::optional<Population>> populations;
  std::vector<Measured> table;
  for (const auto& p : proposals.proposals) {
    ASSERT_TRUE(p.definition) << p.name;
    auto mask = gating::evaluate_gate_mask(*p.definition, file->events, {});
    ASSERT_TRUE(mask) << p.name;
    masks[p.name] = *mask;
    Measured m;
    m.gate = p.name;
    m.parent = p.lineage.empty() ? std::string("(file)") : p.lineage.front().name;
    const auto population = population_of(p.name,
                                          p.lineage.empty() ? std::nullopt : populations[p.lineage.front().name]);
    populations[p.name] = population;
    if (population) {
      const gating::Mask* parent = p.lineage.empty() ? nullptr : &masks[p.lineage.front().name];
      std::uint64_t in_gate = 0, right = 0, members = 0, members_in_parent = 0, members_in_gate = 0;
      for (std::size_t i = 0; i < sample.truth.size(); ++i) {
        const EventTruth& e = sample.truth[i];
        const bool in = (*mask)[i] != 0, member = population->member(e);
        in_gate += in;
        right += in && population->allowed(e);
        members += member;
        members_in_parent += member && (!parent || (*parent)[i] != 0);
        members_in_gate += member && in;
      }
      // The wrong events by kind; each missing member by the first gate from the top that left it out.
      std::map<std::string, std::uint64_t> wrong, lost;
      for (std::size_t i = 0; i < sample.truth.size(); ++i) {
        const EventTruth& e = sample.truth[i];
        if ((*mask)[i] != 0 && !population->allowed(e)) ++wrong[event_kind(e)];
        if ((*mask)[i] != 0 || !population->member(e)) continue;
        std::string where = p.name;
        for (auto a = p.lineage.rbegin(); a != p.lineage.rend(); ++a) {
          if (masks[a->name][i] == 0) {
            where = a->name;
            break;
          }
        }
        ++lost[where];
      }
      m.wrong = largest(wrong);
      m.lost = largest(lost);
      m.known = true;
      m.recall_in_parent = share(members_in_gate, members_in_parent);
      m.recall_in_file = share(members_in_gate, members);
      m.purity = share(right, in_gate);
    }
    table.push_back(m);
  }
  // The gates the plan cuts from the data meet the marks; the model's own gates depend on its
  // weights and need only not be plainly wrong: most of them their population, under a parent that
  // holds most of it.
  std::set<std::string> from_model;
  for (const auto& action : outcome->actions) {
    const auto* create = std::get_if<CreateGateAction>(&action);
    if (!create) continue;
    if (create->definition.source == "gx-4" && create->definition.name) from_model.insert(*create->definition.name);
  }
  std::string report = fmt::format("{}, seed {}:\n", morvantix::testing::sample_kind_name(kind), seed);
  for (const Measured& m : table) {
    report += from_model.contains(m.gate) ? "  GX-4" : "  plan";
    report += m.known ? fmt::format(" {:<22} < {:<22} in parent {:5.1f}%  in file {:5.1f}%  purity {:5.1f}%\n", m.gate,
                                    m.parent, 100 * m.recall_in_parent, 100 * m.recall_in_file, 100 * m.purity)
                      : fmt::format(" {:<22} < {:<22} (population not known to the test)\n", m.gate, m.parent);
    if (!m.wrong.empty()) report += fmt::format("        wrong events: {}\n", m.wrong);
    if (!m.lost.empty()) report += fmt::format("        missing cells left out by: {}\n", m.lost);
  }
  report += outcome->plan_text;
  ::testing::Test::RecordProperty(fmt::format("table_seed_{}", seed), report);
  std::cout << report << "\n";
  for (const Measured& m : table) {
    EXPECT_TRUE(m.known) << m.gate;
    if (!m.known) continue;
    if (from_model.contains(m.gate)) {
      EXPECT_GE(m.recall_in_parent, 0.75) << m.gate << " under " << m.parent;
      EXPECT_GE(m.purity, 0.8) << m.gate;
      continue;
    }
    EXPECT_GE(m.recall_in_parent, 0.9) << m.gate;
    EXPECT_GE(m.recall_in_file, 0.8) << m.gate;
    EXPECT_GE(m.purity, 0.9) << m.gate;
  }
}

// Three draws of each kind of sample, so that no figure holds by the luck of one draw.
TEST_P(PlanGatesAgainstLabels, EveryPlacedGateHoldsItsPopulation) {
  for (const std::uint64_t seed : std::array<std::uint64_t, 3>{1, 2, 3}) {
    SCOPED_TRACE(fmt::format("seed {}", seed));
    check_plan_gates(GetParam(), seed, dir);
  }
}

// NK-T cells carry CD56 as NK cells do and CD3 as T cells do: the model's NK gate must leave them
// out, or not be offered. Whatever the model's figures, a usable NK gate holds almost no T cells.
// A sample the model declines offers no gate at all and says why; a sample it answers offers an NK
// gate to check.
TEST_P(PlanGatesAgainstLabels, TheModelsNkGateLeavesTheTCellsOutOrIsNotOffered) {
  const auto sample = morvantix::testing::simulated_sample(GetParam(), 30000, 2);
  const auto path = morvantix::testing::write_panel(dir, "nk.fcs", sample.panel).string();
  const auto file = fcs::read_file(path);
  ASSERT_TRUE(file);
  const auto prediction = app::gating_model::predict(path, std::vector<std::string>{"NK"});
  ASSERT_TRUE(prediction) << prediction.error();
  if (prediction->verdict == "abstain") {
    EXPECT_TRUE(prediction->suggested_gates.empty()) << prediction->suggested_gates.size() << " gates offered";
    EXPECT_FALSE(prediction->reasons.empty()) << "declined without a reason";
    return;
  }
  std::size_t checked = 0;
  for (const auto& gate : prediction->suggested_gates) {
    if (gate.population != "NK" || !gate.usable) continue;
    ++checked;
    gating::GateSpec::Polygon polygon;
    polygon.x_param_index = gate.x_param_index;
    polygon.y_param_index = gate.y_param_index;
    polygon.vertices = gate.vertices;
    const auto mask = gating::evaluate_gate_mask(gating::GateSpec(std::move(polygon)), file->events, {});
    ASSERT_TRUE(mask);
    std::uint64_t inside = 0, t_cells = 0;
    for (std::size_t i = 0; i < sample.truth.size(); ++i) {
      if ((*mask)[i] == 0) continue;
      ++inside;
      t_cells += morvantix::testing::is_t_cell(sample.truth[i].type) ||
                 (sample.truth[i].doublet && morvantix::testing::is_t_cell(sample.truth[i].partner));
    }
    EXPECT_LE(share(t_cells, inside), 0.1) << gate.label << " on " << gate.x_name << " x " << gate.y_name << ": "
                                           << t_cells << " T cells of " << inside << " events";
  }
  EXPECT_GT(checked, 0U) << "answered (" << prediction->verdict << ") without a usable NK gate";
}

// The doublet-rich sample is one the model must decline: its events are not the single cells it
// reads, and it says so rather than offering gates drawn over pairs of cells.
TEST(PlanGatesOnDoublets, TheModelDeclinesADoubletRichSampleWithItsReason) {
  morvantix::testing::TempDir dir;
  const auto sample = morvantix::testing::simulated_sample(SampleKind::Doublets, 30000, 2);
  const auto path = morvantix::testing::write_panel(dir, "doublets.fcs", sample.panel).string();
  const auto prediction = app::gating_model::predict(path, std::vector<std::string>{"NK"});
  ASSERT_TRUE(prediction) << prediction.error();
  EXPECT_EQ(prediction->verdict, "abstain");
  EXPECT_TRUE(prediction->suggested_gates.empty());
  ASSERT_FALSE(prediction->reasons.empty());
  EXPECT_TRUE(std::ranges::any_of(prediction->reasons, [](const std::string& r) {
    return r.find("doublets") != std::string::npos;
  })) << prediction->reasons.front();
}

INSTANTIATE_TEST_SUITE_P(Samples, PlanGatesAgainstLabels,
                         ::testing::Values(SampleKind::Ordinary, SampleKind::DensityGradient, SampleKind::Lymphopenic,
                                           SampleKind::LeukaemiaLike, SampleKind::Doublets),
                         [](const auto& info) {
                           switch (info.param) {
                             case SampleKind::Ordinary: return std::string("Ordinary");
                             case SampleKind::DensityGradient: return std::string("DensityGradient");
                             case SampleKind::Lymphopenic: return std::string("Lymphopenic");
                             case SampleKind::LeukaemiaLike: return std::string("LeukaemiaLike");
                             case SampleKind::Doublets: return std::string("Doublets");
                             case SampleKind::CleanPbmc: return std::string("CleanPbmc");
                             case SampleKind::TEnriched: return std::string("TEnriched");
                             case SampleKind::Cd4Enriched: return std::string("Cd4Enriched");
                             case SampleKind::LymphopenicClean: return std::string("LymphopenicClean");
                           }
                           return std::string();
                         });

}  // namespace
}  // namespace morvantix::ai
