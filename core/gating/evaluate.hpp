#pragma once
// Evaluating a gate definition over an event matrix into one membership flag per event.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fcs/types.hpp"
#include "core/gating/gate_definition.hpp"

namespace morvantix::gating {

// One byte per event, 1 for members and 0 for the others, in event order.
using Mask = std::vector<std::uint8_t>;

// Label sets by id: one code per event, borrowed from the caller.
using LabelSets = std::map<std::string, std::span<const std::uint32_t>, std::less<>>;

class GateEvalError {
 public:
  enum class Kind : std::uint8_t { ParameterOutOfRange, NoOperands, LabelSetNotLoaded, LabelCountMismatch };

  static GateEvalError parameter_out_of_range(std::size_t index) { return {Kind::ParameterOutOfRange, index, 0, {}}; }
  static GateEvalError no_operands() { return {Kind::NoOperands, 0, 0, {}}; }
  static GateEvalError label_set_not_loaded(std::string set_id) {
    return {Kind::LabelSetNotLoaded, 0, 0, std::move(set_id)};
  }
  static GateEvalError label_count_mismatch(std::size_t codes, std::size_t events) {
    return {Kind::LabelCountMismatch, codes, events, {}};
  }

  Kind kind() const { return kind_; }
  std::size_t index() const { return first_; }           // ParameterOutOfRange
  std::size_t code_count() const { return first_; }      // LabelCountMismatch
  std::size_t event_count() const { return second_; }    // LabelCountMismatch
  const std::string& set_id() const { return set_id_; }  // LabelSetNotLoaded

  std::string display() const;

  friend bool operator==(const GateEvalError&, const GateEvalError&) = default;

 private:
  GateEvalError(Kind kind, std::size_t first, std::size_t second, std::string set_id)
      : kind_(kind), first_(first), second_(second), set_id_(std::move(set_id)) {}

  Kind kind_;
  std::size_t first_;
  std::size_t second_;
  std::string set_id_;
};

// The members of `gate` among the events. Parameter indices are checked (x before y) before any
// event is read; NaN coordinates are never inside a shape, range or quadrant. A label gate needs
// its set in `label_sets` with exactly one code per event. Nothing is modified.
std::expected<Mask, GateEvalError> evaluate_gate_mask(const GateSpec& gate, const fcs::EventMatrix& events,
                                                      const LabelSets& label_sets);

// Appends the set id of every label gate, depth first, skipping ids already in the list.
void collect_label_set_ids(const GateSpec& gate, std::vector<std::string_view>& ids);

}  // namespace morvantix::gating
