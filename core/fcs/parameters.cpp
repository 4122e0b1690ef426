/*
 * Turns the TEXT keywords into the parameter table and the spillover matrix, and words the
 * problems met on the way. The table is built first, because spillover channels are matched
 * against its names and labels. Reading a matrix does not stop at a bad keyword: the problem is
 * kept as an issue and the next keyword is tried, so a caller gets a matrix, a list of issues,
 * both or neither. The describing functions at the end turn those issues into sentences and fixed
 * identifiers.
 */
#include "core/fcs/parameters.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <limits>

#include "core/common/numbers.hpp"
#include "core/common/unicode.hpp"
#include "core/fcs/reader_support.hpp"

namespace morvantix::fcs {

namespace {

// Exactly two comma-separated numbers, or nothing.
std::optional<std::pair<double, double>> number_pair(const std::string& value) {
  const auto pieces = detail::split_trimmed(value);
  if (pieces.size() != 2) return std::nullopt;
  const auto first = numbers::parse_f64(pieces[0]);
  const auto second = numbers::parse_f64(pieces[1]);
  if (!first || !second) return std::nullopt;
  return std::pair{*first, *second};
}

// A missing or malformed value, or zero decades, means a linear channel. A zero offset cannot be
// used on a logarithmic scale and is read as 1, so "4,0" gives logarithmic(4, 1) while "0,0" gives
// linear.
Amplification amplification_of(const std::string* value) {
  if (!value) return Amplification::linear();
  const auto pair = number_pair(*value);
  if (!pair || pair->first == 0) return Amplification::linear();  // NaN decades count as non-zero
  return Amplification::logarithmic(pair->first, pair->second == 0 ? 1.0 : pair->second);
}

std::vector<FcsParameter> parameter_table(const KeywordMap& keywords, std::uint64_t count) {
  std::vector<FcsParameter> parameters;
  parameters.reserve(count);
  std::string key;
  // Builds keys such as "$P3N" in one reused buffer. The returned pointer refers to the map's own
  // value, not to the buffer, so it stays good after the next lookup.
  const auto lookup = [&](std::uint64_t n, char suffix) -> const std::string* {
    key.clear();
    fmt::format_to(std::back_inserter(key), "$P{}{}", n, suffix);
    const auto it = keywords.find(key);
    return it == keywords.end() ? nullptr : &it->second;
  };
  const auto number = [](const std::string* value) -> std::optional<double> {
    return value ? numbers::parse_f64(*value) : std::nullopt;
  };
  // Keywords count parameters from 1 while `index` counts from 0, so $P1N describes index 0.
  for (std::uint64_t n = 1; n <= count; ++n) {
    FcsParameter& p = parameters.emplace_back();
    const std::string* name = lookup(n, 'N');
    p.name = name ? *name : fmt::format("P{}", n);
    if (const std::string* label = lookup(n, 'S')) p.label = *label;
    // An unparsable width becomes 16, whereas a missing keyword leaves the default of FcsParameter
    // in place.
    if (const std::string* bits = lookup(n, 'B')) p.bit_width = numbers::parse_u16(*bits).value_or(16);
    p.range = number(lookup(n, 'R')).value_or(262144.0);
    p.amplification = amplification_of(lookup(n, 'E'));
    p.gain = number(lookup(n, 'G'));
    p.voltage = number(lookup(n, 'V'));
    if (const std::string* display = lookup(n, 'D')) p.display = number_pair(*display);
    p.index = n - 1;
    p.derived = false;
  }
  return parameters;
}

// Upper-cased names and labels of the parameters, made once for matching spillover channels.
class ChannelMatcher {
 public:
  // Keeps only a view of the parameters, so they must outlive the matcher.
  explicit ChannelMatcher(std::span<const FcsParameter> parameters) : parameters_(parameters) {}

  std::size_t size() const { return parameters_.size(); }

