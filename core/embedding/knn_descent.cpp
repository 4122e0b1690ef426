// Nearest-neighbour descent: random-projection trees give every point a first list of neighbours,
// then each round offers every point the neighbours of its neighbours (and of the points that list it)
// until the lists hardly change. Each round reads only the lists of the round before, so the points
// are updated on any number of threads with the same result.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/common/parallel.hpp"
#include "core/common/program_stop.hpp"
#include "core/embedding/knn.hpp"
#include "core/preprocess/splitmix64.hpp"

namespace morvantix::embedding {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::uint32_t kNone = NeighbourTable::kNone;
constexpr std::size_t kTrees = 12;
constexpr std::size_t kMaxRounds = 16;
// The descent stops once a round changes fewer than this share of all list entries.
constexpr double kSettled = 0.0005;
// Points handed to a thread at a time.
constexpr std::size_t kPointsPerBlock = 512;
// The trees' own seed: the lists depend on the points alone.
constexpr std::uint64_t kTreeSeed = 0x6e6e2d64657363ULL;

double squared_distance(const double* a, const double* b, std::size_t d) {
  double sum = 0;
  for (std::size_t c = 0; c < d; ++c) {
    const double t = a[c] - b[c];
    sum += t * t;
  }
  return sum;
}

// One point's list: k (squared distance, index) pairs in lexicographic order, empty slots (+inf,
// kNone) last, and whether each entry arrived in the last round.
struct Lists {
  std::size_t k = 0;
  std::vector<double> distance;
  std::vector<std::uint32_t> index;
  std::vector<std::uint8_t> fresh;

  Lists(std::size_t m, std::size_t k_) : k(k_), distance(m * k_, kInf), index(m * k_, kNone), fresh(m * k_, 0) {}

  // Takes (squared, j) into the list of point u when it is better than the k-th entry and not there
  // yet; returns whether it was taken.
  bool offer(std::size_t u, double squared, std::uint32_t j) {
    double* best = distance.data() + u * k;
    std::uint32_t* ids = index.data() + u * k;
    std::uint8_t* flags = fresh.data() + u * k;
    if (!(squared < kInf)) return false;
    if (!(squared < best[k - 1] || (squared == best[k - 1] && j < ids[k - 1]))) return false;
    for (std::size_t p = 0; p < k; ++p) {
      if (ids[p] == j) return false;
    }
    std::size_t p = k - 1;
    while (p > 0 && (best[p - 1] > squared || (best[p - 1] == squared && ids[p - 1] > j))) {
      best[p] = best[p - 1];
      ids[p] = ids[p - 1];
      flags[p] = flags[p - 1];
      --p;
    }
    best[p] = squared;
    ids[p] = j;
    flags[p] = 1;
    return true;
  }
};

// One random-projection tree over the points: each node is split by the hyperplane halfway between
// two of its points drawn at random; leaves hold at most `leaf` points. Returns the points in leaf
// order and where each leaf starts (with a final end).
void build_tree(std::span<const double> x, std::size_t d, std::vector<std::uint32_t>& points, std::size_t leaf,
                std::uint64_t seed, std::vector<std::size_t>& leaf_starts) {
  preprocess::SplitMix64 draws(seed);
  std::vector<std::pair<std::size_t, std::size_t>> pending = {{0, points.size()}};
  std::vector<std::pair<std::size_t, std::size_t>> leaves;
  std::vector<double> normal(d);
  std::vector<std::uint8_t> side;
  while (!pending.empty()) {
    const auto [begin, end] = pending.back();
    pending.pop_back();
    const std::size_t count = end - begin;
    if (count <= leaf) {
      leaves.emplace_back(begin, end);
      continue;
    }
    const std::size_t a = begin + draws.next() % count;
    std::size_t b = begin + draws.next() % (count - 1);
    if (b >= a) ++b;
    const double* xa = x.data() + std::size_t{points[a]} * d;
    const double* xb = x.data() + std::size_t{points[b]} * d;
    double offset = 0;
    for (std::size_t c = 0; c < d; ++c) {
      normal[c] = xa[c] - xb[c];
      offset -= normal[c] * (xa[c] + xb[c]) / 2;
    }
    side.assign(count, 0);
    std::size_t right = 0;
    for (std::size_t p = 0; p < count; ++p) {
      const double* xp = x.data() + std::size_t{points[begin + p]} * d;
      double margin = offset;
      for (std::size_t c = 0; c < d; ++c) margin += normal[c] * xp[c];
      side[p] = margin > 0 ? 1 : margin < 0 ? 0 : static_cast<std::uint8_t>(draws.next() & 1);
      right += side[p];
    }
    std::size_t middle = 0;
    if (right == 0 || right == count) {
      middle = begin + count / 2;  // a split that separates nothing (duplicates): halves by position
    } else {
      const auto first = points.begin() + static_cast<std::ptrdiff_t>(begin);
      std::vector<std::uint32_t> left_part, right_part;
      for (std::size_t p = 0; p < count; ++p) (side[p] ? right_part : left_part).push_back(first[p]);
      std::copy(left_part.begin(), left_part.end(), first);
      std::copy(right_part.begin(), right_part.end(), first + static_cast<std::ptrdiff_t>(left_part.size()));
      middle = begin + left_part.size();
    }
    pending.emplace_back(middle, end);
    pending.emplace_back(begin, middle);
  }
  std::sort(leaves.begin(), leaves.end());
  leaf_starts.clear();
  for (const auto& [begin, end] : leaves) leaf_starts.push_back(begin);
  leaf_starts.push_back(points.size());
}

// Points between two looks at the program's stop in the passes on one thread.
constexpr std::size_t kStopBlock = 4096;

// Reverse lists: for every point p, up to 2k points u that list p, the nearest first. At the
// program's stop they are left unfinished (the round after them looks at the stop and fails).
void reverse_lists(const Lists& lists, std::size_t m, std::vector<std::uint32_t>& offsets,
                   std::vector<std::uint32_t>& members, std::vector<std::uint8_t>& fresh) {
  const std::size_t k = lists.k;
  std::vector<std::uint32_t> counts(m + 1, 0);
  for (std::size_t e = 0; e < m * k; ++e) {
    if (lists.index[e] != kNone) ++counts[lists.index[e] + 1];
  }
  std::vector<std::uint32_t> all_offsets(m + 1, 0);
  for (std::size_t p = 0; p < m; ++p) all_offsets[p + 1] = all_offsets[p] + counts[p + 1];
  struct Entry {
    double distance;
    std::uint32_t point;
    std::uint8_t fresh;
  };
  std::vector<Entry> entries(all_offsets[m]);
  std::vector<std::uint32_t> fill(all_offsets.begin(), all_offsets.end() - 1);
  for (std::size_t u = 0; u < m; ++u) {
    if (u % kStopBlock == 0 && program_stopping()) return;
    for (std::size_t s = 0; s < k; ++s) {
      const std::uint32_t p = lists.index[u * k + s];
      if (p == kNone) continue;
      entries[fill[p]++] = {lists.distance[u * k + s], static_cast<std::uint32_t>(u), lists.fresh[u * k + s]};
    }
  }
  offsets.assign(m + 1, 0);
  members.clear();
  fresh.clear();
  for (std::size_t p = 0; p < m; ++p) {
    if (p % kStopBlock == 0 && program_stopping()) return;
    auto first = entries.begin() + all_offsets[p], last = entries.begin() + all_offsets[p + 1];
    const std::size_t keep = std::min<std::size_t>(2 * k, static_cast<std::size_t>(last - first));
    std::partial_sort(first, first + static_cast<std::ptrdiff_t>(keep), last, [](const Entry& a, const Entry& b) {
      return a.distance < b.distance || (a.distance == b.distance && a.point < b.point);
    });
    for (auto it = first; it != first + static_cast<std::ptrdiff_t>(keep); ++it) {
      members.push_back(it->point);
      fresh.push_back(it->fresh);
    }
    offsets[p + 1] = static_cast<std::uint32_t>(members.size());
  }
}

}  // namespace

