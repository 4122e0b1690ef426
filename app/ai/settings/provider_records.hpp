#pragma once
// The AI providers, one record each: its names, whether it leaves the machine, the privacy modes
// that allow it, its settings fields (the credentials that make it usable) and its defaults. The
// settings, the privacy rule, the client construction, the model listing and the page's own list
// (frontend/src/lib/ai/providerRecords.ts, written from these records and checked against them by
// the tests) all read these records; a switch over the provider types is exhaustive, so that a new
// provider fails to compile where it is not handled.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace morvantix::ai {

enum class ProviderType : std::uint8_t { Claude, OpenAI, Bedrock, Local, Managed };
enum class PrivacyMode : std::uint8_t { Standard, Enhanced, Strict };
enum class CredentialField : std::uint8_t { ApiKey, AccessKeyId, SecretAccessKey, SessionToken };

inline constexpr std::array<ProviderType, 5> kProviderTypes = {
    ProviderType::Claude, ProviderType::OpenAI, ProviderType::Bedrock, ProviderType::Local, ProviderType::Managed};

// The place of a type in kProviderTypes: the one switch over the provider types, so that a type
// added to the enumeration and not to the list fails to compile here (the records and the client
// entries are checked against the list).
constexpr std::size_t provider_index(ProviderType type) {
  switch (type) {
    case ProviderType::Claude: return 0;
    case ProviderType::OpenAI: return 1;
    case ProviderType::Bedrock: return 2;
    case ProviderType::Local: return 3;
    case ProviderType::Managed: return 4;
  }
  return kProviderTypes.size();
}

inline constexpr std::array<PrivacyMode, 3> kPrivacyModes = {PrivacyMode::Standard, PrivacyMode::Enhanced,
                                                             PrivacyMode::Strict};
inline constexpr std::array<CredentialField, 4> kCredentialFields = {
    CredentialField::ApiKey, CredentialField::AccessKeyId, CredentialField::SecretAccessKey,
    CredentialField::SessionToken};

// A set of privacy modes or of credential fields, one bit per enumerator.
template <class Enum>
struct EnumSet {
  std::uint8_t bits = 0;
  constexpr EnumSet() = default;
  constexpr EnumSet(std::initializer_list<Enum> members) {
    for (Enum member : members) bits |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(member));
  }
  constexpr bool contains(Enum member) const { return (bits >> static_cast<unsigned>(member)) & 1u; }
  constexpr bool empty() const { return bits == 0; }
};
using PrivacyModes = EnumSet<PrivacyMode>;
using CredentialFields = EnumSet<CredentialField>;

// Where a provider's turns run, as the page's settings tab says it.
enum class ProviderLocation : std::uint8_t { Cloud, AwsAccount, OnDevice };

struct ProviderRecord {
  ProviderType type;
  std::string_view json_name;             // in the settings file and the answers: "claude"
  std::string_view short_name;            // in messages: "Claude"
  std::string_view display_name;          // in the privacy refusal: "Anthropic Claude"
  bool leaves_machine;                    // a turn goes to a service off this machine
  PrivacyModes permitted_in;              // the privacy modes that let a turn go to it
  CredentialFields settings_fields;       // the credentials its settings show
  CredentialFields needed;                // the credentials it cannot be the active provider without
  CredentialFields enabled_by;            // storing a credential enables it when these are all present
  bool account_models;                    // its models are listed live from the account; none kept without a key
  std::string_view client_model;          // the model a client takes when the entry names none ("" none)
  std::string_view default_model;         // the model of its default settings entry ("" none)
  std::string_view default_region;        // ... its region ("" none)
  std::string_view default_endpoint;      // ... its endpoint ("" none)
  std::uint32_t default_time_limit_secs;  // one call's limit unless the settings give one
  std::uint32_t classifier_secs;          // the intent classifier's call limit; 0: the classifier is not asked
  CredentialFields suggestions_need;      // the credentials gate suggestions need besides `needed`
  // How the page shows it:
  std::string_view page_name;   // on the settings tab and the status badge: "Morvantix Cloud"
  bool page_name_in_catalogue;  // the page's name is the catalogue's (aiSettings.providers.<type>.name)
  std::string_view icon;        // the letter on its tab
  ProviderLocation location;    // the line under its name on the tab
  std::span<const std::string_view> offered_models;  // the page's model list when the core listed none
};

inline constexpr std::size_t kProviderCount = kProviderTypes.size();

// The defaults the records give (the hosted service's address is a deployment setting of the build).
inline constexpr std::string_view kDefaultClaudeModel = "claude-sonnet-5-5";
inline constexpr std::string_view kDefaultOpenAIModel = "gpt-5.5";
inline constexpr std::string_view kDefaultBedrockRegion = "us-east-1";
inline constexpr std::string_view kDefaultLocalEndpoint = "http://localhost:11434";
inline constexpr std::string_view kDefaultManagedModel = "claude-sonnet-5-5";
inline constexpr std::uint32_t kDefaultProviderTimeLimitSecs = 180;
inline constexpr std::uint32_t kDefaultLocalTimeLimitSecs = 600;

// Every provider in type order.
const std::array<ProviderRecord, kProviderCount>& provider_records();
// The record of that type.
const ProviderRecord& provider_record(ProviderType type);

}  // namespace morvantix::ai
