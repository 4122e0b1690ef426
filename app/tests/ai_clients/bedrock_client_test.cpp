/*
 * Tests the Bedrock client from the inside out: first the signing routines against fixture
 * references, then the mapping between chat turns and Converse JSON, then whole exchanges with a
 * scripted local server. In the exchanges, a client built with fixed test keys sends a request,
 * the server records it, and the signature is computed again from the recorded bytes and compared
 * with the one received. The origin is taken from the environment variable MORVANTIX_BEDROCK_URL,
 * which the whole process shares, so tests that depend on the origin set or clear it before they
 * build a request.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "app/ai/providers/bedrock.hpp"
#include "app/tests/ai_clients/client_fixture.hpp"

namespace morvantix::ai::testing {
namespace {

using bedrock::AmzTime;
using bedrock::SigningRequest;

// Copies the text out of the secret wrapper into a plain string, so that the EXPECT macros can
// compare it and print it on failure.
std::string view(const SecretString& text) { return std::string(text.view()); }

// The two keys are repeated as literals in signature_as_received, which can only reproduce the
// signature while both places agree. Without a token the client's session_token stays empty, which
// stands for long-term credentials.
BedrockClient client_for(std::string region, std::string model, std::optional<std::string> token = std::nullopt,
                         platform::HttpOptions options = quick_options()) {
  BedrockClient client{
      SecretString("AKIDTEST"),     SecretString("secret/key+TEST"), std::move(region), std::move(model), std::nullopt,
      platform::HttpClient(options)};
  if (token) client.session_token = SecretString(*token);
  return client;
}

// The signature the request would carry if it had been signed as it arrived: its path, the signed
// headers with the values received, its exact body.
std::string signature_as_received(const RecordedRequest& request, std::string_view region) {
  SigningRequest signing;
  signing.method = request.method;
  // The target arrives with its model id percent-encoded once, and canonical_uri encodes it again:
  // a colon sent as %3A is signed as %253A.
  signing.canonical_uri = bedrock::canonical_uri(request.target);
  signing.payload = request.body;
  for (const char* name : {"content-type", "host", "x-amz-date", "x-amz-security-token"}) {
    // A header that did not arrive is left out rather than signed with an empty value, since its
    // mere name would change the list of signed headers. This is how one helper serves requests
    // with and without a session token.
    if (request.headers.count(name)) signing.headers.emplace_back(name, SecretString(request.header(name)));
  }
  const std::string amz_date = request.header("x-amz-date");
  // The time comes from the received header, not from the clock, so the result does not depend on
  // when the check runs. For 20150830T123600Z the first eight characters give the date stamp
  // 20150830.
  const AmzTime time{amz_date.substr(0, 8), amz_date};
  return view(bedrock::sign(signing, {"AKIDTEST", "secret/key+TEST", region, "bedrock"}, time).authorization);
}

TEST(BedrockSigning, ThePublishedTestSuiteCasesGiveTheirCanonicalRequestsStringsToSignAndSignatures) {
  const Json suite = read_fixture("sigv4_suite.json");
  const AmzTime time = bedrock::amz_time(suite.at("seconds_since_1970").get<std::int64_t>());
  EXPECT_EQ(time.amz_date, "20150830T123600Z");
  const std::string access = suite.at("access_key_id");
  const std::string secret = suite.at("secret_access_key");
  const std::string region = suite.at("region");
  const std::string service = suite.at("service");
  for (const auto& c : suite.at("cases")) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    SigningRequest request;
    const std::string method = c.at("method");
    const std::string body = c.at("body");
    request.method = method;
    request.canonical_uri = bedrock::canonical_uri(c.at("path").get<std::string>());
    request.payload = body;
    // Headers are a list of name and value pairs, not a JSON object, so a case can repeat a name
    // and fix the order in which the headers are handed over.
    for (const auto& header : c.at("headers")) {
      request.headers.emplace_back(header.at(0).get<std::string>(), SecretString(header.at(1).get<std::string>()));
    }
    const auto signature = bedrock::sign(request, {access, secret, region, service}, time);
    // The three results are compared in the order in which they build on each other: the canonical
    // request is hashed into the string to sign, which is signed for the authorization. The first
    // mismatch therefore shows the step that went wrong.
    EXPECT_EQ(view(signature.canonical_request), c.at("canonical_request").get<std::string>());
    EXPECT_EQ(signature.string_to_sign, c.at("string_to_sign").get<std::string>());
    EXPECT_EQ(view(signature.authorization), c.at("authorization").get<std::string>());
  }
}

TEST(BedrockSigning, AConverseRequestCarriesBotocoresSignatureForTheSameBodyTimeAndTemporaryCredentials) {
  const Json reference = read_fixture("bedrock_botocore_reference.json");
  const ChatTurnRequest turn = turn_of(reference.at("turn"));
  ::unsetenv("MORVANTIX_BEDROCK_URL");
  // With the origin variable cleared just above, the URL and the signed host are those of the
  // region's own endpoint, as in the reference.
  BedrockClient client{SecretString(reference.at("access_key_id").get<std::string>()),
                       SecretString(reference.at("secret_access_key").get<std::string>()),
                       reference.at("region"),
                       reference.at("model"),
                       SecretString(reference.at("session_token").get<std::string>()),
                       platform::HttpClient()};
  const auto seconds = reference.at("seconds_since_1970").get<std::int64_t>();
  // Compared as text, not as parsed JSON, because the signature covers a hash of the exact bytes:
  // another key order or spacing would give an equal document but a different signature.
  EXPECT_EQ(body_text(bedrock::build_converse_body(turn)), reference.at("body").get<std::string>());

  auto request = bedrock::converse_request(client, turn, seconds);
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->method, "POST");
  EXPECT_EQ(request->url, reference.at("url").get<std::string>());
  EXPECT_EQ(request->body, reference.at("body").get<std::string>());
  // The loop below looks only at headers that are present, so the count is what catches a missing
  // one. A header unknown to the reference makes at() throw.
  ASSERT_EQ(request->headers.size(), 4u);
  for (const auto& header : request->headers) {
    SCOPED_TRACE(header.name);
    EXPECT_EQ(view(header.value), reference.at("headers").at(header.name).get<std::string>());
  }

  // The steps on the way, against botocore's.
  SigningRequest signing;
  signing.method = "POST";
  // Cutting the URL at "/model/" drops the scheme and host and leaves the path as sent, already
  // encoded once, which is what canonical_uri expects.
  signing.canonical_uri = bedrock::canonical_uri(request->url.substr(request->url.find("/model/")));
  signing.payload = request->body;
  signing.headers.emplace_back("content-type", SecretString("application/json"));
  signing.headers.emplace_back("host", SecretString("bedrock-runtime.us-west-2.amazonaws.com"));
  // Must name the same moment as the reference's seconds, which are passed to sign separately
  // below; the canonical request takes its date from this header and the string to sign from that
  // time.
  signing.headers.emplace_back("x-amz-date", SecretString("20240229T235959Z"));
  signing.headers.emplace_back("x-amz-security-token", *client.session_token);
  const auto signature = bedrock::sign(
      signing, {"ASIAEXAMPLEKEYID0001", client.secret_access_key.view(), "us-west-2", "bedrock"},
      bedrock::amz_time(seconds));
  EXPECT_EQ(view(signature.canonical_request), reference.at("canonical_request").get<std::string>());
  EXPECT_EQ(signature.string_to_sign, reference.at("string_to_sign").get<std::string>());
}

TEST(BedrockSigning, TheSmallRoutinesFollowTheirStandards) {
  EXPECT_EQ(bedrock::uri_encode("AZaz09-._~"), "AZaz09-._~");
  // Encoding works on UTF-8 bytes, so é becomes the two escapes %C3%A9. A slash is escaped too,
  // and a space becomes %20, never a plus sign.
  EXPECT_EQ(bedrock::uri_encode("a:b/c d+é"), "a%3Ab%2Fc%20d%2B%C3%A9");
  // The second pass escapes the percent signs of the first, so the colon goes from %3A to %253A,
  // while the slashes between the segments stay.
  EXPECT_EQ(bedrock::canonical_uri("/model/" + bedrock::uri_encode("x:é") + "/converse"),
            "/model/x%253A%25C3%25A9/converse");
  EXPECT_EQ(bedrock::hex_lower(bedrock::sha256_digest("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // RFC 4231, test case 6: a key longer than the 64-byte block is replaced by its digest.
  const std::vector<std::uint8_t> long_key(131, 0xaa);
  EXPECT_EQ(
      bedrock::hex_lower(bedrock::hmac_sha256(long_key, "Test Using Larger Than Block-Size Key - Hash Key First")),
      "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");

  struct Day {
    std::int64_t days;
    std::int64_t year;
    unsigned month;
    unsigned day;
  };
  // The days sit around leap-year edges. Day 59 is 31 + 28 days after 1 January 1970, hence 1
  // March in a common year. 2000 is divisible by 400 and has a 29 February, 2100 is not and goes
  // from 28 February straight to 1 March. Day -1 checks that dates before 1970 round down, not
  // towards zero.
  for (const auto& d : std::vector<Day>{{0, 1970, 1, 1},
                                        {59, 1970, 3, 1},
                                        {11016, 2000, 2, 29},
                                        {19782, 2024, 2, 29},
                                        {47540, 2100, 2, 28},
                                        {47541, 2100, 3, 1},
                                        {-1, 1969, 12, 31}}) {
    const auto date = bedrock::civil_date_from_days(d.days);
    EXPECT_EQ(std::tuple(date.year, date.month, date.day), std::tuple(d.year, d.month, d.day)) << d.days;
  }
  // The last second before midnight: the date stamp and the amz date name the same day.
  const AmzTime last = bedrock::amz_time(19782LL * 86400 + 86399);
  EXPECT_EQ(last.date_stamp, "20240229");
  EXPECT_EQ(last.amz_date, "20240229T235959Z");
  // One second after the moment above, the date moves to 1 March, as 29 February 2024 was the last
  // day of that month.
  EXPECT_EQ(bedrock::amz_time(19783LL * 86400).amz_date, "20240301T000000Z");

  // The check is on the form of the name, not against a list of known regions, so "x" passes. The
  // region becomes part of the endpoint's host name, so dots, slashes, spaces and a hash sign,
  // which could extend or end the host, are refused.
  for (const char* region : {"us-east-1", "eu-central-2", "x"}) EXPECT_TRUE(bedrock::region_is_valid(region)) << region;
  for (const char* region : {"", "US-EAST-1", "us-east-1.evil.example", "a/b", "us east", "eu-west-1#"}) {
    EXPECT_FALSE(bedrock::region_is_valid(region)) << region;
  }
}

TEST(BedrockConverse, TheBodyFollowsTheHistoryWithToolRunsAsOneUserMessage) {
  const auto body = [](const char* turn) { return bedrock::build_converse_body(turn_of(turn)); };
  // The two tool results in a row are gathered into one user message, and the one without a
  // tool_call_id gets an empty toolUseId. The assistant's empty text adds no text block beside its
  // tool calls, arguments pass through as object or string alike, and a system message inside the
  // history is dropped.
  EXPECT_EQ(body(R"({"max_tokens": 7, "messages": [
      {"role": "user", "content": "q"},
      {"role": "assistant", "content": "", "tool_calls": [{"id": "a", "name": "t", "arguments": {"x": 1}},
                                                          {"id": "b", "name": "t", "arguments": "text"}]},
      {"role": "tool", "content": "r1", "tool_call_id": "a"},
      {"role": "tool", "content": "r2"},
      {"role": "system", "content": "dropped"},
      {"role": "assistant", "content": "done"}]})"),
            Json::parse(R"({"inferenceConfig": {"maxTokens": 7}, "messages": [
      {"role": "user", "content": [{"text": "q"}]},
      {"role": "assistant", "content": [{"toolUse": {"toolUseId": "a", "name": "t", "input": {"x": 1}}},
                                        {"toolUse": {"toolUseId": "b", "name": "t", "input": "text"}}]},
      {"role": "user", "content": [{"toolResult": {"toolUseId": "a", "content": [{"text": "r1"}]}},
                                   {"toolResult": {"toolUseId": "", "content": [{"text": "r2"}]}}]},
      {"role": "assistant", "content": [{"text": "done"}]}]})"));
  // An empty but present tool-call list with empty content: an empty content list. Two user
  // messages in a row stay two; an empty prompt is a system list with one empty text.
  EXPECT_EQ(body(R"({"max_tokens": 1, "system_prompt": "", "messages": [
      {"role": "assistant", "content": "", "tool_calls": []}, {"role": "user", "content": ""},
      {"role": "user", "content": "b"}]})"),
            Json::parse(R"({"inferenceConfig": {"maxTokens": 1}, "system": [{"text": ""}], "messages": [
      {"role": "assistant", "content": []}, {"role": "user", "content": [{"text": ""}]},
      {"role": "user", "content": [{"text": "b"}]}]})"));
  ChatTurnRequest with_tool = question("q");
  with_tool.tools.push_back(gate_tool());
  const Json tooled = bedrock::build_converse_body(with_tool);
  // No system prompt was given, so the key is absent, unlike the present but empty prompt above,
  // which yields a list with one empty text.
  EXPECT_FALSE(tooled.contains("system"));
  EXPECT_EQ(tooled.at("toolConfig"), Json::parse(R"({"tools": [{"toolSpec": {"name": "create_gate",
      "description": "Creates a gate.", "inputSchema": {"json": {"type": "object",
      "properties": {"name": {"type": "string"}}}}}}]})"));
  EXPECT_FALSE(bedrock::build_converse_body(question("q")).contains("toolConfig"));
}

TEST(BedrockConverse, RepliesAreReadIntoTheNeutralReply) {
  // One reply and what must be read from it; calls is the number of tool calls, and output_tokens
  // is empty where the reply reports no usage.
  struct Case {
    const char* reply;
    std::string content;
    std::size_t calls;
    FinishReason finish;
    std::optional<std::uint64_t> output_tokens;
  };
  // The first case joins "Hel" and "lo" and skips the empty block. The second finishes with Stop
  // although it holds a tool call, because the reason follows stopReason and not the content. The
  // third has text and a tool call in a single block, both of which are kept, and a null usage
  // that counts as none.
  for (const auto& c : std::vector<Case>{
           {R"({"output": {"message": {"role": "assistant", "content": [{"text": "Hel"}, {"text": "lo"}, {}]}},
                "stopReason": "max_tokens", "usage": {"inputTokens": 3, "outputTokens": 4, "totalTokens": 7}})",
            "Hello", 0, FinishReason::MaxTokens, 4},
           {R"({"output": {"message": {"content": [{"toolUse": {"toolUseId": "t1", "name": "n", "input": "s"}}]}},
                "stopReason": "end_turn"})",
            "", 1, FinishReason::Stop, std::nullopt},
           {R"({"output": {"message": {"content": [{"text": "x", "toolUse": {"toolUseId": "t", "name": "n",
                "input": 5}}]}}, "stopReason": "tool_use", "usage": null})",
            "x", 1, FinishReason::ToolUse, std::nullopt},
       }) {
    SCOPED_TRACE(c.reply);
    auto reply = bedrock::read_converse_reply(Json::parse(c.reply));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->content, c.content);
    EXPECT_EQ(reply->tool_calls.size(), c.calls);
    EXPECT_EQ(reply->finish_reason, c.finish);
    // Folds a missing usage into an empty optional, so that "not reported" is told apart from a
    // count of zero.
    EXPECT_EQ(reply->usage ? std::optional(reply->usage->output_tokens) : std::nullopt, c.output_tokens);
    EXPECT_FALSE(reply->raw_content);
  }
  // A reply without its output message is no reply, never an empty answer.
  for (const char* bad :
       {"{}", R"({"output": {}})", R"({"output": null})", R"({"output": {"message": null}})",
        R"({"output": null, "stopReason": "end_turn", "usage": {"inputTokens": 1, "outputTokens": 1}})",
        R"({"output": {"message": {"role": "assistant"}}})", R"({"usage": {"inputTokens": 3}})",
        R"({"usage": {"inputTokens": 3, "outputTokens": -1}})",
        R"({"output": {"message": {"content": [{"toolUse": {"toolUseId": "t", "name": "n"}}]}}})"}) {
    // Well-formed stopReason and usage do not make up for a null output. A message without a
    // content list and a toolUse without its input are refused as well.
    EXPECT_FALSE(bedrock::read_converse_reply(Json::parse(bad))) << bad;
  }
}

class BedrockExchange : public ::testing::Test {
 protected:
  // Must stay declared before origin, whose initializer asks the server for its address; members
  // are initialized in the order of declaration.
  ProviderServer server;
  ScopedEnv origin{"MORVANTIX_BEDROCK_URL", server.origin()};
  // An ARN as the model id brings in colons and a slash, so the tests cover ids that cannot stand
  // in a path as they are.
  const std::string model = "arn:aws:bedrock:eu-west-1:1:inference-profile/eu.model-v1:0";
  // The model id encoded once. Its slash becomes %2F, which keeps the whole ARN a single path
  // segment between /model/ and /converse.
  const std::string path = "/model/arn%3Aaws%3Abedrock%3Aeu-west-1%3A1%3Ainference-profile%2Feu.model-v1%3A0/converse";
};

TEST_F(BedrockExchange, ASignedRequestReachesTheReplacedOriginAndItsSignatureHoldsForWhatWasSent) {
  server.reply_json("POST", path, Json::parse(R"({"output": {"message": {"content": [{"text": "connected"}]}},
                                                 "stopReason": "end_turn",
                                                 "usage": {"inputTokens": 12, "outputTokens": 1}})"));
  // The run without a token comes first; the checks below tell the two recorded requests apart by
  // that order.
  for (const std::optional<std::string>& token :
       {std::optional<std::string>(), std::optional<std::string>("tok/en+=")}) {
    auto reply = bedrock::converse(client_for("eu-west-1", model, token), question("Say 'connected'."));
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->content, "connected");
    EXPECT_EQ(reply->usage->input_tokens, 12u);
  }
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const auto& request = seen[i];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, path);
    EXPECT_EQ(request.header("content-type"), "application/json");
    // The signed host has to be the one of the replaced origin, port included, and not the
    // region's Amazon host, or the signature computed from the received headers would differ.
    EXPECT_EQ(request.header("host"), fmt::format("127.0.0.1:{}", server.port()));
    EXPECT_EQ(request.header("authorization"), signature_as_received(request, "eu-west-1"));
    const std::string date = request.header("x-amz-date");
    // The credential scope must carry the same day as x-amz-date, even when the test runs close to
    // midnight, so the expected day is cut from the received header.
    EXPECT_NE(request.header("authorization").find("Credential=AKIDTEST/" + date.substr(0, 8) + "/eu-west-1/bedrock/"),
              std::string::npos);
    EXPECT_EQ(request.header("x-amz-security-token"), i == 0 ? "" : "tok/en+=");
    // The count separates a header that is absent from one sent with an empty value, which the
    // comparison above cannot do.
    EXPECT_EQ(request.headers.count("x-amz-security-token"), i == 0 ? 0u : 1u);
    EXPECT_EQ(body_of(request), bedrock::build_converse_body(question("Say 'connected'.")));
  }
}

TEST_F(BedrockExchange, FailuresNameBedrockAndKeepTheProvidersStatusAndBody) {
  const std::string denied = R"({"message":"The security token included in the request is invalid."})";
  server.reply("POST", path, ScriptedReply::text(denied, 403, "application/json"));
  // The provider's body is appended unchanged after the status, so its own explanation reaches the
  // user.
  EXPECT_EQ(bedrock::converse(client_for("eu-west-1", model), question("q")).error().text,
            "Bedrock API error (403 Forbidden): " + denied);

  // Each further failure gets its own server and a newer setting of the variable, which replaces
  // the fixture's for the calls that follow.
  ProviderServer broken;
  ScopedEnv broken_origin("MORVANTIX_BEDROCK_URL", broken.origin());
  // The status is 200, so this failure comes from reading the body as JSON and is worded as a
  // parse failure, not as an API error.
  broken.reply("POST", path, ScriptedReply::text("<html>gateway</html>", 200, "text/html"));
  EXPECT_TRUE(bedrock::converse(client_for("eu-west-1", model), question("q"))
                  .error()
                  .text.starts_with("Failed to parse Bedrock response: error decoding response body: "));

  ProviderServer silent;
  ScopedEnv silent_origin("MORVANTIX_BEDROCK_URL", silent.origin());
  ScriptedReply stall = ScriptedReply::text("{\"output\":", 200, "application/json");
  // The reply starts with valid headers and a piece of JSON, then goes quiet. The idle limit has
  // to end the wait, and the error counts as a failed response, since the status had already
  // arrived.
  stall.stall = true;
  silent.reply("POST", path, stall);
  EXPECT_TRUE(bedrock::converse(client_for("eu-west-1", model), question("q"))
                  .error()
                  .text.starts_with("Failed to parse Bedrock response: no data received for 1 s"));

  // Here no connection is made at all, so the message speaks of the request and not of the
  // response.
  ScopedEnv nowhere("MORVANTIX_BEDROCK_URL", closed_origin());
  EXPECT_TRUE(bedrock::converse(client_for("eu-west-1", model), question("q"))
                  .error()
                  .text.starts_with("Bedrock API request failed: error sending request"));
}

TEST_F(BedrockExchange, NothingIsSentForARegionThatIsNotARegionNameOrATokenThatCannotBeAHeader) {
  // A scripted reply is ready, so a request that did go out would be answered and recorded, and
  // the errors below would read differently.
  server.reply_json("POST", path, Json::object());
  // The fixture replaces the origin, so this region would not even appear in the host name; it is
  // refused all the same, before anything is sent.
  EXPECT_EQ(bedrock::converse(client_for("evil.example.org/x?", model), question("q")).error().text,
            "The AWS region \"evil.example.org/x?\" is not a region name (lower-case letters, digits and hyphens, such "
            "as us-east-1). Correct the Bedrock region in AI settings.");
  EXPECT_TRUE(bedrock::converse(client_for("", model), question("q")).error().text.starts_with("The AWS region \"\""));
  // A carriage return and line feed in a header value would end the header and begin another, so
  // the request must fail while it is being built.
  const std::string failure =
      bedrock::converse(client_for("eu-west-1", model, "tok\r\nX-Injected: 1"), question("q")).error().text;
  EXPECT_TRUE(failure.starts_with("Bedrock API request failed: builder error")) << failure;
  // The error text must not repeat the token, which is a credential.
  EXPECT_EQ(failure.find("X-Injected"), std::string::npos);
  // Covers all three calls above: each was refused before a connection was used.
  EXPECT_TRUE(server.requests().empty());
}

TEST(BedrockOrigin, TheDefaultIsTheRegionsRuntimeEndpointAndAReplacementMustBeSafe) {
  ::unsetenv("MORVANTIX_BEDROCK_URL");
  EXPECT_EQ(bedrock::api_origin("ap-south-1").value(), "https://bedrock-runtime.ap-south-1.amazonaws.com");
  // The trailing slash is removed, as the path appended later begins with its own; otherwise the
  // URL would contain "bedrock//model". The gateway's path prefix is kept.
  ScopedEnv gateway("MORVANTIX_BEDROCK_URL", "https://gateway.example.org/bedrock/");
  EXPECT_EQ(bedrock::api_origin("ap-south-1").value(), "https://gateway.example.org/bedrock");
  // Only the URL is examined, so any signing time will do, and 0 keeps the call independent of the
  // clock.
  auto request = bedrock::converse_request(client_for("ap-south-1", "m:1"), question("q"), 0);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->url, "https://gateway.example.org/bedrock/model/m%3A1/converse");
  // Takes the place of the https gateway. The refusal names the variable and its value, so that
  // the user can find the setting to correct.
  ScopedEnv plain("MORVANTIX_BEDROCK_URL", "http://gateway.example.org");
  EXPECT_TRUE(
      bedrock::converse(client_for("ap-south-1", "m"), question("q"))
          .error()
          .text.starts_with("Bedrock API request failed: MORVANTIX_BEDROCK_URL is set to http://gateway.example.org, "
                            "a plain http address of another machine"));
}

}  // namespace
}  // namespace morvantix::ai::testing
