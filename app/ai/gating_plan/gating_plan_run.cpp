// The gating plan of one Copilot request: scatter, singlets, live cells, GX-4's lineage gates, the
// data-driven CD3 and CD4/CD8 gates and the requested subsets, each proposed through the ordinary
// proposal tools, then a report with fixed reply instructions for the model.
#include <fmt/format.h>

#include <algorithm>

#include "app/ai/gating_model/gating_model_tools.hpp"
#include "app/ai/gating_plan/gating_plan.hpp"
#include "app/ai/request/word_tests.hpp"
#include "app/ai/tools/tool_executor.hpp"
#include "core/common/unicode.hpp"
#include "core/marker_vocab/resolve.hpp"

namespace morvantix::ai::gating_plan {

namespace {

using text::listed;

using app::gating_model::ModelPrediction;
using app::gating_model::SuggestedGate;
using json::Json;
using Wanted = std::vector<std::pair<std::string, std::string>>;

// A gate name or label as it is quoted into the plan's text: control characters and line breaks
// removed, so that a name cannot start a line of its own in the instructions.
std::string plain(std::string_view name) {
  std::u32string kept;
  for (char32_t c : unicode::to_code_points(name)) {
    // The test runs on code points, not bytes, because in UTF-8 the byte values 0x80 to 0x9F also
    // occur inside ordinary letters. U+2028 and U+2029 lie outside both control ranges but still
    // break a line, so they are named separately. "CD3\n+" comes out as "CD3+".
    const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
    if (!control) kept.push_back(c);
  }
  return unicode::from_code_points(kept);
}

// Without a parent the text is empty, so a report line reads "Singlets: ..." at the top level and
// "Singlets (under Cells): ..." below a gate.
std::string under(const std::optional<std::string>& parent) {
  return parent ? fmt::format(" (under {})", plain(*parent)) : std::string();
}

std::string it_or_them(std::size_t n) { return n == 1 ? "it" : "them"; }

// The markers by which a dump channel would remove a population; lineage_stage compares them with
// dump_markers_. A population without an entry gives an empty span, so it counts as not removed.
// The arrays are static, so the returned span stays valid after the call.
std::span<const std::string_view> lineage_markers(std::string_view population) {
  static constexpr std::string_view kNk[] = {"CD56", "CD16"};
  static constexpr std::string_view kB[] = {"CD19", "CD20"};
  static constexpr std::string_view kMono[] = {"CD14"};
  if (population == "NK" || population == "NK-T") return kNk;
  if (population == "B-cell") return kB;
  if (population == "Monocyte") return kMono;
  return {};
}

// Gives the label of the first usable gate for the population, in the prediction's own order. It
// is empty both when there is no prediction and when no gate for the population is usable, so
// callers need one test for both.
std::optional<std::string> model_gate_label(const std::optional<ModelPrediction>& prediction,
                                            std::string_view population) {
  if (!prediction) return std::nullopt;
  for (const SuggestedGate& g : prediction->suggested_gates) {
    if (g.usable && g.population == population) return g.label;
  }
  return std::nullopt;
}

// Dedicated is a channel that carries the viability dye alone; Dump is one found by the looser
// second search. The kind decides the gate's name, the wording in the report and whether the
// channel's markers are kept as dump markers.
enum class ViabilityKind : std::uint8_t { Dedicated, Dump };
struct ViabilityChannel {
  std::uint64_t index = 0;
  ViabilityKind kind = ViabilityKind::Dedicated;
};

// Two full passes, so that a dedicated dye channel wins wherever it stands: one at index 9 is
// preferred to a shared one at index 2. Without a vocabulary the first pass is skipped, and
// whatever the second pass finds is treated as a Dump channel.
std::optional<ViabilityChannel> find_viability_channel(Channels channels) {
  const auto& vocabulary = marker_vocab::vocabulary();
  if (vocabulary) {
    for (std::uint64_t i = 0; i < channels.size(); ++i) {
      const auto resolution = marker_vocab::resolve_channel(*vocabulary, channels[i].name, channels[i].label);
      // The class alone is not enough: a channel that names further markers besides the dye must
      // fall through to the second pass, or its gate would be called "Live cells" although it also
      // removes the lineages of those markers.
      if (resolution.channel_class == marker_vocab::ChannelClass::Viability &&
          gate_validation::channel_marker_set(channels[i]).size() == 1) {
        return ViabilityChannel{i, ViabilityKind::Dedicated};
      }
    }
  }
  for (std::uint64_t i = 0; i < channels.size(); ++i) {
    if (proposers::is_viability_channel(channels[i])) return ViabilityChannel{i, ViabilityKind::Dump};
  }
  return std::nullopt;
}

// True for a gate that defines a population by markers. Gates without axes and quality-control
// gates, recognised by their axes or by a word in their name, are ruled out first; after that one
// marker axis is enough, so CD3 against side scatter counts.
bool is_marker_gate(const GateContextEntry& gate, Channels channels) {
  if (!gate.axis_indices || gate.axis_indices->empty()) return false;
  if (proposers::qc_gate_kind(gate.name, *gate.axis_indices, channels)) return false;
  if (proposers::name_has_qc_word(gate.name)) return false;
  return std::ranges::any_of(*gate.axis_indices, [&](std::uint64_t i) {
    // The range test must come before the subscript. An axis index beyond this file's channels
    // counts as no marker.
    return i < channels.size() && proposers::is_marker_channel(channels[i].name);
  });
}

// ---- the subsets ----

struct SubsetKindText {
  std::string_view noun;
  std::string_view key;
};
// The key is what subset_stage records through add_done and what report() looks up again, so both
// must take it from here. The noun goes into the messages. Split leaves the switch and takes the
// last return.
SubsetKindText kind_text(PlanSubsetKind kind) {
  switch (kind) {
    case PlanSubsetKind::Memory: return {"memory subsets", "memory"};
    case PlanSubsetKind::Tregs: return {"Tregs", "treg"};
    case PlanSubsetKind::Split: break;
  }
  return {"quadrants", "quadrants"};
}

bool is_ccr7_type(std::string_view m) { return m == "CCR7" || m == "CD27" || m == "CD62L"; }
bool is_cd45_type(std::string_view m) { return m == "CD45RA" || m == "CD45RO"; }
bool is_treg_marker(std::string_view m) { return m == "CD25" || m == "CD127" || m == "FOXP3"; }

// The side of each axis that a quadrant lies on, in axis order and not in marker order: swapping x
// and y swaps the two flags.
struct Quadrant {
  bool x_positive = false;
  bool y_positive = false;
  std::string name;
};

// With x CD4 and y CD8, x positive and y negative gives "CD4+CD8-". subset_stage asks for
// quadrants by this same label, so the label inside a gate's name and the one it is requested by
// agree.
std::string quadrant_label(std::string_view x, std::string_view y, const Quadrant& q) {
  return fmt::format("{}{}{}{}", x, q.x_positive ? "+" : "-", y, q.y_positive ? "+" : "-");
}

// The quadrants of a subset in their order, named; the markers as written, X first.
std::vector<Quadrant> subset_quadrants(PlanSubsetKind kind, std::string_view x, std::string_view y,
                                       std::string_view x_display, std::string_view y_display,
                                       std::optional<std::string_view> parent) {
  std::vector<Quadrant> quadrants;
  switch (kind) {
    case PlanSubsetKind::Memory: {
      // Either axis may carry the CD45 marker. The code takes y to be the CD45 axis when x is not,
      // which holds because subset_stage has already turned away pairs that lack one marker of
      // each type.
      const bool x_is_cd45 = is_cd45_type(x);
      const bool ro = (x_is_cd45 ? x : y) == "CD45RO";
      // An absent parent compares unequal to both names and so gives the empty prefix, as does any
      // parent other than CD4-T and CD8-T.
      const std::string_view prefix = parent == "CD4-T" ? "CD4 " : parent == "CD8-T" ? "CD8 " : "";
      struct Kind {
        bool ccr;
        bool ra;
        std::string_view lower;
        std::string_view upper;
      };
      constexpr Kind kinds[] = {{true, true, "naive", "Naive"},
                                {true, false, "central memory", "Central memory"},
                                {false, false, "effector memory", "Effector memory"},
                                {false, true, "TEMRA", "TEMRA"}};
      for (const Kind& k : kinds) {
        // The table is written for CD45RA, and CD45RO runs the other way, so its side is flipped.
        // Naive is CCR7+CD45RA+, or CCR7+CD45RO- on an RO panel. The next line puts the sides in
        // axis order: TEMRA with CD45RA on x and CCR7 on y becomes CD45RA+CCR7-.
        const bool cd45 = ro ? !k.ra : k.ra;
        Quadrant q{x_is_cd45 ? cd45 : k.ccr, x_is_cd45 ? k.ccr : cd45, {}};
        const std::string label = quadrant_label(x_display, y_display, q);
        // TEMRA is an abbreviation and keeps its capitals after a prefix. The others change case:
        // "CD4 naive (CCR7+CD45RA+)" with a prefix, "Naive (CCR7+CD45RA+)" without one.
        if (k.lower == "TEMRA") {
          q.name = fmt::format("{}TEMRA ({})", prefix, label);
        } else if (!prefix.empty()) {
          q.name = fmt::format("{}{} ({})", prefix, k.lower, label);
        } else {
          q.name = fmt::format("{} ({})", k.upper, label);
        }
        quadrants.push_back(std::move(q));
      }
      break;
    }
    case PlanSubsetKind::Tregs: {
      // Tregs are low in CD127 and positive for CD25 and FOXP3, so CD127 alone takes the negative
      // side. One quadrant results, not four. With CD127 on x and CD25 on y it is x negative, y
      // positive.
      const auto side = [](std::string_view m) { return m != "CD127"; };
      std::vector<std::string> written;
      // The fixed order of this list gives the same name whichever marker is on x: CD127 against
      // CD25 and CD25 against CD127 both read "Tregs (CD25+ CD127lo)".
      for (std::string_view m : {"FOXP3", "CD25", "CD127"}) {
        if (m == x || m == y) written.push_back(fmt::format("{}{}", m, m == "CD127" ? "lo" : "+"));
      }
      quadrants.push_back({side(x), side(y), fmt::format("Tregs ({})", fmt::join(written, " "))});
      break;
    }
    case PlanSubsetKind::Split:
      for (const auto& [xp, yp] : {std::pair{true, true}, {true, false}, {false, true}, {false, false}}) {
        Quadrant q{xp, yp, {}};
        q.name = quadrant_label(x_display, y_display, q);
        quadrants.push_back(std::move(q));
      }
      break;
  }
  return quadrants;
}

// ---- the run ----

class Plan {
 public:
  Plan(const PlanRun& run, std::string path, std::string message, PlanRequest request,
       std::vector<gate_validation::PanelChannel> channels)
      : run_(run),
        path_(std::move(path)),
        message_(std::move(message)),
        request_(std::move(request)),
        channels_(std::move(channels)),
        calls_{run.workspace, run.proposals, run.dispatch, {}, {}, 0} {}

