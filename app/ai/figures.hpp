#pragma once
// The Copilot's figure tools: build_figure asks Graph Builder (the page's figure editor) to build a
// figure from the active file and reports its numbers to the model; export_figure asks it to save
// the figure it shows. The arguments are checked before anything reaches the page; the page's
// answer becomes one text for the model and an error flag, never an action.
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/ai/gate_validation.hpp"
#include "app/ai/provider.hpp"
#include "app/ai/workspace_context.hpp"

namespace morvantix::ai::figures {

struct ExportRequest {
  std::string format;  // "svg", "pdf" or "png"
  std::optional<double> width;
  std::optional<double> height;
  std::optional<double> dpi;
};

struct ExportReport {
  std::string outcome;  // "saved", "cancelled", "no_figure", or a failure
  std::optional<std::string> file_name;
  std::optional<std::string> error;
};

// What Graph Builder answered to a build request that the bridge read and sent.
struct FigureBuilt {
  bool drawn = false;
  std::optional<std::string> error;
  std::string report_text;  // the text for the model when it was drawn
};

// How the tools reach Graph Builder. `build` reads and checks the build_figure arguments against
// the workspace and the channel labels, sends the request and waits for the answer; `export_figure`
// sends an export request and waits. Their failures (an unreadable request, no page, no answer in
// time) are texts. An empty member means that this build has no way to the page.
struct FigureBridge {
  std::function<std::expected<FigureBuilt, std::string>(const json::Json& arguments, const WorkspaceContext& workspace,
                                                        std::span<const gate_validation::PanelChannel> labels)>
      build;
  std::function<std::expected<ExportReport, std::string>(const ExportRequest& request)> export_figure;
};

// The value under `key` as text: a string copied, a number formatted; none otherwise.
std::optional<std::string> arg_as_text(const json::Json& arguments, std::string_view key);
// None when absent or null; the value when a finite number (or a number written as a string)
// within the bounds; otherwise "{key} must be a number from {lower} to {upper}".
std::expected<std::optional<double>, std::string> arg_number_in_range(const json::Json& arguments, std::string_view key,
                                                                      double lower, double upper);

struct FigureToolResult {
  std::string content;
  bool is_error = false;
};

// Runs build_figure or export_figure.
FigureToolResult run_figure_tool(const ToolCall& call, const WorkspaceContext& workspace, const FigureBridge& bridge);

}  // namespace morvantix::ai::figures
