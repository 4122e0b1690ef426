#pragma once
// The population statistics of a gate as the statistics commands answer them, with the statistics
// of each parameter; the gate-statistics export reads the same records back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/analysis/statistics.hpp"
#include "core/common/json_reader.hpp"

namespace morvantix::app {

// The statistics of one parameter over a population (finite values only; NaN where undefined).
struct ParameterStatistics {
  std::uint64_t param_index = 0;
  std::string param_name;
  std::uint64_t count = 0;
  double mean = 0;
  double median = 0;
  std::optional<double> geometric_mean;
  std::uint64_t geometric_mean_n = 0;
  double std_dev = 0;
  double cv = 0;
  std::optional<double> robust_cv;
  double min = 0;
  double max = 0;
};

// The statistics of one gate's population and of its parameters.
struct GateStatistics {
  std::string gate_id;
  std::string gate_name;
  std::uint64_t count = 0;
  std::uint64_t total_events = 0;
  double percent_of_total = 0;
  std::optional<std::uint64_t> parent_count;
  std::optional<double> percent_of_parent;
  std::vector<ParameterStatistics> parameter_stats;
};

ParameterStatistics parameter_statistics(std::uint64_t index, std::string name,
                                         const analysis::statistics::DescriptiveStats& stats);

// Keys in field order; counts as integers, every other number null when absent or not finite.
json::OrderedJson to_json(const ParameterStatistics& row);
json::OrderedJson to_json(const GateStatistics& gate);

// Records given as objects (unknown keys ignored) or as arrays of the fields in declaration order.
// Optional: parent_count, percent_of_parent, geometric_mean and robust_cv (absent or null means
// none) and geometric_mean_n (absent means 0); every other field is required. A parameter's mean,
// median, std_dev, cv, min and max may be null (undefined), which reads as NaN.
json::ReadStatus read_value(const json::Json& value, ParameterStatistics& out);
json::ReadStatus read_value(const json::Json& value, GateStatistics& out);

}  // namespace morvantix::app
