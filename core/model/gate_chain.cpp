/*
 * Keeps the fixed gating tables and fits them to a sample's events. fit_chain walks a gate's steps
 * in table order, cutting each marker at a percentile of the positive events that passed the
 * earlier cuts. Separately, marker_signatures finds the markers on which the positive events sit
 * tightly and away from the whole column, and exclusion_conflicts holds those against what a
 * gate's cells should not show. table_problems checks the tables against the names they must
 * resolve to. The tables are built on first use and not changed afterwards, so views into them
 * stay valid.
 */
#include "core/model/gate_chain.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/common/parallel.hpp"
#include "core/common/quantiles.hpp"
#include "core/common/sort_values.hpp"

namespace morvantix::model::gate_chain {

namespace {

using K = StepKind;

// Each step gives a marker, the side to keep, and whether the step defines the gate; the last
// decides if fit_chain reports an absent marker as required or optional. Order matters, because
// each cut narrows the events the next one is fitted on.
const std::vector<GateChain>& chains() {
  static const std::vector<GateChain> table = {
      {"lymphocytes", {{"SCATTER", K::Scatter, true}}},
      {"intact", {{"SCATTER", K::Scatter, true}}},
      {"live", {{"SCATTER", K::Scatter, true}, {"VIABILITY", K::Live, true}}},
      {"cd3", {{"SCATTER", K::Scatter, true}, {"SINGLETS", K::Scatter, false}, {"CD3", K::High, true}}},
      {"cd4",
       {{"SCATTER", K::Scatter, true},
        {"SINGLETS", K::Scatter, false},
        {"CD3", K::High, true},
        {"CD4", K::High, true}}},
      {"cd8",
       {{"SCATTER", K::Scatter, true},
        {"SINGLETS", K::Scatter, false},
        {"CD3", K::High, true},
        {"CD8", K::High, true}}},
      {"bcell",
       {{"SCATTER", K::Scatter, true},
        {"SINGLETS", K::Scatter, false},
        {"CD19", K::High, false},
        {"CD20", K::High, true}}},
      {"nk",
       {{"SCATTER", K::Scatter, true},
        {"SINGLETS", K::Scatter, false},
        {"CD3", K::Low, true},
        {"CD56", K::High, true}}},
      {"nkt",
       {{"SCATTER", K::Scatter, true},
        {"SINGLETS", K::Scatter, false},
        {"CD3", K::High, true},
        {"CD56", K::High, true}}},
      {"monocyte",
       {{"SCATTER", K::Scatter, true},
        {"SINGLETS", K::Scatter, false},
        {"CD14", K::High, true},
        {"CD16", K::High, false}}},
  };
  return table;
}

// Markers on which a high or a low signature contradicts the gate. All rows below leave not_low
// empty, so at present only high signatures can conflict.
struct Exclusion {
  std::string_view gate;
  std::vector<std::string_view> not_high, not_low;
};

const std::vector<Exclusion>& exclusions() {
  static const std::vector<Exclusion> table = {
      {"bcell", {"CD3", "CD14", "CD56"}, {}},
      {"nk", {"CD3", "CD19", "CD20", "CD14"}, {}},
      {"nkt", {"CD19", "CD20", "CD14", "CD15", "CD66b"}, {}},
      {"monocyte", {"CD3", "CD19", "CD20"}, {}},
      {"cd3", {"CD19", "CD20", "CD14"}, {}},
      {"cd4", {"CD8", "CD19", "CD20", "CD14"}, {}},
      {"cd8", {"CD4", "CD19", "CD20", "CD14"}, {}},
      {"lymphocytes", {}, {}},
      {"intact", {}, {}},
      {"live", {}, {}},
  };
  return table;
}

// Both kind and name are tested, so a step named SCATTER or SINGLETS is never looked up on the
// panel, whatever its kind.
bool is_marker_step(const ChainStep& s) {
  return s.kind != K::Scatter && s.marker != "SCATTER" && s.marker != "SINGLETS";
}

// Index of the first panel identity equal to `marker`.
std::optional<std::size_t> find_identity(std::span<const PanelIdentity> panel, std::string_view marker) {
  for (std::size_t i = 0; i < panel.size(); ++i) {
    if (panel[i].identity == marker) return i;
  }
  return std::nullopt;
}

// The finite entries of a list.
std::vector<double> finite(std::vector<double> values) {
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }), values.end());
  return values;
}

