#pragma once
// The AWS Bedrock Converse client, with the program's own AWS Signature Version 4 signing
// ("AWS4-HMAC-SHA256", service "bedrock", headers signed: content-type, host, x-amz-date and,
// with temporary credentials, x-amz-security-token).
//
// The request goes to the region's runtime endpoint, https://bedrock-runtime.{region}.amazonaws.com,
// or to the origin in MORVANTIX_BEDROCK_URL (a company gateway, a test server), which replaces it
// whole; the signature then names the host actually contacted, and still the region. A region
// other than lower-case letters, digits and hyphens is refused, so that no signed request can be
// steered to another host.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ai/providers/provider.hpp"

namespace morvantix::ai::bedrock {

// ---- the signing routines ----

// Every byte of the text other than A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%XX" (upper-case hex).
std::string uri_encode(std::string_view text);

struct CivilDate {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1 to 12
  unsigned day = 1;    // 1 to 31
};
// The Gregorian date `days` whole days after 1970-01-01.
CivilDate civil_date_from_days(std::int64_t days);

using Digest = std::array<std::uint8_t, 32>;
Digest sha256_digest(std::string_view bytes);
Digest hmac_sha256(std::span<const std::uint8_t> key, std::string_view message);
std::string hex_lower(std::span<const std::uint8_t> bytes);

// One reading of the clock: "20150830" and "20150830T123600Z".
struct AmzTime {
  std::string date_stamp;
  std::string amz_date;
};
AmzTime amz_time(std::int64_t seconds_since_1970);

// A path's canonical form: each segment (between slashes) encoded with uri_encode. For the
// request path "/model/a%3Ab/converse" that is "/model/a%253Ab/converse".
std::string canonical_uri(std::string_view path);

struct SigningRequest {
  std::string_view method;
  std::string canonical_uri;
  std::string_view canonical_query;  // already in canonical form; empty for Converse
  // The headers to sign, as sent: names in any letter case, a name may repeat (its values are
  // joined by commas in order); values are trimmed and inner runs of spaces become one.
  std::vector<std::pair<std::string, SecretString>> headers;
  std::string_view payload;  // the exact body bytes
};

struct SigningKeys {
  std::string_view access_key_id;
  std::string_view secret_access_key;
  std::string_view region;
  std::string_view service;
};

struct Signature {
  SecretString canonical_request;  // holds the session token when one is signed
  std::string string_to_sign;
  std::string signed_headers;
  std::string signature;
  SecretString authorization;  // "AWS4-HMAC-SHA256 Credential=..., SignedHeaders=..., Signature=..."
};

// Signature Version 4 of a request in its header form. Total: nothing is checked.
Signature sign(const SigningRequest& request, const SigningKeys& keys, const AmzTime& time);

// ---- the Converse exchange ----

// {"messages", "inferenceConfig": {"maxTokens"}, "system" (with a prompt), "toolConfig" (with
// tools)}: system messages left out, a run of tool results one user message, keys in ascending
// order.
json::Json build_converse_body(const ChatTurnRequest& request);

// The Converse reply read into a neutral reply (the text blocks joined, the toolUse blocks as
// tool calls, "tool_use" and "max_tokens" mapped, any other stop reason stop); the failure is
// the reader's description.
std::expected<ChatResponse, std::string> read_converse_reply(const json::Json& reply);

// Whether a region name can be signed and sent: one or more of a-z, 0-9 and "-".
bool region_is_valid(std::string_view region);

// The origin for a region: MORVANTIX_BEDROCK_URL, else https://bedrock-runtime.{region}.amazonaws.com.
std::expected<std::string, std::string> api_origin(std::string_view region);

// The signed Converse request (URL, headers and body) for the client at `seconds_since_1970`.
std::expected<platform::HttpRequest, std::string> converse_request(const BedrockClient& client,
                                                                   const ChatTurnRequest& request,
                                                                   std::int64_t seconds_since_1970);

// One Converse exchange, signed at the current time. Failures: "Bedrock API request failed: {}",
// "Bedrock API error ({status}): {body}", "Failed to parse Bedrock response: {}", and the
// refusal of a region that is not a region name.
ChatResult converse(const BedrockClient& client, const ChatTurnRequest& request);

}  // namespace morvantix::ai::bedrock
