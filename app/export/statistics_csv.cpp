#include "app/export/statistics_csv.hpp"

#include <cmath>

#include "app/data/file_io.hpp"
#include "core/common/number_text.hpp"

namespace morvantix::app::statistics_csv {

namespace {

// Two decimals, correctly rounded; an absent or non-finite value is an empty cell.
void append_cell(std::string& line, std::optional<double> value) {
  line += ',';
  if (value && std::isfinite(*value)) line += numbers::format_fixed(*value, 2);
}

}  // namespace

std::string table_text(const std::vector<GateStatistics>& gates) {
  std::string out(kUtf8Bom);
  out += kHeader;
  for (const GateStatistics& gate : gates) {
    for (const ParameterStatistics& p : gate.parameter_stats) {
      out += gate.gate_id;
      out += ',';
      if (gate.gate_name) out += *gate.gate_name;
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
