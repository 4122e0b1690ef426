#include "app/analysis/gate_populations.hpp"

#include <algorithm>

#include "core/common/parallel.hpp"

namespace morvantix::app {

namespace {

// The number of events i < n whose own flag and (with a parent) parent flag are set.
std::size_t count_members(const std::uint8_t* own, const std::uint8_t* parent, std::size_t n) {
  std::size_t count = 0;
  if (parent) {
    for (std::size_t i = 0; i < n; ++i) count += (own[i] != 0) & (parent[i] != 0);
  } else {
    for (std::size_t i = 0; i < n; ++i) count += own[i] != 0;
  }
  return count;
}

// Writes first + i for those events to `out`, ascending. The list is built without branches in a
// list of the thread's own (every event is written there, the position moves on for members only)
// and then copied.
void list_members(const std::uint8_t* own, const std::uint8_t* parent, std::size_t n, std::size_t first,
                  std::size_t* out) {
  thread_local std::vector<std::size_t> list(kStatsBlock);
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    list[count] = first + i;
    count += static_cast<std::size_t>((own[i] != 0) & (parent == nullptr || parent[i] != 0));
  }
  std::copy_n(list.begin(), count, out);
}

// The AND of the ancestors' flags over the events [begin, end), into parent[0 .. end - begin).
void combine_ancestors(std::span<const gating::Mask> masks, std::span<const std::size_t> ancestors, std::size_t begin,
                       std::size_t end, std::uint8_t* parent) {
  std::fill(parent, parent + (end - begin), std::uint8_t{1});
  for (std::size_t a : ancestors) {
    const std::uint8_t* in = masks[a].data() + begin;
    for (std::size_t i = 0; i < end - begin; ++i) parent[i] &= static_cast<std::uint8_t>(in[i] != 0);
  }
}

}  // namespace

std::vector<std::size_t> population_indices(std::span<const std::uint8_t> own,
                                            std::optional<std::span<const std::uint8_t>> parent) {
  const std::size_t n = parent ? std::min(own.size(), parent->size()) : own.size();
  const std::uint8_t* p = parent ? parent->data() : nullptr;
  std::vector<std::size_t> offsets((n + kStatsBlock - 1) / kStatsBlock + 1, 0);
  parallel::for_each_block(n, kStatsBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    offsets[b + 1] = count_members(own.data() + begin, p ? p + begin : nullptr, end - begin);
  });
  for (std::size_t b = 1; b < offsets.size(); ++b) offsets[b] += offsets[b - 1];
  std::vector<std::size_t> rows(offsets.back());
  parallel::for_each_block(n, kStatsBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    list_members(own.data() + begin, p ? p + begin : nullptr, end - begin, begin, rows.data() + offsets[b]);
  });
  return rows;
}

std::vector<double> gather_column(const fcs::EventMatrix& events, std::size_t column,
                                  std::span<const std::size_t> rows) {
  std::vector<double> out(rows.size());
  const double* source = events.data() + column;
  const std::size_t stride = events.columns();
  parallel::for_each_block(rows.size(), kStatsBlock, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) out[i] = source[rows[i] * stride];
  });
  return out;
}

// Every request's population in two passes over the events, block by block: first the members
// and parent members of each request per block, then each block lists its members at its offset.
// A request with the same ancestors as the one before reuses its parent flags.
std::vector<Population> build_populations(std::span<const gating::Mask> masks,
                                          std::span<const std::vector<std::size_t>> ancestors, std::size_t n) {
  const std::size_t requests = masks.size();
  const std::size_t blocks = (n + kStatsBlock - 1) / kStatsBlock;
  std::vector<std::size_t> members(requests * blocks), parents(requests * blocks);
  auto each_request = [&](std::size_t begin, std::size_t end, auto&& body) {
    thread_local std::vector<std::uint8_t> parent(kStatsBlock);
    for (std::size_t k = 0; k < requests; ++k) {
      if (ancestors[k].empty()) {
        body(k, nullptr);
        continue;
      }
      if (k == 0 || ancestors[k] != ancestors[k - 1]) combine_ancestors(masks, ancestors[k], begin, end, parent.data());
      body(k, parent.data());
    }
  };
  parallel::for_each_block(n, kStatsBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    each_request(begin, end, [&](std::size_t k, const std::uint8_t* parent) {
      members[k * blocks + b] = count_members(masks[k].data() + begin, parent, end - begin);
      if (parent) parents[k * blocks + b] = count_members(parent, nullptr, end - begin);
    });
  });
  std::vector<Population> out(requests);
  for (std::size_t k = 0; k < requests; ++k) {
    std::size_t total = 0, parent_total = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::size_t count = members[k * blocks + b];
      members[k * blocks + b] = total;  // now the block's offset
      total += count;
      parent_total += parents[k * blocks + b];
    }
    out[k].rows.resize(total);
    if (!ancestors[k].empty()) out[k].parent_count = parent_total;
  }
  parallel::for_each_block(n, kStatsBlock, [&](std::size_t b, std::size_t begin, std::size_t end) {
    each_request(begin, end, [&](std::size_t k, const std::uint8_t* parent) {
      list_members(masks[k].data() + begin, parent, end - begin, begin, out[k].rows.data() + members[k * blocks + b]);
    });
  });
  return out;
}

}  // namespace morvantix::app
