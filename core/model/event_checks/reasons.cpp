#include "core/model/event_checks/reasons.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/common/number_text.hpp"
#include "core/model/event_checks/lineage_cells.hpp"
#include "core/model/event_checks/marker_levels.hpp"
#include "core/model/event_checks/scatter_bands.hpp"

namespace morvantix::model::competence::detail {

namespace {

std::string percent(double share) { return numbers::format_fixed(share * 100, 1); }
std::string points(double share) { return numbers::format_fixed(share * 100, 0); }

std::string joined(std::span<const std::string> items, std::string_view last_separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? last_separator : ", ";
    out += items[i];
  }
  return out;
}

// Each lineage by its kind, with its own markers: "B cells (positive for CD19 and CD20)"; "T cells
// (positive for CD3), B cells (positive for CD19 and CD20) or NK cells (positive for CD56, negative
// for CD3, CD19 and CD20)". Written out, as a trailing minus reads as negative.
std::string lineage_text(const LeftOutCells& l) {
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < l.lineages.size(); ++i) {
    const LineageMarkers& m = l.lineages[i];
    std::string markers = "positive for " + joined(m.positive, " and ");
    if (!m.negative.empty()) markers += ", negative for " + joined(m.negative, " and ");
    const std::string kind = i < l.kinds.size() && !l.kinds[i].empty() ? l.kinds[i] : std::string("cells");
    parts.push_back(fmt::format("{} ({})", kind, markers));
  }
  return joined(parts, " or ");
}

// "the model's B-cell population leaves out", "the model's CD4-T and NK-T populations leave out".
std::string left_out_by(std::span<const std::string> holders) {
  return holders.size() == 1 ? fmt::format("the model's {} population leaves out", holders[0])
                             : fmt::format("the model's {} populations leave out", joined(holders, " and "));
}

std::string dead_cells_text(const LeftOutCells& l) {
  switch (l.dead) {
    case DeadCells::Counted:
    case DeadCells::ByDye: break;
    case DeadCells::ByScatterNoDye:
      return " This sample has no viability dye the model reads, so dead cells were set apart by their smaller "
             "forward scatter.";
    case DeadCells::ByScatterElsewhere:
      return " The cells the model calls dead do not sit where its viability dye puts dead cells, so dead cells were "
             "set apart by their smaller forward scatter.";
    case DeadCells::ByOwnDye: return " Its dead cells were set apart by their own peak on the viability dye.";
    case DeadCells::ByScatterNoDead:
      return " Its viability dye shows no peak of dead cells, so dead cells were set apart by their smaller forward "
             "scatter.";
    case DeadCells::ByScatterNoSplit:
      return " Its viability dye does not split dead cells from living ones, so dead cells were set apart by their "
             "smaller forward scatter.";
    case DeadCells::ByScatterTooFew:
      return fmt::format(
          " The viability dye's split was not measured: the model calls only {} of the lymphocytes read dead, under "
          "the {} it needs. So dead cells were set apart by their smaller forward scatter.",
          l.dead_called, kEventCheckCells);
    case DeadCells::ByScatterNoCall:
      return " The model answers no live lymphocytes to measure the viability dye's split by, so dead cells were set "
             "apart by their smaller forward scatter.";
  }
  return "";
}

// The lineage of a count read down to the lower edge of its reference's peak, where there is one.
const LineageMarkers* read_to_peak_edge(const LeftOutCells& l) {
  const auto edge = std::find_if(l.lineages.begin(), l.lineages.end(),
                                 [](const LineageMarkers& m) { return !m.to_peak_edge.empty(); });
  return edge == l.lineages.end() ? nullptr : &*edge;
}

// "They are as positive as the cells it keeps."; on a subset marker read below the population's
// own cells, or a marker read down to the lower edge of their peak, what the count says of that
// marker instead.
std::string how_positive(const LeftOutCells& l) {
  if (const LineageMarkers* edge = read_to_peak_edge(l)) {
    return fmt::format(
        "On {} they reach down to the lower edge of the peak the cells it keeps form there ({} of its spreads "
        "below its centre), dimmer than most of those cells; on every other marker they are as positive as the "
        "cells it keeps.",
        edge->to_peak_edge, numbers::format_f64(kPeakEdge));
  }
  const auto dimmer = std::find_if(l.lineages.begin(), l.lineages.end(),
                                   [](const LineageMarkers& m) { return !m.dimmer.empty(); });
  if (dimmer == l.lineages.end()) return "They are as positive as the cells it keeps.";
  std::vector<std::string> others;
  for (const std::string& m : dimmer->positive) {
    if (m != dimmer->dimmer) others.push_back(m);
  }
  const std::string dimmer_text = fmt::format(
      "{} above the midpoint between the cells it keeps and its other T cells. The other T cells' own spread "
      "reaches above that midpoint too, so as many cells as lie as far below their centre as the midpoint lies "
      "above it were taken off the count.",
      dimmer->dimmer);
  if (others.empty()) return "They lie on " + dimmer_text;
  return fmt::format("On {} they are as positive as the cells it keeps, and on {}", joined(others, " and "),
                     dimmer_text);
}

