#pragma once
// The asinh-data scale of the marker fits: position t(x) = asinh(x / c) / asinh(T / c) of a value x
// for a cofactor c and a scale top T (the top at position 1), and back. The positions of a list
// are taken four at a time by the portable vector asinh, so a value has the same position alone
// or in a list, on any machine; core/transforms' Asinh gives the span and the way back.

#include <cstddef>
#include <span>

#include "core/transforms/asinh.hpp"

namespace morvantix::proposers {

struct AsinhScale {
  transforms::Asinh asinh;
  double span;  // asinh(T / c)
  AsinhScale(double cofactor, double top) : asinh{cofactor}, span(asinh.forward(top)) {}
  double cofactor() const { return asinh.cofactor; }
  double to_position(double x) const;
  // Every value of a list to its position, in place.
  void to_positions(std::span<double> v) const;
  double to_value(double t) const { return asinh.inverse(span * t); }
};

}  // namespace morvantix::proposers
