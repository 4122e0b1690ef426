/*
 * Asks Anthropic or OpenAI for the models of an account and returns their ids. Each list function
 * prepares its own headers, origin, path and set of texts, then both share fetch_model_ids, which
 * sends a single GET and turns its failures into a ProviderError in that provider's wording. The
 * Claude ids are returned as read, while the OpenAI ids are filtered and sorted first.
 */
#include "app/ai/providers/model_listing.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "app/ai/providers/claude.hpp"
#include "app/ai/providers/openai.hpp"
#include "app/platform/http_client.hpp"

namespace morvantix::ai {

namespace {

// The patterns are filled through fmt::runtime, so they are checked when used and not at compile
// time. A pattern with more placeholders than its use supplies makes fmt throw: request_failed and
// parse_failed get one argument, status_error gets two, the status line and then the body.
struct ListTexts {
  std::string_view request_failed;  // "... models request failed: {}"
  std::string_view status_error;    // "... models error ({}): {}"
  std::string_view parse_failed;    // "Failed to parse ... models response: {}"
};

constexpr ListTexts kClaudeTexts = {"Claude models request failed: {}", "Claude models error ({}): {}",
                                    "Failed to parse Claude models response: {}"};
constexpr ListTexts kOpenAITexts = {"OpenAI models request failed: {}", "OpenAI models error ({}): {}",
                                    "Failed to parse OpenAI models response: {}"};

// {"data": [{"id": text}, ...]}: only those keys are read.
json::ReadStatus read_model_ids(const json::Json& value, std::vector<std::string>& ids) {
  struct Entry {
    std::string id;
  };
  std::vector<json::Json> data;
  if (auto read = json::read_record(value, "ModelsResponse", json::field("data", data)); !read) return read;
  ids.clear();
  ids.reserve(data.size());
  for (const auto& element : data) {
    Entry entry;
    // One bad entry fails the whole list. The ids read before it are still in the output then, so
    // a caller must not use them after a failure.
    if (auto read = json::read_record(element, "ModelEntry", json::field("id", entry.id)); !read) return read;
    ids.push_back(std::move(entry.id));
  }
  return {};
}

// The checks run in a fixed order and the first failure returns: origin, transport, status, body.
// The body is parsed only after a success status, so an error page is reported with its status and
// not as a parse failure.
std::expected<std::vector<std::string>, ProviderError> fetch_model_ids(
    const platform::HttpClient& http, const std::expected<std::string, std::string>& origin, std::string_view path,
    std::vector<platform::HttpHeader> headers, const ListTexts& texts) {
  using enum ProviderErrorKind;
  // The callers pass the origin lookup in unchecked; its failure is reported here before anything
  // is sent.
  if (!origin) return provider_failure(Refused, fmt::format(fmt::runtime(texts.request_failed), origin.error()));
  platform::HttpRequest request;
  request.method = "GET";
  request.url = *origin + std::string(path);
  request.headers = std::move(headers);
  auto response = http.send(request);
  if (!response) {
    const auto& error = response.error();
    // An oversized answer did arrive, so it is worded as a parse failure of kind Limit and not as
    // a failed request.
    if (error.kind == platform::HttpFailure::TooLarge) {
      return provider_failure(Limit, fmt::format(fmt::runtime(texts.parse_failed), error.text));
    }
    return provider_failure(failure_kind(error.kind), fmt::format(fmt::runtime(texts.request_failed), error.text));
  }
  if (!response->success()) {
    return provider_failure(status_kind(response->status),
                            fmt::format(fmt::runtime(texts.status_error), platform::status_line(response->status),
                                        platform::quote_body(response->body)));
  }
  auto parsed = platform::parse_reply(response->body);
  std::vector<std::string> ids;
  // When the body is not JSON, the parser's error takes the place of the reader's, and both end in
  // the Format failure below.
  json::ReadStatus read = parsed ? read_model_ids(*parsed, ids) : json::ReadStatus(std::unexpected(parsed.error()));
  if (!read) {
    return provider_failure(
        Format, fmt::format(fmt::runtime(texts.parse_failed),
                            fmt::format("error decoding response body: {} for url ({})", read.error(), request.url)));
  }
  return ids;
}

}  // namespace

std::expected<std::vector<std::string>, ProviderError> list_claude_models(const ClaudeClient& client) {
  std::vector<platform::HttpHeader> headers;
  headers.push_back({"x-api-key", client.api_key});
  headers.push_back({"anthropic-version", SecretString(claude::kApiVersion)});
  // limit=1000 asks for up to 1000 ids in one answer, since fetch_model_ids sends one GET and
  // follows no pages.
  return fetch_model_ids(client.http, claude::api_origin(), "/v1/models?limit=1000", std::move(headers), kClaudeTexts);
}

std::expected<std::vector<std::string>, ProviderError> list_openai_models(const OpenAIClient& client) {
  SecretString bearer("Bearer ");
  bearer.append(client.api_key.view());
  std::vector<platform::HttpHeader> headers;
  headers.push_back({"authorization", std::move(bearer)});
  auto ids = fetch_model_ids(client.http, openai::api_origin(), "/v1/models", std::move(headers), kOpenAITexts);
  if (!ids) return ids;
  return keep_openai_chat_models(std::move(*ids));
}

std::vector<std::string> keep_openai_chat_models(std::vector<std::string> ids) {
  constexpr std::array<std::string_view, 5> prefixes = {"gpt-", "chatgpt", "o1", "o3", "o4"};
  constexpr std::array<std::string_view, 11> words = {"audio",    "realtime", "transcribe", "tts",
                                                      "image",    "search",   "embedding",  "moderation",
                                                      "instruct", "dall-e",   "whisper"};
  // An id must pass both tests: "gpt-4o" stays, "gpt-4o-audio-preview" goes because of "audio",
  // and "text-embedding-3-small" already fails on its prefix. The words match anywhere in the id,
  // and case counts.
  std::erase_if(ids, [&](const std::string& id) {
    const bool prefixed = std::any_of(prefixes.begin(), prefixes.end(), [&](auto p) { return id.starts_with(p); });
    const bool excluded = std::any_of(words.begin(), words.end(),
                                      [&](auto w) { return id.find(w) != std::string::npos; });
    return !prefixed || excluded;
  });
  // Larger bytes come first, so "o3" precedes "gpt-4o", which precedes "gpt-4" and then
  // "chatgpt-4o-latest". Numbers are not compared as numbers.
  std::sort(ids.begin(), ids.end(), std::greater<>());
  return ids;
}

}  // namespace morvantix::ai
