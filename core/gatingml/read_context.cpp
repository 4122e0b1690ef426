#include "core/gatingml/read_context.hpp"

#include <algorithm>
#include <cmath>

#include "core/common/unicode.hpp"
#include "core/compensation/matrix.hpp"
#include "core/gatingml/read_document.hpp"

namespace morvantix::gatingml::read {

namespace {

using Issue = GatingMlIssueKind;

// The lookup rule for matrix channels and detectors: by name, else the first channel whose label
// equals the name, else nothing.
std::optional<std::size_t> resolve(const ChannelTable& table, std::string_view name) {
  if (auto found = find_channel_by_name(table, name)) return found;
  const std::string key = normalized_name(name);
  for (std::size_t i = 0; i < table.channels.size(); ++i) {
    const auto& label = table.channels[i].label;
    if (label && normalized_name(*label) == key) return i;
  }
  return std::nullopt;
}

std::set<std::size_t> covered_by(const ChannelTable& table, std::span<const std::string> names) {
  std::set<std::size_t> covered;
  for (const auto& name : names) {
    if (auto found = resolve(table, name)) covered.insert(*found);
  }
  return covered;
}

// Each name replaced by the $PnN of the channel it resolves to.
std::vector<std::string> canonical_names(const ChannelTable& table, std::span<const std::string> names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const auto& name : names) {
    const auto found = resolve(table, name);
    out.push_back(found ? table.channels[*found].name : name);
  }
  return out;
}

bool close(double a, double b) {
  return std::abs(a - b) <= std::max({std::abs(a), std::abs(b), 1.0}) * 1e-12;  // NaN never is
}

bool same_matrix(const RegisteredMatrix& registered, std::span<const std::string> channels,
                 std::span<const double> values) {
  if (registered.channels.size() != channels.size() || registered.values.size() != values.size()) return false;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (normalized_name(registered.channels[i]) != normalized_name(channels[i])) return false;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!close(registered.values[i], values[i])) return false;
  }
  return true;
}

bool is_document_matrix(const CompensationSpace& space) {
  return space.kind == CompensationSpace::Kind::Matrix && !space.id.empty();
}

// The "name" attributes of the fcs-dimension children of the first `group` child; empty when a
// name is missing.
std::vector<std::string> dimension_names(const pugi::xml_node& matrix, std::string_view group) {
  std::vector<std::string> names;
  const auto element = first_child(matrix, group);
  if (!element) return names;
  for (const auto& dimension : children(element, "fcs-dimension")) {
    const auto name = attribute(dimension, "name");
    if (!name) return {};
    names.emplace_back(name.value());
  }
  return names;
}

// The status of a spectrum matrix, filling its values and channels when it is usable.
std::optional<Issue> matrix_status(const ImportContext& context, const pugi::xml_node& element, SpectrumEntry& entry,
                                   std::vector<double>& values, std::vector<std::string>& channels) {
  std::vector<std::vector<double>> rows;
  for (const auto& spectrum : children(element, "spectrum")) {
    std::vector<double> row;
    for (const auto& coefficient : children(spectrum, "coefficient")) {
      const auto value = number_attribute(coefficient, "value");
      if (!value) return Issue::matrix_not_applicable(entry.id);
      row.push_back(*value);
    }
    rows.push_back(std::move(row));
  }
  const std::size_t n = entry.detectors.size();
  if (n == 0 || entry.fluorochromes.size() != n || rows.size() != n) return Issue::matrix_not_applicable(entry.id);
  for (const auto& row : rows) {
    if (row.size() != n) return Issue::matrix_not_applicable(entry.id);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (!entry.detector_channels[i]) return Issue::matrix_channel_missing(entry.id, entry.detectors[i]);
  }
  for (const auto& row : rows) values.insert(values.end(), row.begin(), row.end());
  const auto inverted = attribute(element, "matrix-inverted-already");
  const std::string_view flag = inverted ? unicode::trim(inverted.value()) : std::string_view{};
  if (flag == "1" || flag == "true") {
    auto spillover = compensation::inverse_of(values, n);
    if (!spillover) return Issue::matrix_not_applicable(entry.id);
    values = std::move(*spillover);
  }
  for (const auto& parameter : entry.detector_channels) channels.push_back(context.table.channels[*parameter].name);
  if (!compensation::CompensationMatrix::from_spillover(fcs::Spillover{channels, values})) {
    return Issue::matrix_not_applicable(entry.id);
  }
  return std::nullopt;
}