// The populations other than the count's own that leave its cells out too (NK-T beside CD4-T).
std::vector<std::string> other_holders(const LeftOutCells& l) {
  std::vector<std::string> others;
  for (const std::string& h : l.holders) {
    if (h != l.population) others.push_back(h);
  }
  return others;
}

// ", or that its NK-T population holds though no brighter on CD56 than 99% of its CD4-T cells (1.2%
// of the events)", where the count takes in such cells; else nothing.
std::string taken_by_other(const LeftOutCells& l) {
  if (l.taken_on.empty() || percent(l.taken_share) == percent(0)) return "";
  const std::vector<std::string> others = other_holders(l);
  return fmt::format(
      ", or that its {} population{} though no brighter on {} than {}% of its {} cells ({}% of the events)",
      joined(others, " and "), others.size() == 1 ? " holds" : "s hold", l.taken_on,
      numbers::format_f64(kOwnTopQuantile * 100), l.population, percent(l.taken_share));
}

// Called monocytes where the events show none: "{share}% of the events are in the model's
// Monocyte population although they {what}.", and what that does to its figure.
std::string taken_in_text(double share, std::string_view what) {
  return fmt::format(
      "{}% of the events are in the model's Monocyte population although they {}. That is more than the {} points "
      "an answer may carry, so its Monocyte figure cannot be trusted.",
      percent(share), what, points(kTakenInShare));
}

// Where called monocytes sit off the CD14-bright ones' side scatter: "higher" (where granulocytes
// sit) or "lower" (where lymphocytes sit); higher than kGranulocyteScatter times the lymphocytes'
// median, where that bound is the lower one.
std::string off_band(std::string_view side, std::string_view sitting_there, bool granulocyte_bound = false) {
  const std::string than = granulocyte_bound ? fmt::format("than {} times the lymphocytes' median",
                                                           numbers::format_f64(kGranulocyteScatter))
                                             : std::string("than 99% of its most CD14-bright monocytes");
  return fmt::format("sit {} on side scatter (SSC-A) {}, where {} sit{}", side, than, sitting_there,
                     granulocyte_bound ? " and monocytes do not" : "");
}

}  // namespace

std::string no_cells_reason(const NoCells& n) {
  if (n.too_few()) {
    if (n.events == 0)
      return "The sample holds no events: there is no cell to count, so the model has no figure to give.";
    return fmt::format(
        "The sample holds {} event{}: one event moves a figure by {} points, more than the {} points an answer may "
        "miss, so none of the model's figures can be trusted.",
        n.events, n.events == 1 ? "" : "s", numbers::format_fixed(100.0 / static_cast<double>(n.events), 2),
        points(kAnswerError));
  }
  // Where they lie: only the last rows are what an acquisition that stopped early leaves.
  const std::string_view place = n.zero_events == n.events ? ""
                                 : n.zeros_last()  ? " (an acquisition that stopped early leaves its last rows so)"
                                 : n.zeros_first() ? ", and they are the file's first rows"
                                                   : ", lying both before and after rows of cells";
  return fmt::format(
      "{}% of the events are 0 on every channel the model reads: they are no cells{}. Every figure counts them among "
      "all events, so none of the model's figures can be trusted.",
      percent(n.zero_share()), place);
}

std::string viability_reason(const ViabilitySplit& v) {
  const std::string dip = points(std::min(v.dip, 1.0));
  const std::string measured =
      v.dead_peak ? fmt::format(
                        "does not set them apart from those it calls live. On the dye the cells it calls dead form a "
                        "peak of their own, but between it and the living cells' peak the dye never falls below {}% "
                        "of the lower one's height",
                        dip)
                  : fmt::format(
                        "does not show them. On the dye the cells it calls dead and those it calls live form one "
                        "peak: between them it never falls below {}% of its height",
                        dip);
  return fmt::format(
      "The model calls {}% of the events dead lymphocytes, but the viability dye ({}) {}, where a real split falls "
      "close to zero. The model's figures cannot be trusted.",
      percent(v.dead_share), v.channel, measured);
}

