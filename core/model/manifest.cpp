/*
 * Turns the manifest text into a Manifest in three passes over the input: a syntax check, a parse
 * that also watches for repeated keys, and a conversion of the parsed tree into typed records. The
 * static layout tables mirror the shape of the records and steer the tracker, which the parser
 * calls on each event. The record readers then call one another down the tree through the
 * overloads of read_value. The first failure in any pass ends the read and comes back as a
 * message. A new or moved record field has to be entered both in its layout table and in its
 * reader, in the same position.
 */
#include "core/model/manifest.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "core/common/json_parser.hpp"

namespace morvantix::model::bundle {

using json::field;
using json::field_default;
using json::Json;
using json::read_record;
using json::ReadStatus;

// ---- where records sit ----
//
// The parse refuses a key that occurs twice in one record, but lets a map keep the later of two
// members with one name and ignores skipped members entirely. It therefore follows the manifest's
// layout while parsing: every object and array is matched with the record, map or list it holds.

namespace {

struct Layout {
  enum class Kind : std::uint8_t { Record, Map, List };
  Kind kind;
  // A null layout marks a value whose inside is not followed: a scalar, a list of plain values or
  // a map to plain values. Names are views of string literals, so they stay valid for the whole
  // run.
  std::vector<std::pair<std::string_view, const Layout*>> fields;  // Record: fields in order
  const Layout* element = nullptr;                                 // Map and List: their values
};

// The order counts as well as the names, because a record may arrive as an array and is then
// matched by position. It has to equal the order in GateSpec and in its reader.
const Layout kGate{Layout::Kind::Record,
                   {{"tensors", nullptr},
                    {"hidden", nullptr},
                    {"threshold", nullptr},
                    {"required_markers", nullptr},
                    {"parent", nullptr},
                    {"head", nullptr},
                    {"classes", nullptr},
                    {"class_index", nullptr},
                    {"class_indices", nullptr}}};
const Layout kGates{Layout::Kind::Map, {}, &kGate};
const Layout kCascadeEntry{Layout::Kind::Record, {{"chain", nullptr}, {"label", nullptr}}};
const Layout kCascade{Layout::Kind::Map, {}, &kCascadeEntry};
const Layout kTensor{
    Layout::Kind::Record,
    {{"name", nullptr}, {"shape", nullptr}, {"dtype", nullptr}, {"offset", nullptr}, {"nbytes", nullptr}}};
const Layout kTensors{Layout::Kind::List, {}, &kTensor};
// head_checkpoints is a map to plain strings, so its layout stays null and a repeated head name
// passes: the later member stands.
const Layout kProvenance{Layout::Kind::Record,
                         {{"encoder_checkpoint", nullptr},
                          {"head_checkpoints", nullptr},
                          {"training_studies", nullptr},
                          {"species_trained", nullptr}}};
const Layout kArchitecture{Layout::Kind::Record,
                           {{"d_model", nullptr},
                            {"n_layers", nullptr},
                            {"n_heads", nullptr},
                            {"ff", nullptr},
                            {"activation", nullptr},
                            {"norm_first", nullptr},
                            {"final_encoder_norm", nullptr},
                            {"layer_norm_eps", nullptr},
                            {"pooling", nullptr},
                            {"pad_idx", nullptr}}};
const Layout kCalibration{Layout::Kind::Record, {{"thresholds_fit_on", nullptr}, {"known_failure", nullptr}}};
const Layout kOod{Layout::Kind::Record,
                  {{"status", nullptr},
                   {"method", nullptr},
                   {"n_centroids", nullptr},
                   {"d_model", nullptr},
                   {"centroids", nullptr},
                   {"novel_cell_threshold", nullptr},
                   {"reference_percentiles", nullptr}}};
// In array form the position picks the nested layout: the eight plain values from format to
// vocab_bytes take indices 0 to 7, so the next element, index 8, is followed as provenance.
const Layout kManifest{Layout::Kind::Record,
                       {{"format", nullptr},
                        {"format_version", nullptr},
                        {"weights_file", nullptr},
                        {"weights_crc32", nullptr},
                        {"weights_bytes", nullptr},
                        {"vocab_file", nullptr},
                        {"vocab_crc32", nullptr},
                        {"vocab_bytes", nullptr},
                        {"provenance", &kProvenance},
                        {"architecture", &kArchitecture},
                        {"vocab", nullptr},
                        {"gates", &kGates},
                        {"cascade", &kCascade},
                        {"tensors", &kTensors},
                        {"calibration", &kCalibration},
                        {"ood", &kOod}}};

// Thrown out of the parser callback to end the parse at once. It owns a copy of the key, since the
// parser's own string is gone once the stack unwinds.
struct RepeatedKey {
  std::string key;
};

// One open object or array during the parse; `layout` is null where nothing is checked.
struct Frame {
  const Layout* layout;
  bool object;
  // Both scalars and nested containers advance it, once each, so it stays the true position in
  // mixed arrays.
  std::size_t index = 0;               // arrays: position of the next element
  // Kept per open record, so d_model in architecture and d_model in ood do not clash, nor do the
  // same fields in two gates.
  std::vector<std::string_view> seen;  // records: keys read so far
  const Layout* pending = nullptr;     // objects: layout of the value after the last key
};

// Keeps a stack with one frame per open container. For {"gates": {"A": {"hidden": 1, "hidden":
// 2}}} the frames are kManifest, kGates and kGate, and the second hidden throws. Two gates both
// named "A" are accepted, because kGates is a map, but each of them is still checked inside as a
// record.
class LayoutTracker {
 public:
  bool operator()(int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: open(true); break;
      case Json::parse_event_t::array_start: open(false); break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end: frames_.pop_back(); break;
      case Json::parse_event_t::key: key(parsed.get_ref<const std::string&>()); break;
      case Json::parse_event_t::value:
        // The parser reports scalars here, while nested containers arrive as start events and are
        // counted in open. The stack is empty when the whole text is a single scalar.
        if (!frames_.empty() && !frames_.back().object) ++frames_.back().index;
        break;
    }
    // Returning false would make the parser discard the value, and the record readers would then
    // not find it.
    return true;
  }

