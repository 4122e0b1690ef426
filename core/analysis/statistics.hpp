#pragma once
// Descriptive statistics of one list of values and the box-plot summary of a labelled group.
// Non-finite values (NaN, infinities) are left out of everything; undefined statistics are NaN.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/common/json_reader.hpp"

namespace morvantix::analysis::statistics {

struct DescriptiveStats {
  std::uint64_t count = 0;  // number of finite values
  double mean = 0;
  double median = 0;
  std::optional<double> geometric_mean;  // over the values > 0; absent when there are none
  std::uint64_t geometric_mean_n = 0;    // number of values > 0
  double std_dev = 0;                    // sample standard deviation (divisor count - 1)
  double cv = 0;                         // percent
  std::optional<double> robust_cv;       // percent; absent for one value or a zero median
  double min = 0;
  double max = 0;
};

struct GroupSummary {
  std::string label;
  std::uint64_t count = 0;
  double mean = 0;
  double median = 0;
  double std_dev = 0;
  double sem = 0;
  double min = 0;
  double max = 0;
  double q1 = 0;
  double q3 = 0;
  double whisker_low = 0;
  double whisker_high = 0;
  std::vector<double> outliers;  // ascending, at most 1000 (evenly thinned)
  std::uint64_t outlier_count = 0;
  std::optional<double> geometric_mean;
  double cv = 0;
  double ci95_half_width = 0;
};

// Never fails; the input is not changed. Large lists are processed on several threads with the
// same result as on one.
DescriptiveStats describe(std::span<const double> values);

GroupSummary summarize_group(std::string label, std::span<const double> values);

// The group summary as a JSON object with its keys in field order; non-finite numbers are null.
json::OrderedJson to_json(const GroupSummary& summary);

}  // namespace morvantix::analysis::statistics