namespace {

// Living where the dye set the dead apart. Set apart by their size alone, they are not said to be:
// dead cells shrink, but not all below the living ones' size. The lymphocytes' count holds its dead
// cells (Counted).
bool said_living(const LeftOutCells& l) { return l.dead == DeadCells::ByDye || l.dead == DeadCells::ByOwnDye; }

// What the cells counted were read as besides their markers: single as far as the pulse tells
// (only where the panel has FSC-A and FSC-H were doublets set apart), and living by the dye.
std::string singles_text(const LeftOutCells& l) {
  const bool living = said_living(l);
  if (l.singles_read)
    return living ? ", all single (on FSC-A against FSC-H) and living" : ", all single (on FSC-A against FSC-H)";
  return living ? ", all living" : "";
}

// Under the 3 points: the count reaches only cells as bright as those kept (or, read down to the
// lower edge of their peak, on that peak), and as large.
std::string how_far(const LeftOutCells& l, double share) {
  if (share >= kAnswerError) return fmt::format("more than the {} points an answer may miss", points(kAnswerError));
  const bool on_peak = read_to_peak_edge(l) != nullptr;
  return fmt::format(
      "within half a point of the {} points an answer may miss, and the count finds only cells {}, fewer than the "
      "figure misses",
      points(kAnswerError),
      on_peak ? "on the peak that those kept form and as large as them" : "as bright and as large as those kept");
}

// "its CD4-T figure (or its NK-T figure, where they are NK-T cells)": the cells may be those of
// another population that leaves them out too (NK-T cells, left out of CD4-T and NK-T alike).
std::string figure_of(const LeftOutCells& l) {
  std::string figure = fmt::format("its {} figure", l.population);
  for (const std::string& h : other_holders(l))
    figure += fmt::format(" (or its {} figure, where they are {} cells)", h, h);
  return figure;
}

// The cells counted, and the populations that leave them out.
std::string counted_text(const LeftOutCells& l) {
  const auto unsplit = std::find_if(l.lineages.begin(), l.lineages.end(),
                                    [](const LineageMarkers& m) { return !m.unsplit.empty(); });
  // A stain that splits no cells apart shows none to be positive: only that the population cuts
  // through cells it does not tell apart.
  if (unsplit != l.lineages.end()) {
    return fmt::format(
        "cells that {} although on {} they are as bright as the cells it keeps{}. {} shows no split of the sample's "
        "cells into negative and positive ones, so the stain does not set the population's cells apart from these.",
        left_out_by(l.holders), unsplit->unsplit, singles_text(l), unsplit->unsplit);
  }
  return fmt::format("{} that {}{}{}. {}", lineage_text(l), left_out_by(l.holders), taken_by_other(l), singles_text(l),
                     how_positive(l));
}

}  // namespace

std::string left_out_reason(const LeftOutCells& l) {
  return fmt::format("{}% of the events are {} That is {}, so {} cannot be trusted.{}", percent(l.share),
                     counted_text(l), how_far(l, l.share), figure_of(l), dead_cells_text(l));
}

// Whether the living lymphocytes' count holds the same cells as the lymphocytes' count: "the same
// cells", or how many of the events both counts hold.
std::string same_cells_text(const LeftOutCells& all, const LeftOutCells& living) {
  const std::string both = percent(living.also_counted);
  if (both == percent(all.share) && both == percent(living.share)) return "the same cells, all of them living";
  return fmt::format("{}% of the events are in both counts", both);
}

std::string lymphocytes_left_out_reason(const LeftOutCells& all, const LeftOutCells& living) {
  return fmt::format(
      "{}% of the events are {} that {}{}; {}% of the events are such cells, living, that its {} population leaves "
      "out ({}). {} That is {}, so its {} and {} figures cannot be trusted.{}",
      percent(all.share), lineage_text(all), left_out_by(all.holders), singles_text(all), percent(living.share),
      living.population, same_cells_text(all, living), how_positive(all),
      how_far(all, std::max(all.share, living.share)), all.population, living.population, dead_cells_text(living));
}

