// The build_figure request: what is plotted for which groups, then how it is drawn and which
// statistics Graph Builder runs. The first refusal is the whole answer; notes never refuse.

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "app/ai/figures/figures.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::figures {

namespace {

// This cap is tested against the finished label list in read_figure_request, so it covers gates,
// files and sample groups alike: 24 groups pass and 25 are refused.
constexpr std::size_t kMaxGroups = 24;
// Counted in code points by cut_title, so a kept title may be longer than 120 bytes.
constexpr std::size_t kMaxTitleCharacters = 120;

// Decides which arguments are needed. Gates puts several gates on one file, Files puts at most one
// gate on each of several files, and SampleGroups compares one gate's frequency between groups of
// files and is refused for an expression figure.
enum class CompareBy { Gates, Files, SampleGroups };

// Neither member owns its text. The tables are written inside the call that uses them, which keeps
// them alive for the whole lookup; an entry must not be stored beyond that call.
struct WordEntry {
  std::string_view canonical;
  std::initializer_list<std::string_view> accepted;
};

// The comparison is exact and the first entry that accepts the word wins, so aliases have to be
// written in the form option_word returns. The result is a copy and outlives the table. With
// read_center's table, "average" gives "mean".
std::optional<std::string> lookup_word(std::string_view word, std::initializer_list<WordEntry> table) {
  for (const auto& entry : table) {
    if (std::ranges::find(entry.accepted, word) != entry.accepted.end()) return std::string(entry.canonical);
  }
  return std::nullopt;
}

std::string not_one_of(std::string_view key, std::string_view as_read, std::string_view accepted) {
  return fmt::format("{} \"{}\" is not one of {}", key, as_read, accepted);
}

// There are three outcomes that callers must keep apart: an error for an unknown word, an empty
// optional when the argument is not given, and a canonical word. The empty case lets read_options
// choose a default that depends on other options.
WordOption read_word_option(const Json& arguments, std::string_view key, std::string_view accepted_list,
                            std::initializer_list<WordEntry> table) {
  const auto text = arg_as_text(arguments, key);
  if (!text) return std::nullopt;
  if (auto canonical = lookup_word(option_word(*text), table)) return canonical;
  // The message quotes the caller's own text, not the folded word that was looked up, so it can be
  // recognised in the request.
  return std::unexpected(not_one_of(key, *text, accepted_list));
}

// "percent_of_parent" -> "percent of parent"
std::string spaced(std::string_view word) {
  std::string out(word);
  std::ranges::replace(out, '_', ' ');
  return out;
}

// Canonical names contain hyphens while the messages list options with underscores. "holm-sidak"
// becomes "holm_sidak", a spelling parse_post_hoc accepts when it is sent back.
std::string underscored(std::string_view word) {
  std::string out(word);
  std::ranges::replace(out, '-', '_');
  return out;
}

bool contains(std::initializer_list<std::string_view> words, std::string_view word) {
  return std::ranges::find(words, word) != words.end();
}

}  // namespace

// ---- word options ----

WordOption read_chart_type(const Json& arguments) {
  return read_word_option(arguments, "chart_type", "bar, box, violin, scatter",
                          {{"bar", {"bar", "bars", "column", "bar_chart"}},
                           {"box", {"box", "boxplot", "box_plot", "box_and_whisker"}},
                           {"violin", {"violin", "violin_plot"}},
                           {"scatter", {"scatter", "dot", "dots", "strip", "dot_plot", "scatter_dot"}}});
}

WordOption read_center(const Json& arguments) {
  return read_word_option(arguments, "center", "mean, median", {{"mean", {"mean", "average"}}, {"median", {"median"}}});
}

// "none" is a real value here and differs from leaving the option out: it suppresses the default
// error bars, while an unset option receives them.
WordOption read_error_bars(const Json& arguments) {
  return read_word_option(arguments, "error_bars", "sem, sd, ci95, iqr, none",
                          {{"sem", {"se", "sem", "standard_error"}},
                           {"sd", {"sd", "std", "stdev", "std_dev", "standard_deviation"}},
                           {"ci95", {"ci", "ci95", "95ci", "ci_95", "95%_ci", "confidence_interval"}},
                           {"iqr", {"iqr", "interquartile_range"}},
                           {"none", {"no", "off", "none"}}});
}

// "none" is an alias of "chosen". With no bracket_pairs given, that leaves an empty list of chosen
// pairs, whereas an omitted option would become "significant".
WordOption read_brackets(const Json& arguments) {
  return read_word_option(arguments, "brackets", "significant, all, chosen",
                          {{"significant", {"sig", "significant", "significant_only"}},
                           {"all", {"all", "every", "all_pairs"}},
                           {"chosen", {"chosen", "choose", "custom", "selected", "pairs", "none"}}});
}

