#pragma once
// The reasons the checks give when they decline an answer: each names its figure and says what was
// measured.

#include <span>
#include <string>
#include <string_view>

#include "core/model/event_checks/left_out.hpp"
#include "core/model/event_checks/lymphocyte_lineages.hpp"
#include "core/model/event_checks/no_cells.hpp"
#include "core/model/event_checks/t_subsets.hpp"
#include "core/model/event_checks/taken_in.hpp"
#include "core/model/event_checks/viability_split.hpp"

namespace morvantix::model::competence::detail {

// Events 0 on every channel read (their share and where they lie), or too few events (how many the
// sample holds).
std::string no_cells_reason(const NoCells& n);
std::string viability_reason(const ViabilitySplit& v);
std::string left_out_reason(const LeftOutCells& l);
// The same cells counted for the lymphocytes (`all`, dead or alive) and the living ones (`living`):
// one sentence naming both figures.
std::string lymphocytes_left_out_reason(const LeftOutCells& all, const LeftOutCells& living);
// The doublets of the population holding most of them, and of those under it whose figures they
// put out of range as well.
std::string doublets_reason(const DoubletsTakenIn& d, std::span<const DoubletsTakenIn* const> under);
// Called monocytes off the CD14-bright ones' side scatter: `side` "higher" (where `sitting_there`,
// granulocytes, sit) or "lower" (lymphocytes); higher than kGranulocyteScatter times the
// lymphocytes' median, where that bound is the lower one.
std::string taken_in_reason(double share, std::string_view side, std::string_view sitting_there,
                            bool granulocyte_bound = false);
// Called monocytes where monocytes sit on side scatter, but as dim on CD14 as the lymphocytes.
std::string dim_taken_in_reason(double share);
// The cells taken in above the band and those dim on CD14 within it together, where neither alone
// reaches the limit: each named with its share, one that rounds to none left out.
std::string together_taken_in_reason(const TakenIn& t);
std::string subset_reason(const SubsetSeparation& s);
std::string lineages_reason(const LymphocyteLineages& l);
std::string nk_t_reason(const NkTOnCd3& n);

}  // namespace morvantix::model::competence::detail
