#pragma once
// The records of the gating model's manifest and its reader.
//
// Every record is read from a JSON object (members matched by exact name, unknown members
// skipped, a repeated key refused) or from an array holding its fields in declaration order.
// Maps keep the later of two members with one name; their order carries no meaning.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/json_reader.hpp"

namespace morvantix::model::bundle {

// A JSON object read as a map by member name.
template <class T>
struct NamedMap : std::map<std::string, T, std::less<>> {};

struct Provenance {
  std::string encoder_checkpoint;
  NamedMap<std::string> head_checkpoints;  // head name (such as "flatmc") -> check-point file
  std::vector<std::string> training_studies;
  std::string species_trained;
};

struct Architecture {
  std::uint64_t d_model = 0;
  std::uint64_t n_layers = 0;
  std::uint64_t n_heads = 0;
  std::uint64_t ff = 0;
  std::string activation;
  bool norm_first = false;
  bool final_encoder_norm = false;
  float layer_norm_eps = 0;
  std::string pooling;
  std::uint64_t pad_idx = 0;
};

enum class HeadKind : std::uint8_t { Binary, SoftmaxClass };

// One gate head (not the drawn-gate definition of the rest of the program).
struct GateSpec {
  std::vector<std::string> tensors;  // net.0 weight, bias; net.3 weight, bias; net.6 weight, bias
  std::uint64_t hidden = 0;
  float threshold = 0;  // a cell passes when its probability is at least this
  std::vector<std::string> required_markers;
  std::optional<std::string> parent;
  HeadKind head = HeadKind::Binary;
  std::vector<std::string> classes;
  std::uint64_t class_index = 0;
  std::vector<std::uint64_t> class_indices;  // when not empty, replaces class_index
};

struct CascadeSpec {
  std::vector<std::string> chain;  // gate names, applied in order
  std::string label;
};

struct TensorSpec {
  std::string name;
  std::vector<std::uint64_t> shape;
  std::string dtype;
  std::uint64_t offset = 0;  // bytes
  std::uint64_t nbytes = 0;
};

struct Calibration {
  std::string thresholds_fit_on;
  std::string known_failure;
};

struct OodStats {
  std::string status;  // "populated" when the statistics are present
  std::string method;
  std::uint64_t n_centroids = 0;
  std::uint64_t d_model = 0;
  std::vector<float> centroids;  // n_centroids x d_model, row-major
  float novel_cell_threshold = 0;
  NamedMap<float> reference_percentiles;
};

struct Manifest {
  std::string format;
  std::uint32_t format_version = 0;
  std::string weights_file;
  std::string weights_crc32;
  std::uint64_t weights_bytes = 0;
  std::string vocab_file;
  std::string vocab_crc32;
  std::uint64_t vocab_bytes = 0;
  Provenance provenance;
  Architecture architecture;
  std::vector<std::string> vocab;
  NamedMap<GateSpec> gates;
  NamedMap<CascadeSpec> cascade;
  std::vector<TensorSpec> tensors;
  Calibration calibration;
  OodStats ood;
};

// Reads the manifest text: one JSON value (object or array form) with only white space after it.
// A failure is the reader's message; syntax errors carry the line and column.
json::ReadResult<Manifest> read_manifest(std::string_view text);

// Record readers, found by the generic JSON readers through argument-dependent lookup.
json::ReadStatus read_value(const json::Json& v, HeadKind& out);
json::ReadStatus read_value(const json::Json& v, Provenance& out);
json::ReadStatus read_value(const json::Json& v, Architecture& out);
json::ReadStatus read_value(const json::Json& v, GateSpec& out);
json::ReadStatus read_value(const json::Json& v, CascadeSpec& out);
json::ReadStatus read_value(const json::Json& v, TensorSpec& out);
json::ReadStatus read_value(const json::Json& v, Calibration& out);
json::ReadStatus read_value(const json::Json& v, OodStats& out);
json::ReadStatus read_value(const json::Json& v, Manifest& out);

template <class T>
json::ReadStatus read_value(const json::Json& v, NamedMap<T>& out) {
  if (!v.is_object()) return std::unexpected(json::invalid_type(v, "a map"));
  out.clear();
  for (auto it = v.begin(); it != v.end(); ++it) {
    T item{};
    using json::read_value;
    if (auto r = read_value(it.value(), item); !r) return r;
    out.insert_or_assign(it.key(), std::move(item));
  }
  return {};
}

}  // namespace morvantix::model::bundle
