#pragma once
// What each provider's client does, one entry per provider type in type order (the data of each
// provider, its names, privacy modes, settings fields and defaults, are its record in
// app/ai/settings/provider_records): a plain turn, a streamed turn, the connection test and, for a
// provider whose record says its models come from the account, the live model list. Every
// command that sends a turn, tests a connection or lists models reads this table, so that a
// provider without an entry fails to compile here, not in a switch somewhere above.
//
// None of these runs the privacy rule (the caller does, before: `enforce_privacy_mode`); each
// runs the provider's client builder first, whose failure ends the call unsent.

#include <expected>
#include <string>
#include <vector>

#include "app/ai/providers/chat_stream.hpp"
#include "app/ai/providers/provider.hpp"

namespace morvantix::ai {

struct ProviderClient {
  ProviderType type;
  // One turn, its reply whole.
  ChatResult (*turn)(const ProviderConfig& config, const ChatTurnRequest& request,
                     const platform::HttpOptions& options);
  // One turn streamed to the channel; a provider that does not stream sends its whole reply as one
  // text chunk and one done chunk.
  StreamResult (*stream)(const ProviderConfig& config, const ChatTurnRequest& request, const ChunkChannel& channel);
  // The connection test: "{label} connected: {reply}", the reply to `request` trimmed.
  std::expected<std::string, ProviderError> (*test)(const ProviderConfig& config, const ChatTurnRequest& request,
                                                    const platform::HttpOptions& options);
  // The account's models; null where the record says the models are not listed from the account.
  std::expected<std::vector<std::string>, ProviderError> (*list_models)(const ProviderConfig& config,
                                                                        const platform::HttpOptions& options);
};

// The entry of that type.
const ProviderClient& provider_client(ProviderType type);

// "{label} connected: {reply}" with the reply's content trimmed at both ends, or the reply's failure.
std::expected<std::string, ProviderError> connected_text(std::string_view label, const ChatResult& reply);

}  // namespace morvantix::ai