 private:
  void open(bool object) {
    // The outermost container is the manifest itself, in object or array form.
    const Layout* layout = &kManifest;
    if (!frames_.empty()) {
      Frame& parent = frames_.back();
      // The parent's layout is read before the push below, which may move the frames and leave the
      // reference dangling.
      layout = parent.object ? parent.pending : element_of(parent.layout, parent.index++);
    }
    frames_.push_back(Frame{layout, object, 0, {}, nullptr});
  }

  static const Layout* element_of(const Layout* layout, std::size_t index) {
    if (layout == nullptr) return nullptr;
    switch (layout->kind) {
      // Elements past the last field have no layout, so nothing inside them is checked.
      case Layout::Kind::Record: return index < layout->fields.size() ? layout->fields[index].second : nullptr;
      case Layout::Kind::List: return layout->element;
      // A map has no array form: the NamedMap reader refuses anything but an object, so there is
      // nothing to follow here.
      case Layout::Kind::Map: return nullptr;
    }
    return nullptr;
  }

  void key(const std::string& name) {
    Frame& frame = frames_.back();
    // Cleared first so that an unknown key does not inherit the layout of the key before it: after
    // "gates", an unknown member holding an object would otherwise be followed as another map of
    // gates.
    frame.pending = nullptr;
    if (frame.layout == nullptr) return;
    if (frame.layout->kind == Layout::Kind::Map) {
      frame.pending = frame.layout->element;
      return;
    }
    // Reached with a List layout when an object stands where a list belongs; its keys are left
    // unchecked.
    if (frame.layout->kind != Layout::Kind::Record) return;
    for (const auto& [field_name, child] : frame.layout->fields) {
      if (field_name != name) continue;
      if (std::find(frame.seen.begin(), frame.seen.end(), field_name) != frame.seen.end()) {
        throw RepeatedKey{name};
      }
      // Stores the table's view, not one of name, which belongs to the parser and does not outlive
      // the event. A key that matches no field never gets here, so unknown keys may repeat.
      frame.seen.push_back(field_name);
      frame.pending = child;
      return;
    }
  }

  std::vector<Frame> frames_;
};

}  // namespace

json::ReadResult<Manifest> read_manifest(std::string_view text) {
  // The library's parser stops at a NUL byte: the text is checked whole first.
  if (auto checked = json::check_syntax(text); !checked) return std::unexpected(std::move(checked.error()));
  Json value;
  try {
    // The tracker is passed by value and starts with an empty stack on each call. The parser works
    // on its own copy, so a finding can leave it only as an exception.
    value = Json::parse(text.begin(), text.end(), LayoutTracker{});
  } catch (const RepeatedKey& repeated) {
    return std::unexpected(json::duplicate_field(repeated.key));
  } catch (const Json::exception& e) {
    return std::unexpected(json::parser_message(e.what()));
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory while reading the manifest"));
  }
  // Filled from default values and returned only when every field was read; a partly filled
  // manifest is dropped with the error.
  Manifest manifest;
  if (auto r = read_value(value, manifest); !r) return std::unexpected(r.error());
  return manifest;
}

