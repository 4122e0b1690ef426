#pragma once
// What the Gating-ML import knows before it reads a gate: the open file's channels, the
// compensation matrices (the file's spillover, the user's current matrix, the document's spectrum
// matrices), and the binding of one gate dimension to a channel and a compensation.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "core/fcs/types.hpp"
#include "core/gatingml/issue.hpp"
#include "core/gatingml/space.hpp"

namespace morvantix::gatingml::read {

// One parameter of the open file: its $PnN, and its $PnS when that holds more than white space.
// `gain` is the $PnG of a linearly amplified parameter: Gating-ML coordinates are scale values
// (channel values divided by the gain), so the import multiplies them by it to get this
// program's channel values. Absent, or not a finite positive number, it counts as 1.
struct ImportChannel {
  std::string name;
  std::optional<std::string> label;
  std::optional<double> gain;
};

// The import channels of a file, in parameter order, with the gains of its linear parameters.
std::vector<ImportChannel> import_channels(const fcs::FcsText& text);

// The factor from a channel's Gating-ML scale values to its channel values.
double channel_gain(const ImportChannel& channel);

// White space trimmed at both ends, then full Unicode lower case: the form every channel,
// label, fluorochrome and matrix channel name is compared in.
std::string normalized_name(std::string_view text);

struct ChannelTable {
  std::vector<ImportChannel> channels;
  std::unordered_map<std::string, std::size_t> index;  // normalised name -> first parameter with it
};

struct RegisteredMatrix {
  std::vector<std::string> channels;
  std::vector<double> values;  // row-major
  CompensationSpace space;
  std::set<std::size_t> covered;  // parameters its channel names resolve to
};

struct MatrixRegistry {
  std::vector<RegisteredMatrix> matrices;
  std::vector<std::size_t> document_list;  // positions of the document's matrices, in document order
};

struct AcquisitionRecord {
  enum class State : std::uint8_t { None, Unusable, Usable };
  State state = State::None;
  std::set<std::size_t> covered;
  std::size_t position = 0;  // Usable only
};

struct SpectrumEntry {
  std::string id;
  std::vector<std::string> fluorochromes;                     // as written
  std::vector<std::string> detectors;                         // as written
  std::vector<std::optional<std::size_t>> detector_channels;  // the parameter of each detector
  std::optional<GatingMlIssueKind> status;                    // none: usable
  std::optional<std::size_t> position;                        // present exactly when usable
};

struct ImportContext {
  ChannelTable table;
  AcquisitionRecord acquisition;
  std::optional<std::size_t> current_position;
  MatrixRegistry registry;
  std::map<std::string, SpectrumEntry> spectrum_matrices;  // by id, compared exactly
};

struct DimensionBinding {
  std::size_t parameter = 0;
  bool compensated = false;
  std::size_t position = 0;  // registry position; meaningful only when compensated
};

// A dimension bound through a channel label: the name as the document writes it, and the $PnN.
struct BoundMarker {
  std::string marker;
  std::string channel;
};

std::optional<std::size_t> find_channel_by_name(const ChannelTable& table, std::string_view name);
std::vector<std::size_t> find_channels_by_label(std::span<const ImportChannel> channels, std::string_view name);

// The position of an equal registered matrix (equal names after normalising, values within a
// relative 1e-12), or of the newly appended one.
std::size_t register_matrix(MatrixRegistry& registry, const ChannelTable& table, std::vector<std::string> channels,
                            std::vector<double> values, CompensationSpace space);

ImportContext build_context(std::span<const ImportChannel> channels, const std::optional<fcs::Spillover>& acquisition,
                            const std::optional<MatrixJson>& current);

// Reads every spectrumMatrix child of the root into the table, registering the usable ones.
void read_spectrum_matrices(const pugi::xml_node& root, ImportContext& context);

// Binds one dimension element: its parameter, or the first problem met. On success one dimension
// binding (and possibly a marker binding) has been appended.
std::expected<std::size_t, GatingMlIssueKind> bind_dimension(const ImportContext& context,
                                                             const pugi::xml_node& dimension,
                                                             std::vector<DimensionBinding>& bindings,
                                                             std::vector<BoundMarker>& markers);

}  // namespace morvantix::gatingml::read