// The space a compensation-ref names.
CompensationSpace declared_space(const pugi::xml_node& dimension) {
  const auto ref = attribute(dimension, "compensation-ref");
  if (!ref) return CompensationSpace::uncompensated();
  const std::string_view text = unicode::trim(ref.value());
  if (text == "uncompensated") return CompensationSpace::uncompensated();
  if (unicode::ascii_to_upper(text) == "FCS") return CompensationSpace::acquisition();
  return CompensationSpace::matrix(std::string(text));
}

}  // namespace

std::vector<ImportChannel> import_channels(const fcs::FcsText& text) {
  std::vector<ImportChannel> channels;
  channels.reserve(text.parameters.size());
  for (const auto& parameter : text.parameters) {
    ImportChannel channel{parameter.name, std::nullopt, std::nullopt};
    if (parameter.label && !unicode::trim(*parameter.label).empty()) channel.label = *parameter.label;
    if (!parameter.amplification.is_logarithmic()) channel.gain = parameter.gain;
    channels.push_back(std::move(channel));
  }
  return channels;
}

double channel_gain(const ImportChannel& channel) {
  const double gain = channel.gain.value_or(1);
  return std::isfinite(gain) && gain > 0 ? gain : 1;
}

std::string normalized_name(std::string_view text) { return unicode::to_lower(unicode::trim(text)); }

std::optional<std::size_t> find_channel_by_name(const ChannelTable& table, std::string_view name) {
  const auto found = table.index.find(normalized_name(name));
  if (found == table.index.end()) return std::nullopt;
  return found->second;
}

std::vector<std::size_t> find_channels_by_label(std::span<const ImportChannel> channels, std::string_view name) {
  std::vector<std::size_t> out;
  const std::string key = normalized_name(name);
  for (std::size_t i = 0; i < channels.size(); ++i) {
    if (channels[i].label && normalized_name(*channels[i].label) == key) out.push_back(i);
  }
  return out;
}

std::size_t register_matrix(MatrixRegistry& registry, const ChannelTable& table, std::vector<std::string> channels,
                            std::vector<double> values, CompensationSpace space) {
  for (std::size_t position = 0; position < registry.matrices.size(); ++position) {
    RegisteredMatrix& registered = registry.matrices[position];
    if (!same_matrix(registered, channels, values)) continue;
    if (is_document_matrix(space)) {
      if (registered.space.kind == CompensationSpace::Kind::Matrix && registered.space.id.empty()) {
        registered.space = space;  // the user's current matrix is this document matrix
      }
      auto& list = registry.document_list;
      if (std::find(list.begin(), list.end(), position) == list.end()) list.push_back(position);
    }
    return position;
  }
  const std::size_t position = registry.matrices.size();
  const bool document = is_document_matrix(space);
  RegisteredMatrix matrix{std::move(channels), std::move(values), std::move(space), {}};
  matrix.covered = covered_by(table, matrix.channels);
  registry.matrices.push_back(std::move(matrix));
  if (document) registry.document_list.push_back(position);
  return position;
}

ImportContext build_context(std::span<const ImportChannel> channels, const std::optional<fcs::Spillover>& acquisition,
                            const std::optional<MatrixJson>& current) {
  ImportContext context;
  context.table.channels.assign(channels.begin(), channels.end());
  for (std::size_t i = 0; i < channels.size(); ++i)
    context.table.index.try_emplace(normalized_name(channels[i].name), i);

  if (acquisition) {
    context.acquisition.covered = covered_by(context.table, acquisition->channels);
    if (compensation::CompensationMatrix::from_spillover(*acquisition)) {
      context.acquisition.state = AcquisitionRecord::State::Usable;
      context.acquisition.position = register_matrix(context.registry, context.table,
                                                     canonical_names(context.table, acquisition->channels),
                                                     acquisition->values, CompensationSpace::acquisition());
    } else {
      context.acquisition.state = AcquisitionRecord::State::Unusable;
    }
  }
  if (current) {
    context.current_position = register_matrix(context.registry, context.table,
                                               canonical_names(context.table, current->channels), current->values,
                                               CompensationSpace::matrix({}));
  }
  return context;
}

