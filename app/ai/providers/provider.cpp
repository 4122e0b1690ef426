#include "app/ai/providers/provider.hpp"

#include <array>
#include <ostream>

#include <fmt/format.h>

#include "app/ai/providers/provider_clients.hpp"
#include "app/platform/url.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai {

namespace {

bool blank(std::string_view text) { return unicode::trim(text).empty(); }

constexpr std::array<std::string_view, 4> kRoleNames = {"system", "user", "assistant", "tool"};
constexpr std::array<std::string_view, 4> kFinishNames = {"stop", "tool_use", "max_tokens", "error"};
constexpr std::array<std::string_view, 5> kErrorKindNames = {"network", "refused", "limit", "format", "privacy"};

}  // namespace

// ---- JSON forms ----

std::string_view json_name(ChatRole role) { return kRoleNames[static_cast<std::size_t>(role)]; }
std::string_view json_name(FinishReason reason) { return kFinishNames[static_cast<std::size_t>(reason)]; }
std::string_view json_name(ProviderErrorKind kind) { return kErrorKindNames[static_cast<std::size_t>(kind)]; }

ProviderErrorKind failure_kind(platform::HttpFailure failure) {
  switch (failure) {
    case platform::HttpFailure::Builder: return ProviderErrorKind::Refused;
    case platform::HttpFailure::Connect:
    case platform::HttpFailure::Cancelled:
    case platform::HttpFailure::Truncated: return ProviderErrorKind::Network;
    case platform::HttpFailure::Timeout:
    case platform::HttpFailure::Stalled:
    case platform::HttpFailure::TooLarge: break;
  }
  return ProviderErrorKind::Limit;
}

std::ostream& operator<<(std::ostream& out, const ProviderError& error) { return out << error.text; }

ProviderErrorKind status_kind(int status) {
  return status == 429 || status == 413 ? ProviderErrorKind::Limit : ProviderErrorKind::Refused;
}

// A role name, or a map of exactly one role name to null.
json::ReadStatus read_value(const json::Json& value, ChatRole& out) {
  const std::string* text = nullptr;
  if (value.is_object()) {
    if (value.size() != 1) return std::unexpected(json::invalid_value(value, "map with a single key"));
    if (!value.begin().value().is_null())
      return std::unexpected(json::invalid_type(value.begin().value(), "unit variant"));
    text = &value.begin().key();
  } else if (value.is_string()) {
    text = &value.get_ref<const std::string&>();
  } else {
    return std::unexpected(json::invalid_type(value, "string or map"));
  }
  for (std::size_t i = 0; i < kRoleNames.size(); ++i) {
    if (*text == kRoleNames[i]) {
      out = static_cast<ChatRole>(i);
      return {};
    }
  }
  return std::unexpected(
      json::unknown_variant(*text, std::vector<std::string_view>(kRoleNames.begin(), kRoleNames.end())));
}

json::ReadStatus read_value(const json::Json& value, ToolCall& out) {
  return json::read_record(value, "ToolCall", json::field("id", out.id), json::field("name", out.name),
                           json::field("arguments", out.arguments));
}

json::ReadStatus read_value(const json::Json& value, ChatMessage& out) {
  return json::read_record(value, "ChatMessage", json::field("role", out.role), json::field("content", out.content),
                           json::field("tool_call_id", out.tool_call_id), json::field("tool_calls", out.tool_calls),
                           json::field_default("raw_content", out.raw_content));
}

json::ReadStatus read_value(const json::Json& value, TokenUsage& out) {
  return json::read_record(value, "TokenUsage", json::field("input_tokens", out.input_tokens),
                           json::field("output_tokens", out.output_tokens));
}

json::OrderedJson tool_call_json(const ToolCall& call) {
  json::OrderedJson out = json::OrderedJson::object();
  out["id"] = call.id;
  out["name"] = call.name;
  out["arguments"] = json::OrderedJson(call.arguments);
  return out;
}

json::OrderedJson token_usage_json(const TokenUsage& usage) {
  json::OrderedJson out = json::OrderedJson::object();
  out["input_tokens"] = bounded_token_count(usage.input_tokens);
  out["output_tokens"] = bounded_token_count(usage.output_tokens);
  return out;
}

json::OrderedJson chat_response_json(const ChatResponse& response) {
  json::OrderedJson out = json::OrderedJson::object();
  out["content"] = response.content;
  json::OrderedJson calls = json::OrderedJson::array();
  for (const auto& call : response.tool_calls) calls.push_back(tool_call_json(call));
  out["tool_calls"] = std::move(calls);
  out["finish_reason"] = json_name(response.finish_reason);
  out["usage"] = response.usage ? token_usage_json(*response.usage) : json::OrderedJson(nullptr);
  if (response.raw_content) out["raw_content"] = json::OrderedJson(*response.raw_content);
  return out;
}

std::string body_text(const json::Json& body) {
  return body.dump(-1, ' ', false, json::Json::error_handler_t::replace);
}

