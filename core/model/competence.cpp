/*
 * Judges how far the gating model's answer for a file can be relied on, and puts the grounds into
 * words. novel_fraction measures the share of sampled cells whose embeddings lie far from the
 * trained centroids. assess joins that share with the panel coverage into reasons, a distribution
 * status, a verdict and a recommended action, and headline shortens the finished report to one
 * line. The verdict is chosen last because it depends on the status and the counts gathered before
 * it.
 */
#include "core/model/competence.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "core/common/number_text.hpp"
#include "core/common/parallel.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::model::competence {

namespace {

// Shared by the two Qualified branches of assess that do not concern a shifted distribution.
constexpr std::string_view kReportInRepertoire =
    "Report the gates that are in repertoire, and state plainly which requested populations were not attempted and "
    "why.";

// The separator goes before each item but the first, so an empty list gives an empty text and a
// single item stands alone.
std::string joined(std::span<const std::string> items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

// The fraction 0.0123 becomes 1.2; the percent sign comes from the message that uses it.
std::string percent(float fraction) { return numbers::format_fixed(static_cast<double>(fraction * 100.0f), 1); }

// Works on ASCII letters alone and ignores the locale, so the bytes of multi-byte UTF-8 characters
// pass unchanged.
char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only name is folded, so lower must already be in lower case; a capital letter in it could not
// match.
bool equals_folded(std::string_view name, std::string_view lower) {
  if (name.size() != lower.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (fold_ascii(name[i]) != lower[i]) return false;
  }
  return true;
}

// A value as the file holds it: most files hold single-precision numbers, whose shortest text is
// the one their instrument wrote.
std::string value_text(double v) {
  // The round trip shows whether single precision holds the value exactly. The double nearest 0.1
  // changes when narrowed and is written in full double form, while a 0.1 first stored as a float
  // survives and gets its short text.
  const auto single = static_cast<float>(v);
  return static_cast<double>(single) == v ? numbers::format_f32(single) : numbers::format_f64(v);
}

// A channel of the file that recorded nothing, with what its events hold.
std::string blank_channel_reason(const preprocess::BlankChannel& channel) {
  // When NaN stands beside the value, the sentence is narrowed to events that hold a number, since
  // the plain wording would be untrue.
  const std::string held = channel.held.value
                               ? fmt::format("{} on every event{}", value_text(*channel.held.value),
                                             channel.held.beside_not_numbers ? " that holds a number" : "")
                               : std::string("no number on any event");
  return fmt::format("The channel {} holds {}: it recorded nothing, so the model read this file as a panel without {}.",
                     channel.label, held, channel.marker);
}

}  // namespace

std::string_view verdict_text(CompetenceVerdict verdict) {
  switch (verdict) {
    case CompetenceVerdict::Answer: return "answer";
    case CompetenceVerdict::Qualified: return "qualified";
    case CompetenceVerdict::Abstain: return "abstain";
  }
  // Reached only by a value outside the enumerators, which reads as the most cautious verdict.
  // With no default case in the switch, compilers can warn when a new enumerator is left out.
  return "abstain";
}

std::string_view status_text(DistributionStatus status) {
  switch (status) {
    case DistributionStatus::Unknown: return "unknown";
    case DistributionStatus::NotComparable: return "not_comparable";
    case DistributionStatus::Typical: return "typical";
    case DistributionStatus::Shifted: return "shifted";
    case DistributionStatus::FarOutside: return "far_outside";
  }
  return "unknown";
}

// The lower bound of 1 covers files with fewer cells than the target, where the division gives 0.
// Rounding down reads more cells than the target, not fewer: at 2.5 times the target the stride is
// 2, and 1.25 times the target is read.
std::size_t novelty_stride(std::uint64_t n_cells) {
  return static_cast<std::size_t>(std::max<std::uint64_t>(1, n_cells / kSamplingTarget));
}

NoveltyTest novelty_test(const ModelBundle& bundle) {
  const bundle::OodStats& ood = bundle.manifest.ood;
  NoveltyTest test;
  const std::uint64_t k = ood.n_centroids, d = ood.d_model;
  // Written with remainder and quotient because the product k * d could overflow and match by
  // accident. The k > 0 test comes first to guard the divisions.
  const bool table_fits = k > 0 && d > 0 && ood.centroids.size() % k == 0 && ood.centroids.size() / k == d;
  // The negated comparison also refuses a NaN threshold, which a test for <= 0 would let through.
  if (ood.status != "populated" || !table_fits || !(ood.novel_cell_threshold > 0)) return test;
  test.usable = true;
  test.centroids = k;
  test.width = d;
  test.threshold = ood.novel_cell_threshold;
  // The table is transposed so that one dimension of all the centroids lies in a row, which lets
  // the inner loop of is_novel read consecutive floats. With 3 centroids of width 2, dimension 0
  // of centroid 2 moves from position 4 to position 2.
  test.centroids_t.resize(k * d);
  for (std::size_t c = 0; c < k; ++c) {
    for (std::size_t e = 0; e < d; ++e) test.centroids_t[e * k + c] = ood.centroids[c * d + e];
  }
  return test;
}

// Adds up the squared distances to all centroids at once, one dimension at a time. The row must
// hold width floats, and squared is scratch space with one slot per centroid, cleared here so that
// the caller can reuse it between cells.
bool NoveltyTest::is_novel(const float* row, std::span<float> squared) const {
  std::fill(squared.begin(), squared.end(), 0.0f);
  for (std::size_t e = 0; e < width; ++e) {
    const float x = row[e];
    const float* ct = centroids_t.data() + e * centroids;
    for (std::size_t c = 0; c < centroids; ++c) {
      const float delta = x - ct[c];
      squared[c] = squared[c] + delta * delta;
    }
  }
  float nearest = std::numeric_limits<float>::infinity();
  // A NaN distance fails the comparison and is passed over. A row containing NaN makes all the
  // distances NaN, so nearest stays infinite and the cell counts as novel under a finite
  // threshold.
  for (const float q : squared) nearest = q < nearest ? q : nearest;
  // The threshold is a distance, hence the root: differences of 3 and 4 give 25 and then 5. A cell
  // exactly at the threshold is not novel.
  return std::sqrt(nearest) > threshold;
}

NoveltyEstimate novel_fraction(const ModelBundle& bundle, std::span<const float> embeddings, std::size_t stride) {
  const NoveltyTest test = novelty_test(bundle);
  // Less than one full row gives an unmeasured estimate, which assess reports as Unknown. Past
  // this line at least one cell is sampled, so the division at the end has a non-zero divisor.
  if (!test.usable || embeddings.size() < test.width || stride == 0) return {};
  const std::size_t d = test.width;
  const std::size_t rows = embeddings.size() / d;
  // Rounds up so that the tail is sampled too: 10 rows at stride 4 give 3 samples, rows 0, 4 and
  // 8, and the last one stays inside the data.
  const std::size_t sampled = (rows + stride - 1) / stride;
  std::atomic<std::uint64_t> novel{0};
  parallel::for_blocks(sampled, 4096, [&](std::size_t begin, std::size_t end) {
    // Scratch space and count belong to the block, so blocks running in parallel do not disturb
    // one another, and the shared counter is touched once per block instead of once per cell.
    std::vector<float> squared(test.centroids);
    std::uint64_t count = 0;
    for (std::size_t s = begin; s < end; ++s) count += test.is_novel(embeddings.data() + s * stride * d, squared);
    novel += count;
  });
  NoveltyEstimate estimate;
  estimate.cells_sampled = sampled;
  estimate.novel_fraction = static_cast<float>(novel.load()) / static_cast<float>(sampled);
  estimate.measured = true;
  return estimate;
}

// A population is covered when it is in the repertoire and has no entry among the missing markers.
// assess needs the number of these and headline their names, so both use this one rule.
std::vector<std::string> covered_populations(const preprocess::PanelCoverage& coverage) {
  std::vector<std::string> covered;
  for (const std::string& p : coverage.in_repertoire_populations) {
    const bool lacks = std::any_of(coverage.missing_required_markers.begin(), coverage.missing_required_markers.end(),
                                   [&](const auto& entry) { return entry.first == p; });
    if (!lacks) covered.push_back(p);
  }
  return covered;
}

std::vector<std::string> trained_gate_names(const ModelBundle& bundle) {
  std::vector<std::string> names;
  for (const auto& [name, gate] : bundle.manifest.gates) names.push_back(name);
  // Sorting keeps the list in the messages independent of the order in which the map yields its
  // gates.
  std::sort(names.begin(), names.end());
  return names;
}

// The whole name has to match: Ly6C does, but Ly6C2 has five characters and is compared with the
// other pair.
bool is_mouse_only_antigen(std::string_view name) {
  if (name.size() == 4) return equals_folded(name, "ly6c") || equals_folded(name, "ly6g");
  if (name.size() == 5) return equals_folded(name, "f4/80") || equals_folded(name, "nk1.1");
  return false;
}

CompetenceReport assess(const ModelBundle& bundle, const preprocess::PanelCoverage& coverage,
                        const NoveltyEstimate& novelty) {
  CompetenceReport r;
  r.coverage = coverage;
  r.calibration_text = bundle.manifest.calibration.thresholds_fit_on;
  r.novelty = novelty;
  // c refers to the report's own copy of the coverage, which headline reads again later.
  const auto& c = r.coverage;
  const std::size_t g = c.markers_without_embedding.size(), h = c.unmatched_channels.size(),
                    read = c.markers_read.size();

  const std::string known = joined(trained_gate_names(bundle), ", ");
  for (const std::string& p : c.not_in_repertoire_populations) {
    r.reasons.push_back(fmt::format(
        "{} is not in this model's trained repertoire (it knows: {}). It has never been taught this population, so "
        "any answer would be a guess dressed up as a prediction.",
        p, known));
  }
  // Before the populations that need their markers: the file has the channel, which recorded nothing.
  for (const preprocess::BlankChannel& b : c.blank_channels) r.reasons.push_back(blank_channel_reason(b));
  for (const auto& [population, markers] : c.missing_required_markers) {
    r.reasons.push_back(
        fmt::format("{} needs {} in the panel, which this file does not have.", population, joined(markers, " and ")));
  }
  if (g > 0) {
    r.reasons.push_back(fmt::format(
        "{} panel channel(s) resolved to markers the encoder has no embedding for and were dropped: {}. The model is "
        "reading {} of the panel's markers.",
        g, joined(c.markers_without_embedding, ", "), read));
  }
  // The total is the sum of the three groups: 9 channels read, 2 without an embedding and 1
  // unmatched read as 9 of 12.
  if (h > 0) {
    r.reasons.push_back(fmt::format(
        "{} panel channel(s) could not be matched to any marker this model knows, so they were not read at all: {}. "
        "The answer came from {} of the panel's {} stained channels — check that nothing it ignored was central to "
        "this experiment.",
        h, joined(c.unmatched_channels, ", "), read, g + h + read));
  }

  std::size_t mouse = 0;
  // The mouse check applies only when the calibration text names human data; otherwise mouse stays
  // 0 and cannot affect the verdict.
  if (unicode::to_lower(r.calibration_text).find("homo sapiens") != std::string::npos) {
    std::vector<std::string> names;
    // A marker the encoder cannot embed still reveals the species, so both lists are searched.
    for (const auto* list : {&c.markers_read, &c.markers_without_embedding}) {
      for (const std::string& m : *list) {
        if (is_mouse_only_antigen(m)) names.push_back(m);
      }
    }
    std::sort(names.begin(), names.end());
    // A name found in both lists must count once, because the count picks between singular and
    // plural wording.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    mouse = names.size();
    if (mouse >= 1) {
      // Three names read as F4/80, Ly6C and NK1.1; two are joined by the word and alone.
      const std::string carried = mouse == 1 ? names.front()
                                             : fmt::format("{} and {}", joined(std::span(names).first(mouse - 1), ", "),
                                                           names.back());
      r.reasons.push_back(fmt::format(
          "This panel carries {}, which {} mouse antigen{} with no human counterpart, but these decision thresholds "
          "were fit on {}. This is a measured failure, not a caution: on mouse data the model still ranked cells "
          "correctly (CD3 AUROC 0.967) while F1 at these thresholds fell to 0.0. The populations are probably "
          "separable in this file; the percentages this model would report are not.",
          carried, mouse == 1 ? "is a" : "are", mouse == 1 ? "" : "s", r.calibration_text));
    }
  }

  if (novelty.measured) {
    const float f = novelty.novel_fraction;
    // Tested before the share is graded, so a partly read panel is NotComparable at any share. The
    // share picks the wording here and is looked at again when the verdict is chosen.
    if (g > 0) {
      // The markers it could not read can only add to a shift the others already show: an
      // ordinary share is called so only below the shifted threshold.
      r.distribution_status = DistributionStatus::NotComparable;
      if (f < kShiftedFraction) {
        r.reasons.push_back(fmt::format(
            "This check covers only part of the panel: the encoder has no embedding for {} of its markers ({}), so "
            "they were not read at all. {}% of the cells it COULD see fall outside the trained region, which is an "
            "ordinary number -- but it says nothing about a shift carried by the markers it could not read, and those "
            "are often the ones that make a sample unusual.",
            g, joined(c.markers_without_embedding, ", "), percent(f)));
      } else {
        r.reasons.push_back(fmt::format(
            "This check covers only part of the panel: the encoder has no embedding for {} of its markers ({}), so "
            "they were not read at all. Even so, {}% of the cells it COULD see fall outside the trained region (about "
            "1% is normal), and the markers it could not read can only add to that shift.",
            g, joined(c.markers_without_embedding, ", "), percent(f)));
      }
    } else if (f >= kFarOutsideFraction) {
      r.distribution_status = DistributionStatus::FarOutside;
      r.reasons.push_back(fmt::format(
          "{}% of these cells fall outside the region the encoder was trained on (about 1% is normal). This is the "
          "regime where, on cross-species data, the model still ranked cells correctly but the fixed thresholds "
          "produced an F1 of 0.0 — so the ranking may be usable while the hard positive/negative calls are not.",
          percent(f)));
    } else if (f >= kShiftedFraction) {
      r.distribution_status = DistributionStatus::Shifted;
      r.reasons.push_back(fmt::format(
          "{}% of these cells fall outside the region the encoder was trained on (about 1% is normal). The "
          "populations are probably still separable, but the decision thresholds were not fit on data like this.",
          percent(f)));
    } else {
      // The one status that adds no reason, so a report can end with an empty list.
      r.distribution_status = DistributionStatus::Typical;
    }
  } else {
    r.distribution_status = DistributionStatus::Unknown;
    r.reasons.emplace_back(kUnmeasuredNoveltyReason);
  }

  const std::size_t covered = covered_populations(c).size();
  const std::size_t not_trained = c.not_in_repertoire_populations.size(), missing = c.missing_required_markers.size();
  using S = DistributionStatus;
  // Far outside is far outside whether or not every marker could be read.
  const bool far_outside = r.distribution_status == S::FarOutside ||
                           (r.distribution_status == S::NotComparable && novelty.novel_fraction >= kFarOutsideFraction);
  if (far_outside) {
    r.verdict = CompetenceVerdict::Abstain;
    r.recommended_action = std::string(kOutsideCompetenceAction);
  } else if (covered == 0 || mouse > 0) {
    // One mouse antigen against human thresholds is enough to decline, even when the requested
    // populations are covered.
    r.verdict = CompetenceVerdict::Abstain;
    r.recommended_action =
        "Fall back to summary-statistic gating (analyze_distributions / run_auto_gate) for this population, and say "
        "that the trained model does not cover it.";
  } else if (r.distribution_status == S::Unknown || r.distribution_status == S::NotComparable) {
    // A distribution that was not measured, or was measured on part of the panel, rules out a
    // plain Answer even with full coverage.
    r.verdict = CompetenceVerdict::Qualified;
    r.recommended_action = kReportInRepertoire;
  } else if (r.distribution_status == S::Shifted) {
    r.verdict = CompetenceVerdict::Qualified;
    r.recommended_action =
        "Report the gates, but show the caveat alongside them and invite the user to check the boundaries. If they "
        "correct a gate, that correction is worth capturing.";
  } else if (not_trained == 0 && g == 0 && h == 0 && missing == 0 && c.blank_channels.empty()) {
    // By elimination the status here is Typical, at least one population is covered and no mouse
    // antigen was found. A single unmatched or blank channel is enough to fall through to
    // Qualified.
    r.verdict = CompetenceVerdict::Answer;
    r.recommended_action = "Report the gates normally, with per-cell probabilities available for review.";
  } else {
    r.verdict = CompetenceVerdict::Qualified;
    r.recommended_action = kReportInRepertoire;
  }
  // Set outside the branches, so an Answer carries the caveat as well.
  r.calibration_caveat = fmt::format(
      "Fit on {}. On other instruments it picks the right cells but may place a gate too wide or too narrow -- review "
      "it before applying. Figures from an applied gate come from its geometry, not from these thresholds.",
      r.calibration_text);
  return r;
}

std::string headline(const CompetenceReport& report) {
  switch (report.verdict) {
    case CompetenceVerdict::Answer:
      // For a report from assess this list is not empty, since Answer requires a covered
      // population.
      return fmt::format("Confident: {} in repertoire, cells typical of training data.",
                         joined(covered_populations(report.coverage), ", "));
    case CompetenceVerdict::Qualified:
      // The count is at least 1 for a report from assess, because what leads to Qualified there
      // also adds a reason.
      return fmt::format("Answered with caveats ({} reason(s)).", report.reasons.size());
    case CompetenceVerdict::Abstain: return "Declined — outside this model's competence.";
  }
  return {};
}

}  // namespace morvantix::model::competence
