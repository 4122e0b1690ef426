#pragma once
// The analysis core's one error type and the Result convention built on it.

#include <cstdint>
#include <expected>
#include <string>
#include <system_error>
#include <variant>

namespace morvantix {

// Declaration order of the kinds is significant: code that serialises or compares kinds keeps it.
enum class CoreErrorKind : std::uint8_t {
  Io,
  FcsParse,
  UnsupportedVersion,
  UnsupportedDataType,
  MissingKeyword,
  InvalidKeywordValue,
  InvalidParameterIndex,
  ParameterNotFound,
  Compensation,
  SingularMatrix,
  DimensionMismatch,
  Gating,
  GateNotFound,
  InvalidGate,
  Transform,
  InvalidTransformParams,
  Statistics,
  Clustering,
  Project,
  Serialization,
  Export,
  Model,
  Other,
};

// Text of an operating-system error as users of the program see it everywhere:
// the system's message followed by " (os error N)".
std::string os_error_text(const std::error_code& code);

class CoreError {
 public:
  // One named constructor per kind; each owns its payload.
  static CoreError io(std::error_code code);
  static CoreError io(std::string description);  // an I/O failure already described
  static CoreError fcs_parse(std::string text);
  static CoreError unsupported_version(std::string text);
  static CoreError unsupported_data_type(char32_t character);
  static CoreError missing_keyword(std::string keyword);
  static CoreError invalid_keyword_value(std::string keyword, std::string value);
  static CoreError invalid_parameter_index(std::uint64_t index);
  static CoreError parameter_not_found(std::string text);
  static CoreError compensation(std::string text);
  static CoreError singular_matrix();
  static CoreError dimension_mismatch(std::uint64_t expected, std::uint64_t got);
  static CoreError gating(std::string text);
  static CoreError gate_not_found(std::string text);
  static CoreError invalid_gate(std::string text);
  static CoreError transform(std::string text);
  static CoreError invalid_transform_params(std::string text);
  static CoreError statistics(std::string text);
  static CoreError clustering(std::string text);
  static CoreError project(std::string text);
  static CoreError serialization(std::string json_error_description);
  static CoreError export_error(std::string text);
  static CoreError model(std::string text);
  static CoreError other(std::string text);

  CoreErrorKind kind() const { return kind_; }

  // The payload: the text of text kinds (for Io and Serialization the underlying description,
  // for UnsupportedDataType the character in UTF-8, for InvalidKeywordValue the keyword).
  const std::string& text() const { return text_; }
  // Second text of InvalidKeywordValue (the value).
  const std::string& value_text() const { return value_; }
  // Numbers of InvalidParameterIndex (first) and DimensionMismatch (expected, got).
  std::uint64_t first_number() const { return n1_; }
  std::uint64_t second_number() const { return n2_; }
  // The operating-system error of an Io error, when it came from one.
  std::error_code io_code() const { return io_code_; }

  // The display text; the only rendering of the error.
  void write_display(std::string& sink) const;
  std::string display() const;

  friend bool operator==(const CoreError&, const CoreError&) = default;

 private:
  CoreError(CoreErrorKind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  CoreErrorKind kind_;
  std::string text_;
  std::string value_;
  std::uint64_t n1_ = 0;
  std::uint64_t n2_ = 0;
  std::error_code io_code_;
};

template <class T>
using Result = std::expected<T, CoreError>;

// Shorthand for returning a failure: `return fail(CoreError::fcs_parse("..."));`
inline std::unexpected<CoreError> fail(CoreError error) { return std::unexpected<CoreError>(std::move(error)); }

}  // namespace morvantix