json::Json normalize_tool_arguments(const json::Json& arguments, json::ValueBudget& budget) {
  if (!arguments.is_string()) return arguments;
  auto parsed = json::parse_strict(arguments.get_ref<const std::string&>(), budget);
  return parsed ? std::move(*parsed) : json::Json(nullptr);
}

namespace provider {

json::Json openai_chat_message(const ChatMessage& message) {
  if (message.role == ChatRole::Tool) {
    return {
        {"role", "tool"}, {"tool_call_id", message.tool_call_id.value_or(std::string())}, {"content", message.content}};
  }
  if (message.role == ChatRole::Assistant && message.tool_calls) {
    json::Json calls = json::Json::array();
    for (const auto& call : *message.tool_calls) {
      calls.push_back({{"id", call.id},
                       {"type", "function"},
                       {"function", {{"name", call.name}, {"arguments", body_text(call.arguments)}}}});
    }
    json::Json item{{"role", "assistant"}, {"tool_calls", std::move(calls)}};
    if (!message.content.empty()) item["content"] = message.content;
    return item;
  }
  return {{"role", json_name(message.role)}, {"content", message.content}};
}

json::Json openai_tools(const std::vector<ToolDefinition>& tools) {
  json::Json out = json::Json::array();
  for (const auto& tool : tools) {
    out.push_back(
        {{"type", "function"},
         {"function", {{"name", tool.name}, {"description", tool.description}, {"parameters", tool.parameters}}}});
  }
  return out;
}

namespace {

bool mergeable(const json::Json& message) {
  return !message.contains("tool_calls") && !message.contains("tool_call_id") && message.contains("content") &&
         message["content"].is_string();
}

}  // namespace

std::vector<json::Json> to_openai_messages(const ChatTurnRequest& turn, bool allow_system_role) {
  std::string system_text;
  const auto gather = [&](std::string_view piece) {
    if (piece.empty()) return;
    if (!system_text.empty()) system_text += "\n\n";
    system_text += piece;
  };
  if (turn.system_prompt) gather(*turn.system_prompt);
  for (const auto& message : turn.messages) {
    if (message.role == ChatRole::System) gather(message.content);
  }

  std::vector<json::Json> out;
  out.reserve(turn.messages.size() + 1);
  // An empty system text counts as placed from the start.
  bool placed = system_text.empty();
  if (allow_system_role && !placed) {
    out.push_back({{"role", "system"}, {"content", system_text}});
    placed = true;
  }
  for (const auto& message : turn.messages) {
    switch (message.role) {
      case ChatRole::System: break;
      case ChatRole::User:
        if (!placed) {
          out.push_back({{"role", "user"}, {"content", system_text + "\n\n" + message.content}});
          placed = true;
        } else {
          out.push_back({{"role", "user"}, {"content", message.content}});
        }
        break;
      case ChatRole::Assistant:
      case ChatRole::Tool: out.push_back(openai_chat_message(message)); break;
    }
  }
  if (!placed) out.insert(out.begin(), json::Json{{"role", "user"}, {"content", system_text}});

  std::vector<json::Json> merged;
  merged.reserve(out.size());
  for (auto& element : out) {
    if (!merged.empty()) {
      auto& last = merged.back();
      const bool same_role = last.contains("role") == element.contains("role") &&
                             (!element.contains("role") || last["role"] == element["role"]);
      if (same_role && mergeable(last) && mergeable(element)) {
        last["content"] = last["content"].get<std::string>() + "\n\n" + element["content"].get<std::string>();
        continue;
      }
    }
    merged.push_back(std::move(element));
  }
  return merged;
}

}  // namespace provider

std::expected<void, ProviderError> privacy_permits(PrivacyMode mode, ProviderType type) {
  if (provider_record(type).permitted_in.contains(mode)) return {};
  return provider_failure(
      ProviderErrorKind::Privacy,
      fmt::format(
          "Privacy mode is set to {}, which does not permit {}. Choose a local model, or change the privacy mode in AI "
          "settings.",
          display_name(mode), display_name(type)));
}

std::expected<void, ProviderError> enforce_privacy_mode(ProviderType type) {
  auto mode = current_privacy_mode();
  if (!mode) return provider_failure(ProviderErrorKind::Refused, std::move(mode.error()));
  return privacy_permits(*mode, type);
}

bool endpoint_is_loopback(std::string_view endpoint) { return platform::url_is_loopback(endpoint); }

void bound_call_time(platform::HttpOptions& options, ProviderType type) {
  if (options.total_timeout.count() == 0) options.total_timeout = provider_time_limit(type);
}

std::string exchange_failure_text(const platform::HttpError& error) {
  if (error.kind != platform::HttpFailure::Timeout || !error.text.starts_with("operation timed out")) return error.text;
  return fmt::format(
      "{}: the provider did not finish its reply within the AI call time limit. Try again, or raise "
      "provider_time_limit_secs in ai_settings.json (from {} to {} seconds).",
      error.text, kMinProviderTimeLimitSecs, kMaxProviderTimeLimitSecs);
}

