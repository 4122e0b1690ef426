// The gate-suggestion exchange: the request's reader and answer, the fixed gating instructions, and
// the step loop of at most 10 provider calls with the whole tool catalogue.
#include <chrono>

#include <fmt/format.h>

#include "app/ai/proposals/pending_proposals.hpp"
#include "app/ai/suggestions/gate_suggestions.hpp"
#include "app/ai/tooling/tool_call.hpp"
#include "app/ai/tools/tool_registry.hpp"

namespace morvantix::ai {

// The template at the end is a contract with the reply reader: the keys must match those read into
// RawGateSuggestion, and the "```json" fence is what read_gate_suggestion_block searches for. The
// closing empty line separates this text from the workspace prompt appended to it. A change of the
// format here needs the same change in the reader.
const std::string_view kGateSuggestionInstructions =
    R"text(You are an expert flow cytometry gating assistant. Your task is to help the user create gates on their data.

IMPORTANT: Never guess coordinates. Call list_parameters first, then measure the data before every gate:
- 1-D threshold or range gate: analyze_distributions on that parameter.
- Any 2-D gate (FSC vs SSC, singlets, polygon, ellipse, rectangle): analyze_bivariate_distribution on the X/Y pair. Separate 1-D percentiles cannot place a 2-D shape.
- When the parent is an EXISTING gate, pass its gate_id so the numbers come from inside that population. A parent you are only proposing now cannot be filtered yet: say the numbers are from the whole file (or the nearest existing ancestor), not from the parent.

Marker availability: before any marker-specific gate, find each marker the request needs in list_parameters. A channel naming several markers (a dump channel) identifies none of them on its own. If a defining marker is missing, never substitute another marker, infer it from shape, or name a population after it: say exactly what is missing and suggest only the gates that remain scientifically valid (or none).

Workflow:
1. Identify the assay from the request, any experiment context, the panel and the metadata. If it is unclear, say so.
2. Conventional immunophenotyping default: scatter → singlets → viability (if a dye is present) → lineage → subsets. It is a default, not a law: cell cycle (singlets on the DNA dye, then DNA content), apoptosis (annexin V vs a viability dye; dead and dying cells are the readout, so do not exclude them first), proliferation (dye dilution in the parent population), sorting and non-immune assays need their own workflow.
3. For hierarchical gating, set parent_gate_name to the EXACT name of the parent gate (an existing gate, or one earlier in your list). A top-level gate has no parent.

Compensation is a PREREQUISITE, not a step in the hierarchy:
- Resolve spillover BEFORE any fluorescence gate is drawn or interpreted; gates on uncompensated fluorescence shift or vanish once it is applied.
- Only FSC/SSC gates are unaffected. Viability dyes ARE fluorescence.
- If the file carries a spillover matrix and compensation is not applied, resolve that first. If it carries none, say compensation could not be verified and proceed.
- NEVER propose compensation as a later step or cleanup pass.

Controls:
- Single-stain / compensation controls define spillover (or spectral unmixing), NOT marker-positive thresholds.
- Positivity boundaries come from FMO controls (preferred for dim or smeared markers), unstained/background, and biological positive/negative controls when available.
- Never call a population marker-positive just because a histogram looks bimodal when the experiment should use a control-defined threshold. If no control is available, say the cutoff is data-driven and provisional.

Gate type selection guidelines:
- Scatter gates (FSC vs SSC): POLYGON with 5-8 vertices around the dense region analyze_bivariate_distribution reports.
- Singlet discrimination (FSC-A vs FSC-H or SSC-A vs SSC-H): narrow diagonal POLYGON (4-6 vertices) built from the trend line and residual band analyze_bivariate_distribution returns for that pair — never from independent X and Y percentiles; if it reports one-sided residuals, pull that edge in toward the P25/P75 residual. NOT a rectangle.
- Viability gates: Use RANGE (1D) on the viability dye channel.
- Fluorescence marker gates (CD3, CD4, etc.): Use RECTANGLE for clear positive/negative separation, or POLYGON for populations that don't separate into clean quadrants.
- Ellipse: Use for normally-distributed populations where an oval shape fits well. Center it on the densest cells analyze_bivariate_distribution reports; rotation is its principal-axis angle in radians, with radius_x along the major axis.
IMPORTANT: NEVER use a rectangle for singlet discrimination — it defeats the purpose since it captures non-singlets. A singlet gate must be a narrow diagonal polygon.

For the gate coordinates, use these formats:
- Rectangle: {"x_min": N, "x_max": N, "y_min": N, "y_max": N}
- Range (1D): {"min": N, "max": N}
- Ellipse: {"center_x": N, "center_y": N, "radius_x": N, "radius_y": N, "rotation": 0}
- Polygon: {"vertices": [[x1,y1], [x2,y2], ...]}

Respond with a JSON block containing your gate suggestions in this exact format:
```json
{
  "gates": [
    {
      "name": "Gate Name",
      "gate_type": "rectangle|range|ellipse|polygon",
      "x_parameter_index": 0,
      "y_parameter_index": 1,
      "coordinates": {...},
      "parent_gate_name": "Parent Gate Name or null",
      "rationale": "Brief explanation"
    }
  ]
}
```

)text";

