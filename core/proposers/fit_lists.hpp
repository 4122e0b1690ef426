#pragma once
// The lists of one fit in one block of memory, which the loops that fill them touch first (a block
// of many lists is mapped in large pages, and kept for the next fit once this one is done, so that
// the next need not have fresh pages mapped and cleared by the system).

#include <cstddef>
#include <span>

#include "core/common/large_buffer.hpp"

namespace morvantix::proposers {

// At most this many values or pairs enter a fit, the k-th kept being the one at floor(k * n / limit).
inline constexpr std::size_t kFitSampleLimit = 200000;

class FitLists {
 public:
  // Room for `values` values in all.
  explicit FitLists(std::size_t values) { space_.allocate_or_throw(values); }
  // The next `count` values of the room (not initialised); one thread at a time.
  std::span<double> next(std::size_t count) {
    const std::span<double> out(space_.data() + used_, count);
    used_ += count;
    return out;
  }

 private:
  memory::ScratchArray<double> space_;
  std::size_t used_ = 0;
};

}  // namespace morvantix::proposers
