#pragma once
// Channels on which every event holds one value. Such a channel carries no measurement (a detector
// switched off, a channel left out of the acquisition, a detector saturated on every event): read
// as a stain, it would say that no cell carries its marker.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "core/fcs/types.hpp"

namespace morvantix::model::preprocess {

// The one value every event holds on a channel. An event that holds no number (NaN) carries no
// measurement either and is passed over.
struct OneValue {
  std::optional<double> value;      // none when no event holds a number on the channel
  bool beside_not_numbers = false;  // some events hold NaN beside that value
};

// For each of `columns` of the events, the one value every event holds on it, or nothing where the
// events differ on it. Reads every event, in row order, with no allocation per event.
std::vector<std::optional<OneValue>> one_value_columns(const fcs::EventMatrix& events,
                                                       std::span<const std::size_t> columns);

}  // namespace morvantix::model::preprocess
