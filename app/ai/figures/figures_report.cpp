// Graph Builder's answers read as records, and a drawn figure's report written as the text the
// model reads. Every number comes from the report; nothing is computed here.

#include <cmath>

#include <fmt/format.h>

#include "app/ai/figures/figures.hpp"

namespace morvantix::ai::figures {

// ---- readers ----

namespace {

// A count: a JSON integer of 0 or more.
struct Count {
  // A type of its own lets `required` hand counts to the reader below, which a plain std::uint64_t
  // would not select.
  std::uint64_t value = 0;
};

json::ReadStatus read_value(const Json& v, Count& out) {
  // A number written as 3.0 is refused as well: the JSON type decides, not the value.
  if (v.is_number_float() || !v.is_number()) return std::unexpected(json::invalid_type(v, "usize"));
  return json::read_integer(v, out.value, "usize");
}

// A field that an object must hold; in the array form the length check below names it.
template <class T>
json::Field<T> required(std::string_view name, T& target) {
  return {name, &target, true, false};
}
template <class T>
json::Field<T> optional(std::string_view name, T& target) {
  return json::field_default(name, target);
}

// An array that ends before the record's last required field: "invalid length {position of that
// field}, expected struct {name} with {count} elements".
json::ReadStatus array_long_enough(const Json& v, std::string_view name, std::size_t count,
                                   std::initializer_list<std::size_t> required_positions) {
  // Positions count from zero and are tried in the order given, so the first one past the end is
  // reported: a ReportTest array of 5 elements passes position 0 and fails at 5. Objects skip this
  // check.
  if (!v.is_array()) return {};
  for (std::size_t position : required_positions) {
    if (position >= v.size()) {
      return std::unexpected(json::invalid_length(position, json::expected_struct_elements(name, count)));
    }
  }
  return {};
}

}  // namespace

// Found by the JSON reader's lists and optionals through the records' namespace.
json::ReadStatus read_value(const Json& v, ReportGroup& out);
json::ReadStatus read_value(const Json& v, ReportTest& out);
json::ReadStatus read_value(const Json& v, ReportNormality& out);
json::ReadStatus read_value(const Json& v, ReportComparison& out);
json::ReadStatus read_value(const Json& v, ReportPostHoc& out);
json::ReadStatus read_value(const Json& v, ReportBracket& out);
json::ReadStatus read_value(const Json& v, FigureReport& out);
json::ReadStatus read_value(const Json& v, ExportReport& out);

// The record readers here share one pattern: read_record fills the fields, then the array length
// is checked. The positions in the last call follow the order of the fields above it and the count
// is their number, so adding or moving a field means updating both.
json::ReadStatus read_value(const Json& v, ReportGroup& out) {
  Count n;
  auto status = json::read_record(v, "ReportGroup", required("label", out.label), required("n", n),
                                  optional("mean", out.mean), optional("median", out.median), optional("sd", out.sd),
                                  optional("sem", out.sem), optional("ci95_half_width", out.ci95_half_width),
                                  optional("q1", out.q1), optional("q3", out.q3));
  // Copied before the status test; after a failure the value means nothing, as read_answer then
  // discards the whole record.
  out.n = n.value;
  if (!status) return status;
  return array_long_enough(v, "ReportGroup", 9, {0, 1});
}

json::ReadStatus read_value(const Json& v, ReportTest& out) {
  auto status = json::read_record(v, "ReportTest", required("name", out.name), optional("statistic", out.statistic),
                                  optional("df", out.df), optional("df2", out.df2), optional("p_value", out.p_value),
                                  required("p_formatted", out.p_formatted), required("significance", out.significance),
                                  optional("method", out.method), optional("difference", out.difference));
  if (!status) return status;
  return array_long_enough(v, "ReportTest", 9, {0, 5, 6});
}

json::ReadStatus read_value(const Json& v, ReportNormality& out) {
  Count n;
  auto status = json::read_record(v, "ReportNormality", required("label", out.label), required("n", n),
                                  optional("w", out.w), optional("p_value", out.p_value),
                                  optional("refusal", out.refusal));
  out.n = n.value;
  if (!status) return status;
  return array_long_enough(v, "ReportNormality", 5, {0, 1});
}

json::ReadStatus read_value(const Json& v, ReportComparison& out) {
  auto status = json::read_record(v, "ReportComparison", required("a", out.a), required("b", out.b),
                                  optional("p_adjusted", out.p_adjusted), required("p_formatted", out.p_formatted),
                                  required("significance", out.significance));
  if (!status) return status;
  return array_long_enough(v, "ReportComparison", 5, {0, 1, 3, 4});
}

json::ReadStatus read_value(const Json& v, ReportPostHoc& out) {
  auto status = json::read_record(v, "ReportPostHoc", required("method_name", out.method_name),
                                  required("comparisons", out.comparisons));
  if (!status) return status;
  return array_long_enough(v, "ReportPostHoc", 2, {0, 1});
}

json::ReadStatus read_value(const Json& v, ReportBracket& out) {
  auto status = json::read_record(v, "ReportBracket", required("a", out.a), required("b", out.b),
                                  required("label", out.label));
  if (!status) return status;
  return array_long_enough(v, "ReportBracket", 3, {0, 1, 2});
}

// Only `ok` is required, so a failed build may be answered with little more than ok and error.
// Reading such an answer succeeds, and build_figure_for_model looks at ok afterwards. An error
// from this reader means the answer itself is malformed.
json::ReadStatus read_value(const Json& v, FigureReport& out) {
  auto status = json::read_record(
      v, "FigureReport", required("ok", out.ok), optional("error", out.error), optional("warnings", out.warnings),
      optional("groups", out.groups), optional("test", out.test), optional("normality", out.normality),
      optional("post_hoc", out.post_hoc), optional("brackets", out.brackets), optional("chart_type", out.chart_type),
      optional("center", out.center), optional("error_bars", out.error_bars));
  if (!status) return status;
  return array_long_enough(v, "FigureReport", 11, {0});
}

json::ReadStatus read_value(const Json& v, ExportReport& out) {
  auto status = json::read_record(v, "ExportReport", required("outcome", out.outcome), optional("error", out.error),
                                  optional("file_name", out.file_name));
  if (!status) return status;
  return array_long_enough(v, "ExportReport", 3, {0});
}

namespace {
template <class T>
std::expected<T, std::string> read_answer(const Json& value) {
  // Nesting is checked before any field is read, because the readers descend into nested records.
  // T picks the read_value overload, and a failed read returns the error text only, never a
  // half-filled record.
  if (auto depth = json::check_nesting(value); !depth) return std::unexpected(depth.error());
  T out;
  if (auto status = read_value(value, out); !status) return std::unexpected(status.error());
  return out;
}
}  // namespace

std::expected<FigureReport, std::string> read_figure_report(const Json& value) {
  return read_answer<FigureReport>(value);
}

std::expected<ExportReport, std::string> read_export_report(const Json& value) {
  return read_answer<ExportReport>(value);
}

// ---- numbers ----

namespace {
// The mantissa with `decimals` decimals, "e", and the exponent without "+" or leading zeros:
// (12345678, 3) -> "1.235e7", (0.00003, 2) -> "3.00e-5".
std::string scientific(double x, int decimals) {
  const std::string text = fmt::format("{:.{}e}", x, decimals);  // "1.235e+07"
  const auto at = text.find('e');
  std::string_view exponent = std::string_view(text).substr(at + 1);
  const bool negative = exponent.starts_with('-');
  // The sign is removed first so that the loop below sees the zeros. That loop leaves one digit,
  // so an exponent of "+00" ends as "0".
  if (exponent.starts_with('+') || negative) exponent.remove_prefix(1);
  while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
  return fmt::format("{}e{}{}", std::string_view(text).substr(0, at), negative ? "-" : "", exponent);
}
}  // namespace

// Gives about four significant digits. `e` is the decimal exponent: 12.3456 has e = 1 and 2
// decimals, giving "12.35"; 0.00123456 has e = -3 and 6 decimals, giving "0.001235". From 1000 up
// one decimal stays, so 1234.56 gives "1234.6". Outside e from -4 to 6, `scientific` takes over.
std::string format_number(double x) {
  if (!std::isfinite(x)) return "-";
  // Zero has to leave before log10, which would give minus infinity, a value that cannot be cast
  // to int. Negative zero is caught too and loses its sign.
  if (x == 0) return "0";
  const int e = static_cast<int>(std::floor(std::log10(std::abs(x))));
  if (e < -4 || e > 6) return scientific(x, 3);
  const int decimals = e < 3 ? 3 - e : 1;
  return fmt::format("{:.{}f}", x, decimals);
}

namespace {

std::string number_or_dash(const std::optional<double>& x) { return x ? format_number(*x) : "-"; }

// The value is already in percent and is not multiplied: 12.3456 gives "12.35%".
std::string percent_or_dash(const std::optional<double>& x) {
  if (!x || !std::isfinite(*x)) return "-";
  return fmt::format("{:.2f}%", *x);
}

std::string p_text(const std::optional<double>& p) {
  if (!p) return "-";
  // Small p-values keep three digits in scientific form: 0.00003 gives "3.00e-5". Values that are
  // not finite go on to format_number, which writes a dash.
  if (std::isfinite(*p) && *p < 0.0001) return scientific(*p, 2);
  return format_number(*p);
}

std::string df_text(double df) {
  const double whole = std::round(df);
  // Absorbs rounding noise in a computed df: 17.9999999999 is written "18", while 12.3456 stays
  // fractional as "12.35".
  if (std::abs(df - whole) < 1e-9) return fmt::format("{}", static_cast<long long>(whole));
  return fmt::format("{:.2f}", df);
}

std::string blanks_for_underscores(std::string text) {
  for (char& c : text) {
    if (c == '_') c = ' ';
  }
  return text;
}

template <class T, class F>
std::string joined(const std::vector<T>& items, std::string_view separator, F&& write) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += write(items[i]);
  }
  return out;
}

}  // namespace

