#pragma once
// Clustering a file's events into populations: a k-means or Gaussian-mixture fit on a
// deterministic subsample, then every event of the file assigned to its nearest fitted centre.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/data/label_store.hpp"

namespace morvantix::app {

enum class ClusterAlgorithm { KMeans, GaussianMixture };

// "k-means", "Gaussian mixture"
std::string_view display_name(ClusterAlgorithm algorithm);

// Most groups a clustering may ask for: one label set holds at most this many populations.
inline constexpr std::uint64_t kMaxClusters = 1000;

struct ClusterJob {
  std::string path;
  std::vector<std::uint64_t> parameters;  // columns, in the order of the fit's dimensions
  ClusterAlgorithm algorithm = ClusterAlgorithm::KMeans;
  std::uint64_t k = 0;
  std::uint64_t fit_points = 20000;
  std::uint64_t seed = 42;
};

// The label set of the clustering (codes in order of first appearance, names "Cluster {centre}").
// Failures are whole messages: the dataset cache's, or a Clustering (or Gating) error's display
// text. Events with a non-finite value on a chosen column, in the fit and in the assignment, get
// no population.
std::expected<LabelSet, std::string> cluster_populations(const ClusterJob& job);

// "clusters-{:016x}": SipHash-1-3 of the request (path, method, k, columns, seed, fit size).
std::string clustered_label_set_id(const ClusterJob& job);

}  // namespace morvantix::app
