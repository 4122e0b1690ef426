#include "test_support/simulated_panel.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/fcs/data.hpp"
#include "test_support/fcs_writer.hpp"

namespace morvantix::testing {

std::size_t SimulatedPanel::column(std::string_view name) const {
  for (std::size_t j = 0; j < names.size(); ++j) {
    if (names[j].starts_with(name) || (stains[j] && stains[j]->starts_with(name))) return j;
  }
  throw std::runtime_error(fmt::format("the panel has no channel {}", name));
}

SimulatedPanel heldout_panel(const std::filesystem::path& source_dir) {
  const auto path = source_dir / "core/tests/model/data/heldout_panel.fcs";
  auto file = fcs::read_file(path);
  if (!file) throw std::runtime_error(fmt::format("{}: {}", path.string(), file.error().display()));
  SimulatedPanel panel;
  for (const auto& p : file->text.parameters) {
    panel.names.push_back(p.name);
    panel.stains.push_back(p.label);
  }
  panel.cells = file->events.rows();
  panel.events.reserve(panel.cells * panel.names.size());
  for (std::size_t i = 0; i < panel.cells; ++i) {
    for (std::size_t j = 0; j < panel.names.size(); ++j) panel.events.push_back(file->events.at(i, j));
  }
  for (const char* keyword : {"$FIL", "$CYT"}) {
    if (const std::string* value = file->text.keyword(keyword)) panel.keywords.emplace_back(keyword, *value);
  }
  return panel;
}

SimulatedPanel without_channels(const SimulatedPanel& panel, const std::vector<std::string>& names) {
  std::vector<std::size_t> keep;
  for (std::size_t j = 0; j < panel.names.size(); ++j) {
    if (std::find(names.begin(), names.end(), panel.names[j]) == names.end()) keep.push_back(j);
  }
  SimulatedPanel out;
  out.cells = panel.cells;
  out.keywords = panel.keywords;
  for (const std::size_t j : keep) {
    out.names.push_back(panel.names[j]);
    out.stains.push_back(panel.stains[j]);
  }
  out.events.reserve(out.cells * keep.size());
  for (std::size_t i = 0; i < panel.cells; ++i) {
    for (const std::size_t j : keep) out.events.push_back(panel.events[i * panel.names.size() + j]);
  }
  return out;
}

namespace {

std::vector<std::uint8_t> heldout_bytes(const std::filesystem::path& source_dir, std::string_view file) {
  const auto path = source_dir / "core" / "tests" / "model" / "data" / file;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::vector<std::uint8_t> heldout_labels(const std::filesystem::path& source_dir) {
  return heldout_bytes(source_dir, "heldout_labels.bin");
}

std::vector<std::uint8_t> heldout_groups(const std::filesystem::path& source_dir) {
  return heldout_bytes(source_dir, "heldout_groups.bin");
}

SimulatedPanel only_cells(const SimulatedPanel& panel, const std::vector<std::uint8_t>& keep) {
  if (keep.size() != panel.cells) throw std::runtime_error("only_cells: one flag per cell is needed");
  SimulatedPanel out;
  out.names = panel.names;
  out.stains = panel.stains;
  out.keywords = panel.keywords;
  const std::size_t width = panel.names.size();
  for (std::size_t i = 0; i < panel.cells; ++i) {
    if (keep[i] == 0) continue;
    out.events.insert(out.events.end(), panel.events.begin() + static_cast<std::ptrdiff_t>(i * width),
                      panel.events.begin() + static_cast<std::ptrdiff_t>((i + 1) * width));
    if (!panel.sources.empty()) out.sources.push_back(panel.sources[i]);
    ++out.cells;
  }
  return out;
}

SimulatedPanel resampled(const SimulatedPanel& panel, std::size_t cells, std::uint64_t seed) {
  SimulatedPanel out;
  out.names = panel.names;
  out.stains = panel.stains;
  out.keywords = panel.keywords;
  out.cells = cells;
  const std::size_t width = panel.names.size();
  out.events.resize(cells * width);
  out.sources.resize(cells);
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 11;
  };
  for (std::size_t i = 0; i < cells; ++i) {
    const std::size_t source = static_cast<std::size_t>(next() % panel.cells);
    out.sources[i] = source;
    for (std::size_t j = 0; j < width; ++j) {
      const double v = panel.events[source * width + j];
      const double u = static_cast<double>(next() >> 21) / static_cast<double>(1ULL << 32);  // [0, 1)
      out.events[i * width + j] = panel.names[j] == "Time" ? static_cast<double>(i) : v * (0.98 + 0.04 * u);
    }
  }
  return out;
}

std::filesystem::path write_panel(const TempDir& dir, std::string_view name, const SimulatedPanel& panel) {
  FcsWriter writer(panel.names, panel.events);
  for (std::size_t j = 0; j < panel.stains.size(); ++j) {
    if (panel.stains[j]) writer.keyword(fmt::format("$P{}S", j + 1), *panel.stains[j]);
  }
  for (const auto& [key, value] : panel.keywords) writer.keyword(key, value);
  return writer.write(dir, name);
}

}  // namespace morvantix::testing
