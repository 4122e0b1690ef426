#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/common/parallel.hpp"
#include "core/embedding/fuzzy.hpp"
#include "core/embedding/knn.hpp"
#include "core/preprocess/scaling.hpp"
#include "core/tests/clustering/point_sets.hpp"

namespace morvantix::embedding {
namespace {

constexpr auto kNone = NeighbourTable::kNone;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<std::uint32_t> neighbours_of(const NeighbourTable& t, std::size_t i) {
  return {t.neighbours(i), t.neighbours(i) + t.k};
}

TEST(NearestNeighboursTest, OrderTiesAndDistances) {
  // Points on a line: 0, 1, -1, 3, 1.
  const std::vector<double> x = {0, 1, -1, 3, 1};
  std::vector<UmapProgress> events;
  const NeighbourTable t = nearest_neighbours(x, 5, 1, 2, [&](const UmapProgress& p) { events.push_back(p); }).value();
  // Equidistant candidates: the lower index first, and the last place goes to the lower index.
  EXPECT_EQ(neighbours_of(t, 0), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(neighbours_of(t, 1), (std::vector<std::uint32_t>{4, 0}));  // a duplicate at distance 0
  EXPECT_EQ(neighbours_of(t, 3), (std::vector<std::uint32_t>{1, 4}));
  EXPECT_EQ(t.distances_of(1)[0], 0.0);
  EXPECT_EQ(t.distances_of(3)[0], 2.0);
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0], (UmapProgress{0, 0.2f, 0.27f * 0.2f}));
  EXPECT_EQ(events[4], (UmapProgress{0, 1.0f, 0.27f}));
}

TEST(NearestNeighboursTest, NonFinitePointsLeaveEmptySlots) {
  const std::vector<double> x = {0, 0, 1, 0, kNaN, 0, 3, 0};
  const NeighbourTable t = nearest_neighbours(x, 4, 2, 3, nullptr).value();
  EXPECT_EQ(neighbours_of(t, 0), (std::vector<std::uint32_t>{1, 3, kNone}));
  EXPECT_EQ(neighbours_of(t, 2), (std::vector<std::uint32_t>{kNone, kNone, kNone}));
  EXPECT_TRUE(std::isinf(t.distances_of(0)[2]));
}

TEST(NearestNeighboursTest, MatchesBruteForceOnEveryThreadCount) {
  const auto set = test_points::uniform(3, 3000, 3, 0.0, 1.0);
  parallel::thread_limit = 1;
  const NeighbourTable single = nearest_neighbours(set.values, 3000, 3, 7, nullptr).value();
  parallel::thread_limit = 0;
  const NeighbourTable threaded = nearest_neighbours(set.values, 3000, 3, 7, nullptr).value();
  EXPECT_EQ(single.indices, threaded.indices);
  EXPECT_EQ(single.distances, threaded.distances);
  for (std::size_t i : {0u, 1234u, 2999u}) {
    std::vector<std::pair<double, std::uint32_t>> all;
    for (std::uint32_t j = 0; j < 3000; ++j) {
      if (j == i) continue;
      double s = 0;
      for (std::size_t c = 0; c < 3; ++c) {
        const double t = set.values[i * 3 + c] - set.values[j * 3 + c];
        s += t * t;
      }
      all.emplace_back(s, j);
    }
    std::sort(all.begin(), all.end());
    for (std::size_t r = 0; r < 7; ++r) {
      EXPECT_EQ(threaded.neighbours(i)[r], all[r].second);
      EXPECT_EQ(threaded.distances_of(i)[r], std::sqrt(all[r].first));
    }
  }
}

TEST(NearestNeighboursTest, TreeSearchKeepsExactlyTheFullScansNeighbours) {
  // Points on an integer grid (many equal distances, duplicates) and wider random points, with a
  // point of non-finite coordinates: the tree gives the full scan's table to the bit.
  struct Case {
    const char* what;
    std::vector<double> x;
    std::size_t d, k;
  };
  std::vector<double> grid;
  for (int i = 0; i < 3000; ++i) {
    grid.push_back((i * 7) % 13);
    grid.push_back((i * 11) % 17);
  }
  grid[2 * 1500] = kNaN;
  const auto wide = test_points::blobs(4, {std::vector<double>(12, 0.0), std::vector<double>(12, 3.0)}, {1500, 1500},
                                       {2.0, 4.0});
  const Case cases[] = {
      {"grid", grid, 2, 15}, {"twelve dimensions", wide.values, 12, 10}, {"one neighbour", grid, 2, 1}};
  for (const Case& c : cases) {
    const std::size_t m = c.x.size() / c.d;
    const NeighbourTable tree = tree_neighbours(c.x, m, c.d, c.k, nullptr).value();
    const NeighbourTable scan = brute_force_neighbours(c.x, m, c.d, c.k, nullptr).value();
    EXPECT_EQ(tree.indices, scan.indices) << c.what;
    EXPECT_EQ(tree.distances, scan.distances) << c.what;
  }
}

TEST(NearestNeighboursTest, DescentFindsNearlyAllExactNeighboursOnEveryThreadCount) {
  // Eight touching blobs in ten dimensions, standardised as the pipeline does: the descent keeps at
  // least 99% of the exact neighbours, its distances are the true ones, and its table is the same on
  // one thread, three and all.
  auto set = test_points::blobs10(1500, true);
  const std::size_t m = set.rows(), k = 15;
  preprocess::scaling::standardize_columns(set.values, m, 10);
  const NeighbourTable exact = brute_force_neighbours(set.values, m, 10, k, nullptr).value();
  std::vector<NeighbourTable> runs;
  for (const std::size_t threads : {1, 3, 0}) {
    parallel::thread_limit = threads;
    runs.push_back(descent_neighbours(set.values, m, 10, k, nullptr).value());
  }
  parallel::thread_limit = 0;
  for (const NeighbourTable& run : runs) {
    EXPECT_EQ(run.indices, runs[0].indices);
    EXPECT_EQ(run.distances, runs[0].distances);
  }
  std::size_t found = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const std::uint32_t* want = exact.neighbours(i);
    for (std::size_t r = 0; r < k; ++r) {
      const std::uint32_t j = runs[0].neighbours(i)[r];
      found += std::find(want, want + k, j) != want + k;
      double s = 0;
      for (std::size_t c = 0; c < 10; ++c) {
        const double t = set.values[i * 10 + c] - set.values[j * 10 + c];
        s += t * t;
      }
      ASSERT_EQ(runs[0].distances_of(i)[r], std::sqrt(s));
      if (r > 0) {
        ASSERT_LE(runs[0].distances_of(i)[r - 1], runs[0].distances_of(i)[r]);
      }
    }
  }
  EXPECT_GE(static_cast<double>(found) / static_cast<double>(m * k), 0.99);

