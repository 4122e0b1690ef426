#include "app/commands/rank_selection.hpp"

#include <algorithm>
#include <cmath>

namespace morvantix::app {

namespace {

// Lists up to this size are selected directly.
constexpr std::size_t kDirectSelection = 8 * RankSelection::kBuckets;

// Puts the value of every rank (ascending and distinct) where a full sort of the list would put
// it. `values` holds the ranks offset .. offset + size - 1; the middle rank is selected first and
// the two sides are worked on alone.
void select_ranks(std::span<double> values, std::size_t offset, std::span<const std::size_t> ranks) {
  if (ranks.empty()) return;
  const std::size_t n = values.size();
  if (n <= 32) {
    std::sort(values.begin(), values.end());
    return;
  }
  const std::size_t k = ranks.size() / 2;
  const std::size_t r = ranks[k] - offset;
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(r);
  if (r == 0) {
    std::iter_swap(at, std::min_element(values.begin(), values.end()));
  } else if (r == n - 1) {
    std::iter_swap(at, std::max_element(values.begin(), values.end()));
  } else {
    std::nth_element(values.begin(), at, values.end());
  }
  select_ranks(values.first(r), offset, ranks.first(k));
  select_ranks(values.subspan(r + 1), offset + r + 1, ranks.subspan(k + 1));
}

}  // namespace

RankSelection::RankSelection(std::size_t count, double lo, double hi, std::span<const std::size_t> ranks)
    : lo_(lo),
      hi_(hi),
      scale_(static_cast<double>(kBuckets) / (hi - lo)),
      ranks_(ranks.begin(), ranks.end()),
      // A range too wide or too narrow to be scaled is selected directly.
      bucketed_(count > kDirectSelection && lo < hi && std::isfinite(scale_) && scale_ > 0) {
  if (bucketed_) counts_.assign(kBuckets, 0);
}

void RankSelection::plan() {
  if (!bucketed_) return;
  slot_.fill(-1);
  std::size_t bucket = 0;
  std::uint64_t before = 0;
  for (std::size_t rank : ranks_) {
    while (before + counts_[bucket] <= rank) before += counts_[bucket++];
    if (slot_[bucket] < 0) {
      slot_[bucket] = static_cast<std::int32_t>(buckets_.size());
      buckets_.push_back(bucket);
    }
    rank_bucket_.push_back(static_cast<std::size_t>(slot_[bucket]));
    first_rank_.push_back(static_cast<std::size_t>(before));
  }
  members_.resize(buckets_.size());
  next_.resize(buckets_.size());
  for (std::size_t b = 0; b < buckets_.size(); ++b) {
    members_[b].resize(static_cast<std::size_t>(counts_[buckets_[b]]));
    next_[b] = members_[b].data();
  }
}

void RankSelection::finish(std::span<double> values, double* out) {
  if (!(lo_ < hi_)) {  // all values equal
    std::fill(out, out + ranks_.size(), lo_);
    return;
  }
  if (!bucketed_) {
    select_ranks(values, 0, ranks_);
    for (std::size_t i = 0; i < ranks_.size(); ++i) out[i] = values[ranks_[i]];
    return;
  }
  // Every bucket holds fewer values than the list (its extremes lie in the first and the last
  // bucket), so the selection inside a bucket ends.
  for (std::size_t b = 0; b < buckets_.size(); ++b) {
    std::vector<double>& members = members_[b];
    const auto [low, high] = std::minmax_element(members.begin(), members.end());
    std::vector<std::size_t> inner;
    std::vector<std::size_t> targets;
    for (std::size_t i = 0; i < ranks_.size(); ++i) {
      if (rank_bucket_[i] != b) continue;
      inner.push_back(ranks_[i] - first_rank_[i]);
      targets.push_back(i);
    }
    std::vector<double> found(inner.size());
    values_at_ranks(members, *low, *high, inner, found.data());
    for (std::size_t j = 0; j < targets.size(); ++j) out[targets[j]] = found[j];
  }
}

void values_at_ranks(std::span<double> values, double lo, double hi, std::span<const std::size_t> ranks, double* out) {
  RankSelection selection(values.size(), lo, hi, ranks);
  if (selection.bucketed()) {
    for (double v : values) selection.count(v);
    selection.plan();
    for (double v : values) selection.collect(v);
  }
  selection.finish(values, out);
}

}  // namespace morvantix::app