// quantile() of the values as if sorted, found by selection instead of a full sort (the list is
// reordered). An empty list gives NaN.
double selected_quantile(std::vector<double>& values, double q) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  const auto r = quantiles::rank_pair(values.size(), quantiles::position(values.size(), q));
  select_nth_nan_last(values, r.lo);
  const double lo = values[r.lo];
  if (r.hi == r.lo) return lo;
  // Selection leaves nothing after r.lo smaller than lo, so with neighbouring ranks the least
  // value of the tail is the one a full sort would put at r.hi.
  const double hi = *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(r.hi), values.end(), NanLastLess{});
  return quantiles::interpolate(lo, hi, r.fraction);
}

// NaN is caught first because clamp would pass it through. Other values are pulled into range: 120
// becomes 100 and -5 becomes 0.
double limited_percentile(double p) {
  if (std::isnan(p)) return kDefaultPercentile;
  return std::clamp(p, 0.0, 100.0);
}

}  // namespace

// These lower-case words are part of the override keys built by step_key, so changing one stops
// existing overrides from matching. The return after the switch serves a value outside the enum.
std::string_view step_label(StepKind kind) {
  switch (kind) {
    case K::High: return "high";
    case K::Low: return "low";
    case K::Live: return "live";
    case K::Scatter: return "scatter";
  }
  return "scatter";
}

// Used in table_problems for the duplicate check and its message; override keys use step_label
// instead.
std::string_view step_kind_name(StepKind kind) {
  switch (kind) {
    case K::High: return "High";
    case K::Low: return "Low";
    case K::Live: return "Live";
    case K::Scatter: return "Scatter";
  }
  return "Scatter";
}

std::string_view chain_class_text(ChainClass c) {
  switch (c) {
    case ChainClass::ScatterGate: return "scatterGate";
    case ChainClass::SingleGate: return "singleGate";
    case ChainClass::Chain: return "chain";
  }
  return "scatterGate";
}

std::span<const GateChain> chain_table() { return chains(); }

// The match on the gate name is exact. The span points into the static table, so callers may keep
// it.
std::optional<std::span<const ChainStep>> chain_table_for(std::string_view gate) {
  for (const GateChain& c : chains()) {
    if (c.gate == gate) return std::span<const ChainStep>(c.steps);
  }
  return std::nullopt;
}

std::vector<std::string_view> chain_gate_names() {
  std::vector<std::string_view> names;
  for (const GateChain& c : chains()) names.push_back(c.gate);
  return names;
}

// Pairs stand in order of preference: table_problems takes the first as the one a step prefers,
// and refuses two steps that share it.
const std::vector<ScatterStep>& scatter_steps() {
  static const std::vector<ScatterStep> table = {
      {"SCATTER", {{"FSC-A", "SSC-A"}}},
      {"SINGLETS", {{"FSC-A", "FSC-H"}, {"FSC-H", "FSC-W"}}},
  };
  return table;
}

// A High step on CD3 gives "CD3:high", the key under which step_percentiles looks for an override.
std::string step_key(const ChainStep& step) { return fmt::format("{}:{}", step.marker, step_label(step.kind)); }

double quantile(std::span<const double> sorted, double q) { return quantiles::interpolated(sorted, q); }

// Lists the markers in table order. Absent markers are left out without a trace here; fit_chain is
// what reports them.
std::vector<std::string> chain_steps(std::span<const ChainStep> steps, std::span<const PanelIdentity> panel) {
  std::vector<std::string> present;
  for (const ChainStep& s : steps) {
    if (is_marker_step(s) && find_identity(panel, s.marker)) present.emplace_back(s.marker);
  }
  return present;
}

// Counts only marker steps found on the panel. For "cd4", a panel with CD3 and CD4 gives Chain,
// one with CD3 alone gives SingleGate, and one with neither gives ScatterGate.
ChainClass classify_chain(std::span<const ChainStep> steps, std::span<const PanelIdentity> panel) {
  const std::size_t n = chain_steps(steps, panel).size();
  return n == 0 ? ChainClass::ScatterGate : n == 1 ? ChainClass::SingleGate : ChainClass::Chain;
}

