#include "core/clustering/gmm.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/clustering/lcg64.hpp"
#include "core/common/portable_math.hpp"
#include "core/common/parallel.hpp"

namespace morvantix::clustering {
namespace {

constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kLn2Pi = 1.8378770664093453;
constexpr double kFloor = 1e-300;
constexpr double kRegularisation = 1e-6;
constexpr double kEmptyComponent = 1e-10;

double floored(double value) { return value > kFloor ? value : kFloor; }

// k-means++ placement of the k initial means (k may exceed n: points then repeat).
std::vector<std::vector<double>> seed_means(const PointMatrix& points, std::size_t k, std::uint64_t seed) {
  const std::size_t n = points.rows();
  const std::size_t d = points.columns();
  Lcg64 generator(seed);
  std::vector<std::vector<double>> means;
  means.reserve(k);
  auto take = [&](std::size_t row) { means.emplace_back(points.row(row).begin(), points.row(row).end()); };
  take((generator.next() >> 33) % n);
  std::vector<double> nearest(n, kLargest);
  for (std::size_t c = 1; c < k; ++c) {
    const double* newest = means.back().data();
    parallel::for_blocks(n, points_per_block(d), [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        const double dist = squared_distance(points.row(i).data(), newest, d);
        if (dist < nearest[i]) nearest[i] = dist;
      }
    });
    double total = 0;
    for (double value : nearest) total += value;
    std::size_t chosen = n - 1;
    if (total > 0 || std::isnan(total)) {
      const double target = static_cast<double>(generator.next() >> 11) * 0x1p-53 * total;
      double running = 0;
      // A NaN target (an overflowing total times a zero fraction) is never reached: the last point.
      for (std::size_t i = 0; i < n; ++i) {
        running += nearest[i];
        if (running >= target) {
          chosen = i;
          break;
        }
      }
    } else {
      chosen = (generator.next() >> 33) % n;
    }
    take(chosen);
  }
  return means;
}

std::vector<GmmComponent> initial_components(const PointMatrix& points, std::size_t k, std::uint64_t seed) {
  const std::size_t n = points.rows();
  const std::size_t d = points.columns();
  std::vector<double> centre(d, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t m = 0; m < d; ++m) centre[m] += points.at(i, m);
  }
  for (double& value : centre) value /= static_cast<double>(n);
  double spread = 0;
  for (std::size_t i = 0; i < n; ++i) spread += squared_distance(points.row(i).data(), centre.data(), d);
  spread /= static_cast<double>(n * d);
  if (!(spread >= kRegularisation)) spread = kRegularisation;

  std::vector<GmmComponent> components;
  components.reserve(k);
  for (auto& mean : seed_means(points, k, seed)) {
    GmmComponent component;
    component.mean = std::move(mean);
    component.covariance.assign(d * d, 0.0);
    for (std::size_t m = 0; m < d; ++m) component.covariance[m * d + m] = spread;
    component.weight = 1.0 / static_cast<double>(k);
    components.push_back(std::move(component));
  }
  return components;
}

// What one expectation step needs of the components, computed once per step. log p_j of a point is
// log_weight_j - 0.5 * (constant_j + quadratic form).
struct Densities {
  std::size_t k = 0;
  std::size_t d = 0;
  std::vector<double> log_weight;  // k
  std::vector<double> constant;    // k: d ln 2pi + log-determinant
  std::vector<double> mean_t;      // d x k (d != 2)
  std::vector<double> scale_t;     // d x k (d != 2): the (floored) variances
  std::vector<double> pair;        // d = 2, six per component: C00, C11, C01 + C10, det, mean

  Densities(std::span<const GmmComponent> components, std::size_t dims) : k(components.size()), d(dims) {
    log_weight.resize(k);
    constant.resize(k);
    const double dimension_term = static_cast<double>(d) * kLn2Pi;
    if (d == 2) {
      pair.resize(6 * k);
    } else {
      mean_t.resize(d * k);
      scale_t.resize(d * k);
    }
    for (std::size_t j = 0; j < k; ++j) {
      const GmmComponent& c = components[j];
      log_weight[j] = portable::log(c.weight);
      double log_det = 0;
      if (d == 1) {
        log_det = portable::log(c.covariance[0]);
        mean_t[j] = c.mean[0];
        scale_t[j] = c.covariance[0];
      } else if (d == 2) {
        const double* cov = c.covariance.data();
        const double det = floored(cov[0] * cov[3] - cov[1] * cov[2]);
        log_det = portable::log(det);
        double* p = pair.data() + 6 * j;
        p[0] = cov[0];
        p[1] = cov[3];
        p[2] = cov[1] + cov[2];
        p[3] = det;
        p[4] = c.mean[0];
        p[5] = c.mean[1];
      } else {
        for (std::size_t m = 0; m < d; ++m) {
          const double variance = floored(c.covariance[m * d + m]);
          log_det += portable::log(variance);
          mean_t[m * k + j] = c.mean[m];
          scale_t[m * k + j] = variance;
        }
      }
      constant[j] = dimension_term + log_det;
    }
  }