// Appends the sections in a fixed order that the wording relies on, as the test section points to
// a message further down. build_figure_for_model calls this only after report.ok was true, so
// report.error is not read here.
std::string figure_report_text(const FigureRequest& request, const FigureReport& report) {
  // What the page says it drew wins over what was asked for; the request fills in only where the
  // report is silent.
  const std::string chart = report.chart_type.value_or(request.chart_type);
  const std::string center = report.center.value_or(request.center);
  const std::string error_bars = report.error_bars.value_or(request.error_bars);
  const bool frequency = request.measure != "parameter";
  // This flag and the next choose among three layouts: one value per file, one line per sample
  // group with files as n, and otherwise events as n. They steer both the description and the
  // group lines.
  const bool one_value_per_bar = frequency && request.freq_group_by == "files";
  const bool sample_groups = request.freq_group_by == "groups";
  const bool percent = request.measure.starts_with("percent");

  std::string text =
      "Graph Builder is open showing this figure. Nothing in the workspace changed; the user can change any option "
      "there.\n";

  std::string description;
  // Box and violin are tested first because their wording names no centre or error bars, whatever
  // the frequency flags say.
  if (chart == "box") {
    description = "Box plot (median, quartiles, Tukey whiskers)";
  } else if (chart == "violin") {
    description = "Violin plot (median, quartiles, Tukey whiskers)";
  } else if (one_value_per_bar) {
    description = "Bar chart, one bar per file";
  } else {
    std::string_view bars = "SEM";
    if (error_bars == "sd") bars = "SD";
    else if (error_bars == "ci95") bars = "95% CI";
    else if (error_bars == "iqr") bars = "IQR";
    else if (error_bars == "none") bars = "no error bars";
    description = fmt::format("{}, {} ± {}", chart == "scatter" ? "Scatter-dot plot" : "Bar chart", center, bars);
  }
  std::string subject;
  if (frequency) {
    std::string_view what = "event count";
    if (request.measure == "percent_of_total") what = "% of total";
    else if (request.measure == "percent_of_parent") what = "% of parent";
    subject = fmt::format("{} of gate \"{}\"", what, request.gate_name.value_or("?"));
  } else {
    subject = fmt::format("{} per event", request.parameter_label.value_or("the channel"));
  }
  // With a bar chart, mean, SEM, percent_of_parent, gate "CD4+" and freq_group_by "groups", the
  // line reads: Figure: Bar chart, mean ± SEM of % of parent of gate "CD4+", one value per file,
  // grouped by sample group.
  text += fmt::format("Figure: {} of {}", description, subject);
  if (sample_groups) text += ", one value per file, grouped by sample group";
  if (request.title) text += fmt::format("; title \"{}\"", *request.title);
  text += ".\n\n";

  text += "Groups:\n";
  auto centre_value = [&](const std::optional<double>& x) { return percent ? percent_or_dash(x) : number_or_dash(x); };
  for (const auto& group : report.groups) {
    // With one bar per file there is no spread to report: the single value travels in `mean`, and
    // `n` is the number of events in the gate, not of files.
    if (one_value_per_bar) {
      text += fmt::format("- {}: {} ({} events in the gate)\n", group.label, centre_value(group.mean), group.n);
    } else if (sample_groups) {
      text += fmt::format("- {}: n = {} files, mean {}, median {}, SD {}, SEM {}\n", group.label, group.n,
                          centre_value(group.mean), centre_value(group.median), number_or_dash(group.sd),
                          number_or_dash(group.sem));
    } else {
      std::string extra;
      if (error_bars == "iqr") {
        extra = fmt::format(", Q1 {} / Q3 {}", number_or_dash(group.q1), number_or_dash(group.q3));
      } else if (error_bars == "ci95") {
        extra = fmt::format(", 95% CI ± {}", number_or_dash(group.ci95_half_width));
      }
      text += fmt::format("- {}: n = {} events, mean {}, median {}, SD {}, SEM {}{}\n", group.label, group.n,
                          number_or_dash(group.mean), number_or_dash(group.median), number_or_dash(group.sd),
                          number_or_dash(group.sem), extra);
    }
  }

  text += "\n";
  // A missing test is worded in two ways. One value per bar leaves nothing to compare; otherwise
  // the text says the test could not be run and points to the warnings line near the end.
  if (!report.test) {
    text += one_value_per_bar ? "No test: each bar is one file's single value.\n"
                              : "No test result: Graph Builder could not run the test (see its message below).\n";
  } else {
    const ReportTest& test = *report.test;
    std::string method = test.method ? fmt::format(" ({})", blanks_for_underscores(*test.method)) : std::string();
    std::string df;
    // df2 counts only beside df: 2 and 27 give ", df = 2, 27", while 18 alone gives ", df = 18".
    if (test.df) {
      df = test.df2 ? fmt::format(", df = {}, {}", df_text(*test.df), df_text(*test.df2))
                    : fmt::format(", df = {}", df_text(*test.df));
    }
    // Avoids "p = <0.0001": a formatted value that begins with "<" brings its own relation, while
    // "0.031" becomes "= 0.031".
    const std::string on_figure = test.p_formatted.starts_with('<') ? test.p_formatted
                                                                    : fmt::format("= {}", test.p_formatted);
    text += fmt::format("Test: {}{}: statistic = {}{}, p = {} (on the figure: p {}, {}).\n", test.name, method,
                        number_or_dash(test.statistic), df, p_text(test.p_value), on_figure, test.significance);
    // The exact name "Paired t-test" selects "mean"; any other test that carries a difference is
    // described by a median, so renaming that test in the report changes this line.
    if (test.difference) {
      text += fmt::format("Paired difference, {} of first minus second: {}\n",
                          test.name == "Paired t-test" ? "mean" : "median", format_number(*test.difference));
    }
    if (request.test == "t-test" && report.groups.size() == 2) {
      text += "(Welch's t-test does not assume equal variances.)\n";
    }
  }

  if (!report.normality.empty()) {
    text += fmt::format("Shapiro-Wilk normality (shown with parametric tests): {}.\n",
                        joined(report.normality, "; ", [](const ReportNormality& entry) {
                          // A refusal replaces W and p, so a group that was not tested shows its
                          // reason instead of dashes.
                          if (entry.refusal) {
                            return fmt::format("{}: not run ({})", entry.label, blanks_for_underscores(*entry.refusal));
                          }
                          return fmt::format("{}: W = {}, p = {}", entry.label, number_or_dash(entry.w),
                                             p_text(entry.p_value));
                        }));
  }

  if (report.post_hoc) {
    text += fmt::format("Post-hoc: {}:\n", report.post_hoc->method_name);
    for (const auto& comparison : report.post_hoc->comparisons) {
      text += fmt::format("- {} vs {}: adjusted p = {} (on the figure: {}, {})\n", comparison.a, comparison.b,
                          p_text(comparison.p_adjusted), comparison.p_formatted, comparison.significance);
    }
  }

  // The bracket line depends on the test: without one nothing is written, not even "none".
  if (report.test) {
    if (report.brackets.empty()) {
      text += "Brackets drawn: none.\n";
    } else {
      text += fmt::format("Brackets drawn: {}.\n", joined(report.brackets, "; ", [](const ReportBracket& bracket) {
                            return fmt::format("{} vs {} \"{}\"", bracket.a, bracket.b, bracket.label);
                          }));
    }
  }

  text += fmt::format("Show n: {}.\n", request.show_n ? "on" : "off");
  if (!report.warnings.empty()) {
    text += fmt::format("Graph Builder says: {}\n",
                        joined(report.warnings, " ", [](const std::string& warning) { return warning; }));
  }
  // These notes come from the request, not from Graph Builder, and each gets its own line.
  for (const auto& note : request.notes) text += fmt::format("Note: {}\n", note);
  text +=
      "\nTell the user which test this is and why it fits the data, and quote these numbers as they are; do not "
      "compute or estimate any other statistic. To save the figure as a file, export_figure (the user picks where).";
  return text;
}

}  // namespace morvantix::ai::figures
