#pragma once
// Progress of an embedding run, reported in three stages.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace morvantix::embedding {

enum class EmbeddingStage : std::uint8_t { NearestNeighbours = 0, Graph = 1, Layout = 2 };

// The text the progress table shows for a stage.
constexpr std::string_view stage_text(EmbeddingStage stage) {
  switch (stage) {
    case EmbeddingStage::NearestNeighbours: return "Finding nearest neighbours";
    case EmbeddingStage::Graph: return "Building the neighbour graph";
    case EmbeddingStage::Layout: return "Laying out the embedding";
  }
  return {};
}

struct UmapProgress {
  std::uint8_t stage = 0;    // an EmbeddingStage index
  float stage_fraction = 0;  // 0 .. 1 within the stage
  float overall = 0;         // 0 .. 1 over the whole run
  friend bool operator==(const UmapProgress&, const UmapProgress&) = default;
};

// Called synchronously on the computing thread, once per event; must be cheap.
using ProgressSink = std::function<void(const UmapProgress&)>;

// The stage-0 events of the neighbour search for points [first, last) of m, one per point.
inline void report_neighbours_found(const ProgressSink& progress, std::size_t first, std::size_t last, std::size_t m) {
  if (!progress) return;
  for (std::size_t i = first; i < last; ++i) {
    const float fraction = std::min(static_cast<float>(i + 1) / static_cast<float>(m), 1.0f);
    progress({static_cast<std::uint8_t>(EmbeddingStage::NearestNeighbours), fraction, 0.27f * fraction});
  }
}

}  // namespace morvantix::embedding
