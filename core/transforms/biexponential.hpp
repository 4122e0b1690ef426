#pragma once
// What the logicle and hyperlog transforms share: their four parameters, and how a plot axis
// chooses them so that it shows the negative values of its data.
//
// Both scales map a value to a position y of the axis (0 at its bottom, 1 at T), logarithmic over
// the upper decades and near-linear around zero, and symmetric about the position x1 of zero:
// the value at x1 - t is minus the value at x1 + t.

#include <algorithm>
#include <cmath>

namespace morvantix::transforms {

struct BiexParameters {
  double T = 262144;  // top of scale: the value at position 1
  double W = 0.5;     // decades of the near-linear region around zero
  double M = 4.5;     // decades of the whole axis, as a log axis would count them
  double A = 1.5;     // further decades of negative values below zero
};

// The parameters of a plot axis whose top is `top` and whose data reach down to `min`: T = top
// (262144 when top is not a positive number), the default M and A, and the default W, or the
// smallest W up to (M - A) / 2 (where the axis reaches -T) that puts the bottom of the axis at or
// below `min`. A wider near-linear region around zero, as Parks, Roederer and Moore choose it for
// the most negative value, holds the negative events of compensated data in one population
// around zero instead of splitting them into a peak of their own. `bottom` answers the value at
// position 0 of a scale with the given parameters.
BiexParameters axis_parameters(double min, double top, double (*bottom)(const BiexParameters&));

// The positions both scales are built on: b = (M + A) ln 10, w = W / (M + A), x1 = (A + W) / (M + A)
// where zero lies, and x0 = (A + 2W) / (M + A).
struct BiexGeometry {
  double b = 0, w = 0, x0 = 0, x1 = 0;

  static BiexGeometry of(const BiexParameters& p) {
    const double decades = p.M + p.A;
    const double w = p.W / decades;
    const double x2 = p.A / decades;
    return {decades * 2.302585092994046, w, x2 + 2 * w, x2 + w};
  }
};

// Newton's method for f(y) = v on a function that rises and curves upwards, from a start above the
// solution, from which every step descends onto it without passing it; `step`(y) answers
// (f(y) - v) / f'(y). At most 200 steps, until one is below 1e-14.
template <class Step>
double descend(double y, Step step) {
  for (int i = 0; i < 200; ++i) {
    const double s = step(y);
    y -= s;
    if (!(std::abs(s) >= 1e-14)) break;
  }
  return y;
}

// The position of a value on a scale symmetric about x1, given `solve`(v), the position y >= x1 of
// a value v >= 0: a negative value is mirrored, a NaN value goes to the top, a position that is not
// finite to the end on the value's side, and every position is clamped to [0, 1].
template <class Solve>
double symmetric_position(double value, double x1, Solve solve) {
  if (std::isnan(value)) return 1.0;
  const double y = value < 0 ? 2 * x1 - solve(-value) : solve(value);
  if (!std::isfinite(y)) return value < 0 ? 0.0 : 1.0;
  return std::clamp(y, 0.0, 1.0);
}

// The value at a position of a scale symmetric about x1, given `above`(y) for y >= x1.
template <class Above>
double symmetric_value(double position, double x1, Above above) {
  return position < x1 ? -above(2 * x1 - position) : above(position);
}

}  // namespace morvantix::transforms