  // The k quadratic forms of point x into q.
  void quadratic_forms(const double* x, double* q) const {
    if (d == 2) {
      for (std::size_t j = 0; j < k; ++j) {
        const double* p = pair.data() + 6 * j;
        const double d0 = x[0] - p[4];
        const double d1 = x[1] - p[5];
        q[j] = (p[1] * (d0 * d0) + p[0] * (d1 * d1) - p[2] * d0 * d1) / p[3];
      }
      return;
    }
    std::fill(q, q + k, 0.0);
    for (std::size_t m = 0; m < d; ++m) {
      const double xm = x[m];
      const double* mean = mean_t.data() + m * k;
      const double* scale = scale_t.data() + m * k;
      for (std::size_t j = 0; j < k; ++j) {
        const double t = xm - mean[j];
        q[j] += t * t / scale[j];
      }
    }
  }
};

// Re-estimates component j from column j of the responsibilities. Without `off_diagonal` a full
// covariance gets only its diagonal (the rest keeps its old values), which is all the densities read
// in three or more dimensions.
void maximise(const PointMatrix& points, std::span<const double> resp, std::size_t j, std::size_t k,
              CovarianceType type, bool off_diagonal, GmmComponent& component) {
  const std::size_t n = points.rows();
  const std::size_t d = points.columns();
  double total = 0;
  for (std::size_t i = 0; i < n; ++i) total += resp[i * k + j];
  if (total < kEmptyComponent) return;
  component.weight = total / static_cast<double>(n);
  std::vector<double> mean(d, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const double r = resp[i * k + j];
    const double* x = points.row(i).data();
    for (std::size_t m = 0; m < d; ++m) mean[m] += r * x[m];
  }
  for (double& value : mean) value /= total;

  // Full covariances accumulate the upper triangle; otherwise only the diagonal is summed.
  const bool triangle = type == CovarianceType::Full && off_diagonal && d > 1;
  std::vector<double> sums(triangle ? d * d : d, 0.0);
  std::vector<double> delta(d);
  double spherical = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double r = resp[i * k + j];
    const double* x = points.row(i).data();
    for (std::size_t m = 0; m < d; ++m) delta[m] = x[m] - mean[m];
    if (type == CovarianceType::Spherical) {
      double norm = 0;
      for (std::size_t m = 0; m < d; ++m) norm += delta[m] * delta[m];
      spherical += r * norm;
    } else if (!triangle) {
      for (std::size_t m = 0; m < d; ++m) sums[m] += r * delta[m] * delta[m];
    } else {
      for (std::size_t a = 0; a < d; ++a) {
        const double weighted = r * delta[a];
        double* row = sums.data() + a * d;
        for (std::size_t b = a; b < d; ++b) row[b] += weighted * delta[b];
      }
    }
  }

  std::vector<double>& cov = component.covariance;
  if (type == CovarianceType::Spherical) {
    const double variance = spherical / (total * static_cast<double>(d)) + kRegularisation;
    std::fill(cov.begin(), cov.end(), 0.0);
    for (std::size_t m = 0; m < d; ++m) cov[m * d + m] = variance;
  } else if (type == CovarianceType::Diagonal) {
    std::fill(cov.begin(), cov.end(), 0.0);
    for (std::size_t m = 0; m < d; ++m) cov[m * d + m] = sums[m] / total + kRegularisation;
  } else if (!triangle) {
    for (std::size_t m = 0; m < d; ++m) cov[m * d + m] = sums[m] / total + kRegularisation;
  } else {
    for (std::size_t a = 0; a < d; ++a) {
      cov[a * d + a] = sums[a * d + a] / total + kRegularisation;
      for (std::size_t b = a + 1; b < d; ++b) cov[a * d + b] = cov[b * d + a] = sums[a * d + b] / total;
    }
  }
  component.mean = std::move(mean);
}

