#pragma once
// A display transform proposed for each parameter of an opened file, from a sample of its values
// and its name.

#include <cstddef>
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

// The events the suggestions are made from, among the `rows` events of a file: every one of a
// file of at most 10,000 events ($TOT), every (T / 10,000)-th of a larger one.
std::vector<std::size_t> suggestion_rows(const fcs::FcsFile& file, std::size_t rows);

// One suggestion per parameter of `file`, from `sample`: the rows suggestion_rows picks from its
// events as a plot shows them (compensated, for example), with the file's columns.
std::expected<std::vector<TransformSuggestion>, std::string> suggest_transforms(const fcs::FcsFile& file,
                                                                                const fcs::EventMatrix& sample);

json::OrderedJson to_json(const std::vector<TransformSuggestion>& suggestions);

}  // namespace morvantix::app
