/*
 * Turns the cells a model selected for each population into chains of threshold cuts, and those
 * chains into JSON. refit_chain checks its inputs, builds one PanelView that the populations share
 * read-only, and runs propose once per mask. In propose the cuts come from fit_chain and are
 * replayed in order over the cells to measure what they keep; ids and parents are assigned last,
 * because they depend on the final order of the steps. The merge in refit_chain then uses those id
 * and parent pairs to drop repeated steps, so it can run only after the proposals are complete.
 */
#include "app/ai/gating_model/chain_proposal.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <set>
#include <utility>

#include "core/common/json_writer.hpp"
#include "core/common/number_text.hpp"
#include "core/common/parallel.hpp"
#include "core/model/gate_geometry.hpp"

namespace morvantix::app::chain_proposal {

namespace {

using json::OrderedJson;
using model::preprocess::PanelChannel;
namespace gc = model::gate_chain;

OrderedJson step_json(const ChainStep& s) {
  OrderedJson o = OrderedJson::object();
  o["id"] = s.id;
  o["population"] = s.population;
  o["label"] = s.label;
  o["parentId"] = json::value_or_null(s.parent_id);
  o["kind"] = s.kind;
  o["marker"] = json::value_or_null(s.marker);
  o["direction"] = json::value_or_null(s.direction);
  // Scatter and skipped steps never set a threshold, so both threshold keys are null for them.
  o["threshold"] = json::finite_or_null(s.threshold);
  o["thresholdTransformed"] = json::finite_or_null(s.threshold_transformed);
  o["isDefining"] = s.is_defining;
  o["plotX"] = s.plot_x;
  o["plotY"] = s.plot_y;
  o["xParamIndex"] = json::value_or_null(s.x_param_index);
  o["yParamIndex"] = json::value_or_null(s.y_param_index);
  o["nSurviving"] = s.n_surviving;
  o["countConditioned"] = s.count_conditioned;
  // A placed scatter step holds NaN in both fractions and is written as null, meaning not
  // measured; a skipped step keeps the default 0.
  o["capturedFraction"] = json::finite_or_null(s.captured_fraction);
  o["contaminationFraction"] = json::finite_or_null(s.contamination_fraction);
  o["skippedReason"] = json::value_or_null(s.skipped_reason);
  return o;
}

OrderedJson proposal_json(const ChainProposal& p) {
  OrderedJson o = OrderedJson::object();
  o["population"] = p.population;
  o["label"] = p.label;
  o["geometry"] = p.geometry;
  OrderedJson steps = OrderedJson::array();
  // A step's parentId can name a step that stands in an earlier proposal of the array, since
  // refit_chain lists shared steps once; a reader has to resolve parents across the whole array.
  for (const ChainStep& s : p.steps) steps.push_back(step_json(s));
  o["steps"] = std::move(steps);
  o["skippedRequired"] = p.skipped_required;
  o["truncated"] = p.truncated;
  o["percentile"] = json::finite_or_null(p.percentile);
  OrderedJson rule = OrderedJson::array();
  for (const DerivedRuleEntry& e : p.derived_rule) {
    OrderedJson entry = OrderedJson::object();
    entry["marker"] = e.marker;
    entry["direction"] = e.direction;
    entry["tight"] = json::finite_or_null(e.tight);
    entry["shift"] = json::finite_or_null(e.shift);
    entry["fromChainCut"] = e.from_chain_cut;
    rule.push_back(std::move(entry));
  }
  o["derivedRule"] = std::move(rule);
  OrderedJson warnings = OrderedJson::array();
  for (const RuleWarning& w : p.rule_warnings) {
    OrderedJson entry = OrderedJson::object();
    entry["marker"] = w.marker;
    entry["direction"] = w.direction;
    entry["message"] = w.message;
    warnings.push_back(std::move(entry));
  }
  o["ruleWarnings"] = std::move(warnings);
  o["noStepsReason"] = json::value_or_null(p.no_steps_reason);
  return o;
}

// What every population of one refit shares: the kept channels (one per identity), their
// identities with parameter positions, and their values over all cells.
struct PanelView {
  // Held by reference: the panel must outlive the view, and its channels must not be changed while
  // the view or a pointer from channel_at is in use.
  const PreparedPanel& panel;
  std::vector<const PanelChannel*> kept;
  std::vector<gc::PanelIdentity> identities;  // one per kept channel; empty identity when none
  std::vector<std::string> names;             // the same identities as a list
  std::vector<std::vector<double>> columns;   // values of each kept channel over all cells
  std::vector<gc::ColumnSpread> spreads;      // their percentiles over all cells
  std::size_t cells = 0;

