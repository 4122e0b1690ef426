#pragma once
// Gaussian mixture fitted by expectation-maximisation, seeded the k-means++ way.
//
// Densities are evaluated without inverting a matrix: exactly in one and two dimensions, and from
// the diagonal of each covariance in three or more (the off-diagonal entries are reported but take
// no part in the densities).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/clustering/cluster_fit.hpp"
#include "core/clustering/points.hpp"
#include "core/common/error.hpp"

namespace morvantix::clustering {

// How the maximisation step re-estimates a covariance.
enum class CovarianceType : std::uint8_t { Full = 0, Diagonal = 1, Spherical = 2 };

struct GmmParams {
  std::size_t k = 0;           // components
  std::size_t max_iter = 100;  // most EM iterations
  double tol = 1e-4;           // stop once the total log-likelihood changes by less than this
  std::uint64_t seed = 42;     // places the initial means
  CovarianceType covariance_type = CovarianceType::Full;
};

struct GmmComponent {
  std::vector<double> mean;        // d
  std::vector<double> covariance;  // d x d, row-major
  double weight = 0;               // mixing proportion
};

struct GmmResult {
  std::vector<std::int32_t> labels;  // most likely component of each point, in point order
  std::size_t k = 0;
  std::vector<std::vector<double>> component_means;  // k lists of d numbers
  std::vector<std::vector<double>> covariances;      // k lists of d*d numbers, row by row
  double log_likelihood = 0;                         // total over the points, under the final mixture
  std::size_t n_samples = 0;
  std::size_t n_features = 0;
};

struct GmmEmResult {
  std::vector<std::int32_t> labels;
  std::vector<GmmComponent> components;
};

// The EM loop shared by both entry points; n = 0 or k = 0 gives no labels and no components. It
// and the entry points fail only at the program's stop (stopped_error, program_stop.hpp), which
// they look at between chunks of points.
Result<GmmEmResult> gmm_em(const GmmParams& params, const PointMatrix& points);

// Fills the n x k row-major responsibility matrix for the components and returns the total
// log-likelihood of the points; left unfinished at the program's stop, which its caller looks at.
double gmm_e_step(const PointMatrix& points, std::span<const GmmComponent> components,
                  std::span<double> responsibilities);

// The mixture with everything the automatic gates need.
Result<GmmResult> gmm_fit_predict(const GmmParams& params, const PointMatrix& points);

// The mixture as a ClusterFit whose centres are the component means.
Result<ClusterFit> gmm_fit(const GmmParams& params, const PointMatrix& points);

}  // namespace morvantix::clustering