WordOption read_label_style(const Json& arguments) {
  return read_word_option(arguments, "label_style", "stars_p, stars, p",
                          {{"p", {"p", "p_value", "p_values", "exact_p"}},
                           {"stars", {"stars", "asterisks"}},
                           {"stars-p", {"both", "stars_p", "stars_and_p", "stars_p_value"}}});
}

// An empty result means the word is unknown, not that the option is missing; read_options checks
// for a missing test beforehand. The two Wilcoxon names need care: "wilcoxon" alone is the paired
// signed-rank test, while "wilcoxon_rank_sum" is mann-whitney. "none" is returned as a word
// because whether it is allowed depends on the figure.
std::optional<std::string> parse_test(std::string_view text) {
  return lookup_word(
      option_word(text),
      {{"t-test",
        {"t", "ttest", "welch", "t_test", "welch_t", "student_t", "unpaired_t", "welch_t_test", "welchs_t_test"}},
       {"mann-whitney", {"mwu", "mannwhitney", "mann_whitney", "mann_whitney_u", "wilcoxon_rank_sum"}},
       {"anova", {"anova", "oneway_anova", "one_way_anova"}},
       {"kruskal-wallis", {"kw", "kruskal", "kruskalwallis", "kruskal_wallis"}},
       {"paired-t", {"paired", "paired_t", "paired_t_test"}},
       {"wilcoxon", {"wilcoxon", "signed_rank", "wilcoxon_signed_rank"}},
       {"none", {"no", "none"}}});
}

// A bare "bonferroni" fits both families, so the test decides: after anova it becomes
// "welch-bonferroni", after kruskal-wallis "dunn-bonferroni". Other words map to one fixed name
// whatever the test, and read_options then refuses a name from the wrong family.
std::optional<std::string> parse_post_hoc(std::string_view text, bool parametric_test) {
  const std::string word = option_word(text);
  if (word == "bonferroni") return std::string(parametric_test ? "welch-bonferroni" : "dunn-bonferroni");
  return lookup_word(word, {{"tukey", {"tukey", "tukeys", "tukey_hsd", "tukey_kramer"}},
                            {"dunnett", {"dunnett", "dunnetts", "dunnett_s"}},
                            {"holm-sidak", {"sidak", "holm_sidak", "holm_sídák", "holm_šídák"}},
                            {"fdr-bh", {"bh", "fdr", "fdr_bh", "benjamini_hochberg"}},
                            {"welch-bonferroni", {"welch_bonferroni", "t_test_bonferroni"}},
                            {"dunn-bonferroni", {"dunn", "dunns", "dunn_s", "dunns_test", "dunn_bonferroni"}},
                            {"dunn-holm", {"dunn_holm"}},
                            {"dunn-control", {"dunn_control", "dunn_vs_control", "dunns_vs_control"}},
                            {"mann-whitney-bonferroni", {"mann_whitney_bonferroni"}}});
}

bool is_parametric_test(std::string_view test) { return test == "anova" || test == "t-test" || test == "paired-t"; }

namespace {
// Must stay in step with the canonical names in parse_post_hoc. A name missing from this list
// counts as a rank test's, so a new parametric post hoc added only there would be refused after
// anova and accepted after kruskal-wallis.
bool is_parametric_post_hoc(std::string_view post_hoc) {
  return contains({"tukey", "dunnett", "holm-sidak", "fdr-bh", "welch-bonferroni"}, post_hoc);
}
}  // namespace

// Both callers have already ruled out figures with one value per bar, so at least two groups exist
// here and the "{} groups" text is used from three upwards.
std::string test_required_message(std::size_t group_count) {
  if (group_count == 2) {
    return "test is required: for 2 groups t_test (Welch) or mann_whitney (rank-based); paired_t / wilcoxon for paired "
           "sample groups";
  }
  return fmt::format("test is required: for {} groups anova or kruskal_wallis (rank-based), with a post_hoc",
                     group_count);
}

