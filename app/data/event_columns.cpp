/*
 * Copies chosen columns and rows of event matrices into plain vectors, and loads them by path for
 * the data commands. Both loaders take the file from the dataset cache, swap in the compensated
 * matrix when spillover is sent, evaluate the gate on that same matrix and then hand it to the
 * column copiers. The copiers check no column index, so the loaders check indices against the
 * matrix before copying. Larger copies run in parallel over fixed row blocks that write to
 * separate parts of the output and need no lock. Shared pointers held by the loaders keep the
 * matrices alive if a cache drops them meanwhile.
 */
#include "app/data/event_columns.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/data/compensated_cache.hpp"
#include "app/data/dataset_cache.hpp"
#include "core/common/parallel.hpp"
#include "core/common/program_stop.hpp"

namespace morvantix::app {

namespace {

// Block edges depend on the row count alone, not on how blocks are shared out, which lets
// masked_columns reuse the offsets of its first pass in its second.
constexpr std::size_t kBlock = std::size_t{1} << 16;

// Calls body(block, begin, end) for the fixed blocks of kBlock rows, several blocks at a time.
template <class Body>
void for_each_block(std::size_t n, Body&& body) {
  // Rounds up: 70,000 rows make 2 blocks, rows 0 to 65,535 and 65,536 to 69,999, the last one cut
  // short by the min below. Zero rows make no block, so body is not called.
  const std::size_t blocks = (n + kBlock - 1) / kBlock;
  parallel::for_blocks(blocks, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t b = first; b < last; ++b) body(b, b * kBlock, std::min(n, (b + 1) * kBlock));
  });
}

}  // namespace

std::expected<fcs::EventMatrix, std::string> rows_at(const fcs::EventMatrix& events,
                                                     std::span<const std::size_t> rows) {
  // The memory can start unset because the loop below fills each row in full.
  auto out = fcs::EventMatrix::uninitialized(rows.size(), events.columns());
  if (!out) return std::unexpected(out.error().display());
  for (std::size_t k = 0; k < rows.size(); ++k) std::ranges::copy(events.row(rows[k]), out->row(k).begin());
  return std::move(*out);
}

std::vector<double> column_values(const fcs::EventMatrix& events, std::size_t column) {
  const std::size_t rows = events.rows();
  const std::size_t stride = events.columns();
  std::vector<double> out(rows);
  // Values lie row by row, so a column is read by steps of the column count: column 1 of 3 is at
  // positions 1, 4, 7 and so on.
  const double* source = events.data() + column;
  for_each_block(rows, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) out[i] = source[i * stride];
  });
  return out;
}

std::vector<double> column_at_indices(const fcs::EventMatrix& events, std::size_t column,
                                      std::span<const std::uint64_t> indices) {
  std::vector<double> out;
  out.reserve(indices.size());
  // Indices may repeat or go backwards; the output follows them one for one.
  for (std::uint64_t index : indices) out.push_back(events.at(static_cast<std::size_t>(index), column));
  return out;
}

