#include "core/transforms/hyperlog.hpp"

#include <algorithm>
#include <cmath>

namespace morvantix::transforms {

Hyperlog::Hyperlog(const BiexParameters& parameters) : p_(parameters) {
  const BiexGeometry g = BiexGeometry::of(p_);
  x1_ = g.x1;
  b_ = g.b;
  const double ca = std::exp(b_ * g.x0) / g.w;
  const double fa = std::exp(b_ * x1_) + ca * x1_;
  a_ = p_.T / (std::exp(b_) + ca - fa);
  c_ = ca * a_;
  f_ = fa * a_;
}

Hyperlog Hyperlog::for_axis(double min, double top) {
  return Hyperlog(axis_parameters(min, top, [](const BiexParameters& p) { return Hyperlog(p).inverse(0); }));
}

double Hyperlog::solve(double v) const {
  // H rises and curves upwards above x1; from this point above the solution, where
  // H(y) >= a e^(b y) + c x1 - f = v, Newton's method descends onto it.
  const double start = std::max(x1_, std::log((v + f_ - c_ * x1_) / a_) / b_);
  return descend(start, [&](double y) {
    const double up = a_ * std::exp(b_ * y);
    return (up + c_ * y - f_ - v) / (b_ * up + c_);
  });
}

double Hyperlog::forward(double value) const {
  return symmetric_position(value, x1_, [this](double v) { return solve(v); });
}

double Hyperlog::inverse(double position) const {
  return symmetric_value(position, x1_, [this](double y) { return a_ * std::exp(b_ * y) + c_ * y - f_; });
}

}  // namespace morvantix::transforms
