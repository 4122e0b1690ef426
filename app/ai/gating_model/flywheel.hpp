#pragma once
// The analyst's consent to contributing corrections of the gating model's gates, kept in the
// "flywheel" folder of the application-data folder: "consent.json" records the decision and the
// version of the sharing terms it was made under; "pending_corrections.jsonl" is the queue of
// pending corrections, only ever counted and deleted here. Nothing is sent anywhere.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "core/common/json_reader.hpp"

namespace morvantix::app::flywheel {

inline constexpr std::uint32_t kCurrentTermsVersion = 1;
inline constexpr std::uint64_t kMaxCellsPerCorrection = 20000;
inline constexpr std::string_view kConsentFile = "consent.json";
inline constexpr std::string_view kQueueFile = "pending_corrections.jsonl";

struct ConsentState {
  enum class Kind { NotAsked, Declined, Granted };
  Kind kind = Kind::NotAsked;
  std::string at;                   // declined and granted: the UTC time of the decision
  std::uint32_t terms_version = 0;  // granted only
};

// The application-data folder's "flywheel" sub-folder (not created). Failure: "Could not determine
// app data directory: {}".
std::expected<std::filesystem::path, std::string> flywheel_dir();

// The decision in the folder's consent.json; a missing, unreadable, irregular (a folder, a pipe),
// oversized or malformed file is not_asked.
ConsentState read_consent_state(const std::filesystem::path& folder);

// The state as an answer's JSON object, keys in byte order.
json::OrderedJson consent_json(const ConsentState& state);

// consent.json as written: one key a line, "state" first.
std::string consent_file_text(const ConsentState& state);

// Replaces consent.json in the folder (created with its parents when missing) by a temporary file
// moved into place. Failure: the system's error text.
std::expected<void, std::string> write_consent_state(const std::filesystem::path& folder, const ConsentState& state);

// The lines of the queue that hold more than white space; 0 when it is missing, unreadable, not a
// regular file, larger than 256 MiB or not UTF-8.
std::uint64_t count_pending_corrections(const std::filesystem::path& folder);

bool capture_enabled(const ConsentState& state);
std::optional<std::string> blocked_reason(const ConsentState& state);

// The time in UTC, RFC 3339, offset "+00:00": a fraction of 3, 6 or 9 digits only when the second
// is not whole.
std::string rfc3339_utc(std::chrono::system_clock::time_point time);

}  // namespace morvantix::app::flywheel