  // A point with a non-finite coordinate has no neighbours and is nobody's.
  set.values[10 * 77 + 3] = kNaN;
  const NeighbourTable holed = descent_neighbours(set.values, m, 10, k, nullptr).value();
  EXPECT_EQ(neighbours_of(holed, 77), std::vector<std::uint32_t>(k, kNone));
  EXPECT_EQ(std::count(holed.indices.begin(), holed.indices.end(), 77u), 0);
}

NeighbourTable table_of(std::size_t k, std::vector<std::vector<std::uint32_t>> lists,
                        std::vector<std::vector<double>> distances) {
  NeighbourTable t;
  t.points = lists.size();
  t.k = k;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    t.indices.insert(t.indices.end(), lists[i].begin(), lists[i].end());
    t.distances.insert(t.distances.end(), distances[i].begin(), distances[i].end());
  }
  return t;
}

TEST(SmoothKnnTest, RhoSkipsDuplicatesAndSigmaHitsTheTarget) {
  const NeighbourTable t = table_of(3, {{1, 2, 3}, {0, 2, 3}, {0, 1, 3}, {0, 1, 2}},
                                    {{0, 0.5, 2.0}, {0, 0, 0}, {1, 1, 1}, {2, 2.5, 3.5}});
  const Calibration c = smooth_knn(t);
  EXPECT_EQ(c.rho[0], 0.5);
  EXPECT_EQ(c.rho[1], 0.0);  // every neighbour a duplicate
  EXPECT_EQ(c.rho[2], 1.0);
  EXPECT_EQ(c.rho[3], 2.0);
  // All memberships are 1 when no neighbour lies beyond rho; the bisection then halves 64 times.
  EXPECT_EQ(membership(0, c.rho[1], c.sigma[1]), 1.0);
  EXPECT_EQ(c.sigma[1], std::ldexp(1.0, -64));
  EXPECT_EQ(c.sigma[2], std::ldexp(1.0, -64));
  EXPECT_EQ(c.sigma[0], std::ldexp(1.0, -64));  // two memberships of 1 already pass log2(3)
  double sum = 0;
  for (std::size_t s = 0; s < 3; ++s) sum += membership(t.distances_of(3)[s], c.rho[3], c.sigma[3]);
  EXPECT_LT(std::abs(sum - std::log2(3.0)), 1e-5);
}

TEST(FuzzyUnionTest, EntryOrderAndWeights) {
  // 0 <-> 1 mutual, 2 lists 0 but 0 does not list 2, 1 lists 2.
  const NeighbourTable t = table_of(2, {{1, 2}, {0, 2}, {0, 1}}, {{1, 3}, {1, 2}, {3, 2}});
  Calibration c;
  c.rho = {1, 1, 2};
  c.sigma = {1, 1, 1};
  const FuzzyGraph g = fuzzy_union(t, c);
  const double a02 = std::exp(-2.0);  // 0's membership of 2 (distance 3, rho 1)
  const double a20 = std::exp(-1.0);  // 2's membership of 0 (distance 3, rho 2)
  EXPECT_EQ(g.edge_heads, (std::vector<std::uint32_t>{0, 1, 0, 2, 1, 2}));
  EXPECT_EQ(g.edge_tails, (std::vector<std::uint32_t>{1, 0, 2, 0, 2, 1}));
  ASSERT_EQ(g.size(), 6u);
  EXPECT_EQ(g.edge_weights[0], 1.0);  // memberships 1 and 1
  EXPECT_EQ(g.edge_weights[2], a02 + a20 - a02 * a20);
  EXPECT_EQ(g.edge_weights[3], g.edge_weights[2]);
  const double a12 = std::exp(-1.0);  // 1's membership of 2; 2 lists 1 at its rho: membership 1
  EXPECT_EQ(g.edge_weights[4], a12 + 1.0 - a12 * 1.0);
}

TEST(FuzzyUnionTest, OneSidedNeighbourhoods) {
  // 2 lists 0, 0 does not list 2: b = 0, and the pair appears once.
  const NeighbourTable t = table_of(1, {{1}, {0}, {0}}, {{1}, {1}, {4}});
  Calibration c;
  c.rho = {1, 1, 1};
  c.sigma = {1, 1, 2};
  const FuzzyGraph g = fuzzy_union(t, c);
  EXPECT_EQ(g.edge_heads, (std::vector<std::uint32_t>{0, 1, 0, 2}));
  EXPECT_EQ(g.edge_weights[2], std::exp(-1.5));
}

}  // namespace
}  // namespace morvantix::embedding
