#include "app/commands/statistics_csv.hpp"

#include <cmath>

#include "app/commands/file_io.hpp"
#include "core/common/number_text.hpp"

namespace morvantix::app::statistics_csv {

namespace {

// Two decimals, correctly rounded; an absent or non-finite value is an empty cell.
void append_cell(std::string& line, std::optional<double> value) {
  line += ',';
  if (value && std::isfinite(*value)) line += numbers::format_fixed(*value, 2);
}

}  // namespace

json::ReadStatus read_value(const json::Json& value, ParameterRow& out) {
  return json::read_record(value, "ParameterStatistics", json::field("param_index", out.param_index),
                           json::field("param_name", out.param_name), json::field("count", out.count),
                           json::field("mean", out.mean), json::field("median", out.median),
                           json::field("geometric_mean", out.geometric_mean),
                           json::field_default("geometric_mean_n", out.geometric_mean_n),
                           json::field("std_dev", out.std_dev), json::field("cv", out.cv),
                           json::field("robust_cv", out.robust_cv), json::field("min", out.min),
                           json::field("max", out.max));
}

json::ReadStatus read_value(const json::Json& value, GateRow& out) {
  return json::read_record(value, "GateStatistics", json::field("gate_id", out.gate_id),
                           json::field("gate_name", out.gate_name), json::field("count", out.count),
                           json::field("total_events", out.total_events),
                           json::field("percent_of_total", out.percent_of_total),
                           json::field("parent_count", out.parent_count),
                           json::field("percent_of_parent", out.percent_of_parent),
                           json::field("parameter_stats", out.parameter_stats));
}

std::string table_text(const std::vector<GateRow>& gates) {
  std::string out(kUtf8Bom);
  out += kHeader;
  for (const GateRow& gate : gates) {
    for (const ParameterRow& p : gate.parameter_stats) {
      out += gate.gate_id;
      out += ',';
      out += gate.gate_name;
      out += ',';
      out += std::to_string(gate.count);
      append_cell(out, gate.percent_of_total);
      append_cell(out, gate.percent_of_parent);
      out += ',';
      out += p.param_name;
      append_cell(out, p.mean);
      append_cell(out, p.median);
      append_cell(out, p.geometric_mean);
      append_cell(out, p.std_dev);
      append_cell(out, p.cv);
      append_cell(out, p.robust_cv);
      append_cell(out, p.min);
      append_cell(out, p.max);
      out += '\n';
    }
  }
  return out;
}

}  // namespace morvantix::app::statistics_csv
