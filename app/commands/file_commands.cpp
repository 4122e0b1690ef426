// Commands about whole files: opening and information, eviction, keywords and transform
// suggestions.

#include "app/analysis/transform_suggestions.hpp"
#include "app/commands/command_args.hpp"
#include "app/commands/command_groups.hpp"
#include "app/data/compensated_cache.hpp"
#include "app/data/dataset_cache.hpp"
#include "app/data/event_columns.hpp"
#include "app/data/file_info.hpp"
#include "app/data/spillover_input.hpp"

namespace morvantix::app {

namespace {

CommandResult fcs_info(Call& call) {
  const auto path = call.arg<std::string>("path");
  auto info = load_analysis_dataset(path);
  if (!info) return std::unexpected(info.error());
  return to_json(*info);
}

CommandResult evict_fcs_file(Call& call) {
  const auto path = call.arg<std::string>("path");
  if (auto evicted = dataset_cache::evict(path); !evicted) return std::unexpected(evicted.error());
  return nullptr;
}

CommandResult fcs_keywords(Call& call) {
  const auto path = call.arg<std::string>("path");
  auto pairs = get_fcs_keywords(path);
  if (!pairs) return std::unexpected(pairs.error());
  OrderedJson out = OrderedJson::array();
  for (auto& [key, value] : *pairs) out.push_back(OrderedJson::array({std::move(key), std::move(value)}));
  return out;
}

// With a spillover matrix, the suggestions are made on the compensated values a plot of the file
// shows, so that compensated negatives get a scale that shows them; without one, on the stored
// values. Only the sampled events are compensated for them.
CommandResult transform_suggestions(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto spillover = optional_spillover_arg(call);
  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  const fcs::FcsFile& opened = **file;
  const std::vector<std::size_t> rows = suggestion_rows(opened, opened.events.rows());
  std::expected<fcs::EventMatrix, std::string> sample;
  if (spillover) {
    if (auto sized = check_spillover_size(*spillover, false); !sized) return std::unexpected(sized.error());
    sample = compensated_cache::compensated_rows(path, opened, *spillover, rows);
  } else {
    sample = rows_at(opened.events, rows);
  }
  if (!sample) return std::unexpected(sample.error());
  auto suggestions = suggest_transforms(opened, *sample);
  if (!suggestions) return std::unexpected(suggestions.error());
  return to_json(*suggestions);
}

}  // namespace

void register_file_commands(CommandTable& table) {
  table.add_async("open_fcs_file", fcs_info);
  table.add_async("get_fcs_info", fcs_info);
  table.add_async("evict_fcs_file", evict_fcs_file);
  table.add_async("get_fcs_keywords", fcs_keywords);
  table.add_async("suggest_transforms", transform_suggestions);
}

}  // namespace morvantix::app