// Scatter steps and absent markers take no slot, so an index here counts the marker steps found on
// the panel, not the rows of the gate's table.
std::vector<double> step_percentiles(std::span<const ChainStep> steps, std::span<const PanelIdentity> panel,
                                     const Overrides& overrides) {
  std::vector<double> percentiles;
  for (const ChainStep& s : steps) {
    if (!is_marker_step(s) || !find_identity(panel, s.marker)) continue;
    const auto it = overrides.find(step_key(s));
    percentiles.push_back(it == overrides.end() ? kDefaultPercentile : limited_percentile(it->second));
  }
  return percentiles;
}

// `values` holds one event after another, `columns` floats each. Only an unknown gate gives none;
// absent markers or too few events still give a fit, with the gaps recorded in it.
std::optional<ChainFit> fit_chain(std::string_view gate, std::span<const PanelIdentity> panel,
                                  std::span<const float> values, std::size_t columns,
                                  std::span<const std::uint8_t> positive, const Overrides& overrides,
                                  std::size_t min_values) {
  const auto steps = chain_table_for(gate);
  if (!steps) return std::nullopt;
  ChainFit fit;
  fit.chain_class = classify_chain(*steps, panel);
  const std::vector<double> percentiles = step_percentiles(*steps, panel, overrides);
  // Counts whole events that also have a flag, so a partial last row is ignored. With zero columns
  // the division is avoided and each marker step is reported missing.
  const std::size_t n = columns == 0 ? 0 : std::min(values.size() / columns, positive.size());
  std::vector<std::uint8_t> surviving(n, 1);
  std::vector<double> selected;
  for (const ChainStep& s : *steps) {
    if (!is_marker_step(s)) continue;
    const auto index = find_identity(panel, s.marker);
    if (!index || panel[*index].position >= columns) {
      (s.defining ? fit.missing_required : fit.missing_optional).emplace_back(s.marker);
      continue;
    }
    const std::size_t column = panel[*index].position;
    selected.clear();
    for (std::size_t i = 0; i < n; ++i) {
      // The cut is fitted on positive events only, but `surviving` tracks all events, since the
      // cut is then applied to negatives as well.
      if (positive[i] && surviving[i]) selected.push_back(values[i * columns + column]);
    }
    std::vector<double> candidates = finite(std::move(selected));
    // `selected` was moved from, so it is given a known empty state before the next step uses it.
    selected = {};
    // At least one value is needed even when min_values is 0, because the quantile of an empty
    // list is NaN. Stopping here leaves the later steps neither cut nor listed as missing.
    if (candidates.size() < std::max<std::size_t>(min_values, 1)) {
      fit.truncated = true;
      break;
    }
    const std::size_t fitted = fit.cuts.size();
    double p = fitted < percentiles.size() ? percentiles[fitted] : kDefaultPercentile;
    // The percentile is the share of positives to lose, whichever side is kept. At 5, a High step
    // cuts at the 5th percentile and keeps what is above, while a Low step cuts at the 95th and
    // keeps what is below.
    if (s.kind == K::Low) p = 100 - p;
    const double cut = selected_quantile(candidates, p / 100);
    std::uint64_t survivors = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!surviving[i]) continue;
      const double v = values[i * columns + column];
      // A value equal to the cut stays on either side. NaN fails both comparisons, so an event
      // without a reading on this marker drops out. The flag is 0 or 1, which lets the next line
      // add it up as a count of all surviving events, negatives included.
      surviving[i] = s.kind == K::Low ? v <= cut : v >= cut;
      survivors += surviving[i];
    }
    FittedCut c;
    c.marker = std::string(s.marker);
    // Each cut is paired with the marker cut before it. With CD3 and CD4 fitted for "cd4", CD3
    // goes against SSC-A and then CD4 against CD3.
    c.y_axis_marker = fit.cuts.empty() ? "SSC-A" : fit.cuts.back().marker;
    c.label = std::string(step_label(s.kind));
    c.panel_position = *index;
    c.cut = cut;
    c.survivors = survivors;
    c.defining = s.defining;
    fit.cuts.push_back(std::move(c));
  }
  return fit;
}

