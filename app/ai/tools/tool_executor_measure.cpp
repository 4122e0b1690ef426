// The tools that measure the active file's events: one-parameter distributions, the geometry of
// two parameters, a hypothesis test across gated populations, clusters found by automatic gating,
// and the marker profiles of populations to be named.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "app/ai/proposers/bivariate.hpp"
#include "app/ai/tools/tool_arms.hpp"
#include "app/analysis/auto_gate.hpp"
#include "app/analysis/statistical_tests.hpp"
#include "core/analysis/order_statistics.hpp"
#include "core/common/number_text.hpp"
#include "core/common/quantiles.hpp"

namespace morvantix::ai {

namespace {

using json::Json;
using numbers::format_fixed;

// Min, the five quantiles, max, mean and the share below zero of a column's finite values, with
// the ranks a full ascending sort would give.
struct ColumnSummary {
  std::size_t n = 0;  // finite values
  double min = 0, p5 = 0, p25 = 0, median = 0, p75 = 0, p95 = 0, max = 0;
  double mean = 0;
  // Percentage of the finite values strictly below zero; zero itself does not count as negative.
  double negative_percent = 0;
};

// One pass counts the finite values, their sum and the negatives; a second step picks only the
// ranks needed instead of sorting the column. The ranks are counted among the finite values while
// the selector receives the whole column, so it has to leave out the non-finite ones as this loop
// does. A column with no finite value gives nullopt.
std::optional<ColumnSummary> summarize_column(std::span<const double> values) {
  ColumnSummary s;
  double sum = 0;
  std::size_t negatives = 0;
  for (const double v : values) {
    if (!std::isfinite(v)) continue;
    ++s.n;
    sum += v;
    if (v < 0) ++negatives;
  }
  // Without this exit s.n - 1 would wrap around and the mean and the negative share would divide
  // by zero.
  if (s.n == 0) return std::nullopt;
  constexpr double kLevels[] = {0.05, 0.25, 0.5, 0.75, 0.95};
  // The slots of this list are read back by position: 0 is the minimum, 1 the maximum, then come a
  // lower and an upper rank for each level. Level k therefore sits at 2 + 2k and 3 + 2k; the
  // median, k = 2, is read from slots 6 and 7.
  std::vector<std::size_t> ranks{0, s.n - 1};
  std::vector<quantiles::RankPair> pairs;
  for (const double q : kLevels) {
    pairs.push_back(quantiles::rank_pair(s.n, quantiles::position(s.n, q)));
    ranks.push_back(pairs.back().lo);
    ranks.push_back(pairs.back().hi);
  }
  std::vector<double> at(ranks.size());
  analysis::RankSelector selector(values);
  selector.values_at(ranks, at);
  s.min = at[0];
  s.max = at[1];
  // The order here must match kLevels, since the two are tied together only by position. A level
  // added to one has to be added to the other at the same place.
  double* out[] = {&s.p5, &s.p25, &s.median, &s.p75, &s.p95};
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    *out[k] = quantiles::interpolate_weighted(at[2 + 2 * k], at[3 + 2 * k], pairs[k].fraction);
  }
  s.mean = sum / static_cast<double>(s.n);
  s.negative_percent = static_cast<double>(negatives) / static_cast<double>(s.n) * 100.0;
  return s;
}

// This is a block of the answer rather than an error result, so one bad index does not cost the
// model the summaries of the good ones. A count of 0 prints "0-0" to keep the subtraction from
// wrapping.
std::string out_of_range_line(std::uint64_t index, std::uint64_t count) {
  return fmt::format("[{}]: Error - Parameter index {} out of range (this file has {} parameters, 0-{})", index, index,
                     count, count == 0 ? 0 : count - 1);
}

// The event count and all figures cover the finite values only; the number of values left out is
// added as a last line when there are any. A column without a finite value is answered with "No
// data", before any figure is derived.
std::string distribution_block(std::uint64_t index, std::string_view name, std::span<const double> values) {
  const auto s = summarize_column(values);
  if (!s) return fmt::format("[{}] {}: No data", index, name);
  const double iqr = s->p75 - s->p25;
  const double range = s->max - s->min;
  // The spread is the part of the full range that the middle half of the events takes up. With P25
  // 100, P75 300, Min 0 and Max 1000 it is 200 / 1000 = 0.20; a small figure means a few distant
  // events stretch the range. A constant column has range 0 and is given 1.0 instead of a division
  // by zero.
  const double spread = range > 0 ? iqr / range : 1.0;
  std::string hint;
  // Negatives are tested first because a log scale cannot show them. With 2% negatives and a range
  // of 50000 the hint is logicle; with 0.5% negatives and the same range it is log. Both bounds
  // are strict, so exactly 1.0% goes on to the range test.
  if (s->negative_percent > 1.0) {
    hint = " (consider logicle transform)";
  } else if (range > 1000) {
    hint = " (consider log transform)";
  }
  const std::size_t excluded = values.size() - s->n;
  return fmt::format(
      "[{}] {} ({} events):\n    Min: {}  P5: {}  P25: {}  Median: {}  P75: {}  P95: {}  Max: {}\n    Mean: {}  "
      "IQR: {}  Range: {}  Spread: {}\n    Negative: {}%{}{}",
      index, name, s->n, format_fixed(s->min, 1), format_fixed(s->p5, 1), format_fixed(s->p25, 1),
      format_fixed(s->median, 1), format_fixed(s->p75, 1), format_fixed(s->p95, 1), format_fixed(s->max, 1),
      format_fixed(s->mean, 1), format_fixed(iqr, 1), format_fixed(range, 1), format_fixed(spread, 2),
      format_fixed(s->negative_percent, 1), hint,
      excluded ? fmt::format("\n    Excluded: {} non-finite values", excluded) : std::string());
}

}  // namespace

