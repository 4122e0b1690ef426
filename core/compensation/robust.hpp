#pragma once
// Robust location and spread of control populations.

#include <span>

namespace morvantix::compensation {

// Median of a sorted copy (NaN last): the middle value, or the mean of the two middle values
// ((a + b) * 0.5) for an even count; 0 for no values.
double median(std::span<const double> values);

// Interquartile range over 1.349, without interpolation: with n values sorted (NaN last),
// (element floor(3n/4) - element floor(n/4)) / 1.349; 0 for fewer than 4 values.
double iqr_sigma(std::span<const double> values);

}  // namespace morvantix::compensation
