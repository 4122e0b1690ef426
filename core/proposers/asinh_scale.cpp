#include "core/proposers/asinh_scale.hpp"

#include "core/common/portable_math.hpp"
#include "core/common/vector_width.hpp"

namespace morvantix::proposers {

namespace {

// asinh(v / c) / span of v[0 .. n), in place, four at a time (the last lanes past the end of the
// list take 0).
MORVANTIX_WIDE_KERNEL(void, asinh_positions, (double* v, std::size_t n, double c, double span), (v, n, c, span)) {
  using portable::Lanes;
  for (std::size_t i = 0; i < n; i += 4) {
    Lanes x;
    portable::load_lanes(x, v + i, n - i, 0);
    x /= c;
    portable::asinh_lanes(x);
    x /= span;
    portable::store_lanes(v + i, x, n - i);
  }
}

}  // namespace

double AsinhScale::to_position(double x) const {
  asinh_positions(&x, 1, asinh.cofactor, span);
  return x;
}

void AsinhScale::to_positions(std::span<double> v) const { asinh_positions(v.data(), v.size(), asinh.cofactor, span); }

}  // namespace morvantix::proposers
