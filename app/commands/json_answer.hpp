/*
 * Turns doubles, lists and ranges into JSON values for command answers. Doubles pass through
 * json_number one by one, so a NaN inside a list becomes null in its own place and the other
 * values keep their positions; json_integers skips that test.
 */
#pragma once
// Pieces of command answers: numbers are never written non-finite (null instead).

#include <cmath>
#include <span>
#include <utility>

#include "core/common/json_reader.hpp"

namespace morvantix::app {

inline json::OrderedJson json_number(double value) {
  if (!std::isfinite(value)) return nullptr;
  return value;
}

inline json::OrderedJson json_numbers(std::span<const double> values) {
  json::OrderedJson out = json::OrderedJson::array();
  // Working on the underlying array allows one reservation up front; the reference is valid only
  // while out remains an array.
  auto& array = out.get_ref<json::OrderedJson::array_t&>();
  array.reserve(values.size());
  for (double value : values) array.push_back(json_number(value));
  return out;
}

template <class T>
json::OrderedJson json_integers(std::span<const T> values) {
  json::OrderedJson out = json::OrderedJson::array();
  auto& array = out.get_ref<json::OrderedJson::array_t&>();
  array.reserve(values.size());
  for (T value : values) array.emplace_back(value);
  return out;
}

// {"min", "max"}
inline json::OrderedJson json_min_max(double min, double max) {
  json::OrderedJson out = json::OrderedJson::object();
  out["min"] = json_number(min);
  out["max"] = json_number(max);
  return out;
}
inline json::OrderedJson json_min_max(std::pair<double, double> range) { return json_min_max(range.first, range.second); }

}  // namespace morvantix::app