  explicit PanelView(const PreparedPanel& p) : panel(p) {
    const std::size_t width = p.channels.size();
    // Counts whole rows only, and guards the division for a panel without channels. With n_events
    // 1000 but 4500 values over 5 channels, cells is 900, so no row is read past the end of the
    // values.
    cells = width == 0 ? 0 : std::min(p.n_events, p.values.size() / width);
    kept = model::preprocess::resolve_duplicate_identities(p.channels);
    for (const PanelChannel* c : kept) {
      identities.push_back({c->identity.value_or(""), c->position});
      names.push_back(c->identity.value_or(""));
      std::vector<double> column(cells);
      // Values are stored cell after cell, so a channel's values lie width apart, starting at its
      // position.
      for (std::size_t i = 0; i < cells; ++i) column[i] = p.values[i * width + c->position];
      columns.push_back(std::move(column));
    }
    spreads = gc::column_spreads(columns);
  }

  bool has_identity(std::string_view identity) const {
    return std::find(names.begin(), names.end(), identity) != names.end();
  }

  // The parameter index of the first channel of the whole panel (kept or not) with this identity.
  std::optional<std::uint64_t> parameter_of(std::string_view identity) const {
    for (const PanelChannel& c : panel.channels) {
      if (c.identity && *c.identity == identity) return c.position;
    }
    return std::nullopt;
  }

  // Searches by the stored position instead of indexing, so it does not depend on the order of the
  // channels; null when no channel has that position.
  const PanelChannel* channel_at(std::size_t position) const {
    for (const PanelChannel& c : panel.channels) {
      if (c.position == position) return &c;
    }
    return nullptr;
  }

