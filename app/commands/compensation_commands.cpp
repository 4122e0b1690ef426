// Spillover matrices: compensation matrix files, validity and editing, the file's own matrix, and
// matrices and thresholds computed from single-stain and FMO controls.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/commands/command_groups.hpp"
#include "app/data/dataset_cache.hpp"
#include "app/data/matrix_csv.hpp"
#include "app/data/matrix_result.hpp"
#include "app/data/output_path.hpp"
#include "app/data/text_files.hpp"
#include "core/common/json_writer.hpp"
#include "core/compensation/auto.hpp"
#include "core/compensation/matrix.hpp"

namespace morvantix::app {

namespace automatic = compensation::automatic;

namespace {

// One edit of a matrix the page holds: the coefficient in row `from_index`, column `into_index`.
struct SpilloverModification {
  // `values` holds the matrix row by row, n * n coefficients for n channels, in the order of
  // `channels` for both rows and columns.
  std::vector<std::string> channels;
  std::vector<double> values;
  std::uint64_t from_index = 0;
  std::uint64_t into_index = 0;
  double new_value = 0;
};

// The keys inside the record are snake_case, unlike the camelCase names of top-level arguments
// such as `detectorChannels`.
json::ReadStatus read_value(const Json& v, SpilloverModification& out) {
  return json::read_record(v, "SpilloverModification", json::field("channels", out.channels),
                           json::field("values", out.values), json::field("from_index", out.from_index),
                           json::field("into_index", out.into_index), json::field("new_value", out.new_value));
}

// A fluorescence-minus-one control: its file lacks the reagent of `missing_channel`.
struct FmoControl {
  std::string missing_channel;
  std::string path;
};

json::ReadStatus read_value(const Json& v, FmoControl& out) {
  return json::read_record(v, "FmoControl", json::field("missing_channel", out.missing_channel),
                           json::field("path", out.path));
}

// A single-stain control: its dye is brightest in detector `channel`.
struct SingleStainControl {
  std::string channel;
  std::string path;
};

json::ReadStatus read_value(const Json& v, SingleStainControl& out) {
  return json::read_record(v, "SingleStainControl", json::field("channel", out.channel), json::field("path", out.path));
}

// Opens the file of every control in order through the dataset cache, appending it to `files`.
template <class Control>
std::expected<void, std::string> open_control_files(const std::vector<Control>& controls,
                                                    std::vector<SharedFile>& files) {
  // Stops at the first file that cannot be opened and returns its error. On success the files
  // stand in the order of the controls, and both callers rely on files[i] belonging to
  // controls[i].
  for (const auto& control : controls) {
    auto file = dataset_cache::get_or_open(control.path);
    if (!file) return std::unexpected(file.error());
    files.push_back(std::move(*file));
  }
  return {};
}

// For 3 channels and 8 values the text reads "expected 9 values for 3 channels, got 8".
std::string invalid_matrix_size(std::size_t n, std::size_t count) {
  return fmt::format("Invalid matrix: expected {} values for {} channels, got {}", n * n, n, count);
}

CommandResult import_compensation_matrix(Call& call) {
  const auto path = call.arg<std::string>("path");
  // The read is bounded by kMaxDocumentBytes, so a huge file picked by mistake is refused instead
  // of being loaded whole.
  auto text = read_text_file(path, {kMaxDocumentBytes, "a compensation matrix file"});
  if (!text) return std::unexpected(fmt::format("Failed to read compensation file: {}", text.error().naming(path)));
  auto matrix = parse_compensation_csv(*text);
  if (!matrix) return std::unexpected(matrix.error());
  return to_json(*matrix);
}

CommandResult export_compensation_matrix(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto channels = call.arg<std::vector<std::string>>("channels");
  const auto values = call.arg<std::vector<double>>("values");
  // The path is checked and the whole text is formatted before anything is written, so a matrix
  // that cannot be formatted leaves an existing file as it was.
  if (auto checked = validate_output_path(path); !checked) return std::unexpected(checked.error());
  auto text = format_compensation_csv(channels, values);
  if (!text) return std::unexpected(text.error());
  if (auto saved = replace_file_contents(path, *text); !saved) {
    // The write and the rename that completes it fail with different messages, chosen by
    // `during_rename`. Since the format is picked at run time it needs fmt::runtime, and both
    // forms must keep exactly one placeholder.
    const char* form = saved.error().during_rename ? "Failed to finalize compensation save: {}"
                                                   : "Failed to write compensation file: {}";
    return std::unexpected(fmt::format(fmt::runtime(form), saved.error().text));
  }
  return nullptr;
}

// A wrong number of values is an error, while a matrix of the right size that cannot be used is
// the ordinary answer false.
CommandResult spillover_matrix_is_valid(Call& call) {
  const auto channels = call.arg<std::vector<std::string>>("channels");
  const auto values = call.arg<std::vector<double>>("values");
  const std::size_t n = channels.size();
  if (values.size() != n * n) return std::unexpected(invalid_matrix_size(n, values.size()));
  // The inversion alone would pass NaN and infinite coefficients, which cannot compensate.
  if (!std::ranges::all_of(values, [](double v) { return std::isfinite(v); })) return false;
  return compensation::CompensationMatrix::from_spillover(fcs::Spillover{channels, values}).has_value();
}

CommandResult modify_spillover_value(Call& call) {
  auto modification = call.arg<SpilloverModification>("modification");
  const std::size_t n = modification.channels.size();
  if (modification.values.size() != n * n) return std::unexpected(invalid_matrix_size(n, modification.values.size()));
  // Both indices need their own check. With n = 3, from 0 and into 3 would give position 3, which
  // lies inside the vector but is the first coefficient of row 1, so the wrong value would change
  // unnoticed.
  if (modification.from_index >= n || modification.into_index >= n) {
    return std::unexpected(fmt::format("Index out of bounds: from={}, into={}, size={}", modification.from_index,
                                       modification.into_index, n));
  }
  // Row-major position: with n = 3, from 1 and into 2 give 1 * 3 + 2 = 5, the last coefficient of
  // the middle row.
  modification.values[modification.from_index * n + modification.into_index] = modification.new_value;
  // Built only to learn whether the edited matrix is still accepted. The answer carries the edited
  // coefficients themselves, not anything taken from this object, and a refused edit returns no
  // matrix, so the page can keep the one it holds.
  auto matrix = compensation::CompensationMatrix::from_spillover(
      fcs::Spillover{modification.channels, modification.values});
  if (!matrix) return std::unexpected(fmt::format("Failed to modify spillover: {}", matrix.error().display()));
  return to_json(MatrixResult{std::move(modification.channels), std::move(modification.values), n, true});
}

CommandResult spillover_matrix(Call& call) {
  const auto path = call.arg<std::string>("path");
  // The result has two levels: the outer one is a failure to get at the file's matrix, the inner
  // one is empty when there is none. The latter is answered with null, not with an error.
  auto matrix = get_spillover_matrix(path);
  if (!matrix) return std::unexpected(matrix.error());
  if (!*matrix) return nullptr;
  return to_json(**matrix);
}

CommandResult calculate_fmo_thresholds(Call& call) {
  const auto controls = call.arg<std::vector<FmoControl>>("controls");
  const auto detectors = call.arg<std::vector<std::string>>("detectorChannels");
  if (controls.empty()) return std::unexpected(std::string("No FMO controls provided"));
  if (detectors.empty()) return std::unexpected(std::string("No detector channels specified"));

  // Every file is opened before any control is examined.
  std::vector<SharedFile> files;
  files.reserve(controls.size());
  if (auto opened = open_control_files(controls, files); !opened) return std::unexpected(opened.error());
  std::vector<automatic::FmoControl> pairs;
  pairs.reserve(controls.size());
  for (std::size_t i = 0; i < controls.size(); ++i) pairs.push_back({controls[i].missing_channel, files[i].get()});

  auto thresholds = automatic::fmo_thresholds(pairs, detectors);
  if (!thresholds) {
    return std::unexpected(fmt::format("FMO threshold calculation failed: {}", thresholds.error().display()));
  }
  OrderedJson out = OrderedJson::array();
  for (const auto& threshold : *thresholds) {
    OrderedJson entry = OrderedJson::object();
    entry["channel"] = threshold.channel;
    // JSON has no NaN or infinity, so a statistic that is not finite reaches the page as null;
    // readers of these four fields must accept it.
    entry["threshold"] = json::finite_or_null(threshold.threshold);
    entry["fmo_median"] = json::finite_or_null(threshold.fmo_median);
    entry["fmo_spread"] = json::finite_or_null(threshold.fmo_spread);
    entry["gate_boundary"] = json::finite_or_null(threshold.gate_boundary);
    out.push_back(std::move(entry));
  }
  return out;
}

// Overload for one control's diagnostics, called for each entry of the estimate in
// auto_compensate. Counts are written as they are, while the statistics may become null.
OrderedJson to_json(const automatic::ControlDiagnostics& diagnostics) {
  OrderedJson out = OrderedJson::object();
  out["channel"] = diagnostics.channel;
  out["positive_count"] = diagnostics.positive_count;
  out["negative_count"] = diagnostics.negative_count;
  out["positive_median"] = json::finite_or_null(diagnostics.positive_median);
  out["negative_median"] = json::finite_or_null(diagnostics.negative_median);
  out["stain_index"] = json::finite_or_null(diagnostics.stain_index);
  OrderedJson pairs = OrderedJson::array();
  for (const auto& [detector, coefficient] : diagnostics.spillover_values) {
    // Each coefficient is a two-element array such as ["D1", 0.12], so the order of the detectors
    // survives, which a JSON object would not promise to its reader.
    pairs.push_back(OrderedJson::array({detector, json::finite_or_null(coefficient)}));
  }
  out["spillover_values"] = std::move(pairs);
  return out;
}

// Estimates a spillover matrix from one stained file per dye and an optional unstained file. The
// answer holds the matrix with its channels and size, and a diagnostics entry for each one the
// estimator returns.
CommandResult auto_compensate(Call& call) {
  const auto controls = call.arg<std::vector<SingleStainControl>>("controls");
  const auto unstained_path = call.optional_arg<std::string>("unstainedPath");
  const auto detectors = call.arg<std::vector<std::string>>("detectorChannels");
  const auto positive_percent = call.optional_arg<double>("positivePercent");
  const auto negative_percent = call.optional_arg<double>("negativePercent");
  if (controls.empty()) return std::unexpected(std::string("No single-stain controls provided"));
  if (detectors.empty()) return std::unexpected(std::string("No detector channels specified"));

  // Every file is at hand, the controls' first, before the estimation starts.
  std::vector<SharedFile> files;
  // One more place is reserved for the unstained file, which is opened last.
  files.reserve(controls.size() + 1);
  if (auto opened = open_control_files(controls, files); !opened) return std::unexpected(opened.error());
  std::optional<automatic::ControlFile> unstained;
  if (unstained_path) {
    auto file = dataset_cache::get_or_open(*unstained_path);
    if (!file) return std::unexpected(file.error());
    // Appended after the controls, so files[i] still matches controls[i] below. The pointer taken
    // from it refers to the file and not to the vector's element, and stays good as long as
    // `files` holds the handle.
    files.push_back(std::move(*file));
    unstained = automatic::ControlFile{files.back().get(), *unstained_path};
  }
  std::vector<automatic::StainControl> stains;
  stains.reserve(controls.size());
  for (std::size_t i = 0; i < controls.size(); ++i) {
    // The path travels with the file pointer, paired by index with the control it was opened for.
    stains.push_back({controls[i].channel, {files[i].get(), controls[i].path}});
  }

  // Absent percentages are passed on as empty optionals, so their defaults belong to the estimator
  // and are not repeated here.
  auto estimate = automatic::estimate_spillover(stains, unstained, detectors, positive_percent, negative_percent);
  if (!estimate) return std::unexpected(fmt::format("Auto-compensation failed: {}", estimate.error().display()));
  const auto& matrix = estimate->matrix;
  OrderedJson out = OrderedJson::object();
  out["channels"] = matrix.channels;
  // Written through finite_array and not directly, because the coefficients are computed and JSON
  // cannot carry a value that is not finite.
  out["values"] = json::finite_array(matrix.matrix);
  out["size"] = static_cast<std::uint64_t>(matrix.size());
  OrderedJson diagnostics = OrderedJson::array();
  for (const auto& entry : estimate->diagnostics) diagnostics.push_back(to_json(entry));
  out["diagnostics"] = std::move(diagnostics);
  return out;
}

}  // namespace

void register_compensation_commands(CommandTable& table) {
  table.add_async("import_compensation_matrix", import_compensation_matrix);
  table.add_async("export_compensation_matrix", export_compensation_matrix);
  table.add_async("spillover_matrix_is_valid", spillover_matrix_is_valid);
  table.add_async("modify_spillover_value", modify_spillover_value);
  // The command's name differs from its handler's: in the code, get_spillover_matrix is the data
  // function that the handler calls.
  table.add_async("get_spillover_matrix", spillover_matrix);
  table.add_async("calculate_fmo_thresholds", calculate_fmo_thresholds);
  table.add_async("auto_compensate", auto_compensate);
}

}  // namespace morvantix::app
