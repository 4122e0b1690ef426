#include "app/analysis/gate_stats.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

#include "app/analysis/gate_populations.hpp"
#include "app/analysis/request_gate.hpp"
#include "core/common/json_writer.hpp"
#include "core/common/parallel.hpp"
#include "core/common/program_stop.hpp"

namespace morvantix::app {

ParameterStatistics parameter_statistics(std::uint64_t index, std::string name,
                                         const analysis::statistics::DescriptiveStats& stats) {
  ParameterStatistics row;
  static_cast<analysis::statistics::DescriptiveStats&>(row) = stats;
  row.param_index = index;
  row.param_name = std::move(name);
  return row;
}

json::OrderedJson to_json(const ParameterStatistics& row) {
  json::OrderedJson out = json::OrderedJson::object();
  out["param_index"] = row.param_index;
  out["param_name"] = row.param_name;
  out["count"] = row.count;
  out["mean"] = json::finite_or_null(row.mean);
  out["median"] = json::finite_or_null(row.median);
  out["geometric_mean"] = json::finite_or_null(row.geometric_mean);
  out["geometric_mean_n"] = row.geometric_mean_n;
  out["std_dev"] = json::finite_or_null(row.std_dev);
  out["cv"] = json::finite_or_null(row.cv);
  out["robust_cv"] = json::finite_or_null(row.robust_cv);
  out["min"] = json::finite_or_null(row.min);
  out["max"] = json::finite_or_null(row.max);
  return out;
}

json::OrderedJson to_json(const GateStatistics& gate) {
  json::OrderedJson out = json::OrderedJson::object();
  out["gate_id"] = gate.gate_id;
  if (gate.gate_name) out["gate_name"] = *gate.gate_name;
  out["count"] = gate.count;
  out["total_events"] = gate.total_events;
  out["percent_of_total"] = json::finite_or_null(gate.percent_of_total);
  out["parent_count"] = json::value_or_null(gate.parent_count);
  out["percent_of_parent"] = json::finite_or_null(gate.percent_of_parent);
  json::OrderedJson rows = json::OrderedJson::array();
  for (const ParameterStatistics& row : gate.parameter_stats) rows.push_back(to_json(row));
  out["parameter_stats"] = std::move(rows);
  if (gate.error) out["error"] = *gate.error;
  return out;
}

namespace {

// A statistic that the answers write as null where it is undefined (no finite value, one value,
// a mean of 0): null reads back as NaN, so that an answer reads back as the record it came from.
struct StatisticValue {
  double* target;
};

json::ReadStatus read_value(const json::Json& value, StatisticValue& out) {
  if (value.is_null()) {
    *out.target = std::numeric_limits<double>::quiet_NaN();
    return {};
  }
  return json::read_value(value, *out.target);
}

}  // namespace

json::ReadStatus read_value(const json::Json& value, ParameterStatistics& out) {
  StatisticValue mean{&out.mean}, median{&out.median}, std_dev{&out.std_dev}, cv{&out.cv}, min{&out.min}, max{&out.max};
  return json::read_record(
      value, "ParameterStatistics", json::field("param_index", out.param_index),
      json::field("param_name", out.param_name), json::field("count", out.count), json::field("mean", mean),
      json::field("median", median), json::field("geometric_mean", out.geometric_mean),
      json::field_default("geometric_mean_n", out.geometric_mean_n), json::field("std_dev", std_dev),
      json::field("cv", cv), json::field("robust_cv", out.robust_cv), json::field("min", min), json::field("max", max));
}

json::ReadStatus read_value(const json::Json& value, GateStatistics& out) {
  std::string gate_name;
  auto status = json::read_record(
      value, "GateStatistics", json::field("gate_id", out.gate_id), json::field("gate_name", gate_name),
      json::field("count", out.count), json::field("total_events", out.total_events),
      json::field("percent_of_total", out.percent_of_total), json::field("parent_count", out.parent_count),
      json::field("percent_of_parent", out.percent_of_parent), json::field("parameter_stats", out.parameter_stats));
  out.gate_name = std::move(gate_name);
  return status;
}

json::ReadStatus read_value(const json::Json& value, RecordGate& out) {
  auto gate = read_gate_spec(value);
  if (!gate) return std::unexpected(std::move(gate.error()));
  out.definition = std::move(*gate);
  return {};
}

namespace gate_stats {

namespace {

// Gather buffers of one request hold at most this many values (several columns at a time).
constexpr std::size_t kGatherBudget = std::size_t{1} << 25;
// Rows and columns of the tiles through which values are gathered: a tile's rows are a tile of
// the statistics' first pass.
constexpr std::size_t kTileRows = analysis::statistics::kSummaryTile;
constexpr std::size_t kTileColumns = 16;

// Rows of the population are asked for this many rows ahead of their copy; they lie scattered
// over the matrix, so the processor would otherwise wait for each one.
constexpr std::size_t kPrefetchRows = 32;

void prefetch_row(const double* row, std::size_t length) {
#if defined(__GNUC__)
  const char* bytes = reinterpret_cast<const char*>(row);
  for (std::size_t offset = 0; offset < length * sizeof(double); offset += 64) __builtin_prefetch(bytes + offset);
#else
  (void)row;
  (void)length;
#endif
}

// The first label set named by the gate that could not be looked up, with the reason.
const std::string* unavailable_label_set(const gating::GateSpec& gate, const BatchLabelSets& label_sets) {
  if (label_sets.unavailable.empty()) return nullptr;
  std::vector<std::string_view> ids;
  gating::collect_label_set_ids(gate, ids);
  for (std::string_view id : ids) {
    if (auto it = label_sets.unavailable.find(id); it != label_sets.unavailable.end()) return &it->second;
  }
  return nullptr;
}

// Memory for the gathered values, kept from one population to the next (never initialised: every
// value is written before it is read).
class GatherBuffer {
 public:
  double* reserve(std::size_t count) {
    if (count > capacity_) {
      data_.reset();
      data_ = std::make_unique_for_overwrite<double[]>(count);
      capacity_ = count;
    }
    return data_.get();
  }

