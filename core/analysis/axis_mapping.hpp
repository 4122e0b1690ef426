#pragma once
// The axis scalings behind density::to_unit_scale and the 1-D histogram, which differ only in
// the top of the logicle and hyperlog axes and in the number of decades of the log axis.

#include "core/analysis/density.hpp"

namespace morvantix::analysis::density {

struct AxisMapping {
  AxisTransform kind = AxisTransform::Linear;
  double min = 0;
  double max = 0;
  double top = 0;          // T of the logicle and hyperlog axes
  double log_decades = 1;  // divisor of the log axis

  // The mapping of density::to_unit_scale: T = max, decades max(1, ceil(log10 max)).
  static AxisMapping for_plot(AxisTransform kind, double min, double max);
  // The mapping of the 1-D histogram: T = max when max > 0, else 262144; decades ceil(log10(max(max, 10))).
  static AxisMapping for_histogram(AxisTransform kind, double min, double max);

  double operator()(double value) const;
};

}  // namespace morvantix::analysis::density
