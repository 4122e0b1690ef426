#pragma once
// What the page (and the assistant) learns about an opened file: its information record and its
// keyword list.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/data/matrix_result.hpp"
#include "core/common/json_reader.hpp"
#include "core/fcs/types.hpp"

namespace morvantix::app {

struct ParameterInfo {
  std::uint64_t index = 0;
  std::string short_name;                // $PnN
  std::optional<std::string> long_name;  // $PnS
  double range = 0;
  std::uint16_t bit_width = 0;
  bool derived = false;
};

// A spillover keyword that was present but unusable, with the sentence shown to the analyst.
struct FcsWarning {
  fcs::SpilloverIssue issue;
  std::string message;
};

struct FcsInfo {
  std::string path;     // as requested
  std::string version;  // "Fcs2_0", "Fcs3_0" or "Fcs3_1"
  std::uint32_t total_events = 0;
  std::uint64_t parameter_count = 0;
  std::optional<std::string> sample_name;  // $FIL, else $SRC
  std::optional<std::string> date;         // $DATE
  std::optional<std::string> cytometer;    // $CYT
  std::vector<ParameterInfo> parameters;
  bool has_compensation = false;
  std::optional<std::vector<std::string>> compensation_channels;
  std::optional<MatrixResult> spillover;
  std::vector<FcsWarning> warnings;
};

// The information record of the file at `path`, or the dataset cache's message.
std::expected<FcsInfo, std::string> load_analysis_dataset(std::string_view path);

json::OrderedJson to_json(const FcsInfo& info);

// Why a spillover keyword could not be read, as shown inside messages.
std::string reason_text(const fcs::SpilloverProblem& problem);

// Every TEXT keyword with its value, sorted by keyword bytes; or the dataset cache's message.
std::expected<std::vector<std::pair<std::string, std::string>>, std::string> get_fcs_keywords(std::string_view path);

}  // namespace morvantix::app
