/*
 * Turns an opened FCS file into the record shown to the user and that record into JSON.
 * load_analysis_dataset and get_fcs_keywords both obtain the file through the dataset cache and
 * hand the cache's error text on unchanged. The loader copies header and TEXT fields into an
 * FcsInfo and words each spillover issue once, so to_json later reads the record alone and needs
 * no file. Warnings travel in two forms: a finished sentence for people and a tagged object for
 * code, both derived from the same SpilloverIssue.
 */
#include "app/data/file_info.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/data/dataset_cache.hpp"
#include "core/common/json_writer.hpp"

namespace morvantix::app {

namespace {

using json::OrderedJson;

// The return after the switch covers a value outside the three enumerators, which a C++ enum can
// hold; such a value is reported as "Fcs3_1".
std::string_view version_name(fcs::FcsVersion version) {
  switch (version) {
    case fcs::FcsVersion::Fcs2_0: return "Fcs2_0";
    case fcs::FcsVersion::Fcs3_0: return "Fcs3_0";
    case fcs::FcsVersion::Fcs3_1: return "Fcs3_1";
  }
  return "Fcs3_1";
}

// Copies the value out, so the result does not depend on the lifetime of the parsed text. A
// keyword found with an empty value still gives a filled optional; only a null lookup gives
// nullopt.
std::optional<std::string> keyword(const fcs::FcsText& text, std::string_view name) {
  const std::string* value = text.keyword(name);
  if (!value) return std::nullopt;
  return *value;
}

// The legacy case is tested first because its sentence uses neither the keyword nor the problem of
// the issue. The other two sentences differ only in their ending: a filled used_instead names the
// replacement, an empty one says that no compensation was applied.
std::string warning_message(const fcs::SpilloverIssue& issue) {
  if (issue.kind == fcs::SpilloverIssue::Kind::LegacyCompUnsupported) {
    return "This file stores its compensation only in the legacy $COMP keyword, which is not supported; "
           "compensation not applied";
  }
  if (issue.used_instead) {
    return fmt::format("Spillover matrix in this file ({}) could not be read: {}; using {} instead", issue.keyword,
                       reason_text(issue.problem), *issue.used_instead);
  }
  return fmt::format("Spillover matrix in this file ({}) could not be read: {}; compensation not applied",
                     issue.keyword, reason_text(issue.problem));
}

// The fields beside "kind" depend on the kind, so a reader has to look at "kind" first. Text that
// failed to parse goes under "value", a channel name under "channel", and a wrong entry count
// carries three numbers instead of text.
OrderedJson problem_json(const fcs::SpilloverProblem& problem) {
  using Kind = fcs::SpilloverProblem::Kind;
  OrderedJson out = OrderedJson::object();
  switch (problem.kind) {
    case Kind::BadChannelCount:
      out["kind"] = "bad_channel_count";
      out["value"] = problem.text;
      break;
    case Kind::WrongEntryCount:
      out["kind"] = "wrong_entry_count";
      out["n"] = problem.n;
      out["expected"] = problem.expected;
      out["actual"] = problem.actual;
      break;
    case Kind::NonNumeric:
      out["kind"] = "non_numeric";
      out["value"] = problem.text;
      break;
    case Kind::UnknownChannel:
      out["kind"] = "unknown_channel";
      out["channel"] = problem.text;
      break;
    case Kind::DuplicateChannel:
      out["kind"] = "duplicate_channel";
      out["channel"] = problem.text;
      break;
  }
  return out;
}

// A legacy warning carries just "kind" and "message". Only the "spillover_unreadable" form has
// "keyword", "problem" and "used_instead", the last of them present even when nothing replaced the
// matrix.
OrderedJson warning_json(const FcsWarning& warning) {
  OrderedJson out = OrderedJson::object();
  if (warning.issue.kind == fcs::SpilloverIssue::Kind::LegacyCompUnsupported) {
    out["kind"] = "legacy_comp_unsupported";
  } else {
    out["kind"] = "spillover_unreadable";
    out["keyword"] = warning.issue.keyword;
    out["problem"] = problem_json(warning.issue.problem);
    out["used_instead"] = json::value_or_null(warning.issue.used_instead);
  }
  out["message"] = warning.message;
  return out;
}

}  // namespace

// Each result is a clause without capital or full stop, because warning_message sets it between a
// colon and a semicolon. New wording has to fit there, as in "could not be read: channel "X" is
// listed twice; compensation not applied". A kind outside the enumerators gives an empty string.
std::string reason_text(const fcs::SpilloverProblem& problem) {
  using Kind = fcs::SpilloverProblem::Kind;
  switch (problem.kind) {
    case Kind::BadChannelCount: return fmt::format("the channel count \"{}\" is not a whole number", problem.text);
    case Kind::WrongEntryCount:
      return fmt::format("it declares {} channels, which needs {} entries, but has {}", problem.n, problem.expected,
                         problem.actual);
    case Kind::NonNumeric: return fmt::format("the coefficient \"{}\" is not a number", problem.text);
    case Kind::UnknownChannel: return fmt::format("channel \"{}\" is not a parameter of this file", problem.text);
    case Kind::DuplicateChannel: return fmt::format("channel \"{}\" is listed twice", problem.text);
  }
  return {};
}

std::expected<FcsInfo, std::string> load_analysis_dataset(std::string_view path) {
  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  // This is a reference into the cached file, not a copy, so `file` has to stay in scope for as
  // long as `text` is used.
  const fcs::FcsText& text = (*file)->text;

  FcsInfo info;
  info.parameters.reserve(text.parameters.size());
  for (const fcs::FcsParameter& p : text.parameters) {
    // The initialiser is positional and must follow the field order of ParameterInfo: name fills
    // short_name and label fills long_name. Reordering that struct means reordering this line.
    info.parameters.push_back({p.index, p.name, p.label, p.range, p.bit_width, p.derived});
  }
  // has_compensation and compensation_channels are set together, so the channel list is filled
  // exactly when the flag is true.
  if (text.spillover) {
    info.has_compensation = true;
    info.compensation_channels = text.spillover->channels;
  }
  info.path = std::string(path);
  info.version = version_name((*file)->header.version);
  info.total_events = text.total_events;
  info.parameter_count = text.parameters.size();
  info.sample_name = keyword(text, "$FIL");
  // $SRC is consulted only when the $FIL lookup found nothing; a $FIL that is present but empty is
  // kept as the sample name.
  if (!info.sample_name) info.sample_name = keyword(text, "$SRC");
  info.date = keyword(text, "$DATE");
  info.cytometer = keyword(text, "$CYT");
  info.spillover = clone_spillover_matrix(text.spillover);
  for (const fcs::SpilloverIssue& issue : text.spillover_issues)
    info.warnings.push_back({issue, warning_message(issue)});
  return info;
}

// Every top-level key is written for every record. Missing values become explicit nulls and empty
// lists stay arrays, so a reader can rely on the keys being there.
OrderedJson to_json(const FcsInfo& info) {
  OrderedJson out = OrderedJson::object();
  out["path"] = info.path;
  out["version"] = info.version;
  out["total_events"] = info.total_events;
  out["parameter_count"] = info.parameter_count;
  out["sample_name"] = json::value_or_null(info.sample_name);
  out["date"] = json::value_or_null(info.date);
  out["cytometer"] = json::value_or_null(info.cytometer);
  OrderedJson parameters = OrderedJson::array();
  for (const ParameterInfo& p : info.parameters) {
    OrderedJson entry = OrderedJson::object();
    entry["index"] = p.index;
    entry["short_name"] = p.short_name;
    entry["long_name"] = json::value_or_null(p.long_name);
    entry["range"] = p.range;
    entry["bit_width"] = p.bit_width;
    entry["derived"] = p.derived;
    parameters.push_back(std::move(entry));
  }
  out["parameters"] = std::move(parameters);
  out["has_compensation"] = info.has_compensation;
  out["compensation_channels"] = json::value_or_null(info.compensation_channels);
  // Both branches must have the same type, hence the default-constructed OrderedJson for a file
  // without a matrix.
  out["spillover"] = info.spillover ? to_json(*info.spillover) : OrderedJson();
  OrderedJson warnings = OrderedJson::array();
  for (const FcsWarning& warning : info.warnings) warnings.push_back(warning_json(warning));
  out["warnings"] = std::move(warnings);
  return out;
}

std::expected<std::vector<std::pair<std::string, std::string>>, std::string> get_fcs_keywords(std::string_view path) {
  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  // The keyword container has const keys, which cannot be reordered in place, so the pairs are
  // copied into a vector with assignable keys before sorting.
  std::vector<std::pair<std::string, std::string>> pairs((*file)->text.keywords.begin(), (*file)->text.keywords.end());
  // Comparison is by bytes, not by number or locale: "$P10N" sorts before "$P2N" because '1' is
  // less than '2', and upper-case ASCII letters come before lower-case ones.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return pairs;
}

}  // namespace morvantix::app