  // No bounds check: cell must be below cells and position below the number of channels. The
  // position is the one in the whole panel, not an index into kept.
  float value(std::size_t cell, std::size_t position) const {
    return panel.values[cell * panel.channels.size() + position];
  }
};

const gc::ScatterStep* scatter_spec(std::string_view name) {
  for (const gc::ScatterStep& s : gc::scatter_steps()) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

// Takes the first pair whose two identities are both among the kept channels, so the order of the
// pairs is their preference. An unknown name and a panel without a usable pair both end as a
// skipped step that carries the reason.
ChainStep scatter_step(const PanelView& view, const PopulationMask& mask, std::string_view name) {
  ChainStep step;
  step.population = mask.gate;
  step.label = step_label(name);
  step.kind = "scatter";
  const gc::ScatterStep* spec = scatter_spec(name);
  if (spec != nullptr) {
    for (const gc::ScatterPair& pair : spec->pairs) {
      if (!view.has_identity(pair.x) || !view.has_identity(pair.y)) continue;
      step.plot_x = std::string(pair.x);
      step.plot_y = std::string(pair.y);
      step.x_param_index = view.parameter_of(pair.x);
      step.y_param_index = view.parameter_of(pair.y);
      // No cut is fitted for a scatter step here, so its fractions are marked as unmeasured rather
      // than as 0.
      step.captured_fraction = std::numeric_limits<double>::quiet_NaN();
      step.contamination_fraction = std::numeric_limits<double>::quiet_NaN();
      return step;
    }
  }
  step.skipped_reason = fmt::format("this file has none of the parameter pairs {} needs", name);
  return step;
}

// Steps 1 to 13 of one population: its proposal with ids and parents, before duplicates across
// populations are removed; none when its gate has no chain.
std::optional<ChainProposal> propose(const PanelView& view, const PopulationMask& mask, const Overrides& overrides) {
  const auto table = gc::chain_table_for(mask.gate);
  if (!table) return std::nullopt;
  // A mask and a panel of different lengths are compared over their common leading cells: 1000
  // cells against a mask of 900 gives 900.
  const std::size_t n = std::min(view.cells, mask.cells.size());
  const std::span<const std::uint8_t> positive(mask.cells.data(), n);

  ChainProposal p;
  p.population = mask.gate;
  p.label = mask.label;
  p.geometry = std::string(gc::chain_class_text(gc::classify_chain(*table, view.identities)));
  const auto fit = gc::fit_chain(mask.gate, view.identities, view.panel.values, view.panel.channels.size(), positive,
                                 overrides, kMinCellsPerCut);
  p.truncated = fit->truncated;

  // Scatter steps go in front of the fitted cuts wherever they stand in the table, because this
  // loop runs before any cut is added.
  for (const gc::ChainStep& s : *table) {
    if (s.kind == gc::StepKind::Scatter) p.steps.push_back(scatter_step(view, mask, s.marker));
  }

  // The fitted cuts replayed on all cells, with how much of the model's population each keeps.
  std::uint64_t positives = 0;
  for (const std::uint8_t c : positive) positives += c != 0;
  // Shared by the cuts below and never reset, so the cells counted after a cut are those that
  // passed it and the cuts before it. The cuts must therefore be replayed in fitted order.
  std::vector<std::uint8_t> surviving(n, 1);
  for (std::size_t k = 0; k < fit->cuts.size(); ++k) {
    const gc::FittedCut& cut = fit->cuts[k];
    // panel_position indexes the kept identities; the position stored there is the channel's place
    // in a row of the full panel, which is what value and channel_at expect.
    const std::size_t position = view.identities[cut.panel_position].position;
    const bool low = cut.label == "low";
    std::uint64_t survivors = 0, captured = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!surviving[i]) continue;
      const double v = view.value(i, position);
      // Any label other than "low" keeps the upper side, and a value equal to the cut stays in on
      // either side. The comparison is made in the model's space, not in channel units.
      surviving[i] = low ? v <= cut.cut : v >= cut.cut;  // NaN never survives
      survivors += surviving[i];
      captured += surviving[i] && positive[i];
    }
    // The last cut completes the population, so it takes the population's label and is the
    // defining one; the cuts before it are labelled by their marker.
    const bool last = k + 1 == fit->cuts.size();
    ChainStep step;
    step.population = mask.gate;
    step.label = last ? mask.label : cut.marker;
    step.is_defining = last;
    step.kind = fit->cuts.size() == 1 ? "single" : "step";
    step.marker = cut.marker;
    step.direction = cut.label;
    step.plot_x = cut.marker;
    step.plot_y = cut.y_axis_marker;
    step.x_param_index = view.parameter_of(cut.marker);
    step.y_param_index = view.parameter_of(cut.y_axis_marker);
    step.threshold_transformed = cut.cut;
    const PanelChannel* channel = view.channel_at(position);
    // Only the reported threshold is converted to channel units; without a channel to convert by,
    // the transformed value is reported unchanged.
    step.threshold = channel ? model::gate_geometry::to_channel_value(channel->transform, channel->percentile_scale,
                                                                      channel->asinh_parameters, cut.cut)
                             : cut.cut;
    step.n_surviving = survivors;
    // With 200 positive cells and a cut that leaves 400 cells, 180 of them positive, the captured
    // fraction is 180 / 200 = 0.9 and the contamination 220 / 400 = 0.55. An empty denominator
    // gives 0, so neither becomes NaN.
    step.captured_fraction = positives == 0 ? 0.0 : static_cast<double>(captured) / static_cast<double>(positives);
    step.contamination_fraction = survivors == 0
                                      ? 0.0
                                      : static_cast<double>(survivors - captured) / static_cast<double>(survivors);
    // True only while every step before this one is true as well. Scatter steps leave the flag
    // false, so one of them, even skipped, makes it false for all cuts of the chain; without any,
    // the first cut sees an empty list and starts as true.
    step.count_conditioned = std::all_of(p.steps.begin(), p.steps.end(),
                                         [](const ChainStep& s) { return s.count_conditioned; });
    p.steps.push_back(std::move(step));
  }

