// The embedding at the program's stop: raised while a stage runs (from the progress reports, which
// come on the computing thread), the run fails with the stop's failure and nothing after that
// stage is computed. The stop is never lowered, so each case runs in a process of its own.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/common/program_stop.hpp"
#include "core/embedding/pipeline.hpp"
#include "core/tests/clustering/point_sets.hpp"
#include "core/tests/embedding/fixtures.hpp"

namespace morvantix::embedding {
namespace {

struct StopCase {
  const char* name;
  test_points::PointSet points;
  EmbeddingStage stage;      // the stage whose report raises the stop
  std::size_t report;        // counted from 1 within that stage
  const char* reached_text;  // what the case reaches
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

// Embeds the case's points, raising the stop at its report; the exit status is 0 when the run
// failed with the stop and reported nothing past it, and the faults go to stderr.
int embedding_stopped_at(const StopCase& c) {
  const std::size_t d = c.points.dims, n = c.points.rows();
  const fcs::FcsFile file = testing_support::file_of(c.points.values, n, d);
  UmapParams params;
  for (std::size_t j = 0; j < d; ++j) params.parameters.push_back(j);
  params.max_points = n;
  std::size_t seen = 0, after = 0, later_stages = 0;
  bool raised = false;
  const auto r = run_umap(file, params, [&](const UmapProgress& p) {
    if (raised) {
      ++after;
      later_stages += p.stage > static_cast<std::uint8_t>(c.stage);
      return;
    }
    if (p.stage == static_cast<std::uint8_t>(c.stage) && ++seen == c.report) {
      raise_program_stop();
      raised = true;
    }
  });
  std::string wrong;
  if (!raised) wrong += "the stop was never raised; ";
  if (r) wrong += "answered an embedding; ";
  if (!r && r.error() != stopped_error()) wrong += "failed otherwise: " + r.error().display() + "; ";
  if (later_stages > 0) wrong += std::to_string(later_stages) + " reports of later stages; ";
  // The layout reports once per epoch: an epoch after the stop's is one too many.
  if (c.stage == EmbeddingStage::Layout && after > 0) wrong += std::to_string(after) + " epochs after the stop; ";
  std::fputs(wrong.c_str(), stderr);
  return wrong.empty() ? 0 : 1;
}

class EmbeddingStopDeathTest : public ::testing::TestWithParam<StopCase> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(EmbeddingStopDeathTest, TheRunFailsAndComputesNothingPastTheStop) {
  const StopCase& c = GetParam();
  EXPECT_EXIT(std::_Exit(embedding_stopped_at(c)), ::testing::ExitedWithCode(0), "") << c.reached_text;
}

INSTANTIATE_TEST_SUITE_P(
    Stages, EmbeddingStopDeathTest,
    ::testing::Values(StopCase{"tree_search", test_points::embedding_blobs(), EmbeddingStage::NearestNeighbours, 1,
                               "the k-d tree search (five coordinates), after its first batch"},
                      StopCase{"full_scan", test_points::blobs10(300, false), EmbeddingStage::NearestNeighbours, 1,
                               "the full scan (ten coordinates, 2400 points), after its first batch"},
                      StopCase{"descent", test_points::blobs10(1100, false), EmbeddingStage::NearestNeighbours, 1,
                               "the neighbour descent (8800 points), after its first lists and before its rounds"},
                      StopCase{"graph", test_points::embedding_blobs(), EmbeddingStage::Graph, 1,
                               "the fuzzy graph, before the layout"},
                      StopCase{"layout", test_points::embedding_blobs(), EmbeddingStage::Layout, 5,
                               "the layout, at its fifth epoch of 200"}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvantix::embedding
