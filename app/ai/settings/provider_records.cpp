/*
 * Holds one fixed record for each AI provider and hands out references to them. The table is a
 * compile-time constant, so it needs no set-up and its references stay valid for the whole run. A
 * provider type doubles as the index of its record, which a compile-time check guarantees, so a
 * lookup needs no search.
 */
#include "app/ai/settings/provider_records.hpp"

#ifndef MORVANTIX_MANAGED_AI_ENDPOINT
// Applies only when the build defines no address; a replacement has to be a string literal, since
// it initialises a constexpr string view.
#define MORVANTIX_MANAGED_AI_ENDPOINT "https://ai.morvantix.com/v1/ai"
#endif

namespace morvantix::ai {

namespace {

using P = PrivacyMode;
using F = CredentialField;

// The json_name values are read back from JSON settings, so after a rename read_value refuses the
// old name. "needed" and "enabled_by" are separate: a stored key enables Managed, yet Managed can
// be active without one. Bedrock shows a session token but requires only the key id and the secret
// key.
constexpr std::array<ProviderRecord, kProviderCount> kProviders = {{
    {.type = ProviderType::Claude,
     .json_name = "claude",
     .short_name = "Claude",
     .display_name = "Anthropic Claude",
     .leaves_machine = true,
     .permitted_in = {P::Standard},
     .settings_fields = {F::ApiKey},
     .needed = {F::ApiKey},
     .enabled_by = {F::ApiKey},
     .account_models = true,
     .client_model = kDefaultClaudeModel,
     .default_model = "",
     .default_region = "",
     .default_endpoint = "",
     .default_time_limit_secs = kDefaultProviderTimeLimitSecs},
    {.type = ProviderType::OpenAI,
     .json_name = "openai",
     .short_name = "OpenAI",
     .display_name = "OpenAI",
     .leaves_machine = true,
     .permitted_in = {P::Standard},
     .settings_fields = {F::ApiKey},
     .needed = {F::ApiKey},
     .enabled_by = {F::ApiKey},
     .account_models = true,
     .client_model = kDefaultOpenAIModel,
     .default_model = "",
     .default_region = "",
     .default_endpoint = "",
     .default_time_limit_secs = kDefaultProviderTimeLimitSecs},
    {.type = ProviderType::Bedrock,
     .json_name = "bedrock",
     .short_name = "Bedrock",
     .display_name = "AWS Bedrock",
     .leaves_machine = true,
     .permitted_in = {P::Standard, P::Enhanced},
     .settings_fields = {F::AccessKeyId, F::SecretAccessKey, F::SessionToken},
     .needed = {F::AccessKeyId, F::SecretAccessKey},
     .enabled_by = {F::AccessKeyId, F::SecretAccessKey},
     .account_models = false,
     .client_model = "",
     .default_model = "",
     .default_region = kDefaultBedrockRegion,
     .default_endpoint = "",
     .default_time_limit_secs = kDefaultProviderTimeLimitSecs},
    {.type = ProviderType::Local,
     .json_name = "local",
     .short_name = "Local",
     .display_name = "Local LLM",
     .leaves_machine = false,
     .permitted_in = {P::Standard, P::Enhanced, P::Strict},
     .settings_fields = {},
     .needed = {},
     .enabled_by = {},
     .account_models = false,
     .client_model = "",
     .default_model = "",
     .default_region = "",
     .default_endpoint = kDefaultLocalEndpoint,
     .default_time_limit_secs = kDefaultLocalTimeLimitSecs},
    {.type = ProviderType::Managed,
     .json_name = "managed",
     .short_name = "Managed",
     .display_name = "Morvantix AI",
     .leaves_machine = true,
     .permitted_in = {P::Standard, P::Enhanced},
     .settings_fields = {F::ApiKey},
     .needed = {},
     .enabled_by = {F::ApiKey},
     .account_models = false,
     .client_model = kDefaultManagedModel,
     .default_model = kDefaultManagedModel,
     .default_region = "",
     .default_endpoint = MORVANTIX_MANAGED_AI_ENDPOINT,
     .default_time_limit_secs = kDefaultProviderTimeLimitSecs},
}};

// Also catches a record left out, whose slot would be value-initialised to type 0: with four
// records the last slot reads as Claude, and 0 differs from index 4.
constexpr bool records_in_type_order() {
  for (std::size_t i = 0; i < kProviders.size(); ++i) {
    if (static_cast<std::size_t>(kProviders[i].type) != i) return false;
  }
  return true;
}
static_assert(records_in_type_order(), "one record for each provider type, in the order of ProviderType");

}  // namespace

const std::array<ProviderRecord, kProviderCount>& provider_records() { return kProviders; }

// No range check: the type must be a declared enumerator, as any other number cast to it would
// index past the table.
const ProviderRecord& provider_record(ProviderType type) { return kProviders[static_cast<std::size_t>(type)]; }

}  // namespace morvantix::ai
