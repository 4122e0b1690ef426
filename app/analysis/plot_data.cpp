/*
 * Builds the plot answers from event columns and writes them as JSON. A scatter plot goes through
 * three steps: the label set is resolved, scatter_population collects the columns and codes of the
 * chosen events, and finish_scatter_data measures the whole population, drops the non-finite pairs
 * and thins the rest evenly. Density and single-parameter answers start from ready value lists,
 * the first binned into a grid and the second thinned for display. Scatter lists are matched by
 * position alone, so a step that drops or picks a point must do so in every list at once.
 */
#include "app/analysis/plot_data.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "app/data/event_columns.hpp"
#include "core/analysis/density.hpp"
#include "core/common/json_writer.hpp"

namespace morvantix::app {

namespace density = analysis::density;
using json::OrderedJson;

OrderedJson json_min_max(std::pair<double, double> range) {
  OrderedJson out = OrderedJson::object();
  out["min"] = json::finite_or_null(range.first);
  out["max"] = json::finite_or_null(range.second);
  return out;
}

namespace {

OrderedJson json_extent(const std::optional<std::pair<double, double>>& extent) {
  return extent ? json_min_max(*extent) : OrderedJson();
}

// The smallest and largest finite value; none when there is no finite value.
std::optional<std::pair<double, double>> finite_extent(std::span<const double> values) {
  // The reversed infinities let the first finite value replace both limits: NaN, 3, -1 gives (-1,
  // 3). The flag keeps the untouched (inf, -inf) from being returned as an extent.
  double lo = std::numeric_limits<double>::infinity();
  double hi = -std::numeric_limits<double>::infinity();
  bool any = false;
  for (const double v : values) {
    if (!std::isfinite(v)) continue;
    any = true;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (!any) return std::nullopt;
  return std::pair{lo, hi};
}

}  // namespace

// ---- scatter ----

std::expected<SharedLabelSet, std::string> scatter_label_set(const std::optional<std::string>& label_set_id,
                                                             const fcs::FcsFile& file) {
  // A null set is a success here: scatter_population takes it as a plot without label codes.
  if (!label_set_id) return nullptr;
  auto set = resolve_label_set(*label_set_id, file);
  if (!set) return std::unexpected(set.error());
  // The lookup can succeed and still yield a null set. With an id given that has to become an
  // error, since a null set passed on would draw the points uncoloured without a word.
  if (!*set) {
    return std::unexpected(fmt::format(
        "Label set '{}' is not loaded, so these points cannot be coloured by it. Re-import the labels for this file.",
        *label_set_id));
  }
  return set;
}

ScatterPopulation scatter_population(const fcs::EventMatrix& events, std::size_t x, std::size_t y,
                                     const SharedLabelSet& labels, const Mask* mask) {
  ScatterPopulation population;
  std::tie(population.x, population.y) = column_pair(events, x, y, mask);
  if (labels) {
    const auto& codes = labels->codes;
    auto code_of = [&codes](std::size_t event) { return event < codes.size() ? codes[event] : kUnlabelledCode; };
    auto& out = population.codes.emplace();
    out.reserve(population.x.size());
    // Codes are looked up by event row, not by position in the population, and one is pushed for
    // each selected event even if its x or y is not finite. With mask 0, 1, 1 and codes 5, 6, 7
    // the result is 6, 7, in step with the selected columns.
    const std::size_t rows = mask ? std::min(events.rows(), mask->size()) : events.rows();
    for (std::size_t i = 0; i < rows; ++i) {
      if (!mask || (*mask)[i]) out.push_back(code_of(i));
    }
  }
  return population;
}

ScatterData finish_scatter_data(std::string x_name, std::string y_name, const ScatterPopulation& population,
                                std::uint32_t total_events, std::uint64_t max_events) {
  ScatterData data;
  data.x_name = std::move(x_name);
  data.y_name = std::move(y_name);
  data.total_events = total_events;
  data.population_events = population.x.size();
  data.x_range = density::display_range(population.x);
  data.y_range = density::display_range(population.y);
  data.x_extent = finite_extent(population.x);
  data.y_extent = finite_extent(population.y);

  const auto& x = population.x;
  const auto& y = population.y;
  const auto* codes = population.codes ? &*population.codes : nullptr;
  const auto* colors = population.colors ? &*population.colors : nullptr;
  // Every list is read at the same index below, so the shortest one sets the limit.
  std::size_t n = std::min(x.size(), y.size());
  if (codes) n = std::min(n, codes->size());
  if (colors) n = std::min(n, colors->size());
  // Only x and y decide whether a point is kept; a point with a non-finite colour value still
  // counts as finite. The result is added up as 0 or 1.
  auto finite_pair = [&](std::size_t i) { return std::isfinite(x[i]) & std::isfinite(y[i]); };
  std::uint64_t finite = 0;
  for (std::size_t i = 0; i < n; ++i) finite += finite_pair(i);
  data.omitted_nonfinite = x.size() - finite;

  // The k-th finite pair is shown when it is the next index of the display subsample.
  const bool subsample = subsamples(finite, max_events);
  const std::uint64_t shown = subsample ? max_events : finite;
  data.x_values.reserve(static_cast<std::size_t>(shown));
  data.y_values.reserve(static_cast<std::size_t>(shown));
  // Creating the list here, before any point is shown, makes an empty plot with codes carry an
  // empty list and not an absent one.
  if (codes) data.label_codes.emplace().reserve(static_cast<std::size_t>(shown));
  if (colors) data.color_values.emplace().reserve(static_cast<std::size_t>(shown));
  // Spreads the shown points evenly over the ranks of the finite pairs: with 10 finite and 4 shown
  // the ranks are 0, 2, 5, 7. The 128-bit product cannot overflow, and the test on i also rules
  // out division by zero when nothing is shown. Past the last point the result is a rank that is
  // never reached.
  auto target = [&](std::uint64_t i) {
    return i < shown ? static_cast<std::uint64_t>(static_cast<unsigned __int128>(i) * finite / shown)
                     : std::numeric_limits<std::uint64_t>::max();
  };
  auto show = [&](std::size_t i) {
    data.x_values.push_back(x[i]);
    data.y_values.push_back(y[i]);
    if (codes) data.label_codes->push_back((*codes)[i]);
    if (colors) data.color_values->push_back((*colors)[i]);
  };
  if (finite == n) {
    // Every pair is finite: the k-th finite pair is the k-th event, so the shown ones are read
    // where they are instead of walking every event.
    for (std::uint64_t j = 0; j < shown; ++j) show(static_cast<std::size_t>(subsample ? target(j) : j));
  } else {
    // Here k is the rank among finite pairs while i is the row. With 6 rows of which 1 and 4 are
    // not finite, and 2 points to show, the wanted ranks 0 and 2 fall on rows 0 and 3.
    std::uint64_t next_shown = 0, next = target(0), k = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (!finite_pair(i)) continue;
      if (!subsample || k == next) {
        show(i);
        next = target(++next_shown);
      }
      ++k;
    }
  }
  data.displayed_events = data.x_values.size();
  return data;
}

OrderedJson to_json(const ScatterData& data) {
  OrderedJson out = OrderedJson::object();
  out["x_name"] = data.x_name;
  out["y_name"] = data.y_name;
  out["x_values"] = json::finite_array(data.x_values);
  out["y_values"] = json::finite_array(data.y_values);
  out["total_events"] = data.total_events;
  out["population_events"] = data.population_events;
  out["displayed_events"] = data.displayed_events;
  out["omitted_nonfinite"] = data.omitted_nonfinite;
  // The key is left out when there are no codes, unlike the extents, whose keys are always
  // written.
  if (data.label_codes) out["label_codes"] = json::integer_array<std::uint32_t>(*data.label_codes);
  out["x_range"] = json_min_max(data.x_range);
  out["y_range"] = json_min_max(data.y_range);
  out["x_extent"] = json_extent(data.x_extent);
  out["y_extent"] = json_extent(data.y_extent);
  return out;
}

// ---- density ----

std::uint64_t density_bins(const std::optional<std::uint64_t>& bins) {
  if (!bins) return 256;
  // A request for 0 bins gets 64 and one for 1000 gets 512, so a grid of two such axes has between
  // 4,096 and 262,144 cells.
  return std::clamp<std::uint64_t>(*bins, 64, 512);
}

DensityData build_density_data(std::string x_name, std::string y_name, std::span<const double> x,
                               std::span<const double> y, std::uint64_t x_bins, std::uint64_t y_bins,
                               transforms::Transform x_scale, transforms::Transform y_scale,
                               std::uint32_t total_events) {
  DensityData data;
  data.x_name = std::move(x_name);
  data.y_name = std::move(y_name);
  data.x_bins = x_bins;
  data.y_bins = y_bins;
  data.total_events = total_events;
  data.displayed_events = x.size();
  data.x_extent = finite_extent(x);
  data.y_extent = finite_extent(y);
  // The lists always have the same length here, which is all the grid can refuse.
  auto grid = density::histogram_2d(x, y, x_bins, y_bins, x_scale, y_scale);
  // Without a grid the limits and max_count stay 0 and counts stays empty, while the bin numbers,
  // event counts and extents set above are still reported.
  if (grid) {
    data.x_min = grid->x_min;
    data.x_max = grid->x_max;
    data.y_min = grid->y_min;
    data.y_max = grid->y_max;
    data.counts = std::move(grid->counts);
    data.max_count = grid->max_count;
  }
  return data;
}

OrderedJson to_json(const DensityData& data) {
  OrderedJson out = OrderedJson::object();
  out["x_name"] = data.x_name;
  out["y_name"] = data.y_name;
  out["x_bins"] = data.x_bins;
  out["y_bins"] = data.y_bins;
  out["x_min"] = json::finite_or_null(data.x_min);
  out["x_max"] = json::finite_or_null(data.x_max);
  out["y_min"] = json::finite_or_null(data.y_min);
  out["y_max"] = json::finite_or_null(data.y_max);
  // The grid goes out as one flat list, so a reader needs x_bins to find a cell: with 256 x bins,
  // column 3 of row 2 is entry 2 * 256 + 3 = 515.
  out["counts"] = json::integer_array<std::uint32_t>(data.counts);
  out["max_count"] = data.max_count;
  out["total_events"] = data.total_events;
  out["displayed_events"] = data.displayed_events;
  out["x_extent"] = json_extent(data.x_extent);
  out["y_extent"] = json_extent(data.y_extent);
  return out;
}

// ---- parameter data ----

ParameterData build_parameter_data(std::string name, std::span<const double> population, std::uint64_t max_events) {
  ParameterData data;
  data.name = std::move(name);
  data.population_events = population.size();
  data.range = density::display_range(population);
  // The range above covers the whole population, but min, max and mean below describe only these
  // thinned values, so they can shift with max_events.
  data.values = subsample_column(population, max_events);
  data.min = std::numeric_limits<double>::infinity();
  data.max = -std::numeric_limits<double>::infinity();
  double sum = 0;
  for (double v : data.values) {
    // A NaN fails both comparisons and leaves min and max alone, yet it would turn the sum, and so
    // the mean, into NaN.
    if (v < data.min) data.min = v;
    if (v > data.max) data.max = v;
    sum += v;
  }
  // With no values the mean is 0, while min and max keep their starting infinities and are written
  // as null.
  data.mean = data.values.empty() ? 0.0 : sum / static_cast<double>(data.values.size());
  return data;
}

OrderedJson to_json(const ParameterData& data) {
  OrderedJson out = OrderedJson::object();
  out["name"] = data.name;
  out["values"] = json::finite_array(data.values);
  OrderedJson stats = OrderedJson::object();
  stats["min"] = json::finite_or_null(data.min);
  stats["max"] = json::finite_or_null(data.max);
  stats["mean"] = json::finite_or_null(data.mean);
  out["stats"] = std::move(stats);
  out["range"] = json_min_max(data.range);
  out["population_events"] = data.population_events;
  return out;
}

std::expected<ParameterData, std::string> get_parameter_data(std::string_view path, std::size_t parameter_index,
                                                             std::uint64_t max_events) {
  auto population = load_parameter_values(path, parameter_index, std::nullopt, std::nullopt, std::nullopt);
  if (!population) return std::unexpected(population.error());
  return build_parameter_data(std::move(population->name), population->values, max_events);
}

}  // namespace morvantix::app
