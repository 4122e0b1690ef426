/*
 * Judges whether the model's answer for a sample can stand, through three checks that compare its
 * gate outputs and channel values with one another. Each check has a measuring step that fills an
 * evidence struct and a judging step that may turn it into an abstention with a reason; evidence
 * not marked measured changes nothing. The first two checks draw on a shared HeadCache, where
 * missing gate probabilities are computed from cached head outputs and stored for later use, while
 * the label check works on plain spans. The judges leave a report that already abstains untouched,
 * so the earliest one to decline supplies the reason.
 */
#include "core/model/plausibility.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "core/common/number_text.hpp"

namespace morvantix::model::competence {

namespace {

constexpr std::string_view kLive = "live";
constexpr std::string_view kIntact = "intact";
constexpr std::string_view kCellType = "monocyte";  // the gate on the cell-type head
constexpr std::string_view kNoPopulation = "unassigned";
constexpr std::string_view kLymphocytes = "lymphocytes";
// The gates the check reads; all but the live gate are needed (it is read where the panel has its dye).
constexpr std::string_view kChecked[] = {kLymphocytes, kLive, kIntact, kCellType};
constexpr std::string_view kLineages[] = {"bcell", "nk", "nkt", "cd3"};  // lymphocytes by their markers
constexpr std::string_view kConfirming[] = {"cd3", "bcell", "nk"};       // T, B and NK cells, one gate each

// A gate's probabilities from the cache, computed from its head's cached outputs when missing.
const std::vector<float>* probabilities_of(const ModelBundle& bundle, HeadCache& cache, std::string_view gate,
                                           std::size_t cells) {
  if (auto found = cache.probabilities.find(gate); found != cache.probabilities.end()) {
    // An entry too short for the run counts as missing and is not recomputed from the head
    // outputs.
    return found->second.size() >= cells ? &found->second : nullptr;
  }
  const auto key = gate_head_key(bundle, gate);
  if (!key) return nullptr;
  const auto outputs = cache.head_outputs.find(*key);
  if (outputs == cache.head_outputs.end()) return nullptr;
  auto p = encoder::head_probabilities(bundle, gate, outputs->second);
  if (!p || p->size() < cells) return nullptr;
  // The pointer refers to the vector inside the cache, so it is good only while that entry stays
  // in place.
  return &cache.probabilities.insert_or_assign(std::string(gate), std::move(*p)).first->second;
}

// The index of the cell-type head's class of events that belong to no population.
std::optional<std::size_t> no_population_class(const ModelBundle& bundle) {
  const auto gate = bundle.manifest.gates.find(kCellType);
  if (gate == bundle.manifest.gates.end()) return std::nullopt;
  const auto& classes = gate->second.classes;
  const auto it = std::find(classes.begin(), classes.end(), kNoPopulation);
  if (it == classes.end()) return std::nullopt;
  // The position in the manifest's class list is later used as a column of the head's outputs, so
  // both must keep the same order.
  return static_cast<std::size_t>(it - classes.begin());
}

// Whether the largest output of a cell (values that are not a number passed over) is `wanted`.
bool largest_is(const float* outputs, std::size_t count, std::size_t wanted) {
  // Starting at minus infinity with a strict comparison means NaN never wins and a tie goes to the
  // lower index. When no value wins, the index stays at count, which matches no valid class.
  float best = -std::numeric_limits<float>::infinity();
  std::size_t at = count;
  for (std::size_t j = 0; j < count; ++j) {
    if (outputs[j] > best) {
      best = outputs[j];
      at = j;
    }
  }
  return at == wanted;
}

// A view of one gate's probabilities, owned by the cache. A null p stands for a gate that is not
// available, so passes may be called only after p is known to be set; a NaN probability does not
// pass, and one equal to the threshold does.
struct GateColumn {
  const std::vector<float>* p;
  float threshold;
  bool passes(std::size_t i) const { return (*p)[i] >= threshold; }
};

// Whether the bundle has the gate and the panel every marker it requires.
bool readable(const ModelBundle& bundle, const std::vector<std::string>& markers_read, std::string_view gate) {
  const auto entry = bundle.manifest.gates.find(gate);
  if (entry == bundle.manifest.gates.end()) return false;
  return std::all_of(entry->second.required_markers.begin(), entry->second.required_markers.end(),
                     [&](const std::string& m) {
                       return std::find(markers_read.begin(), markers_read.end(), m) != markers_read.end();
                     });
}

}  // namespace

std::vector<std::string> plausibility_gates(const ModelBundle& bundle, const std::vector<std::string>& markers_read) {
  // The qualified call is needed: inside its own initializer the plain name would mean the lambda
  // being declared, not the function.
  const auto readable = [&](std::string_view gate) { return competence::readable(bundle, markers_read, gate); };
  std::vector<std::string> gates;
  for (const std::string_view gate : kChecked) {
    if (!readable(gate)) {
      if (gate == kLive) continue;
      return {};
    }
    gates.emplace_back(gate);
  }
  // Lineage gates are optional, so one that the panel cannot support is left out without giving up
  // the check.
  for (const std::string_view gate : kLineages) {
    if (readable(gate)) gates.emplace_back(gate);
  }
  return gates;
}

UnexplainedCells unexplained_cells(const ModelBundle& bundle, HeadCache& cache, std::size_t cells) {
  const auto no_population = no_population_class(bundle);
  const auto type_key = gate_head_key(bundle, kCellType);
  if (!no_population || !type_key) return {};
  const auto type_outputs = cache.head_outputs.find(*type_key);
  if (type_outputs == cache.head_outputs.end()) return {};
  const HeadOutputs& types = type_outputs->second;
  // The outputs are laid out row by row, one row of types.outputs values per cell. This test keeps
  // both the class column and the last cell's row within bounds for the loop below.
  if (types.outputs <= *no_population || types.values.size() < cells * types.outputs) return {};

  // Every gate the run computed explains the cells it passes, except the two that only say a cell
  // is whole and living. Without a viability dye the model reads, whole cells are counted.
  GateColumn live{}, intact{}, lymphocytes{};
  std::vector<GateColumn> explaining, lineages;
  // The cache is filled before it is walked, because the walk neither expects new entries nor
  // computes missing ones.
  for (const std::string_view gate : kChecked) {
    if (gate != kLive && !probabilities_of(bundle, cache, gate, cells)) return {};
  }
  // The result is ignored on purpose: without a live gate the cells are still counted, only with
  // dye_unread set.
  probabilities_of(bundle, cache, kLive, cells);
  // The walk covers whatever the cache holds, not just the gates requested here, so any other gate
  // the run has computed also counts as an explanation for the cells it passes. A lineage gate
  // takes part only if it is already cached.
  for (const auto& [gate, p] : cache.probabilities) {
    const auto threshold = bundle::gate_threshold(bundle, gate);
    // A gate skipped here leaves its column null, which ends the check below for intact and
    // lymphocytes, and means an unread dye for live.
    if (!threshold || p.size() < cells) continue;
    const GateColumn column{&p, *threshold};
    if (gate == kLive) {
      live = column;
    } else if (gate == kIntact) {
      intact = column;
    } else {
      explaining.push_back(column);
      if (gate == kLymphocytes) lymphocytes = column;
      if (std::find(std::begin(kLineages), std::end(kLineages), gate) != std::end(kLineages))
        lineages.push_back(column);
    }
  }
  if (intact.p == nullptr || lymphocytes.p == nullptr) return {};

  UnexplainedCells out;
  out.cells = cells;
  out.measured = true;
  out.dye_unread = live.p == nullptr;
  const auto passes_any = [](const std::vector<GateColumn>& gates, std::size_t i) {
    return std::any_of(gates.begin(), gates.end(), [&](const GateColumn& g) { return g.passes(i); });
  };
  for (std::size_t i = 0; i < cells; ++i) {
    // Disputed cells are counted before the whole-and-living filter, so dead cells and fragments
    // can add to them. A cell that passes several lineage gates adds one.
    out.disputed += !lymphocytes.passes(i) && passes_any(lineages, i);
    // The dye test must come first, as live.p is null when no dye was read.
    if ((!out.dye_unread && !live.passes(i)) || !intact.passes(i)) continue;
    if (!largest_is(types.values.data() + i * types.outputs, types.outputs, *no_population)) continue;
    out.unexplained += !passes_any(explaining, i);
  }
  return out;
}

void judge_plausibility(CompetenceReport& report, const UnexplainedCells& evidence) {
  if (!evidence.measured || report.verdict == CompetenceVerdict::Abstain) return;
  const auto percent = [](float share) { return numbers::format_fixed(static_cast<double>(share * 100.0f), 1); };
  // The unexplained share is tested first, so at most one reason is added. With 90 unexplained
  // cells of 1000 the share is 0.09: that declines the sample when a dye was read (limit 0.08) but
  // not when it was unread (limit 0.3).
  if (evidence.share() >= (evidence.dye_unread ? kUnexplainedWholeShare : kUnexplainedShare)) {
    report.reasons.push_back(fmt::format(
        "{}% of the events are whole{} cells by the model's own reading, yet it places them in none of the "
        "populations it knows. A sample made up this differently from its training (one lineage alone, an expanded "
        "clone, many doublets) moves the scales the model reads each channel on, so the shares it would report for "
        "this sample cannot be trusted.",
        percent(evidence.share()), evidence.dye_unread ? "" : ", living"));
  } else if (evidence.disputed_share() >= kDisputedShare) {
    report.reasons.push_back(fmt::format(
        "The model's gates disagree on {}% of the events: their markers make them B, NK or T cells, but their scatter "
        "does not make them lymphocytes. Both readings cannot be right, so the shares it would report for this sample "
        "cannot be trusted.",
        percent(evidence.disputed_share())));
  } else {
    return;
  }
  report.verdict = CompetenceVerdict::Abstain;
  report.recommended_action =
      "Fall back to summary-statistic gating (analyze_distributions / run_auto_gate) for this sample, and say that "
      "its make-up is outside what the trained model covers.";
}

std::vector<std::string> lineage_check_gates(const ModelBundle& bundle, const std::vector<std::string>& markers_read) {
  if (!readable(bundle, markers_read, kLymphocytes)) return {};
  std::vector<std::string> gates{std::string(kLymphocytes)};
  for (const std::string_view gate : kConfirming) {
    if (readable(bundle, markers_read, gate)) gates.emplace_back(gate);
  }
  // With the lymphocytes gate alone there is nothing to confirm the cells against.
  if (gates.size() == 1) return {};
  return gates;
}

LineageShare lineage_share(const ModelBundle& bundle, HeadCache& cache, std::size_t cells) {
  const auto* lymphocytes = probabilities_of(bundle, cache, kLymphocytes, cells);
  const auto threshold = bundle::gate_threshold(bundle, kLymphocytes);
  if (lymphocytes == nullptr || !threshold) return {};
  LineageShare out;
  std::vector<GateColumn> lineages;
  for (const std::string_view gate : kConfirming) {
    const auto* p = probabilities_of(bundle, cache, gate, cells);
    const auto at = bundle::gate_threshold(bundle, gate);
    // A lineage gate without probabilities or threshold drops out of the count and its markers out
    // of the reason text; the check goes on with the remaining gates.
    if (p == nullptr || !at) continue;
    lineages.push_back({p, *at});
    const auto& required = bundle.manifest.gates.find(gate)->second.required_markers;
    out.markers.insert(out.markers.end(), required.begin(), required.end());
  }
  if (lineages.empty()) return {};
  out.cells = cells;
  for (std::size_t i = 0; i < cells; ++i) {
    // Written as a negated comparison so that a NaN probability leaves the cell out of the
    // lymphocytes.
    if (!((*lymphocytes)[i] >= *threshold)) continue;
    ++out.lymphocytes;
    out.confirmed += std::any_of(lineages.begin(), lineages.end(), [&](const GateColumn& g) { return g.passes(i); });
  }
  // The counts are returned in either case; too few lymphocytes only keep the judge from acting on
  // them.
  out.measured = out.lymphocytes >= kLineageCheckLymphocytes;
  return out;
}

void judge_lineage_share(CompetenceReport& report, const LineageShare& evidence) {
  if (!evidence.measured || report.verdict == CompetenceVerdict::Abstain) return;
  // The limit itself still passes. With 200 lymphocytes, one confirmed cell gives a share of 0.005
  // and the report stands, while none gives 0 and the report is declined.
  if (!(evidence.confirmed_share() < kLeastLineageShare)) return;
  const auto percent = [](float share) { return numbers::format_fixed(static_cast<double>(share * 100.0f), 2); };
  report.reasons.push_back(fmt::format(
      "{}% of the events are lymphocytes by their scatter, yet only {}% of those are T, B or NK cells on the "
      "panel's lineage channels ({}). Lymphocytes are T, B or NK cells: unless this sample was depleted of every "
      "lineage the panel stains, those stains did not work or these events are not lymphocytes, so the shares the "
      "model would report cannot be trusted.",
      percent(evidence.lymphocyte_share()), percent(evidence.confirmed_share()), fmt::join(evidence.markers, ", ")));
  report.verdict = CompetenceVerdict::Abstain;
  report.recommended_action =
      "Check the lineage stains and the scatter of this sample against a control; fall back to summary-statistic "
      "gating (analyze_distributions / run_auto_gate) or gate it by hand.";
}

namespace {

// The median of the values of the cells in `members` (the upper one of an even count).
float median_of(std::span<const float> values, std::span<const std::uint8_t> members) {
  std::vector<float> picked;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (members[i] != 0 && std::isfinite(values[i])) picked.push_back(values[i]);
  }
  // NaN carries the lack of values through the caller's arithmetic until one of its tests there
  // fails.
  if (picked.empty()) return std::numeric_limits<float>::quiet_NaN();
  const auto middle = picked.begin() + static_cast<std::ptrdiff_t>(picked.size() / 2);
  // Only the middle element has to land in its sorted place, so a full sort is not needed. For
  // four values the index is 2, the third smallest.
  std::nth_element(picked.begin(), middle, picked.end());
  return *middle;
}

std::uint64_t count_of(std::span<const std::uint8_t> members) {
  return static_cast<std::uint64_t>(
      std::count_if(members.begin(), members.end(), [](std::uint8_t m) { return m != 0; }));
}

}  // namespace