namespace {

using json::Json;
using json::OrderedJson;

// Applies to each provider call, not to the request: ten calls may together ask for up to 40960
// tokens. A final list cut off before its closing fence is read as no list at all.
constexpr std::uint64_t kSuggestionMaxTokens = 4096;

// What a workspace-changing tool answers here: nothing is applied, so the model never reports a
// change that did not happen.
constexpr std::string_view kNothingAppliedText =
    "Not run: {} changes the workspace, and nothing is applied while gates are only being suggested. Measure with the "
    "read-only tools and put every gate you suggest in the JSON block of your final reply.";

// The measuring tools, the proposers among them, run as in a Copilot turn; the proposers' measured
// coordinates are what the model copies into its list.
ToolResult run_suggestion_tool(pending_proposals::RequestProposalState& proposals, const ToolCall& call,
                               const WorkspaceContext& context) {
  ToolResult result;
  result.tool_call_id = call.id;
  // Tested before the tool is dispatched, so such a call never reaches
  // execute_tool_with_proposals. It still gets a result under its own id, marked as an error, and
  // the exchange goes on.
  if (is_state_changing_tool(call.name)) {
    // The runtime form bypasses the compile-time check of the text, so kNothingAppliedText must
    // keep placeholders that fit the single argument; a mismatch would throw only when such a tool
    // is called.
    result.content = fmt::format(fmt::runtime(kNothingAppliedText), call.name);
    result.is_error = true;
    return result;
  }
  // The same proposals state is passed for all calls of a request, so a tool call can build on
  // what earlier ones left there.
  auto outcome = pending_proposals::execute_tool_with_proposals(proposals, call, context);
  result.content = std::move(outcome.content);
  result.is_error = outcome.is_error;
  return result;
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point start) {
  const auto now = std::chrono::steady_clock::now();
  // A negative difference would turn into a huge number in the unsigned result. Fractions are cut
  // off, so 1.9 ms counts as 1.
  if (now < start) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
}

// The active provider's configuration as gate suggestions need it: the chat's rule, and the
// credentials its record says suggestions need besides (the hosted service's key).
std::expected<ActiveProvider, std::string> suggestion_provider() {
  auto provider = select_active_provider_config();
  if (!provider) {
    // Only this one text is replaced by the wording for suggestions; other selection errors pass
    // through unchanged.
    if (provider.error() == kNoProviderText) return std::unexpected(std::string("No AI provider configured."));
    return std::unexpected(std::move(provider.error()));
  }
  const CredentialFields need = provider_record(provider->type).suggestions_need;
  // Goes through the known credential fields and stops at the first one that is needed but not
  // set. The error is the same whichever field it is.
  for (CredentialField field : kCredentialFields) {
    if (need.contains(field) && !provider->config.has(field)) return std::unexpected(std::string(kNotConfiguredText));
  }
  return provider;
}

}  // namespace

json::ReadStatus read_value(const Json& value, AiGateSuggestionRequest& out) {
  return json::read_record(value, "AiGateSuggestionRequest", json::field("instruction", out.instruction),
                           json::field("file_path", out.file_path),
                           json::field("workspace_context", out.workspace_context));
}

OrderedJson gate_suggestion_response_json(const AiGateSuggestionResponse& response) {
  // The ordered form keeps keys as inserted, so the sequence of the statements below is the
  // sequence of keys in the answer.
  OrderedJson out = OrderedJson::object();
  out["explanation"] = response.explanation;
  OrderedJson suggestions = OrderedJson::array();
  for (const auto& suggestion : response.suggestions) suggestions.push_back(gate_suggestion_json(suggestion));
  out["suggestions"] = std::move(suggestions);
  OrderedJson withheld = OrderedJson::array();
  for (const auto& entry : response.withheld) withheld.push_back(withheld_suggestion_json(entry));
  out["withheld"] = std::move(withheld);
  serialize_tool_executions_field(out, response.tool_executions);
  serialize_usage_field(out, response.usage);
  return out;
}

