#include "core/model/blank_channels.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/common/parallel.hpp"

namespace morvantix::model::preprocess {

namespace {

// Events read on the calling thread before the rest is shared out: a channel that measures
// something differs within its first few events, so most files end there.
constexpr std::size_t kFirstEvents = 1024;

}  // namespace

std::vector<std::optional<OneValue>> one_value_columns(const fcs::EventMatrix& events,
                                                       std::span<const std::size_t> columns) {
  const std::size_t n = events.rows(), width = events.columns(), k = columns.size();
  const double* data = events.data();
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

  // Each column's first number, which every other number on it must equal.
  std::vector<double> first(k, kNone);
  std::vector<std::uint8_t> not_numbers(k, 0), differ(k, 0);
  std::size_t without_first = k;
  for (std::size_t i = 0; i < n && without_first > 0; ++i) {
    const double* row = data + i * width;
    for (std::size_t c = 0; c < k; ++c) {
      if (!std::isnan(first[c])) continue;
      const double v = row[columns[c]];
      if (std::isnan(v)) {
        not_numbers[c] = 1;
      } else {
        first[c] = v;
        --without_first;
      }
    }
  }

  // One event against the first numbers, for the columns not yet found to differ.
  auto read_event = [&](const double* row, std::span<std::size_t> open, std::uint8_t* nan_seen, std::uint8_t* differs) {
    std::size_t kept = 0;
    for (const std::size_t c : open) {
      const double v = row[columns[c]];
      if (std::isnan(v)) {
        nan_seen[c] = 1;
      } else if (v != first[c]) {
        differs[c] = 1;
        continue;
      }
      open[kept++] = c;
    }
    return kept;
  };

  std::vector<std::size_t> open(k);
  for (std::size_t c = 0; c < k; ++c) open[c] = c;
  std::size_t still_open = k;
  const std::size_t head = std::min(n, kFirstEvents);
  for (std::size_t i = 0; i < head && still_open > 0; ++i) {
    still_open = read_event(data + i * width, std::span(open).first(still_open), not_numbers.data(), differ.data());
  }

  if (still_open > 0 && head < n) {
    // The rest of the events in blocks, each with its own flags, joined once the block is read.
    open.resize(still_open);
    std::vector<std::atomic<std::uint8_t>> shared_nan(k), shared_differ(k);
    parallel::for_blocks(n - head, 1 << 14, [&](std::size_t begin, std::size_t end) {
      std::vector<std::size_t> mine(open);
      std::vector<std::uint8_t> nan_seen(k, 0), differs(k, 0);
      std::size_t left = mine.size();
      for (std::size_t i = head + begin; i < head + end && left > 0; ++i) {
        left = read_event(data + i * width, std::span(mine).first(left), nan_seen.data(), differs.data());
      }
      for (std::size_t c = 0; c < k; ++c) {
        if (nan_seen[c] != 0) shared_nan[c].store(1, std::memory_order_relaxed);
        if (differs[c] != 0) shared_differ[c].store(1, std::memory_order_relaxed);
      }
    });
    for (std::size_t c = 0; c < k; ++c) {
      not_numbers[c] = not_numbers[c] | shared_nan[c].load(std::memory_order_relaxed);
      differ[c] = differ[c] | shared_differ[c].load(std::memory_order_relaxed);
    }
  }

  std::vector<std::optional<OneValue>> out(k);
  for (std::size_t c = 0; c < k; ++c) {
    if (differ[c] != 0) continue;
    OneValue held;
    // -0 and 0 are one value; it is named as 0.
    if (!std::isnan(first[c])) held.value = first[c] + 0.0;
    held.beside_not_numbers = held.value && not_numbers[c] != 0;
    out[c] = held;
  }
  return out;
}

}  // namespace morvantix::model::preprocess