LabelSwapEvidence label_swap_evidence(std::span<const float> cd4, std::span<const float> cd8,
                                      std::span<const std::uint8_t> monocytes, std::span<const std::uint8_t> cd4_t,
                                      std::span<const std::uint8_t> cd8_t) {
  LabelSwapEvidence out;
  const std::size_t n = cd4.size();
  if (cd8.size() != n || monocytes.size() != n || cd4_t.size() != n || cd8_t.size() != n) return out;
  out.monocytes = count_of(monocytes);
  out.cd4_t = count_of(cd4_t);
  out.cd8_t = count_of(cd8_t);
  // The group sizes are already in the result at this point, so a caller can see them even when
  // the check was not measured.
  if (out.monocytes < kLabelCheckCells || out.cd4_t < kLabelCheckCells || out.cd8_t < kLabelCheckCells) return out;
  // Each T-cell subset serves as the negative reference on the other one's channel, so the scale
  // comes from the sample itself and needs no outside control.
  const float cd4_negative = median_of(cd4, cd8_t), cd4_positive = median_of(cd4, cd4_t);
  const float cd8_negative = median_of(cd8, cd4_t), cd8_positive = median_of(cd8, cd8_t);
  // Written so that a value that is not a number fails the test.
  if (!(cd4_positive - cd4_negative >= kLabelCheckSeparation) ||
      !(cd8_positive - cd8_negative >= kLabelCheckSeparation))
    return out;
  // Places the monocytes on a scale from the negative to the positive median: with medians of 0.1
  // and 0.5 and monocytes at 0.2 the level is 0.25. The level can fall below 0 or exceed 1. The
  // separation test above keeps the divisor away from zero.
  out.cd4_level = (median_of(cd4, monocytes) - cd4_negative) / (cd4_positive - cd4_negative);
  out.cd8_level = (median_of(cd8, monocytes) - cd8_negative) / (cd8_positive - cd8_negative);
  out.measured = std::isfinite(out.cd4_level) && std::isfinite(out.cd8_level);
  return out;
}