// Does not depend on which events are positive, so one result can serve many calls of the
// marker_signatures overload that takes spreads. Each column writes only its own slot, so the
// blocks need no lock. A column without finite values keeps the default spread.
std::vector<ColumnSpread> column_spreads(std::span<const std::vector<double>> columns) {
  std::vector<ColumnSpread> spreads(columns.size());
  parallel::for_blocks(columns.size(), 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      std::vector<double> all = finite(columns[k]);
      if (all.empty()) continue;
      spreads[k].high = selected_quantile(all, 0.95);
      spreads[k].low = selected_quantile(all, 0.05);
      spreads[k].median = selected_quantile(all, 0.5);
    }
  });
  return spreads;
}

std::vector<MarkerSignature> marker_signatures(std::span<const std::vector<double>> columns,
                                               std::span<const std::string> names,
                                               std::span<const std::uint8_t> positive) {
  const std::size_t positives = static_cast<std::size_t>(
      std::count_if(positive.begin(), positive.end(), [](std::uint8_t p) { return p != 0; }));
  // The other overload tests this again; testing here first saves computing the spreads of all
  // columns for nothing.
  if (positive.empty() || positives < kMinSignaturePositives) return {};
  return marker_signatures(column_spreads(columns), columns, names, positive);
}

// `spreads`, `columns` and `names` are matched by index, and entries beyond the shortest are
// ignored. The spreads must come from the same columns, as both the width and the shift are scaled
// by them.
std::vector<MarkerSignature> marker_signatures(std::span<const ColumnSpread> spreads,
                                               std::span<const std::vector<double>> columns,
                                               std::span<const std::string> names,
                                               std::span<const std::uint8_t> positive) {
  std::vector<MarkerSignature> out;
  const std::size_t n = positive.size();
  const std::size_t positives = static_cast<std::size_t>(
      std::count_if(positive.begin(), positive.end(), [](std::uint8_t p) { return p != 0; }));
  if (n == 0 || positives < kMinSignaturePositives) return out;
  std::vector<double> subset;
  for (std::size_t k = 0; k < columns.size() && k < names.size() && k < spreads.size(); ++k) {
    if (names[k].empty()) continue;
    const std::vector<double>& column = columns[k];
    const double d = spreads[k].high - spreads[k].low;
    // A constant column has no width to divide by; the negated test also drops NaN.
    if (!(d > 0)) continue;
    subset.clear();
    for (std::size_t i = 0; i < n && i < column.size(); ++i) {
      if (positive[i]) subset.push_back(column[i]);
    }
    std::vector<double> pos = finite(subset);
    if (pos.empty()) continue;
    const double spread = pos.size() == 1 ? 0.0 : selected_quantile(pos, 0.95) - selected_quantile(pos, 0.05);
    const double ratio = spread / d;
    const double shift = (selected_quantile(pos, 0.5) - spreads[k].median) / d;
    // If the column's 5th to 95th percentiles run from 0 to 10 with median 4, and the positives'
    // from 6 to 9 with median 8, the ratio is 0.3 and the shift 0.4, so the marker is kept as
    // "high".
    if (ratio <= 0.75 && std::abs(shift) >= 0.15) {
      out.push_back({names[k], shift > 0 ? "high" : "low", ratio, shift, false});
    }
  }
  // Puts the largest shift for its spread first. The floor of 0.05 avoids dividing by zero when
  // the positives all share one value, and keeps very narrow groups from outranking on width
  // alone. Ties stay in column order.
  std::stable_sort(out.begin(), out.end(), [](const MarkerSignature& a, const MarkerSignature& b) {
    return std::abs(a.shift) / std::max(a.spread_ratio, 0.05) > std::abs(b.shift) / std::max(b.spread_ratio, 0.05);
  });
  return out;
}

// Keeps the order of the signatures. For gate "nk", a high signature on CD3 gives "nk cells are
// not CD3 high". A gate without an exclusion row gives no conflicts, just as one with empty lists
// does.
std::vector<ExclusionConflict> exclusion_conflicts(std::string_view gate, std::span<const MarkerSignature> signatures,
                                                   std::span<const PanelIdentity> panel) {
  std::vector<ExclusionConflict> out;
  const auto entry = std::find_if(exclusions().begin(), exclusions().end(),
                                  [&](const Exclusion& e) { return e.gate == gate; });
  if (entry == exclusions().end()) return out;
  for (const MarkerSignature& s : signatures) {
    if (!find_identity(panel, s.marker)) continue;
    // Any direction other than "low" is looked up as high.
    const auto& list = s.direction == "low" ? entry->not_low : entry->not_high;
    if (std::find(list.begin(), list.end(), s.marker) == list.end()) continue;
    out.push_back({s.marker, fmt::format("{} cells are not {} {}", gate, s.marker, s.direction), s.direction});
  }
  return out;
}