 private:
  std::unique_ptr<double[]> data_;
  std::size_t capacity_ = 0;
};

// The statistics of the described columns of one population, several columns at a time: each
// group's values are gathered in one pass over the population's rows, then the columns of the
// group are summarised side by side, one column per thread at a time. At the program's stop the
// statistics are left unfinished: the caller looks at the stop.
std::vector<ParameterStatistics> describe_columns(const fcs::EventMatrix& events, std::span<const std::size_t> rows,
                                                  std::span<const std::size_t> columns, GatherBuffer& buffer) {
  std::vector<ParameterStatistics> stats(columns.size());
  if (columns.empty()) return stats;
  const std::size_t n = rows.size();
  const std::size_t group = std::clamp<std::size_t>(kGatherBudget / std::max<std::size_t>(n, 1), 1, columns.size());
  double* scratch = buffer.reserve(group * n);
  const double* data = events.data();
  const std::size_t stride = events.columns();
  for (std::size_t first = 0; first < columns.size(); first += group) {
    const std::size_t count = std::min(group, columns.size() - first);
    const std::size_t* cols = columns.data() + first;
    std::vector<double*> targets(count);
    for (std::size_t g = 0; g < count; ++g) targets[g] = scratch + g * n;
    // Rows are copied a tile at a time and then spread over the columns; the summaries per block
    // and column are merged afterwards, in block order.
    constexpr std::size_t kBlock = analysis::statistics::kSummaryBlock;
    const std::size_t blocks = (n + kBlock - 1) / kBlock;
    std::vector<analysis::statistics::ValueSummary> block_summaries(blocks * count);
    parallel::for_each_block(n, kBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
      if (program_stopping()) return;  // compute_batch looks at the stop after the columns
      std::array<double, kTileRows * kTileColumns> tile;
      analysis::statistics::ValueSummary* summary = block_summaries.data() + b * count;
      for (std::size_t from = begin; from < end; from += kTileRows) {
        const std::size_t to = std::min(end, from + kTileRows);
        for (std::size_t g0 = 0; g0 < count; g0 += kTileColumns) {
          const std::size_t width = std::min(kTileColumns, count - g0);
          for (std::size_t i = from; i < to; ++i) {
            if (g0 == 0 && i + kPrefetchRows < end) prefetch_row(data + rows[i + kPrefetchRows] * stride, stride);
            const double* row = data + rows[i] * stride;
            double* t = tile.data() + (i - from) * kTileColumns;
            for (std::size_t g = 0; g < width; ++g) t[g] = row[cols[g0 + g]];
          }
          for (std::size_t g = 0; g < width; ++g) {
            double* target = targets[g0 + g];
            for (std::size_t i = from; i < to; ++i) target[i] = tile[(i - from) * kTileColumns + g];
            summary[g0 + g].add(std::span<const double>(target + from, to - from));
          }
        }
      }
    });
    if (program_stopping()) return stats;
    std::vector<analysis::statistics::ValueSummary> summaries(count);
    for (std::size_t b = 0; b < blocks; ++b)
      for (std::size_t g = 0; g < count; ++g) summaries[g].merge(block_summaries[b * count + g]);
    parallel::for_each_item(count, [&](std::size_t g) {
      const std::span<double> values(targets[g], n);
      stats[first + g] = parameter_statistics(0, {}, analysis::statistics::describe_population(values, summaries[g]));
    });
  }
  return stats;
}

}  // namespace

json::ReadStatus read_value(const json::Json& value, GateStatsRequest& out) {
  // Every key is required, parameter_indices too (it may be null).
  return json::read_record(
      value, "GateStatsRequest", json::field("id", out.id), json::field("gate", out.gate),
      json::field("ancestor_ids", out.ancestor_ids),
      json::Field<std::optional<std::vector<std::size_t>>>{"parameter_indices", &out.parameter_indices, true, true});
}

BatchLabelSets gather_label_sets(std::span<const GateStatsRequest> requests, std::string_view fingerprint,
                                 const LabelEntryLookup& find) {
  std::vector<std::string_view> ids;
  for (const auto& request : requests) gating::collect_label_set_ids(request.gate.definition, ids);
  BatchLabelSets out;
  for (std::string_view id : ids) {
    auto entry = find(id);
    if (!entry) {
      out.unavailable.emplace(std::string(id), std::move(entry.error()));
      continue;
    }
    if (!*entry || (*entry)->source_file.fingerprint != fingerprint || !(*entry)->set) continue;
    out.sets.emplace(std::string(id), std::span<const std::uint32_t>((*entry)->set->codes));
    out.held.push_back(std::move((*entry)->set));
  }
  return out;
}

ParameterStatistics summarize_parameter(std::span<double> values) {
  return parameter_statistics(0, {}, analysis::statistics::describe_population(values));
}

Result<std::vector<GateStatistics>> compute_batch(const fcs::EventMatrix& events,
                                                  std::span<const std::string> parameter_names,
                                                  std::span<const GateStatsRequest> requests,
                                                  const BatchLabelSets& label_sets) {
  const std::size_t n_events = events.rows();
  const std::size_t n_columns = events.columns();

  // The request set is checked before any gate is evaluated: a repeated id first, then ancestors.
  std::unordered_map<std::string_view, std::size_t> slot_of;
  slot_of.reserve(requests.size());
  for (std::size_t k = 0; k < requests.size(); ++k) {
    if (!slot_of.emplace(requests[k].id, k).second) {
      return fail(CoreError::gating(fmt::format("Duplicate gate id: {}", requests[k].id)));
    }
  }
  std::vector<std::vector<std::size_t>> ancestors(requests.size());
  for (std::size_t k = 0; k < requests.size(); ++k) {
    for (const std::string& id : requests[k].ancestor_ids) {
      const auto found = slot_of.find(id);
      if (found == slot_of.end()) {
        return fail(CoreError::gate_not_found(
            fmt::format("ancestor '{}' of gate '{}' was not included in the request set", id, requests[k].id)));
      }
      ancestors[k].push_back(found->second);
    }
  }

  // Every gate alone, once; a failed one counts as an empty population.
  std::vector<gating::Mask> masks(requests.size());
  std::vector<std::optional<std::string>> failures(requests.size());
  for (std::size_t k = 0; k < requests.size(); ++k) {
    if (program_stopping()) return fail(stopped_error());
    if (const std::string* reason = unavailable_label_set(requests[k].gate.definition, label_sets)) {
      failures[k] = *reason;
    } else if (auto mask = gating::evaluate_gate_mask(requests[k].gate.definition, events, label_sets.sets)) {
      masks[k] = std::move(*mask);
    } else {
      failures[k] = mask.error().display();
    }
    if (failures[k]) masks[k].assign(n_events, 0);
  }

  std::vector<Population> populations = build_populations(masks, ancestors, n_events);
  std::vector<gating::Mask>().swap(masks);

  std::vector<GateStatistics> results;
  results.reserve(requests.size());
  GatherBuffer buffer;
  for (std::size_t k = 0; k < requests.size(); ++k) {
    const GateStatsRequest& request = requests[k];
    GateStatistics result;
    result.gate_id = request.id;
    const std::vector<std::size_t> rows = std::move(populations[k].rows);
    result.count = rows.size();
    result.total_events = n_events;
    result.percent_of_total = percent_of(rows.size(), n_events);
    result.parent_count = populations[k].parent_count;
    if (result.parent_count && *result.parent_count > 0)
      result.percent_of_parent = percent_of(rows.size(), *result.parent_count);

    if (failures[k]) {
      result.error = failures[k];
    } else {
      for (std::size_t a : ancestors[k]) {
        if (failures[a]) {
          result.error = fmt::format("its parent population '{}' could not be counted: {}", requests[a].id,
                                     *failures[a]);
          break;
        }
      }
    }

    // Columns beyond the matrix are skipped; a repeated column is described once and copied.
    std::vector<std::size_t> wanted;
    if (request.parameter_indices) {
      for (std::size_t index : *request.parameter_indices)
        if (index < n_columns) wanted.push_back(index);
    } else {
      for (std::size_t index = 0; index < n_columns; ++index) wanted.push_back(index);
    }
    std::vector<std::size_t> distinct = wanted;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (program_stopping()) return fail(stopped_error());
    const std::vector<ParameterStatistics> described = describe_columns(events, rows, distinct, buffer);
    if (program_stopping()) return fail(stopped_error());
    result.parameter_stats.reserve(wanted.size());
    for (std::size_t index : wanted) {
      const auto at = std::lower_bound(distinct.begin(), distinct.end(), index) - distinct.begin();
      ParameterStatistics row = described[static_cast<std::size_t>(at)];
      row.param_index = index;
      row.param_name = index < parameter_names.size() ? parameter_names[index] : fmt::format("P{}", index + 1);
      result.parameter_stats.push_back(std::move(row));
    }
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace gate_stats
}  // namespace morvantix::app
