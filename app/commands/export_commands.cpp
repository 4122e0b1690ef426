// The commands that write files the user chose: text and bytes the page built, the statistics
// table, gate templates (and reading them back), events and gate-statistics tables, figures as
// PNG and PDF, and the conversation archive. Every one checks its output path first.

#include <fmt/format.h>

#include "app/commands/command_args.hpp"
#include "app/commands/command_groups.hpp"
#include "app/data/file_io.hpp"
#include "app/data/output_path.hpp"
#include "app/data/text_files.hpp"
#include "app/export/conversation_export.hpp"
#include "app/export/events_csv.hpp"
#include "app/export/figure_export.hpp"
#include "app/export/statistics_csv.hpp"
#include "app/platform/base64.hpp"
#include "core/common/error.hpp"

namespace morvantix::app {

namespace {

inline constexpr std::string_view kTemplateExtension = "mgt";
inline constexpr std::uint64_t kMaxTemplateBytes = std::uint64_t{16} << 20;

CommandResult done(const std::expected<void, std::string>& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return nullptr;
}

// The output-path check, then the write; "Could not write {path}: {reason}".
std::expected<void, std::string> write_output_file(const std::string& path, std::string_view bytes) {
  if (auto checked = validate_output_path(path); !checked) return checked;
  if (auto written = write_whole_file(path, bytes); !written) {
    return std::unexpected(fmt::format("Could not write {}: {}", path, written.error()));
  }
  return {};
}

std::expected<void, std::string> check_template_extension(const std::string& path) {
  if (has_extension(path, kTemplateExtension)) return {};
  return std::unexpected(fmt::format("Gate templates use the .{} extension: {}", kTemplateExtension, path));
}

CommandResult write_export_text(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto contents = call.arg<std::string>("contents");
  const bool table = has_extension(path, "csv") || has_extension(path, "tsv");
  return done(write_output_file(path, table ? with_utf8_bom(contents) : contents));
}

CommandResult write_export_bytes(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto data = call.arg<std::string>("dataBase64");
  auto bytes = platform::base64_decode_described(data);
  if (!bytes) return std::unexpected(fmt::format("Export data was malformed: {}", bytes.error()));
  return done(write_output_file(path, {reinterpret_cast<const char*>(bytes->data()), bytes->size()}));
}

CommandResult write_statistics_csv(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto contents = call.arg<std::string>("contents");
  if (auto checked = validate_output_path(path); !checked) return std::unexpected(checked.error());
  if (auto written = write_whole_file(path, with_utf8_bom(contents)); !written) {
    return std::unexpected(fmt::format("Failed to write CSV: {}", written.error()));
  }
  return nullptr;
}

// Replaced by rename, never truncated in place: a write that stops midway (the program killed)
// leaves the previous template whole.
CommandResult write_gate_template(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto contents = call.arg<std::string>("contents");
  if (auto checked = check_template_extension(path); !checked) return std::unexpected(checked.error());
  if (auto checked = validate_output_path(path); !checked) return std::unexpected(checked.error());
  if (auto replaced = replace_file_contents(path, contents); !replaced) {
    return std::unexpected(fmt::format("Could not write {}: {}", path, replaced.error().text));
  }
  return nullptr;
}

CommandResult read_gate_template(Call& call) {
  const auto path = call.arg<std::string>("path");
  if (auto checked = check_template_extension(path); !checked) return std::unexpected(checked.error());
  auto text = read_regular_text_file(path, {kMaxTemplateBytes, "a gate template"});
  if (text) return std::move(*text);
  if (text.error().kind == FileReadFailure::Kind::TooLarge) {
    return std::unexpected(fmt::format("{} is too large to be a gate template.", path));
  }
  return std::unexpected(fmt::format("Could not read {}: {}", path, text.error().text));
}

CommandResult export_events_csv_command(Call& call) {
  EventsCsvRequest request;
  request.path = call.arg<std::string>("path");
  request.output_path = call.arg<std::string>("outputPath");
  request.gate = optional_gate_arg(call, "gate");
  request.parameter_indices = call.optional_arg<std::vector<std::size_t>>("parameterIndices");
  request.spillover = optional_spillover_arg(call);
  auto written = export_events_csv(request);
  if (!written) return std::unexpected(written.error());
  return *written;
}

CommandResult export_statistics_csv(Call& call) {
  call.arg<std::string>("path");  // required, not used
  const auto gates = call.arg<std::vector<GateStatistics>>("gateStats");
  const auto output = call.arg<std::string>("outputPath");
  if (auto checked = validate_output_path(output); !checked) return std::unexpected(checked.error());
  if (auto written = write_file_bytes(output, statistics_csv::table_text(gates)); !written) {
    const auto& failure = written.error();
    return std::unexpected(
        fmt::format("{}: {}", failure.creating ? "Failed to create file" : "Failed to write", failure.text));
  }
  return nullptr;
}

CommandResult svg_to_png_command(Call& call) {
  const auto svg = call.arg<std::string>("svgContent");
  const auto output = call.arg<std::string>("outputPath");
  const auto dpi = call.arg<float>("dpi");
  return done(svg_to_png(svg, output, dpi));
}

CommandResult svg_to_pdf_command(Call& call) {
  const auto svg = call.arg<std::string>("svgContent");
  const auto output = call.arg<std::string>("outputPath");
  return done(svg_to_pdf(svg, output));
}

CommandResult write_conversation_zip_command(Call& call) {
  const auto path = call.arg<std::string>("path");
  const auto entries = call.arg<std::vector<ZipEntry>>("entries");
  return done(write_conversation_zip(path, entries));
}

}  // namespace

void register_export_commands(CommandTable& table) {
  table.add_async("write_export_text", write_export_text);
  table.add_async("write_export_bytes", write_export_bytes);
  table.add_async("write_statistics_csv", write_statistics_csv);
  table.add_async("write_gate_template", write_gate_template);
  table.add_async("read_gate_template", read_gate_template);
  table.add_async("export_events_csv", export_events_csv_command);
  table.add_async("export_statistics_csv", export_statistics_csv);
  table.add_async("svg_to_png", svg_to_png_command);
  table.add_async("svg_to_pdf", svg_to_pdf_command);
  table.add_async("write_conversation_zip", write_conversation_zip_command);
}

}  // namespace morvantix::app