// ---- record readers ----

ReadStatus read_value(const Json& v, HeadKind& out) {
  // Has to come before get_ref, which throws on any other type, and the record readers run outside
  // the try block of read_manifest.
  if (!v.is_string()) return std::unexpected(json::invalid_type(v, "variant identifier"));
  const auto& text = v.get_ref<const std::string&>();
  // The match is exact, so "Binary" is refused. On failure out keeps its former value.
  if (text == "binary") {
    out = HeadKind::Binary;
  } else if (text == "softmax_class") {
    out = HeadKind::SoftmaxClass;
  } else {
    return std::unexpected(json::unknown_variant(text, {"binary", "softmax_class"}));
  }
  return {};
}

ReadStatus read_value(const Json& v, Provenance& out) {
  return read_record(v, "Provenance", field_default("encoder_checkpoint", out.encoder_checkpoint),
                     field_default("head_checkpoints", out.head_checkpoints),
                     field_default("training_studies", out.training_studies),
                     field_default("species_trained", out.species_trained));
}

ReadStatus read_value(const Json& v, Architecture& out) {
  return read_record(v, "Architecture", field("d_model", out.d_model), field("n_layers", out.n_layers),
                     field("n_heads", out.n_heads), field("ff", out.ff), field("activation", out.activation),
                     field("norm_first", out.norm_first), field("final_encoder_norm", out.final_encoder_norm),
                     field("layer_norm_eps", out.layer_norm_eps), field("pooling", out.pooling),
                     field("pad_idx", out.pad_idx));
}

// The fields follow the order of kGate: in array form head is element 5, read by the HeadKind
// overload above.
ReadStatus read_value(const Json& v, GateSpec& out) {
  return read_record(v, "GateSpec", field("tensors", out.tensors), field("hidden", out.hidden),
                     field("threshold", out.threshold), field("required_markers", out.required_markers),
                     field("parent", out.parent), field_default("head", out.head),
                     field_default("classes", out.classes), field_default("class_index", out.class_index),
                     field_default("class_indices", out.class_indices));
}

ReadStatus read_value(const Json& v, CascadeSpec& out) {
  return read_record(v, "CascadeSpec", field("chain", out.chain), field("label", out.label));
}

ReadStatus read_value(const Json& v, TensorSpec& out) {
  return read_record(v, "TensorSpec", field("name", out.name), field("shape", out.shape), field("dtype", out.dtype),
                     field("offset", out.offset), field("nbytes", out.nbytes));
}

ReadStatus read_value(const Json& v, Calibration& out) {
  return read_record(v, "Calibration", field_default("thresholds_fit_on", out.thresholds_fit_on),
                     field_default("known_failure", out.known_failure));
}

// The percentiles go through the NamedMap template, which empties the map first and then reads
// each member as a float. As the layout of this field is null, a repeated percentile name is not
// refused and the later value stands.
ReadStatus read_value(const Json& v, OodStats& out) {
  return read_record(v, "OodStats", field_default("status", out.status), field_default("method", out.method),
                     field_default("n_centroids", out.n_centroids), field_default("d_model", out.d_model),
                     field_default("centroids", out.centroids),
                     field_default("novel_cell_threshold", out.novel_cell_threshold),
                     field_default("reference_percentiles", out.reference_percentiles));
}

// Root of the conversion: the nested records, maps and lists are reached from here through their
// own read_value overloads. The sixteen fields stand in the order of kManifest, so in array form
// gates is element 11 for both the tracker and this reader. If the two orders differed, repeated
// keys would be checked against the wrong record.
ReadStatus read_value(const Json& v, Manifest& out) {
  return read_record(v, "Manifest", field("format", out.format), field("format_version", out.format_version),
                     field("weights_file", out.weights_file), field("weights_crc32", out.weights_crc32),
                     field("weights_bytes", out.weights_bytes), field("vocab_file", out.vocab_file),
                     field("vocab_crc32", out.vocab_crc32), field("vocab_bytes", out.vocab_bytes),
                     field_default("provenance", out.provenance), field("architecture", out.architecture),
                     field("vocab", out.vocab), field("gates", out.gates), field("cascade", out.cascade),
                     field("tensors", out.tensors), field_default("calibration", out.calibration),
                     field_default("ood", out.ood));
}

}  // namespace morvantix::model::bundle
