#pragma once
// Where each fixed block of a list puts the items it keeps, when the kept items of the whole list
// are laid out in order: the blocks [b * block, min((b + 1) * block, n)) of [0, n) count their
// kept items on several threads, and each block's come after those of the blocks before it; or
// each block lays out its own from its start while it counts them, and the blocks are closed up
// after.

#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

#include "core/common/parallel.hpp"

namespace morvantix::proposers {

// before[b] = the number of i in the blocks before block b for which keep(i), for every block b,
// and before[blocks] = the number of them in all.
template <class Keep>
std::vector<std::size_t> kept_before_blocks(std::size_t n, std::size_t block, Keep&& keep) {
  const std::size_t blocks = (n + block - 1) / block;
  std::vector<std::size_t> before(blocks + 1, 0);
  parallel::for_each_block(n, block, [&](std::size_t b, std::size_t begin, std::size_t end) {
    std::size_t kept = 0;
    for (std::size_t i = begin; i < end; ++i) kept += keep(i) ? 1 : 0;
    before[b + 1] = kept;
  });
  for (std::size_t b = 1; b <= blocks; ++b) before[b] += before[b - 1];
  return before;
}

// Closes up a list whose blocks each laid out their kept items from the block's own start in
// `space` (block b's counts[b + 1] items from b * block, counts[0] being 0) and answers its length:
// the counts become running totals, as kept_before_blocks gives them, and each block's items are
// moved down to follow those of the blocks before, in block order, so that the list starts at
// `space`.
template <class T>
std::size_t close_up_blocks(T* space, std::size_t block, std::span<std::size_t> counts) {
  for (std::size_t b = 1; b < counts.size(); ++b) counts[b] += counts[b - 1];
  // A block's items never move past the start of a later block's own.
  for (std::size_t b = 1; b + 1 < counts.size(); ++b) {
    const std::size_t count = counts[b + 1] - counts[b];
    if (count > 0) std::memmove(space + counts[b], space + b * block, count * sizeof(T));
  }
  return counts.empty() ? 0 : counts.back();
}

}  // namespace morvantix::proposers
