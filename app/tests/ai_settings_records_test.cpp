/*
 * Checks the AI settings record from JSON text to a ready provider client, along with the rules
 * that decide which provider may be used. Text goes through the strict parser and the record
 * reader, and saved settings are compared byte for byte with the file and with the answer given to
 * the page. Secrets may live in the in-memory record, but the file, the page's answer and the
 * refusal messages must not show them. The later tests build single provider entries by hand and
 * pass them to the privacy, client and local backend checks. Tests that touch the disk work inside
 * a temporary folder, so no test depends on another having run.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ai/providers/local.hpp"
#include "app/ai/providers/model_listing.hpp"
#include "app/ai/providers/provider.hpp"
#include "app/ai/settings/settings.hpp"
#include "app/tests/temp_folder.hpp"
#include "app/tests/test_calls.hpp"

namespace morvantix::ai {
namespace {

namespace fs = std::filesystem;
using app::testing::keys;

// Parse errors and record errors come back through the same string, so a test sees one message
// whichever step failed. The record starts value-empty with no providers, so the five entries that
// `{}` yields are put there by read_value and not by the constructor.
std::expected<AiSettings, std::string> read_text(const std::string& text) {
  auto parsed = json::parse_strict(text);
  if (!parsed) return std::unexpected(parsed.error());
  AiSettings settings;
  if (auto read = read_value(*parsed, settings); !read) return std::unexpected(read.error());
  return settings;
}

// Keeps list order and duplicates, so a comparison with its result also catches reordered, merged
// or added entries.
std::vector<std::string> types_of(const AiSettings& settings) {
  std::vector<std::string> out;
  for (const auto& entry : settings.providers) out.emplace_back(json_name(entry.provider_type));
  return out;
}

// Sets the type alone. Model, region, endpoint and secrets stay absent, which lets the builder
// tests below show what a builder fills in by itself.
ProviderConfig entry_of(ProviderType type) {
  ProviderConfig entry;
  entry.provider_type = type;
  return entry;
}

TEST(AiSettingsRecords, ReadingTakesMissingKeysFromTheDefaultsAndKeepsTheListAsRead) {
  const std::vector<std::string> all = {"claude", "openai", "bedrock", "local", "managed"};
  {
    // No key is present, so every value checked in this block comes from the defaults, including
    // the order of the provider list.
    auto s = read_text("{}");
    ASSERT_TRUE(s.has_value()) << s.error();
    EXPECT_EQ(types_of(*s), all);
    EXPECT_EQ(s->active_provider, std::nullopt);
    EXPECT_EQ(s->privacy_mode, PrivacyMode::Standard);
    EXPECT_EQ(s->first_of(ProviderType::Bedrock)->region, "us-east-1");
    EXPECT_EQ(s->first_of(ProviderType::Local)->endpoint, "http://localhost:11434");
    EXPECT_EQ(s->first_of(ProviderType::Managed)->model, "claude-sonnet-5-5");
    EXPECT_TRUE(s->first_of(ProviderType::Managed)->endpoint->starts_with("https://"));
    EXPECT_TRUE(s->first_of(ProviderType::Managed)->endpoint->ends_with("/v1/ai"));
  }
  // An empty list is a value, not a missing key: it stays empty and the default providers are not
  // put back.
  EXPECT_TRUE(read_text(R"({"providers": []})")->providers.empty());
  {
    // Two entries of one type are both kept, unknown keys are skipped, and a null active provider
    // is accepted. 18446744073709551615 is the largest u64, so it passes the type check and is
    // then lowered, whereas -1 in the next test is rejected.
    auto s = read_text(R"({"providers": [{"provider_type": "bedrock", "enabled": true, "model": "m1"},
                                          {"provider_type": "bedrock", "enabled": false}],
                          "active_provider": null, "privacy_mode": "strict", "total_input_tokens": 18446744073709551615,
                          "unknown": {"nested": [1, 2]}})");
    ASSERT_TRUE(s.has_value()) << s.error();
    EXPECT_EQ(types_of(*s), (std::vector<std::string>{"bedrock", "bedrock"}));
    EXPECT_EQ(s->providers[0].model, "m1");
    EXPECT_EQ(s->providers[0].region, std::nullopt);  // a read entry has no defaults of its own
    EXPECT_EQ(s->privacy_mode, PrivacyMode::Strict);
    EXPECT_EQ(s->total_input_tokens, kMaxTokenCount);  // held at the largest count the page holds exactly
  }
  {
    // The flags follow the secrets, whatever the text says; an empty secret counts as absent.
    auto s = read_text(R"({"providers": [{"provider_type": "claude", "enabled": true, "has_api_key": true},
                                          {"provider_type": "openai", "enabled": true, "api_key": ""},
                                          {"provider_type": "managed", "enabled": true, "api_key": "mk-1"}]})");
    ASSERT_TRUE(s.has_value()) << s.error();
    EXPECT_FALSE(s->providers[0].has(CredentialField::ApiKey));
    EXPECT_FALSE(s->providers[1].has(CredentialField::ApiKey));
    // The empty string is still stored: the optional holds a value while has() answers false. Code
    // that must know whether a secret is usable has to ask has(), not the optional.
    EXPECT_TRUE(s->providers[1].api_key.has_value());
    EXPECT_TRUE(s->providers[2].has(CredentialField::ApiKey));
    EXPECT_EQ(s->providers[2].api_key->view(), "mk-1");
  }
  {
    // The array form: values in declaration order, the missing ones from the defaults.
    auto s = read_text(
        R"(["openai", "enhanced", [["local", true, null, "llama3.1:8b", null, null, null, null, null]]])");
    // Three outer values fill active_provider, privacy_mode and providers; the flag and the two
    // counts are left to the defaults. In the inner array the third place is api_key, so the model
    // is the fourth value. Moving a field in either record changes what such arrays mean.
    ASSERT_TRUE(s.has_value()) << s.error();
    EXPECT_EQ(s->active_provider, ProviderType::OpenAI);
    EXPECT_EQ(s->privacy_mode, PrivacyMode::Enhanced);
    EXPECT_EQ(s->providers[0].model, "llama3.1:8b");
    EXPECT_FALSE(s->session_only_keys);
  }
}

// The reader returns either a full record or an error, so one bad value in one provider entry also
// discards the good values beside it.
TEST(AiSettingsRecords, ReadingRejectsTheWholeDocumentOnOneBadValue) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Variant names are case-sensitive, and a repeated key is an error instead of the last one
  // winning. A number of the wrong kind (1.5) is a type error, while an integer out of range (-1)
  // is a value error. The array row has seven values for six fields and is refused for its length;
  // too few values would have been filled from the defaults.
  for (const auto& tc : std::vector<Case>{
           {R"({"providers": [{"provider_type": "claude"}]})", "missing field `enabled`"},
           {R"({"providers": [{"enabled": true}]})", "missing field `provider_type`"},
           {R"({"privacy_mode": "Strict"})",
            "unknown variant `Strict`, expected one of `standard`, `enhanced`, `strict`"},
           {R"({"privacy_mode": null})", "invalid type: null, expected a privacy mode"},
           {R"({"active_provider": "Claude"})", "unknown variant `Claude`"},
           {R"({"total_input_tokens": -1})", "invalid value: integer `-1`, expected u64"},
           {R"({"total_output_tokens": 1.5})", "invalid type: floating point `1.5`, expected u64"},
           {R"({"session_only_keys": 1})", "invalid type: integer `1`"},
           {R"({"privacy_mode": "strict", "privacy_mode": "standard"})", "duplicate field `privacy_mode`"},
           {R"({"providers": [{"provider_type": "local", "enabled": true, "model": 5}]})", "invalid type: integer `5`"},
           {R"([null, "standard", [], false, 0, 0, 7])", "invalid length 7, expected fewer elements in array"},
       }) {
    auto s = read_text(tc.text);
    ASSERT_FALSE(s.has_value()) << tc.text;
    // Matches a part of the message, so the reader may add text around it without breaking these
    // rows.
    EXPECT_NE(s.error().find(tc.message), std::string::npos) << tc.text << ": " << s.error();
  }
}

TEST(AiSettingsRecords, TheFileHoldsTheWrittenFormIndentedUserOnlyAndNoSecret) {
  app::testing::TempFolder data;
  // Must be set before the first save, because the path checked further down lies under this
  // folder.
  app::testing::ScopedEnv home("XDG_DATA_HOME", data.path().string());
  AiSettings settings;
  settings.active_provider = ProviderType::Bedrock;
  settings.privacy_mode = PrivacyMode::Enhanced;
  settings.total_input_tokens = 12;
  settings.total_output_tokens = 34;
  ProviderConfig bedrock = entry_of(ProviderType::Bedrock);
  bedrock.enabled = true;
  // The quotes and the backslash must be escaped in the file, while the accented letter must be
  // written as itself and not as an escape.
  bedrock.model = "anthropic.model \"quoted\" \\ é";
  bedrock.region = "eu-west-1";
  bedrock.api_key = SecretString("sk-never-written");
  bedrock.access_key_id = SecretString("AKIDEXAMPLE");
  bedrock.secret_access_key = SecretString("wJalrXUtnFEMI");
  // An empty secret next to three filled ones: it has to show up as `has_session_token: false`,
  // although the optional holds a value.
  bedrock.session_token = SecretString("");
  settings.providers.push_back(bedrock);
  ASSERT_TRUE(save_ai_settings(settings).has_value());

  const fs::path file = data.path() / "com.morvantix.fcs" / "ai_settings.json";
  const std::string text = app::testing::read_file(file);
  // Exact equality pins the key order, the two-space indent, the missing final newline and
  // `endpoint` written as null instead of being left out. It also proves that no secret is in the
  // file, since any extra text would make the comparison fail.
  EXPECT_EQ(text, R"({
  "active_provider": "bedrock",
  "privacy_mode": "enhanced",
  "providers": [
    {
      "provider_type": "bedrock",
      "enabled": true,
      "model": "anthropic.model \"quoted\" \\ é",
      "region": "eu-west-1",
      "endpoint": null,
      "has_api_key": true,
      "has_access_key_id": true,
      "has_secret_access_key": true,
      "has_session_token": false
    }
  ],
  "session_only_keys": false,
  "total_input_tokens": 12,
  "total_output_tokens": 34
})");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file type bits from st_mode, leaving the permissions: read and write for
  // the owner and nothing for group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The settings file must be the only entry in its folder after a save, so a helper file written
  // on the way may not stay behind.
  EXPECT_EQ(app::testing::listing(file.parent_path()), std::vector<std::string>{"ai_settings.json"});

  const auto answer = ai_settings_for_ui(settings);
  // Parsing the file into ordered JSON and dumping it again removes the indentation but keeps the
  // key order, so both sides compare in compact form.
  EXPECT_EQ(answer.dump(), json::OrderedJson::parse(text).dump());
  EXPECT_EQ(keys(answer), (std::vector<std::string>{"active_provider", "privacy_mode", "providers", "session_only_keys",
                                                    "total_input_tokens", "total_output_tokens"}));
  // The `warnings` key appears only when there are warnings, and it comes last; the key list above
  // shows that it is otherwise absent.
  EXPECT_EQ(keys(ai_settings_for_ui(settings, {"a warning"})).back(), "warnings");

  // An empty list has to be written as `[]`. If the key were left out, the next read would take it
  // as missing and bring back the five default providers.
  settings.providers.clear();
  ASSERT_TRUE(save_ai_settings(settings).has_value());
  EXPECT_NE(app::testing::read_file(file).find("\"providers\": [],"), std::string::npos);
}

// Works on the raw JSON, before it becomes a record, so that the refusal can name the exact path
// of the offending field.
TEST(AiSettingsRecords, ASettingsArgumentCarryingASecretIsRefusedWithoutQuotingIt) {
  struct Case {
    const char* text;
    const char* refusal;  // nullptr: accepted
  };
  // A null secret and a `has_` flag carry nothing and pass. In the array form the place decides
  // the name: the third value is api_key and the eighth is session_token. The number 5 is refused
  // as well, so a value need not be a valid string to count as a secret.
  for (const auto& tc : std::vector<Case>{
           {R"({"providers": [{"provider_type": "claude", "enabled": true, "api_key": null, "has_api_key": true}]})",
            nullptr},
           {R"({"providers": [{"provider_type": "claude", "enabled": true}, {"provider_type": "bedrock",
               "enabled": true, "secret_access_key": "wJalr-secret"}]})",
            "`providers[1].secret_access_key` carries a secret"},
           {R"({"providers": [["openai", true, "sk-secret"]]})", "`providers[0].api_key` carries a secret"},
           {R"([null, "standard", [["bedrock", true, null, null, null, null, null, "tok-secret"]]])",
            "`providers[0].session_token` carries a secret"},
           {R"({"providers": [{"provider_type": "claude", "enabled": true, "api_key": 5}]})",
            "`providers[0].api_key` carries a secret"},
       }) {
    const auto refused = refuse_secret_values(json::Json::parse(tc.text));
    if (!tc.refusal) {
      EXPECT_TRUE(refused.has_value()) << tc.text << ": " << refused.error();
      continue;
    }
    ASSERT_FALSE(refused.has_value()) << tc.text;
    EXPECT_NE(refused.error().find(tc.refusal), std::string::npos) << refused.error();
    // The word "secret" alone cannot be searched for, because the refusal itself says "carries a
    // secret" and may name `secret_access_key`. The two searches look for the endings of the
    // sample values instead, so new sample secrets should end in `-secret` too.
    EXPECT_EQ(refused.error().find("secret\""), std::string::npos) << refused.error();
    EXPECT_EQ(refused.error().find("-secret"), std::string::npos) << refused.error();
  }
}

TEST(AiSettingsRecords, ClearingForgetsEverySecretEveryEnabledFlagAndTheKeylessModels) {
  AiSettings settings = default_ai_settings();
  settings.active_provider = ProviderType::Claude;
  settings.privacy_mode = PrivacyMode::Strict;
  settings.session_only_keys = true;
  settings.total_input_tokens = 5;
  // Every field that clearing might touch is filled first, so an absent value afterwards was
  // removed and had not simply been missing from the defaults.
  for (auto& entry : settings.providers) {
    entry.enabled = true;
    entry.model = "model-of-" + std::string(json_name(entry.provider_type));
    for (CredentialField field : kCredentialFields) entry.secret(field) = SecretString("s");
  }
  clear_provider_secrets(settings);
  EXPECT_EQ(settings.active_provider, std::nullopt);
  for (const auto& entry : settings.providers) {
    EXPECT_FALSE(entry.enabled);
    EXPECT_FALSE(entry.has_any_secret());
    // has() is false for an empty secret too, so the optionals themselves are checked: clearing
    // must remove the value, not blank it.
    for (CredentialField field : kCredentialFields) EXPECT_FALSE(entry.secret(field).has_value());
    // Claude and OpenAI lose their model together with the key. Bedrock, Local and Managed keep
    // theirs, even though Bedrock's own credentials are cleared.
    const bool keyed = entry.provider_type == ProviderType::Claude || entry.provider_type == ProviderType::OpenAI;
    EXPECT_EQ(entry.model.has_value(), !keyed) << json_name(entry.provider_type);
  }
  // What is neither a secret nor a switch survives: region, endpoint, privacy mode, the
  // session-only choice and the token counts.
  EXPECT_EQ(settings.first_of(ProviderType::Bedrock)->region, "us-east-1");
  EXPECT_EQ(settings.first_of(ProviderType::Local)->endpoint, "http://localhost:11434");
  EXPECT_EQ(settings.privacy_mode, PrivacyMode::Strict);
  EXPECT_TRUE(settings.session_only_keys);
  EXPECT_EQ(settings.total_input_tokens, 5u);
}

TEST(AiSettingsRecords, PrivacyModesPermitTheirProviders) {
  const std::vector<std::pair<PrivacyMode, std::vector<ProviderType>>> permitted = {
      {PrivacyMode::Standard,
       {ProviderType::Claude, ProviderType::OpenAI, ProviderType::Bedrock, ProviderType::Local, ProviderType::Managed}},
      {PrivacyMode::Enhanced, {ProviderType::Bedrock, ProviderType::Local, ProviderType::Managed}},
      {PrivacyMode::Strict, {ProviderType::Local}},
  };
  for (const auto& [mode, allowed] : permitted) {
    // Each mode is tried with every type in kProviderTypes, so the refusals are checked as well as
    // the permissions. A type added to that list is expected to be refused until it is entered in
    // the table above.
    for (ProviderType type : kProviderTypes) {
      const bool expected = std::find(allowed.begin(), allowed.end(), type) != allowed.end();
      EXPECT_EQ(privacy_permits(mode, type).has_value(), expected) << json_name(mode) << " " << json_name(type);
    }
  }
  // The text shown to the user has display names, "Enhanced" and "Anthropic Claude", and not the
  // JSON names `enhanced` and `claude`.
  EXPECT_EQ(privacy_permits(PrivacyMode::Enhanced, ProviderType::Claude).error().text,
            "Privacy mode is set to Enhanced, which does not permit Anthropic Claude. Choose a local model, or change "
            "the privacy mode in AI settings.");
  EXPECT_EQ(privacy_permits(PrivacyMode::Strict, ProviderType::Managed).error().text,
            "Privacy mode is set to Strict / Air-Gapped, which does not permit Morvantix AI. Choose a local model, or "
            "change the privacy mode in AI settings.");
}

// A builder reports the first missing piece only. For Bedrock the order is access key id, secret
// access key, model, and the test adds them one at a time to walk through it.
TEST(AiSettingsRecords, ClientBuildersCheckTheirPiecesInOrder) {
  ProviderConfig claude = entry_of(ProviderType::Claude);
  EXPECT_EQ(claude_client_from_config(claude).error().text, "Claude API key not configured");
  claude.api_key = SecretString("");
  ASSERT_TRUE(claude_client_from_config(claude).has_value());  // present but empty: the caller refuses it
  EXPECT_EQ(claude_client_from_config(claude)->model, "claude-sonnet-5-5");
  // The default model replaces an absent model only; an empty string is passed on as it is.
  claude.model = "";
  EXPECT_EQ(claude_client_from_config(claude)->model, "");
  ProviderConfig openai = entry_of(ProviderType::OpenAI);
  EXPECT_EQ(openai_client_from_config(openai).error().text, "OpenAI API key not configured");
  openai.api_key = SecretString("sk");
  EXPECT_EQ(openai_client_from_config(openai)->model, "gpt-5.5");

  ProviderConfig bedrock = entry_of(ProviderType::Bedrock);
  EXPECT_EQ(bedrock_client_from_config(bedrock).error().text, "AWS Access Key ID not configured");
  bedrock.access_key_id = SecretString("AKID");
  EXPECT_EQ(bedrock_client_from_config(bedrock).error().text, "AWS Secret Access Key not configured");
  bedrock.secret_access_key = SecretString("secret");
  const std::string no_model = "No Bedrock model configured — set a model id or inference profile ARN";
  EXPECT_EQ(bedrock_client_from_config(bedrock).error().text, no_model);
  // A space, a tab and the ideographic space U+3000: the blank check has to know Unicode spaces,
  // or this text would be taken for a model id.
  bedrock.model = " \t\u3000";
  EXPECT_EQ(bedrock_client_from_config(bedrock).error().text, no_model);
  // Trimming serves the blank check alone. The client receives the model with its outer spaces
  // still on it.
  bedrock.model = " anthropic.model-v1 ";
  // A session token made up of spaces counts as none and is dropped, so the client is built as for
  // long-lived credentials.
  bedrock.session_token = SecretString("  ");
  auto client = bedrock_client_from_config(bedrock);
  ASSERT_TRUE(client.has_value()) << client.error();
  EXPECT_EQ(client->model, " anthropic.model-v1 ");
  EXPECT_EQ(client->region, "us-east-1");
  EXPECT_FALSE(client->session_token.has_value());
  // As with the Claude model, an empty region is kept; us-east-1 stands in only when the region is
  // absent.
  bedrock.region = "";
  bedrock.session_token = SecretString("tok");
  EXPECT_EQ(bedrock_client_from_config(bedrock)->region, "");
  EXPECT_EQ(bedrock_client_from_config(bedrock)->session_token->view(), "tok");

  struct Case {
    std::optional<std::string> endpoint;
    bool accepted;
  };
  for (const auto& tc : std::vector<Case>{{std::nullopt, true},
                                          {"https://ai.example.org/v1/ai", true},
                                          {"http://127.0.0.1:8080/v1/ai", true},
                                          {"http://localhost:8080", true},
                                          {"http://ai.example.org/v1/ai", false},
                                          {"ftp://localhost/v1/ai", false},
                                          {"ai.example.org", false}}) {
    ProviderConfig managed = entry_of(ProviderType::Managed);
    managed.endpoint = tc.endpoint;
    auto built = managed_client_from_config(managed);
    EXPECT_EQ(built.has_value(), tc.accepted) << tc.endpoint.value_or("(default)");
    if (built) {
      EXPECT_EQ(built->model, "claude-sonnet-5-5");
    } else {
      // Reads the endpoint without a check, so a row marked as refused must always carry one.
      EXPECT_NE(built.error().text.find(*tc.endpoint + " is not an https address"), std::string::npos);
    }
  }
}

// The choice needs only the model text and a look at the disk. Text ending in `.gguf`, in any
// letter case, means a model file: Builtin if the path exists, Unset if it does not. Other text
// that is not empty is taken as an Ollama model name.
TEST(AiSettingsRecords, TheLocalBackendFollowsTheModelTextAlone) {
  app::testing::TempFolder dir;
  std::ofstream(dir.path() / "qwen.GGUF") << "GGUF";
  // A folder with a model file's name: the lookup asks whether the path exists, not whether it is
  // a regular file.
  fs::create_directory(dir.path() / "folder.gguf");
  struct Case {
    std::optional<std::string> model;
    LocalBackend backend;
  };
  // The trailing space in the fourth row hides the suffix, so an existing file's path turns into
  // an Ollama name. `gguf` without its dot is a name as well, while `.gguf` has the suffix but no
  // file behind it.
  for (const auto& tc : std::vector<Case>{
           {(dir.path() / "qwen.GGUF").string(), LocalBackend::Builtin},
           {(dir.path() / "folder.gguf").string(), LocalBackend::Builtin},
           {(dir.path() / "gone.gguf").string(), LocalBackend::Unset},
           {(dir.path() / "qwen.GGUF").string() + " ", LocalBackend::Ollama},
           {"llama3.1:8b", LocalBackend::Ollama},
           {"gguf", LocalBackend::Ollama},
           {".gguf", LocalBackend::Unset},
           {"", LocalBackend::Unset},
           {std::nullopt, LocalBackend::Unset},
       }) {
    ProviderConfig local = entry_of(ProviderType::Local);
    local.model = tc.model;
    EXPECT_EQ(json_name(local_backend_of(local)), json_name(tc.backend)) << tc.model.value_or("(none)");
  }
  ProviderConfig gone = entry_of(ProviderType::Local);
  gone.model = (dir.path() / "gone.gguf").string();
  EXPECT_EQ(local::check_builtin_model_file(gone).error(),
            "The selected built-in model file is missing: " + *gone.model +
                ". It may have been deleted or moved. Download it again or choose another model in AI Settings.");
  // An Ollama name refers to no file, so the file check has nothing to look for and passes.
  gone.model = "llama3.1:8b";
  EXPECT_TRUE(local::check_builtin_model_file(gone).has_value());
}

// The endpoint matters only in Strict mode and only when Ollama would be called.
TEST(AiSettingsRecords, StrictModeKeepsOllamaOnThisMachine) {
  struct Case {
    PrivacyMode mode;
    std::optional<std::string> model;
    std::optional<std::string> endpoint;
    bool permitted;
  };
  // The second row has a remote endpoint but a model file, so the endpoint would not be used and
  // the entry passes, though no such file is created here. An absent model does not excuse a
  // remote endpoint. Outside Strict the endpoint is not even parsed, as the last row shows.
  for (const auto& tc : std::vector<Case>{
           {PrivacyMode::Strict, "llama3.1:8b", "http://192.168.1.5:11434", false},
           {PrivacyMode::Strict, "/models/qwen.GGUF", "http://192.168.1.5:11434", true},
           {PrivacyMode::Strict, "llama3.1:8b", std::nullopt, true},
           {PrivacyMode::Strict, "llama3.1:8b", "http://127.0.0.1:11434", true},
           {PrivacyMode::Strict, std::nullopt, "http://ollama.example.org", false},
           {PrivacyMode::Enhanced, "llama3.1:8b", "http://192.168.1.5:11434", true},
           {PrivacyMode::Standard, "llama3.1:8b", "not even an address", true},
       }) {
    ProviderConfig local = entry_of(ProviderType::Local);
    local.model = tc.model;
    local.endpoint = tc.endpoint;
    auto checked = local::local_endpoint_privacy(tc.mode, local);
    EXPECT_EQ(checked.has_value(), tc.permitted) << tc.model.value_or("") << " at " << tc.endpoint.value_or("");
    if (!checked) {
      EXPECT_EQ(checked.error(),
                "Privacy mode is Strict / Air-Gapped, and the local AI endpoint " + *tc.endpoint +
                    " is not on this machine, so this request would leave it. Use the built-in engine or an Ollama "
                    "on localhost, or change the privacy mode in AI settings.");
    }
  }
}

// The filter goes by lower-case prefixes, so `GPT-4o` and `gpt4` drop out, and so does `o2-mini`,
// while `o10-x` stays because it begins with `o1`. Names with a special purpose, such as audio,
// image, search or instruct models, are removed despite a fitting prefix.
TEST(AiSettingsRecords, OpenAIListsKeepChatModelsInDescendingOrder) {
  const auto kept = keep_openai_chat_models({"o1",
                                             "o10-x",
                                             "o2-mini",
                                             "gpt4",
                                             "GPT-4o",
                                             "text-embedding-3-small",
                                             "gpt-4o-audio-preview",
                                             "gpt-realtime",
                                             "gpt-4o-mini-tts",
                                             "gpt-image-1",
                                             "gpt-4o-search-preview",
                                             "gpt-3.5-turbo-instruct",
                                             "o3-deep-research",
                                             "chatgpt-4o-latest",
                                             "gpt-4o",
                                             "gpt-5",
                                             "gpt-5.5",
                                             "o3",
                                             "o4-mini",
                                             "gpt-5",
                                             "dall-e-3",
                                             "whisper-1",
                                             "omni-moderation-latest"});
  // The order is plain descending text order, not numeric: `o3` comes before `o10-x`, and
  // `gpt-5.5` before its own prefix `gpt-5`. Duplicates are kept, so `gpt-5` appears twice.
  EXPECT_EQ(kept, (std::vector<std::string>{"o4-mini", "o3", "o10-x", "o1", "gpt-5.5", "gpt-5", "gpt-5", "gpt-4o",
                                            "chatgpt-4o-latest"}));
}

}  // namespace
}  // namespace morvantix::ai
