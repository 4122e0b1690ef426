#pragma once
// The gating model's judgement of its own competence on one sample: how many cells lie outside the
// region it was trained on, and the verdict, reasons, recommended action and headline built from it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/bundle.hpp"
#include "core/model/preprocess.hpp"

namespace morvantix::model::competence {

inline constexpr std::uint64_t kSamplingTarget = 50'000;
inline constexpr float kShiftedFraction = 0.05f;
inline constexpr float kFarOutsideFraction = 0.15f;

// The recommended action of a sample outside the model's competence (the first row of the verdict table).
inline constexpr std::string_view kOutsideCompetenceAction =
    "Do not present these gates as fact. Offer the ranking (which population is more marker-positive) instead of "
    "hard calls, or fall back to summary-statistic gating on this panel and recalibrate thresholds against a few "
    "manually gated samples.";

// The reason of a novelty estimate that was not measured.
inline constexpr std::string_view kUnmeasuredNoveltyReason =
    "This build carries no training-manifold statistics, so whether these cells resemble the training data could "
    "not be checked.";

enum class CompetenceVerdict : std::uint8_t { Answer, Qualified, Abstain };
enum class DistributionStatus : std::uint8_t { Unknown, NotComparable, Typical, Shifted, FarOutside };
std::string_view verdict_text(CompetenceVerdict verdict);  // "answer", "qualified", "abstain"
std::string_view status_text(DistributionStatus status);   // "unknown", "not_comparable", ...

struct NoveltyEstimate {
  std::uint64_t cells_sampled = 0;
  float novel_fraction = 0;
  bool measured = false;
};

struct CompetenceReport {
  preprocess::PanelCoverage coverage;
  std::string calibration_text;  // the manifest's thresholds_fit_on
  std::vector<std::string> reasons;
  std::string calibration_caveat;
  std::string recommended_action;
  NoveltyEstimate novelty;
  CompetenceVerdict verdict = CompetenceVerdict::Abstain;
  DistributionStatus distribution_status = DistributionStatus::Unknown;
};

// max(1, ⌊n_cells / 50,000⌋): the stride of a prediction's novelty estimate.
std::size_t novelty_stride(std::uint64_t n_cells);

// Share of the rows 0, stride, 2·stride, ... of the embeddings farther than the bundle's novelty
// threshold from every reference centroid; not measured without usable statistics.
NoveltyEstimate novel_fraction(const ModelBundle& bundle, std::span<const float> embeddings, std::size_t stride);

// The novelty check of one embedding at a time: the reference centroids transposed, so that one
// pass over a row's values serves every centroid (each distance still summed element by element
// in index order); not usable without the bundle's statistics.
struct NoveltyTest {
  bool usable = false;
  std::size_t centroids = 0;
  std::size_t width = 0;  // values per embedding
  float threshold = 0;
  std::vector<float> centroids_t;  // width x centroids

  // Whether the row lies farther than the threshold from every centroid; `squared` is scratch of
  // `centroids` values.
  bool is_novel(const float* row, std::span<float> squared) const;
};
NoveltyTest novelty_test(const ModelBundle& bundle);

CompetenceReport assess(const ModelBundle& bundle, const preprocess::PanelCoverage& coverage,
                        const NoveltyEstimate& novelty);

// The in-repertoire populations that lack no required marker, in order.
std::vector<std::string> covered_populations(const preprocess::PanelCoverage& coverage);

std::string headline(const CompetenceReport& report);

// The bundle's gate names in byte order.
std::vector<std::string> trained_gate_names(const ModelBundle& bundle);

bool is_mouse_only_antigen(std::string_view name);

}  // namespace morvantix::model::competence