Result<NeighbourTable> descent_neighbours(std::span<const double> x, std::size_t m, std::size_t d, std::size_t k,
                                          const ProgressSink& progress) {
  NeighbourTable table = NeighbourTable::empty(m, k);
  std::size_t reported = 0;
  auto report_until = [&](double fraction) {
    const std::size_t until = std::min(m, static_cast<std::size_t>(fraction * static_cast<double>(m)));
    report_neighbours_found(progress, reported, until, m);
    reported = std::max(reported, until);
  };
  if (k == 0 || m == 0) {
    report_until(1.0);
    return table;
  }

  // Points with a non-finite coordinate are nobody's neighbours and have none.
  std::vector<std::uint32_t> valid;
  valid.reserve(m);
  for (std::size_t i = 0; i < m; ++i) {
    bool finite = true;
    for (std::size_t c = 0; c < d && finite; ++c) finite = std::isfinite(x[i * d + c]);
    if (finite) valid.push_back(static_cast<std::uint32_t>(i));
  }

  // First lists: the nearest of each point's fellows in the leaves of the trees.
  const std::size_t leaf = std::max<std::size_t>(2 * k, 32);
  std::vector<std::vector<std::uint32_t>> tree_points(kTrees, valid);
  std::vector<std::vector<std::size_t>> tree_leaves(kTrees);
  std::vector<std::vector<std::uint32_t>> leaf_of(kTrees, std::vector<std::uint32_t>(m, kNone));
  parallel::for_each_item(kTrees, [&](std::size_t t) {
    build_tree(x, d, tree_points[t], leaf, kTreeSeed + t, tree_leaves[t]);
    for (std::size_t l = 0; l + 1 < tree_leaves[t].size(); ++l) {
      for (std::size_t p = tree_leaves[t][l]; p < tree_leaves[t][l + 1]; ++p) {
        leaf_of[t][tree_points[t][p]] = static_cast<std::uint32_t>(l);
      }
    }
  });
  if (program_stopping()) return fail(stopped_error());
  Lists lists(m, k);
  parallel::for_each_block(valid.size(), kPointsPerBlock, [&](std::size_t, std::size_t begin, std::size_t end) {
    if (program_stopping()) return;  // looked at after the pass
    for (std::size_t v = begin; v < end; ++v) {
      const std::uint32_t u = valid[v];
      const double* xu = x.data() + std::size_t{u} * d;
      for (std::size_t t = 0; t < kTrees; ++t) {
        const std::size_t l = leaf_of[t][u];
        for (std::size_t p = tree_leaves[t][l]; p < tree_leaves[t][l + 1]; ++p) {
          const std::uint32_t w = tree_points[t][p];
          if (w != u) lists.offer(u, squared_distance(xu, x.data() + std::size_t{w} * d, d), w);
        }
      }
    }
  });
  tree_points.clear();
  leaf_of.clear();
  if (program_stopping()) return fail(stopped_error());
  report_until(0.2);

  // Rounds of descent, each reading the lists of the round before.
  std::vector<std::uint32_t> reverse_offsets, reverse_members;
  std::vector<std::uint8_t> reverse_fresh;
  const std::size_t blocks = (valid.size() + kPointsPerBlock - 1) / kPointsPerBlock;
  std::vector<std::size_t> changes(blocks);
  for (std::size_t round = 0; round < kMaxRounds; ++round) {
    reverse_lists(lists, m, reverse_offsets, reverse_members, reverse_fresh);
    if (program_stopping()) return fail(stopped_error());
    const Lists before = lists;
    std::fill(lists.fresh.begin(), lists.fresh.end(), 0);
    parallel::for_blocks(blocks, 1, [&](std::size_t first_block, std::size_t last_block) {
      // A mark per point for the candidates already offered to the current point.
      std::vector<std::uint32_t> seen(m, 0);
      std::uint32_t mark = 0;
      for (std::size_t block = first_block; block < last_block; ++block) {
        if (program_stopping()) return;  // looked at after the round
        std::size_t changed = 0;
        const std::size_t end = std::min(valid.size(), (block + 1) * kPointsPerBlock);
        for (std::size_t v = block * kPointsPerBlock; v < end; ++v) {
          const std::uint32_t u = valid[v];
          const double* xu = x.data() + std::size_t{u} * d;
          ++mark;
          seen[u] = mark;
          for (std::size_t s = 0; s < k; ++s) {
            if (before.index[u * k + s] != kNone) seen[before.index[u * k + s]] = mark;
          }
          auto consider = [&](std::uint32_t q) {
            if (q == kNone || seen[q] == mark) return;
            seen[q] = mark;
            const double limit = lists.distance[u * k + k - 1];
            const double* xq = x.data() + std::size_t{q} * d;
            double sum = 0;
            std::size_t c = 0;
            for (; c < d && !(sum > limit); ++c) {
              const double t = xu[c] - xq[c];
              sum += t * t;
            }
            if (c == d && lists.offer(u, sum, q)) ++changed;
          };
          // The neighbours p of u (its list and the points listing it), then theirs; a pair is new
          // when either step arrived in the last round.
          auto neighbours_of = [&](std::uint32_t p, bool p_fresh) {
            for (std::size_t s = 0; s < k; ++s) {
              if (p_fresh || before.fresh[p * k + s]) consider(before.index[p * k + s]);
            }
            for (std::uint32_t r = reverse_offsets[p]; r < reverse_offsets[p + 1]; ++r) {
              if (p_fresh || reverse_fresh[r]) consider(reverse_members[r]);
            }
          };
          for (std::size_t s = 0; s < k; ++s) {
            const std::uint32_t p = before.index[u * k + s];
            if (p != kNone) neighbours_of(p, before.fresh[u * k + s] != 0);
          }
          for (std::uint32_t r = reverse_offsets[u]; r < reverse_offsets[u + 1]; ++r) {
            neighbours_of(reverse_members[r], reverse_fresh[r] != 0);
          }
        }
        changes[block] = changed;
      }
    });
    if (program_stopping()) return fail(stopped_error());
    std::size_t changed = 0;
    for (std::size_t c : changes) changed += c;
    report_until(0.2 + 0.8 * static_cast<double>(round + 1) / static_cast<double>(kMaxRounds));
    if (static_cast<double>(changed) < kSettled * static_cast<double>(valid.size() * k)) break;
  }
  report_until(1.0);

  for (std::size_t e = 0; e < m * k; ++e) {
    table.indices[e] = lists.index[e];
    table.distances[e] = lists.index[e] == kNone ? kInf : std::sqrt(std::max(lists.distance[e], 0.0));
  }
  return table;
}

}  // namespace morvantix::embedding
