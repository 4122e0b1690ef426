#include "app/commands/gate_stats.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

#include "app/commands/json_answer.hpp"
#include "core/common/parallel.hpp"
#include "core/common/quantiles.hpp"

namespace morvantix::app {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kBlock = std::size_t{1} << 16;  // rows per block of the parallel passes

// Calls body(block, begin, end) for the fixed blocks of kBlock items of [0, n), several blocks at
// a time; the blocks do not depend on the number of threads.
template <class Body>
void for_each_block(std::size_t n, Body&& body) {
  const std::size_t blocks = (n + kBlock - 1) / kBlock;
  parallel::for_blocks(blocks, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t b = first; b < last; ++b) body(b, b * kBlock, std::min(n, (b + 1) * kBlock));
  });
}

json::OrderedJson optional_number(const std::optional<double>& value) {
  return value ? json_number(*value) : json::OrderedJson(nullptr);
}

double percent(std::uint64_t part, std::uint64_t whole) {
  return static_cast<double>(part) / static_cast<double>(whole) * 100;
}

}  // namespace

json::ReadStatus read_value(const json::Json& value, RecordGate& out) {
  auto gate = read_gate_spec(value);
  if (!gate) return std::unexpected(std::move(gate.error()));
  out.spec = std::move(*gate);
  return {};
}

ParameterStatistics parameter_statistics(std::size_t index, std::string name,
                                         const analysis::statistics::DescriptiveStats& stats) {
  ParameterStatistics row;
  row.param_index = index;
  row.param_name = std::move(name);
  row.count = stats.count;
  row.mean = stats.mean;
  row.median = stats.median;
  row.geometric_mean = stats.geometric_mean;
  row.geometric_mean_n = stats.geometric_mean_n;
  row.std_dev = stats.std_dev;
  row.cv = stats.cv;
  row.robust_cv = stats.robust_cv;
  row.min = stats.min;
  row.max = stats.max;
  return row;
}

json::OrderedJson to_json(const ParameterStatistics& row) {
  json::OrderedJson out = json::OrderedJson::object();
  out["param_index"] = row.param_index;
  out["param_name"] = row.param_name;
  out["count"] = row.count;
  out["mean"] = json_number(row.mean);
  out["median"] = json_number(row.median);
  out["geometric_mean"] = optional_number(row.geometric_mean);
  out["geometric_mean_n"] = row.geometric_mean_n;
  out["std_dev"] = json_number(row.std_dev);
  out["cv"] = json_number(row.cv);
  out["robust_cv"] = optional_number(row.robust_cv);
  out["min"] = json_number(row.min);
  out["max"] = json_number(row.max);
  return out;
}

std::vector<std::size_t> population_indices(std::span<const std::uint8_t> own,
                                            std::optional<std::span<const std::uint8_t>> parent) {
  const std::size_t n = parent ? std::min(own.size(), parent->size()) : own.size();
  const std::uint8_t* a = own.data();
  const std::uint8_t* p = parent ? parent->data() : nullptr;
  auto member = [a, p](std::size_t i) -> std::size_t { return (a[i] != 0) & (p == nullptr || p[i] != 0); };
  // Members per block, then each block writes from its offset.
  std::vector<std::size_t> offsets((n + kBlock - 1) / kBlock + 1, 0);
  for_each_block(n, [&](std::size_t b, std::size_t begin, std::size_t end) {
    std::size_t count = 0;
    for (std::size_t i = begin; i < end; ++i) count += member(i);
    offsets[b + 1] = count;
  });
  for (std::size_t b = 1; b < offsets.size(); ++b) offsets[b] += offsets[b - 1];
  std::vector<std::size_t> rows(offsets.back());
  for_each_block(n, [&](std::size_t b, std::size_t begin, std::size_t end) {
    std::size_t* out = rows.data() + offsets[b];
    for (std::size_t i = begin; i < end; ++i) {
      if (member(i)) *out++ = i;
    }
  });
  return rows;
}

std::vector<double> gather_column(const fcs::EventMatrix& events, std::size_t column,
                                  std::span<const std::size_t> rows) {
  std::vector<double> out(rows.size());
  const double* source = events.data() + column;
  const std::size_t stride = events.columns();
  for_each_block(rows.size(), [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) out[i] = source[rows[i] * stride];
  });
  return out;
}