  // False when the plan does not run after all (an existing marker hierarchy, the analyst's own
  // method without a quality-control step).
  bool prepare();
  // These steps run once each and in this order after prepare() has returned true. consult_model()
  // fills what GX-4 can draw, decide_sources() shares the work between GX-4 and the data,
  // run_stages() makes the proposals, and report() moves the results out, so nothing may follow
  // it.
  void consult_model();
  void decide_sources();
  void run_stages();
  GatingPlanOutcome report();

 private:
  void scatter_stage();
  void singlet_stage();
  void live_stage();
  void lineage_stage();
  void t_cell_stages();
  void subset_stage(const PlanSubset& subset);
  std::optional<std::string> subset_parent(const PlanSubset& subset) const;
  std::optional<std::string> latest_pending_qc_gate() const;
  std::vector<std::string> parent_chain(const std::optional<std::string>& parent) const;
  std::string display_name(std::string_view marker) const;
  // Keeps done_ free of duplicates. The keys have to be spelled exactly as report() collects them
  // from the request, otherwise a finished step is reported as incomplete.
  void add_done(std::string_view key) {
    if (!listed(done_, key)) done_.emplace_back(key);
  }

  // Held by reference, as calls_ is set up from its members too: the PlanRun must outlive the
  // plan.
  const PlanRun& run_;
  std::string path_;
  std::string message_;
  PlanRequest request_;
  std::vector<gate_validation::PanelChannel> channels_;
  PlanCalls calls_;

