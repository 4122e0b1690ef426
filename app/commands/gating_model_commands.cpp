// The gating model's commands: predictions, refits of the threshold chains, the guidance text for
// the Copilot, and the analyst's consent to contributing gate corrections.

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <system_error>

#include "app/ai/gating_model/flywheel.hpp"
#include "app/ai/gating_model/gating_model.hpp"
#include "app/ai/gating_plan/gating_plan.hpp"
#include "app/commands/command_groups.hpp"
#include "app/platform/runtime.hpp"
#include "core/common/error.hpp"
#include "core/common/json_writer.hpp"

namespace morvantix::app {

namespace {

// Failure can arrive in two ways: an exception from predict is caught and turned into an error
// text, while an error held in the outcome is passed on unchanged. The arguments are read outside
// the try block, so a bad argument is not reported as a failed model task. A call without
// populations hands predict an empty optional.
CommandResult ai_predict_populations(Call& call) {
  const auto path = call.arg<std::string>("filePath");
  const auto requested = call.optional_arg<std::vector<std::string>>("populations");
  gating_model::PredictionOutcome outcome;
  try {
    outcome = gating_model::predict(path, requested);
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("the gating model task failed to complete: {}", e.what()));
  }
  if (!outcome) return std::unexpected(outcome.error());
  return gating_model::to_json(*outcome);
}

// The overrides: a JSON object of step ids and cut percentiles (numbers).
chain_proposal::Overrides read_overrides(const Call& call) {
  const auto value = call.arg<json::Json>("overrides");
  // Anything but an object is refused, null included. An empty object passes and gives an empty
  // set of overrides.
  if (!value.is_object()) throw call.argument_error("overrides", json::invalid_type(value, "a map"));
  chain_proposal::Overrides overrides;
  for (auto it = value.begin(); it != value.end(); ++it) {
    double percentile = 0;
    // The first value that is not a number ends the read with an exception, so the caller never
    // gets a partly filled map.
    if (auto read = json::read_value(it.value(), percentile); !read)
      throw call.argument_error("overrides", read.error());
    overrides.insert_or_assign(it.key(), percentile);
  }
  return overrides;
}

CommandResult ai_refit_chain(Call& call) {
  const auto path = call.arg<std::string>("filePath");
  const auto overrides = read_overrides(call);
  // Validation comes before run_blocking, so refused overrides never start a refit.
  if (auto valid = chain_proposal::validate_overrides(overrides); !valid) return std::unexpected(valid.error());
  gating_model::RefitOutcome outcome;
  try {
    // The lambda borrows path and overrides from this frame. That works because the call hands
    // back the lambda's result before the frame ends; a version that did not wait would need
    // copies.
    outcome = platform::Runtime::get().run_blocking([&] { return gating_model::refit_chains(path, overrides); });
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("the chain refit task failed to complete: {}", e.what()));
  }
  if (!outcome) return std::unexpected(outcome.error());
  return chain_proposal::to_json(*outcome);
}

CommandResult ai_gating_model_guidance(Call& call) {
  // No argument is read after the message is released. Keep that order if this command gains an
  // argument; the status and purge commands follow the same rule.
  call.release_message();
  return gating_model::guidance_text(model::bundle::get());
}

json::OrderedJson status_json(const flywheel::ConsentState& state, std::uint64_t pending) {
  json::OrderedJson o = json::OrderedJson::object();
  // Becomes null when there is no reason to report.
  o["blocked_reason"] = json::value_or_null(flywheel::blocked_reason(state));
  o["capture_enabled"] = flywheel::capture_enabled(state);
  o["consent"] = flywheel::consent_json(state);
  o["max_cells_per_correction"] = flywheel::kMaxCellsPerCorrection;
  o["pending_corrections"] = pending;
  o["terms_version"] = flywheel::kCurrentTermsVersion;
  // A constant, independent of the consent state and of the pending count.
  o["transmits"] = false;
  return o;
}

CommandResult ai_flywheel_status(Call& call) {
  call.release_message();
  auto folder = flywheel::flywheel_dir();
  if (!folder) return std::unexpected(folder.error());
  return status_json(flywheel::read_consent_state(*folder), flywheel::count_pending_corrections(*folder));
}

CommandResult ai_flywheel_set_consent(Call& call) {
  const bool granted = call.arg<bool>("granted");
  auto folder = flywheel::flywheel_dir();
  if (!folder) return std::unexpected(folder.error());
  // The state is built afresh and replaces the stored one; nothing of an earlier choice is merged
  // in.
  flywheel::ConsentState state;
  state.kind = granted ? flywheel::ConsentState::Kind::Granted : flywheel::ConsentState::Kind::Declined;
  state.at = flywheel::rfc3339_utc(std::chrono::system_clock::now());
  // Only a grant records which terms were agreed to; after a refusal the field keeps its default.
  if (granted) state.terms_version = flywheel::kCurrentTermsVersion;
  // The answer below is built only once the state has been written, so the page is never told of a
  // choice that failed to save.
  if (auto written = flywheel::write_consent_state(*folder, state); !written) return std::unexpected(written.error());
  json::OrderedJson o = json::OrderedJson::object();
  o["capture_enabled"] = flywheel::capture_enabled(state);
  o["consent"] = flywheel::consent_json(state);
  return o;
}

CommandResult ai_flywheel_purge(Call& call) {
  call.release_message();
  auto folder = flywheel::flywheel_dir();
  if (!folder) return std::unexpected(folder.error());
  // The count has to precede the removal, because it becomes the answer once the queue file is
  // gone.
  const std::uint64_t pending = flywheel::count_pending_corrections(*folder);
  std::error_code ec;
  // A missing file is no error for this overload: it returns false and leaves ec clear, so the
  // answer is 0. With 12 corrections pending, a first purge answers 12 and a repeat answers 0. The
  // consent state is left as it was.
  const bool removed = std::filesystem::remove(*folder / flywheel::kQueueFile, ec);
  if (ec) return std::unexpected(os_error_text(ec));
  return removed ? pending : std::uint64_t{0};
}

}  // namespace

void register_gating_model_commands(CommandTable& table) {
  // Registration has this side effect besides filling the table, so it is needed even where none
  // of the commands below is called.
  ai::gating_plan::install_population_reader();
  table.add_async("ai_predict_populations", ai_predict_populations);
  table.add_async("ai_refit_chain", ai_refit_chain);
  table.add_async("ai_gating_model_guidance", ai_gating_model_guidance);
  table.add_async("ai_flywheel_status", ai_flywheel_status);
  table.add_async("ai_flywheel_set_consent", ai_flywheel_set_consent);
  table.add_async("ai_flywheel_purge", ai_flywheel_purge);
}

}  // namespace morvantix::app
