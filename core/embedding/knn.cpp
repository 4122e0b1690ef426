#include "core/embedding/knn.hpp"

#include <algorithm>
#include <cmath>

#include "core/common/parallel.hpp"

namespace morvantix::embedding {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::size_t kTile = 4;          // query rows sharing one pass over the candidates
constexpr std::size_t kBlock = 1024;      // candidates per distance block
constexpr std::size_t kBatch = 2048;      // rows searched between two rounds of progress events

// Keeps the k best (squared distance, index) pairs; a candidate equal to the current k-th is not
// taken, and it goes after every kept candidate at the same distance.
void offer(double* best, std::uint32_t* index, std::size_t k, double squared, std::uint32_t j) {
  if (!(squared < best[k - 1])) return;
  std::size_t p = k - 1;
  while (p > 0 && best[p - 1] > squared) {
    best[p] = best[p - 1];
    index[p] = index[p - 1];
    --p;
  }
  best[p] = squared;
  index[p] = j;
}

// Squared distances of kTile query rows (starting at `first`) to the `width` candidates starting at
// `block`, into sums (kTile x kBlock), each summed over the columns in order. Candidates go four at a
// time with the 4 x 4 sums held in registers. `by_column` is x transposed (d x m).
void distance_block(std::span<const double> x, std::span<const double> by_column, std::size_t m, std::size_t d,
                    const std::size_t (&rows)[kTile], std::size_t block, std::size_t width, double* sums) {
  std::size_t t = 0;
  for (; t + 4 <= width; t += 4) {
    double acc[kTile][4] = {};
    for (std::size_t c = 0; c < d; ++c) {
      const double* column = by_column.data() + c * m + block + t;
      for (std::size_t q = 0; q < kTile; ++q) {
        const double xq = x[rows[q] * d + c];
        for (std::size_t u = 0; u < 4; ++u) {
          const double diff = xq - column[u];
          acc[q][u] += diff * diff;
        }
      }
    }
    for (std::size_t q = 0; q < kTile; ++q) {
      for (std::size_t u = 0; u < 4; ++u) sums[q * kBlock + t + u] = acc[q][u];
    }
  }
  for (; t < width; ++t) {
    for (std::size_t q = 0; q < kTile; ++q) {
      double sum = 0;
      for (std::size_t c = 0; c < d; ++c) {
        const double diff = x[rows[q] * d + c] - by_column[c * m + block + t];
        sum += diff * diff;
      }
      sums[q * kBlock + t] = sum;
    }
  }
}

// Searches the rows [begin, end) against every point.
void search_rows(std::span<const double> x, std::span<const double> by_column, std::size_t m, std::size_t d,
                 std::size_t k, std::size_t begin, std::size_t end, NeighbourTable& table) {
  std::vector<double> sums(kTile * kBlock);
  std::vector<double> best(kTile * k);
  for (std::size_t first = begin; first < end; first += kTile) {
    const std::size_t tile = std::min(kTile, end - first);
    std::size_t rows[kTile];
    for (std::size_t q = 0; q < kTile; ++q) rows[q] = first + std::min(q, tile - 1);  // a short tile repeats its last row
    std::fill(best.begin(), best.end(), kInf);
    std::uint32_t* index = table.indices.data() + first * k;
    std::fill(index, index + tile * k, NeighbourTable::kNone);
    for (std::size_t block = 0; block < m; block += kBlock) {
      const std::size_t width = std::min(kBlock, m - block);
      distance_block(x, by_column, m, d, rows, block, width, sums.data());
      for (std::size_t q = 0; q < tile; ++q) {
        const std::size_t i = first + q;
        const double* sum = sums.data() + q * kBlock;
        double* kept = best.data() + q * k;
        for (std::size_t t = 0; t < width; ++t) {
          const std::size_t j = block + t;
          if (sum[t] < kept[k - 1] && j != i) offer(kept, index + q * k, k, sum[t], static_cast<std::uint32_t>(j));
        }
      }
    }
    for (std::size_t q = 0; q < tile * k; ++q) {
      table.distances[first * k + q] = index[q] == NeighbourTable::kNone ? kInf : std::sqrt(std::max(best[q], 0.0));
    }
  }
}

}  // namespace

NeighbourTable exact_neighbours(std::span<const double> x, std::size_t m, std::size_t d, std::size_t k,
                                const ProgressSink& progress) {
  NeighbourTable table;
  table.points = m;
  table.k = k;
  table.indices.assign(m * k, NeighbourTable::kNone);
  table.distances.assign(m * k, kInf);
  std::vector<double> by_column(d * m);
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t c = 0; c < d; ++c) by_column[c * m + i] = x[i * d + c];
  }
  for (std::size_t batch = 0; batch < m; batch += kBatch) {
    const std::size_t batch_end = std::min(m, batch + kBatch);
    if (k > 0) {
      parallel::for_blocks(batch_end - batch, 64, [&](std::size_t begin, std::size_t end) {
        search_rows(x, by_column, m, d, k, batch + begin, batch + end, table);
      });
    }
    if (!progress) continue;
    for (std::size_t i = batch; i < batch_end; ++i) {
      const float fraction = std::min(static_cast<float>(i + 1) / static_cast<float>(m), 1.0f);
      progress({static_cast<std::uint8_t>(EmbeddingStage::NearestNeighbours), fraction, 0.27f * fraction});
    }
  }
  return table;
}

}  // namespace morvantix::embedding