std::vector<std::vector<double>> masked_columns(const fcs::EventMatrix& events, std::span<const std::size_t> columns,
                                                std::span<const std::uint8_t> mask) {
  // Bounds both the flags and the rows read; rows beyond a shorter mask are left out.
  const std::size_t n = std::min(events.rows(), mask.size());
  const std::size_t stride = events.columns();
  const double* data = events.data();
  // Two passes over the same blocks: members per block, then each block writes from its offset.
  std::vector<std::size_t> offsets((n + kBlock - 1) / kBlock + 1, 0);
  for_each_block(n, [&](std::size_t b, std::size_t begin, std::size_t end) {
    // Each count is stored one slot ahead so that the running sum turns slot b into the start of
    // block b. The count must agree with the nonzero test of the second pass, since the lists are
    // sized from it.
    offsets[b + 1] = static_cast<std::size_t>(count_members(mask.subspan(begin, end - begin)));
  });
  // Block counts 3, 0, 5 are held as 0, 3, 0, 5 and become 0, 3, 3, 8: block 2 writes from
  // position 3, and the last slot, 8, is the length of each list.
  for (std::size_t b = 1; b < offsets.size(); ++b) offsets[b] += offsets[b - 1];
  std::vector<std::vector<double>> out(columns.size(), std::vector<double>(offsets.back()));
  std::vector<double*> targets;
  // The lists already have their final length and are not resized later, so these pointers stay
  // valid.
  for (auto& values : out) targets.push_back(values.data());
  for_each_block(n, [&](std::size_t b, std::size_t begin, std::size_t end) {
    // Starting at the block's own offset keeps the values in event order whichever block finishes
    // first.
    std::size_t k = offsets[b];
    for (std::size_t i = begin; i < end; ++i) {
      if (!mask[i]) continue;
      const double* row = data + i * stride;
      for (std::size_t c = 0; c < columns.size(); ++c) targets[c][k] = row[columns[c]];
      ++k;
    }
  });
  return out;
}

std::vector<double> masked_column_values(const fcs::EventMatrix& events, std::size_t column,
                                         std::span<const std::uint8_t> mask) {
  return std::move(masked_columns(events, std::span<const std::size_t>(&column, 1), mask).front());
}

std::pair<std::vector<double>, std::vector<double>> column_pair(const fcs::EventMatrix& events, std::size_t x,
                                                                std::size_t y, const Mask* mask) {
  if (!mask) {
    // Both columns in one pass over the rows: each row's cache lines are read once, not once per
    // column (a 24-channel file's 1,000,000 rows are 192 MB).
    const std::size_t rows = events.rows();
    const std::size_t stride = events.columns();
    std::vector<double> xs(rows), ys(rows);
    const double* data = events.data();
    for_each_block(rows, [&](std::size_t, std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        const double* row = data + i * stride;
        xs[i] = row[x];
        ys[i] = row[y];
      }
    });
    return {std::move(xs), std::move(ys)};
  }
  const std::size_t columns[] = {x, y};
  auto both = masked_columns(events, columns, *mask);
  // The lists are made per position, not per column, so x equal to y still gives two separate ones
  // to move from.
  return {std::move(both[0]), std::move(both[1])};
}

std::vector<std::uint64_t> display_subsample_indices(std::uint64_t n, std::uint64_t limit) {
  std::vector<std::uint64_t> indices;
  if (!subsamples(n, limit)) {
    indices.resize(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) indices[static_cast<std::size_t>(i)] = i;
    return indices;
  }
  indices.resize(static_cast<std::size_t>(limit));
  // For n = 10 and limit = 4 this gives 0, 2, 5, 7. As n exceeds limit, each step is more than 1,
  // so the indices rise without repeats and stay below n.
  for (std::uint64_t i = 0; i < limit; ++i) {
    // i < limit < n <= 2^64, so the product needs up to 128 bits.
    indices[static_cast<std::size_t>(i)] = static_cast<std::uint64_t>(static_cast<unsigned __int128>(i) * n / limit);
  }
  return indices;
}

std::vector<double> subsample_column(std::span<const double> values, std::uint64_t limit) {
  // The choice depends only on length and limit, so columns of equal length reduced separately
  // still pair up point by point.
  if (!subsamples(values.size(), limit)) return {values.begin(), values.end()};
  const auto indices = display_subsample_indices(values.size(), limit);
  return gather_by_indices(values, std::span<const std::uint64_t>(indices));
}

