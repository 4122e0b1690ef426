// Gating-ML 2.0: importing the gates of a document for an open file, with the report of what
// could not be taken over, and exporting the gates drawn on a file as a document.

#include <fmt/format.h>

#include "app/analysis/gate_stats.hpp"
#include "app/commands/command_groups.hpp"
#include "app/data/dataset_cache.hpp"
#include "app/data/output_path.hpp"
#include "app/data/text_files.hpp"
#include "core/gatingml/import.hpp"
#include "core/gatingml/write.hpp"

namespace morvantix::app {

namespace {

// One gate of the page's hierarchy.
struct GateForExport {
  std::string id;
  std::string name;
  // Holds the id of the enclosing gate, and no value for a gate without a parent.
  std::optional<std::string> parent_id;
  RecordGate gate;
};

json::ReadStatus read_value(const Json& v, GateForExport& out) {
  return json::read_record(v, "GateForExport", json::field("id", out.id), json::field("name", out.name),
                           json::field("parentId", out.parent_id), json::field("gate", out.gate));
}

// The spillover matrix the page applies to the file.
struct MatrixJson {
  std::vector<std::string> channels;
  std::vector<double> values;
};

json::ReadStatus read_value(const Json& v, MatrixJson& out) {
  return json::read_record(v, "MatrixJson", json::field("channels", out.channels), json::field("values", out.values));
}

// Hands the page a report and stores no gates itself. The FCS file is opened before the document
// is read, because its channels and spillover are inputs to the import.
CommandResult import_gating_ml(Call& call) {
  const auto fcs_path = call.arg<std::string>("fcsPath");
  const auto xml_path = call.arg<std::string>("xmlPath");
  const auto current = call.optional_arg<MatrixJson>("currentMatrix");

  auto file = dataset_cache::get_or_open(fcs_path);
  if (!file) return std::unexpected(file.error());
  auto document = read_text_file(xml_path, {kMaxDocumentBytes, "a Gating-ML document"});
  if (!document) return std::unexpected(fmt::format("Could not read {}: {}", xml_path, document.error().text));

  // The page's matrix is copied field by field, since the local MatrixJson and the one in gatingml
  // are separate types that share a name. It stays empty if the page sent none.
  std::optional<gatingml::MatrixJson> current_matrix;
  if (current) current_matrix = gatingml::MatrixJson{current->channels, current->values};
  const auto channels = gatingml::read::import_channels((*file)->text);
  // The importer receives two matrices side by side: the spillover from the file's own text and
  // the one the page currently applies.
  auto report = gatingml::read::import_gating_ml(*document, channels, (*file)->text.spillover, current_matrix);
  if (!report) return std::unexpected(report.error().display());
  return report->to_json();
}

CommandResult export_gating_ml(Call& call) {
  const auto fcs_path = call.arg<std::string>("fcsPath");
  const auto out_path = call.arg<std::string>("outPath");
  auto gates = call.arg<std::vector<GateForExport>>("gates");
  auto space = call.arg<gatingml::ExportSpace>("compensation");

  // A bad destination is refused before the file is opened or a gate is converted. The destination
  // itself is written only as the last step, so an earlier failure leaves an existing document
  // there untouched.
  if (auto checked = validate_output_path(out_path); !checked) return std::unexpected(checked.error());
  auto file = dataset_cache::get_or_open(fcs_path);
  if (!file) return std::unexpected(file.error());
  const auto& parameters = (*file)->text.parameters;
  // Keeps the order of the file's parameters, so entry i names parameter i.
  std::vector<std::string> channel_names;
  channel_names.reserve(parameters.size());
  for (const auto& parameter : parameters) channel_names.push_back(parameter.name);

  // The spectrum matrix names the file's channels by $PnN, whichever name the page used.
  if (space.kind == gatingml::CompensationSpace::Kind::Matrix) {
    // The names are rewritten in place, before space goes to the writer. If the page sent 'CD3'
    // and the lookup finds the parameter named 'FL1-A', the entry becomes 'FL1-A'. One unknown
    // channel ends the whole export.
    for (auto& channel : space.matrix.channels) {
      const fcs::FcsParameter* parameter = fcs::find_parameter(parameters, channel);
      if (!parameter) return std::unexpected(fmt::format("Channel '{}' not found in FCS file", channel));
      channel = parameter->name;
    }
  }

  std::vector<gatingml::write::GateForExport> entries;
  entries.reserve(gates.size());
  for (auto& gate : gates) {
    // The fields are matched by position, and the writer's struct takes the gate definition before
    // the parent id, unlike the struct above. The moves empty each element, so gates must not be
    // read after this loop.
    entries.push_back(
        {std::move(gate.id), std::move(gate.name), std::move(gate.gate.definition), std::move(gate.parent_id)});
  }
  auto exported = gatingml::write::write_gating_ml(entries, channel_names, space,
                                                   gatingml::write::channel_gains((*file)->text));
  if (!exported) return std::unexpected(exported.error().display());
  if (auto saved = replace_file_contents(out_path, exported->document); !saved) {
    return std::unexpected(fmt::format("Could not write {}: {}", out_path, saved.error().text));
  }
  // Success does not mean that every gate was exported: the answer lists what was omitted next to
  // what was written.
  OrderedJson out = OrderedJson::object();
  out["written"] = exported->written;
  out["omitted"] = exported->omitted;
  return out;
}

}  // namespace

void register_gatingml_commands(CommandTable& table) {
  table.add_async("import_gating_ml", import_gating_ml);
  table.add_async("export_gating_ml", export_gating_ml);
}

}  // namespace morvantix::app
