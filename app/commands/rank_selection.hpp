#pragma once
// Order statistics of a list of finite values without sorting it: the values at a few ranks,
// exactly those a full ascending sort would put there.
//
// A large list is counted into equal-width buckets of its range (the bucket of a value never
// decreases with the value), and only the values of the buckets that hold a wanted rank are
// collected and selected further. The two passes can ride along with the caller's own passes
// over the list: count() in the first, collect() in the second.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace morvantix::app {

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
  std::size_t bucket_of(double v) const {
    const auto b = static_cast<std::size_t>((v - lo_) * scale_);
    return b < kBuckets ? b : kBuckets - 1;
  }

  double lo_;
  double hi_;
  double scale_;
  std::vector<std::size_t> ranks_;
  bool bucketed_;
  std::vector<std::uint64_t> counts_;
  std::array<std::int32_t, kBuckets> slot_;
  std::vector<std::size_t> buckets_;     // the buckets that hold a wanted rank, ascending
  std::vector<std::size_t> rank_bucket_;  // per rank: its position in buckets_
  std::vector<std::size_t> first_rank_;   // per rank: the rank of its bucket's first value
  std::vector<std::vector<double>> members_;  // per wanted bucket: its values, as many as counted
  std::vector<double*> next_;                 // per wanted bucket: where collect() writes next
};

// The values at the ranks (ascending, distinct) of finite values between lo and hi, in both
// passes at once. The list is reordered.
void values_at_ranks(std::span<double> values, double lo, double hi, std::span<const std::size_t> ranks, double* out);

}  // namespace morvantix::app