// Checks the shape of the list but not whether the labels exist, which is match_group_label's
// task. A missing or null value gives an empty list, and the first malformed entry refuses the
// whole list.
std::expected<std::vector<LabelPair>, std::string> read_bracket_pairs(const Json* value) {
  std::vector<LabelPair> pairs;
  if (!value || value->is_null()) return pairs;
  if (!value->is_array()) {
    return std::unexpected(fmt::format("bracket_pairs must be a list of label pairs, got {}", value->dump()));
  }
  for (const auto& entry : *value) {
    // An array must hold exactly two strings. ["A", "B", "C"] or ["A", 1] fails this test, is not
    // a string either, and so reaches the refusal at the end of the loop.
    if (entry.is_array() && entry.size() == 2 && entry[0].is_string() && entry[1].is_string()) {
      pairs.emplace_back(std::string(unicode::trim(entry[0].get_ref<const std::string&>())),
                         std::string(unicode::trim(entry[1].get_ref<const std::string&>())));
      continue;
    }
    if (entry.is_string()) {
      const std::string& text = entry.get_ref<const std::string&>();
      std::optional<std::size_t> at;
      // Writing the bound as i + 4 <= size keeps the unsigned arithmetic from wrapping on texts
      // shorter than four bytes. The search stops at the first separator, so "A vs B vs C" pairs
      // "A" with "B vs C".
      for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
        if (equal_ignoring_ascii_case(std::string_view(text).substr(i, 4), " vs ")) {
          at = i;
          break;
        }
      }
      if (at) {
        std::string_view right = unicode::trim(std::string_view(text).substr(*at + 4));
        while (right.starts_with('.')) right.remove_prefix(1);
        pairs.emplace_back(std::string(unicode::trim(std::string_view(text).substr(0, *at))),
                           std::string(unicode::trim(right)));
        continue;
      }
    }
    return std::unexpected(
        fmt::format("bracket_pairs entries are two group labels, e.g. [\"A\", \"B\"]; got {}", entry.dump()));
  }
  return pairs;
}

namespace {
// Returns the figure's own spelling, not the caller's, so that a stored control or bracket label
// is identical to a group label. If two labels differ only in ASCII case, the first one is
// returned.
std::optional<std::string> find_label(std::span<const std::string> labels, std::string_view text) {
  for (const auto& label : labels) {
    if (equal_ignoring_ascii_case(label, text)) return label;
  }
  return std::nullopt;
}
}  // namespace

std::expected<std::string, std::string> match_group_label(std::span<const std::string> labels, std::string_view text) {
  if (auto label = find_label(labels, text)) return *label;
  return std::unexpected(fmt::format("bracket_pairs names \"{}\", which is not a group of this figure: {}", text,
                                     quoted_label_list(labels)));
}

// An empty optional means the flag was not given, which differs from false: read_options turns an
// unset show_n into true, but "off" stays false. Numbers are refused, so 0 and 1 do not work as
// flags.
std::expected<std::optional<bool>, std::string> read_flag_arg(const Json& arguments, std::string_view key) {
  if (!arguments.is_object()) return std::nullopt;
  const auto it = arguments.find(key);
  if (it == arguments.end() || it->is_null()) return std::nullopt;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_string()) {
    const std::string& text = it->get_ref<const std::string&>();
    const std::string word = option_word(text);
    if (word == "on" || word == "yes" || word == "true") return true;
    if (word == "no" || word == "off" || word == "false") return false;
    return std::unexpected(fmt::format("{} must be true or false, got \"{}\"", key, text));
  }
  return std::unexpected(fmt::format("{} must be true or false, got {}", key, it->dump()));
}

// pos is moved forward by whole code points, so the cut cannot fall inside a multi-byte character.
// A text with 120 code points or fewer is returned unchanged.
std::string cut_title(std::string_view text) {
  std::size_t pos = 0;
  for (std::size_t count = 0; count < kMaxTitleCharacters && pos < text.size(); ++count) {
    unicode::next_code_point(text, pos);
  }
  return std::string(text.substr(0, pos));
}

// ---- the request ----

