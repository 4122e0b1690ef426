#include "core/analysis/histogram.hpp"

#include <algorithm>
#include <cmath>

#include "core/analysis/edge_lookup.hpp"
#include "core/common/parallel.hpp"

namespace morvantix::analysis::histogram {

std::vector<std::uint64_t> histogram_1d(std::span<const double> values, std::uint64_t bins, double min, double max,
                                        transforms::Transform kind) {
  const std::size_t nb = static_cast<std::size_t>(std::max<std::uint64_t>(bins, 1));
  const transforms::AxisMapping map = transforms::AxisMapping::for_histogram(kind, min, max);
  const double scale = static_cast<double>(nb);
  // On logicle and hyperlog axes most values within the axis find their bins in a table of the
  // bin edges, which repays the exact mappings that check it for a list of some bins' worth.
  const density::EdgeLookup edges = values.size() >= 8 * nb ? density::EdgeLookup::for_unit(map, nb)
                                                            : density::EdgeLookup();
  auto count_range = [&](std::uint64_t* counts, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const double v = values[i];
      if (const std::size_t b = edges.find(v); b != density::EdgeLookup::kNearEdge) {
        ++counts[b];
        continue;
      }
      if (!std::isfinite(v)) continue;
      const double t = map(v);
      if (std::isnan(t)) continue;
      const double k = std::floor(t * scale);
      const std::size_t bin = k >= scale ? nb - 1 : (k < 0 ? 0 : static_cast<std::size_t>(k));
      ++counts[bin];
    }
  };
  std::vector<std::uint64_t> counts(nb, 0);
  if (values.size() < parallel::kMinParallelSize) {
    count_range(counts.data(), 0, values.size());
    return counts;
  }
  const unsigned workers = parallel::worker_count();
  std::vector<std::vector<std::uint64_t>> partial(workers, std::vector<std::uint64_t>(nb, 0));
  parallel::for_chunks(
      values.size(), parallel::chunk_size(values.size()),
      [&](unsigned w, std::size_t begin, std::size_t end) { count_range(partial[w].data(), begin, end); });
  for (const auto& p : partial)
    for (std::size_t b = 0; b < nb; ++b) counts[b] += p[b];
  return counts;
}

}  // namespace morvantix::analysis::histogram
