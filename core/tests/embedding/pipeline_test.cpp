/*
 * Runs the whole reduction, from an event file to two derived columns with one value per event.
 * Generated point sets become files through file_of, and run_umap's outcome is checked for
 * refusals, column metadata, progress and repeatability. The quality checks score the embedding
 * with trustworthiness, which is itself compared with reference values first. The thread limit is
 * global state, so the test that changes it sets it back to 0 for the tests after it.
 */
#include "core/embedding/pipeline.hpp"
#include "core/fcs/data.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/common/parallel.hpp"
#include "core/tests/clustering/point_sets.hpp"
#include "core/tests/embedding/fixtures.hpp"
#include "core/tests/embedding/sklearn_reference.hpp"

namespace morvantix::embedding {
namespace {

using testing_support::file_of;
using testing_support::trustworthiness;

// The default cap of 20000 lies above the size of the generated sets, so those are subsampled only
// where a test passes a lower cap.
UmapParams request(std::vector<std::size_t> parameters, std::size_t k = 15, std::size_t max_points = 20000) {
  UmapParams p;
  p.parameters = std::move(parameters);
  p.n_neighbors = k;
  p.max_points = max_points;
  return p;
}

// Success comes back as text too, so accepted and refused requests can be compared in the same
// way. A refusal must also be of the clustering kind.
std::string refusal(const fcs::FcsFile& file, const UmapParams& params) {
  const auto r = run_umap(file, params, nullptr);
  if (r) return "succeeded";
  EXPECT_EQ(r.error().kind(), CoreErrorKind::Clustering);
  return r.error().text();
}

TEST(RunUmapTest, Refusals) {
  const auto set = test_points::uniform(1, 40, 3, 0.0, 1.0);
  const fcs::FcsFile file = file_of(set.values, 40, 3);
  // Values are row-major with three columns, so the first 45 make 15 events and the first 3 make
  // one.
  const fcs::FcsFile fifteen = file_of(std::span(set.values).first(45), 15, 3);
  const fcs::FcsFile one = file_of(std::span(set.values).first(3), 1, 3);
  EXPECT_EQ(refusal(file, request({0})), "UMAP needs at least 2 parameters to reduce, got 1");
  // Indices count from zero: a file with 3 parameters accepts 0 to 2.
  EXPECT_EQ(refusal(file, request({0, 3})), "parameter index 3 is out of range for a file with 3 parameters");
  // A point is not its own neighbour, so 15 events offer just 14 candidates for k = 15. The next
  // check shows that 16 events are enough.
  EXPECT_EQ(refusal(fifteen, request({0, 1})), "need more than 15 events to build a 15-neighbour graph, have 15");
  EXPECT_EQ(refusal(file_of(std::span(set.values).first(48), 16, 3), request({0, 1})), "succeeded");
  // With k = 0 the event count check passes (40 > 0), and the range check on k refuses instead.
  EXPECT_EQ(refusal(file, request({0, 1}, 0)), "k must be in 1..40 (a point cannot be its own neighbour), got 0");
  // One event with k = 0 breaks two rules; the number of points is reported before k.
  EXPECT_EQ(refusal(one, request({0, 1}, 0)), "k-NN needs at least 2 points, got 1");
  // The count is taken after the cap: a cap of 0 leaves 0 of the 40 events.
  EXPECT_EQ(refusal(file, request({0, 1}, 15, 0)), "need more than 15 events to build a 15-neighbour graph, have 0");
}

TEST(RunUmapTest, SubsampleAndColumns) {
  const auto set = test_points::embedding_blobs();
  const fcs::FcsFile file = file_of(set.values, 300, 5);
  std::vector<UmapProgress> events;
  const auto r = run_umap(file, request({0, 1, 2, 3, 4}, 10, 120), [&](const UmapProgress& p) { events.push_back(p); });
  ASSERT_TRUE(r.has_value()) << r.error().display();
  // The new columns are numbered after the file's own five, 0 to 4.
  EXPECT_EQ(r->x_index, 5u);
  EXPECT_EQ(r->y_index, 6u);
  EXPECT_EQ(r->embedded, 120u);
  EXPECT_EQ(r->not_embedded, 180u);
  EXPECT_EQ(r->seed, 42u);
  EXPECT_EQ(r->n_neighbors, 10u);
  const char* names[] = {"UMAP1", "UMAP2"};
  const char* labels[] = {"UMAP 1", "UMAP 2"};
  for (std::size_t c = 0; c < 2; ++c) {
    const DerivedColumn& column = r->columns[c];
    EXPECT_EQ(column.parameter.name, names[c]);
    EXPECT_EQ(column.parameter.label, labels[c]);
    EXPECT_EQ(column.parameter.index, 5 + c);
    EXPECT_EQ(column.parameter.bit_width, 16);
    EXPECT_TRUE(column.parameter.derived);
    EXPECT_FALSE(column.parameter.amplification.is_logarithmic());
    // A column covers all 300 events of the file; the 180 left out of the sample hold NaN, which
    // the loop below skips.
    ASSERT_EQ(column.values.size(), 300u);
    std::size_t finite = 0;
    double lowest = 1e300, highest = -1e300;
    for (double v : column.values) {
      if (std::isnan(v)) continue;
      ++finite;
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
    }
    EXPECT_EQ(finite, 120u);
    EXPECT_EQ(column.parameter.display, (std::pair{lowest, highest}));
    // The range is the largest magnitude, but at least 1: values from -12 to 8 would give 12, and
    // values from -0.2 to 0.5 would give 1.
    EXPECT_EQ(column.parameter.range, std::max({std::abs(lowest), highest, 1.0}));
  }
  // Progress: one event per point, two graph events, the end of the initial layout, 200 epochs.
  ASSERT_EQ(events.size(), 120u + 3u + 200u);
  // Events 0 to 119 belong to the neighbour search, so the graph begins at index 120. Its half-way
  // mark is 0.27 + 0.5 * 0.03 = 0.285.
  EXPECT_EQ(events[120], (UmapProgress{1, 0.0f, 0.27f}));
  EXPECT_EQ(events[121], (UmapProgress{1, 0.5f, 0.285f}));
  EXPECT_EQ(events[122], (UmapProgress{1, 1.0f, 0.30f}));
  EXPECT_EQ(events.back().overall, 1.0f);
  // Overall progress must not step back, also where one stage hands over to the next.
  for (std::size_t i = 1; i < events.size(); ++i) EXPECT_LE(events[i - 1].overall, events[i].overall);

  // A cap equal to the number of events leaves nothing out.
  const auto all = run_umap(file, request({0, 1}, 10, 300), nullptr);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->embedded, 300u);
  EXPECT_EQ(all->not_embedded, 0u);
}

TEST(RunUmapTest, ColumnWithoutFiniteValues) {
  const std::vector<double> nan(4, std::nan(""));
  const fcs::FcsParameter p = derived_parameter("UMAP1", "UMAP 1", 7, nan);
  // With no finite value there is no largest magnitude to take, so the range is a fixed 262144 and
  // not the floor of 1, and no display interval is set.
  EXPECT_EQ(p.range, 262144);
  EXPECT_FALSE(p.display.has_value());
  EXPECT_EQ(p.index, 7u);
}

TEST(RunUmapTest, SameCoordinatesOnEveryRunAndThreadCount) {
  // Three coordinates (the exact tree search) and seven over more than 8192 events (the descent),
  // both with a layout spread over threads: the same bits on one thread, three and fifteen.
  struct Case {
    const char* what;
    test_points::PointSet set;
    std::vector<std::size_t> parameters;
    std::size_t max_points;
  };
  // The first case has 3000 events under a cap of 2500, so the choice of the sample must repeat as
  // well. The second has 4400 + 4000 = 8400 events, past 8192 and below its cap.
  const Case cases[] = {
      {"uniform, 3 of 4 parameters", test_points::uniform(2, 3000, 4, 0.0, 1.0), {0, 1, 3}, 2500},
      {"blobs, 7 parameters",
       test_points::blobs(6, {std::vector<double>(7, 0.0), std::vector<double>(7, 4.0)}, {4400, 4000}, {2.0, 3.0}),
       {0, 1, 2, 3, 4, 5, 6},
       20000},
  };
  for (const Case& c : cases) {
    const std::size_t n = c.set.rows();
    const fcs::FcsFile file = file_of(c.set.values, n, c.set.dims);
    UmapParams p = request(c.parameters, 15, c.max_points);
    p.n_epochs = 20;
    std::vector<UmapOutcome> runs;
    for (const std::size_t threads : {1, 3, 15}) {
      parallel::thread_limit = threads;
      auto r = run_umap(file, p, nullptr);
      ASSERT_TRUE(r.has_value()) << c.what;
      runs.push_back(std::move(*r));
    }
    parallel::thread_limit = 0;
    for (const UmapOutcome& run : runs) {
      for (std::size_t k = 0; k < 2; ++k) {
        // The bytes are compared because NaN is unequal to itself, and events outside the sample
        // hold NaN.
        EXPECT_EQ(0, std::memcmp(runs[0].columns[k].values.data(), run.columns[k].values.data(), n * sizeof(double)))
            << c.what;  // NaN included
      }
    }
    // Another seed must change the coordinates; otherwise the equality above could hold with the
    // seed ignored.
    if (&c == &cases[0]) {
      p.seed = 43;
      const auto other = run_umap(file, p, nullptr);
      EXPECT_NE(0, std::memcmp(other->columns[0].values.data(), runs[0].columns[0].values.data(), n * sizeof(double)));
    }
  }
}

TEST(TrustworthinessTest, AgreesWithScikitLearn) {
  // The fixed picture the reference script measured: (x0 + x2, x1 - x3) plus a uniform disturbance.
  const auto set = test_points::embedding_blobs();
  // The reference constants belong to this exact picture: a change to the seed, the range or the
  // formula below needs them measured again.
  const auto noise = test_points::uniform(13, 300, 2, -3.0, 3.0);
  std::vector<double> y(600);
  for (std::size_t i = 0; i < 300; ++i) {
    const double* x = set.values.data() + 5 * i;
    y[2 * i] = x[0] + x[2] + noise.values[2 * i];
    y[2 * i + 1] = x[1] - x[3] + noise.values[2 * i + 1];
  }
  EXPECT_NEAR(trustworthiness(set.values, 5, y, 5), reference::kTrustworthinessK5, 1e-12);
  EXPECT_NEAR(trustworthiness(set.values, 5, y, 12), reference::kTrustworthinessK12, 1e-12);
}

TEST(RunUmapTest, KeepsSeparatedBlobsApart) {
  const auto set = test_points::embedding_blobs();
  // All 300 events fit under the default cap, so both columns are filled throughout and can be
  // copied without skipping NaN.
  const auto r = run_umap(file_of(set.values, 300, 5), request({0, 1, 2, 3, 4}), nullptr);
  ASSERT_TRUE(r.has_value());
  std::vector<double> y(600);
  for (std::size_t i = 0; i < 300; ++i) {
    y[2 * i] = r->columns[0].values[i];
    y[2 * i + 1] = r->columns[1].values[i];
  }
  EXPECT_GE(trustworthiness(set.values, 5, y, 5), 0.9);
  EXPECT_GE(trustworthiness(set.values, 5, y, 12), 0.9);
  // Every point's nearest embedded point comes from its own blob.
  std::size_t mixed = 0;
  for (std::size_t i = 0; i < 300; ++i) {
    // Starting at i is harmless to the count, as a point shares its own blob; a finite distance
    // below 1e300 replaces it.
    std::size_t nearest = i;
    double best = 1e300;
    for (std::size_t j = 0; j < 300; ++j) {
      const double d = std::hypot(y[2 * i] - y[2 * j], y[2 * i + 1] - y[2 * j + 1]);
      if (j != i && d < best) {
        best = d;
        nearest = j;
      }
    }
    mixed += set.truth[nearest] != set.truth[i];
  }
  EXPECT_EQ(mixed, 0u);
}

TEST(RunUmapTest, RealFile) {
  const auto file = fcs::read_file(MORVANTIX_SHARED_DATA "/fcs/100715.fcs");
  ASSERT_TRUE(file.has_value()) << file.error().display();
  const std::size_t n = file->events.rows();
  UmapParams p = request({0, 1, 2, 3}, 15, 1500);
  p.seed = 7;
  std::size_t events = 0;
  const auto r = run_umap(*file, p, [&](const UmapProgress&) { ++events; });
  ASSERT_TRUE(r.has_value()) << r.error().display();
  EXPECT_EQ(r->x_index, file->text.parameters.size());
  EXPECT_EQ(r->embedded, 1500u);
  EXPECT_EQ(r->not_embedded, n - 1500);
  // One event per embedded point, three around the graph and starting layout, then 200 epochs;
  // events outside the sample report nothing.
  EXPECT_EQ(events, 1500u + 3u + 200u);
  std::size_t finite = 0;
  for (std::size_t i = 0; i < n; ++i)
    finite += std::isfinite(r->columns[0].values[i]) && std::isfinite(r->columns[1].values[i]);
  EXPECT_EQ(finite, 1500u);
  // This run has no progress callback, so the result must not depend on whether anyone listens.
  const auto again = run_umap(*file, p, nullptr);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(0, std::memcmp(again->columns[1].values.data(), r->columns[1].values.data(), n * sizeof(double)));
}

}  // namespace
}  // namespace morvantix::embedding
