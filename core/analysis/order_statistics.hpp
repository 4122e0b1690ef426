#pragma once
// Exact order statistics of finite values without sorting all of them: the values at a few ranks,
// exactly those a full ascending sort would put there. Ranks count from 0 in ascending order, and
// -0 ranks below +0.
//
// A list of finite values is counted into equal-width buckets of its range (the bucket of a value
// never decreases with the value), and only the values of the buckets that hold a wanted rank are
// collected and selected further, the same way; a small list is selected directly. RankSelection
// lets the two passes ride along with a caller's own passes over its list (count() in the first,
// collect() in the second), values_at_ranks makes them itself.
//
// RankSelector reads any list, which it leaves as it is: a large one is first split on several
// threads by the bit patterns of its values (which spreads lists whose range a few far values
// stretch), with the same values whatever the number of threads, and each group small enough is
// then selected in a copy of its finite values as above.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace morvantix::analysis {

class RankSelection {
 public:
  static constexpr std::size_t kBuckets = 4096;

  // `ranks` ascending and distinct, each below `count`, the number of values; `lo` and `hi` their
  // smallest and largest value.
  RankSelection(std::size_t count, double lo, double hi, std::span<const std::size_t> ranks);

  // Whether the values are to be passed to count() and then to collect(); otherwise finish()
  // selects on the list itself.
  bool bucketed() const { return bucketed_; }

  void count(double v) { ++counts_[bucket_of(v)]; }
  // Between the passes: which buckets hold the wanted ranks.
  void plan();
  void collect(double v) {
    const std::int32_t s = slot_[bucket_of(v)];
    if (s >= 0) *next_[static_cast<std::size_t>(s)]++ = v;
  }

  // out[i] = the value at ranks[i]. `values` is the whole list, reordered when not bucketed.
  void finish(std::span<double> values, double* out);

 private:
  // Values from lo to hi give 0 .. kBuckets (hi, and values a rounding beyond it, go to the last
  // bucket); a signed conversion, which the processor makes in one step.
  std::size_t bucket_of(double v) const {
    const auto b = static_cast<std::size_t>(static_cast<std::int32_t>((v - lo_) * scale_));
    return b < kBuckets ? b : kBuckets - 1;
  }

  double lo_;
  double hi_;
  double scale_;
  std::vector<std::size_t> ranks_;
  bool bucketed_;
  std::vector<std::uint64_t> counts_;
  std::array<std::int32_t, kBuckets> slot_;
  std::vector<std::size_t> buckets_;          // the buckets that hold a wanted rank, ascending
  std::vector<std::size_t> rank_bucket_;      // per rank: its position in buckets_
  std::vector<std::size_t> first_rank_;       // per rank: the rank of its bucket's first value
  std::vector<std::vector<double>> members_;  // per wanted bucket: its values, as many as counted
  std::vector<double*> next_;                 // per wanted bucket: where the next value goes
};

// The values at the ranks (ascending, distinct) of a list of finite values between lo and hi, in
// both passes at once. The list is reordered.
void values_at_ranks(std::span<double> values, double lo, double hi, std::span<const std::size_t> ranks, double* out);

// values_at_ranks with its passes over a long list (two blocks or more) made in fixed blocks of
// `block` values on several threads: the values are counted into equal-width buckets of [lo, hi],
// those of the buckets that hold a wanted rank are gathered, and the ranks are selected among
// them. The same values on any number of threads.
void values_at_ranks_in_blocks(std::span<double> values, double lo, double hi, std::span<const std::size_t> ranks,
                               double* out, std::size_t block = std::size_t{1} << 15);

class RankSelector {
 public:
  // Reads the list once; the list must stay alive and unchanged while the selector is used.
  explicit RankSelector(std::span<const double> values);

  std::size_t finite_count() const { return finite_count_; }

  // out[i] = the finite value at rank ranks[i] (in any order, repeats allowed); ranks beyond the
  // last read the largest value, and without finite values every result is NaN.
  void values_at(std::span<const std::size_t> ranks, std::span<double> out);

 private:
  std::span<const double> values_;
  std::size_t finite_count_ = 0;
  std::vector<double> small_copy_;        // finite values of a small list
  std::vector<std::uint64_t> histogram_;  // large lists: counts by the top 16 bits of the values' keys
};

}  // namespace morvantix::analysis