namespace gate_stats {

namespace {

// Gather buffers of one request hold at most this many values (several columns at a time).
constexpr std::size_t kGatherBudget = std::size_t{1} << 25;

// The robust CV's fractions as the divisions give them in double precision.
constexpr double kUpperFraction = 84.13 / 100;
constexpr double kLowerFraction = 15.87 / 100;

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

// AND of the ancestors' masks into `parent`; returns the number of set flags.
std::uint64_t combine_ancestors(std::span<const gating::Mask* const> ancestors, std::size_t n, gating::Mask& parent) {
  parent.resize(n);
  std::vector<std::uint64_t> counts((n + kBlock - 1) / kBlock, 0);
  for_each_block(n, [&](std::size_t b, std::size_t begin, std::size_t end) {
    std::uint8_t* out = parent.data();
    std::fill(out + begin, out + end, std::uint8_t{1});
    for (const gating::Mask* ancestor : ancestors) {
      const std::uint8_t* in = ancestor->data();
      for (std::size_t i = begin; i < end; ++i) out[i] &= static_cast<std::uint8_t>(in[i] != 0);
    }
    std::uint64_t count = 0;
    for (std::size_t i = begin; i < end; ++i) count += out[i];
    counts[b] = count;
  });
  std::uint64_t total = 0;
  for (std::uint64_t c : counts) total += c;
  return total;
}

// The statistics of the described columns of one population, several columns at a time: each
// group's values are gathered in one pass over the population's rows, then every column of the
// group is summarised on its own thread.
std::vector<ParameterStatistics> describe_columns(const fcs::EventMatrix& events, std::span<const std::size_t> rows,
                                                  std::span<const std::size_t> columns) {
  std::vector<ParameterStatistics> stats(columns.size());
  if (columns.empty()) return stats;
  const std::size_t n = rows.size();
  const std::size_t group = std::clamp<std::size_t>(kGatherBudget / std::max<std::size_t>(n, 1), 1, columns.size());
  const auto scratch = std::make_unique_for_overwrite<double[]>(group * n);
  const double* data = events.data();
  const std::size_t stride = events.columns();
  for (std::size_t first = 0; first < columns.size(); first += group) {
    const std::size_t count = std::min(group, columns.size() - first);
    const std::size_t* cols = columns.data() + first;
    for_each_block(n, [&](std::size_t, std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        const double* row = data + rows[i] * stride;
        for (std::size_t g = 0; g < count; ++g) scratch[g * n + i] = row[cols[g]];
      }
    });
    parallel::for_blocks(count, 1, [&](std::size_t begin, std::size_t end) {
      for (std::size_t g = begin; g < end; ++g) {
        stats[first + g] = summarize_parameter(std::span<double>(scratch.get() + g * n, n));
      }
    });
  }
  return stats;
}

}  // namespace

json::ReadStatus read_value(const json::Json& value, GateStatsRequest& out) {
  // Every key is required, parameter_indices too (it may be null).
  return json::read_record(value, "GateStatsRequest", json::field("id", out.id), json::field("gate", out.gate),
                           json::field("ancestor_ids", out.ancestor_ids),
                           json::Field<std::optional<std::vector<std::size_t>>>{"parameter_indices",
                                                                                &out.parameter_indices, true, true});
}

json::OrderedJson to_json(const GateStatsResult& result) {
  json::OrderedJson out = json::OrderedJson::object();
  out["gate_id"] = result.gate_id;
  out["count"] = result.count;
  out["total_events"] = result.total_events;
  out["percent_of_total"] = json_number(result.percent_of_total);
  out["parent_count"] = result.parent_count ? json::OrderedJson(*result.parent_count) : json::OrderedJson(nullptr);
  out["percent_of_parent"] = optional_number(result.percent_of_parent);
  json::OrderedJson rows = json::OrderedJson::array();
  for (const auto& row : result.parameter_stats) rows.push_back(app::to_json(row));
  out["parameter_stats"] = std::move(rows);
  if (result.error) out["error"] = *result.error;
  return out;
}

BatchLabelSets gather_label_sets(std::span<const GateStatsRequest> requests, std::string_view fingerprint,
                                 const LabelEntryLookup& find) {
  std::vector<std::string_view> ids;
  for (const auto& request : requests) gating::collect_label_set_ids(request.gate.spec, ids);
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
  ParameterStatistics s;
  std::size_t m = 0;
  for (double v : values) {
    if (std::isfinite(v)) values[m++] = v;
  }
  s.count = m;
  if (m == 0) {
    s.mean = s.median = s.std_dev = s.cv = s.min = s.max = kNaN;
    return s;
  }
  const std::span<double> finite = values.first(m);
  const double count = static_cast<double>(m);

  double sum = 0;
  for (double v : finite) sum += v;
  s.mean = sum / count;

  double squares = 0;
  double log_sum = 0;
  std::uint64_t positive = 0;
  double lowest = finite[0];
  double highest = finite[0];
  for (double v : finite) {
    const double d = v - s.mean;
    squares += d * d;
    if (v > 0) {
      log_sum += std::log(v);
      ++positive;
    }
    if (v < lowest) lowest = v;
    if (v > highest) highest = v;
  }
  s.std_dev = std::sqrt(squares / (count - 1));
  s.cv = s.mean == 0 ? kNaN : std::abs(s.std_dev / s.mean) * 100;
  s.geometric_mean_n = positive;
  if (positive > 0) s.geometric_mean = std::exp(log_sum / static_cast<double>(positive));
  s.min = lowest;
  s.max = highest;

  // The order statistics are found by selection; they are the values a full sort would place there.
  const quantiles::RankPair upper = quantiles::rank_pair(m, quantiles::position(m, kUpperFraction));
  const quantiles::RankPair lower = quantiles::rank_pair(m, quantiles::position(m, kLowerFraction));
  const std::size_t mid_hi = m / 2;
  const std::size_t mid_lo = m % 2 == 1 ? mid_hi : mid_hi - 1;
  const std::array<std::size_t, 6> ranks{lower.lo, lower.hi, mid_lo, mid_hi, upper.lo, upper.hi};
  std::array<std::size_t, 6> order{0, 1, 2, 3, 4, 5};
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ranks[a] < ranks[b]; });
  std::array<double, 6> at{};
  std::size_t from = 0;  // ranks below `from` are in place
  for (std::size_t k : order) {
    const std::size_t r = ranks[k];
    if (r >= from) {
      std::nth_element(finite.begin() + static_cast<std::ptrdiff_t>(from), finite.begin() + static_cast<std::ptrdiff_t>(r),
                       finite.end());
      from = r + 1;
    }
    at[k] = finite[r];
  }
  s.median = m % 2 == 1 ? at[3] : (at[2] + at[3]) * 0.5;
  if (m > 1 && s.median != 0) {
    const double p_upper = quantiles::interpolate_weighted(at[4], at[5], upper.fraction);
    const double p_lower = quantiles::interpolate_weighted(at[0], at[1], lower.fraction);
    s.robust_cv = std::abs((p_upper - p_lower) * 0.5 / s.median) * 100;
  }
  return s;
}

