#include "core/model/event_checks/no_cells.hpp"

#include <atomic>
#include <vector>

#include "core/common/parallel.hpp"

namespace morvantix::model::competence::detail {

namespace {

// Fewest events tested on one thread.
constexpr std::size_t kTestedBlock = 8192;

}  // namespace

NoCells no_cells(const gate_geometry::Sample& sample, std::size_t stride) {
  NoCells out;
  out.events = sample.n;
  const std::size_t p = sample.channels.size();
  if (sample.n == 0 || p == 0 || stride == 0 || sample.transformed.size() < sample.n * p) return out;
  out.read = true;
  std::vector<gate_geometry::ChannelUnits> units;
  for (const preprocess::PanelChannel& c : sample.channels) units.emplace_back(c);
  const std::size_t read = (sample.n - 1) / stride + 1;
  // A count of whole events: the same in any order, on any number of threads.
  std::atomic<std::size_t> total = 0;
  parallel::for_blocks(read, kTestedBlock, [&](std::size_t begin, std::size_t end) {
    std::size_t found = 0;
    for (std::size_t k = begin; k < end; ++k) {
      const std::size_t row = k * stride * p;
      bool all_zero = true;
      for (std::size_t j = 0; j < p && all_zero; ++j) {
        const auto& c = sample.channels[j];
        all_zero = c.position < p && units[j](sample.transformed[row + c.position]) == 0;
      }
      found += all_zero;
    }
    total += found;
  });
  out.zero_share = static_cast<double>(total.load()) / static_cast<double>(read);
  return out;
}

}  // namespace morvantix::model::competence::detail