// Entries of the wrong kind are passed over instead of failing the call, and a value that is no
// array gives an empty list. Duplicates are kept; markers_not_measured_alone removes them later.
std::vector<std::string> population_marker_names(const Json& populations) {
  std::vector<std::string> names;
  if (!populations.is_array()) return names;
  for (const Json& population : populations) {
    if (!population.is_object()) continue;
    for (const char* key : {"positive_markers", "negative_markers"}) {
      const auto it = population.find(key);
      if (it == population.end() || !it->is_array()) continue;
      for (const Json& marker : *it) {
        if (marker.is_string()) names.push_back(marker.get<std::string>());
      }
    }
  }
  return names;
}

// Each marker claimed in the text is tried against the channels one by one until one is fully
// accounted for by that marker alone. A marker found only on a channel shared with others
// therefore still counts as missing.
std::vector<std::string> markers_not_measured_alone(std::string_view text,
                                                    std::span<const gate_validation::PanelChannel> channels) {
  const auto panel = gate_validation::panel_marker_sets(channels);
  std::vector<std::string> missing;
  // A panel without any marker label tells nothing about what is measured. Without this exit every
  // claimed marker would be reported as missing.
  if (panel.all.empty()) return missing;
  for (const auto& claim : gate_validation::claims_for_name(panel, text)) {
    bool alone = false;
    for (std::size_t c = 0; c < panel.per_channel.size() && !alone; ++c) {
      alone = gate_validation::combined_channel_fully_claimed(panel.per_channel, c, claim.marker, nullptr);
    }
    // The search through the short result list keeps each marker once while preserving the order
    // of the claims.
    if (!alone && std::ranges::find(missing, claim.marker) == missing.end()) missing.push_back(claim.marker);
  }
  return missing;
}

// The result holds the markers that have no match in the panel. It is looser than
// markers_not_measured_alone: being carried by any channel is enough here, even one that the
// marker shares with others.
std::vector<std::string> collect_matching_markers(std::string_view message,
                                                  std::span<const gate_validation::PanelChannel> channels) {
  const auto panel = gate_validation::panel_marker_sets(channels);
  std::vector<std::string> missing;
  if (panel.all.empty()) return missing;
  // The panel's own markers are handed to the parser as well, and the claims are taken as
  // non-const so that a missing marker's text can be moved out rather than copied.
  for (auto& claim : gate_validation::parse_name_claims(message, &panel.all)) {
    if (!panel.all.contains(claim.marker) && std::ranges::find(missing, claim.marker) == missing.end()) {
      missing.push_back(std::move(claim.marker));
    }
  }
  return missing;
}

namespace {

// DBSCAN's fixed settings, on the command's min-max-scaled axes: half of either axis's range.
constexpr double kDbscanEps = 0.5;
// The density DBSCAN asks for: a point needs this many points within kDbscanEps to be the core of
// a cluster. Raising it turns sparse groups into noise, lowering it lets small clumps become
// clusters.
constexpr std::uint64_t kDbscanMinSamples = 15;

}  // namespace