namespace {

// Facts that read_figure_request has settled before the options are read. labels is a view of the
// caller's vector, which must stay alive and unchanged during the call.
struct OptionInputs {
  std::span<const std::string> labels;
  bool frequency = false;
  CompareBy compare_by = CompareBy::Gates;
  std::string measure_words;  // "percent of parent"
  // Set when the caller named no gates and all of them became groups. It affects only the wording
  // of a refusal.
  bool every_gate = false;
};

// Fills the request step by step, so after an error it is partly written and must be discarded, as
// the caller does. The order matters: the default error bars depend on the chart type, and the
// post hoc depends on the test chosen before it.
std::expected<void, std::string> read_options(const Json& args, const OptionInputs& in, FigureRequest& request) {
  const std::size_t n = in.labels.size();
  // True for a frequency compared by gates or by files, where each bar is a single number with no
  // spread to show or test. Percent of parent by files gives true; the same measure by
  // sample_groups gives false, as does expression, which has a value per event.
  const bool one_value_per_bar = in.frequency && in.compare_by != CompareBy::SampleGroups;
  auto note = [&](std::string text) { request.notes.push_back(std::move(text)); };

  // 1. chart type
  auto chart = read_chart_type(args);
  if (!chart) return std::unexpected(chart.error());
  if (*chart) {
    if (one_value_per_bar && **chart != "bar") {
      return std::unexpected(fmt::format(
          "a {} per file is one value per bar, drawn as a bar chart only; use chart_type bar (or compare_by "
          "sample_groups for replicate files as bar or scatter)",
          in.measure_words));
    }
    // Violin and box stop here for sample groups. For the other frequency figures the check above
    // has already limited the chart to bar.
    if (in.compare_by == CompareBy::SampleGroups && **chart != "bar" && **chart != "scatter") {
      return std::unexpected(
          std::string("with sample_groups Graph Builder draws bar or scatter (scatter-dot) charts only"));
    }
  }
  request.chart_type = chart->value_or("bar");

  // 2-4. center and error bars
  auto center = read_center(args);
  if (!center) return std::unexpected(center.error());
  auto error_bars = read_error_bars(args);
  if (!error_bars) return std::unexpected(error_bars.error());
  // center and error_bars were parsed before this branch, so a misspelt word is refused even on a
  // chart that does not use it. Here the values are fixed, and a note is added only if error bars
  // other than none were asked for.
  if (one_value_per_bar) {
    request.center = "mean";
    request.error_bars = "none";
    if (*error_bars && **error_bars != "none") {
      note(
          "No error bars: each bar is one file's single value (error bars need replicate files: compare_by "
          "sample_groups).");
    }
  } else if (request.chart_type == "box" || request.chart_type == "violin") {
    // These are fixed fillers, since this kind of plot shows its own summary whatever they say. A
    // caller who set either option is told so instead of being refused.
    request.center = "mean";
    request.error_bars = "sem";
    if (*center || *error_bars) {
      note(
          fmt::format("center and error_bars do not apply to a {} plot, which shows the median, quartiles and Tukey "
                      "whiskers (and the mean as a diamond).",
                      request.chart_type));
    }
  } else {
    // Defaults are filled in before the combinations are checked, so the checks also cover options
    // left out. error_bars iqr without a center becomes mean with iqr and is refused, while center
    // median alone on a bar chart becomes median with sem and passes.
    request.center = center->value_or("mean");
    request.error_bars = error_bars->value_or(request.chart_type == "scatter" ? "sd" : "sem");
    if (request.center == "median" && request.error_bars == "ci95") {
      return std::unexpected(std::string(
          "ci95 is the confidence interval of the MEAN: use center mean, or error_bars iqr (or sd / sem) with the median"));
    }
    if (request.center == "mean" && request.error_bars == "iqr") {
      return std::unexpected(
          std::string("iqr goes with the median: use center median, or error_bars sd / sem / ci95 with the mean"));
    }
    // The defaults are sd and sem, so "none" can only be an explicit request at this point.
    if (request.error_bars == "none" && in.compare_by == CompareBy::SampleGroups) {
      return std::unexpected(std::string(
          "with sample_groups each bar is the mean of replicate files and always has error bars: choose sem, sd, ci95 "
          "(mean) or iqr (median)"));
    }
  }

  // 5. test
  const auto test_text = arg_as_text(args, "test");
  // Leaving the test out is accepted only where no test could run. Elsewhere it is refused rather
  // than defaulted, and the message suggests tests that suit the number of groups.
  if (!test_text) {
    if (!one_value_per_bar) return std::unexpected(test_required_message(n));
    request.test.reset();
  } else {
    const auto test = parse_test(*test_text);
    if (!test) {
      return std::unexpected(fmt::format(
          "test \"{}\" is not one of t_test, mann_whitney, anova, kruskal_wallis, paired_t, wilcoxon", *test_text));
    }
    if (one_value_per_bar) {
      // An explicit "none" is accepted here and has the same effect as leaving test out; a real
      // test is refused because a single value has no replicates.
      if (*test != "none") {
        return std::unexpected(fmt::format(
            "no statistical test with one value per bar ({} per file): a test needs replicates. Omit test, or put the "
            "replicate files in sample groups and use compare_by sample_groups",
            in.measure_words));
      }
      request.test.reset();
    } else {
      // With replicates, "none" gets the same answer as a missing test, so past this branch a
      // request with replicates has a real test.
      if (*test == "none") return std::unexpected(test_required_message(n));
      if ((*test == "t-test" || *test == "mann-whitney") && n != 2) {
        const bool t = *test == "t-test";
        std::string hint;
        // With three or more groups the cause may be that all gates were added automatically, so
        // the message shows how to name two. The n >= 2 part protects labels[1], because n can
        // differ from 2 in either direction as far as this test knows.
        if (in.every_gate && n >= 2) {
          hint = fmt::format(
              " (gates was not given, so every gate is a group); to compare two, name them, e.g. \"gates\": "
              "[\"{}\", \"{}\"], or",
              in.labels[0], in.labels[1]);
        }
        return std::unexpected(
            fmt::format("{} compares exactly 2 groups and this figure has {}{}: use {} with a "
                        "post_hoc for the pairs",
                        t ? "t_test" : "mann_whitney", n, hint,
                        t ? "anova (post_hoc tukey by default)" : "kruskal_wallis (post_hoc dunn by default)"));
      }
      if (*test == "paired-t" || *test == "wilcoxon") {
        // The comparison mode is checked before the count, so a paired test on gates or files is
        // told to use sample groups rather than to change the number of groups.
        if (in.compare_by != CompareBy::SampleGroups) {
          return std::unexpected(std::string(
              "a paired test pairs files by their position in two sample groups: use compare_by sample_groups (or "
              "t_test / mann_whitney for independent groups)"));
        }
        if (n != 2) {
          return std::unexpected(
              fmt::format("a paired test compares exactly 2 sample groups; there are {} with files", n));
        }
      }
      request.test = *test;
    }
  }

  // 6. post hoc and control
  std::optional<std::string> post_hoc_text = arg_as_text(args, "post_hoc");
  // "none" counts as not given. A three-group anova with post_hoc none therefore still gets tukey,
  // and the default note below reports it.
  if (post_hoc_text && option_word(*post_hoc_text) == "none") post_hoc_text.reset();
  const auto control_text = arg_as_text(args, "control");
  request.post_hoc.reset();
  request.control.reset();
  // In this branch and the next the post_hoc word is not parsed, so even an unknown word only
  // earns a note. A control argument is passed over there without one.
  if (!request.test) {
    // The n <= 2 case also covers anova or kruskal-wallis on two groups: the test is kept, but it
    // has no further pairs to follow up.
    if (post_hoc_text) note("post_hoc was ignored: this figure runs no test.");
  } else if (*request.test == "paired-t" || *request.test == "wilcoxon" || n <= 2) {
    if (post_hoc_text) {
      note(*request.test == "paired-t" || *request.test == "wilcoxon"
               ? "post_hoc was ignored: a paired test compares two groups."
               : "post_hoc was ignored: post-hoc tests follow a test of 3 or more groups.");
    }
  } else {
    // Only anova or kruskal-wallis gets this far, because t-test and mann-whitney need exactly two
    // groups and the paired tests were handled above. The flag thus chooses between those two.
    const bool parametric = is_parametric_test(*request.test);
    if (!post_hoc_text) {
      request.post_hoc = parametric ? "tukey" : "dunn-bonferroni";
      note(fmt::format("post_hoc defaulted to {} (Graph Builder's default after {}).",
                       parametric ? "Tukey's HSD" : "Dunn's test (Bonferroni)",
                       parametric ? "ANOVA" : "Kruskal-Wallis"));
    } else {
      const auto post_hoc = parse_post_hoc(*post_hoc_text, parametric);
      if (!post_hoc) {
        return std::unexpected(fmt::format(
            "post_hoc \"{}\" is not one of tukey, dunnett, holm_sidak, fdr_bh, welch_bonferroni (after anova), dunn, "
            "dunn_control, dunn_holm, mann_whitney_bonferroni (after kruskal_wallis)",
            *post_hoc_text));
      }
      // This check and the next keep the post hoc in the same family as its test. After anova,
      // "dunn" is refused here, while a bare "bonferroni" cannot fail because it was resolved for
      // the test already.
      if (parametric && !is_parametric_post_hoc(*post_hoc)) {
        return std::unexpected(fmt::format(
            "post_hoc {} is a rank test's and does not follow anova: use tukey, dunnett, holm_sidak, fdr_bh or "
            "welch_bonferroni (or test kruskal_wallis)",
            underscored(*post_hoc)));
      }
      if (!parametric && is_parametric_post_hoc(*post_hoc)) {
        return std::unexpected(
            fmt::format("post_hoc {} follows anova, not kruskal_wallis: use dunn, dunn_control, dunn_holm or "
                        "mann_whitney_bonferroni (or test anova)",
                        underscored(*post_hoc)));
      }
      request.post_hoc = *post_hoc;
    }
    if (*request.post_hoc == "dunnett" || *request.post_hoc == "dunn-control") {
      if (!control_text) {
        // Without a named control the first group serves, so the order of the groups matters.
        // front() is valid because this branch has at least three groups.
        request.control = in.labels.front();
      } else if (auto label = find_label(in.labels, *control_text)) {
        request.control = *label;
      } else {
        return std::unexpected(fmt::format("control \"{}\" is not a group of this figure: {}", *control_text,
                                           quoted_label_list(in.labels)));
      }
    } else if (control_text) {
      note("control was ignored: only dunnett and dunn_control compare against a control.");
    }
  }

  // 7-8. brackets
  const Json* pairs_value = args.is_object() && args.contains("bracket_pairs") ? &args.at("bracket_pairs") : nullptr;
  // The shape of the pairs is checked even when brackets will not use them, so a malformed list is
  // refused under "all" and "significant" too.
  auto pairs = read_bracket_pairs(pairs_value);
  if (!pairs) return std::unexpected(pairs.error());
  auto brackets = read_brackets(args);
  if (!brackets) return std::unexpected(brackets.error());
  // Giving pairs implies "chosen", so a caller need not set both options. An explicit brackets
  // value still wins, and "all" with pairs leads to the note that the pairs were ignored.
  request.brackets = brackets->value_or(pairs->empty() ? "significant" : "chosen");
  request.bracket_pairs.clear();
  if (request.brackets == "chosen") {
    for (const auto& [first, second] : *pairs) {
      // Labels are matched only under "chosen"; in the other modes an unknown label in a pair does
      // not refuse the figure.
      auto a = match_group_label(in.labels, first);
      if (!a) return std::unexpected(a.error());
      auto b = match_group_label(in.labels, second);
      if (!b) return std::unexpected(b.error());
      // Compares the matched labels, not the words as typed. For a group "CD4", the pair "cd4" and
      // "CD4" resolves to the same label twice and is refused.
      if (*a == *b)
        return std::unexpected(fmt::format("a bracket joins two different groups, not \"{}\" with itself", *a));
      request.bracket_pairs.emplace_back(std::move(*a), std::move(*b));
    }
  } else if (!pairs->empty()) {
    note(fmt::format("bracket_pairs was ignored: brackets is {}.", request.brackets));
  }
  // The bracket settings stay in the request although nothing will be drawn from them; the note
  // goes only to a caller who asked for brackets in some way.
  if (!request.test && (brackets->has_value() || !pairs->empty())) note("No brackets: this figure runs no test.");

  // 9-11. labels, counts, points, title
  auto label_style = read_label_style(args);
  if (!label_style) return std::unexpected(label_style.error());
  request.label_style = label_style->value_or("stars-p");
  auto show_n = read_flag_arg(args, "show_n");
  if (!show_n) return std::unexpected(show_n.error());
  request.show_n = show_n->value_or(true);
  auto show_points = read_flag_arg(args, "show_points");
  if (!show_points) return std::unexpected(show_points.error());
  request.show_points = show_points->value_or(false);
  if (auto title = arg_as_text(args, "title")) request.title = cut_title(*title);
  return {};
}

}  // namespace

