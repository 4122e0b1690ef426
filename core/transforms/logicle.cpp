#include "core/transforms/logicle.hpp"

#include <algorithm>
#include <cmath>

namespace morvantix::transforms {

namespace {

// The root d in (0, b] of 2 (ln d - ln b) + w (b + d) = 0, by Newton's method in u = ln d: the
// expression 2 (u - ln b) + w (b + e^u) rises and curves upwards in u, so the steps from u = ln b,
// where it is 2 w b >= 0, descend onto the root without passing it.
double solve_d(double b, double w) {
  if (!(w > 0)) return b;
  const double log_b = std::log(b);
  return std::exp(
      descend(log_b, [&](double u) { return (2 * (u - log_b) + w * (b + std::exp(u))) / (2 + w * std::exp(u)); }));
}

}  // namespace

Logicle::Logicle(const BiexParameters& parameters) : p_(parameters) {
  const BiexGeometry g = BiexGeometry::of(p_);
  x1_ = g.x1;
  b_ = g.b;
  d_ = solve_d(b_, g.w);
  const double ca = std::exp(g.x0 * (b_ + d_));
  const double fa = std::exp(b_ * x1_) - ca * std::exp(-d_ * x1_);
  a_ = p_.T / ((std::exp(b_) - fa) - ca * std::exp(-d_));
  c_ = ca * a_;
  f_ = fa * a_;
}

Logicle Logicle::for_axis(double min, double top) {
  return Logicle(axis_parameters(min, top, [](const BiexParameters& p) { return Logicle(p).inverse(0); }));
}

double Logicle::solve(double v) const {
  // B rises and curves upwards above x1; from this point above the solution, where
  // B(y) >= a e^(b y) - c e^(-d x1) - f = v, Newton's method descends onto it.
  const double start = std::max(x1_, std::log((v + f_ + c_ * std::exp(-d_ * x1_)) / a_) / b_);
  return descend(start, [&](double y) {
    const double up = a_ * std::exp(b_ * y);
    const double down = c_ * std::exp(-d_ * y);
    return (up - down - f_ - v) / (b_ * up + d_ * down);
  });
}

double Logicle::forward(double value) const {
  return symmetric_position(value, x1_, [this](double v) { return solve(v); });
}

double Logicle::inverse(double position) const {
  return symmetric_value(position, x1_,
                         [this](double y) { return a_ * std::exp(b_ * y) - c_ * std::exp(-d_ * y) - f_; });
}

}  // namespace morvantix::transforms
