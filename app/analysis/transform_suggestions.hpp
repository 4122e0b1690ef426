#pragma once
// A display transform proposed for each parameter of an opened file, from a sample of its values
// and its name.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/json_reader.hpp"
#include "core/fcs/types.hpp"

namespace morvantix::app {

struct TransformSuggestion {
  std::uint64_t param_index = 0;
  std::string param_name;
  std::string suggested_transform;  // "linear", "logicle" or "log"
  bool has_negatives = false;       // more than 0.1 % of the sample below 0
  double dynamic_range = 1.0;       // largest / max(smallest, 1)
};

// One suggestion per parameter, from every event of a file of at most 10,000 events and from
// every (T / 10,000)-th event of a larger one.
std::expected<std::vector<TransformSuggestion>, std::string> suggest_transforms(const fcs::FcsFile& file);
// The same over `events`, the file's events as a plot shows them (compensated, for example): the
// rows and columns the file's own events have.
std::expected<std::vector<TransformSuggestion>, std::string> suggest_transforms(const fcs::FcsFile& file,
                                                                                const fcs::EventMatrix& events);

json::OrderedJson to_json(const std::vector<TransformSuggestion>& suggestions);

}  // namespace morvantix::app
