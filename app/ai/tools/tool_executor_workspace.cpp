// The tools that read the workspace and the active file: parameters, metadata keywords, the gate
// hierarchy, the file's spillover matrix, the gating checklist, one parameter's statistics and a
// gate's counts.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <limits>

#include "app/ai/tools/tool_arms.hpp"
#include "app/data/matrix_result.hpp"
#include "core/common/number_text.hpp"
#include "core/common/quantiles.hpp"
#include "core/common/sort_values.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::tool_arms {

namespace {

using numbers::format_fixed;

// The last component of a path, or the whole path when it has none (a bare root, "..").
std::string display_file_name(std::string_view path) {
  std::string last;
  // A trailing separator yields an empty part, so the loop keeps the last part that is neither
  // empty nor ".": "data/run1/" gives "data", "run1" and "", and ends on "run1".
  for (const auto& part : std::filesystem::path(path)) {
    const std::string text = part.string();
    if (text.empty() || text == ".") continue;
    last = text;
  }
  const std::filesystem::path whole(path);
  // No usable file name is left when nothing was kept, when the path ends in "..", or when the
  // last part is the root itself. For "/" the one part equals the root directory, so the whole
  // path is shown.
  if (last.empty() || last == ".." || (whole.has_root_directory() && last == whole.root_directory().string())) {
    return model_text(path);
  }
  return model_text(last);
}

// The width is a minimum: "CD3" at width 8 gets five leading spaces, while a longer name is kept
// whole and pushes its row out of line.
std::string right_aligned(std::string_view text, std::size_t width) { return fmt::format("{:>{}}", text, width); }

}  // namespace

// Prints one line per parameter and sets the label in use against the label stored in the file, so
// that an analyst's alias is recognisable as one.
ToolResult list_parameters(const ToolCall&, const WorkspaceContext& context) {
  if (!context.active_file_path) return tool_error_result(kNoFileMessage);
  auto info = load_dataset_blocking(*context.active_file_path);
  if (!info) return tool_error_result(info.error());
  // The loop uses one index for both lists, so the labels must follow the order of
  // info->parameters and must not outnumber them.
  const auto channels = channel_marker_labels(info->parameters, context);
  std::vector<std::string> lines;
  lines.reserve(channels.size());
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const auto& parameter = info->parameters[i];
    // A missing long name becomes an empty string, which the branches below read as the file
    // having no label.
    const std::string file_label = parameter.long_name ? model_text(unicode::trim(*parameter.long_name))
                                                       : std::string();
    const auto& [name, label] = channels[i];
    // Equal labels, including two empty ones, mean there is no alias. With label "T cells" and
    // file label "CD3" the second branch prints both; without a file label the last branch prints
    // the alias alone.
    if (label == file_label) {
      lines.push_back(fmt::format("[{}] {} ({})", i, name, label));
    } else if (!file_label.empty()) {
      lines.push_back(fmt::format("[{}] {} ({}) [analyst alias; file label: {}]", i, name, label, file_label));
    } else {
      lines.push_back(fmt::format("[{}] {} ({}) [analyst alias]", i, name, label));
    }
  }
  ToolResult result;
  result.content = fmt::format("File: {} ({} events, {} parameters)\n\nParameters:\n{}{}",
                               display_file_name(info->path), info->total_events, info->parameter_count,
                               fmt::join(lines, "\n"), gate_validation::panel_marker_notes(channels));
  return result;
}

