#pragma once
// The population statistics of gates: the record of one gate's population with the statistics of
// each parameter (the answer of the statistics commands, which the gate-statistics export reads
// back), and the statistics of a whole gate hierarchy in one batch, in which every gate is
// evaluated once.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/label_store.hpp"
#include "core/analysis/statistics.hpp"
#include "core/common/error.hpp"
#include "core/common/json_reader.hpp"
#include "core/fcs/types.hpp"
#include "core/gating/evaluate.hpp"
#include "core/gating/gate_definition.hpp"

namespace morvantix::app {

// The statistics of one parameter over a population (finite values only; NaN where undefined).
struct ParameterStatistics : analysis::statistics::DescriptiveStats {
  std::uint64_t param_index = 0;
  std::string param_name;
};

// The statistics of one gate's population and of its parameters. The one-gate answer and the
// export's records name the gate (gate_name); the batch's answers do not, and say why a gate could
// not be counted (error).
struct GateStatistics {
  std::string gate_id;
  std::optional<std::string> gate_name;
  std::uint64_t count = 0;
  std::uint64_t total_events = 0;
  double percent_of_total = 0;
  std::optional<std::uint64_t> parent_count;
  std::optional<double> percent_of_parent;
  std::vector<ParameterStatistics> parameter_stats;
  std::optional<std::string> error;
};

ParameterStatistics parameter_statistics(std::uint64_t index, std::string name,
                                         const analysis::statistics::DescriptiveStats& stats);

// Keys in field order: gate_name and error only when present; counts as integers, every other
// number null when absent or not finite.
json::OrderedJson to_json(const ParameterStatistics& row);
json::OrderedJson to_json(const GateStatistics& gate);

// Records given as objects (unknown keys ignored) or as arrays of the fields in declaration order,
// gate_name required and error not read. Optional: parent_count, percent_of_parent, geometric_mean
// and robust_cv (absent or null means none) and geometric_mean_n (absent means 0); every other
// field is required. A parameter's mean, median, std_dev, cv, min and max may be null (undefined),
// which reads as NaN.
json::ReadStatus read_value(const json::Json& value, ParameterStatistics& out);
json::ReadStatus read_value(const json::Json& value, GateStatistics& out);

// A gate definition inside a request record, read by the request reader (read_gate_spec).
struct RecordGate {
  gating::GateSpec definition;
};
json::ReadStatus read_value(const json::Json& value, RecordGate& out);

namespace gate_stats {

struct GateStatsRequest {
  std::string id;
  RecordGate gate;
  std::vector<std::string> ancestor_ids;
  std::optional<std::vector<std::size_t>> parameter_indices;  // none: every column
};
json::ReadStatus read_value(const json::Json& value, GateStatsRequest& out);

// The label sets the gates of a batch may read: the codes by set id, and the sets that could not
// be looked up with the reason, reported by every gate that names them.
struct BatchLabelSets {
  std::vector<SharedLabelSet> held;  // keeps the codes of `sets` alive
  gating::LabelSets sets;
  std::map<std::string, std::string, std::less<>> unavailable;
};

using LabelEntryLookup =
    std::function<std::expected<std::optional<label_store::Entry>, std::string>(std::string_view set_id)>;

// The sets named by the requests' label gates that were made for the file of `fingerprint`; a set
// made for another file is left out (its gates report it as not loaded), a failed lookup is kept
// as unavailable.
BatchLabelSets gather_label_sets(std::span<const GateStatsRequest> requests, std::string_view fingerprint,
                                 const LabelEntryLookup& find = label_store::find);

// The statistics of one list of values (analysis::statistics::describe_population). The list is
// reordered in place.
ParameterStatistics summarize_parameter(std::span<double> values);

// Evaluates every request's own gate once, then answers each request over the events inside its
// gate and all its ancestors' gates. Fails (Gating) on a repeated id and (GateNotFound) on an
// ancestor id that names no request; a gate that cannot be evaluated fails only its own result
// and those of the requests below it. The results have no gate_name. At the program's stop it
// fails with stopped_error (core/common/program_stop.hpp), looked at between gates and blocks of rows.
Result<std::vector<GateStatistics>> compute_batch(const fcs::EventMatrix& events,
                                                  std::span<const std::string> parameter_names,
                                                  std::span<const GateStatsRequest> requests,
                                                  const BatchLabelSets& label_sets);

}  // namespace gate_stats
}  // namespace morvantix::app
