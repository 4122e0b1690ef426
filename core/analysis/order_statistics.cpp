#include "core/analysis/order_statistics.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "core/common/parallel.hpp"

namespace morvantix::analysis {

namespace {

// Lists up to this size are selected directly.
constexpr std::size_t kDirectSelection = 8 * RankSelection::kBuckets;

// Unsigned key whose order is the total order of the doubles: their order, with -0 below +0
// (negative values reversed).
std::uint64_t order_key(double x) {
  const auto u = std::bit_cast<std::uint64_t>(x);
  return (u >> 63) != 0 ? ~u : (u | (std::uint64_t{1} << 63));
}

bool before(double a, double b) { return order_key(a) < order_key(b); }

// Puts the value of every rank (ascending and distinct) where a full sort of the list would put
// it. `values` holds the ranks offset .. offset + size - 1; the middle rank is selected first and
// the two sides are worked on alone.
void select_ranks(std::span<double> values, std::size_t offset, std::span<const std::size_t> ranks) {
  if (ranks.empty()) return;
  const std::size_t n = values.size();
  if (n <= 32) {
    std::sort(values.begin(), values.end(), before);
    return;
  }
  const std::size_t k = ranks.size() / 2;
  const std::size_t r = ranks[k] - offset;
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(r);
  if (r == 0) {
    std::iter_swap(at, std::min_element(values.begin(), values.end(), before));
  } else if (r == n - 1) {
    std::iter_swap(at, std::max_element(values.begin(), values.end(), before));
  } else {
    std::nth_element(values.begin(), at, values.end(), before);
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
  std::uint64_t before_bucket = 0;
  for (std::size_t rank : ranks_) {
    while (before_bucket + counts_[bucket] <= rank) before_bucket += counts_[bucket++];
    if (slot_[bucket] < 0) {
      slot_[bucket] = static_cast<std::int32_t>(buckets_.size());
      buckets_.push_back(bucket);
    }
    rank_bucket_.push_back(static_cast<std::size_t>(slot_[bucket]));
    first_rank_.push_back(static_cast<std::size_t>(before_bucket));
  }
  members_.resize(buckets_.size());
  next_.resize(buckets_.size());
  for (std::size_t b = 0; b < buckets_.size(); ++b) {
    members_[b].resize(static_cast<std::size_t>(counts_[buckets_[b]]));
    next_[b] = members_[b].data();
  }
}

void RankSelection::finish(std::span<double> values, double* out) {
  // All values equal (a list of zeros may hold both signs, which the selection orders).
  if (!(lo_ < hi_) && lo_ != 0) {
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
    const auto [low, high] = std::minmax_element(members.begin(), members.end(), before);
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

void values_at_ranks_in_blocks(std::span<double> values, double lo, double hi, std::span<const std::size_t> ranks,
                               double* out, std::size_t block) {
  constexpr std::size_t kBuckets = 4096;
  const std::size_t n = values.size();
  const double scale = static_cast<double>(kBuckets) / (hi - lo);
  block = std::max<std::size_t>(block, 1);
  if (n < 2 * block || !(lo < hi) || !std::isfinite(scale) || !(scale > 0)) {
    values_at_ranks(values, lo, hi, ranks, out);
    return;
  }
  auto bucket_of = [&](double v) {
    const auto b = static_cast<std::size_t>(static_cast<std::int32_t>((v - lo) * scale));
    return b < kBuckets ? b : kBuckets - 1;
  };
  const std::size_t blocks = (n + block - 1) / block;
  std::vector<std::uint32_t> counts(blocks * kBuckets, 0);
  parallel::for_each_block(n, block, [&](std::size_t b, std::size_t begin, std::size_t end) {
    std::uint32_t* c = counts.data() + b * kBuckets;
    for (std::size_t i = begin; i < end; ++i) ++c[bucket_of(values[i])];
  });
  // The bucket of each rank and the rank of that bucket's first value.
  std::vector<std::size_t> total(kBuckets, 0);
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::size_t k = 0; k < kBuckets; ++k) total[k] += counts[b * kBuckets + k];
  }
  std::vector<std::size_t> wanted, first_rank, rank_slot;
  std::vector<std::int32_t> slot(kBuckets, -1);
  {
    std::size_t bucket = 0, below = 0;
    for (const std::size_t rank : ranks) {
      while (below + total[bucket] <= rank) below += total[bucket++];
      if (slot[bucket] < 0) {
        slot[bucket] = static_cast<std::int32_t>(wanted.size());
        wanted.push_back(bucket);
        first_rank.push_back(below);
      }
      rank_slot.push_back(static_cast<std::size_t>(slot[bucket]));
    }
  }
  // Where each block puts the values of each wanted bucket: the buckets one after the other, and
  // within a bucket the blocks in order.
  const std::size_t m = wanted.size();
  std::vector<std::size_t> start(blocks * m), bucket_start(m + 1, 0);
  for (std::size_t s = 0; s < m; ++s) {
    std::size_t at = bucket_start[s];
    for (std::size_t b = 0; b < blocks; ++b) {
      start[b * m + s] = at;
      at += counts[b * kBuckets + wanted[s]];
    }
    bucket_start[s + 1] = at;
  }
  std::vector<double> members(bucket_start[m]);
  parallel::for_each_block(n, block, [&](std::size_t b, std::size_t begin, std::size_t end) {
    std::size_t* next = start.data() + b * m;
    for (std::size_t i = begin; i < end; ++i) {
      const std::int32_t s = slot[bucket_of(values[i])];
      if (s >= 0) members[next[static_cast<std::size_t>(s)]++] = values[i];
    }
  });
  for (std::size_t s = 0; s < m; ++s) {
    const std::span<double> group(members.data() + bucket_start[s], bucket_start[s + 1] - bucket_start[s]);
    double smallest = std::numeric_limits<double>::infinity(), largest = -smallest;
    for (const double v : group) smallest = std::min(smallest, v), largest = std::max(largest, v);
    std::vector<std::size_t> inner, targets;
    for (std::size_t r = 0; r < ranks.size(); ++r) {
      if (rank_slot[r] != s) continue;
      inner.push_back(ranks[r] - first_rank[s]);
      targets.push_back(r);
    }
    std::vector<double> found(inner.size());
    values_at_ranks(group, smallest, largest, inner, found.data());
    for (std::size_t j = 0; j < targets.size(); ++j) out[targets[j]] = found[j];
  }
}

// The radix levels of large lists: the values are counted by the top 16 bits of a key whose order is
// theirs, on several threads, and the values of the buckets that hold a wanted rank are gathered
// and selected by the next 16 bits; a group small enough is selected in a copy.
namespace {

constexpr unsigned kRadixBits = 16;
constexpr std::size_t kRadixBuckets = std::size_t{1} << kRadixBits;
constexpr unsigned kTopShift = 64 - kRadixBits;

std::size_t radix_bucket(double x, unsigned shift) {
  return static_cast<std::size_t>((order_key(x) >> shift) & (kRadixBuckets - 1));
}

struct Request {
  std::size_t rank;
  std::size_t out_index;
};

// Counts per bucket of the finite values at the given shift, summed over the workers.
std::vector<std::uint64_t> count_buckets(std::span<const double> values, unsigned shift) {
  const unsigned workers = parallel::worker_count();
  std::vector<std::uint64_t> per_worker(workers * kRadixBuckets, 0);
  parallel::for_chunks(values.size(), parallel::chunk_size(values.size()),
                       [&](unsigned w, std::size_t begin, std::size_t end) {
                         std::uint64_t* h = per_worker.data() + w * kRadixBuckets;
                         for (std::size_t i = begin; i < end; ++i) {
                           const double x = values[i];
                           if (std::isfinite(x)) ++h[radix_bucket(x, shift)];
                         }
                       });
  std::vector<std::uint64_t> total(kRadixBuckets, 0);
  for (unsigned w = 0; w < workers; ++w) {
    const std::uint64_t* h = per_worker.data() + w * kRadixBuckets;
    for (std::size_t b = 0; b < kRadixBuckets; ++b) total[b] += h[b];
  }
  return total;
}

// Copies the finite values and selects the requests (sorted by rank) in the copy.
void select_in_copy(std::span<const double> values, std::span<const Request> requests, std::span<double> out);

void select_by_buckets(std::span<const double> values, const std::vector<std::uint64_t>& counts, unsigned shift,
                       std::span<Request> requests, std::span<double> out);

// Values of one bucket level: small groups are selected directly, large ones by the next 16 bits.
void select_level(std::span<const double> values, unsigned shift, std::span<Request> requests, std::span<double> out) {
  if (values.size() < parallel::kMinParallelSize || shift == 0) {
    select_in_copy(values, requests, out);
    return;
  }
  select_by_buckets(values, count_buckets(values, shift), shift, requests, out);
}

void select_by_buckets(std::span<const double> values, const std::vector<std::uint64_t>& counts, unsigned shift,
                       std::span<Request> requests, std::span<double> out) {
  // Bucket of every request and its rank inside the bucket.
  struct Located {
    std::size_t bucket;
    std::size_t first;  // rank of the bucket's first value
  };
  std::vector<Located> located(requests.size());
  std::vector<std::size_t> needed;  // distinct buckets, ascending
  {
    std::size_t bucket = 0;
    std::uint64_t below = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      while (below + counts[bucket] <= requests[i].rank) below += counts[bucket++];
      located[i] = {bucket, static_cast<std::size_t>(below)};
      if (needed.empty() || needed.back() != bucket) needed.push_back(bucket);
    }
  }
  std::vector<std::int32_t> slot(kRadixBuckets, -1);
  for (std::size_t s = 0; s < needed.size(); ++s) slot[needed[s]] = static_cast<std::int32_t>(s);

  // Gather the values of the needed buckets; the order inside a bucket does not matter.
  const unsigned workers = parallel::worker_count();
  std::vector<std::vector<std::vector<double>>> gathered(workers, std::vector<std::vector<double>>(needed.size()));
  parallel::for_chunks(values.size(), parallel::chunk_size(values.size()),
                       [&](unsigned w, std::size_t begin, std::size_t end) {
                         auto& mine = gathered[w];
                         for (std::size_t i = begin; i < end; ++i) {
                           const double x = values[i];
                           if (!std::isfinite(x)) continue;
                           const std::int32_t s = slot[radix_bucket(x, shift)];
                           if (s >= 0) mine[static_cast<std::size_t>(s)].push_back(x);
                         }
                       });

  std::size_t i = 0;
  for (std::size_t s = 0; s < needed.size(); ++s) {
    std::vector<double> group;
    group.reserve(static_cast<std::size_t>(counts[needed[s]]));
    for (auto& per_worker : gathered) {
      group.insert(group.end(), per_worker[s].begin(), per_worker[s].end());
      std::vector<double>().swap(per_worker[s]);
    }
    std::vector<Request> inner;
    for (; i < requests.size() && located[i].bucket == needed[s]; ++i) {
      inner.push_back({requests[i].rank - located[i].first, requests[i].out_index});
    }
    select_level(group, shift - kRadixBits, inner, out);
  }
}

void select_in_copy(std::span<const double> values, std::span<const Request> requests, std::span<double> out) {
  std::vector<double> finite;
  finite.reserve(values.size());
  for (double x : values)
    if (std::isfinite(x)) finite.push_back(x);
  if (finite.empty()) return;
  const auto [lo, hi] = std::minmax_element(finite.begin(), finite.end(), before);
  std::vector<std::size_t> ranks;
  for (const Request& r : requests)
    if (ranks.empty() || ranks.back() != r.rank) ranks.push_back(r.rank);
  std::vector<double> found(ranks.size());
  values_at_ranks(finite, *lo, *hi, ranks, found.data());
  std::size_t k = 0;
  for (const Request& r : requests) {
    while (ranks[k] != r.rank) ++k;
    out[r.out_index] = found[k];
  }
}

}  // namespace

RankSelector::RankSelector(std::span<const double> values) : values_(values) {
  if (values.size() < parallel::kMinParallelSize) {
    small_copy_.reserve(values.size());
    for (double x : values)
      if (std::isfinite(x)) small_copy_.push_back(x);
    finite_count_ = small_copy_.size();
    return;
  }
  histogram_ = count_buckets(values, kTopShift);
  for (std::uint64_t c : histogram_) finite_count_ += static_cast<std::size_t>(c);
}

void RankSelector::values_at(std::span<const std::size_t> ranks, std::span<double> out) {
  if (finite_count_ == 0) {
    std::fill(out.begin(), out.end(), std::numeric_limits<double>::quiet_NaN());
    return;
  }
  std::vector<Request> requests(ranks.size());
  for (std::size_t i = 0; i < ranks.size(); ++i) requests[i] = {std::min(ranks[i], finite_count_ - 1), i};
  std::sort(requests.begin(), requests.end(), [](const Request& a, const Request& b) { return a.rank < b.rank; });
  if (histogram_.empty()) {
    select_in_copy(small_copy_, requests, out);
  } else {
    select_by_buckets(values_, histogram_, kTopShift, requests, out);
  }
}

}  // namespace morvantix::analysis
