#pragma once
// Gate statistics as the statistics commands answer them, read back from a request and written
// as a comma-separated table: one line per gate and parameter, numbers with two decimals.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "core/common/json_reader.hpp"

namespace morvantix::app::statistics_csv {

struct ParameterRow {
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

struct GateRow {
  std::string gate_id;
  std::string gate_name;
  std::uint64_t count = 0;
  std::uint64_t total_events = 0;
  double percent_of_total = 0;
  std::optional<std::uint64_t> parent_count;
  std::optional<double> percent_of_parent;
  std::vector<ParameterRow> parameter_stats;
};

// Records given as objects (unknown keys ignored) or as arrays of the fields in declaration order.
json::ReadStatus read_value(const json::Json& value, ParameterRow& out);
json::ReadStatus read_value(const json::Json& value, GateRow& out);

inline constexpr std::string_view kHeader =
    "Gate ID,Gate Name,Count,% of Total,% of Parent,Parameter,Mean,Median,Geo Mean,Std Dev,CV,rCV,Min,Max\n";

// The whole file: byte-order mark, header line, then the lines; every line ends with LF.
std::string table_text(const std::vector<GateRow>& gates);

}  // namespace morvantix::app::statistics_csv