namespace tool_arms {

// The arguments, the gate scope and the compensation are settled before the file is opened, so a
// bad call costs no event work. The wanted columns are then loaded in one job, and the answer is
// put together in the order the indices were asked for, repeats included.
ToolResult analyze_distributions(const ToolCall& call, const WorkspaceContext& context) {
  if (!context.active_file_path) return tool_error_result(kNoFileMessage);
  const Json* list = nullptr;
  if (call.arguments.is_object()) {
    const auto it = call.arguments.find("parameter_indices");
    if (it != call.arguments.end() && it->is_array()) list = &*it;
  }
  if (!list) return tool_error_result("parameter_indices is required");
  // Items that are not whole numbers of 0 or more are left out: [0, -1, "2", 3] leaves 0 and 3.
  // Only a list with nothing left is refused.
  std::vector<std::uint64_t> requested;
  for (const Json& element : *list) {
    // A whole number can be held as signed or unsigned, so both forms are read. The signed one is
    // tested before the cast, since -1 would otherwise turn into a huge index.
    if (element.is_number_unsigned()) {
      requested.push_back(element.get<std::uint64_t>());
    } else if (element.is_number_integer() && element.get<std::int64_t>() >= 0) {
      requested.push_back(static_cast<std::uint64_t>(element.get<std::int64_t>()));
    }
  }
  if (requested.empty())
    return tool_error_result("parameter_indices must list at least one non-negative parameter index");
  auto scope = resolve_gate_scope(call.arguments, context.gates);
  if (!scope) return tool_error_result(scope.error());
  auto compensation = check_compensation_context(context);
  if (!compensation) return tool_error_result(compensation.error());
  auto info = load_dataset_blocking(*context.active_file_path);
  if (!info) return tool_error_result(info.error());
  const std::uint64_t count = info->parameter_count;

  // Each valid index is loaded once, however often it is asked for.
  std::vector<std::size_t> distinct;
  // With 5 parameters, the request [3, 7, 3] loads column 3 alone. The answer still has three
  // blocks: the summary of 3, the out-of-range line for 7, and the summary of 3 again.
  for (const std::uint64_t index : requested) {
    if (index < count && std::ranges::find(distinct, index) == distinct.end()) {
      distinct.push_back(static_cast<std::size_t>(index));
    }
  }
  // This stays empty when no requested index is valid. The file's events are then never loaded,
  // the header has no event count, and each block is an out-of-range line.
  std::optional<EventColumns> columns;
  if (!distinct.empty()) {
    auto loaded = run_analysis_blocking(*context.active_file_path, distinct, scope->gate, *compensation);
    if (!loaded) return tool_error_result(loaded.error());
    columns = std::move(*loaded);
  }
  std::vector<std::string> blocks;
  std::string header = fmt::format("Population: {}\nValues: {}", scope->label, values_label(*compensation));
  if (columns) {
    header += fmt::format("\nEvents: {}", population_size_text(columns->columns.front().size(), columns->total_events,
                                                               scope->gate.has_value()));
  }
  blocks.push_back(std::move(header));
  for (const std::uint64_t index : requested) {
    // Asked again before each block, because summarizing a long list takes time. Once the caller
    // has gone the blocks gathered so far are dropped.
    if (tool_caller_gone()) return tool_error_result(kToolCallerGoneText);
    if (index >= count) {
      blocks.push_back(out_of_range_line(index, count));
      continue;
    }
    // The position in `distinct` is also the position of the loaded column, because the job was
    // given that list. The search cannot fail: each requested index below count was entered there.
    const auto at = static_cast<std::size_t>(std::ranges::find(distinct, index) - distinct.begin());
    blocks.push_back(distribution_block(index, model_text(columns->names[at]), columns->columns[at]));
  }
  ToolResult result;
  result.content = fmt::format("{}", fmt::join(blocks, "\n\n"));
  return result;
}

// Both columns are loaded in a single job under the same gate and compensation, so xs[i] and ys[i]
// belong to the same event, which a two-dimensional summary depends on.
ToolResult analyze_bivariate_distribution(const ToolCall& call, const WorkspaceContext& context) {
  if (!context.active_file_path) return tool_error_result(kNoFileMessage);
  const auto x = index_argument(call.arguments, "x_parameter_index");
  const auto y = index_argument(call.arguments, "y_parameter_index");
  // The test is on whether an index was given, not on its value, so index 0 is accepted. The keys
  // are checked in order, and the message names the first one that fails.
  for (const auto& [value, key] : {std::pair{x, "x_parameter_index"}, std::pair{y, "y_parameter_index"}}) {
    if (!value) {
      return tool_error_result(
          fmt::format("{} is required and must be a non-negative integer parameter index from list_parameters", key));
    }
  }
  if (*x == *y) {
    return tool_error_result(
        "x_parameter_index and y_parameter_index are the same parameter; a 2-D summary needs two different "
        "parameters (use analyze_distributions for one)");
  }
  auto scope = resolve_gate_scope(call.arguments, context.gates);
  if (!scope) return tool_error_result(scope.error());
  auto compensation = check_compensation_context(context);
  if (!compensation) return tool_error_result(compensation.error());
  auto columns = run_analysis_blocking(*context.active_file_path,
                                       {static_cast<std::size_t>(*x), static_cast<std::size_t>(*y)}, scope->gate,
                                       *compensation);
  if (!columns) return tool_error_result(columns.error());
  // The columns come back in the order they were requested: 0 is x and 1 is y.
  const auto& xs = columns->columns.at(0);
  const auto& ys = columns->columns.at(1);
  auto summary = summarize_bivariate(xs, ys);
  // When the events do not allow a summary, the refusal adds the population and its size, so the
  // model can tell a gate with too few events from a wrong parameter.
  if (!summary) {
    return tool_error_result(fmt::format("{} (population: {}, {} events)", summary.error(), scope->label, xs.size()));
  }
  ToolResult result;
  result.content = fmt::format("Bivariate summary: X=[{}] {}, Y=[{}] {}\nPopulation: {}\nValues: {}\nEvents: {}\n{}",
                               *x, model_text(columns->names[0]), *y, model_text(columns->names[1]), scope->label,
                               values_label(*compensation),
                               population_size_text(xs.size(), columns->total_events, scope->gate.has_value()),
                               bivariate_summary_text(*summary));
  return result;
}

// Each gate becomes one group with its own population, and all groups share the file, the
// parameter and the compensation, so only the gating differs between them. The test type is not
// examined here; app::run_statistical_test decides whether it knows it.
ToolResult run_statistical_test(const ToolCall& call, const WorkspaceContext& context) {
  if (!context.active_file_path) return tool_error_result(kNoFileMessage);
  const std::string* test_type = text_argument(call.arguments, "test_type");
  if (!test_type) return tool_error_result("test_type is required");
  const auto index = index_argument(call.arguments, "parameter_index");
  if (!index) return tool_error_result("parameter_index is required");
  const Json* ids = nullptr;
  if (call.arguments.is_object()) {
    const auto it = call.arguments.find("gate_ids");
    if (it != call.arguments.end() && it->is_array()) ids = &*it;
  }
  if (!ids) return tool_error_result("gate_ids is required");
  // Items that are not text are dropped before counting, so ["g1", 5] leaves one id and is refused
  // as too few.
  std::vector<std::string> kept;
  for (const Json& id : *ids) {
    if (id.is_string()) kept.push_back(id.get<std::string>());
  }
  if (kept.size() < 2) return tool_error_result("At least 2 gate_ids are required for comparison");
  auto compensation = check_compensation_context(context);
  if (!compensation) return tool_error_result(compensation.error());

  std::vector<StatTestGroup> groups;
  groups.reserve(kept.size());
  // A gate that is unknown or has no population definition ends the call. Skipping it would
  // compare fewer groups than the model asked for and present the result as the full comparison.
  for (const std::string& id : kept) {
    const GateContextEntry* gate = find_gate(context.gates, id);
    if (!gate) return tool_error_result(gate_not_found(id));
    if (!gate->population_gate) {
      return tool_error_result(fmt::format(
          "Gate '{}' [{}] exists, but its population definition was not available to this tool, so it cannot be "
          "compared. Nothing was computed (not falling back to the whole file).",
          gate->name, gate->id));
    }
    StatTestGroup group;
    group.label = gate->name;
    group.file_path = *context.active_file_path;
    group.gate = RecordGate{*gate->population_gate};
    group.param_index = static_cast<std::size_t>(*index);
    // The outer value only says that the context was checked; the inner one is set when there is a
    // matrix to apply. Without it the spillover fields keep their initial state, and the label
    // printed with the summaries comes from the same value.
    if (*compensation) {
      group.spillover_channels = (*compensation)->channels;
      group.spillover_values = (*compensation)->values;
    }
    groups.push_back(std::move(group));
  }
  // The app:: prefix is needed: this function has the same name, and the unqualified call would
  // find it first. The job reads test_type and groups by reference, which holds because the call
  // waits for the job to end before either goes out of scope.
  auto tested = on_blocking_pool([&] { return app::run_statistical_test(*test_type, groups); });
  if (!tested) return tool_error_result(tested.error());
  const TestResult& t = *tested;
  std::vector<std::string> lines;
  lines.push_back(fmt::format("Statistical Test: {}", t.test_name));
  lines.push_back(fmt::format("Test statistic: {}", format_fixed(t.statistic, 4)));
  lines.push_back(fmt::format("p-value: {}", t.p_value_formatted));
  lines.push_back(fmt::format("Significance: {}", t.significance));
  lines.push_back(fmt::format("Significant: {}", t.significant ? "Yes" : "No"));
  // Two figures, as an F test has, are printed as whole numbers: "2, 57". A single one keeps a
  // decimal, because a test such as Welch's can give a fractional value like 17.4.
  if (t.degrees_of_freedom) {
    lines.push_back(t.denominator_degrees_of_freedom
                        ? fmt::format("Degrees of freedom: {}, {}", format_fixed(*t.degrees_of_freedom, 0),
                                      format_fixed(*t.denominator_degrees_of_freedom, 0))
                        : fmt::format("Degrees of freedom: {}", format_fixed(*t.degrees_of_freedom, 1)));
  }
  // Only tests that report a method get this line, and any value other than "exact" is worded as
  // the normal approximation. A new method in the analysis code needs its own wording here.
  if (t.method) {
    lines.push_back(fmt::format(
        "p-value method: {}", *t.method == "exact" ? "exact" : "normal approximation (continuity and tie corrected)"));
  }
  lines.emplace_back();
  lines.push_back(
      fmt::format("Group summaries (each gate within its ancestors; values {}):", values_label(*compensation)));
  // The summaries arrive as five parallel lists. Bounding the loop by the shortest keeps every
  // index valid even if one list has fewer entries.
  const std::size_t n = std::min({t.group_labels.size(), t.group_sizes.size(), t.group_means.size(),
                                  t.group_medians.size(), t.group_std_devs.size()});
  for (std::size_t g = 0; g < n; ++g) {
    lines.push_back(fmt::format("  {}: n={}, mean={}, median={}, sd={}", t.group_labels[g], t.group_sizes[g],
                                format_fixed(t.group_means[g], 2), format_fixed(t.group_medians[g], 2),
                                format_fixed(t.group_std_devs[g], 2)));
  }
  ToolResult result;
  result.content = fmt::format("{}", fmt::join(lines, "\n"));
  return result;
}

// The profiles repeat the markers stated in the call; no event is read to confirm them. What is
// checked is whether the active file's panel measures those markers, and the profiles are thrown
// away if one fails. No name is chosen and no action returned: the answer asks the model to
// propose the names.
ToolResult name_populations(const ToolCall& call, const WorkspaceContext& context) {
  const Json* populations = nullptr;
  if (call.arguments.is_object()) {
    const auto it = call.arguments.find("gates");
    if (it != call.arguments.end() && it->is_array()) populations = &*it;
  }
  if (!populations) return tool_error_result("gates array is required");

  // A missing key, a value that is no array or a population that is no object gives an empty list,
  // and the profile then simply lacks that line.
  auto strings_of = [](const Json& population, const char* key) {
    std::vector<std::string> out;
    if (!population.is_object()) return out;
    const auto it = population.find(key);
    if (it == population.end() || !it->is_array()) return out;
    for (const Json& v : *it) {
      if (v.is_string()) out.push_back(v.get<std::string>());
    }
    return out;
  };
  auto text_or = [](const Json& population, const char* key, const char* fallback) {
    const std::string* text = text_argument(population, key);
    return text ? *text : std::string(fallback);
  };
  std::vector<std::string> profiles;
  profiles.reserve(populations->size());
  for (const Json& population : *populations) {
    if (tool_caller_gone()) return tool_error_result(kToolCallerGoneText);
    const std::string id = text_or(population, "gate_id", "unknown");
    const std::string name = text_or(population, "current_name", "unnamed");
    std::string counts;
    // The counts come from the workspace entry, not from the call. An id the workspace does not
    // know is not refused; its profile is written without counts.
    if (const GateContextEntry* gate = find_gate(context.gates, id)) {
      counts = fmt::format(" ({} events, {}%)", gate->event_count.value_or(0),
                           format_fixed(gate->percent_of_parent.value_or(0.0), 1));
    }
    const auto positive = strings_of(population, "positive_markers");
    const auto negative = strings_of(population, "negative_markers");
    profiles.push_back(
        fmt::format("Gate '{}' [{}]{}:\n{}{}", name, id, counts,
                    positive.empty() ? std::string() : fmt::format("  Positive: {}", fmt::join(positive, ", ")),
                    negative.empty() ? std::string() : fmt::format("  Negative: {}", fmt::join(negative, ", "))));
  }

  if (context.active_file_path) {
    if (auto info = load_dataset_blocking(*context.active_file_path)) {
      const auto channels = channel_marker_labels(info->parameters, context);
      const auto names = population_marker_names(*populations);
      // The names of all populations are joined into one text because the check reads claims from
      // text: markers CD3 and CD4 in one population and CD8 in another become "CD3 CD4 CD8". One
      // unmeasured marker therefore refuses the whole call, not just the population that lists it.
      const auto missing = markers_not_measured_alone(fmt::format("{}", fmt::join(names, " ")), channels);
      if (!missing.empty()) {
        return tool_error_result(fmt::format(
            "Not measured on its own in this file: {}. No population here can be named or described by these "
            "markers. Tell the user plainly that the file does not measure them, and name populations only after "
            "markers list_parameters shows on their own channel.",
            fmt::join(missing, ", ")));
      }
    }
  }
  ToolResult result;
  result.content = fmt::format(
      "Population marker profiles:\n{}\n\nBased on these marker expression patterns, suggest biologically meaningful "
      "names using standard immunology nomenclature (e.g., CD3+CD4+ T helper cells, CD3+CD8+ cytotoxic T cells, "
      "CD19+ B cells, CD3-CD56+ NK cells).",
      fmt::join(profiles, "\n"));
  return result;
}

// The clusters are only described: no gate is made and no action returned, and the model has to
// call create_gate for the ones it wants. The arguments are read first, the chosen method runs on
// the blocking pool, and the branches then meet in one list of clusters that is turned into text.
ToolResult run_auto_gate(const ToolCall& call, const WorkspaceContext& context) {
  if (!context.active_file_path) return tool_error_result(kNoFileMessage);
  const std::string* method = text_argument(call.arguments, "method");
  if (!method) return tool_error_result("method is required");
  const Json* list = nullptr;
  if (call.arguments.is_object()) {
    const auto it = call.arguments.find("parameter_indices");
    if (it != call.arguments.end() && it->is_array()) list = &*it;
  }
  if (!list) return tool_error_result("parameter_indices is required");
  // Order matters, as the first index becomes x and the second y: [4, 7] clusters parameter 4
  // against 7. The list must hold exactly two usable indices once other items are left out.
  std::vector<std::uint64_t> axes;
  for (const Json& element : *list) {
    if (element.is_number_unsigned()) {
      axes.push_back(element.get<std::uint64_t>());
    } else if (element.is_number_integer() && element.get<std::int64_t>() >= 0) {
      axes.push_back(static_cast<std::uint64_t>(element.get<std::int64_t>()));
    }
  }
  if (axes.size() != 2) return tool_error_result("parameter_indices must contain exactly 2 indices [x_param, y_param]");
  const std::string* prefix_text = text_argument(call.arguments, "gate_name_prefix");
  const std::string prefix = prefix_text ? *prefix_text : std::string("Cluster");
  auto compensation = check_compensation_context(context);
  if (!compensation) return tool_error_result(compensation.error());
  // This must stand before the branches below: they single out "dbscan" and "gmm" and treat
  // everything else as k-means, so an unknown name would otherwise be clustered without notice.
  if (*method != "gmm" && *method != "kmeans" && *method != "dbscan") {
    return tool_error_result(fmt::format("Unknown method: {}. Use kmeans, dbscan, or gmm.", *method));
  }
  // A count that is no whole number of 0 or more counts as 3; 0 is passed on. The fit holds any
  // count to the size of its sample.
  const std::uint64_t k = index_argument(call.arguments, "num_clusters").value_or(3);
  const std::string path = *context.active_file_path;
  const auto x = static_cast<std::size_t>(axes[0]);
  const auto y = static_cast<std::size_t>(axes[1]);
  // A reference into `compensation`, which lives until the function returns, so the pool's job can
  // read it while this thread waits.
  const std::optional<SpilloverInput>& spillover = *compensation;

  std::vector<AutoGate> clusters;
  std::string heading;
  // DBSCAN finds the number of clusters itself, so num_clusters plays no part here. It also leaves
  // events unassigned, which is why only this heading reports noise.
  if (*method == "dbscan") {
    auto found = on_blocking_pool(
        [&] { return app::auto_gate_dbscan(path, x, y, kDbscanEps, kDbscanMinSamples, kGateSampleLimit, spillover); });
    if (!found) return tool_error_result(found.error());
    heading = fmt::format("DBSCAN clustering found {} clusters on parameters [{}, {}] ({} noise events, {}% noise):",
                          found->n_clusters, x, y, found->noise_count, format_fixed(found->noise_percent, 1));
    clusters = std::move(found->gates);
  } else {
    const bool gmm = *method == "gmm";
    // Both methods give the same kind of result, so they share the error path and the cluster list
    // and differ only in the call and the heading.
    auto found = on_blocking_pool([&] {
      return gmm ? app::auto_gate_gmm(path, x, y, k, std::nullopt, spillover)
                 : app::auto_gate(path, x, y, k, kGateSampleLimit, spillover);
    });
    if (!found) return tool_error_result(found.error());
    heading = gmm ? fmt::format("GMM clustering found {} components on parameters [{}, {}]:", found->n_clusters, x, y)
                  : fmt::format("K-means clustering found {} clusters on parameters [{}, {}]:", found->n_clusters, x,
                                y);
    clusters = std::move(found->gates);
  }
  std::vector<std::string> pieces{std::move(heading)};
  // Clusters are numbered from 1 after the prefix, so the first one of a call without a prefix is
  // listed as "Cluster 1" followed by its label.
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    const AutoGate& c = clusters[i];
    if (*method == "gmm") {
      // The rotation is held in radians and printed in degrees, the factor being 180 / π: 0.5
      // becomes 28.6°. Only the GMM text gives a rotation.
      pieces.push_back(
          fmt::format("\n  {} {} {}:\n    Center: ({}, {})\n    Radius: ({}, {}), Rotation: {}°\n    Events: {} ({}%)",
                      prefix, i + 1, c.label, format_fixed(c.center_x, 1), format_fixed(c.center_y, 1),
                      format_fixed(c.radius_x, 1), format_fixed(c.radius_y, 1),
                      format_fixed(c.rotation * 57.29577951308232, 1), c.event_count, format_fixed(c.percent, 1)));
    } else {
      // The share comes before the count because the count covers only the events that were
      // clustered, and the wording keeps it from being read as the file's total.
      pieces.push_back(fmt::format(
          "\n  {} {} {}:\n    Center: ({}, {})\n    Radius: ({}, {})\n    Share of sample: {}% ({} of the events "
          "clustered)",
          prefix, i + 1, c.label, format_fixed(c.center_x, 1), format_fixed(c.center_y, 1), format_fixed(c.radius_x, 1),
          format_fixed(c.radius_y, 1), format_fixed(c.percent, 1), c.event_count));
    }
  }
  // The label comes from the same compensation value the clustering used, so the model knows in
  // which space the centers and radii may be passed on to create_gate.
  pieces.push_back(fmt::format("\nCoordinates are {} values, the same space as the plot and the gate counts.",
                               values_label(spillover)));
  pieces.emplace_back(
      "\nCounts above are within the clustered sample, not the file. The percentages are the useful figure: they are "
      "each cluster's share of the sample, which is drawn evenly across the whole file. Use create_gate with ellipse "
      "type to create gates for these clusters — a created gate is evaluated against every event and reports the "
      "real count.");
  ToolResult result;
  result.content = fmt::format("{}", fmt::join(pieces, "\n"));
  return result;
}

}  // namespace tool_arms

}  // namespace morvantix::ai
