#include "core/clustering/kmeans.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/clustering/lcg64.hpp"
#include "core/common/parallel.hpp"
#include "core/common/vector_width.hpp"
#include "core/tests/clustering/point_sets.hpp"
#include "core/tests/clustering/sklearn_reference.hpp"

namespace morvantix::clustering {
namespace {

using Labels = std::vector<std::int32_t>;

KMeansParams params(std::size_t k, std::optional<std::uint64_t> seed = 42, std::size_t max_iter = 300,
                    double tol = 1e-4) {
  KMeansParams p;
  p.k = k;
  p.seed = seed;
  p.max_iter = max_iter;
  p.tol = tol;
  return p;
}

TEST(Lcg64Test, RawStateStream) {
  Lcg64 g(42);
  EXPECT_EQ(g.next(), 0xe9c97f1ad483dddeULL);  // (42 + 1) * multiplier + increment
  Lcg64 h(~std::uint64_t{0});                  // seed + 1 wraps to 0: the first value is the increment
  EXPECT_EQ(h.next(), Lcg64::kIncrement);
}

TEST(KMeansTest, EmptyInputGivesTheEmptyFit) {
  const std::vector<double> values = {1, 2};
  for (const ClusterFit& fit : {kmeans_fit(params(3), PointMatrix(values, 0, 2)).value(),
                                kmeans_fit(params(0), PointMatrix(values, 1, 2)).value()}) {
    EXPECT_TRUE(fit.labels.empty());
    EXPECT_EQ(fit.k, 0u);
    EXPECT_FALSE(fit.centers.has_value());
  }
}

TEST(KMeansTest, WorkedSeedingAndLloyd) {
  // Seed 42: the first draw picks row 2 (10); D = 100, 81, 0, 1 (total 182) and the two candidates
  // (2 + floor(ln 2)) come from the fractions 0.63317 (target 115.24, reached at row 1) and 0.45587
  // (82.97, reached at row 0). Both leave a total of 2, so the first, row 1 (1), is kept. Lloyd then
  // converges in two rounds.
  const std::vector<double> values = {0, 1, 10, 11};
  const ClusterFit fit = kmeans_fit(params(2), PointMatrix(values, 4, 1)).value();
  EXPECT_EQ(fit.labels, (Labels{1, 1, 0, 0}));
  EXPECT_EQ(fit.k, 2u);
  ASSERT_TRUE(fit.centers.has_value());
  EXPECT_EQ(fit.centers->values, (std::vector<double>{10.5, 0.5}));

  const ClusterFit seeded = kmeans_fit(params(2, 42, 0), PointMatrix(values, 4, 1)).value();
  EXPECT_EQ(seeded.labels, (Labels{0, 0, 0, 0}));
  EXPECT_EQ(seeded.centers->values, (std::vector<double>{10, 1}));

  // An absent seed is seed 42.
  const ClusterFit absent = kmeans_fit(params(2, std::nullopt), PointMatrix(values, 4, 1)).value();
  EXPECT_EQ(absent.labels, fit.labels);
  EXPECT_EQ(absent.centers, fit.centers);
}

TEST(KMeansTest, MoreClustersThanPoints) {
  const std::vector<double> values = {0, 0, 5, 5, 9, 1};
  const ClusterFit fit = kmeans_fit(params(10), PointMatrix(values, 3, 2)).value();
  EXPECT_EQ(fit.k, 3u);
  EXPECT_EQ(fit.centers->rows, 3u);
  EXPECT_TRUE(test_points::same_partition(fit.labels, Labels{0, 1, 2}));
}

TEST(KMeansTest, IdenticalPointsLeaveTheOtherClustersEmpty) {
  const std::vector<double> values(20, 3.0);  // ten points (3, 3)
  const ClusterFit fit = kmeans_fit(params(3), PointMatrix(values, 10, 2)).value();
  EXPECT_EQ(fit.labels, Labels(10, 0));
  EXPECT_EQ(fit.centers->values, (std::vector<double>{3, 3, 0, 0, 0, 0}));
}

TEST(KMeansTest, AssignmentTiesAndNaN) {
  DenseMatrix centers(3, 1);
  centers.values = {0, 2, 2};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> values = {1, 2, 1.5, nan, 5};
  Labels labels(5, -7);
  assign_nearest(centers, PointMatrix(values, 5, 1), labels);
  EXPECT_EQ(labels, (Labels{0, 1, 1, 0, 1}));
}

TEST(KMeansTest, ToleranceDecidesWhenToStop) {
  // A slowly settling run: with tol = 0 every one of max_iter rounds runs, so one more round may
  // still move the centres; a loose tolerance stops after the first round.
  const auto set = test_points::blobs(3, {{0, 0}, {1.5, 0}}, {200, 200}, {2.0, 2.0});
  const ClusterFit loose = kmeans_fit(params(2, 42, 300, 1e9), set.view()).value();
  const ClusterFit one = kmeans_fit(params(2, 42, 1, 0.0), set.view()).value();
  EXPECT_EQ(loose.labels, one.labels);
  EXPECT_EQ(loose.centers, one.centers);
  const ClusterFit converged = kmeans_fit(params(2, 42, 300, 0.0), set.view()).value();
  const ClusterFit again = kmeans_fit(params(2, 42, 301, 0.0), set.view()).value();
  EXPECT_EQ(converged.centers, again.centers);
  EXPECT_NE(converged.centers, one.centers);
}

TEST(KMeansTest, RecoversSeparatedBlobsLikeScikitLearn) {
  const auto set = test_points::separated_blobs();
  const ClusterFit fit = kmeans_fit(params(4), set.view()).value();
  EXPECT_TRUE(test_points::same_partition(fit.labels, reference::kKMeansSeparatedBlobs));
  EXPECT_TRUE(test_points::same_partition(fit.labels, set.truth));

  // Eight blobs in ten dimensions: every blob is one cluster (a single draw per centre used to leave
  // two blobs in one), and on touching blobs the inertia is within 1% of scikit-learn's.
  const auto separated = test_points::blobs10(2500, false);
  EXPECT_TRUE(test_points::same_partition(kmeans_fit(params(8), separated.view()).value().labels, separated.truth));
  const auto touching = test_points::blobs10(2500, true);
  const ClusterFit close = kmeans_fit(params(8), touching.view()).value();
  double inertia = 0;
  for (std::size_t i = 0; i < touching.rows(); ++i) {
    inertia += squared_distance(touching.view().row(i).data(), close.centers->row(close.labels[i]).data(), 10);
  }
  EXPECT_LE(inertia, 1.01 * reference::kKMeansTouchingBlobs10Inertia);
}

TEST(KMeansTest, SeedingStaysOnDataRowsWhenDistancesOverflow) {
  // Squared distances of 1e400 count as the largest finite double and their total overflows: every
  // draw must still land on a row of the points, whichever seed.
  const std::vector<double> values = {-1e200, 0, 1e200, 5};
  for (std::uint64_t seed = 0; seed < 200; ++seed) {
    const DenseMatrix centres = kmeans_plus_plus(PointMatrix(values, 4, 1), 3, seed * 7919).value();
    for (double c : centres.values) EXPECT_TRUE(c == -1e200 || c == 0 || c == 1e200 || c == 5) << seed;
  }
}

TEST(KMeansTest, SameResultOnEveryRunThreadCountAndVectorWidth) {
  // Forty dimensions, so that each pass has enough work to be spread over threads.
  std::vector<std::vector<double>> centres(4, std::vector<double>(40));
  for (std::size_t c = 0; c < 4; ++c) {
    for (std::size_t m = 0; m < 40; ++m) centres[c][m] = static_cast<double>((c * 7 + m * 3) % 10);
  }
  const auto set = test_points::blobs(5, centres, {15000, 10000, 12500, 2500}, {1.0, 1.5, 2.0, 1.0});
  parallel::thread_limit = 1;
  simd::width_limit = 1;
  const ClusterFit single = kmeans_fit(params(4, 7, 20), set.view()).value();
  for (const int width : {1, 0}) {
    simd::width_limit = width;
    parallel::thread_limit = 0;
    const ClusterFit threaded = kmeans_fit(params(4, 7, 20), set.view()).value();
    EXPECT_EQ(single.labels, threaded.labels);
    EXPECT_EQ(single.centers, threaded.centers);
  }
  simd::width_limit = 0;
  EXPECT_NE(kmeans_plus_plus(set.view(), 4, 7).value(), kmeans_plus_plus(set.view(), 4, 8).value());
}

}  // namespace
}  // namespace morvantix::clustering
