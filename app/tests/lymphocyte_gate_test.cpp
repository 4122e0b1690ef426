// The lymphocyte gate of the scatter proposals on the simulated PBMC panel, whose cells carry their
// populations: the gate must hold the lymphocyte cluster (most of its cells, few others), at the
// sizes the Copilot sees; and on a shared real file its region must be a sensible low side-scatter
// cluster.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/ai/proposers/proposers.hpp"
#include "app/ai/tools/tool_executor.hpp"
#include "app/data/event_columns.hpp"
#include "core/common/quantiles.hpp"
#include "core/common/sort_values.hpp"
#include "core/gating/polygon.hpp"
#include "core/proposers/scatter_gate.hpp"
#include "test_support/simulated_panel.hpp"

namespace morvantix::proposers {
namespace {

struct Share {
  double recall = 0, purity = 0;
};

// Recall and purity of the polygon for the cells with the lymphocyte flag.
Share share_of(const std::vector<Point>& polygon, const std::vector<double>& fsc, const std::vector<double>& ssc,
               const std::vector<bool>& lymphocyte) {
  const gating::PolygonRegion region(polygon);
  std::uint64_t inside = 0, both = 0, truth = 0;
  for (std::size_t i = 0; i < fsc.size(); ++i) {
    const bool in = region.contains_xy(fsc[i], ssc[i]);
    inside += in, truth += lymphocyte[i], both += in && lymphocyte[i];
  }
  return {static_cast<double>(both) / static_cast<double>(truth),
          static_cast<double>(both) / static_cast<double>(inside)};
}

TEST(LymphocyteGate, HoldsTheLymphocyteClusterOfTheSimulatedPanel) {
  const auto panel = testing::heldout_panel(MORVANTIX_SOURCE_DIR);
  const auto labels = testing::heldout_labels(MORVANTIX_SOURCE_DIR);
  ASSERT_EQ(labels.size(), panel.cells);
  struct Case {
    std::size_t cells;
    std::uint64_t seed;
  };
  for (const Case c : {Case{50000, 1}, Case{50000, 2}, Case{200000, 1}, Case{200000, 3}}) {
    const auto sample = testing::resampled(panel, c.cells, c.seed);
    const std::size_t fsc_column = sample.column("FSC-A"), ssc_column = sample.column("SSC-A");
    std::vector<double> fsc(c.cells), ssc(c.cells);
    std::vector<bool> lymphocyte(c.cells);
    for (std::size_t i = 0; i < c.cells; ++i) {
      fsc[i] = sample.events[i * sample.names.size() + fsc_column];
      ssc[i] = sample.events[i * sample.names.size() + ssc_column];
      lymphocyte[i] = (labels[sample.sources[i]] & testing::kLymphocyteLabel) != 0;
    }
    const auto fit = fit_scatter_gate(fsc, ssc, ScatterTarget::Lymphocytes);
    ASSERT_TRUE(fit) << fit.error();
    const Share share = share_of(fit->polygon, fsc, ssc, lymphocyte);
    EXPECT_GE(share.recall, 0.9) << c.cells << " cells, seed " << c.seed;
    EXPECT_GE(share.purity, 0.9) << c.cells << " cells, seed " << c.seed;
  }
}

// On a real blood sample the region is the low side-scatter cluster above the debris: a share of
// the events, below the side scatter of the rest, and inside the data.
TEST(LymphocyteGate, BoundsTheLowSideScatterClusterOfARealFile) {
  const std::string path = std::string(MORVANTIX_SHARED_DATA) + "/fcs/100715.fcs";
  auto info = ai::load_dataset_blocking(path);
  ASSERT_TRUE(info) << info.error();
  const auto channels = ai::channel_marker_labels(info->parameters, ai::WorkspaceContext{});
  const auto fsc_index = ai::proposers::find_scatter_channel(channels, "FSC");
  const auto ssc_index = ai::proposers::find_scatter_channel(channels, "SSC");
  ASSERT_TRUE(fsc_index && ssc_index);
  const std::vector<std::size_t> wanted{*fsc_index, *ssc_index};
  const auto columns = app::load_event_columns(path, wanted, std::nullopt, std::nullopt);
  ASSERT_TRUE(columns);
  const std::vector<double>& fsc = columns->columns[0];
  const std::vector<double>& ssc = columns->columns[1];
  const auto fit = fit_scatter_gate(fsc, ssc, ScatterTarget::Lymphocytes);
  ASSERT_TRUE(fit) << fit.error();
  const gating::PolygonRegion region(fit->polygon);
  std::vector<double> inside_ssc, above_cut_ssc;
  for (std::size_t i = 0; i < fsc.size(); ++i) {
    if (!(fsc[i] >= fit->debris_cut)) continue;
    above_cut_ssc.push_back(ssc[i]);
    if (region.contains_xy(fsc[i], ssc[i])) inside_ssc.push_back(ssc[i]);
  }
  const double share = static_cast<double>(inside_ssc.size()) / static_cast<double>(fsc.size());
  EXPECT_GT(share, 0.05);
  EXPECT_LT(share, 0.8);
  sort_nan_last(inside_ssc);
  sort_nan_last(above_cut_ssc);
  EXPECT_LT(quantiles::interpolated(inside_ssc, 0.5), quantiles::interpolated(above_cut_ssc, 0.5));
  for (const auto& [x, y] : fit->polygon) {
    EXPECT_GE(x, fit->debris_cut);
    EXPECT_LE(x, *std::max_element(fsc.begin(), fsc.end()) * 1.001);
    EXPECT_LE(y, *std::max_element(ssc.begin(), ssc.end()) * 1.001);
  }
}

}  // namespace
}  // namespace morvantix::proposers
