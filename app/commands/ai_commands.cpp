// The Copilot and chat commands: the Copilot turn with tools (ai_chat_with_tools), one plain
// provider turn (ai_chat), one streamed provider turn (ai_chat_streaming), population names
// (ai_name_populations), checked gate suggestions (ai_suggest_gates), and the AI status, machine and model-catalogue
// commands of the settings panel (the models folder is listed by the local-models commands).

#include <algorithm>

#include <fmt/format.h>

#include "app/ai/copilot/copilot_turn.hpp"
#include "app/ai/engine/model_manager.hpp"
#include "app/ai/engine/system.hpp"
#include "app/ai/figures/figures.hpp"
#include "app/ai/providers/chat_stream.hpp"
#include "app/ai/providers/provider.hpp"
#include "app/ai/providers/provider_clients.hpp"
#include "app/ai/settings/settings.hpp"
#include "app/ai/suggestions/gate_suggestions.hpp"
#include "app/ai/tooling/workspace_context.hpp"
#include "app/ai/tools/tool_registry.hpp"
#include "app/commands/command_groups.hpp"
#include "app/platform/channel.hpp"
#include "app/platform/http_client.hpp"
#include "core/common/number_text.hpp"

namespace morvantix::ai {

// The argument of ai_chat and ai_chat_streaming.
struct ChatRequest {
  std::vector<ChatMessage> messages;
  std::optional<std::string> system_prompt;
  // Only decides whether chat_turn_of attaches the tool definitions. ai_chat and ai_chat_streaming
  // have no step of their own that runs a tool; that is the work of ai_chat_with_tools.
  bool include_tools = false;
};

// Declared in the namespace of its struct so that argument-dependent lookup finds it when generic
// JSON code reads a ChatRequest. The other readers below are placed the same way.
json::ReadStatus read_value(const json::Json& value, ChatRequest& out) {
  return json::read_record(value, "ChatRequest", json::field("messages", out.messages),
                           json::field("system_prompt", out.system_prompt),
                           json::field("include_tools", out.include_tools));
}

struct AiNamePopulationsRequest {
  std::string file_path;
  std::vector<std::string> gate_ids;
  WorkspaceContext workspace_context;
};

json::ReadStatus read_value(const json::Json& value, AiNamePopulationsRequest& out) {
  return json::read_record(value, "AiNamePopulationsRequest", json::field("file_path", out.file_path),
                           json::field("gate_ids", out.gate_ids),
                           json::field("workspace_context", out.workspace_context));
}

// One element of the array the model is asked for. The three field names must match those spelled
// out in naming_message's prompt, because the reader looks them up by these keys.
struct AiPopulationName {
  std::string gate_id;
  std::string suggested_name;
  std::string rationale;
};

json::ReadStatus read_value(const json::Json& value, AiPopulationName& out) {
  return json::read_record(value, "AiPopulationName", json::field("gate_id", out.gate_id),
                           json::field("suggested_name", out.suggested_name), json::field("rationale", out.rationale));
}

}  // namespace morvantix::ai

