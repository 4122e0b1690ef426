// The share below which a proposer offers no gate, and the sentence that says so.

#include <gtest/gtest.h>

#include "app/ai/proposers/proposal_floor.hpp"

namespace morvantix::ai::proposers {
namespace {

TEST(ProposalFloor, AGateHoldingAlmostNothingIsNotOffered) {
  struct Case {
    std::uint64_t part, whole;
    bool below;
  };
  const Case cases[] = {
      {0, 14945, true},                                        // the empty gate of a public file
      {30, 14945, true},                                       // 0.2%
      {74, 14945, true},                                       // just under half a percent
      {75, 14945, false}, {5000, 10000, false}, {0, 0, true},  // nothing analyzed holds nothing
  };
  for (const auto& c : cases) EXPECT_EQ(below_proposal_floor(c.part, c.whole), c.below) << c.part << " of " << c.whole;
  EXPECT_EQ(floor_finding("the gate would hold", 0, 14945),
            "the gate would hold: only 0.0% of the 14945 analyzed events, below the 0.5% a proposal needs");
}

}  // namespace
}  // namespace morvantix::ai::proposers