std::expected<EventColumns, std::string> load_event_columns(std::string_view path, std::span<const std::size_t> indices,
                                                            const std::optional<gating::GateSpec>& gate,
                                                            const std::optional<SpilloverInput>& spillover) {
  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  const auto& parameters = (*file)->text.parameters;

  EventColumns result;
  result.total_events = (*file)->text.total_events;
  result.names.reserve(indices.size());
  for (std::size_t index : indices) {
    // Checked before the costly compensation. The message handles an empty parameter list apart
    // because size() - 1 would wrap around there.
    if (index >= parameters.size()) {
      return std::unexpected(fmt::format("Parameter index {} out of range (this file has {} parameters, 0-{})", index,
                                         parameters.size(), parameters.empty() ? 0 : parameters.size() - 1));
    }
    result.names.push_back(parameters[index].name);
  }
  if (gate) {
    if (auto refused = reject_gate_on_subsample_channels(parameters, *gate); !refused) {
      return std::unexpected(refused.error());
    }
  }
  auto matrix = compensated_cache::checked_get_or_compute(path, **file, spillover);
  if (!matrix) return std::unexpected(matrix.error());
  const SharedMatrix compensated = std::move(*matrix);
  // A null matrix means no spillover was sent. The reference owns nothing: `file` and
  // `compensated` must outlive its use.
  const fcs::EventMatrix& events = compensated ? *compensated : (*file)->events;
  Mask mask;
  if (gate) {
    auto evaluated = evaluate_gate_mask(**file, events, *gate);
    if (!evaluated) return std::unexpected(evaluated.error());
    mask = std::move(*evaluated);
  }
  for (std::size_t index : indices) {
    // The earlier check was against the parameter list; this one is against the width of the
    // matrix actually read.
    if (index >= events.columns()) {
      if (compensated) return std::unexpected(fmt::format("Parameter index {} out of range", index));
      return std::unexpected("Failed to get parameter values");
    }
    // masked_columns would quietly cut to the shorter length, so a mismatch is refused here.
    if (gate && mask.size() != events.rows()) {
      return std::unexpected(
          fmt::format("population mask covers {} events but the parameter has {}", mask.size(), events.rows()));
    }
  }
  if (gate) {
    result.columns = masked_columns(events, indices, mask);
  } else {
    result.columns.reserve(indices.size());
    for (std::size_t index : indices) {
      // A column of a large file is a pass of its own: none is begun at the program's stop.
      if (program_stopping()) return std::unexpected(std::string(kStoppedText));
      result.columns.push_back(column_values(events, index));
    }
  }
  // Also covers the gated branch, which has no stop check of its own here: a stop seen by now
  // returns the stop text instead of the columns.
  if (program_stopping()) return std::unexpected(std::string(kStoppedText));
  return result;
}

std::expected<ParameterValues, std::string> load_parameter_values(
    std::string_view path, std::size_t index, const std::optional<gating::GateSpec>& gate,
    const std::optional<std::vector<std::string>>& spillover_channels,
    const std::optional<std::vector<double>>& spillover_values) {
  auto file = dataset_cache::get_or_open(path);
  if (!file) return std::unexpected(file.error());
  const auto& parameters = (*file)->text.parameters;
  if (index >= parameters.size()) return std::unexpected(fmt::format("Parameter index {} out of range", index));
  ParameterValues result{parameters[index].name, {}};

  SharedMatrix compensated;
  // One list without the other counts as no spillover, and the file's own events are used.
  if (spillover_channels && spillover_values) {
    auto matrix = compensated_cache::checked_get_or_compute(
        path, **file, SpilloverInput{*spillover_channels, *spillover_values}, false);
    if (!matrix) return std::unexpected(matrix.error());
    compensated = std::move(*matrix);
    if (index >= compensated->columns()) return std::unexpected(fmt::format("Parameter index {} out of range", index));
  } else if (index >= (*file)->events.columns()) {
    // Each branch checks the index against the matrix it will read, since column_values does not.
    return std::unexpected("Failed to get parameter values");
  }
  const fcs::EventMatrix& events = compensated ? *compensated : (*file)->events;
  if (!gate) {
    result.values = column_values(events, index);
    return result;
  }
  auto mask = evaluate_gate_mask(**file, events, *gate);
  if (!mask) return std::unexpected(mask.error());
  result.values = masked_column_values(events, index, *mask);
  return result;
}

}  // namespace morvantix::app