namespace morvantix::app {

namespace {

using ai::ChatTurnRequest;
using ai::ProviderType;

constexpr std::uint64_t kChatMaxTokens = 4096;
constexpr std::uint64_t kNamingMaxTokens = 2048;

constexpr std::string_view kNamingSystemPrompt =
    "You are an expert flow cytometrist. Based on the gate positions, marker expression, and population statistics, "
    "suggest biologically meaningful names using standard immunology nomenclature. Return a JSON array.";

// Shared by the plain and the streamed chat so that both send the same turn. The request is taken
// by value and callers move theirs in, so a long message history is moved and not copied; the
// request must not be used afterwards.
ChatTurnRequest chat_turn_of(ai::ChatRequest request) {
  ChatTurnRequest turn;
  turn.messages = std::move(request.messages);
  if (request.include_tools) turn.tools = ai::build_tool_definitions();
  turn.system_prompt = std::move(request.system_prompt);
  turn.max_tokens = kChatMaxTokens;
  return turn;
}

// Runs select, send, record and answer in that order, and the first failure ends the command with
// its text. Usage is recorded before the answer is built, so a failure to record it is returned in
// place of the reply.
CommandResult ai_chat(Call& call) {
  auto request = call.arg<ai::ChatRequest>("request");
  auto provider = ai::select_active_provider_config();
  if (!provider) return std::unexpected(std::move(provider.error()));
  auto reply = ai::send_provider_turn(provider->type, provider->config, chat_turn_of(std::move(request)));
  if (!reply) return std::unexpected(std::move(reply.error().text));
  // A reply may come without usage; then nothing is recorded and the command still succeeds.
  if (reply->usage) {
    if (auto recorded = ai::record_token_usage(*reply->usage); !recorded)
      return std::unexpected(std::move(recorded.error()));
  }
  return ai::chat_response_json(*reply);
}

CommandResult ai_chat_with_tools(Call& call) {
  auto request = call.arg<ai::ChatWithToolsRequest>("request");
  ai::TurnHooks hooks;
  // The bridge is the outgoing half of a figure request made during the turn. Graph Builder's
  // answer comes back as a separate command, ai_figure_reply, which is matched to its request by
  // requestId.
  hooks.figures = ai::figures::graph_builder_bridge();
  auto response = ai::run_copilot_turn(std::move(request), hooks);
  if (!response) return std::unexpected(std::move(response.error()));
  return ai::chat_with_tools_response_json(*response);
}

CommandResult ai_chat_streaming(Call& call) {
  auto request = call.arg<ai::ChatRequest>("request");
  const Channel page_channel = call.channel("onChunk");
  // Adapts the page's channel to the callback type the provider clients expect. The channel is
  // captured by copy, so the callback does not depend on the local variable. It reports success
  // after each send, so a client never stops a stream because of this callback's result.
  const ai::ChunkChannel channel = [page_channel](const OrderedJson& message) -> std::expected<void, std::string> {
    page_channel.send(message);
    return {};
  };
  auto provider = ai::select_active_provider_config();
  if (!provider) return std::unexpected(std::move(provider.error()));
  const ChatTurnRequest turn = chat_turn_of(std::move(request));
  // This command calls the provider client directly and not through send_provider_turn, so the
  // privacy mode is checked here, before the client gets the messages. Moving the check below the
  // stream call would let the turn go out first.
  if (auto permitted = ai::enforce_privacy_mode(provider->type); !permitted) {
    return std::unexpected(std::move(permitted.error().text));
  }
  auto result = ai::provider_client(provider->type).stream(provider->config, turn, channel);
  if (!result) return std::unexpected(std::move(result.error().text));
  // The text has already gone to the page chunk by chunk, so the final answer is null and only
  // marks success.
  return OrderedJson(nullptr);
}

// ---- population names ----

std::string naming_message(const ai::AiNamePopulationsRequest& request) {
  std::vector<std::string> lines;
  for (const auto& id : request.gate_ids) {
    const auto& gates = request.workspace_context.gates;
    const auto gate = std::ranges::find(gates, id, &ai::GateContextEntry::id);
    // An id that the workspace context does not hold is left out without an error. The lines
    // follow the order of gate_ids, and a repeated id gives a repeated line.
    if (gate == gates.end()) continue;
    // A gate "T cells" with id g7, 1200 events and 42.5 percent reads "- Gate 'T cells' [g7]:
    // type=rectangle, events=1200, 42.5% of parent" if its type is rectangle. A missing count or
    // percentage is written as zero. The id is included so that the model can return it as
    // gate_id.
    lines.push_back(fmt::format("- Gate '{}' [{}]: type={}, events={}, {}% of parent", gate->name, gate->id,
                                gate->gate_type, gate->event_count.value_or(0),
                                numbers::format_fixed(gate->percent_of_parent.value_or(0.0), 1)));
  }
  // The doubled braces are fmt escapes and reach the model as single ones. The workspace
  // description goes into this user message because the system prompt of the turn is the fixed
  // naming text.
  return fmt::format(
      "Name these populations based on their characteristics:\n{}\n\n{}\n\nRespond with ONLY a JSON array:\n```json\n"
      "[\n  {{\"gate_id\": \"...\", \"suggested_name\": \"...\", \"rationale\": \"...\"}}\n]\n```",
      fmt::join(lines, "\n"), ai::build_system_prompt(std::nullopt, request.workspace_context));
}

// The suggestions of a reply: the array from its first "[" to its last "]", or none.
std::vector<ai::AiPopulationName> read_population_names(std::string_view content) {
  // Cutting from bracket to bracket drops prose and code fences around the array. In "Here: [1]
  // ok" the brackets are at 6 and 8, so three characters, "[1]", are parsed. A stray bracket in
  // the prose widens the slice, which then usually fails to parse and gives no names.
  const auto open = content.find('[');
  const auto close = content.rfind(']');
  // The order test matters because the positions are unsigned: with a "]" ahead of the only "[",
  // the length computed below would wrap around.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
  auto parsed = platform::parse_reply(content.substr(open, close - open + 1));
  if (!parsed) return {};
  std::vector<ai::AiPopulationName> names;
  using json::read_value;
  // The using declaration supplies the overload for the vector, while the one for each element is
  // found through the ai namespace. If reading fails, the whole list is dropped, including names
  // already read.
  if (!read_value(*parsed, names)) return {};
  return names;
}

CommandResult ai_name_populations(Call& call) {
  auto request = call.arg<ai::AiNamePopulationsRequest>("request");
  auto provider = ai::select_active_provider_config();
  if (!provider) {
    // Only the "no provider" case gets this command's own short text; other selection errors pass
    // through unchanged. The comparison relies on the selection returning exactly kNoProviderText.
    if (provider.error() == ai::kNoProviderText) return std::unexpected(std::string("No AI provider configured."));
    return std::unexpected(std::move(provider.error()));
  }
  ChatTurnRequest turn;
  turn.messages.push_back({ai::ChatRole::User, naming_message(request), std::nullopt, std::nullopt, std::nullopt});
  turn.system_prompt = std::string(kNamingSystemPrompt);
  turn.max_tokens = kNamingMaxTokens;
  auto reply = ai::send_provider_turn(provider->type, provider->config, turn);
  if (!reply) return std::unexpected(std::move(reply.error().text));
  // Recorded before the content is looked at, so the tokens count even when the reply yields no
  // names.
  if (reply->usage) {
    if (auto recorded = ai::record_token_usage(*reply->usage); !recorded)
      return std::unexpected(std::move(recorded.error()));
  }
  OrderedJson out = OrderedJson::array();
  // A reply without a readable array gives an empty array and not an error, so the page must
  // accept a success with no suggestions.
  for (const auto& name : read_population_names(reply->content)) {
    OrderedJson entry = OrderedJson::object();
    entry["gate_id"] = name.gate_id;
    entry["suggested_name"] = name.suggested_name;
    entry["rationale"] = name.rationale;
    out.push_back(std::move(entry));
  }
  return out;
}

CommandResult ai_suggest_gates(Call& call) {
  const auto request = call.arg<ai::AiGateSuggestionRequest>("request");
  auto response = ai::run_gate_suggestions(request);
  if (!response) return std::unexpected(std::move(response.error()));
  return ai::gate_suggestion_response_json(*response);
}

// ---- status and local models ----

CommandResult ai_get_status(Call& call) {
  call.release_message();
  // The whole answer is built inside the callback, because active points at a configuration that
  // belongs to the settings and must not be kept after the callback returns.
  auto status = ai::with_ai_settings([](ai::AiSettings& settings) {
    OrderedJson out = OrderedJson::object();
    const ai::ProviderConfig* active = ai::active_configuration(settings);
    out["is_ready"] = active != nullptr;
    // Independent of is_ready: a provider can be chosen while active_configuration finds none, and
    // then its name is reported with is_ready false.
    out["active_provider"] = settings.active_provider ? OrderedJson(ai::json_name(*settings.active_provider))
                                                      : OrderedJson(nullptr);
    out["active_model"] = active && active->model ? OrderedJson(*active->model) : OrderedJson(nullptr);
    out["privacy_mode"] = ai::json_name(settings.privacy_mode);
    out["total_input_tokens"] = settings.total_input_tokens;
    out["total_output_tokens"] = settings.total_output_tokens;
    return out;
  });
  if (!status) return std::unexpected(std::move(status.error()));
  return std::move(*status);
}

CommandResult ai_detect_system(Call& call) {
  call.release_message();
  return ai::system::system_info_json(ai::system::probe_gpus());
}

CommandResult ai_available_models(Call& call) {
  call.release_message();
  return ai::model_manager::catalogue_json(ai::model_manager::model_catalogue());
}

CommandResult ai_recommended_model(Call& call) {
  call.release_message();
  const auto id = ai::model_manager::recommended_model(ai::system::probe_gpus().largest_vram_mb(),
                                                       ai::model_manager::model_catalogue());
  // Having no recommendation is a normal answer, sent as null, and not an error.
  return id ? OrderedJson(*id) : OrderedJson(nullptr);
}

}  // namespace

// Graph Builder's answer to one figure request of the Copilot, handed to the request that waits
// for it; run inside the dispatch and never waiting.
CommandResult ai_figure_reply(Call& call) {
  const auto request_id = call.arg<std::string>("requestId");
  auto reply = call.arg<Json>("reply");
  return command_result(ai::figures::deliver_figure_reply(request_id, std::move(reply)));
}

// ai_figure_reply has to be synchronous: a Copilot turn may be waiting for the very answer it
// delivers. The commands that run a model turn are registered as exchanges, and those that report
// on settings, hardware or the catalogue as async. The strings are the names callers use, so
// renaming a function does not change them.
void register_ai_commands(CommandTable& table) {
  table.add_sync("ai_figure_reply", ai_figure_reply);
  table.add_exchange("ai_chat", ai_chat);
  table.add_exchange("ai_chat_with_tools", ai_chat_with_tools);
  table.add_exchange("ai_chat_streaming", ai_chat_streaming);
  table.add_exchange("ai_name_populations", ai_name_populations);
  table.add_exchange("ai_suggest_gates", ai_suggest_gates);
  table.add_async("ai_get_status", ai_get_status);
  table.add_async("ai_detect_system", ai_detect_system);
  table.add_async("ai_available_models", ai_available_models);
  table.add_async("ai_recommended_model", ai_recommended_model);
}

}  // namespace morvantix::app