void read_spectrum_matrices(const pugi::xml_node& root, ImportContext& context) {
  for (const auto& element : children(root, "spectrumMatrix")) {
    const auto id = attribute(element, "id");
    if (!id) continue;
    if (context.spectrum_matrices.contains(id.value())) continue;  // the first one with an id decides

    SpectrumEntry entry;
    entry.id = id.value();
    entry.fluorochromes = dimension_names(element, "fluorochromes");
    entry.detectors = dimension_names(element, "detectors");
    for (const auto& detector : entry.detectors) entry.detector_channels.push_back(resolve(context.table, detector));

    std::vector<double> values;
    std::vector<std::string> channels;
    entry.status = matrix_status(context, element, entry, values, channels);
    if (!entry.status) {
      entry.position = register_matrix(context.registry, context.table, std::move(channels), std::move(values),
                                       CompensationSpace::matrix(entry.id));
    }
    context.spectrum_matrices.emplace(entry.id, std::move(entry));
  }
}

std::expected<std::size_t, GatingMlIssueKind> bind_dimension(const ImportContext& context,
                                                             const pugi::xml_node& dimension,
                                                             std::vector<DimensionBinding>& bindings,
                                                             std::vector<BoundMarker>& markers) {
  const CompensationSpace space = declared_space(dimension);
  if (attribute(dimension, "transformation-ref")) return std::unexpected(Issue::of(Issue::Kind::Transformed));
  const auto fcs_dimension = first_child(dimension, "fcs-dimension");
  const auto name_attribute = fcs_dimension ? attribute(fcs_dimension, "name") : pugi::xml_attribute{};
  if (!name_attribute) return std::unexpected(Issue::of(Issue::Kind::NotAChannel));
  const std::string name = name_attribute.value();

  const SpectrumEntry* matrix = nullptr;
  if (space.kind == CompensationSpace::Kind::Matrix) {
    const auto found = context.spectrum_matrices.find(space.id);
    if (found == context.spectrum_matrices.end()) return std::unexpected(Issue::unknown_matrix(space.id));
    matrix = &found->second;
  }

  std::optional<std::size_t> parameter = find_channel_by_name(context.table, name);
  if (!parameter && matrix) {
    // A fluorochrome of the matrix stands for the detector at its position.
    const std::string key = normalized_name(name);
    for (std::size_t i = 0; i < matrix->fluorochromes.size(); ++i) {
      if (normalized_name(matrix->fluorochromes[i]) != key) continue;
      if (i < matrix->detector_channels.size() && matrix->detector_channels[i]) {
        parameter = matrix->detector_channels[i];
      } else {
        return std::unexpected(
            Issue::matrix_channel_missing(matrix->id, i < matrix->detectors.size() ? matrix->detectors[i] : ""));
      }
      break;
    }
  }
  if (!parameter) {
    const auto labelled = find_channels_by_label(context.table.channels, name);
    if (labelled.empty()) return std::unexpected(Issue::unknown_channel(name));
    if (labelled.size() > 1) {
      std::vector<std::string> names;
      for (const auto index : labelled) names.push_back(context.table.channels[index].name);
      return std::unexpected(Issue::ambiguous_marker(name, std::move(names)));
    }
    parameter = labelled.front();
    markers.push_back({name, context.table.channels[*parameter].name});
  }
  const std::size_t d = *parameter;

  DimensionBinding binding{d, false, 0};
  if (space.kind == CompensationSpace::Kind::Acquisition) {
    const auto& acquisition = context.acquisition;
    if (acquisition.state != AcquisitionRecord::State::None && acquisition.covered.contains(d)) {
      if (acquisition.state == AcquisitionRecord::State::Unusable) {
        return std::unexpected(Issue::of(Issue::Kind::AcquisitionUnusable));
      }
      binding = {d, true, acquisition.position};
    }
  } else if (matrix) {
    const auto& detectors = matrix->detector_channels;
    if (std::find(detectors.begin(), detectors.end(), std::optional<std::size_t>(d)) != detectors.end()) {
      if (matrix->status) return std::unexpected(*matrix->status);
      binding = {d, true, *matrix->position};
    }
  }
  bindings.push_back(binding);
  return d;
}

}  // namespace morvantix::gatingml::read