std::expected<ClaudeClient, ProviderError> claude_client_from_config(const ProviderConfig& config,
                                                                     platform::HttpOptions options) {
  bound_call_time(options, ProviderType::Claude);
  if (!config.api_key) return provider_failure(ProviderErrorKind::Refused, "Claude API key not configured");
  return ClaudeClient{*config.api_key, config.model.value_or(std::string(kDefaultClaudeModel)),
                      platform::HttpClient(options)};
}

std::expected<OpenAIClient, ProviderError> openai_client_from_config(const ProviderConfig& config,
                                                                     platform::HttpOptions options) {
  bound_call_time(options, ProviderType::OpenAI);
  if (!config.api_key) return provider_failure(ProviderErrorKind::Refused, "OpenAI API key not configured");
  return OpenAIClient{*config.api_key, config.model.value_or(std::string(kDefaultOpenAIModel)),
                      platform::HttpClient(options)};
}

std::expected<BedrockClient, ProviderError> bedrock_client_from_config(const ProviderConfig& config,
                                                                       platform::HttpOptions options) {
  using enum ProviderErrorKind;
  bound_call_time(options, ProviderType::Bedrock);
  if (!config.access_key_id) return provider_failure(Refused, "AWS Access Key ID not configured");
  if (!config.secret_access_key) return provider_failure(Refused, "AWS Secret Access Key not configured");
  const std::string region = config.region.value_or(std::string(kDefaultBedrockRegion));
  if (!config.model || blank(*config.model)) {
    return provider_failure(Refused, "No Bedrock model configured — set a model id or inference profile ARN");
  }
  BedrockClient client{*config.access_key_id, *config.secret_access_key,    region, *config.model,
                       std::nullopt,          platform::HttpClient(options)};
  if (config.session_token && !blank(config.session_token->view())) client.session_token = *config.session_token;
  return client;
}

std::expected<ManagedClient, ProviderError> managed_client_from_config(const ProviderConfig& config,
                                                                       platform::HttpOptions options) {
  bound_call_time(options, ProviderType::Managed);
  const std::string endpoint = config.endpoint.value_or(std::string(default_managed_endpoint()));
  const auto url = platform::parse_url(endpoint);
  const bool https = url && url->scheme == "https" && !url->host.empty();
  const bool local_http = url && url->scheme == "http" && !url->host.empty() && platform::host_is_loopback(url->host);
  if (!https && !local_http) {
    return provider_failure(
        ProviderErrorKind::Refused,
        fmt::format(
            "The Morvantix AI endpoint {} is not an https address. The hosted service is reached only over https (plain "
            "http only on this machine); correct the endpoint in AI settings.",
            endpoint));
  }
  ManagedClient client{endpoint, config.model.value_or(std::string(kDefaultManagedModel)), std::nullopt,
                       platform::HttpClient(options)};
  if (config.api_key) client.api_key = *config.api_key;
  return client;
}

std::string status_failure(std::string_view prefix, int status, std::string_view body) {
  return fmt::format("{} ({}): {}", prefix, platform::status_line(status), platform::quote_body(body));
}

std::expected<platform::HttpResponse, ProviderError> send_exchange(const platform::HttpClient& http,
                                                                   const platform::HttpRequest& request,
                                                                   const ExchangeTexts& texts) {
  auto response = http.send(request);
  if (!response) {
    const auto& error = response.error();
    const std::string text = exchange_failure_text(error);
    const ProviderErrorKind kind = failure_kind(error.kind);
    if (error.status == 0) return provider_failure(kind, fmt::format(fmt::runtime(texts.request_failed), text));
    if (error.status < 200 || error.status > 299) {
      return provider_failure(status_kind(error.status), texts.status_failed(error.status, ""));
    }
    return provider_failure(kind, fmt::format(fmt::runtime(texts.read_failed), text));
  }
  if (!response->success()) {
    return provider_failure(status_kind(response->status), texts.status_failed(response->status, response->body));
  }
  return std::move(*response);
}

ChatResult send_provider_turn(ProviderType type, const ProviderConfig& config, const ChatTurnRequest& request,
                              const platform::HttpOptions& options) {
  if (auto permitted = enforce_privacy_mode(type); !permitted) return std::unexpected(std::move(permitted.error()));
  return provider_client(type).turn(config, request, options);
}

std::expected<void, std::string> record_token_usage(const TokenUsage& usage) {
  return with_ai_settings([&](AiSettings& settings) {
    settings.total_input_tokens = saturating_sum(settings.total_input_tokens, usage.input_tokens);
    settings.total_output_tokens = saturating_sum(settings.total_output_tokens, usage.output_tokens);
  });
}

}  // namespace morvantix::ai