std::string doublets_reason(const DoubletsTakenIn& d, std::span<const DoubletsTakenIn* const> under) {
  std::string also;
  if (!under.empty()) {
    std::vector<std::string> named;
    for (const DoubletsTakenIn* u : under) named.push_back(fmt::format("{} ({}%)", u->population, percent(u->share)));
    also = fmt::format(", nor can those under it that carry the same doublets: {}", joined(named, " and "));
  }
  return fmt::format(
      "{}% of the events are in the model's {} population although they are doublets: two cells passing together, "
      "with FSC-A more than {} times FSC-H, against single cells' ratio. That is more than the {} points an answer "
      "may carry, so its {} figure cannot be trusted{}.",
      percent(d.share), d.population, numbers::format_f64(kSingletRatio), points(kDoubletShare), d.population, also);
}

std::string taken_in_reason(double share, std::string_view side, std::string_view sitting_there,
                            bool granulocyte_bound) {
  return taken_in_text(share, off_band(side, sitting_there, granulocyte_bound));
}

std::string dim_taken_in_reason(double share) {
  return taken_in_text(share,
                       "are no brighter on CD14 than 99% of its lymphocytes: they sit where monocytes sit on side "
                       "scatter, but do not carry the monocytes' marker");
}

std::string together_taken_in_reason(const TakenIn& t) {
  const std::string none = percent(0);
  std::vector<std::string> parts;
  if (percent(t.share) != none) {
    parts.push_back(percent(t.share) + "% " + off_band("higher", "granulocytes", t.granulocyte_bound));
  }
  if (t.dim_measured && percent(t.dim_share) != none) {
    parts.push_back(percent(t.dim_share) +
                    "% sit where monocytes sit on side scatter, but are no brighter on CD14 than 99% of its "
                    "lymphocytes");
  }
  return fmt::format(
      "{}% of the events are in the model's Monocyte population although they sit where granulocytes sit, or do not "
      "carry the monocytes' marker: {}. Each is under the {} points an answer may carry, but together they are more, "
      "so its Monocyte figure cannot be trusted.",
      percent(t.together()), joined(parts, "; and "), points(kTakenInShare));
}

std::string subset_reason(const SubsetSeparation& s) {
  const std::string gap = numbers::format_fixed(std::abs(s.separation), 2);
  if (s.separation < 0 && gap != numbers::format_fixed(0, 2)) {
    return fmt::format(
        "The cells the model calls {} are dimmer on {} than its other T cells: their median lies {} times their "
        "spread below the others', where a separate subset stands more than {} above them. The stain does not bear "
        "out its {} figure.",
        s.population, s.marker, gap, numbers::format_f64(kSubsetSeparation), s.population);
  }
  return fmt::format(
      "The cells the model calls {} do not stand apart from its other T cells on {}. The gap between their medians "
      "is {} times their spread; separate subsets stand more than {} apart. The stain does not bear out its {} "
      "figure.",
      s.population, s.marker, gap, numbers::format_f64(kSubsetSeparation), s.population);
}

std::string lineages_reason(const LymphocyteLineages& l) {
  const std::string living = l.live_read ? fmt::format(", and {}% of those it calls living", points(l.live_share))
                                         : std::string();
  return fmt::format(
      "{}% of the events are in the model's Lymphocytes population but in none of its {} populations: only {}% of "
      "the cells it calls lymphocytes lie in those{}, where nearly all living lymphocytes are T, B or NK cells. "
      "That is more than the {} points an answer may carry, so its Lymphocytes figure cannot be trusted.",
      percent(l.none_share), joined(l.lineages, " and "), points(l.share), living, points(kNoLineageShare));
}

std::string nk_t_reason(const NkTOnCd3& n) {
  const std::string gap = numbers::format_fixed(n.position, 2);
  const std::string where = n.position > 0 && gap != numbers::format_fixed(0, 2)
                                ? fmt::format("lies {} of the way from its B cells' median to", gap)
                                : std::string("lies no higher than its B cells' median, below");
  return fmt::format(
      "{}% of the events are in the model's NK-T population, but on CD3 they do not sit with its T cells: their "
      "median {} that of its CD4-T and CD8-T cells, where T cells sit more than {} of the way up. That is more than "
      "the {} points an answer may carry, so its NK-T figure cannot be trusted.",
      percent(n.share), where, numbers::format_f64(kNkTCd3Position), points(kNkTShare));
}

}  // namespace morvantix::model::competence::detail
