/*
 * Reads a JSON workspace description into typed records, then renders such a record as the text of
 * a system prompt. Reading starts at the outermost record and reaches the nested ones through the
 * read_value overloads, whose field lists set both the object keys and the array positions. A
 * failure travels back up as a status and ends as the error of the result. Rendering works on the
 * filled record alone, so it has to supply its own wording for each optional value that is absent.
 */
#include "app/ai/tooling/workspace_context.hpp"

#include <utility>

#include <fmt/format.h>

#include "core/common/number_text.hpp"

namespace morvantix::ai {

namespace {

using json::field;
using json::field_default;
using json::Json;
using json::read_record;
using json::ReadStatus;

}  // namespace

// Fields up to the record's minimum array length are read with `field` (an optional one may be
// absent from an object but must hold its place in an array), the others with `field_default`.

ReadStatus read_value(const Json& value, GateContextEntry& out) {
  std::optional<app::RecordGate> population;
  // The order here is the array form, so moving a field changes what an array means. Six leading
  // fields use `field`: an array of five values fails, one of six is accepted.
  auto status = read_record(value, "GateContextEntry", field("id", out.id), field("name", out.name),
                            field("gate_type", out.gate_type), field("parent_id", out.parent_id),
                            field("event_count", out.event_count), field("percent_of_parent", out.percent_of_parent),
                            field_default("axes", out.axes), field_default("population_gate", population),
                            field_default("axis_indices", out.axis_indices), field_default("origin", out.origin),
                            field_default("this_conversation", out.this_conversation));
  // The JSON holds a whole gate record, of which only the definition is kept. An absent gate or a
  // failed read leaves out.population_gate untouched.
  if (status && population) out.population_gate = std::move(population->definition);
  return status;
}

ReadStatus read_value(const Json& value, PlotContext& out) {
  return read_record(value, "PlotContext", field("x_parameter", out.x_parameter), field("y_parameter", out.y_parameter),
                     field("x_transform", out.x_transform), field("y_transform", out.y_transform));
}

ReadStatus read_value(const Json& value, ParameterAlias& out) {
  return read_record(value, "ParameterAlias", field("index", out.index), field("alias", out.alias));
}

ReadStatus read_value(const Json& value, OpenFileEntry& out) {
  return read_record(value, "OpenFileEntry", field("name", out.name), field("path", out.path));
}

ReadStatus read_value(const Json& value, SampleGroupEntry& out) {
  return read_record(value, "SampleGroupEntry", field("id", out.id), field("name", out.name),
                     field("file_paths", out.file_paths));
}

ReadStatus read_value(const Json& value, WorkspaceContext& out) {
  // An array needs its first three values, while an object may omit the two optional ones among
  // them but not `gates`.
  return read_record(value, "WorkspaceContext", field("active_file_path", out.active_file_path),
                     field("gates", out.gates), field("current_plot", out.current_plot),
                     field_default("spillover_channels", out.spillover_channels),
                     field_default("spillover_values", out.spillover_values),
                     field_default("parameter_aliases", out.parameter_aliases),
                     field_default("open_files", out.open_files), field_default("sample_groups", out.sample_groups));
}

json::ReadResult<WorkspaceContext> read_workspace_context(const Json& value) {
  WorkspaceContext context;
  // On failure the local context is dropped, so a caller gets either a complete context or the
  // message, never a partly filled one.
  if (auto status = read_value(value, context); !status) return std::unexpected(std::move(status.error()));
  return context;
}

json::ReadResult<std::vector<double>> read_f64_list(const Json& value) {
  std::vector<double> out;
  // The qualified name selects the JSON reader's own overload; those of this namespace take
  // workspace records only.
  if (auto status = json::read_value(value, out); !status) return std::unexpected(std::move(status.error()));
  return out;
}

namespace {

// The last component of a path (separators "/" and "\\", a trailing one ignored); the whole text
// when there is none.
std::string file_name_of(std::string_view path) {
  std::string_view rest = path;
  while (!rest.empty() && (rest.back() == '/' || rest.back() == '\\')) rest.remove_suffix(1);
  const auto at = rest.find_last_of("/\\");
  const std::string_view last = at == std::string_view::npos ? rest : rest.substr(at + 1);
  // "C:\" is trimmed to "C:", which is a drive and not a file name. The size test comes first so
  // that last[1] exists.
  const bool drive = last.size() == 2 && last[1] == ':';
  // These cases return the path as given, trailing separators included: "/" stays "/", though
  // trimming left nothing of it.
  if (last.empty() || last == ".." || drive) return std::string(path);
  return std::string(last);
}

}  // namespace

std::string build_system_prompt(const std::optional<std::string>& base, const WorkspaceContext& context) {
  std::vector<std::string> sections;
  // One of the two texts is pushed in either case, so the state block is never empty.
  sections.push_back(context.active_file_path ? fmt::format("Active file: {}", file_name_of(*context.active_file_path))
                                              : std::string("No file currently loaded."));
  if (context.open_files && context.open_files->size() >= 2) {
    std::vector<std::string_view> names;
    // The views point into the context's own strings, so the loop must bind by reference; a copied
    // entry would leave them dangling.
    for (const auto& file : *context.open_files) names.push_back(file.name);
    sections.push_back(fmt::format("Open files ({}): {}", names.size(), fmt::join(names, ", ")));
  }
  if (context.sample_groups && !context.sample_groups->empty()) {
    std::vector<std::string> items;
    for (const auto& group : *context.sample_groups) {
      items.push_back(fmt::format("{} ({} files)", group.name, group.file_paths.size()));
    }
    sections.push_back(fmt::format("Sample groups: {}", fmt::join(items, ", ")));
  }
  if (!context.gates.empty()) {
    std::vector<std::string> lines;
    for (const auto& gate : context.gates) {
      std::string maker;
      // This flag wins over origin when both are set. With neither, maker stays empty and the
      // gate's line ends after its percentage.
      if (gate.this_conversation) {
        maker = ", made by: you, in this conversation";
      } else if (gate.origin) {
        maker = fmt::format(", made by: {}", *gate.origin);
      }
      // The share is printed as a percentage without scaling, so 45.0 gives "45.0%". A gate
      // without parent, axes or figures reads "(type on ?, parent: root, events: 0, 0.0%)".
      lines.push_back(fmt::format("  - {} [{}] ({} on {}, parent: {}, events: {}, {}%{})", gate.name, gate.id,
                                  gate.gate_type, gate.axes.value_or("?"), gate.parent_id.value_or("root"),
                                  gate.event_count.value_or(0),
                                  numbers::format_fixed(gate.percent_of_parent.value_or(0.0), 1), maker));
    }
    sections.push_back(fmt::format("Current gates:\n{}", fmt::join(lines, "\n")));
  }
  // Without an active file nothing is said about compensation. With one, an absent channel list
  // and an empty one both count as not applied.
  if (context.active_file_path) {
    if (context.spillover_channels && !context.spillover_channels->empty()) {
      sections.push_back(fmt::format("Compensation: applied ({} channels); data tools return compensated values.",
                                     context.spillover_channels->size()));
    } else {
      sections.emplace_back("Compensation: not applied; data tools return raw values.");
    }
  }
  if (context.current_plot) {
    const auto& plot = *context.current_plot;
    sections.push_back(fmt::format("Current plot: parameter [{}] vs [{}] (transforms: {}/{})", plot.x_parameter,
                                   plot.y_parameter, plot.x_transform, plot.y_transform));
  }
  // A base that is present is used as it stands, even when empty; only an absent one brings in the
  // role line.
  return fmt::format("{}\n\n## Current Workspace State\n{}", base ? *base : std::string(kCopilotRoleLine),
                     fmt::join(sections, "\n"));
}

}  // namespace morvantix::ai
