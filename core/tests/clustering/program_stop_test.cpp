// The fits at the program's stop: each fails with the stop's failure instead of answering a fit
// it did not finish. The stop is never lowered, so each test raises it in a process of its own.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/clustering/dbscan.hpp"
#include "core/clustering/gmm.hpp"
#include "core/clustering/kmeans.hpp"
#include "core/common/program_stop.hpp"
#include "core/tests/clustering/point_sets.hpp"

namespace morvantix::clustering {
namespace {

struct StopCase {
  const char* name;
  std::function<Result<void>()> run;  // the fit's failure, or nothing when it answered a fit
};

template <class T>
Result<void> outcome_of(const Result<T>& result) {
  if (result) return {};
  return std::unexpected(result.error());
}

// Raises the stop between two runs of every fit; the exit status is 0 when each run before the
// stop answered a fit and each run after it failed with the stop, and the faults go to stderr.
int fits_across_the_stop() {
  const test_points::PointSet plane = test_points::dbscan_plane();
  const test_points::PointSet space = test_points::dbscan_space();
  KMeansParams kmeans;
  kmeans.k = 3;
  KMeansParams one = kmeans;
  one.k = 1;  // no seeding rounds: only the iterations look at the stop
  GmmParams mixture;
  mixture.k = 3;
  const std::vector<StopCase> cases = {
      {"k-means seeding", [&] { return outcome_of(kmeans_plus_plus(plane.view(), 3, 42)); }},
      {"k-means", [&] { return outcome_of(kmeans_fit(kmeans, plane.view())); }},
      {"k-means of one cluster", [&] { return outcome_of(kmeans_fit(one, plane.view())); }},
      {"mixture", [&] { return outcome_of(gmm_fit(mixture, plane.view())); }},
      {"mixture with its likelihood", [&] { return outcome_of(gmm_fit_predict(mixture, plane.view())); }},
      {"DBSCAN on the grid", [&] { return outcome_of(dbscan::run_dbscan(plane.view(), 0.04, 5)); }},
      {"DBSCAN by region", [&] { return outcome_of(dbscan::run_dbscan_by_region(plane.view(), 0.04, 5)); }},
      {"DBSCAN in three dimensions", [&] { return outcome_of(dbscan::run_dbscan(space.view(), 0.5, 6)); }},
  };
  // Each fit answers before the stop, so that a failure below is the stop's alone.
  for (const StopCase& c : cases) {
    if (!c.run()) return 3;
  }
  raise_program_stop();
  std::string wrong;
  for (const StopCase& c : cases) {
    const auto outcome = c.run();
    if (outcome) {
      wrong += std::string(c.name) + ": answered a fit; ";
    } else if (outcome.error() != stopped_error()) {
      wrong += std::string(c.name) + ": " + outcome.error().display() + "; ";
    }
  }
  std::fputs(wrong.c_str(), stderr);
  return wrong.empty() ? 0 : 1;
}

class ClusteringStopDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ClusteringStopDeathTest, EveryFitFailsWithTheStopOnceItIsRaised) {
  EXPECT_EXIT(std::_Exit(fits_across_the_stop()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace morvantix::clustering