  // Index of the first parameter whose upper-cased name, then label, equals the upper-cased text.
  std::optional<std::size_t> match(std::string_view channel) {
    // The upper-cased copies are made at the first match, so a file whose spillover keywords are
    // missing or fail before their names are checked does not pay for them.
    if (!prepared_) prepare();
    const std::string wanted = unicode::to_upper(channel);
    for (std::size_t i = 0; i < names_.size(); ++i) {
      // Name and label are tested together for one parameter before moving to the next. If
      // parameter 0 has the label "CD4" and parameter 1 the name "CD4", the result is 0.
      if (names_[i] == wanted || (labels_[i] && *labels_[i] == wanted)) return i;
    }
    return std::nullopt;
  }

 private:
  // Pushes one entry to both lists for each parameter, a missing label included, so that position
  // i means the same parameter in names_, labels_ and parameters_.
  void prepare() {
    prepared_ = true;
    for (const FcsParameter& p : parameters_) {
      names_.push_back(unicode::to_upper(p.name));
      labels_.push_back(p.label ? std::optional(unicode::to_upper(*p.label)) : std::nullopt);
    }
  }

  std::span<const FcsParameter> parameters_;
  std::vector<std::string> names_;
  std::vector<std::optional<std::string>> labels_;
  bool prepared_ = false;
};

SpilloverProblem problem_with_text(SpilloverProblem::Kind kind, std::string_view text) {
  SpilloverProblem problem;
  problem.kind = kind;
  problem.text = std::string(text);
  return problem;
}

// n x n + n + 1, or the largest number when that overflows.
std::uint64_t spillover_entry_count(std::uint64_t n) {
  // For n = 2 this is 4 + 2 + 1 = 7: the count itself, two names and four coefficients. On
  // overflow the largest number is returned, which no real list of pieces can equal, so the
  // caller's size comparison rejects it.
  std::uint64_t square = 0;
  if (__builtin_mul_overflow(n, n, &square)) return std::numeric_limits<std::uint64_t>::max();
  return detail::saturating_add(detail::saturating_add(square, n), 1);
}

// Absent means the keyword holds no matrix and is passed over silently; Unusable means it holds
// one that failed, which is reported.
enum class ValueReading { Absent, Unusable, Usable };

// Reads one spillover keyword's value into `out` or `problem`.
ValueReading read_spillover_value(const std::string& value, ChannelMatcher& matcher, Spillover& out,
                                  SpilloverProblem& problem) {
  const auto pieces = detail::split_trimmed(value);
  if (pieces.size() == 1 && (pieces[0].empty() || pieces[0] == "0")) return ValueReading::Absent;

  const auto n = numbers::parse_u64(pieces[0]);
  if (!n) {
    problem = problem_with_text(SpilloverProblem::Kind::BadChannelCount, pieces[0]);
    return ValueReading::Unusable;
  }
  // The declared count is compared with the pieces really present before anything is reserved, so
  // a huge number in the file cannot cause a huge allocation.
  const std::uint64_t expected = spillover_entry_count(*n);
  if (pieces.size() != expected) {
    problem = SpilloverProblem{SpilloverProblem::Kind::WrongEntryCount, {}, *n, expected, pieces.size()};
    return ValueReading::Unusable;
  }
  // From here n x n + n + 1 pieces exist, so n is small enough for the sizes below.
  const std::size_t channels = static_cast<std::size_t>(*n);
  std::vector<double> values;
  values.reserve(channels * channels);
  // Coefficients follow the count and the names. In "2,A,B,1,0.1,0.2,1" they start at piece 3 and
  // run to piece 6. They are checked before the names, so a value with both kinds of fault reports
  // the coefficient.
  for (std::size_t k = channels + 1; k < pieces.size(); ++k) {
    const auto coefficient = numbers::parse_f64(pieces[k]);
    if (!coefficient || !std::isfinite(*coefficient)) {
      problem = problem_with_text(SpilloverProblem::Kind::NonNumeric, pieces[k]);
      return ValueReading::Unusable;
    }
    values.push_back(*coefficient);
  }
  // Duplicates are tracked by parameter index rather than by text, so naming one parameter once by
  // its name and once by its label is caught too.
  std::vector<bool> matched(matcher.size(), false);
  std::vector<std::string> names;
  names.reserve(channels);
  for (std::size_t k = 1; k <= channels; ++k) {
    const auto index = matcher.match(pieces[k]);
    if (!index) {
      problem = problem_with_text(SpilloverProblem::Kind::UnknownChannel, pieces[k]);
      return ValueReading::Unusable;
    }
    if (matched[*index]) {
      problem = problem_with_text(SpilloverProblem::Kind::DuplicateChannel, pieces[k]);
      return ValueReading::Unusable;
    }
    matched[*index] = true;
    // The file's own spelling is kept, not the upper-cased form or the parameter's name.
    names.emplace_back(pieces[k]);
  }
  // `out` is written only after every check has passed, so a failed read leaves it untouched.
  out.channels = std::move(names);
  out.values = std::move(values);
  return ValueReading::Usable;
}

// $COMP is harmless when it is empty, 0, or a matrix (with or without names) whose off-diagonal
// entries are all zero.
bool is_trivial_comp(const std::string& value) {
  const auto pieces = detail::split_trimmed(value);
  if (pieces.size() == 1 && (pieces[0].empty() || pieces[0] == "0")) return true;
  const auto n = numbers::parse_u64(pieces[0]);
  if (!n) return false;
  std::uint64_t square = 0;
  if (__builtin_mul_overflow(*n, *n, &square)) return false;
  const std::uint64_t count = pieces.size();
  // Accepts both layouts: for n = 2, five pieces without names or seven with them.
  if (count != detail::saturating_add(square, 1) && count != spillover_entry_count(*n)) return false;
  // Counting back from the end finds the matrix in either layout: for n = 2 it starts at piece 1
  // of five or piece 3 of seven.
  const std::size_t first = pieces.size() - static_cast<std::size_t>(square);
  for (std::uint64_t k = 0; k < square; ++k) {
    // k / n is the row and k % n the column, so for n = 2 the entries k = 0 and k = 3 are on the
    // diagonal and are not even parsed. With n = 0 the loop does not run, so there is no division
    // by zero.
    if (k / *n == k % *n) continue;
    const auto entry = numbers::parse_f64(pieces[first + static_cast<std::size_t>(k)]);
    // NaN compares unequal to 0, so it makes the matrix count as non-trivial.
    if (!entry || *entry != 0) return false;
  }
  return true;
}

}  // namespace

Result<std::vector<FcsParameter>> build_parameters(const KeywordMap& keywords, std::uint64_t count) {
  // The limit is tested before the table is reserved, so an excessive count is reported as a bad
  // $PAR value and not as a lack of memory.
  if (count > kMaxParameters) return fail(CoreError::invalid_keyword_value("$PAR", std::to_string(count)));
  return detail::guard_allocation(
      [&] { return fmt::format("Not enough memory for a table of {} parameters", count); },
      [&]() -> Result<std::vector<FcsParameter>> { return parameter_table(keywords, count); });
}

SpilloverReading read_spillover(const KeywordMap& keywords, std::span<const FcsParameter> parameters) {
  static constexpr std::array<std::string_view, 3> kKeywords = {"$SPILLOVER", "$SPILL", "SPILL"};
  SpilloverReading reading;
  ChannelMatcher matcher(parameters);
  std::vector<std::pair<std::string_view, SpilloverProblem>> failures;
  std::optional<std::string> used;
  // The order of the array is the order of preference: the first usable matrix ends the search,
  // and later keywords are neither read nor reported.
  for (const std::string_view keyword : kKeywords) {
    const auto it = keywords.find(std::string(keyword));
    if (it == keywords.end()) continue;
    Spillover spillover;
    SpilloverProblem problem;
    const ValueReading result = read_spillover_value(it->second, matcher, spillover, problem);
    if (result == ValueReading::Absent) continue;
    if (result == ValueReading::Unusable) {
      failures.emplace_back(keyword, std::move(problem));
      continue;
    }
    reading.spillover = std::move(spillover);
    used = std::string(keyword);
    break;
  }
  // Issues are made after the loop because only then is it known which keyword, if any, replaced
  // the failed ones. If $SPILLOVER is unreadable and $SPILL is usable, the issue for $SPILLOVER
  // names $SPILL in `used_instead`.
  for (auto& [keyword, problem] : failures) {
    SpilloverIssue issue;
    issue.kind = SpilloverIssue::Kind::SpilloverUnreadable;
    issue.problem = std::move(problem);
    issue.keyword = std::string(keyword);
    issue.used_instead = used;
    reading.issues.push_back(std::move(issue));
  }
  // $COMP matters only when no matrix was found. It can add its issue to those of unreadable
  // keywords, so both kinds may appear in one reading.
  if (!used) {
    const auto comp = keywords.find("$COMP");
    if (comp != keywords.end() && !is_trivial_comp(comp->second)) {
      SpilloverIssue issue;
      issue.kind = SpilloverIssue::Kind::LegacyCompUnsupported;
      reading.issues.push_back(std::move(issue));
    }
  }
  return reading;
}

std::string describe_spillover_problem(const SpilloverProblem& problem) {
  switch (problem.kind) {
    case SpilloverProblem::Kind::BadChannelCount:
      return fmt::format("the channel count \"{}\" is not a whole number", problem.text);
    case SpilloverProblem::Kind::WrongEntryCount:
      return fmt::format("it declares {} channels, which needs {} entries, but has {}", problem.n, problem.expected,
                         problem.actual);
    case SpilloverProblem::Kind::NonNumeric: return fmt::format("the coefficient \"{}\" is not a number", problem.text);
    case SpilloverProblem::Kind::UnknownChannel:
      return fmt::format("channel \"{}\" is not a parameter of this file", problem.text);
    case SpilloverProblem::Kind::DuplicateChannel: return fmt::format("channel \"{}\" is listed twice", problem.text);
  }
  // Reached only for a value outside the listed kinds. With no default case, compilers that check
  // switches over enums can point out a newly added kind.
  return {};
}

std::string describe_spillover_issue(const SpilloverIssue& issue) {
  if (issue.kind == SpilloverIssue::Kind::LegacyCompUnsupported) {
    return "This file stores its compensation only in the legacy $COMP keyword, which is not supported; "
           "compensation not applied";
  }
  // `problem` is filled in only for unreadable matrices, so it is read after the $COMP case has
  // returned.
  const std::string problem = describe_spillover_problem(issue.problem);
  if (issue.used_instead) {
    return fmt::format("Spillover matrix in this file ({}) could not be read: {}; using {} instead", issue.keyword,
                       problem, *issue.used_instead);
  }
  return fmt::format("Spillover matrix in this file ({}) could not be read: {}; compensation not applied",
                     issue.keyword, problem);
}

// The names are string literals, so the returned view stays valid for the whole run.
std::string_view spillover_problem_kind_name(SpilloverProblem::Kind kind) {
  switch (kind) {
    case SpilloverProblem::Kind::BadChannelCount: return "bad_channel_count";
    case SpilloverProblem::Kind::WrongEntryCount: return "wrong_entry_count";
    case SpilloverProblem::Kind::NonNumeric: return "non_numeric";
    case SpilloverProblem::Kind::UnknownChannel: return "unknown_channel";
    case SpilloverProblem::Kind::DuplicateChannel: return "duplicate_channel";
  }
  return {};
}

std::string_view spillover_issue_kind_name(SpilloverIssue::Kind kind) {
  switch (kind) {
    case SpilloverIssue::Kind::SpilloverUnreadable: return "spillover_unreadable";
    case SpilloverIssue::Kind::LegacyCompUnsupported: return "legacy_comp_unsupported";
  }
  return {};
}

}  // namespace morvantix::fcs
