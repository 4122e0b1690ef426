/*
 * Builds CoreError values and renders them as text. The named constructors set the kind and just
 * the payload fields that kind uses, leaving the others at their defaults. write_display switches
 * on the kind to decide which fields to read, so a constructor and its case there must agree on
 * where each payload sits. display is the same rendering collected into a new string.
 */
#include "core/common/error.hpp"

#include <fmt/format.h>

#include "core/common/unicode.hpp"

namespace morvantix {

// The number is added just for the two standard categories, whose values are operating-system or
// errno numbers. On Linux, ENOENT gives "No such file or directory (os error 2)". A code from
// another category, such as iostream, yields its bare message.
std::string os_error_text(const std::error_code& code) {
  if (code.category() == std::system_category() || code.category() == std::generic_category()) {
    return fmt::format("{} (os error {})", code.message(), code.value());
  }
  return code.message();
}

// The message is rendered here, once, and the code is stored beside it. Equality compares both, so
// this error differs from io(description) with the same text when the code is nonzero.
CoreError CoreError::io(std::error_code code) {
  CoreError e(CoreErrorKind::Io, os_error_text(code));
  e.io_code_ = code;
  return e;
}
// io_code_ stays default-constructed (value 0, false when tested), which is how callers can tell
// that no system error lies behind the text.
CoreError CoreError::io(std::string description) { return {CoreErrorKind::Io, std::move(description)}; }
CoreError CoreError::fcs_parse(std::string text) { return {CoreErrorKind::FcsParse, std::move(text)}; }
CoreError CoreError::unsupported_version(std::string text) {
  return {CoreErrorKind::UnsupportedVersion, std::move(text)};
}
// The character becomes UTF-8 text here so that write_display can treat it like any other text
// payload.
CoreError CoreError::unsupported_data_type(char32_t character) {
  return {CoreErrorKind::UnsupportedDataType, unicode::encode_utf8(character)};
}
CoreError CoreError::missing_keyword(std::string keyword) {
  return {CoreErrorKind::MissingKeyword, std::move(keyword)};
}
// The one kind with two texts: the keyword goes to text_, the offending value to value_. Swapping
// them would swap them in the message too.
CoreError CoreError::invalid_keyword_value(std::string keyword, std::string value) {
  CoreError e(CoreErrorKind::InvalidKeywordValue, std::move(keyword));
  e.value_ = std::move(value);
  return e;
}
// The index is kept as a number in n1_ and text_ stays empty, so text() tells nothing for this
// kind.
CoreError CoreError::invalid_parameter_index(std::uint64_t index) {
  CoreError e(CoreErrorKind::InvalidParameterIndex, {});
  e.n1_ = index;
  return e;
}
CoreError CoreError::parameter_not_found(std::string text) {
  return {CoreErrorKind::ParameterNotFound, std::move(text)};
}
CoreError CoreError::compensation(std::string text) { return {CoreErrorKind::Compensation, std::move(text)}; }
CoreError CoreError::singular_matrix() { return {CoreErrorKind::SingularMatrix, {}}; }
// Order matters: expected goes to n1_ and got to n2_. dimension_mismatch(3, 4) displays as
// "Dimension mismatch: expected 3, got 4".
CoreError CoreError::dimension_mismatch(std::uint64_t expected, std::uint64_t got) {
  CoreError e(CoreErrorKind::DimensionMismatch, {});
  e.n1_ = expected;
  e.n2_ = got;
  return e;
}
CoreError CoreError::gating(std::string text) { return {CoreErrorKind::Gating, std::move(text)}; }
CoreError CoreError::gate_not_found(std::string text) { return {CoreErrorKind::GateNotFound, std::move(text)}; }
CoreError CoreError::invalid_gate(std::string text) { return {CoreErrorKind::InvalidGate, std::move(text)}; }
CoreError CoreError::transform(std::string text) { return {CoreErrorKind::Transform, std::move(text)}; }
CoreError CoreError::invalid_transform_params(std::string text) {
  return {CoreErrorKind::InvalidTransformParams, std::move(text)};
}
CoreError CoreError::statistics(std::string text) { return {CoreErrorKind::Statistics, std::move(text)}; }
CoreError CoreError::clustering(std::string text) { return {CoreErrorKind::Clustering, std::move(text)}; }
CoreError CoreError::project(std::string text) { return {CoreErrorKind::Project, std::move(text)}; }
CoreError CoreError::serialization(std::string text) { return {CoreErrorKind::Serialization, std::move(text)}; }
CoreError CoreError::export_error(std::string text) { return {CoreErrorKind::Export, std::move(text)}; }
CoreError CoreError::model(std::string text) { return {CoreErrorKind::Model, std::move(text)}; }
CoreError CoreError::other(std::string text) { return {CoreErrorKind::Other, std::move(text)}; }

// Appends to sink without clearing it, so a caller can put a prefix there first. The switch has no
// default: a kind added to the enum without a case here would append nothing.
void CoreError::write_display(std::string& sink) const {
  auto out = std::back_inserter(sink);
  switch (kind_) {
    // Payloads are passed as arguments, not as format strings, so braces inside a text are printed
    // as they are.
    case CoreErrorKind::Io: fmt::format_to(out, "I/O error: {}", text_); break;
    case CoreErrorKind::FcsParse: fmt::format_to(out, "FCS parsing error: {}", text_); break;
    case CoreErrorKind::UnsupportedVersion: fmt::format_to(out, "Unsupported FCS version: {}", text_); break;
    case CoreErrorKind::UnsupportedDataType: fmt::format_to(out, "Unsupported data type: {}", text_); break;
    case CoreErrorKind::MissingKeyword: fmt::format_to(out, "Missing required keyword: {}", text_); break;
    case CoreErrorKind::InvalidKeywordValue:
      fmt::format_to(out, "Invalid keyword value for {}: {}", text_, value_);
      break;
    case CoreErrorKind::InvalidParameterIndex: fmt::format_to(out, "Invalid parameter index: {}", n1_); break;
    case CoreErrorKind::ParameterNotFound: fmt::format_to(out, "Parameter not found: {}", text_); break;
    case CoreErrorKind::Compensation: fmt::format_to(out, "Compensation error: {}", text_); break;
    case CoreErrorKind::SingularMatrix: sink += "Matrix is singular and cannot be inverted"; break;
    case CoreErrorKind::DimensionMismatch:
      fmt::format_to(out, "Dimension mismatch: expected {}, got {}", n1_, n2_);
      break;
    case CoreErrorKind::Gating: fmt::format_to(out, "Gating error: {}", text_); break;
    case CoreErrorKind::GateNotFound: fmt::format_to(out, "Gate not found: {}", text_); break;
    case CoreErrorKind::InvalidGate: fmt::format_to(out, "Invalid gate: {}", text_); break;
    case CoreErrorKind::Transform: fmt::format_to(out, "Transform error: {}", text_); break;
    case CoreErrorKind::InvalidTransformParams: fmt::format_to(out, "Invalid transform parameters: {}", text_); break;
    case CoreErrorKind::Statistics: fmt::format_to(out, "Statistics error: {}", text_); break;
    case CoreErrorKind::Clustering: fmt::format_to(out, "Clustering error: {}", text_); break;
    case CoreErrorKind::Project: fmt::format_to(out, "Project error: {}", text_); break;
    case CoreErrorKind::Serialization: fmt::format_to(out, "Serialization error: {}", text_); break;
    case CoreErrorKind::Export: fmt::format_to(out, "Export error: {}", text_); break;
    case CoreErrorKind::Model: fmt::format_to(out, "Model error: {}", text_); break;
    // No prefix for this kind: the text is the whole message.
    case CoreErrorKind::Other: sink += text_; break;
  }
}

std::string CoreError::display() const {
  std::string s;
  write_display(s);
  return s;
}

}  // namespace morvantix
