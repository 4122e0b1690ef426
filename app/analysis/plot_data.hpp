#pragma once
// The records of the plot-data commands and the steps that build them, shared by the commands on
// the file's own events and those on compensated events.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/data/gate_masks.hpp"
#include "core/common/json_reader.hpp"
#include "core/fcs/types.hpp"
#include "core/transforms/transform.hpp"

namespace morvantix::app {

// {"min", "max"} of a range, each null when not finite.
json::OrderedJson json_min_max(std::pair<double, double> range);

// ---- scatter ----

// The plotted population of a scatter plot: X and Y values (and label codes) in event order.
struct ScatterPopulation {
  std::vector<double> x;
  std::vector<double> y;
  std::optional<std::vector<std::uint32_t>> codes;
  std::optional<std::vector<double>> colors;  // a third parameter's values, parallel to x
};

struct ScatterData {
  std::string x_name;
  std::string y_name;
  std::vector<double> x_values;  // displayed points, all finite
  std::vector<double> y_values;
  std::uint32_t total_events = 0;
  std::uint64_t population_events = 0;  // before non-finite points are dropped
  std::uint64_t displayed_events = 0;
  std::uint64_t omitted_nonfinite = 0;
  std::optional<std::vector<std::uint32_t>> label_codes;  // parallel to x_values
  std::optional<std::vector<double>> color_values;        // parallel to x_values
  std::string color_name;                                 // with color_values
  std::pair<double, double> x_range;
  std::pair<double, double> y_range;
  // The smallest and largest finite value of the population on each axis (none without one): a
  // gate drawn to the edge of the plot reaches them, the display range stops short of outliers.
  std::optional<std::pair<double, double>> x_extent;
  std::optional<std::pair<double, double>> y_extent;
};

// The label set named by a scatter request for `file`: none without an id; "Label set '{}' is not
// loaded, so these points cannot be coloured by it. ..." for an id the store does not hold.
std::expected<SharedLabelSet, std::string> scatter_label_set(const std::optional<std::string>& label_set_id,
                                                             const fcs::FcsFile& file);

// Columns x and y of `events` (and the set's code of each event, kUnlabelledCode beyond its
// list) for every event, or for the events whose flag is set in `mask`.
ScatterPopulation scatter_population(const fcs::EventMatrix& events, std::size_t x, std::size_t y,
                                     const SharedLabelSet& labels, const Mask* mask);

// Ranges over the whole population, then the finite pairs, then the display subsample of them.
ScatterData finish_scatter_data(std::string x_name, std::string y_name, const ScatterPopulation& population,
                                std::uint32_t total_events, std::uint64_t max_events);

json::OrderedJson to_json(const ScatterData& data);

// ---- density ----

// Bins of a density axis: 256 when not given, else limited to 64 ... 512.
std::uint64_t density_bins(const std::optional<std::uint64_t>& bins);

struct DensityData {
  std::string x_name;
  std::string y_name;
  std::uint64_t x_bins = 0;
  std::uint64_t y_bins = 0;
  double x_min = 0, x_max = 0, y_min = 0, y_max = 0;
  std::vector<std::uint32_t> counts;  // y_bins rows of x_bins counts
  std::uint32_t max_count = 0;
  std::uint32_t total_events = 0;
  std::uint64_t displayed_events = 0;                 // the population, counted or not
  std::optional<std::pair<double, double>> x_extent;  // as for ScatterData
  std::optional<std::pair<double, double>> y_extent;
};

DensityData build_density_data(std::string x_name, std::string y_name, std::span<const double> x,
                               std::span<const double> y, std::uint64_t x_bins, std::uint64_t y_bins,
                               transforms::Transform x_scale, transforms::Transform y_scale,
                               std::uint32_t total_events);

json::OrderedJson to_json(const DensityData& data);

// ---- parameter data ----

struct ParameterData {
  std::string name;
  std::vector<double> values;         // displayed, in event order
  double min = 0, max = 0, mean = 0;  // of the displayed values
  std::pair<double, double> range;    // display range of all population values
  std::uint64_t population_events = 0;
};

ParameterData build_parameter_data(std::string name, std::span<const double> population, std::uint64_t max_events);

json::OrderedJson to_json(const ParameterData& data);

// One parameter of the whole file, for one-parameter charts and gate validation.
std::expected<ParameterData, std::string> get_parameter_data(std::string_view path, std::size_t parameter_index,
                                                             std::uint64_t max_events);

}  // namespace morvantix::app
