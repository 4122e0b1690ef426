/*
 * Keeps the user's consent record on disk, decides from it whether corrections may be captured,
 * counts the queued ones and formats timestamps. A consent record is read whole or not at all:
 * whatever cannot be read or parsed becomes the default state, which capture_enabled refuses.
 * capture_enabled and blocked_reason apply the same test, a grant made under exactly the current
 * terms version, so they have to change together. Nothing is cached here, so each read goes to the
 * disk again.
 */
#include "app/ai/gating_model/flywheel.hpp"

#include <fmt/format.h>

#include <system_error>

#include "app/data/file_io.hpp"
#include "app/platform/app_paths.hpp"
#include "app/platform/atomic_write.hpp"
#include "core/common/error.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::app::flywheel {

namespace {

using json::OrderedJson;

constexpr std::uint64_t kConsentReadLimit = 64 * 1024;
constexpr std::uint64_t kQueueReadLimit = kMaxDocumentBytes;

std::string_view state_word(ConsentState::Kind kind) {
  switch (kind) {
    case ConsentState::Kind::NotAsked: return "not_asked";
    case ConsentState::Kind::Declined: return "declined";
    case ConsentState::Kind::Granted: return "granted";
  }
  return "not_asked";
}

// No partly read record gets out: a grant whose terms_version is absent or does not fit the field
// gives nullopt, not a grant with version 0. The time is checked only for being a string, not for
// its format.
std::optional<ConsentState> parse_consent(std::string_view text) {
  auto parsed = json::parse_strict(text);  // a repeated key is refused
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json::Json& o = *parsed;
  const auto state = o.find("state");
  if (state == o.end() || !state->is_string()) return std::nullopt;
  const std::string& word = state->get_ref<const std::string&>();
  ConsentState out;
  // This returns before "at" is looked up, so a not_asked record needs no time, and one that is
  // present is dropped.
  if (word == "not_asked") return out;
  if (word != "declined" && word != "granted") return std::nullopt;
  const auto at = o.find("at");
  if (at == o.end() || !at->is_string()) return std::nullopt;
  out.at = at->get<std::string>();
  if (word == "declined") {
    out.kind = ConsentState::Kind::Declined;
    return out;
  }
  out.kind = ConsentState::Kind::Granted;
  const auto version = o.find("terms_version");
  if (version == o.end() || !json::read_integer(*version, out.terms_version)) return std::nullopt;
  return out;
}

}  // namespace

std::expected<std::filesystem::path, std::string> flywheel_dir() {
  auto base = platform::app_data_dir();
  if (!base) return std::unexpected(fmt::format("Could not determine app data directory: {}", base.error()));
  return *base / "flywheel";
}

ConsentState read_consent_state(const std::filesystem::path& folder) {
  auto read = read_regular_text_file((folder / kConsentFile).string(), {kConsentReadLimit, "a consent record"});
  if (!read) return {};
  return parse_consent(*read).value_or(ConsentState{});
}

OrderedJson consent_json(const ConsentState& state) {
  OrderedJson o = OrderedJson::object();
  // The insertion order is the output order, so "at" has to go in before "state" to keep the keys
  // in byte order.
  if (state.kind != ConsentState::Kind::NotAsked) o["at"] = state.at;
  o["state"] = state_word(state.kind);
  if (state.kind == ConsentState::Kind::Granted) o["terms_version"] = state.terms_version;
  return o;
}

std::string consent_file_text(const ConsentState& state) {
  OrderedJson o = OrderedJson::object();
  o["state"] = state_word(state.kind);
  if (state.kind != ConsentState::Kind::NotAsked) o["at"] = state.at;
  if (state.kind == ConsentState::Kind::Granted) o["terms_version"] = state.terms_version;
  std::string text = "{";
  bool first = true;
  for (auto it = o.begin(); it != o.end(); ++it) {
    text += first ? "\n  " : ",\n  ";
    first = false;
    // The key goes through dump too, which gives it its quotes and escapes.
    text += OrderedJson(it.key()).dump() + ": " + it.value().dump();
  }
  text += "\n}";
  return text;
}

std::expected<void, std::string> write_consent_state(const std::filesystem::path& folder, const ConsentState& state) {
  std::error_code ec;
  // A folder that already exists is not an error here, so ec is set only when the folder could not
  // be made.
  std::filesystem::create_directories(folder, ec);
  if (ec) return std::unexpected(os_error_text(ec));
  if (auto written = platform::replace_file(folder / kConsentFile, consent_file_text(state)); !written) {
    return std::unexpected(os_error_text(written.error().code));
  }
  return {};
}

std::uint64_t count_pending_corrections(const std::filesystem::path& folder) {
  auto read = read_regular_text_file((folder / kQueueFile).string(), {kQueueReadLimit, "a correction queue"});
  if (!read) return 0;
  std::uint64_t count = 0;
  std::string_view rest = *read;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    if (!unicode::trim(line).empty()) ++count;
    // The last line may lack its newline: "a\n \nb" counts 2, the blank line being skipped. The
    // break is needed because npos + 1 wraps to 0, which would remove nothing and loop forever.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return count;
}

bool capture_enabled(const ConsentState& state) {
  // Equality, not "at least": a grant recorded under a higher version than this program's is
  // refused as well.
  return state.kind == ConsentState::Kind::Granted && state.terms_version == kCurrentTermsVersion;
}

std::optional<std::string> blocked_reason(const ConsentState& state) {
  switch (state.kind) {
    case ConsentState::Kind::NotAsked: return "Contributing corrections has not been enabled.";
    case ConsentState::Kind::Declined: return "Contributing corrections is turned off.";
    case ConsentState::Kind::Granted:
      if (state.terms_version == kCurrentTermsVersion) return std::nullopt;
      return "What gets shared has changed since you agreed; please review it again.";
  }
  return std::nullopt;
}

std::string rfc3339_utc(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ns = time_point_cast<nanoseconds>(time);
  // floor rounds towards the past, so times before 1970 work too: half a second before the epoch
  // has the whole second -1 and a fraction of 500,000,000, never a negative one.
  const auto day = floor<days>(ns);
  const year_month_day date{day};
  const hh_mm_ss clock{floor<seconds>(ns) - day};
  const auto fraction = (ns - floor<seconds>(ns)).count();  // 0 to 999,999,999
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                 static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                 clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  // The shortest exact form is tried first: 120,000,000 gives ".120", 120,500,000 gives ".120500"
  // and 1 gives ".000000001".
  if (fraction % 1'000'000 == 0 && fraction != 0) {
    text += fmt::format(".{:03}", fraction / 1'000'000);
  } else if (fraction % 1'000 == 0 && fraction != 0) {
    text += fmt::format(".{:06}", fraction / 1'000);
  } else if (fraction != 0) {
    text += fmt::format(".{:09}", fraction);
  }
  return text + "+00:00";
}

}  // namespace morvantix::app::flywheel
