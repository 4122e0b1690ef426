#include "core/clustering/kmeans.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/clustering/lcg64.hpp"
#include "core/common/parallel.hpp"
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
  Lcg64 h(~std::uint64_t{0});  // seed + 1 wraps to 0: the first value is the increment
  EXPECT_EQ(h.next(), Lcg64::kIncrement);
}

TEST(KMeansTest, EmptyInputGivesTheEmptyFit) {
  const std::vector<double> values = {1, 2};
  for (const ClusterFit& fit : {kmeans_fit(params(3), PointMatrix(values, 0, 2)),
                                kmeans_fit(params(0), PointMatrix(values, 1, 2))}) {
    EXPECT_TRUE(fit.labels.empty());
    EXPECT_EQ(fit.k, 0u);
    EXPECT_FALSE(fit.centers.has_value());
  }
}

TEST(KMeansTest, WorkedSeedingAndLloyd) {
  // Seed 42: the first draw picks row 2 (10); D = 100, 81, 0, 1 and the second draw's fraction
  // 0.63317 puts the target at 115.24, reached at row 1 (1). Lloyd then converges in two rounds.
  const std::vector<double> values = {0, 1, 10, 11};
  const ClusterFit fit = kmeans_fit(params(2), PointMatrix(values, 4, 1));
  EXPECT_EQ(fit.labels, (Labels{1, 1, 0, 0}));
  EXPECT_EQ(fit.k, 2u);
  ASSERT_TRUE(fit.centers.has_value());
  EXPECT_EQ(fit.centers->values, (std::vector<double>{10.5, 0.5}));

  const ClusterFit seeded = kmeans_fit(params(2, 42, 0), PointMatrix(values, 4, 1));
  EXPECT_EQ(seeded.labels, (Labels{0, 0, 0, 0}));
  EXPECT_EQ(seeded.centers->values, (std::vector<double>{10, 1}));

  // An absent seed is seed 42.
  const ClusterFit absent = kmeans_fit(params(2, std::nullopt), PointMatrix(values, 4, 1));
  EXPECT_EQ(absent.labels, fit.labels);
  EXPECT_EQ(absent.centers, fit.centers);
}

TEST(KMeansTest, MoreClustersThanPoints) {
  const std::vector<double> values = {0, 0, 5, 5, 9, 1};
  const ClusterFit fit = kmeans_fit(params(10), PointMatrix(values, 3, 2));
  EXPECT_EQ(fit.k, 3u);
  EXPECT_EQ(fit.centers->rows, 3u);
  EXPECT_TRUE(test_points::same_partition(fit.labels, Labels{0, 1, 2}));
}

TEST(KMeansTest, IdenticalPointsLeaveTheOtherClustersEmpty) {
  const std::vector<double> values(20, 3.0);  // ten points (3, 3)
  const ClusterFit fit = kmeans_fit(params(3), PointMatrix(values, 10, 2));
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
  const ClusterFit loose = kmeans_fit(params(2, 42, 300, 1e9), set.view());
  const ClusterFit one = kmeans_fit(params(2, 42, 1, 0.0), set.view());
  EXPECT_EQ(loose.labels, one.labels);
  EXPECT_EQ(loose.centers, one.centers);
  const ClusterFit converged = kmeans_fit(params(2, 42, 300, 0.0), set.view());
  const ClusterFit again = kmeans_fit(params(2, 42, 301, 0.0), set.view());
  EXPECT_EQ(converged.centers, again.centers);
  EXPECT_NE(converged.centers, one.centers);
}

TEST(KMeansTest, RecoversSeparatedBlobsLikeScikitLearn) {
  const auto set = test_points::separated_blobs();
  const ClusterFit fit = kmeans_fit(params(4), set.view());
  EXPECT_TRUE(test_points::same_partition(fit.labels, reference::kKMeansSeparatedBlobs));
  EXPECT_TRUE(test_points::same_partition(fit.labels, set.truth));
}

TEST(KMeansTest, SameResultOnEveryRunAndThreadCount) {
  const auto set = test_points::blobs(5, {{0, 0, 0}, {3, 1, 0}, {1, 4, 2}, {5, 5, 5}}, {30000, 20000, 25000, 5000},
                                      {3.0, 2.0, 4.0, 1.0});
  parallel::thread_limit = 1;
  const ClusterFit single = kmeans_fit(params(6, 7), set.view());
  parallel::thread_limit = 0;
  const ClusterFit threaded = kmeans_fit(params(6, 7), set.view());
  EXPECT_EQ(single.labels, threaded.labels);
  EXPECT_EQ(single.centers, threaded.centers);
  const ClusterFit other_seed = kmeans_fit(params(6, 8), set.view());
  EXPECT_NE(other_seed.centers, threaded.centers);
}

}  // namespace
}  // namespace morvantix::clustering
