#include "app/ai/providers/provider_clients.hpp"

#include <array>
#include <type_traits>

#include <fmt/format.h>

#include "app/ai/providers/bedrock.hpp"
#include "app/ai/providers/claude.hpp"
#include "app/ai/providers/local.hpp"
#include "app/ai/providers/managed.hpp"
#include "app/ai/providers/model_listing.hpp"
#include "app/ai/providers/openai.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai {

namespace {

// The pieces each entry is made of: a client builder (`Builder`, taking the entry and the HTTP
// options) and the client's call on the built client.
template <class Client>
using Builder = std::expected<Client, ProviderError> (*)(const ProviderConfig&, platform::HttpOptions);
template <class Client>
using Call = ChatResult (*)(const Client&, const ChatTurnRequest&);

template <class Client, Builder<Client> build, Call<Client> call>
ChatResult built_turn(const ProviderConfig& config, const ChatTurnRequest& request,
                      const platform::HttpOptions& options) {
  auto client = build(config, options);
  if (!client) return std::unexpected(std::move(client.error()));
  return call(*client, request);
}

// A whole reply forwarded as one text chunk and one done chunk.
StreamResult forward_whole_reply(const ChatResult& reply, const ChunkChannel& channel) {
  if (!reply) return std::unexpected(reply.error());
  for (const StreamChunk& chunk : {StreamChunk{TextChunk{reply->content}}, StreamChunk{DoneChunk{reply->usage}}}) {
    if (auto sent = send_stream_chunk(channel, chunk); !sent) {
      return provider_failure(ProviderErrorKind::Network, std::move(sent.error()));
    }
  }
  return {};
}

template <class Client, Builder<Client> build, Call<Client> call>
StreamResult whole_reply_stream(const ProviderConfig& config, const ChatTurnRequest& request,
                                const ChunkChannel& channel) {
  auto client = build(config, {});
  if (!client) return std::unexpected(std::move(client.error()));
  return forward_whole_reply(call(*client, request), channel);
}

template <class Client, Builder<Client> build,
          StreamResult (*stream)(const Client&, const ChatTurnRequest&, const ChunkChannel&)>
StreamResult built_stream(const ProviderConfig& config, const ChatTurnRequest& request, const ChunkChannel& channel) {
  auto client = build(config, {});
  if (!client) return std::unexpected(std::move(client.error()));
  return stream(*client, request, channel);
}

template <class Client, Builder<Client> build, Call<Client> call, const std::string_view& label>
std::expected<std::string, ProviderError> built_test(const ProviderConfig& config, const ChatTurnRequest& request,
                                                     const platform::HttpOptions& options) {
  auto client = build(config, options);
  if (!client) return std::unexpected(std::move(client.error()));
  return connected_text(label, call(*client, request));
}

template <class Client, Builder<Client> build,
          std::expected<std::vector<std::string>, ProviderError> (*list)(const Client&)>
std::expected<std::vector<std::string>, ProviderError> built_listing(const ProviderConfig& config,
                                                                     const platform::HttpOptions& options) {
  auto client = build(config, options);
  if (!client) return std::unexpected(std::move(client.error()));
  return list(*client);
}

ChatResult local_turn(const ProviderConfig& config, const ChatTurnRequest& request,
                      const platform::HttpOptions& options) {
  return local::chat_with_tools(config, request, options);
}

// The local test goes to the backend the entry names: the built-in engine on its model file, or
// Ollama (started when it is installed and not running), on this machine unless the privacy mode
// lets it elsewhere. The HTTP options are the backend's own.
std::expected<std::string, ProviderError> local_test(const ProviderConfig& entry, const ChatTurnRequest& request,
                                                     const platform::HttpOptions&) {
  using enum ProviderErrorKind;
  if (auto present = local::check_builtin_model_file(entry); !present) {
    return provider_failure(Refused, std::move(present.error()));
  }
  switch (local_backend_of(entry)) {
    case LocalBackend::Unset:
      return provider_failure(Refused,
                              "No local model selected. Choose one under Built-in or Ollama, then test again.");
    case LocalBackend::Builtin: return connected_text("Built-in engine", local::chat_with_tools(entry, request));
    case LocalBackend::Ollama: break;
  }
  const std::string endpoint = entry.endpoint.value_or(std::string(kDefaultLocalEndpoint));
  if (auto permitted = local::check_local_endpoint_privacy(entry); !permitted) {
    return std::unexpected(std::move(permitted.error()));
  }
  if (auto running = local::ollama_ready_for_turn(endpoint); !running) {
    return std::unexpected(std::move(running.error()));
  }
  auto client = local::ollama_client_from_config(entry);
  if (!client) return provider_failure(Refused, std::move(client.error()));
  return connected_text("Ollama", local::ollama_chat_with_tools(*client, request));
}

constexpr std::string_view kClaudeLabel = "Claude";
constexpr std::string_view kOpenAILabel = "OpenAI";
constexpr std::string_view kBedrockLabel = "Bedrock";
constexpr std::string_view kManagedLabel = "Morvantix AI";

// One entry. Each call is an argument without a default: an entry that leaves one out, or gives
// null for a call every provider has, does not compile. `list_models` is a call or null, as the
// provider's record says. (The table cannot test its calls against null itself: with the null
// checks of the undefined-behaviour sanitizer, GCC does not take the address of a template's
// instance for a constant known to be non-null.)
template <class Turn, class Stream, class Test>
consteval ProviderClient client_entry(ProviderType type, Turn turn, Stream stream, Test test,
                                      decltype(ProviderClient::list_models) list_models) {
  static_assert(!std::is_null_pointer_v<Turn> && !std::is_null_pointer_v<Stream> && !std::is_null_pointer_v<Test>,
                "every provider has a turn, a streamed turn and a connection test");
  return {.type = type, .turn = turn, .stream = stream, .test = test, .list_models = list_models};
}

// In the order of ProviderType. A type without an entry breaks the order: the entries after it move
// up one, and the last one left out is made empty, of the first type.
constexpr std::array<ProviderClient, kProviderCount> kClients = {
    client_entry(ProviderType::Claude, built_turn<ClaudeClient, claude_client_from_config, claude::chat_with_tools>,
                 built_stream<ClaudeClient, claude_client_from_config, stream_claude_turn>,
                 built_test<ClaudeClient, claude_client_from_config, claude::chat_with_tools, kClaudeLabel>,
                 built_listing<ClaudeClient, claude_client_from_config, list_claude_models>),
    client_entry(ProviderType::OpenAI, built_turn<OpenAIClient, openai_client_from_config, openai::chat_with_tools>,
                 built_stream<OpenAIClient, openai_client_from_config, stream_openai_turn>,
                 built_test<OpenAIClient, openai_client_from_config, openai::chat_with_tools, kOpenAILabel>,
                 built_listing<OpenAIClient, openai_client_from_config, list_openai_models>),
    client_entry(ProviderType::Bedrock, built_turn<BedrockClient, bedrock_client_from_config, bedrock::converse>,
                 whole_reply_stream<BedrockClient, bedrock_client_from_config, bedrock::converse>,
                 built_test<BedrockClient, bedrock_client_from_config, bedrock::converse, kBedrockLabel>, nullptr),
    client_entry(ProviderType::Local, local_turn, stream_local_turn, local_test, nullptr),
    client_entry(ProviderType::Managed, built_turn<ManagedClient, managed_client_from_config, managed::chat_with_tools>,
                 whole_reply_stream<ManagedClient, managed_client_from_config, managed::chat_with_tools>,
                 built_test<ManagedClient, managed_client_from_config, managed::chat_with_tools, kManagedLabel>,
                 nullptr),
};

constexpr bool clients_in_type_order() {
  for (std::size_t i = 0; i < kClients.size(); ++i) {
    if (static_cast<std::size_t>(kClients[i].type) != i) return false;
  }
  return true;
}
static_assert(clients_in_type_order(), "one client entry for each provider type, in the order of ProviderType");

}  // namespace

const ProviderClient& provider_client(ProviderType type) { return kClients[static_cast<std::size_t>(type)]; }

std::expected<std::string, ProviderError> connected_text(std::string_view label, const ChatResult& reply) {
  if (!reply) return std::unexpected(reply.error());
  return fmt::format("{} connected: {}", label, unicode::trim(reply->content));
}

}  // namespace morvantix::ai
