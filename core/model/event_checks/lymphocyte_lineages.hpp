#pragma once
// The lymphocytes' lineages: the cells the model calls lymphocytes lie in its T, B and NK
// populations. And NK-T on CD3: the cells it calls NK-T sit with its other T cells on CD3.

#include <string>
#include <vector>

#include "core/model/event_checks/sample_scale.hpp"

namespace morvantix::model::competence {

// Lymphocytes are T, B and NK cells: of the model's living lymphocytes, nearly all lie in its T, B
// and NK populations (those it answers; the T cells' CD4-T and CD8-T at least), and of all its
// lymphocytes, all but those it calls dead. Where fewer than kLineageShare of its lymphocytes, and
// (where it answers Live) fewer than kLiveLineageShare of those it calls living, lie in them, the
// events it holds in none of them (debris, on a sample of no cells) are not lymphocytes; from 3
// points of all events, its Lymphocytes figure is wrong. Its dead cells alone, in a sample with
// many, leave the first share low and the second high. Where the viability split fires, the cells
// it calls dead may be living lymphocytes, and the lineages are not measured.
inline constexpr double kLineageShare = 0.3;
inline constexpr double kLiveLineageShare = 0.75;
inline constexpr double kNoLineageShare = kAnswerError;

struct LymphocyteLineages {
  bool measured = false;
  std::vector<std::string> lineages;  // the T, B and NK populations answered, in a fixed order
  double share = 1;                   // of the sampled lymphocytes, those in one of them
  bool live_read = false;             // Live answered, with kEventCheckCells of the lymphocytes in it
  double live_share = 1;              // of those, the share in one of them
  double none_share = 0;              // the lymphocytes in none of them, of all events
  bool fires() const {
    return measured && none_share >= kNoLineageShare && share < kLineageShare &&
           (!live_read || live_share < kLiveLineageShare);
  }
};

// NK-T cells are T cells: on CD3 their median lies with the other T cells' (CD4-T and CD8-T), more
// than kNkTCd3Position of the way up from the B cells' median, which are negative on it. Below
// that, the cells called NK-T are mostly CD3-negative (NK cells, where spillover lifts the
// negatives' spread); from 3 points of all events, its NK-T figure is wrong.
inline constexpr double kNkTCd3Position = 0.5;
inline constexpr double kNkTShare = kAnswerError;

struct NkTOnCd3 {
  bool measured = false;  // CD3, and kEventCheckCells sampled cells of NK-T, of B-cell and of CD4-T and CD8-T
  double position = 1;    // (NK-T's median - B-cell's) / (the other T cells' median - B-cell's) on CD3
  double share = 0;       // the cells called NK-T, of all events
  bool fires() const { return measured && share >= kNkTShare && !(position > kNkTCd3Position); }
};

struct ViabilitySplit;

}  // namespace morvantix::model::competence

namespace morvantix::model::competence::detail {

class SampledCells;

// The share of the model's lymphocytes (and of its living ones) that lie in its T, B and NK populations.
LymphocyteLineages lymphocyte_lineages(const SampledCells& cells, const ViabilitySplit& viability);

// Where the cells called NK-T sit on CD3, between the B cells' median and the other T cells'.
NkTOnCd3 nk_t_on_cd3(const SampledCells& cells);

}  // namespace morvantix::model::competence::detail
