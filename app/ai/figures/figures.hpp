#pragma once
// The Copilot's figure tools. build_figure asks Graph Builder (the page's figure editor) to draw a
// comparison figure and export_figure asks it to save the figure it shows; nothing is drawn here.
//
// - Arguments: the build_figure arguments are read and checked into a FigureRequest, or into one
//   message that tells the model what to correct (figures_request.cpp, figures_options.cpp).
// - Exchange: each request goes to the page as the event "copilot-figure-request" with a fresh id
//   and waits, under a time limit, for the page's answer through the command ai_figure_reply; an
//   answer that comes after its request ended is dropped (figures_exchange.cpp).
// - Answers: Graph Builder's answers are read as FigureReport or ExportReport, and a drawn figure's
//   report becomes the text the model reads (figures_report.cpp).
// - Tools: the build_figure and export_figure steps of the Copilot turn reach Graph Builder
//   through a FigureBridge and word every outcome for the model (figures.cpp).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ai/providers/provider.hpp"
#include "app/ai/tooling/gate_validation.hpp"
#include "app/ai/tooling/workspace_context.hpp"
#include "core/common/json_reader.hpp"

namespace morvantix::ai::figures {

using json::Json;
using Channels = std::span<const gate_validation::PanelChannel>;
using LabelPair = std::pair<std::string, std::string>;

// ---- argument readers and name lookups ----

// A to Z equal to a to z, every other byte equal; texts of different length never match.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// "{name} ({label})" when the label is not empty and differs from the name, else the name.
std::string channel_display_text(const gate_validation::PanelChannel& channel);

// The member `key` as text: a string trimmed of white space (empty counts as absent), a number as
// its JSON text; absent, null, booleans, lists and objects give none.
std::optional<std::string> arg_as_text(const Json& arguments, std::string_view key);

// A word for comparison: trimmed, lower-cased, blanks, apostrophes and hyphens made "_", then
// each "__" made "_" in one pass ("Percent of Parent" -> "percent_of_parent").
std::string option_word(std::string_view text);

// The names under "gates" or "files": absent or null give none; a text gives itself; a list gives
// its texts and numbers. "{key} must list names, got {}" / "{key} must be a list of names, got {}".
std::expected<std::vector<std::string>, std::string> read_name_list(const Json& arguments, std::string_view key);

// Each name the lookup refuses and that holds a comma becomes its comma-separated parts.
std::vector<std::string> expand_names(const std::vector<std::string>& names,
                                      const std::function<bool(std::string_view)>& accepted);

// "none", or the first 30 names in double quotes joined by ", ", then " and {} more".
std::string quoted_label_list(std::span<const std::string> names);

// "[0] FSC-A, [4] FL1-A (CD3), ..."
std::string channel_list_text(Channels channels);

// The channel named by the parameter argument: an index ("5", "[5]", "+5"), else the first of the
// passes name exact, name ignoring ASCII case, label, "name (label)" that matches.
std::expected<std::size_t, std::string> find_channel(std::string_view text, Channels channels);

// A gate by id, else by name exactly, else by name ignoring ASCII case; several with the name is a
// message listing them by id.
std::expected<const GateContextEntry*, std::string> find_gate(std::string_view name,
                                                              std::span<const GateContextEntry> gates);

// "e.g. \"gates\": [\"{last gate}\"]. Gates: {quoted list}"
std::string gate_example_text(std::span<const GateContextEntry> gates);

// An open file by name exactly, else ignoring ASCII case, else by its file label ignoring case.
std::expected<OpenFileEntry, std::string> find_open_file(std::string_view name, std::span<const OpenFileEntry> files);

// The file name up to its last "." ("run.2.fcs" -> "run.2"; ".fcs" stays ".fcs").
std::string file_label(std::string_view file_name);

// ---- chart and statistics options ----

// Absent, the canonical word, or "{key} \"{text}\" is not one of {accepted}".
using WordOption = std::expected<std::optional<std::string>, std::string>;
WordOption read_chart_type(const Json& arguments);
WordOption read_center(const Json& arguments);
WordOption read_error_bars(const Json& arguments);
WordOption read_brackets(const Json& arguments);
WordOption read_label_style(const Json& arguments);

// The canonical test word ("t-test", ..., or "none" for no test); none when not recognised.
std::optional<std::string> parse_test(std::string_view text);
// The canonical post hoc word; "bonferroni" depends on whether the test is parametric.
std::optional<std::string> parse_post_hoc(std::string_view text, bool parametric_test);
bool is_parametric_test(std::string_view test);
std::string test_required_message(std::size_t group_count);
// The pairs of the bracket_pairs value (lists of two texts, or "A vs B" texts).
std::expected<std::vector<LabelPair>, std::string> read_bracket_pairs(const Json* value);
// The group label equal to `text` ignoring ASCII case, spelled as the group; else the message
// "bracket_pairs names \"{}\", which is not a group of this figure: {}".
std::expected<std::string, std::string> match_group_label(std::span<const std::string> labels, std::string_view text);
// Absent, true or false ("yes"/"on"/"true", "no"/"off"/"false"), or "{key} must be true or false, got ...".
std::expected<std::optional<bool>, std::string> read_flag_arg(const Json& arguments, std::string_view key);
// The first 120 characters (not bytes) of the text.
std::string cut_title(std::string_view text);
// Absent, a number within [lower, upper] (a JSON number, or a text such as "12 pt"), or
// "{key} must be a number from {lower} to {upper}".
std::expected<std::optional<double>, std::string> arg_number_in_range(const Json& arguments, std::string_view key,
                                                                      double lower, double upper);

// ---- the checked build request ----

struct FigureGroup {
  std::string label;
  std::string file_path;
  std::optional<std::string> gate_id;  // none: all events of the file
};

struct FigureRequest {
  std::string measure;  // "parameter", "percent_of_parent", "percent_of_total", "count"
  std::optional<std::uint64_t> parameter_index;
  std::string freq_group_by;  // "files" or "groups"
  std::vector<FigureGroup> groups;
  std::optional<std::string> condition_gate_id;
  std::string chart_type = "bar";
  std::string center = "mean";
  std::string error_bars = "sem";
  std::optional<std::string> test;
  std::optional<std::string> post_hoc;
  std::optional<std::string> control;
  std::string brackets = "significant";
  std::vector<LabelPair> bracket_pairs;
  std::string label_style = "stars-p";
  bool show_n = true;
  bool show_points = false;
  std::optional<std::string> title;
  // Kept for the report text, never sent to the page.
  std::vector<std::string> notes;
  std::optional<std::string> parameter_label;
  std::optional<std::string> gate_name;
};

// The build_figure arguments checked against the workspace and the active file's channels, or
// the one message for the model that names what to correct.
std::expected<FigureRequest, std::string> read_figure_request(const Json& arguments, const WorkspaceContext& workspace,
                                                              Channels channels);

// ---- Graph Builder's answers ----

struct ReportGroup {
  std::string label;
  std::uint64_t n = 0;
  std::optional<double> mean, median, sd, sem, ci95_half_width, q1, q3;
};

struct ReportTest {
  std::string name;
  std::optional<double> statistic, df, df2, p_value;
  std::string p_formatted;
  std::string significance;
  std::optional<std::string> method;
  std::optional<double> difference;
};

struct ReportNormality {
  std::string label;
  std::uint64_t n = 0;
  std::optional<double> w, p_value;
  std::optional<std::string> refusal;
};

struct ReportComparison {
  std::string a, b;
  std::optional<double> p_adjusted;
  std::string p_formatted;
  std::string significance;
};

struct ReportPostHoc {
  std::string method_name;
  std::vector<ReportComparison> comparisons;
};

struct ReportBracket {
  std::string a, b, label;
};

struct FigureReport {
  bool ok = false;
  std::optional<std::string> error;
  std::vector<std::string> warnings;
  std::vector<ReportGroup> groups;
  std::optional<ReportTest> test;
  std::vector<ReportNormality> normality;
  std::optional<ReportPostHoc> post_hoc;
  std::vector<ReportBracket> brackets;
  std::optional<std::string> chart_type, center, error_bars;
};

struct ExportReport {
  std::string outcome;  // "saved", "cancelled", "no_figure", "failed" (any text is read)
  std::optional<std::string> file_name;
  std::optional<std::string> error;
};

// The answer value as a report (an object by key, or an array of the fields in order), or the
// JSON reader's message.
std::expected<FigureReport, std::string> read_figure_report(const Json& value);
std::expected<ExportReport, std::string> read_export_report(const Json& value);

// About four significant digits: "-" when not finite, "0", fixed, or "1.235e7" / "2.500e-5".
std::string format_number(double value);

// The text the model reads about a drawn figure (a report whose ok is true).
std::string figure_report_text(const FigureRequest& request, const FigureReport& report);

// ---- the exchange with Graph Builder ----

inline constexpr std::string_view kFigureRequestEvent = "copilot-figure-request";
inline constexpr std::chrono::seconds kBuildFigureLimit{300};
inline constexpr std::chrono::seconds kExportFigureLimit{900};

// The export_figure arguments as the chat turn checked them.
struct ExportRequest {
  std::string format;  // "svg", "pdf" or "png"
  std::optional<double> width;
  std::optional<double> height;
  std::optional<double> dpi;  // none unless the format is "png"
};

// A new request id: a random version-4 UUID in lower-case hexadecimal.
std::string new_request_id();

// Sends one request of `kind` ("build" or "export") to the page and waits for its answer at most
// `limit`. The answer value unchanged, or "poisoned lock: another task failed inside",
// "could not reach Graph Builder: {}", "Graph Builder did not answer within {} s" or
// "Graph Builder closed before answering".
std::expected<Json, std::string> request_graph_builder(std::string_view kind, Json payload, std::chrono::seconds limit);

// Removes the pending reply of the id (nothing when there is none or the table is poisoned); its
// waiter then sees the request closed.
void drop_pending_reply(std::string_view request_id);

// The command ai_figure_reply: hands `reply` to the request waiting under `request_id` (matched
// byte for byte); a reply for no waiting request is dropped. Fails only with the poisoned-lock text.
std::expected<void, std::string> deliver_figure_reply(std::string_view request_id, Json reply);

// The payloads of the two request kinds (objects with their keys in byte order, every key written).
Json build_payload(const FigureRequest& request);
Json export_payload(const ExportRequest& request);

// One build: the payload to the page, its answer read as a report ("unreadable figure report: {}").
std::expected<FigureReport, std::string> run_build_figure(const FigureRequest& request);
// One export: the payload to the page, its answer read as a report ("unreadable export report: {}").
std::expected<ExportReport, std::string> run_export_figure(const ExportRequest& request);

// ---- the figure tools of the Copilot turn ----

// What Graph Builder answered to a build request that the bridge read and sent.
struct FigureBuilt {
  bool drawn = false;
  std::optional<std::string> error;
  std::string report_text;  // the text for the model when it was drawn
};

// The whole build_figure tool after the active file is loaded: the checked request, the build and
// the text for the model; a report that is not ok carries Graph Builder's error. A failure is a
// message for "Error: {}".
std::expected<FigureBuilt, std::string> build_figure_for_model(const Json& arguments, const WorkspaceContext& workspace,
                                                               Channels channels);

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

// The bridge to the program's pages: build_figure_for_model and run_export_figure.
FigureBridge graph_builder_bridge();

struct FigureToolResult {
  std::string content;
  bool is_error = false;
};

// Runs build_figure or export_figure.
FigureToolResult run_figure_tool(const ToolCall& call, const WorkspaceContext& workspace, const FigureBridge& bridge);

}  // namespace morvantix::ai::figures
