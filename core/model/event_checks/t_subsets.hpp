#pragma once
// The T subsets: the cells the model calls CD4 (CD8) T cells stand apart from its other T cells on
// CD4 (CD8).

#include <optional>
#include <string>
#include <string_view>

namespace morvantix::model::competence {

// (median of the subset - median of the other T cells) / (the sum of the two groups' spreads,
// interquartile range / 1.349) on the subset's marker; separate subsets lie well above 1.
inline constexpr double kSubsetSeparation = 1.0;

struct SubsetSeparation {
  std::string population;
  std::string marker;
  double separation = 0;
  bool fires() const { return !(separation >= kSubsetSeparation); }
};

}  // namespace morvantix::model::competence

namespace morvantix::model::competence::detail {

class SampledCells;

// None without the subset, other T cells or the marker, or with too few cells of either group.
std::optional<SubsetSeparation> subset_separation(const SampledCells& cells, std::string_view population,
                                                  std::string_view marker);

}  // namespace morvantix::model::competence::detail