// Works from the broad choices to the details, because measure and compare_by decide which later
// arguments are required, ignored or refused. Groups and their labels must be complete before
// read_options runs, since it validates the test, control and bracket pairs against them.
std::expected<FigureRequest, std::string> read_figure_request(const Json& args, const WorkspaceContext& workspace,
                                                              Channels channels) {
  using std::unexpected;
  FigureRequest request;

  // 1. measure
  const auto measure_text = arg_as_text(args, "measure");
  if (!measure_text) {
    return unexpected(std::string(
        "measure is required: expression (a channel's values per event), percent_of_parent, percent_of_total or count"));
  }
  // The caller's word "expression" is stored as "parameter", the value that the frequency test
  // below compares with. "percent" and "frequency" on their own mean percent of parent.
  const auto measure = lookup_word(
      option_word(*measure_text),
      {{"parameter", {"expression", "parameter", "value", "values", "intensity", "mfi"}},
       {"percent_of_parent",
        {"percent_of_parent", "percent_parent", "pct_of_parent", "%_of_parent", "percent", "parent", "frequency"}},
       {"percent_of_total", {"percent_of_total", "percent_total", "pct_of_total", "%_of_total"}},
       {"count", {"count", "counts", "events", "event_count"}}});
  if (!measure) {
    return unexpected(not_one_of("measure", *measure_text, "expression, percent_of_parent, percent_of_total, count"));
  }
  request.measure = *measure;
  // count belongs to this side as well: like the percentages it yields one number per gate and
  // file and needs no channel.
  const bool frequency = request.measure != "parameter";
  const std::string measure_words = spaced(request.measure);

  // 2. comparison mode
  const auto compare_text = arg_as_text(args, "compare_by");
  if (!compare_text) {
    return unexpected(std::string(
        "compare_by is required: gates (several gates on one file), files (one gate on each file) or sample_groups"));
  }
  const std::string compare_word = option_word(*compare_text);
  CompareBy compare_by;
  if (contains({"gate", "gates", "populations"}, compare_word)) {
    compare_by = CompareBy::Gates;
  } else if (contains({"file", "files", "samples"}, compare_word)) {
    compare_by = CompareBy::Files;
  } else if (contains({"groups", "conditions", "sample_group", "sample_groups"}, compare_word)) {
    compare_by = CompareBy::SampleGroups;
  } else {
    return unexpected(not_one_of("compare_by", *compare_text, "gates, files, sample_groups"));
  }

  // 3. channel
  if (!frequency) {
    // Only an expression figure needs a channel. For a frequency it is ignored with a note, as the
    // last branch shows, because its presence does not change the figure.
    const auto parameter = arg_as_text(args, "parameter");
    if (!parameter) {
      return unexpected(
          fmt::format("parameter is required with measure expression: the channel or marker to plot. "
                      "Parameters: {}",
                      channel_list_text(channels)));
    }
    auto index = find_channel(*parameter, channels);
    if (!index) return unexpected(index.error());
    request.parameter_index = *index;
    request.parameter_label = channel_display_text(channels[*index]);
  } else if (arg_as_text(args, "parameter")) {
    request.notes.push_back(
        fmt::format("parameter was ignored: {} is a gate's frequency, not a channel's values.", measure_words));
  }

  // 4. open files
  std::vector<OpenFileEntry> open_files;
  // If the list is missing or empty, the active file stands in as a list of one. Its name is the
  // part after the last slash, so "/data/a.fcs" becomes "a.fcs"; a path ending in a slash would
  // leave an empty name and keeps the full path instead.
  if (workspace.open_files && !workspace.open_files->empty()) {
    open_files = *workspace.open_files;
  } else if (workspace.active_file_path) {
    const std::string& path = *workspace.active_file_path;
    const auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty()) name = path;
    open_files.push_back({std::move(name), path});
  }

  // 5-6. named gates and files
  const std::span<const GateContextEntry> gates = workspace.gates;
  auto gate_list = read_name_list(args, "gates");
  if (!gate_list) return unexpected(gate_list.error());
  // The predicate lets expand_names ask whether a string resolves to a gate. The matching call for
  // files relies on open_files, so that list has to be built first.
  const auto gate_names = expand_names(*gate_list,
                                       [&](std::string_view name) { return find_gate(name, gates).has_value(); });
  auto file_list = read_name_list(args, "files");
  if (!file_list) return unexpected(file_list.error());
  const auto file_names = expand_names(
      *file_list, [&](std::string_view name) { return find_open_file(name, open_files).has_value(); });

  // 7. groups
  std::vector<std::string> labels;
  bool every_gate = false;
  switch (compare_by) {
    case CompareBy::Files: {
      request.freq_group_by = "files";
      // Stays null when an expression figure names no gate; each group then carries no gate id. A
      // frequency cannot do without one and is refused below.
      const GateContextEntry* gate = nullptr;
      if (gate_names.size() == 1) {
        auto found = find_gate(gate_names.front(), gates);
        if (!found) return unexpected(found.error());
        gate = *found;
      } else if (gate_names.size() > 1) {
        return unexpected(std::string(
            "compare_by files plots ONE gate on each file; to compare several gates on one file use compare_by gates"));
      } else if (frequency) {
        return unexpected(
            fmt::format("{} needs a gate: name the one gate to plot, {}", measure_words, gate_example_text(gates)));
      }
      std::vector<OpenFileEntry> files;
      // One wildcard word is enough to take all open files, whatever else is listed. With "a.fcs"
      // and "all", the name "a.fcs" is not even looked up.
      const bool all = file_names.empty() || std::ranges::any_of(file_names, [](const std::string& name) {
                         const std::string word = option_word(name);
                         return word == "*" || word == "all" || word == "all_files";
                       });
      if (all) {
        files = open_files;
      } else {
        for (const auto& name : file_names) {
          auto found = find_open_file(name, open_files);
          if (!found) return unexpected(found.error());
          files.push_back(std::move(*found));
        }
      }
      for (const auto& file : files) {
        request.groups.push_back(
            {file_label(file.name), file.path, gate ? std::optional<std::string>(gate->id) : std::nullopt});
      }
      break;
    }
    case CompareBy::Gates: {
      request.freq_group_by = "files";
      std::vector<std::string> names = gate_names;
      // No names means all gates, which needs at least one gate to exist. The note reads gates[1]
      // only if there is a second gate and otherwise repeats the first.
      if (names.empty()) {
        if (gates.empty()) return unexpected(std::string("there are no gates to compare; gate the populations first"));
        for (const auto& gate : gates) names.push_back(gate.name);
        every_gate = true;
        request.notes.push_back(fmt::format(
            "gates was not given, so every gate is a group ({}), as \"+ Gates\" adds them. To compare fewer, name "
            "them, e.g. \"gates\": [\"{}\", \"{}\"].",
            gates.size(), gates.front().name, gates.size() > 1 ? gates[1].name : gates.front().name));
      }
      std::string file_path;
      // Exactly one named file must be among the open files; with none named the active file is
      // used. More than one is refused, since in this mode the gates vary and the file does not.
      if (file_names.size() == 1) {
        auto found = find_open_file(file_names.front(), open_files);
        if (!found) return unexpected(found.error());
        file_path = found->path;
      } else if (file_names.size() > 1) {
        return unexpected(std::string(
            "compare_by gates draws several gates on ONE file; to compare one gate across files use compare_by files"));
      } else if (workspace.active_file_path) {
        file_path = *workspace.active_file_path;
      } else {
        return unexpected(std::string("no FCS file is open"));
      }
      for (const auto& name : names) {
        auto found = find_gate(name, gates);
        if (!found) return unexpected(found.error());
        // The label is the gate's own name, not the spelling in the request, and it is what
        // control and bracket_pairs are later matched against.
        request.groups.push_back({(*found)->name, file_path, (*found)->id});
      }
      break;
    }
    case CompareBy::SampleGroups: {
      request.freq_group_by = "groups";
      if (!frequency) {
        return unexpected(std::string(
            "compare_by sample_groups compares one value per file (a gate's frequency): use measure percent_of_parent, "
            "percent_of_total or count; for a channel's values compare gates or files"));
      }
      if (gate_names.empty()) {
        return unexpected(fmt::format("compare_by sample_groups needs the one gate whose frequency is compared, {}",
                                      gate_example_text(gates)));
      }
      if (gate_names.size() > 1) {
        return unexpected(std::string("compare_by sample_groups compares ONE gate's frequency; name exactly one gate"));
      }
      auto found = find_gate(gate_names.front(), gates);
      if (!found) return unexpected(found.error());
      // In this mode request.groups stays empty: the gate is carried by this id, and the group
      // names go into labels.
      request.condition_gate_id = (*found)->id;
      if (!file_names.empty()) {
        request.notes.push_back("files was ignored: with sample_groups every file of each sample group is used.");
      }
      if (workspace.sample_groups) {
        for (const auto& group : *workspace.sample_groups) {
          // Sample groups without files are left out, so the group count reflects usable groups
          // only. Of three groups with one empty, two remain, and a two-group test is accepted.
          if (!group.file_paths.empty()) labels.push_back(group.name);
        }
      }
      if (labels.size() < 2) {
        return unexpected(fmt::format(
            "compare_by sample_groups needs at least two sample groups with files; there {}. The user makes sample "
            "groups in the file list. Otherwise compare_by files plots each file",
            labels.empty() ? std::string("are none") : fmt::format("is one (\"{}\")", labels.front())));
      }
      break;
    }
  }
  if (compare_by != CompareBy::SampleGroups) {
    for (const auto& group : request.groups) labels.push_back(group.label);
  }

  // 8. the gate's name for the report
  if (frequency) {
    // Sample groups keep the gate id in their own field. In the other modes it comes from the
    // first group, and the empty check guards front() for a frequency by files when no file is
    // open. In gates mode this gives the name of the first gate only.
    const std::optional<std::string>& id = compare_by == CompareBy::SampleGroups
                                               ? request.condition_gate_id
                                               : (request.groups.empty() ? std::optional<std::string>()
                                                                         : request.groups.front().gate_id);
    if (id) {
      const auto gate = std::ranges::find(gates, *id, &GateContextEntry::id);
      if (gate != gates.end()) request.gate_name = gate->name;
    }
  }

  // 9. group count
  if (labels.size() > kMaxGroups) {
    return unexpected(fmt::format("{} groups is more than one figure can label (at most {}); choose fewer",
                                  labels.size(), kMaxGroups));
  }

  // 10. an expression figure compares two groups at least
  if (!frequency && labels.size() < 2) {
    if (compare_by == CompareBy::Files && open_files.size() <= 1) {
      std::vector<std::string> all_gates;
      for (const auto& gate : gates) all_gates.push_back(gate.name);
      return unexpected(fmt::format(
          "an expression figure compares at least two groups, and only one file is open: compare gates on it with "
          "compare_by gates and \"gates\": [...]. Gates: {}",
          quoted_label_list(all_gates)));
    }
    return unexpected(fmt::format(
        "an expression figure compares at least two groups; this has {}. Name more gates or files", labels.size()));
  }

  // 11. chart and statistics options
  OptionInputs inputs{labels, frequency, compare_by, measure_words, every_gate};
  if (auto options = read_options(args, inputs, request); !options) return unexpected(options.error());
  return request;
}

}  // namespace morvantix::ai::figures
