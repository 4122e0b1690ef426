// The lymphocyte gate on simulated whole blood (lymphocytes, monocytes, granulocytes, debris and
// doublets, each event knowing what it is): the gate must hold the lymphocyte cluster, most of
// its events and few others, at the sizes the Copilot sees.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/gating/polygon.hpp"
#include "core/proposers/scatter_gate.hpp"
#include "core/tests/proposers/fit_samples.hpp"

namespace morvantix::proposers {
namespace {

using fit_samples::Normal;

struct Blood {
  std::vector<double> fsc, ssc;
  std::vector<bool> lymphocyte;
};

// 30 % lymphocytes (side scatter about 11k to 33k at a spread of 0.22), 8 % monocytes, 42 %
// granulocytes, 12 % debris and 8 % doublets of lymphocytes and monocytes; or, without the other
// cells, 70 % lymphocytes and 30 % debris.
Blood whole_blood(std::size_t n, unsigned seed, double lymphocyte_spread, bool other_cells) {
  Normal normal(seed);
  Blood b;
  for (std::size_t i = 0; i < n; ++i) {
    const double draw = normal.uniform(0, 1);
    const double u = other_cells ? draw : draw < 0.7 ? 0.3 * draw / 0.7 : 0.8 + 0.12 * (draw - 0.7) / 0.3;
    double f, s;
    bool lymphocyte = false;
    if (u < 0.30) {
      f = normal(55000, 6000), s = std::exp(normal(std::log(19000), lymphocyte_spread)), lymphocyte = true;
    } else if (u < 0.38) {
      f = normal(85000, 8000), s = std::exp(normal(std::log(48000), 0.18));
    } else if (u < 0.80) {
      f = normal(110000, 12000), s = std::exp(normal(std::log(120000), 0.2));
    } else if (u < 0.92) {
      f = std::abs(normal(9000, 5000)), s = std::exp(normal(std::log(5000), 0.7));
    } else {
      f = normal(120000, 15000), s = std::exp(normal(std::log(30000), 0.4));
    }
    b.fsc.push_back(f), b.ssc.push_back(std::min(s, 262143.0)), b.lymphocyte.push_back(lymphocyte);
  }
  return b;
}

TEST(LymphocyteRegion, HoldsTheLymphocyteClusterOfWholeBlood) {
  // Without other cells above the debris the lowest side scatter of the search lies inside the
  // lymphocytes, whose lower tail must not pile up into a ridge of its own.
  struct Case {
    std::size_t events;
    unsigned seed;
    double spread;
    bool other_cells;
  };
  for (const Case c : {Case{50000, 1, 0.22, true}, Case{50000, 2, 0.22, true}, Case{200000, 1, 0.22, true},
                       Case{200000, 3, 0.22, true}, Case{50000, 4, 0.15, false}, Case{200000, 5, 0.15, false}}) {
    const Blood b = whole_blood(c.events, c.seed, c.spread, c.other_cells);
    const auto fit = fit_scatter_gate(b.fsc, b.ssc, ScatterTarget::Lymphocytes);
    ASSERT_TRUE(fit) << fit.error();
    const gating::PolygonRegion region(fit->polygon);
    std::uint64_t inside = 0, both = 0, truth = 0;
    for (std::size_t i = 0; i < c.events; ++i) {
      const bool in = region.contains_xy(b.fsc[i], b.ssc[i]);
      inside += in, truth += b.lymphocyte[i], both += in && b.lymphocyte[i];
    }
    const double recall = static_cast<double>(both) / static_cast<double>(truth);
    const double purity = static_cast<double>(both) / static_cast<double>(inside);
    EXPECT_GE(recall, 0.9) << c.events << " events, seed " << c.seed;
    EXPECT_GE(purity, 0.9) << c.events << " events, seed " << c.seed;
  }
}

// Lymphopenic blood: 5 % lymphocytes beside a denser cluster of dead cells at lower forward and
// side scatter (15 %), 60 % granulocytes and 20 % monocytes. Scatter alone takes the lowest dense
// cluster; the events marked by a lymphocyte lineage marker find the lymphocytes, with the NK-like
// third of them at higher side scatter on their flank.
TEST(LymphocyteRegion, MarkedLymphocytesAreFoundBesideADenserClusterOfOtherCells) {
  for (const unsigned seed : {1u, 2u, 3u}) {
    Normal normal(seed);
    Blood b;
    std::vector<std::uint8_t> marks;
    for (std::size_t i = 0; i < 60000; ++i) {
      const double u = normal.uniform(0, 1);
      double f, s;
      bool lymphocyte = false;
      if (u < 0.035) {
        f = normal(55000, 6000), s = std::exp(normal(std::log(17000), 0.2)), lymphocyte = true;
      } else if (u < 0.05) {
        f = normal(60000, 6500), s = std::exp(normal(std::log(24000), 0.2)), lymphocyte = true;
      } else if (u < 0.20) {
        f = normal(38000, 4000), s = std::exp(normal(std::log(9000), 0.25));
      } else if (u < 0.80) {
        f = normal(108000, 14000), s = std::exp(normal(std::log(140000), 0.2));
      } else {
        f = normal(96000, 13000), s = std::exp(normal(std::log(46000), 0.22));
      }
      b.fsc.push_back(f), b.ssc.push_back(std::min(s, 262143.0)), b.lymphocyte.push_back(lymphocyte);
      marks.push_back(lymphocyte ? 1 : 0);
    }
    const auto fit = fit_scatter_gate(b.fsc, b.ssc, ScatterTarget::Lymphocytes, marks);
    ASSERT_TRUE(fit) << fit.error();
    const gating::PolygonRegion region(fit->polygon);
    std::uint64_t inside = 0, both = 0, truth = 0;
    for (std::size_t i = 0; i < b.fsc.size(); ++i) {
      const bool in = region.contains_xy(b.fsc[i], b.ssc[i]);
      inside += in, truth += b.lymphocyte[i], both += in && b.lymphocyte[i];
    }
    EXPECT_GE(static_cast<double>(both) / static_cast<double>(truth), 0.9) << "seed " << seed;
    EXPECT_GE(static_cast<double>(both) / static_cast<double>(inside), 0.9) << "seed " << seed;
    // The fit counts the marked events it analysed and those inside, as the proposal reports them.
    EXPECT_EQ(fit->marked, truth) << "seed " << seed;
    EXPECT_EQ(fit->marked_inside, both) << "seed " << seed;
  }
}

}  // namespace
}  // namespace morvantix::proposers
