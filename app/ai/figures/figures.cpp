/*
 * Runs the Copilot's two figure tools and words each outcome as one text with an error flag.
 * run_figure_tool is the entry: it holds the call against the tool's schema, then passes it to
 * build_figure or export_figure with either the caller's bridge or a refusing one that only
 * records that it was asked. Both tools make their own checks before they use the bridge, and no
 * state is kept between calls.
 */
#include "app/ai/figures/figures.hpp"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "app/ai/tooling/tool_call.hpp"
#include "app/ai/tools/tool_arguments.hpp"
#include "app/ai/tools/tool_registry.hpp"
#include "core/common/number_text.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::figures {

namespace {

constexpr std::string_view kNoBridge = "Graph Builder cannot be reached from the Copilot in this build";

FigureToolResult failure(std::string_view message) { return {fmt::format("Error: {}", message), true}; }

FigureToolResult build_figure(const ToolCall& call, const WorkspaceContext& workspace, const FigureBridge& bridge) {
  if (!workspace.active_file_path) return {"Error: no FCS file is open. Open the files to plot first.", true};
  // The file is loaded for its parameters, from which the channel labels handed to the bridge are
  // made.
  auto info = load_dataset_blocking(*workspace.active_file_path);
  if (!info) return failure(info.error());
  const auto labels = channel_marker_labels(info->parameters, workspace);
  if (!bridge.build) return failure(kNoBridge);
  auto built = bridge.build(call.arguments, workspace, labels);
  if (!built) return failure(built.error());
  // The bridge can succeed and still report a figure that was not drawn; this is worded apart from
  // a failure to reach the page or read the request.
  if (!built->drawn) {
    return failure(
        fmt::format("Graph Builder could not draw this figure: {}", built->error.value_or("no reason given")));
  }
  return {std::move(built->report_text), false};
}

FigureToolResult export_figure(const ToolCall& call, const FigureBridge& bridge) {
  const json::Json& args = call.arguments;
  auto format_arg = arg_as_text(args, "format");
  if (!format_arg) return failure("format is required: svg, pdf or png");
  std::string format = unicode::to_lower(*format_arg);
  // Leading dots are dropped, so ".PNG" becomes "png"; a text of dots alone becomes empty and is
  // refused below.
  format.erase(0, format.find_first_not_of('.') == std::string::npos ? format.size() : format.find_first_not_of('.'));
  if (format != "svg" && format != "pdf" && format != "png") {
    return failure(fmt::format("format \"{}\" is not one of svg, pdf, png", unicode::to_lower(*format_arg)));
  }
  ExportRequest request{format, std::nullopt, std::nullopt, std::nullopt};
  struct Bound {
    std::string_view key;
    double lower;
    double upper;
    std::optional<double>* target;
  };
  // Each row points at the request field it fills, so `request` must stay in place while the loop
  // runs. An absent argument leaves its field empty.
  const Bound bounds[] = {
      {"width", 200, 4000, &request.width}, {"height", 150, 4000, &request.height}, {"dpi", 72, 1200, &request.dpi}};
  for (const auto& bound : bounds) {
    auto value = arg_number_in_range(args, bound.key, bound.lower, bound.upper);
    if (!value) return failure(value.error());
    *bound.target = *value;
  }
  const std::string upper = unicode::ascii_to_upper(format);
  std::vector<std::string> notes;
  // Runs after the range check, so a dpi of 5000 is refused even for an svg, while 300 is dropped
  // with a note.
  if (request.dpi && format != "png") {
    request.dpi.reset();
    notes.push_back(fmt::format("dpi was ignored: a {} is vector.", upper));
  }
  if (args.is_object()) {
    // A path in the arguments is not an error; the note tells the model that it had no effect.
    for (std::string_view key : {"path", "file_path", "filename", "file_name", "directory", "folder"}) {
      if (args.contains(key)) {
        notes.push_back(fmt::format("{} was ignored: the user chooses where to save in the save dialog.", key));
      }
    }
  }
  if (!bridge.export_figure) return failure(kNoBridge);
  auto report = bridge.export_figure(request);
  if (!report) return failure(report.error());
  std::string text;
  // Cancelling is the user's choice and not an error, so the flag stays false and the text tells
  // the model not to try again.
  if (report->outcome == "cancelled") {
    text = fmt::format("The user cancelled the save dialog; no {} was written. Do not export again unless they ask.",
                       upper);
  } else if (report->outcome == "saved") {
    text = fmt::format("The user saved the figure as {}{}.", upper,
                       report->file_name ? fmt::format(" (\"{}\")", *report->file_name) : std::string());
  } else if (report->outcome == "no_figure") {
    return {"Error: no figure is open in Graph Builder. Build one with build_figure first.", true};
  } else {
    return failure(fmt::format("the {} export failed: {}", upper, report->error.value_or("no reason given")));
  }
  // Reached only for "saved" and "cancelled"; the other outcomes return earlier, without the
  // notes.
  for (const auto& note : notes) text += fmt::format("\nNote: {}", note);
  return {std::move(text), false};
}

}  // namespace

// Any name other than "build_figure" runs the export, so callers must pass only the two figure
// tools.
FigureToolResult run_figure_tool(const ToolCall& call, const WorkspaceContext& workspace, const FigureBridge& bridge) {
  const auto run = [&](const FigureBridge& with) {
    return call.name == "build_figure" ? build_figure(call, workspace, with) : export_figure(call, with);
  };
  // The arguments are held against the tool's schema before Graph Builder is asked anything. A
  // list over its bound is refused at once; a value outside the schema's choices is the tool's to
  // read (" png " is a format). Otherwise the tool still reads its arguments by its own rules and
  // its own refusals stand, but Graph Builder is not asked: a call that would have asked it is
  // answered with the schema's refusal.
  const ToolRecord* record = find_tool(call.name);
  // A tool without a record has no schema to check against and goes straight to the real bridge.
  const auto wrong = record ? wrong_argument(record->definition(), call.arguments) : std::nullopt;
  if (!wrong || wrong->outside_choices) return run(bridge);
  const FigureToolResult refusal{tool_error_result(wrong->text).content, true};
  if (wrong->list_over_bound) return refusal;
  // The lambdas below set this by reference, which works because `refusing` is used only within
  // this call.
  bool asked = false;
  FigureBridge refusing;
  refusing.build = [&](const json::Json&, const WorkspaceContext&,
                       std::span<const gate_validation::PanelChannel>) -> std::expected<FigureBuilt, std::string> {
    asked = true;
    return std::unexpected(std::string(kWorkRefusedText));
  };
  refusing.export_figure = [&](const ExportRequest&) -> std::expected<ExportReport, std::string> {
    asked = true;
    return std::unexpected(std::string(kWorkRefusedText));
  };
  auto result = run(refusing);
  // The tool's own message stands only if it stopped before the bridge: a wrong argument with no
  // file open still gives the "no FCS file is open" text, whereas a call that got as far as the
  // bridge gets the schema's refusal.
  if (asked || !result.is_error) return refusal;
  return result;
}

}  // namespace morvantix::ai::figures