ToolResult get_sample_metadata(const ToolCall&, const WorkspaceContext& context) {
  static constexpr std::array<std::string_view, 15> kMetadataKeywords = {
      "$CYT", "$DATE", "$BTIM", "$ETIM", "$SRC", "$SYS", "$INST",    "$EXP",
      "$OP",  "$COM",  "$PROJ", "$SMNO", "$TOT", "$FIL", "$DATATYPE"};
  if (!context.active_file_path) return tool_error_result(kNoFileMessage);
  // The path is copied into the lambda, so the work on the pool holds no reference into the
  // context.
  auto keywords = on_blocking_pool([path = *context.active_file_path] { return get_fcs_keywords(path); });
  if (!keywords) return tool_error_result(keywords.error());
  std::vector<std::string> lines;
  for (const auto& [keyword, value] : *keywords) {
    const std::string upper = unicode::to_upper(keyword);
    // This is a substring match on the upper-cased keyword: "$cyt" is found, and "$COM" also
    // selects "$COMP". A keyword that contains several of the entries is still printed once.
    const bool selected = std::ranges::any_of(
        kMetadataKeywords, [&](std::string_view wanted) { return upper.find(wanted) != std::string::npos; });
    if (selected) lines.push_back(fmt::format("{}: {}", model_text(keyword), model_text(value)));
  }
  if (lines.empty()) lines.emplace_back("No standard metadata keywords found.");
  ToolResult result;
  // The total counts every keyword read from the file, not just the lines listed, so it stays
  // meaningful when the fallback line is printed.
  result.content = fmt::format("Sample metadata ({} total keywords):\n{}", keywords->size(), fmt::join(lines, "\n"));
  return result;
}

// Works from the context alone, so it needs no active file, and an empty hierarchy is a normal
// answer rather than an error.
ToolResult list_gates(const ToolCall&, const WorkspaceContext& context) {
  ToolResult result;
  if (context.gates.empty()) {
    result.content = "No gates defined yet. Use create_gate to add gates.";
    return result;
  }
  std::vector<std::string> lines;
  lines.reserve(context.gates.size());
  for (const GateContextEntry& gate : context.gates) {
    std::string maker;
    // The conversation flag wins over a recorded origin. A gate with neither keeps an empty maker,
    // and its line ends after the percentage.
    if (gate.this_conversation) {
      maker = ", made by: you, in this conversation";
    } else if (gate.origin) {
      maker = fmt::format(", made by: {}", *gate.origin);
    }
    // Absent optional fields get fallbacks: "?" for the axes, "(root)" for the parent, 0 events
    // and 0.0%. The percentage is printed as stored, without scaling, so 12.5 reads "12.5%".
    lines.push_back(fmt::format("- {} [{}] (type: {} on {}, parent: {}, events: {}, {}%{})", gate.name, gate.id,
                                gate.gate_type, gate.axes.value_or("?"), gate.parent_id.value_or("(root)"),
                                gate.event_count.value_or(0), format_fixed(gate.percent_of_parent.value_or(0.0), 1),
                                maker));
  }
  result.content = fmt::format("Gates ({}):\n{}", context.gates.size(), fmt::join(lines, "\n"));
  return result;
}

ToolResult get_compensation_matrix(const ToolCall&, const WorkspaceContext& context) {
  if (!context.active_file_path) return tool_error_result(kNoFileMessage);
  auto matrix = on_blocking_pool([path = *context.active_file_path] { return get_spillover_matrix(path); });
  if (!matrix) return tool_error_result(matrix.error());
  ToolResult result;
  // The result has two levels: the outer one failed above if the read went wrong, while an empty
  // inner one means the file was read and holds no matrix, which is not an error.
  if (!*matrix) {
    result.content = "No compensation/spillover matrix found in this FCS file.";
    return result;
  }
  const MatrixResult& m = **matrix;
  const auto n = static_cast<std::size_t>(m.size);
  std::vector<std::string> names;
  names.reserve(n);
  // Bounded by both the stated size and the channel list, so a short list gives fewer names and,
  // as the row loop runs over the names, fewer rows.
  for (std::size_t c = 0; c < n && c < m.channels.size(); ++c) names.push_back(model_text(m.channels[c]));
  std::vector<std::string> lines;
  lines.push_back(fmt::format("Compensation/Spillover Matrix ({}x{}, valid: {}):", n, n, m.is_valid));
  std::vector<std::string> header;
  header.reserve(names.size());
  for (const auto& name : names) header.push_back(right_aligned(name, 8));
  lines.push_back(fmt::format("  {} | {}", right_aligned("", 12), fmt::join(header, " ")));
  // The rule spans the 12-wide row label, the 3 characters of " | ", n cells of 8 and n - 1 spaces
  // between them, which is 9n + 14. For n = 3 that is 41 dashes. Changing a column width means
  // changing this sum.
  lines.push_back(fmt::format("  {}", std::string(9 * n + 14, '-')));
  for (std::size_t r = 0; r < names.size(); ++r) {
    std::vector<std::string> cells;
    cells.reserve(n);
    // The values are stored row by row: with n = 3, row 1 and column 2 is values[5]. The second
    // condition ends a row early if fewer than n * n values are present.
    for (std::size_t c = 0; c < n && r * n + c < m.values.size(); ++c) {
      cells.push_back(right_aligned(format_fixed(m.values[r * n + c], 4), 8));
    }
    lines.push_back(fmt::format("  {} | {}", right_aligned(names[r], 12), fmt::join(cells, " ")));
  }
  // The matrix is still printed when it is invalid. The leading newline adds to the one from the
  // join and leaves a blank line before the warning.
  if (!m.is_valid) lines.emplace_back("\nWarning: This matrix is not invertible and cannot be used for compensation.");
  result.content = fmt::format("{}", fmt::join(lines, "\n"));
  return result;
}

