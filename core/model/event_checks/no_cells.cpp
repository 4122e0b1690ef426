#include "core/model/event_checks/no_cells.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/common/parallel.hpp"

namespace morvantix::model::competence::detail {

namespace {

// Fewest events tested on one thread.
constexpr std::size_t kTestedBlock = 16384;

}  // namespace

NoCells no_cells(const gate_geometry::Sample& sample) {
  NoCells out;
  out.events = sample.n;
  const std::size_t p = sample.channels.size();
  if (sample.transformed.size() < sample.n * p) return out;
  out.read = true;
  // Every scale of the model maps 0 in the channel's units to 0 and nothing else to it, so a value
  // 0 in the model scale is 0 in the channel's units.
  std::vector<std::size_t> tested;
  for (const preprocess::PanelChannel& c : sample.channels) {
    if (c.usable && c.position < p) tested.push_back(c.position);
  }
  if (tested.empty() || sample.n == 0) return out;
  out.first_zero = sample.n;
  // A count of whole events and its first and last row: the same in any order, on any number of
  // threads.
  std::mutex combined;
  parallel::for_blocks(sample.n, kTestedBlock, [&](std::size_t begin, std::size_t end) {
    std::size_t found = 0, first = end, last = begin;
    for (std::size_t i = begin; i < end; ++i) {
      const float* row = sample.transformed.data() + i * p;
      const bool all_zero = std::ranges::all_of(tested, [&](std::size_t j) { return row[j] == 0; });
      if (!all_zero) continue;
      ++found;
      first = std::min(first, i);
      last = i;
    }
    if (found == 0) return;
    const std::scoped_lock lock(combined);
    out.zero_events += found;
    out.first_zero = std::min(out.first_zero, first);
    out.last_zero = std::max(out.last_zero, last);
  });
  if (out.zero_events == 0) out.first_zero = 0;
  return out;
}

}  // namespace morvantix::model::competence::detail
