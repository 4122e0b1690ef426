#pragma once
// Files built from point sets, and the trustworthiness of an embedding.

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "core/fcs/types.hpp"

namespace morvantix::embedding::testing_support {

// A file whose events are the rows of the n x d row-major values, one parameter per column.
inline fcs::FcsFile file_of(std::span<const double> values, std::size_t n, std::size_t d) {
  fcs::FcsFile file;
  file.events = fcs::EventMatrix::zeros(n, d).value();
  std::copy(values.begin(), values.end(), file.events.data());
  for (std::size_t j = 0; j < d; ++j) {
    fcs::FcsParameter p;
    p.name = std::to_string(j + 1);
    p.name.insert(p.name.begin(), 'P');
    p.index = j;
    file.text.parameters.push_back(p);
  }
  file.text.total_events = static_cast<std::uint32_t>(n);
  return file;
}

// How well the k nearest neighbours in y (n x 2) are neighbours in x (n x d) too: 1 minus the
// normalised excess input-space rank of embedded neighbours that are not input neighbours.
inline double trustworthiness(std::span<const double> x, std::size_t d, std::span<const double> y, std::size_t k) {
  const std::size_t n = x.size() / d;
  auto squared = [](std::span<const double> v, std::size_t dims, std::size_t i, std::size_t j) {
    double s = 0;
    for (std::size_t c = 0; c < dims; ++c)
      s += (v[i * dims + c] - v[j * dims + c]) * (v[i * dims + c] - v[j * dims + c]);
    return s;
  };
  double excess = 0;
  std::vector<std::size_t> order(n);
  std::vector<std::size_t> rank(n);
  std::vector<double> dist(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) dist[j] = j == i ? -1 : squared(x, d, i, j);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return dist[a] < dist[b]; });
    for (std::size_t r = 0; r < n; ++r) rank[order[r]] = r;  // self has rank 0
    for (std::size_t j = 0; j < n; ++j) dist[j] = j == i ? -1 : squared(y, 2, i, j);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return dist[a] < dist[b]; });
    for (std::size_t r = 1; r <= k; ++r) {
      const std::size_t j = order[r];
      if (rank[j] > k) excess += static_cast<double>(rank[j] - k);
    }
  }
  const double nn = static_cast<double>(n), kk = static_cast<double>(k);
  return 1.0 - excess * (2.0 / (nn * kk * (2.0 * nn - 3.0 * kk - 1.0)));
}

}  // namespace morvantix::embedding::testing_support