// Collects all problems instead of stopping at the first; an empty result means the names resolve
// and no keys or preferred pairs clash.
std::vector<std::string> table_problems(std::span<const GateChain> chains, std::span<const ScatterStep> scatter,
                                        const NameSet& gate_names, const std::unordered_set<std::string>& identities) {
  std::vector<std::string> problems;
  std::string all_gates;
  for (const std::string& name : gate_names) all_gates += (all_gates.empty() ? "" : ", ") + name;
  auto is_scatter_name = [](std::string_view name) { return name == "SCATTER" || name == "SINGLETS"; };
  for (const GateChain& c : chains) {
    if (!gate_names.contains(c.gate)) {
      problems.push_back(
          fmt::format("CHAINS is keyed on `{}`, which is not one of the bundle's gate names ({})", c.gate, all_gates));
    }
    // Keys are gathered afresh for each gate, so gates may share a step. Within one gate, High and
    // Low on the same marker are different keys.
    std::unordered_set<std::string> keys;
    for (const ChainStep& s : c.steps) {
      if (s.kind == K::Scatter) {
        if (!is_scatter_name(s.marker)) {
          problems.push_back(fmt::format(
              "`{}` has a scatter step `{}` that is not in SCATTER_STEPS, so it would be looked up as a marker "
              "identity and could never resolve on any panel",
              c.gate, s.marker));
        }
        continue;
      }
      // fit_chain passes over a step with a scatter name even if its kind is a marker's, so no
      // identity is asked of it.
      if (is_scatter_name(s.marker)) continue;
      if (!identities.contains(std::string(s.marker))) {
        problems.push_back(fmt::format(
            "`{}` cuts on `{}`, which is not a canonical marker identity, so the step would be skipped on every panel",
            c.gate, s.marker));
      }
      std::string key = fmt::format("{}:{}", s.marker, step_kind_name(s.kind));
      if (!keys.insert(key).second) {
        problems.push_back(
            fmt::format("`{}` has two steps keyed `{}`; one would silently replace the other", c.gate, key));
      }
    }
  }
  // Holds pointers into `scatter`, which outlives this list. A step that clashes is not added, so
  // a third one with the same pair is reported against the first.
  std::vector<std::pair<const ScatterPair*, std::string_view>> preferred;
  for (const ScatterStep& step : scatter) {
    for (const ScatterPair& pair : step.pairs) {
      for (const std::string_view channel : {pair.x, pair.y}) {
        if (!identities.contains(std::string(channel))) {
          problems.push_back(fmt::format("scatter step `{}` names channel `{}`, which is not a canonical identity",
                                         step.name, channel));
        }
      }
    }
    if (step.pairs.empty()) continue;
    const ScatterPair& first = step.pairs.front();
    const auto earlier = std::find_if(preferred.begin(), preferred.end(), [&](const auto& entry) {
      // The axes are compared in order: the same two channels swapped count as a different pair.
      return entry.first->x == first.x && entry.first->y == first.y;
    });
    if (earlier != preferred.end()) {
      problems.push_back(
          fmt::format("scatter steps `{}` and `{}` both prefer (\"{}\", \"{}\"); they would render as one row",
                      earlier->second, step.name, first.x, first.y));
    } else {
      preferred.emplace_back(&first, step.name);
    }
  }
  return problems;
}

std::vector<std::string> table_problems(const NameSet& gate_names, const std::unordered_set<std::string>& identities) {
  return table_problems(chains(), scatter_steps(), gate_names, identities);
}

// The heading is written even for an empty list, so test for problems before using this text.
std::string table_problems_text(std::span<const std::string> problems) {
  std::string text =
      "the gating chain tables name things that do not exist in the namespaces they are resolved against:";
  for (const std::string& p : problems) text += "\n  - " + p;
  return text;
}

}  // namespace morvantix::model::gate_chain
