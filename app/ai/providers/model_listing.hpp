#pragma once
// The models an Anthropic or OpenAI account may use, from the provider's model list.

#include <expected>
#include <string>
#include <vector>

#include "app/ai/providers/provider.hpp"

namespace morvantix::ai {

// GET {origin}/v1/models?limit=1000 with the key and the API version; every id in reply order.
std::expected<std::vector<std::string>, ProviderError> list_claude_models(const ClaudeClient& client);

// GET {origin}/v1/models with the bearer key; the chat models (`keep_openai_chat_models`).
std::expected<std::vector<std::string>, ProviderError> list_openai_models(const OpenAIClient& client);

// The ids that begin with "gpt-", "chatgpt", "o1", "o3" or "o4" and contain none of the words of
// audio, image, search, embedding and the like, in descending byte order (duplicates kept).
std::vector<std::string> keep_openai_chat_models(std::vector<std::string> ids);

}  // namespace morvantix::ai
