/*
 * Opens a file, evaluates a gate and an optional parent on the same events, and returns the masks
 * with the handles to their data. The gate's mask is not narrowed by the parent's, so combining
 * them is left to the caller.
 */
#include "app/analysis/gate_in_parent.hpp"

namespace morvantix::app {

std::expected<GateInParent, std::string> evaluate_gate_in_parent(std::string_view path, const gating::GateSpec& gate,
                                                                 const std::optional<gating::GateSpec>& parent,
                                                                 const std::optional<SpilloverInput>& spillover) {
  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  const auto& parameters = (*file)->text.parameters;
  if (auto refused = reject_gate_on_subsample_channels(parameters, gate); !refused) {
    return std::unexpected(refused.error());
  }
  if (parent) {
    if (auto refused = reject_gate_on_subsample_channels(parameters, *parent); !refused) {
      return std::unexpected(refused.error());
    }
  }
  auto compensated = compensated_cache::checked_get_or_compute(path, **file, spillover);
  if (!compensated) return std::unexpected(compensated.error());

  // The handles move in first, because out.events() picks the matrix from them: the compensated
  // one if present, otherwise the file's own. `file` and `compensated` must not be used after this
  // line.
  GateInParent out{std::move(*file), std::move(*compensated), {}, std::nullopt};
  auto gate_mask = evaluate_gate_mask(*out.file, out.events(), gate);
  if (!gate_mask) return std::unexpected(gate_mask.error());
  out.gate = std::move(*gate_mask);
  if (parent) {
    auto parent_mask = evaluate_gate_mask(*out.file, out.events(), *parent);
    if (!parent_mask) return std::unexpected(parent_mask.error());
    out.parent = std::move(*parent_mask);
  }
  return out;
}

}  // namespace morvantix::app
