#pragma once
// Exact order statistics of the finite values of a list without sorting all of it.
//
// Ranks count from 0 in ascending order of the finite values (NaN and infinities are left out;
// -0 ranks below +0). Large lists are counted on several threads by a radix histogram of the
// values' bit patterns; the values found are the same whatever the number of threads.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace morvantix::analysis {

class RankSelector {
 public:
  // Reads the list once; the list must stay alive and unchanged while the selector is used.
  explicit RankSelector(std::span<const double> values);

  std::size_t finite_count() const { return finite_count_; }

  // out[i] = the finite value at rank ranks[i]; ranks beyond the last read the largest value,
  // and without finite values every result is NaN.
  void values_at(std::span<const std::size_t> ranks, std::span<double> out);

 private:
  std::span<const double> values_;
  std::size_t finite_count_ = 0;
  std::vector<double> small_copy_;        // finite values of a small list
  std::vector<std::uint64_t> histogram_;  // large lists: counts of the top 16 key bits
};

}  // namespace morvantix::analysis