// Computes no strategy itself: it returns the file's parameters, the caller's hints and fixed
// guidance, from which the model works out the gating order.
ToolResult suggest_gating_strategy(const ToolCall& call, const WorkspaceContext& context) {
  if (!context.active_file_path) return tool_error_result(kNoFileMessage);
  auto info = load_dataset_blocking(*context.active_file_path);
  if (!info) return tool_error_result(info.error());
  std::vector<std::string> lines;
  lines.reserve(info->parameters.size());
  for (std::size_t i = 0; i < info->parameters.size(); ++i) {
    const auto& p = info->parameters[i];
    lines.push_back(fmt::format("[{}] {} ({})", i, model_text(p.short_name), model_text(p.long_name.value_or(""))));
  }
  // The three hints are optional; an absent one is printed as "unknown" instead of failing the
  // call.
  auto hint = [&](std::string_view key) {
    const std::string* text = text_argument(call.arguments, key);
    return text ? *text : std::string("unknown");
  };
  ToolResult result;
  // The whole text is one format string, so a literal brace added to it must be doubled, and the
  // four placeholders must keep the order of the arguments at the end.
  result.content = fmt::format(
      "Available parameters for strategy suggestion:\n"
      "{}\n"
      "\n"
      "Experiment: {}\n"
      "Sample: {}\n"
      "Species: {}\n"
      "\n"
      "First identify the assay from the user's request, the experiment context, the panel and the metadata. If it "
      "is unclear, say so and ask.\n"
      "For conventional immunophenotyping, the default order is:\n"
      "1. Compensation — verify or apply it FIRST. Every fluorescence gate is drawn on compensated data; compensation "
      "is never a later step in a gating hierarchy.\n"
      "2. Transforms — biexponential/asinh for fluorescence channels, linear for scatter.\n"
      "3. Hygiene gates — scatter debris exclusion, then singlets (FSC-A vs FSC-H), then viability if a dye is "
      "present in the panel.\n"
      "4. Lineage gates — most general population first, then progressively specific subsets.\n"
      "Other assays need their own workflow (e.g. cell cycle: singlets on the DNA-dye area vs height or width, then "
      "DNA content; apoptosis: annexin V vs a viability dye; proliferation: dye dilution in the parent population). "
      "Compensation still comes before any fluorescence gate, and is never proposed after a gate has been drawn.\n"
      "Positivity cutoffs come from controls (FMO, unstained, biological positive/negative) when they exist; "
      "single-stain controls set compensation, not positivity.",
      fmt::join(lines, "\n"), hint("experiment_type"), hint("sample_type"), hint("species"));
  return result;
}