  // Required markers that are missing are added after the cuts, so they never become the parent of
  // a fitted cut.
  for (const std::string& marker : fit->missing_required) {
    ChainStep step;
    step.population = mask.gate;
    step.label = marker;
    step.marker = marker;
    step.plot_x = marker;
    step.kind = "step";
    step.skipped_reason = fmt::format("{} is not in this panel", marker);
    p.steps.push_back(std::move(step));
    p.skipped_required.push_back(marker);
  }

  // Works from the uncut columns and the model's mask, so the derived rule also covers markers
  // that have no cut and does not change with the cells surviving the replay.
  const auto signatures = gc::marker_signatures(view.spreads, view.columns, view.names, positive);
  for (const gc::MarkerSignature& s : signatures) {
    // Compares the marker alone: a signature for CD3 high counts as on the chain even when the
    // chain's cut is CD3:low.
    const bool on_chain = std::any_of(fit->cuts.begin(), fit->cuts.end(),
                                      [&](const gc::FittedCut& c) { return c.marker == s.marker; });
    p.derived_rule.push_back({s.marker, s.direction, s.spread_ratio, s.shift, on_chain});
  }
  for (const gc::ExclusionConflict& c : gc::exclusion_conflicts(mask.gate, signatures, view.identities)) {
    p.rule_warnings.push_back({c.marker, c.direction, c.text});
  }

  // Scatter steps have no marker, so a proposal made only of them counts as having no fitted step.
  // The reason below is then filled in only for a blocked or truncated chain, and blocking takes
  // precedence.
  const bool fitted = std::any_of(p.steps.begin(), p.steps.end(),
                                  [](const ChainStep& s) { return s.marker && !s.skipped_reason; });
  if (!fitted) {
    if (mask.blocked_by) {
      p.no_steps_reason = fmt::format("not measurable: the {} step matched no cells", *mask.blocked_by);
    } else if (p.truncated) {
      p.no_steps_reason = "not measurable: too few cells survived to fit a cut on";
    }
  }

  std::optional<std::string> previous;
  for (ChainStep& s : p.steps) {
    // Must be tested before the marker: a step for a missing marker has a marker but no direction,
    // and the last branch would dereference an empty optional. The gate in the id keeps skipped
    // steps of different populations apart.
    if (s.skipped_reason) {
      s.id = fmt::format("{}!{}", mask.gate, s.label);
    } else if (!s.marker) {
      s.id = fmt::format("scatter:{}", s.label);
    } else {
      s.id = fmt::format("{}:{}", *s.marker, *s.direction);
    }
    // Links run through skipped steps too. A first cut below a skipped scatter step thus has a
    // parent id containing its gate, and is not merged with the same cut of another population.
    s.parent_id = previous;
    previous = s.id;
  }
  return p;
}

}  // namespace

// The label is also part of a scatter step's id ("scatter:Singlets"), so changing the text changes
// the ids that the merge compares.
std::string step_label(std::string_view name) {
  if (name == "SCATTER") return "Scatter";
  if (name == "SINGLETS") return "Singlets";
  return std::string(name);
}