Result<std::vector<GateStatsResult>> compute_batch(const fcs::EventMatrix& events,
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
  std::vector<std::size_t> last_use(requests.size());
  for (std::size_t k = 0; k < requests.size(); ++k) {
    last_use[k] = std::max(last_use[k], k);
    for (const std::string& id : requests[k].ancestor_ids) {
      const auto found = slot_of.find(id);
      if (found == slot_of.end()) {
        return fail(CoreError::gate_not_found(
            fmt::format("ancestor '{}' of gate '{}' was not included in the request set", id, requests[k].id)));
      }
      ancestors[k].push_back(found->second);
      last_use[found->second] = std::max(last_use[found->second], k);
    }
  }

  // Every gate alone, once; a failed one counts as an empty population.
  std::vector<gating::Mask> masks(requests.size());
  std::vector<std::optional<std::string>> failures(requests.size());
  for (std::size_t k = 0; k < requests.size(); ++k) {
    if (const std::string* reason = unavailable_label_set(requests[k].gate.spec, label_sets)) {
      failures[k] = *reason;
    } else if (auto mask = gating::evaluate_gate_mask(requests[k].gate.spec, events, label_sets.sets)) {
      masks[k] = std::move(*mask);
    } else {
      failures[k] = mask.error().display();
    }
    if (failures[k]) masks[k].assign(n_events, 0);
  }

  std::vector<GateStatsResult> results;
  results.reserve(requests.size());
  gating::Mask parent;
  std::vector<const gating::Mask*> ancestor_masks;
  for (std::size_t k = 0; k < requests.size(); ++k) {
    const GateStatsRequest& request = requests[k];
    GateStatsResult result;
    result.gate_id = request.id;

    std::vector<std::size_t> rows;
    if (ancestors[k].empty()) {
      rows = population_indices(masks[k], std::nullopt);
    } else {
      ancestor_masks.clear();
      for (std::size_t a : ancestors[k]) ancestor_masks.push_back(&masks[a]);
      result.parent_count = combine_ancestors(ancestor_masks, n_events, parent);
      rows = population_indices(masks[k], std::span<const std::uint8_t>(parent));
      if (*result.parent_count > 0) result.percent_of_parent = percent(rows.size(), *result.parent_count);
    }
    result.count = rows.size();
    result.total_events = n_events;
    result.percent_of_total = n_events > 0 ? percent(rows.size(), n_events) : 0.0;

    if (failures[k]) {
      result.error = failures[k];
    } else {
      for (std::size_t a : ancestors[k]) {
        if (failures[a]) {
          result.error = fmt::format("its parent population '{}' could not be counted: {}", requests[a].id, *failures[a]);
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
    const std::vector<ParameterStatistics> described = describe_columns(events, rows, distinct);
    result.parameter_stats.reserve(wanted.size());
    for (std::size_t index : wanted) {
      const auto at = std::lower_bound(distinct.begin(), distinct.end(), index) - distinct.begin();
      ParameterStatistics row = described[static_cast<std::size_t>(at)];
      row.param_index = index;
      row.param_name = index < parameter_names.size() ? parameter_names[index] : fmt::format("P{}", index + 1);
      result.parameter_stats.push_back(std::move(row));
    }
    results.push_back(std::move(result));

    // Masks that no later request reads are released.
    for (std::size_t a : ancestors[k])
      if (last_use[a] == k) gating::Mask().swap(masks[a]);
    if (last_use[k] == k) gating::Mask().swap(masks[k]);
  }
  return results;
}

}  // namespace gate_stats
}  // namespace morvantix::app