void judge_label_swap(CompetenceReport& report, const LabelSwapEvidence& evidence) {
  if (!evidence.measured || report.verdict == CompetenceVerdict::Abstain) return;
  // Both conditions must hold. Levels of 0.6 on CD8 and 0.2 on CD4 decline the sample; 0.5 and 0.4
  // do not, because the monocytes are then raised on both channels and the difference falls short
  // of the margin.
  if (!(evidence.cd8_level >= kLabelSwapLevel && evidence.cd8_level - evidence.cd4_level >= kLabelSwapMargin)) return;
  const auto level = [](float share) { return numbers::format_fixed_unsigned_zero(static_cast<double>(share), 2); };
  report.reasons.push_back(fmt::format(
      "The channels labelled CD4 and CD8 read as if their labels were exchanged: monocytes, which carry a little "
      "CD4 and no CD8, sit {} of the way from the CD8-negative to the CD8-positive T cells on the channel labelled "
      "CD8, but {} of the way from the CD4-negative to the CD4-positive T cells on the channel labelled CD4. Read "
      "by their labels, this sample's CD4 and CD8 T-cell figures would be each other's.",
      level(evidence.cd8_level), level(evidence.cd4_level)));
  report.verdict = CompetenceVerdict::Abstain;
  report.recommended_action =
      "Check the CD4 and CD8 stain names of this file against the panel sheet; fix the labels (or the keywords) and "
      "run the model again, or gate the sample by hand.";
}

}  // namespace morvantix::model::competence