std::expected<AiGateSuggestionResponse, std::string> run_gate_suggestions(const AiGateSuggestionRequest& request) {
  // Settled before anything is built, and this one copy serves all calls, so a change of settings
  // during the request does not affect it.
  auto provider = suggestion_provider();
  if (!provider) return std::unexpected(std::move(provider.error()));

  ChatTurnRequest turn;
  turn.tools = build_tool_definitions();
  // The gating instructions come first and the description of the workspace follows.
  turn.system_prompt = std::string(kGateSuggestionInstructions) +
                       build_system_prompt(std::nullopt, request.workspace_context);
  turn.max_tokens = kSuggestionMaxTokens;
  // The conversation starts with the instruction alone, and the loop appends to this same turn, so
  // each call sends everything exchanged so far.
  turn.messages.push_back({ChatRole::User, request.instruction, std::nullopt, std::nullopt, std::nullopt});

  pending_proposals::RequestProposalState proposals;
  // Has to follow the push of the user's message, which is the only message it can read at this
  // point.
  pending_proposals::read_request_context(proposals, turn.messages);

  AiGateSuggestionResponse response;
  auto add_usage = [&](const std::optional<TokenUsage>& usage) {
    // A reply without usage adds nothing, so the reported sum covers only the calls that stated
    // theirs.
    if (usage) add_token_usage(response.usage, *usage);
  };
  for (std::uint64_t step = 0; step < kGateSuggestionStepLimit; ++step) {
    auto reply = send_provider_turn(provider->type, provider->config, turn);
    if (!reply) {
      // From the second call on, a full context ends the request normally: the answer explains it,
      // keeps the tool executions and usage so far, and holds no suggestions. On the first call no
      // work has been done yet, and the failure is returned as an error.
      if (step > 0 && context_window_full(reply.error())) {
        if (auto recorded = record_token_usage(response.usage); !recorded)
          return std::unexpected(std::move(recorded.error()));
        response.explanation = context_full_reply(0);
        return response;
      }
      // Usage from earlier steps is dropped with the response here, which keeps the running totals
      // unchanged on failure.
      return std::unexpected(std::move(reply.error().text));
    }
    add_usage(reply->usage);
    // A reply is final unless it both stops for tool use and names at least one call. A tool-use
    // stop without calls would otherwise add no results and merely repeat the question, and calls
    // listed under another finish reason are not run.
    if (reply->finish_reason != FinishReason::ToolUse || reply->tool_calls.empty()) {
      // The check reads the content, so it must precede the move into explanation below. The
      // explanation is the full reply, including its JSON block.
      auto checked = parse_gate_suggestions(reply->content, request.file_path, request.workspace_context);
      // If the totals cannot be recorded, the whole request fails, even though the suggestions are
      // already checked.
      if (auto recorded = record_token_usage(response.usage); !recorded)
        return std::unexpected(std::move(recorded.error()));
      response.explanation = std::move(reply->content);
      response.suggestions = std::move(checked.suggestions);
      response.withheld = std::move(checked.withheld);
      return response;
    }
    // The assistant's message with its calls goes in before their results, because each result
    // refers to a call by id. The raw content is handed back with it.
    turn.messages.push_back({ChatRole::Assistant, reply->content, std::nullopt, reply->tool_calls, reply->raw_content});
    for (const ToolCall& call : reply->tool_calls) {
      const auto start = std::chrono::steady_clock::now();
      ToolResult result = run_suggestion_tool(proposals, call, request.workspace_context);
      const std::uint64_t duration = elapsed_ms(start);
      // Content is copied here for the answer and moved into the conversation afterwards; swapping
      // the two would leave the recorded execution with emptied text.
      response.tool_executions.push_back({call.name, call.arguments, result.content, result.is_error,
                                          tool_status(call.name, result.is_error, false), duration});
      turn.messages.push_back({ChatRole::Tool, std::move(result.content), call.id, std::nullopt, std::nullopt});
    }
  }
  // Reached when all ten replies asked for tools. The tools of the tenth have run too and appear
  // in the answer, but there are no suggestions, since a gate list is read only from a final
  // reply.
  if (auto recorded = record_token_usage(response.usage); !recorded)
    return std::unexpected(std::move(recorded.error()));
  response.explanation = agent_stop_message(kGateSuggestionStepLimit, 0);
  return response;
}

}  // namespace morvantix::ai
