#pragma once
// Gate statistics as the statistics commands answer them, written as a comma-separated table: one
// line per gate and parameter, numbers with two decimals.

#include <string>
#include <string_view>
#include <vector>

#include "app/analysis/gate_stats.hpp"

namespace morvantix::app::statistics_csv {

inline constexpr std::string_view kHeader =
    "Gate ID,Gate Name,Count,% of Total,% of Parent,Parameter,Mean,Median,Geo Mean,Std Dev,CV,rCV,Min,Max\n";

// The whole file: byte-order mark, header line, then the lines; every line ends with LF.
std::string table_text(const std::vector<GateStatistics>& gates);

}  // namespace morvantix::app::statistics_csv
