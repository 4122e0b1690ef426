#include "app/commands/gate_statistics.hpp"

#include <limits>

#include "core/common/json_writer.hpp"

namespace morvantix::app {

ParameterStatistics parameter_statistics(std::uint64_t index, std::string name,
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
  out["gate_name"] = gate.gate_name;
  out["count"] = gate.count;
  out["total_events"] = gate.total_events;
  out["percent_of_total"] = json::finite_or_null(gate.percent_of_total);
  out["parent_count"] = json::value_or_null(gate.parent_count);
  out["percent_of_parent"] = json::finite_or_null(gate.percent_of_parent);
  json::OrderedJson rows = json::OrderedJson::array();
  for (const ParameterStatistics& row : gate.parameter_stats) rows.push_back(to_json(row));
  out["parameter_stats"] = std::move(rows);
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
  StatisticValue mean{&out.mean}, median{&out.median}, std_dev{&out.std_dev}, cv{&out.cv}, min{&out.min},
      max{&out.max};
  return json::read_record(value, "ParameterStatistics", json::field("param_index", out.param_index),
                           json::field("param_name", out.param_name), json::field("count", out.count),
                           json::field("mean", mean), json::field("median", median),
                           json::field("geometric_mean", out.geometric_mean),
                           json::field_default("geometric_mean_n", out.geometric_mean_n),
                           json::field("std_dev", std_dev), json::field("cv", cv),
                           json::field("robust_cv", out.robust_cv), json::field("min", min), json::field("max", max));
}

json::ReadStatus read_value(const json::Json& value, GateStatistics& out) {
  return json::read_record(value, "GateStatistics", json::field("gate_id", out.gate_id),
                           json::field("gate_name", out.gate_name), json::field("count", out.count),
                           json::field("total_events", out.total_events),
                           json::field("percent_of_total", out.percent_of_total),
                           json::field("parent_count", out.parent_count),
                           json::field("percent_of_parent", out.percent_of_parent),
                           json::field("parameter_stats", out.parameter_stats));
}

}  // namespace morvantix::app
