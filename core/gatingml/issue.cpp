#include "core/gatingml/issue.hpp"

#include <fmt/format.h>

namespace morvantix::gatingml {

namespace {

using Kind = GatingMlIssueKind::Kind;

struct KindText {
  std::string_view name;
  std::string_view code;
};

constexpr KindText kKinds[] = {
    {"UnknownChannel", "unknownChannel"},
    {"AmbiguousMarker", "ambiguousMarker"},
    {"Transformed", "transformed"},
    {"NotAChannel", "notAChannel"},
    {"DimensionCount", "dimensionCount"},
    {"MalformedGeometry", "malformedGeometry"},
    {"Boolean", "boolean"},
    {"Quadrant", "quadrant"},
    {"UnknownMatrix", "unknownMatrix"},
    {"MatrixNotApplicable", "matrixNotApplicable"},
    {"MatrixChannelMissing", "matrixChannelMissing"},
    {"AcquisitionUnusable", "acquisitionUnusable"},
    {"MixedCompensation", "mixedCompensation"},
    {"OtherSpace", "otherSpace"},
    {"ParentSkipped", "parentSkipped"},
    {"ParentMissing", "parentMissing"},
    {"ParentCycle", "parentCycle"},
};

}  // namespace

GatingMlIssueKind GatingMlIssueKind::of(Kind kind) {
  GatingMlIssueKind issue;
  issue.kind = kind;
  return issue;
}
GatingMlIssueKind GatingMlIssueKind::unknown_channel(std::string channel) {
  GatingMlIssueKind issue = of(Kind::UnknownChannel);
  issue.channel = std::move(channel);
  return issue;
}
GatingMlIssueKind GatingMlIssueKind::ambiguous_marker(std::string channel, std::vector<std::string> channels) {
  GatingMlIssueKind issue = of(Kind::AmbiguousMarker);
  issue.channel = std::move(channel);
  issue.channels = std::move(channels);
  return issue;
}
GatingMlIssueKind GatingMlIssueKind::dimension_count(std::uint64_t dimensions) {
  GatingMlIssueKind issue = of(Kind::DimensionCount);
  issue.dimensions = dimensions;
  return issue;
}
GatingMlIssueKind GatingMlIssueKind::unknown_matrix(std::string matrix) {
  GatingMlIssueKind issue = of(Kind::UnknownMatrix);
  issue.matrix = std::move(matrix);
  return issue;
}
GatingMlIssueKind GatingMlIssueKind::matrix_not_applicable(std::string matrix) {
  GatingMlIssueKind issue = of(Kind::MatrixNotApplicable);
  issue.matrix = std::move(matrix);
  return issue;
}
GatingMlIssueKind GatingMlIssueKind::matrix_channel_missing(std::string matrix, std::string channel) {
  GatingMlIssueKind issue = of(Kind::MatrixChannelMissing);
  issue.matrix = std::move(matrix);
  issue.channel = std::move(channel);
  return issue;
}
GatingMlIssueKind GatingMlIssueKind::other_space(CompensationSpace declared, CompensationSpace chosen) {
  GatingMlIssueKind issue = of(Kind::OtherSpace);
  issue.declared = std::move(declared);
  issue.chosen = std::move(chosen);
  return issue;
}
GatingMlIssueKind GatingMlIssueKind::parent_skipped(std::string parent) {
  GatingMlIssueKind issue = of(Kind::ParentSkipped);
  issue.parent = std::move(parent);
  return issue;
}
GatingMlIssueKind GatingMlIssueKind::parent_missing(std::string parent) {
  GatingMlIssueKind issue = of(Kind::ParentMissing);
  issue.parent = std::move(parent);
  return issue;
}

GatingMlIssueKind GatingMlIssueKind::non_finite(std::string element) {
  GatingMlIssueKind issue = of(Kind::MalformedGeometry);
  issue.element = std::move(element);
  return issue;
}

std::string_view GatingMlIssueKind::code() const { return kKinds[static_cast<std::size_t>(kind)].code; }

json::OrderedJson GatingMlIssueKind::to_json() const {
  json::OrderedJson out = json::OrderedJson::object();
  out["code"] = code();
  switch (kind) {
    case Kind::UnknownChannel: out["channel"] = channel; break;
    case Kind::AmbiguousMarker:
      out["channel"] = channel;
      out["channels"] = channels;
      break;
    case Kind::DimensionCount: out["dimensions"] = dimensions; break;
    case Kind::UnknownMatrix:
    case Kind::MatrixNotApplicable: out["matrix"] = matrix; break;
    case Kind::MatrixChannelMissing:
      out["matrix"] = matrix;
      out["channel"] = channel;
      break;
    case Kind::OtherSpace:
      out["declared"] = declared.to_json();
      out["chosen"] = chosen.to_json();
      break;
    case Kind::ParentSkipped:
    case Kind::ParentMissing: out["parent"] = parent; break;
    case Kind::MalformedGeometry:
      if (!element.empty()) out["element"] = element;
      break;
    default: break;
  }
  return out;
}

std::string GatingMlIssueKind::debug_text() const {
  const std::string_view name = kKinds[static_cast<std::size_t>(kind)].name;
  std::vector<std::string> fields;
  switch (kind) {
    case Kind::UnknownChannel: fields.push_back("channel: " + json::debug_quote(channel)); break;
    case Kind::AmbiguousMarker: {
      std::string list = "[";
      for (std::size_t i = 0; i < channels.size(); ++i) list += (i ? ", " : "") + json::debug_quote(channels[i]);
      fields.push_back("channel: " + json::debug_quote(channel));
      fields.push_back("channels: " + list + "]");
      break;
    }
    case Kind::DimensionCount: fields.push_back(fmt::format("dimensions: {}", dimensions)); break;
    case Kind::UnknownMatrix:
    case Kind::MatrixNotApplicable: fields.push_back("matrix: " + json::debug_quote(matrix)); break;
    case Kind::MatrixChannelMissing:
      fields.push_back("matrix: " + json::debug_quote(matrix));
      fields.push_back("channel: " + json::debug_quote(channel));
      break;
    case Kind::OtherSpace:
      fields.push_back("declared: " + declared.debug_text());
      fields.push_back("chosen: " + chosen.debug_text());
      break;
    case Kind::ParentSkipped:
    case Kind::ParentMissing: fields.push_back("parent: " + json::debug_quote(parent)); break;
    case Kind::MalformedGeometry:
      if (!element.empty()) fields.push_back("element: " + json::debug_quote(element));
      break;
    default: break;
  }
  if (fields.empty()) return std::string(name);
  return fmt::format("{} {{ {} }}", name, fmt::join(fields, ", "));
}

}  // namespace morvantix::gatingml