  bool no_marker_gate_ = true;
  std::optional<std::string> singlet_gate_, scatter_gate_, deepest_qc_gate_;
  // targets_ holds the populations left to gate. model_targets_ is the list sent to GX-4, which
  // may also contain "Live". model_gated_ is the list that lineage_stage asks GX-4 to draw.
  std::vector<std::string> missing_markers_, targets_, method_notes_, model_targets_, model_gated_;
  bool has_method_ = false;
  std::optional<std::string> model_cd3_gate_;
  bool model_live_ = false;
  std::optional<std::string> gx4_problem_;
  std::vector<std::string> t_targets_from_data_;
  // The first flag switches the data-driven T-cell path on. The second says that the CD3 gate
  // itself is cut from the data as well; when it is false, GX-4's CD3 gate serves as the parent of
  // the CD4 and CD8 cuts.
  bool t_cells_by_data_ = false, cd3_from_data_ = false;
  std::optional<ViabilityChannel> viability_;
  bool live_from_data_ = false, needs_qc_chain_ = false, run_subsets_ = false;
  // proposed_lines_ becomes the numbered list of the report and not_gated_ the items marked with a
  // dash. The second also takes notes on gates that were proposed, such as the hint on the CD8
  // boundary.
  std::vector<std::string> proposed_lines_, not_gated_, done_;
  // Population name and the gate that holds it, filled by the lineage and T-cell stages and
  // searched from the front by subset_parent(), so the first entry for a population counts.
  std::vector<std::pair<std::string, std::string>> gates_by_population_;
  // current_parent_ is the gate under which the next stage hangs its own; empty means the top
  // level. parent_before_live_ keeps its value from just before the live gate, for lineages that a
  // dump gate would remove.
  std::optional<std::string> current_parent_, parent_before_live_;
  std::vector<std::string> dump_markers_;
};

bool Plan::prepare() {
  const auto& gates = run_.workspace.gates;
  no_marker_gate_ = std::ranges::none_of(gates,
                                         [&](const GateContextEntry& g) { return is_marker_gate(g, channels_); });
  // Populations alone, asked for on a file that already has a marker gate, do not start a plan. A
  // requested subset still does, because it can be split from one of those existing gates.
  if (!no_marker_gate_ && !request_.populations.empty() && request_.subsets.empty()) return false;
  singlet_gate_ = deepest_gate_of_kind(gates, channels_, proposers::QcKind::Singlet);
  scatter_gate_ = deepest_gate_of_kind(gates, channels_, proposers::QcKind::Scatter);
  if (singlet_gate_) add_done("singlets");
  if (scatter_gate_) add_done("scatter");
  deepest_qc_gate_ = deepest_qc_gate(gates, channels_);
  missing_markers_ = collect_matching_markers(message_, channels_);
  const std::vector<std::string> populations(request_.populations.begin(), request_.populations.end());
  targets_ = filter_plan_steps(populations, no_marker_gate_, missing_markers_);
  method_notes_ = read_user_method(message_);
  // A request such as a CD4 against CD8 split names axes or quadrants by its nature. Left in,
  // those two notes would set has_method_, and decide_sources() would then turn the subsets off.
  if (!request_.subsets.empty()) {
    std::erase_if(method_notes_, [](const std::string& n) { return n == "its own axes" || n == "quadrants"; });
  }
  has_method_ = !method_notes_.empty();
  // With a method of the analyst's own, the plan proposes just the named singlet and scatter
  // steps. If neither is named there is nothing to do; asking for live cells does not count here.
  if (has_method_ && !request_.singlets && !request_.scatter) return false;
  // With a method of the analyst's own, model_targets_ stays empty and consult_model() returns at
  // once. "Live" goes into this list and not into targets_, so a missing live gate is not listed
  // among the populations that GX-4 could not draw.
  if (!has_method_) {
    model_targets_ = targets_;
    if (request_.live) model_targets_.emplace_back("Live");
  }
  return true;
}

void Plan::consult_model() {
  if (model_targets_.empty()) return;
  bool failed = false;
  std::string tool_text;
  // The tool runs when the cache holds no run for this file and these targets. In both cases the
  // result is read from the cache afterwards; the text of the tool serves the error message.
  if (!cached_model_run(path_, model_targets_)) {
    if (run_.progress) run_.progress(true);
    Json names = Json::array();
    for (const std::string& n : model_targets_) names.push_back(n);
    auto called = run_plan_tool_call("predict_populations", Json{{"populations", std::move(names)}}, calls_);
    if (run_.progress) run_.progress(false);
    failed = called.failed;
    tool_text = std::move(called.text);
  }
  const auto prediction = cached_model_prediction(path_);
  // After a failed call a prediction found in the cache is not used, unless its verdict is
  // "abstain": that one is let through so that the next branch can give GX-4's own headline and
  // reasons. Both early returns leave model_gated_ empty and model_live_ false.
  if (!prediction || (failed && prediction->verdict != "abstain")) {
    gx4_problem_ = fmt::format("GX-4 could not read this file: {}", first_line(tool_text));
    return;
  }
  if (prediction->verdict == "abstain") {
    gx4_problem_ = fmt::format("GX-4 ABSTAINED on this file: {} {}", prediction->headline,
                               fmt::join(prediction->reasons, " "));
    return;
  }
  const auto& suggested = prediction->suggested_gates;
  model_gated_ = populations_with_usable_model_gate(targets_, suggested);
  model_cd3_gate_ = usable_cd3_gate_label(suggested);
  // GX-4's live gate is taken on a full "answer" verdict with a clean gate. Otherwise the flag
  // stays false, and decide_sources() looks for a viability channel instead.
  model_live_ = request_.live && prediction->verdict == "answer" && model_has_clean_live_gate(suggested);
  const auto undrawn = names_not_in_list(targets_, model_gated_);
  if (!undrawn.empty()) {
    gx4_problem_ = fmt::format("GX-4 reports {} but cannot draw {} safely in two dimensions on this file.",
                               fmt::join(undrawn, ", "), it_or_them(undrawn.size()));
  }
}

// Settles for each step whether GX-4 or the file's own data supplies the gate, and writes the
// reasons for what is left out. Nothing is proposed here. It needs the model_* fields from
// consult_model().
void Plan::decide_sources() {
  for (const std::string& t : targets_) {
    if ((t == "CD4-T" || t == "CD8-T" || t == "CD3") && !listed(model_gated_, t)) t_targets_from_data_.push_back(t);
  }
  if (!has_method_ && !t_targets_from_data_.empty()) {
    // Without a CD3 channel the data-driven path stays off, as its CD4 and CD8 cuts have to be
    // made inside a CD3 gate.
    t_cells_by_data_ = panel_has_marker_channel(channels_, "CD3");
    if (t_cells_by_data_) {
      cd3_from_data_ = !model_cd3_gate_;
      if (cd3_from_data_) {
        remove_t_cell_targets(model_gated_);
      } else if (!has_t_cell_target(model_gated_)) {
        // GX-4's CD3 gate is to be the parent of the data-driven cuts, so lineage_stage must be
        // told to draw T cells. With targets CD4-T and NK, of which GX-4 can draw NK and CD3, the
        // list grows from NK to NK and CD3, and CD4 is then cut from the data under that gate.
        model_gated_.emplace_back("CD3");
      }
    }
  }
  // The same problem is worded in three ways: the T-cell gates come from the data instead; nothing
  // could be drawn and find_threshold is offered; or some of GX-4's gates remain and the problem
  // stands alone.
  if (gx4_problem_) {
    if (t_cells_by_data_) {
      const std::string what = cd3_from_data_ ? std::string("the T-cell gates")
                                              : fmt::format("{}", fmt::join(t_targets_from_data_, ", "));
      not_gated_.push_back(fmt::format(
          "{} Morvantix cut {} from this file's data instead (marked DATA-DRIVEN below), NOT drawn by GX-4.",
          *gx4_problem_, what));
    } else if (model_gated_.empty() && !targets_.empty()) {
      not_gated_.push_back(fmt::format(
          "{} No lineage gates were proposed; offer find_threshold on the marker if the user wants a data-driven cut.",
          *gx4_problem_));
    } else {
      not_gated_.push_back(*gx4_problem_);
    }
  }
  viability_ = find_viability_channel(channels_);
  // The data-driven live gate is the fallback to GX-4's: it needs a request for live cells, no
  // usable model gate, a viability channel and no method of the analyst's own. The flag also
  // vouches that viability_ is set, which live_stage relies on when it dereferences it.
  live_from_data_ = request_.live && !model_live_ && viability_ && !has_method_;
  if (request_.live && !model_live_ && !has_method_ && !viability_) {
    not_gated_.emplace_back("No viability dye channel was found in this file, so no live/dead gate was proposed.");
  }
  if (!missing_markers_.empty()) {
    not_gated_.push_back(fmt::format(
        "This file has no separate channel for {}: populations defined by {} cannot be gated on this file by any "
        "method (not with find_threshold, not with clustering), and no gate was proposed for them. Do not offer to "
        "gate them.",
        fmt::join(missing_markers_, ", "), it_or_them(missing_markers_.size())));
  }
  // Lineage gates, from either source, need cells and singlets above them. This flag lets the
  // scatter and singlet stages run without having been asked for.
  needs_qc_chain_ = !model_gated_.empty() || t_cells_by_data_;
  run_subsets_ = !has_method_ && !request_.subsets.empty();
}

void Plan::run_stages() {
  if (!needs_qc_chain_ && !model_live_ && !request_.singlets && !request_.scatter && !live_from_data_ &&
      !run_subsets_) {
    return;
  }
  // The chain starts at the deepest quality-control gate already in the workspace. Each later
  // stage moves current_parent_ to the gate it proposed, so the order of the stages is the nesting
  // of the gates. Subsets come last because they look up parents that the lineage and T-cell
  // stages record.
  current_parent_ = deepest_qc_gate_;
  scatter_stage();
  singlet_stage();
  live_stage();
  lineage_stage();
  t_cell_stages();
  if (run_subsets_) {
    for (const PlanSubset& subset : request_.subsets) subset_stage(subset);
  }
}

// An existing scatter gate is kept. A new one is proposed on request, or on the plan's own account
// when lineage gates need it and the request named no singlet or scatter step and GX-4 supplies no
// live gate. If the proposal fails, current_parent_ stays as it was.
void Plan::scatter_stage() {
  if (scatter_gate_) return;
  const bool requested = request_.scatter.has_value();
  const bool for_chain = !request_.singlets && !request_.scatter && !model_live_ && needs_qc_chain_;
  if (!requested && !for_chain) return;
  // An unset scatter request compares unequal to Lymphocytes, so a scatter gate added for the
  // chain is the wider "Cells" gate.
  const bool lymphocytes = request_.scatter == PlanScatter::Lymphocytes;
  const std::string name = lymphocytes ? "Lymphocytes" : "Cells";
  auto step = propose_single_step("propose_scatter_gate", Json{{"target", lymphocytes ? "lymphocytes" : "cells"}},
                                  std::nullopt, name, calls_);
  if (auto* gates = std::get_if<StepGates>(&step)) {
    proposed_lines_.push_back(fmt::format("{} (top level): {}", gates->names.front(), gates->summary));
    current_parent_ = gates->names.front();
    add_done("scatter");
  } else {
    not_gated_.push_back(fmt::format("No {} gate: {}", name, first_line(std::get<std::string>(step))));
  }
}

void Plan::singlet_stage() {
  if (singlet_gate_) return;
  // With the analyst's own method, singlets are proposed on an explicit request alone. Without one
  // they are also added when lineage or live gates will follow. A request for nothing but subsets
  // adds none and uses the gates that exist.
  if (!request_.singlets && !(!has_method_ && (needs_qc_chain_ || model_live_ || live_from_data_))) return;
  const auto parent = current_parent_;
  auto step = propose_single_step("propose_singlet_gate", Json::object(), parent, "Singlets", calls_);
  if (auto* gates = std::get_if<StepGates>(&step)) {
    proposed_lines_.push_back(fmt::format("{}{}: {}", gates->names.front(), under(parent), gates->summary));
    current_parent_ = gates->names.front();
    add_done("singlets");
  } else {
    not_gated_.push_back(fmt::format("No singlet gate: {}", first_line(std::get<std::string>(step))));
  }
}

void Plan::live_stage() {
  // Stored before any return, because lineage_stage reads it even when no live gate is made; both
  // parents are then the same.
  parent_before_live_ = current_parent_;
  if (model_live_) {
    Json arguments{{"populations", Json::array({"Live"})}};
    if (current_parent_) arguments["parent_gate_name"] = *current_parent_;
    auto applied = run_plan_tool_call("apply_model_gates", arguments, calls_);
    if (applied.failed) {
      not_gated_.push_back(fmt::format("No live gate: {}", first_line(applied.text)));
      return;
    }
    proposed_lines_.push_back(std::move(applied.text));
    add_done("live");
    // The tool is given a population, not a gate name, so the name of the new gate is taken from
    // the prediction. Without a usable label the parent stays where it was.
    if (auto label = model_gate_label(cached_model_prediction(path_), "Live")) current_parent_ = std::move(label);
    return;
  }
  if (!live_from_data_) return;
  const auto& channel = channels_[viability_->index];
  const bool dedicated = viability_->kind == ViabilityKind::Dedicated;
  // Dead cells take up the dye, so the live cells are on the negative side of the cut. This label
  // tells propose_named_cuts which side to keep; gate_name is what the kept gate is called.
  const std::string label = proposers::cut_names(channel).negative;
  const std::string gate_name = dedicated ? "Live cells" : "Live/Dump-";
  const Wanted wanted{{label, gate_name}};
  const auto parent = current_parent_;
  auto step = propose_named_cuts(Json{{"parameter_index", viability_->index}}, parent, wanted, check_viability_cut,
                                 calls_);
  if (auto* gates = std::get_if<StepGates>(&step)) {
    proposed_lines_.push_back(fmt::format(
        "{}{} — DATA-DRIVEN (the dye-negative side of a cut on {}; GX-4 had no confident live gate on this file): {}",
        gate_name, under(parent),
        dedicated ? "the viability channel"
                  : "a DUMP channel that also carries the viability dye, so it removes the dump's lineages too",
        gates->summary));
    if (!gates->names.empty()) current_parent_ = gates->names.front();
    // A dump gate also removes the lineages whose markers share its channel. With CD14 and CD19 on
    // it, B cells and monocytes cannot be found below it, so lineage_stage needs this list to
    // place them under parent_before_live_.
    if (!dedicated) {
      const auto set = gate_validation::channel_marker_set(channel);
      dump_markers_.assign(set.begin(), set.end());
    }
    add_done("live");
  } else {
    not_gated_.push_back(fmt::format("No live gate: {}", first_line(std::get<std::string>(step))));
  }
}

// The parent and its ancestors, nearest first: pending gates of this plan by their parent's name,
// then the hierarchy's gates by their parent's id.
std::vector<std::string> Plan::parent_chain(const std::optional<std::string>& parent) const {
  std::vector<std::string> chain;
  const auto& gates = run_.workspace.gates;
  std::optional<std::string> name = parent;
  // The test for a repeated name ends the walk if the parents form a loop. With Singlets pending
  // under a pending top-level Lymphocytes gate the chain is Singlets, Lymphocytes; with no parent
  // it is empty.
  while (name && !listed(chain, *name)) {
    chain.push_back(*name);
    // Pending gates are looked up first and link upwards by name, as opposed to the workspace
    // gates, which link by id. A pending gate without a parent empties the name and ends the loop.
    const auto pending = std::ranges::find_if(calls_.actions, [&](const AssistantAction& a) {
      const auto* create = std::get_if<CreateGateAction>(&a);
      return create && create->definition.name == *name;
    });
    if (pending != calls_.actions.end()) {
      name = std::get<CreateGateAction>(*pending).definition.parent_gate_name;
      continue;
    }
    const auto gate = std::ranges::find(gates, *name, &GateContextEntry::name);
    if (gate == gates.end() || !gate->parent_id) break;
    const auto up = std::ranges::find(gates, *gate->parent_id, &GateContextEntry::id);
    name = up == gates.end() ? std::nullopt : std::optional<std::string>(up->name);
  }
  return chain;
}

void Plan::lineage_stage() {
  if (model_gated_.empty()) return;
  // Read these names with care: above_dump holds the populations that go under current_parent_,
  // thus inside the live gate, and below_dump those that go under parent_before_live_ because the
  // dump would remove them.
  std::vector<std::string> above_dump, below_dump, outside_lymphocytes;
  for (const std::string& p : model_gated_) {
    const auto markers = lineage_markers(p);
    const bool removed_by_dump = std::ranges::any_of(markers,
                                                     [&](std::string_view m) { return listed(dump_markers_, m); });
    (removed_by_dump ? below_dump : above_dump).push_back(p);
  }
  const auto monocytes = std::ranges::find(above_dump, std::string("Monocyte"));
  if (monocytes != above_dump.end()) {
    outside_lymphocytes.push_back(*monocytes);
    above_dump.erase(monocytes);
  }
  // Monocytes lie outside a lymphocyte scatter gate: they go under the nearest gate above it.
  std::optional<std::string> monocyte_parent = current_parent_;
  const auto chain = parent_chain(current_parent_);
  // The chain runs nearest first, so this finds the closest gate whose name begins with "lymph" in
  // any case.
  const auto lymphocyte_gate = std::ranges::find_if(
      chain, [](const std::string& n) { return unicode::to_lower(n).starts_with("lymph"); });
  if (!outside_lymphocytes.empty() && lymphocyte_gate != chain.end()) {
    // The next entry in the chain is the parent of the lymphocyte gate. From Singlets,
    // Lymphocytes, Cells the monocytes go under Cells; if Lymphocytes is the last entry they go to
    // the top level.
    const auto above = std::next(lymphocyte_gate);
    monocyte_parent = above == chain.end() ? std::nullopt : std::optional<std::string>(*above);
    not_gated_.push_back(fmt::format(
        "Monocytes are placed {}, not under '{}': that lymphocyte scatter gate, and every gate inside it, leaves the "
        "monocytes out.",
        monocyte_parent ? fmt::format("under '{}'", plain(*monocyte_parent)) : std::string("at the top level"),
        plain(*lymphocyte_gate)));
  } else {
    // No lymphocyte gate stands in the way, so the monocytes rejoin the main group and are drawn
    // in the same call. Clearing the list keeps them from being proposed a second time.
    above_dump.insert(above_dump.end(), outside_lymphocytes.begin(), outside_lymphocytes.end());
    outside_lymphocytes.clear();
  }
  // One apply_model_gates call per group, as a call takes a single parent. Empty groups are
  // skipped, and a group that fails is noted without stopping the others.
  const std::pair<const std::vector<std::string>*, std::optional<std::string>> groups[] = {
      {&above_dump, current_parent_}, {&below_dump, parent_before_live_}, {&outside_lymphocytes, monocyte_parent}};
  for (const auto& [group, parent] : groups) {
    if (group->empty()) continue;
    Json names = Json::array();
    for (const std::string& n : *group) names.push_back(n);
    Json arguments{{"populations", std::move(names)}};
    if (parent) arguments["parent_gate_name"] = *parent;
    auto applied = run_plan_tool_call("apply_model_gates", arguments, calls_);
    if (applied.failed) {
      not_gated_.push_back(fmt::format("No GX-4 gates: {}", first_line(applied.text)));
      continue;
    }
    proposed_lines_.push_back(std::move(applied.text));
    const auto prediction = cached_model_prediction(path_);
    std::vector<std::string> recorded(*group);
    recorded.emplace_back("CD3");
    for (const std::string& p : recorded) {
      if (auto label = model_gate_label(prediction, p)) gates_by_population_.emplace_back(p, std::move(*label));
    }
    for (const std::string& p : *group) add_done(p);
  }
}

// Cuts CD3 from the data unless GX-4 supplies it, then CD4 and CD8 inside that gate. If no CD3
// gate comes about, the CD4 and CD8 step is dropped, since those markers alone do not define T
// cells.
void Plan::t_cell_stages() {
  if (!t_cells_by_data_) return;
  std::optional<std::string> cd3_gate;
  if (cd3_from_data_) {
    const bool side_scatter = proposers::find_scatter_channel(channels_, "FSC") &&
                              proposers::find_scatter_channel(channels_, "SSC");
    Json arguments{{"marker", "CD3"}};
    if (side_scatter) arguments["y_marker"] = "SSC";
    const auto parent = current_parent_;
    auto step = propose_named_cuts(arguments, parent, Wanted{{"CD3+", "CD3+ T cells"}}, check_cut_confidence, calls_);
    if (auto* gates = std::get_if<StepGates>(&step)) {
      proposed_lines_.push_back(fmt::format("CD3+ T cells{} — DATA-DRIVEN (not GX-4){}: {}", under(parent),
                                            side_scatter ? "" : ", on CD3 alone: this file has no side scatter",
                                            gates->summary));
      add_done("CD3");
      if (!gates->names.empty()) {
        gates_by_population_.emplace_back("CD3", gates->names.front());
        cd3_gate = gates->names.front();
      }
    } else {
      not_gated_.push_back(fmt::format("No CD3 gate: {}", first_line(std::get<std::string>(step))));
    }
  } else {
    cd3_gate = model_cd3_gate_;
  }
  const bool cd4_channel = panel_has_marker_channel(channels_, "CD4");
  const bool cd8_channel = panel_has_marker_channel(channels_, "CD8");
  const bool cd4 = listed(t_targets_from_data_, "CD4-T") && cd4_channel;
  const bool cd8 = listed(t_targets_from_data_, "CD8-T") && cd8_channel;
  if (!cd3_gate || (!cd4 && !cd8)) return;
  // The split depends on the channels, not on the targets. If CD4-T alone is wanted but both
  // channels exist, the cut is made on both and "CD4+CD8-" is kept, which leaves out
  // double-positive cells. With a CD4 channel alone the label is "CD4+".
  const bool split = cd4_channel && cd8_channel;
  Json arguments = split ? Json{{"marker", "CD4"}, {"y_marker", "CD8"}} : Json{{"marker", cd4 ? "CD4" : "CD8"}};
  Wanted wanted;
  if (cd4) wanted.emplace_back(split ? "CD4+CD8-" : "CD4+", "CD4+ T cells");
  if (cd8) wanted.emplace_back(split ? "CD4-CD8+" : "CD8+", "CD8+ T cells");
  auto step = propose_named_cuts(arguments, cd3_gate, wanted, check_cut_confidence, calls_);
  if (auto* gates = std::get_if<StepGates>(&step)) {
    proposed_lines_.push_back(fmt::format("{} (under {}) — DATA-DRIVEN (not GX-4): {}",
                                          fmt::join(gates->names, " and "), plain(*cd3_gate), gates->summary));
    // Recording the gate under its population's name lets subset_parent() find it, so memory
    // subsets of CD4-T are split inside 'CD4+ T cells'.
    if (cd4) {
      add_done("CD4-T");
      gates_by_population_.emplace_back("CD4-T", "CD4+ T cells");
    }
    if (cd8) {
      add_done("CD8-T");
      gates_by_population_.emplace_back("CD8-T", "CD8+ T cells");
      not_gated_.push_back(fmt::format(
          "Review the CD8 boundary of 'CD8+ T cells': CD3-dim CD8+ cells (often NK-like) sit just above the {} CD3 cut "
          "and are the usual false positives there.",
          cd3_from_data_ ? "data-driven" : "GX-4"));
    }
  } else {
    not_gated_.push_back(fmt::format("No CD4/CD8 gates: {}", first_line(std::get<std::string>(step))));
  }
}

// Searched from the end, because the stages propose their quality-control gates parents first and
// the last one is therefore the deepest. Other actions, marker gates and gates without a name are
// passed over.
std::optional<std::string> Plan::latest_pending_qc_gate() const {
  for (auto it = calls_.actions.rbegin(); it != calls_.actions.rend(); ++it) {
    const auto* create = std::get_if<CreateGateAction>(&*it);
    if (!create ||
        proposers::qc_kind_of_args(to_json(create->definition), channels_) != proposers::GateRole::QualityControl) {
      continue;
    }
    if (create->definition.name) return *create->definition.name;
  }
  return std::nullopt;
}

// A subset without a named parent goes under the deepest quality-control gate, a pending one
// before an existing one. With a named parent, this plan's own gates are tried first and then the
// workspace gates by what their names claim. An empty result makes subset_stage report that there
// is nothing to split.
std::optional<std::string> Plan::subset_parent(const PlanSubset& subset) const {
  if (!subset.parent) {
    if (auto pending = latest_pending_qc_gate()) return pending;
    return deepest_qc_gate_;
  }
  for (const auto& [population, gate] : gates_by_population_) {
    if (population == *subset.parent) return gate;
  }
  const auto& gates = run_.workspace.gates;
  // A name that claims both CD4 and CD8 fits none of the parents. "CD4+ T cells" fits CD4-T but
  // not a general T-cell parent, although it contains "t cell", because that parent must claim
  // neither CD4 nor CD8.
  const auto fits = [&](const std::string& name) {
    const bool cd4 = name_claims_positive(name, "CD4"), cd8 = name_claims_positive(name, "CD8");
    if (*subset.parent == "CD4-T") return cd4 && !cd8;
    if (*subset.parent == "CD8-T") return cd8 && !cd4;
    const bool t_cell = name_claims_positive(name, "CD3") ||
                        unicode::to_lower(name).find("t cell") != std::string::npos;
    return t_cell && !cd4 && !cd8;
  };
  for (const GateContextEntry& g : gates) {
    // The parent is handed on by name, so a name that two gates share would be ambiguous and is
    // passed over.
    const bool unique = std::ranges::count_if(gates, [&](const GateContextEntry& o) { return o.name == g.name; }) == 1;
    if (unique && fits(g.name)) return g.name;
  }
  return std::nullopt;
}

// The marker as the channel itself writes it. If no channel is found, or the channel does not give
// a single marker, the requested spelling is used.
std::string Plan::display_name(std::string_view marker) const {
  if (auto index = marker_channel_index(channels_, marker)) {
    if (auto single = proposers::single_marker_of_channel(channels_[*index])) return *single;
  }
  return std::string(marker);
}

// Works in the order parent, markers, checks, proposal; each failed check leaves one line in
// not_gated_ and returns before any tool is called. Markers named by the user take precedence over
// the defaults for memory subsets and Tregs.
void Plan::subset_stage(const PlanSubset& subset) {
  const auto [noun, key] = kind_text(subset.kind);
  const auto parent = subset_parent(subset);
  if (!parent) {
    not_gated_.push_back(fmt::format("No {}: there is no {} gate to split (it could not be gated on this file).", noun,
                                     subset.parent ? *subset.parent : "parent"));
    return;
  }
  std::string x, y;
  if (subset.pair) {
    x = subset.pair->first;
    y = subset.pair->second;
  } else if (subset.kind == PlanSubsetKind::Memory) {
    for (std::string_view m : {"CCR7", "CD27", "CD62L"}) {
      if (marker_channel_index(channels_, m)) {
        x = m;
        break;
      }
    }
    if (x.empty()) {
      not_gated_.push_back(fmt::format(
          "No {}: this file has none of CCR7, CD27 or CD62L, so naive and memory cells cannot be told apart on it.",
          noun));
      return;
    }
    // CD45RO is used when it is present and CD45RA is not. If both are missing, y stays CD45RA, so
    // that the channel check below can name it in its message.
    y = marker_channel_index(channels_, "CD45RA") || !marker_channel_index(channels_, "CD45RO") ? "CD45RA" : "CD45RO";
  } else if (subset.kind == PlanSubsetKind::Tregs) {
    x = "CD25";
    y = "CD127";
  } else {
    not_gated_.push_back(fmt::format("No {}: name the two markers to split on.", noun));
    return;
  }
  for (const std::string* m : {&x, &y}) {
    if (!marker_channel_index(channels_, *m)) {
      not_gated_.push_back(
          fmt::format("No {}: this file has no separate channel for {}, so it cannot be split on it.", noun, *m));
      return;
    }
  }
  // The pair may come from the user and be any two markers. subset_quadrants relies on one marker
  // of each type, in either order, so this has to be checked before it is called.
  if (subset.kind == PlanSubsetKind::Memory &&
      !((is_ccr7_type(x) && is_cd45_type(y)) || (is_cd45_type(x) && is_ccr7_type(y)))) {
    not_gated_.push_back(
        fmt::format("No {}: memory subsets are split on CCR7 (or CD27, CD62L) against CD45RA or CD45RO, not {} and {}",
                    noun, x, y));
    return;
  }
  if (subset.kind == PlanSubsetKind::Tregs && !(is_treg_marker(x) && is_treg_marker(y))) {
    not_gated_.push_back(
        fmt::format("No {}: Tregs are split on two of CD25, CD127 and FOXP3, not {} and {}", noun, x, y));
    return;
  }
  // Display names go into labels and text. The decisions on sides and caveats use x and y
  // themselves, because a differently spelled display name would not match the fixed marker names.
  const std::string x_display = display_name(x), y_display = display_name(y);
  const auto quadrants = subset_quadrants(subset.kind, x, y, x_display, y_display, subset.parent);
  Wanted wanted;
  for (const Quadrant& q : quadrants) wanted.emplace_back(quadrant_label(x_display, y_display, q), q.name);

  std::string caveat;
  if (subset.kind == PlanSubsetKind::Tregs && x != "FOXP3" && y != "FOXP3") {
    caveat = " FOXP3 is the reference where it is measured.";
  } else if (subset.kind == PlanSubsetKind::Memory && (x == "CD27" || y == "CD27")) {
    caveat =
        " CD27 stands in for CCR7 here: it is lost later in differentiation than CCR7, so some CD27+ memory cells are "
        "transitional effector memory rather than central memory.";
  } else if (subset.kind == PlanSubsetKind::Memory && (x == "CD62L" || y == "CD62L")) {
    caveat =
        " CD62L stands in for CCR7 here: it is shed on activation and during sample handling, so it can under-call "
        "central memory and naive cells.";
  }
  std::string convention;
  // A plain split names its gates by their labels, such as "CD4+CD8-", so a convention would say
  // the same thing twice. The named subsets need it to tie a name to its sides.
  if (subset.kind != PlanSubsetKind::Split) {
    std::vector<std::string> parts;
    for (const auto& [label, name] : wanted) parts.push_back(fmt::format("{} = {}", name, label));
    convention = fmt::format(" Convention, by marker (whichever axis it is on): {}.", fmt::join(parts, ", "));
  }
  const std::string parent_name = plain(*parent);
  const ProposalCheck check = [this, parent_name, noun](const Json& gate) {
    return check_axis_cuts(channels_, parent_name, noun, gate);
  };
  // The tool gets the parent's raw name, which has to match the gate; the cleaned parent_name is
  // for messages. The check runs on the proposed gate and compares the cuts on both axes for this
  // parent.
  auto step = propose_named_cuts(Json{{"marker", x}, {"y_marker", y}}, parent, wanted, check, calls_);
  if (auto* gates = std::get_if<StepGates>(&step)) {
    proposed_lines_.push_back(fmt::format(
        "{} (under {}) — DATA-DRIVEN quadrants on {} x {}, both cuts measured inside '{}' (not GX-4):{}{} {}",
        fmt::join(gates->names, ", "), parent_name, x_display, y_display, parent_name, convention, caveat,
        gates->summary));
    add_done(key);
  } else {
    not_gated_.push_back(
        fmt::format("No {} under '{}': {}", noun, parent_name, first_line(std::get<std::string>(step))));
  }
}

GatingPlanOutcome Plan::report() {
  if (has_method_) {
    not_gated_.push_back(fmt::format(
        "The user described their own method ({}): Morvantix proposed only the quality-control steps they named and "
        "chose NO axes, parents or cuts for the rest. Do the rest with the tools exactly as the user described (their "
        "axes and parents in find_threshold, their numbers, their existing gates).",
        fmt::join(method_notes_, ", ")));
  }
  // The steps asked for, spelled like the keys in done_. Populations count when the file had no
  // marker gate at the start. A step that was asked for and failed is in this list but not in
  // done_, which makes fully false.
  std::vector<std::string> keys;
  if (request_.singlets) keys.emplace_back("singlets");
  if (request_.scatter) keys.emplace_back("scatter");
  if (request_.live) keys.emplace_back("live");
  if (no_marker_gate_) keys.insert(keys.end(), request_.populations.begin(), request_.populations.end());
  for (const PlanSubset& s : request_.subsets) keys.emplace_back(kind_text(s.kind).key);
  const auto is_done = [&](const std::string& key) {
    // CD4+ and CD8+ T cells are themselves T cells, so either of them also satisfies a request for
    // CD3.
    return listed(done_, key) || (key == "CD3" && (listed(done_, "CD4-T") || listed(done_, "CD8-T")));
  };
  const bool fully = !has_method_ && missing_markers_.empty() && request_.markers.empty() &&
                     std::ranges::all_of(keys, is_done);

  // Counts gates, not report lines: four memory quadrants are four actions but one entry in
  // proposed_lines_. It has to be read before calls_ is moved from at the end.
  const std::uint64_t pending = calls_.actions.size();
  std::string text = "\n\n## Gating plan for this request\n";
  if (pending > 0) {
    text += fmt::format(
        "Morvantix has ALREADY computed and proposed these {} gate(s) from the data, PENDING the analyst's approval, "
        "parents first:\n",
        pending);
    for (std::size_t i = 0; i < proposed_lines_.size(); ++i) {
      text += fmt::format("{}. {}\n", i + 1, unicode::trim(proposed_lines_[i]));
    }
  } else {
    text += "Morvantix checked this request against the file and proposed NO gates.\n";
  }
  for (const std::string& item : not_gated_) text += fmt::format("- {}\n", item);
  if (!request_.markers.empty()) {
    std::vector<std::string> markers;
    for (const std::string& m : request_.markers) markers.push_back(plain(m));
    text += fmt::format(
        "Not covered by this plan: {}. If the user asked for these, gate them with the tools (find_threshold on the "
        "marker inside the right parent, then create_gate with from_proposal), or say they cannot be gated here.\n",
        fmt::join(markers, ", "));
  }
  if (pending > 0) {
    text +=
        "Your reply: describe this hierarchy in a few plain sentences -- which populations, in what order, gated on "
        "which markers -- and state any caveat. Do not write counts or percentages: Morvantix computes and shows each "
        "population's figures once the steps are approved, and a number retyped in prose can end up under the wrong "
        "population. ";
    // The stages write "DATA-DRIVEN" into their lines, and this search relies on that exact
    // spelling. If the wording changes there, the instruction here is silently lost.
    if (std::ranges::any_of(proposed_lines_,
                            [](const std::string& l) { return l.find("DATA-DRIVEN") != std::string::npos; })) {
      text +=
          "Say plainly that the gates marked DATA-DRIVEN were cut by Morvantix from this file's density (with the "
          "confidence given), not by GX-4, and are provisional until the analyst reviews them against a control. ";
    }
    text += fully ? "Everything requested was proposed: do not list other populations. "
                  : "Say plainly what could NOT be gated and why (the items marked - above), and nothing else. ";
    text +=
        has_method_
            ? "Ask the analyst to review and approve these steps. Do NOT re-propose them; carry out the rest of the "
              "user's method with the tools."
            : "Ask the analyst to review and approve the steps. (For you, not for the reply: Do NOT call "
              "create_gate, apply_model_gates or the propose tools for these steps: they are already proposed. "
              "Call tools only for something the user asked for that is listed as not covered.)";
  } else {
    text +=
        "Your reply: tell the user plainly what was found above (which markers are missing, or why GX-4 declined) and "
        "what can still be done. Do not invent gates or numbers.";
  }
  return {std::move(calls_.executions), std::move(calls_.actions), std::move(text)};
}

}  // namespace

// An empty result means that this turn has no gating plan. The tests on tools, file and message
// come before the dataset is loaded, so an ordinary turn does not pay for the load.
std::optional<GatingPlanOutcome> run_gating_plan(const PlanRun& run) {
  if (std::ranges::none_of(run.tools, [](const ToolDefinition& t) { return t.name == "create_gate"; })) {
    return std::nullopt;
  }
  if (!run.workspace.active_file_path) return std::nullopt;
  // Searched backwards, so the newest user message counts even when assistant or tool messages
  // follow it.
  const auto last_user = std::ranges::find_if(run.messages.rbegin(), run.messages.rend(),
                                              [](const ChatMessage& m) { return m.role == ChatRole::User; });
  if (last_user == run.messages.rend()) return std::nullopt;
  const std::string& message = last_user->content;
  if (!is_plan_turn(run.turn_mode, run.intent_source, message)) return std::nullopt;
  auto request = parse_plan_request(message);
  if (!request) return std::nullopt;
  const std::string path = *run.workspace.active_file_path;
  const auto info = load_dataset_blocking(path);
  if (!info) return std::nullopt;

  Plan plan(run, path, message, std::move(*request), channel_marker_labels(info->parameters, run.workspace));
  // Must come before consult_model(), so that no GX-4 run is spent on a plan that is then dropped.
  if (!plan.prepare()) return std::nullopt;
  plan.consult_model();
  plan.decide_sources();
  plan.run_stages();
  return plan.report();
}

}  // namespace morvantix::ai::gating_plan