// Most likely component of each point; ties (and NaN) go to the later component.
std::vector<std::int32_t> labels_from(std::span<const double> resp, std::size_t n, std::size_t k) {
  std::vector<std::int32_t> labels(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double* row = resp.data() + i * k;
    std::size_t best = 0;
    for (std::size_t j = 1; j < k; ++j) {
      if (!(row[best] > row[j])) best = j;
    }
    labels[i] = static_cast<std::int32_t>(best);
  }
  return labels;
}

GmmEmResult run_em(const GmmParams& params, const PointMatrix& points, bool off_diagonal) {
  const std::size_t n = points.rows();
  const std::size_t k = params.k;
  GmmEmResult result;
  if (n == 0 || k == 0) return result;
  result.components = initial_components(points, k, params.seed);
  std::vector<double> resp(n * k, 0.0);
  double previous = -kInf;
  std::size_t iteration = 0;
  while (iteration < params.max_iter) {
    const double likelihood = gmm_e_step(points, result.components, resp);
    if (params.tol > std::abs(likelihood - previous)) break;
    ++iteration;
    parallel::for_blocks(k, points_per_block(points.rows() * points.columns()), [&](std::size_t begin, std::size_t end) {
      for (std::size_t j = begin; j < end; ++j) {
        maximise(points, resp, j, k, params.covariance_type, off_diagonal, result.components[j]);
      }
    });
    if (iteration >= params.max_iter) break;
    previous = likelihood;
  }
  result.labels = labels_from(resp, n, k);
  return result;
}

}  // namespace

double gmm_e_step(const PointMatrix& points, std::span<const GmmComponent> components,
                  std::span<double> responsibilities) {
  const std::size_t n = points.rows();
  const std::size_t k = components.size();
  const std::size_t d = points.columns();
  if (k == 0) return n == 0 ? 0.0 : -kInf;
  const Densities densities(components, d);
  std::vector<double> point_likelihood(n);
  parallel::for_blocks(n, points_per_block(k * (d + 4)), [&](std::size_t begin, std::size_t end) {
    std::vector<double> quadratic(k);
    for (std::size_t i = begin; i < end; ++i) {
      double* log_p = responsibilities.data() + i * k;
      densities.quadratic_forms(points.row(i).data(), quadratic.data());
      double top = -kInf;
      for (std::size_t j = 0; j < k; ++j) {
        log_p[j] = densities.log_weight[j] - 0.5 * (densities.constant[j] + quadratic[j]);
        if (log_p[j] > top) top = log_p[j];
      }
      double sum = 0;
      for (std::size_t j = 0; j < k; ++j) sum += portable::exp(log_p[j] - top);
      const double likelihood = top + portable::log(sum);
      for (std::size_t j = 0; j < k; ++j) log_p[j] = portable::exp(log_p[j] - likelihood);
      point_likelihood[i] = likelihood;
    }
  });
  double total = 0;
  for (double value : point_likelihood) total += value;
  return total;
}

GmmEmResult gmm_em(const GmmParams& params, const PointMatrix& points) { return run_em(params, points, true); }

GmmResult gmm_fit_predict(const GmmParams& params, const PointMatrix& points) {
  const std::size_t n = points.rows();
  GmmResult result;
  result.n_features = points.columns();
  if (n == 0 || params.k == 0) return result;
  GmmEmResult em = run_em(params, points, true);
  std::vector<double> resp(n * params.k);
  result.log_likelihood = gmm_e_step(points, em.components, resp);
  result.labels = std::move(em.labels);
  result.k = params.k;
  result.n_samples = n;
  for (GmmComponent& component : em.components) {
    result.component_means.push_back(std::move(component.mean));
    result.covariances.push_back(std::move(component.covariance));
  }
  return result;
}

ClusterFit gmm_fit(const GmmParams& params, const PointMatrix& points) {
  const std::size_t n = points.rows();
  const std::size_t d = points.columns();
  if (n == 0 || params.k == 0) return {};
  // Only the means are returned, so the off-diagonal covariances, which the densities never read in
  // three or more dimensions, are not computed.
  GmmEmResult em = run_em(params, points, d < 3);
  ClusterFit fit;
  fit.labels = std::move(em.labels);
  fit.k = params.k;
  DenseMatrix centers(params.k, d);
  for (std::size_t j = 0; j < params.k; ++j) {
    std::copy(em.components[j].mean.begin(), em.components[j].mean.end(), centers.row(j).begin());
  }
  fit.centers = std::move(centers);
  return fit;
}

}  // namespace morvantix::clustering