OrderedJson to_json(std::span<const ChainProposal> proposals) {
  OrderedJson out = OrderedJson::array();
  for (const ChainProposal& p : proposals) out.push_back(proposal_json(p));
  return out;
}

std::expected<void, std::string> check_chain_tables(const gc::NameSet& gate_names,
                                                    const std::unordered_set<std::string>& identities) {
  static std::once_flag once;
  static std::expected<void, std::string> outcome;
  // If the check throws, call_once does not count as done and the next caller runs it again. Once
  // it has returned, outcome is no longer written, so it can be read without a lock.
  std::call_once(once, [&] {
    const auto problems = gc::table_problems(gate_names, identities);
    if (!problems.empty()) outcome = std::unexpected(gc::table_problems_text(problems));
  });
  return outcome;
}

std::expected<void, std::string> validate_overrides(const Overrides& overrides) {
  for (const auto& [id, value] : overrides) {
    // The finite test is needed for NaN, which would pass both comparisons. The limits 0 and 100
    // are themselves accepted, and the first bad entry found ends the check.
    if (!std::isfinite(value) || value < 0 || value > 100) {
      return std::unexpected(fmt::format(
          "The cut percentile of step {} is {}; a cut percentile is a number from 0 to 100. Choose a value in that "
          "range for this step.",
          id, numbers::format_f64(value)));
    }
  }
  return {};
}

std::expected<std::vector<ChainProposal>, std::string> refit_chain(const PreparedPanel& panel,
                                                                   std::span<const PopulationMask> masks,
                                                                   const gc::NameSet& gate_names,
                                                                   const std::unordered_set<std::string>& identities,
                                                                   const Overrides& overrides) {
  // Both checks come before the view is built, so a refused request does not pay for copying the
  // columns.
  if (auto checked = check_chain_tables(gate_names, identities); !checked) return std::unexpected(checked.error());
  if (auto valid = validate_overrides(overrides); !valid) return std::unexpected(valid.error());

  const PanelView view(panel);
  // Populations are independent until their steps are merged, so they are proposed side by side;
  // the merge below runs in population order, so the answer does not depend on the threads.
  std::vector<std::optional<ChainProposal>> proposed(masks.size());
  std::vector<std::exception_ptr> errors(masks.size());
  // Each mask writes only its own slot in proposed and errors, so the blocks need no lock.
  parallel::for_blocks(masks.size(), 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      try {
        proposed[k] = propose(view, masks[k], overrides);
      } catch (...) {
        errors[k] = std::current_exception();
      }
    }
  });
  // Rethrown in mask order: when several populations fail, the caller gets the error of the first
  // one, whichever thread failed first.
  for (const auto& error : errors) {
    if (error) std::rethrow_exception(error);
  }

  // A placed step already listed by an earlier proposal, below the same parent, is that step: it is
  // listed once and the later proposal names it as parent. A step with the id of an earlier one
  // but another parent is another cut (CD56:high below CD3:low for NK cells, below CD3:high for
  // NK-T cells) and stays, so that no population loses its defining cut.
  std::vector<ChainProposal> out;
  std::set<std::pair<std::string, std::string>> emitted;
  for (auto& p : proposed) {
    // Masks whose gate has no chain leave no entry, so an index into the result need not match the
    // index into masks.
    if (!p) continue;
    std::vector<ChainStep> kept;
    for (ChainStep& s : p->steps) {
      // Skipped steps short-circuit the test and are never recorded. For chains scatter:Scatter,
      // CD3:high, CD4:high and then scatter:Scatter, CD3:high, CD8:high, the second proposal keeps
      // only CD8:high, with parent CD3:high. The shared steps carry the numbers of the first
      // population. The set copies the id before the step is moved.
      if (s.skipped_reason || emitted.emplace(s.id, s.parent_id.value_or("")).second) kept.push_back(std::move(s));
    }
    p->steps = std::move(kept);
    out.push_back(std::move(*p));
  }
  return out;
}

}  // namespace morvantix::app::chain_proposal
