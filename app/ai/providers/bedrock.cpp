#include "app/ai/providers/bedrock.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "app/platform/http_client.hpp"
#include "app/platform/url.hpp"

namespace morvantix::ai::bedrock {

namespace {

using json::Json;

constexpr std::string_view kAlgorithm = "AWS4-HMAC-SHA256";

// Holds a derived key, written in place (no copy of it is made) and wiped when it goes out of scope.
struct WipedDigest {
  Digest bytes{};
  WipedDigest() = default;
  WipedDigest(const WipedDigest&) = delete;
  WipedDigest& operator=(const WipedDigest&) = delete;
  ~WipedDigest() { platform::secure_zero(bytes.data(), bytes.size()); }
};

// The HMAC-SHA256 of `message` under `key`, written into `out`.
void hmac_into(std::span<const std::uint8_t> key, std::string_view message, Digest& out) {
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
       message.size(), out.data(), &length);
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A header value as it is signed: spaces and tabs trimmed at both ends, inner runs made one space.
void append_canonical_value(SecretString& out, std::string_view value) {
  std::size_t begin = 0;
  std::size_t end = value.size();
  while (begin < end && (value[begin] == ' ' || value[begin] == '\t')) ++begin;
  while (end > begin && (value[end - 1] == ' ' || value[end - 1] == '\t')) --end;
  bool in_space = false;
  for (std::size_t i = begin; i < end; ++i) {
    const bool space = value[i] == ' ' || value[i] == '\t';
    if (space && in_space) continue;
    in_space = space;
    const char c = space ? ' ' : value[i];
    out.append(std::string_view(&c, 1));
  }
}

Json text_block(const std::string& text) { return {{"text", text}}; }

// ---- reply records ----

struct ToolUse {
  ToolCall call;
};
json::ReadStatus read_value(const Json& value, ToolUse& out) {
  return json::read_record(value, "BedrockToolUse", json::field("toolUseId", out.call.id),
                           json::field("name", out.call.name), json::field("input", out.call.arguments));
}

struct ContentBlock {
  std::optional<std::string> text;
  std::optional<ToolUse> tool_use;
};
json::ReadStatus read_value(const Json& value, ContentBlock& out) {
  return json::read_record(value, "BedrockContentBlock", json::field("text", out.text),
                           json::field("toolUse", out.tool_use));
}

struct Message {
  std::vector<ContentBlock> content;
};
json::ReadStatus read_value(const Json& value, Message& out) {
  return json::read_record(value, "BedrockMessage", json::field("content", out.content));
}

struct Output {
  std::optional<Message> message;
};
json::ReadStatus read_value(const Json& value, Output& out) {
  return json::read_record(value, "BedrockOutput", json::field("message", out.message));
}

struct Usage {
  TokenUsage counts;
};
json::ReadStatus read_value(const Json& value, Usage& out) {
  return json::read_record(value, "BedrockUsage", json::field("inputTokens", out.counts.input_tokens),
                           json::field("outputTokens", out.counts.output_tokens));
}

}  // namespace

// ---- signing ----

std::string uri_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

CivilDate civil_date_from_days(std::int64_t days) {
  // Days to the proleptic Gregorian calendar in 400-year eras counted from 0000-03-01.
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t day_of_era = z - era * 146097;
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;  // March is 0
  CivilDate date;
  date.day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  date.month = static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  date.year = year_of_era + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
}

Digest sha256_digest(std::string_view bytes) {
  Digest digest{};
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

Digest hmac_sha256(std::span<const std::uint8_t> key, std::string_view message) {
  Digest digest{};
  hmac_into(key, message, digest);
  return digest;
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

AmzTime amz_time(std::int64_t seconds) {
  const std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
  const std::int64_t in_day = seconds - days * 86400;
  const CivilDate date = civil_date_from_days(days);
  AmzTime time;
  time.date_stamp = fmt::format("{:04}{:02}{:02}", date.year, date.month, date.day);
  time.amz_date = fmt::format("{}T{:02}{:02}{:02}Z", time.date_stamp, in_day / 3600, in_day % 3600 / 60, in_day % 60);
  return time;
}

std::string canonical_uri(std::string_view path) {
  std::string out;
  out.reserve(path.size() + 16);
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    out += uri_encode(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    out.push_back('/');
    start = slash + 1;
  }
  return out;
}

Signature sign(const SigningRequest& request, const SigningKeys& keys, const AmzTime& time) {
  // The headers by lower-case name, in name order; a repeated name keeps its values in order.
  std::vector<std::pair<std::string, const SecretString*>> headers;
  headers.reserve(request.headers.size());
  for (const auto& [name, value] : request.headers) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
    headers.emplace_back(std::move(lower), &value);
  }
  std::stable_sort(headers.begin(), headers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  Signature out;
  SecretString canonical_headers;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const bool first_of_name = i == 0 || headers[i - 1].first != headers[i].first;
    if (first_of_name) {
      if (i > 0) canonical_headers.append("\n");
      canonical_headers.append(headers[i].first);
      canonical_headers.append(":");
      if (!out.signed_headers.empty()) out.signed_headers += ';';
      out.signed_headers += headers[i].first;
    } else {
      canonical_headers.append(",");
    }
    append_canonical_value(canonical_headers, headers[i].second->view());
  }
  if (!headers.empty()) canonical_headers.append("\n");

  const std::string payload_hash = hex_lower(sha256_digest(request.payload));
  SecretString& creq = out.canonical_request;
  creq.append(request.method);
  creq.append("\n");
  creq.append(request.canonical_uri);
  creq.append("\n");
  creq.append(request.canonical_query);
  creq.append("\n");
  creq.append(canonical_headers.view());
  creq.append("\n");
  creq.append(out.signed_headers);
  creq.append("\n");
  creq.append(payload_hash);

  const std::string scope = fmt::format("{}/{}/{}/aws4_request", time.date_stamp, keys.region, keys.service);
  out.string_to_sign = fmt::format("{}\n{}\n{}\n{}", kAlgorithm, time.amz_date, scope,
                                   hex_lower(sha256_digest(creq.view())));

  // The secret and every key derived from it live only in storage that is wiped: each key is
  // written in place, the secret's copy goes once the first key is made, the keys once signed.
  {
    SecretString material;
    material.assign("AWS4");
    material.append(keys.secret_access_key);
    const auto bytes = [](std::string_view text) {
      return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    WipedDigest date_key;
    hmac_into(bytes(material.view()), time.date_stamp, date_key.bytes);
    material.clear();
    WipedDigest region_key;
    hmac_into(date_key.bytes, keys.region, region_key.bytes);
    WipedDigest service_key;
    hmac_into(region_key.bytes, keys.service, service_key.bytes);
    WipedDigest signing_key;
    hmac_into(service_key.bytes, "aws4_request", signing_key.bytes);
    out.signature = hex_lower(hmac_sha256(signing_key.bytes, out.string_to_sign));
  }

  out.authorization.append(kAlgorithm);
  out.authorization.append(" Credential=");
  out.authorization.append(keys.access_key_id);
  out.authorization.append("/");
  out.authorization.append(scope);
  out.authorization.append(", SignedHeaders=");
  out.authorization.append(out.signed_headers);
  out.authorization.append(", Signature=");
  out.authorization.append(out.signature);
  return out;
}

// ---- the Converse body and reply ----

Json build_converse_body(const ChatTurnRequest& request) {
  Json messages = Json::array();
  const auto& history = request.messages;
  for (std::size_t i = 0; i < history.size();) {
    const ChatMessage& message = history[i];
    switch (message.role) {
      case ChatRole::System: ++i; break;
      case ChatRole::User:
        messages.push_back({{"role", "user"}, {"content", Json::array({text_block(message.content)})}});
        ++i;
        break;
      case ChatRole::Assistant: {
        Json content = Json::array();
        if (!message.tool_calls) {
          content.push_back(text_block(message.content));
        } else {
          if (!message.content.empty()) content.push_back(text_block(message.content));
          for (const auto& call : *message.tool_calls) {
            content.push_back({{"toolUse", {{"toolUseId", call.id}, {"name", call.name}, {"input", call.arguments}}}});
          }
        }
        messages.push_back({{"role", "assistant"}, {"content", std::move(content)}});
        ++i;
        break;
      }
      case ChatRole::Tool: {
        Json results = Json::array();
        for (; i < history.size() && history[i].role == ChatRole::Tool; ++i) {
          results.push_back({{"toolResult",
                              {{"toolUseId", history[i].tool_call_id.value_or(std::string())},
                               {"content", Json::array({text_block(history[i].content)})}}}});
        }
        messages.push_back({{"role", "user"}, {"content", std::move(results)}});
        break;
      }
    }
  }
  Json body{{"messages", std::move(messages)}, {"inferenceConfig", {{"maxTokens", request.max_tokens}}}};
  if (request.system_prompt) body["system"] = Json::array({text_block(*request.system_prompt)});
  if (!request.tools.empty()) {
    Json tools = Json::array();
    for (const auto& tool : request.tools) {
      tools.push_back(
          {{"toolSpec",
            {{"name", tool.name}, {"description", tool.description}, {"inputSchema", {{"json", tool.parameters}}}}}});
    }
    body["toolConfig"] = {{"tools", std::move(tools)}};
  }
  return body;
}

std::expected<ChatResponse, std::string> read_converse_reply(const Json& reply) {
  std::optional<Output> output;
  std::optional<std::string> stop_reason;
  std::optional<Usage> usage;
  if (auto read = json::read_record(reply, "BedrockConverseResponse", json::field("output", output),
                                    json::field("stopReason", stop_reason), json::field("usage", usage));
      !read) {
    return std::unexpected(std::move(read.error()));
  }
  if (!output || !output->message) {
    return std::unexpected(std::string("the reply has no output message (\"output\" is missing or null)"));
  }
  ChatResponse response;
  {
    for (auto& block : output->message->content) {
      if (block.text) response.content += *block.text;
      if (block.tool_use) response.tool_calls.push_back(std::move(block.tool_use->call));
    }
  }
  if (stop_reason == "tool_use") {
    response.finish_reason = FinishReason::ToolUse;
  } else if (stop_reason == "max_tokens") {
    response.finish_reason = FinishReason::MaxTokens;
  }
  if (usage) response.usage = usage->counts;
  return response;
}

// ---- the exchange ----

bool region_is_valid(std::string_view region) {
  return !region.empty() && std::all_of(region.begin(), region.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

std::expected<std::string, std::string> api_origin(std::string_view region) {
  return platform::service_origin("MORVANTIX_BEDROCK_URL",
                                  fmt::format("https://bedrock-runtime.{}.amazonaws.com", region));
}

std::expected<platform::HttpRequest, std::string> converse_request(const BedrockClient& client,
                                                                   const ChatTurnRequest& request,
                                                                   std::int64_t seconds_since_1970) {
  if (!region_is_valid(client.region)) {
    return std::unexpected(fmt::format(
        "The AWS region \"{}\" is not a region name (lower-case letters, digits and hyphens, such as us-east-1). "
        "Correct the Bedrock region in AI settings.",
        client.region));
  }
  const auto origin = api_origin(client.region);
  if (!origin) return std::unexpected(fmt::format("Bedrock API request failed: {}", origin.error()));
  const auto url = platform::parse_url(*origin);  // the service check has parsed it already
  std::string host = url->host;
  if (url->port) host += fmt::format(":{}", *url->port);

  std::string prefix = url->rest;  // a gateway's path, without its trailing "/"
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();

  platform::HttpRequest http_request;
  http_request.method = "POST";
  const std::string path = prefix + fmt::format("/model/{}/converse", uri_encode(client.model));
  http_request.url = url->origin() + path;
  http_request.body = body_text(build_converse_body(request));

  SigningRequest signing;
  signing.method = "POST";
  signing.canonical_uri = canonical_uri(path);
  signing.payload = http_request.body;
  const AmzTime time = amz_time(seconds_since_1970);
  signing.headers.emplace_back("content-type", SecretString("application/json"));
  signing.headers.emplace_back("host", SecretString(host));
  signing.headers.emplace_back("x-amz-date", SecretString(time.amz_date));
  if (client.session_token) signing.headers.emplace_back("x-amz-security-token", *client.session_token);
  Signature signature = sign(
      signing, {client.access_key_id.view(), client.secret_access_key.view(), client.region, "bedrock"}, time);

  http_request.add_header("content-type", "application/json");
  http_request.add_header("x-amz-date", time.amz_date);
  http_request.add_header("authorization", std::move(signature.authorization));
  if (client.session_token) http_request.add_header("x-amz-security-token", *client.session_token);
  return http_request;
}

ChatResult converse(const BedrockClient& client, const ChatTurnRequest& request) {
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  auto http_request = converse_request(client, request, now);
  if (!http_request) return provider_failure(ProviderErrorKind::Refused, std::move(http_request.error()));

  const ExchangeTexts texts{
      "Bedrock API request failed: {}", "Failed to parse Bedrock response: {}",
      [](int status, std::string_view body) { return status_failure("Bedrock API error", status, body); }};
  auto response = send_exchange(client.http, *http_request, texts);
  if (!response) return std::unexpected(std::move(response.error()));
  auto parsed = platform::parse_reply(response->body);
  if (!parsed) {
    return provider_failure(
        ProviderErrorKind::Format,
        fmt::format("Failed to parse Bedrock response: error decoding response body: {} for url ({})", parsed.error(),
                    http_request->url));
  }
  auto reply = read_converse_reply(*parsed);
  if (!reply) {
    return provider_failure(
        ProviderErrorKind::Format,
        fmt::format("Failed to parse Bedrock response: error decoding response body: {} for url ({})", reply.error(),
                    http_request->url));
  }
  return std::move(*reply);
}

}  // namespace morvantix::ai::bedrock
