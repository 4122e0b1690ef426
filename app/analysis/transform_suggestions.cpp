/*
 * Proposes a display scale for each parameter of a file. suggestion_rows picks evenly spaced
 * events; the caller builds the sample matrix from them, and suggest_transforms scans it column by
 * column and lets choose decide from the name and the figures gathered.
 */
#include "app/analysis/transform_suggestions.hpp"

#include <fmt/format.h>

#include <limits>

#include "core/common/json_writer.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::app {

namespace {

constexpr std::uint64_t kSampleTarget = 10000;

// The first matching rule wins. Names come before values, so a scatter or time parameter stays
// linear even with negatives.
std::string_view choose(std::string_view upper_name, bool has_negatives, double max, double min, double mean,
                        double dynamic_range) {
  if (upper_name.starts_with("FSC") || upper_name.starts_with("SSC")) return "linear";
  if (upper_name.find("TIME") != std::string_view::npos) return "linear";
  if (has_negatives) return "logicle";
  if (max > 100 && dynamic_range > 1000) return "log";
  // Reached with a range of at most 1000. Max 5000, min 10 and mean 2000 give a range of 500, and
  // 10 is below 20, so the answer is "logicle".
  if (mean > 0 && max > 1000 && min < 0.01 * mean) return "logicle";
  return "linear";
}

}  // namespace

std::vector<std::size_t> suggestion_rows(const fcs::FcsFile& file, std::size_t rows) {
  const std::uint64_t total = file.text.total_events;
  // Whole-number division, so the sample can exceed the target: 19,999 events give step 1 and all
  // are taken, 25,000 give step 2 and 12,500 rows.
  const std::uint64_t step = total > kSampleTarget ? total / kSampleTarget : 1;
  std::vector<std::size_t> out;
  // Rounded up to match the loop: 7 rows at step 3 give 3 entries, namely 0, 3 and 6.
  out.reserve(static_cast<std::size_t>((rows + step - 1) / step));
  for (std::uint64_t row = 0; row < rows; row += step) out.push_back(static_cast<std::size_t>(row));
  return out;
}

std::expected<std::vector<TransformSuggestion>, std::string> suggest_transforms(const fcs::FcsFile& file,
                                                                                const fcs::EventMatrix& sample) {
  std::vector<TransformSuggestion> out;
  out.reserve(file.text.parameters.size());
  for (std::size_t i = 0; i < file.text.parameters.size(); ++i) {
    if (i >= sample.columns()) return std::unexpected(fmt::format("Failed to get values for parameter {}", i));
    // These defaults stand when the sample has no rows.
    TransformSuggestion s{i, file.text.parameters[i].name, "linear", false, 1.0};
    std::uint64_t sampled = 0, negatives = 0;
    // Starts at the lowest finite double; numeric_limits<double>::min() would be the smallest
    // positive one and hide an all-negative column.
    double max = -std::numeric_limits<double>::max();
    double min = std::numeric_limits<double>::max();
    double sum = 0;
    for (std::size_t row = 0; row < sample.rows(); ++row) {
      const double v = sample.at(row, i);
      ++sampled;
      if (v < 0) ++negatives;
      if (v > max) max = v;
      if (v < min) min = v;
      sum += v;
    }
    if (sampled > 0) {
      const double count = static_cast<double>(sampled);
      const double mean = sum / count;
      // The divisor is at least 1, so a minimum near or below zero cannot inflate the range or
      // turn its sign: max 5000 with min -20 gives 5000.
      s.dynamic_range = max / (min > 1.0 ? min : 1.0);
      // Strictly more than one in a thousand: of 10,000 values, 10 negatives do not count and 11
      // do.
      s.has_negatives = static_cast<double>(negatives) > 0.001 * count;
      s.suggested_transform = choose(unicode::to_upper(s.param_name), s.has_negatives, max, min, mean, s.dynamic_range);
    }
    out.push_back(std::move(s));
  }
  return out;
}

json::OrderedJson to_json(const std::vector<TransformSuggestion>& suggestions) {
  json::OrderedJson out = json::OrderedJson::array();
  for (const TransformSuggestion& s : suggestions) {
    json::OrderedJson entry = json::OrderedJson::object();
    entry["param_index"] = s.param_index;
    entry["param_name"] = s.param_name;
    entry["suggested_transform"] = s.suggested_transform;
    entry["has_negatives"] = s.has_negatives;
    entry["dynamic_range"] = json::finite_or_null(s.dynamic_range);
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace morvantix::app