// Arguments, gate scope and compensation are all checked before the analysis runs, so a bad call
// returns its error without reading event data.
ToolResult get_statistics(const ToolCall& call, const WorkspaceContext& context) {
  if (!context.active_file_path) return tool_error_result(kNoFileMessage);
  // The test is for presence, not for a non-zero value, so parameter 0 is accepted.
  const auto index = index_argument(call.arguments, "parameter_index");
  if (!index) return tool_error_result("parameter_index is required");
  auto scope = resolve_gate_scope(call.arguments, context.gates);
  if (!scope) return tool_error_result(scope.error());
  auto compensation = check_compensation_context(context);
  if (!compensation) return tool_error_result(compensation.error());
  // Exactly one column is requested, which is why its values and its name are both taken from
  // position 0 below.
  auto columns = run_analysis_blocking(*context.active_file_path, {static_cast<std::size_t>(*index)}, scope->gate,
                                       *compensation);
  if (!columns) return tool_error_result(columns.error());
  const std::vector<double>& values = columns->columns.at(0);
  const std::size_t n = values.size();

  std::vector<double> finite;
  finite.reserve(n);
  double sum = 0;
  for (const double v : values) {
    // A single NaN or infinity would spoil the sum and everything derived from it, so only finite
    // values are kept.
    if (!std::isfinite(v)) continue;
    finite.push_back(v);
    sum += v;
  }
  const std::size_t m = finite.size();
  // Built before the empty check because both answers begin with it. Its event count uses n, which
  // still includes the non-finite values.
  const std::string heading = fmt::format(
      "Statistics for parameter [{}] ({}):\n  Population: {}\n  Values: {}\n  Events: {}", *index,
      model_text(columns->names.at(0)), scope->label, values_label(*compensation),
      population_size_text(n, columns->total_events, scope->gate.has_value()));
  ToolResult result;
  // Without this return the mean would divide by zero and front() and back() would be called on an
  // empty vector.
  if (m == 0) {
    result.content = fmt::format("{}\n  No finite values in this population, so no statistics.", heading);
    return result;
  }
  const double mean = sum / static_cast<double>(m);
  double squares = 0;
  for (const double v : finite) squares += (v - mean) * (v - mean);
  // Divides by m, not m - 1, giving the population deviation. For 2, 4 and 6 the mean is 4, the
  // squares add up to 8, and sqrt(8 / 3) is about 1.63, a CV of 40.8%.
  const double sd = std::sqrt(squares / static_cast<double>(m));
  // Sorting must come before the median and before front() and back() are read as minimum and
  // maximum.
  sort_nan_last(finite);
  const double median = quantiles::interpolated_weighted(finite, 0.5);
  // A mean within epsilon of zero would make the ratio meaningless. The mean keeps its sign in the
  // division, so a mean of -50 with a deviation of 25 gives -50.0%.
  const std::string cv = std::fabs(mean) > std::numeric_limits<double>::epsilon()
                             ? fmt::format("{}%", format_fixed(sd / mean * 100.0, 1))
                             : std::string("undefined (mean is 0)");
  result.content = fmt::format("{}\n  Mean: {}\n  Median: {}\n  Std Dev: {}\n  CV: {}\n  Min: {}\n  Max: {}", heading,
                               format_fixed(mean, 2), format_fixed(median, 2), format_fixed(sd, 2), cv,
                               format_fixed(finite.front(), 2), format_fixed(finite.back(), 2));
  if (m < n) result.content += fmt::format("\n  Excluded: {} non-finite values (not part of the statistics)", n - m);
  return result;
}

// Measures nothing: it reports the count and percentage already held in the context's gate entry,
// with the same zero fallbacks as list_gates.
ToolResult evaluate_gate(const ToolCall& call, const WorkspaceContext& context) {
  const std::string* id = text_argument(call.arguments, "gate_id");
  if (!id) return tool_error_result("gate_id is required");
  const GateContextEntry* gate = find_gate(context.gates, *id);
  if (!gate) return tool_error_result(gate_not_found(*id));
  ToolResult result;
  result.content = fmt::format("Gate '{}' ({}):\n  Events: {}\n  % of parent: {}%", gate->name, gate->gate_type,
                               gate->event_count.value_or(0), format_fixed(gate->percent_of_parent.value_or(0.0), 1));
  return result;
}

}  // namespace morvantix::ai::tool_arms
