#pragma once
// Answers built from the analysis core's JSON records: every non-finite number becomes null, and
// objects keep the key order they have (field order, or ascending for the sorted records).

#include <cmath>
#include <utility>

#include "core/common/json_reader.hpp"

namespace morvantix::app {

// The value with every non-finite number, at any depth, replaced by null.
template <class J>
json::OrderedJson finite_answer(const J& value) {
  if (value.is_object()) {
    json::OrderedJson out = json::OrderedJson::object();
    for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = finite_answer(it.value());
    return out;
  }
  if (value.is_array()) {
    json::OrderedJson out = json::OrderedJson::array();
    for (const auto& element : value) out.push_back(finite_answer(element));
    return out;
  }
  if (value.is_number_float() && !std::isfinite(value.template get<double>())) return nullptr;
  return json::OrderedJson(value);
}

}  // namespace morvantix::app
