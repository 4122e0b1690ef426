#include "core/clustering/gmm.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/clustering/kmeans.hpp"
#include "core/common/large_buffer.hpp"
#include "core/common/portable_math.hpp"
#include "core/common/program_stop.hpp"
#include "core/common/vector_width.hpp"

namespace morvantix::clustering {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kLn2Pi = 1.8378770664093453;
constexpr double kFloor = 1e-300;
constexpr double kRegularisation = 1e-6;
constexpr double kEmptyComponent = 1e-10;
// The start's k-means runs with the callers' k-means settings.
constexpr std::size_t kKMeansIterations = 300;
constexpr double kKMeansTolerance = 1e-4;

// Points computed side by side.
constexpr std::size_t kLanes = 4;
using Lane = double __attribute__((vector_size(32)));

double floored(double value) { return value > kFloor ? value : kFloor; }

// An n x k responsibility matrix of zeros, in a large block (huge pages, cleared on several threads
// when it does not come zeroed); throws std::bad_alloc as a vector would.
memory::LargeArray<double> responsibilities_of(std::size_t n, std::size_t k) {
  memory::LargeArray<double> resp = memory::LargeArray<double>::allocate_or_throw(n * k);
  if (!resp.zeroed()) memory::parallel_zero(resp.data(), n * k * sizeof(double));
  return resp;
}

// How one component's density is evaluated.
enum class Form : std::uint8_t {
  One,       // d = 1: the variance as it is
  Pair,      // d = 2: the exact inverse of the 2 x 2 covariance, its determinant floored at 1e-300
  Diagonal,  // d >= 3 and no off-diagonal entry: the floored variances
  Full,      // d >= 3: the Cholesky factor L of the covariance; the quadratic form is |L^-1 (x - mean)|^2
};

// What one expectation step needs of the components, computed once per step. log p_j of a point is
// log_weight_j - 0.5 * (constant_j + quadratic form).
struct Densities {
  std::size_t k = 0;
  std::size_t d = 0;
  std::size_t stride = 0;          // parameters per component
  std::vector<double> log_weight;  // k
  std::vector<double> constant;    // k: d ln 2pi + log-determinant
  std::vector<Form> forms;         // k
  // Per component, `stride` values: One: mean, variance. Pair: C00, C11, C01 + C10, det, mean0,
  // mean1. Diagonal: d means, then d variances. Full: the packed rows of L^-1 (d (d + 1) / 2), then
  // L^-1 times the mean (d).
  std::vector<double> parameters;

  Densities(std::span<const GmmComponent> components, std::size_t dims) : k(components.size()), d(dims) {
    stride = d == 1 ? 2 : d == 2 ? 6 : std::max(2 * d, d * (d + 1) / 2 + d);
    log_weight.resize(k);
    constant.resize(k);
    forms.resize(k);
    parameters.assign(k * stride, 0.0);
    const double dimension_term = static_cast<double>(d) * kLn2Pi;
    for (std::size_t j = 0; j < k; ++j) {
      const GmmComponent& c = components[j];
      log_weight[j] = portable::log(c.weight);
      double* p = parameters.data() + j * stride;
      double log_det = 0;
      if (d == 1) {
        forms[j] = Form::One;
        log_det = portable::log(c.covariance[0]);
        p[0] = c.mean[0];
        p[1] = c.covariance[0];
      } else if (d == 2) {
        forms[j] = Form::Pair;
        const double* cov = c.covariance.data();
        const double det = floored(cov[0] * cov[3] - cov[1] * cov[2]);
        log_det = portable::log(det);
        p[0] = cov[0];
        p[1] = cov[3];
        p[2] = cov[1] + cov[2];
        p[3] = det;
        p[4] = c.mean[0];
        p[5] = c.mean[1];
      } else if (d > 2 && !is_diagonal(c.covariance) && whitening(c, p, log_det)) {
        forms[j] = Form::Full;
      } else {
        // Diagonal covariances, and full ones that are not positive definite (NaN entries, or a
        // matrix the regularisation could not rescue): the variances alone.
        forms[j] = Form::Diagonal;
        log_det = 0;
        for (std::size_t m = 0; m < d; ++m) {
          const double variance = floored(c.covariance[m * d + m]);
          log_det += portable::log(variance);
          p[m] = c.mean[m];
          p[d + m] = variance;
        }
      }
      constant[j] = dimension_term + log_det;
    }
  }

  bool is_diagonal(const std::vector<double>& cov) const {
    for (std::size_t a = 0; a < d; ++a) {
      for (std::size_t b = 0; b < d; ++b) {
        if (a != b && cov[a * d + b] != 0) return false;
      }
    }
    return true;
  }

  // L^-1 (packed rows) and L^-1 mean into p, and ln det C = 2 sum ln L_mm into log_det; false when
  // the covariance has no Cholesky factor.
  bool whitening(const GmmComponent& c, double* p, double& log_det) const {
    std::vector<double> l(d * d, 0.0);
    for (std::size_t r = 0; r < d; ++r) {
      for (std::size_t col = 0; col <= r; ++col) {
        double sum = c.covariance[r * d + col];
        for (std::size_t m = 0; m < col; ++m) sum -= l[r * d + m] * l[col * d + m];
        if (r == col) {
          if (!(sum > 0) || !std::isfinite(sum)) return false;
          l[r * d + r] = std::sqrt(sum);
        } else {
          l[r * d + col] = sum / l[col * d + col];
        }
      }
    }
    // Rows of the inverse by forward substitution: L inv = I.
    std::vector<double> inv(d * d, 0.0);
    for (std::size_t col = 0; col < d; ++col) {
      for (std::size_t r = col; r < d; ++r) {
        double sum = r == col ? 1.0 : 0.0;
        for (std::size_t m = col; m < r; ++m) sum -= l[r * d + m] * inv[m * d + col];
        inv[r * d + col] = sum / l[r * d + r];
      }
    }
    log_det = 0;
    for (std::size_t m = 0; m < d; ++m) log_det += portable::log(l[m * d + m]);
    log_det *= 2;
    std::size_t at = 0;
    for (std::size_t r = 0; r < d; ++r) {
      for (std::size_t col = 0; col <= r; ++col) p[at++] = inv[r * d + col];
    }
    for (std::size_t r = 0; r < d; ++r) {
      double sum = 0;
      for (std::size_t col = 0; col <= r; ++col) sum += inv[r * d + col] * c.mean[col];
      p[at++] = sum;
    }
    return true;
  }
};

// The quadratic forms of four points (x: d rows of four, coordinate by coordinate) for every
// component into q (k x 4).
MORVANTIX_WIDE_KERNEL(void, quadratic_forms, (const Densities& model, const double* x, double* q), (model, x, q)) {
  const std::size_t d = model.d;
  for (std::size_t j = 0; j < model.k; ++j) {
    const double* p = model.parameters.data() + j * model.stride;
    Lane sum = {0, 0, 0, 0};
    switch (model.forms[j]) {
      case Form::One: {
        Lane x0;
        std::memcpy(&x0, x, sizeof x0);
        const Lane t = x0 - p[0];
        sum = t * t / p[1];
        break;
      }
      case Form::Pair: {
        Lane x0, x1;
        std::memcpy(&x0, x, sizeof x0);
        std::memcpy(&x1, x + kLanes, sizeof x1);
        const Lane d0 = x0 - p[4];
        const Lane d1 = x1 - p[5];
        sum = (p[1] * (d0 * d0) + p[0] * (d1 * d1) - p[2] * d0 * d1) / p[3];
        break;
      }
      case Form::Diagonal:
        for (std::size_t m = 0; m < d; ++m) {
          Lane xm;
          std::memcpy(&xm, x + m * kLanes, sizeof xm);
          const Lane t = xm - p[m];
          sum += t * t / p[d + m];
        }
        break;
      case Form::Full: {
        const double* rows = p;
        const double* shift = p + d * (d + 1) / 2;
        for (std::size_t r = 0; r < d; ++r) {
          Lane z = {0, 0, 0, 0};
          for (std::size_t c = 0; c <= r; ++c) {
            Lane xc;
            std::memcpy(&xc, x + c * kLanes, sizeof xc);
            z += rows[c] * xc;
          }
          rows += r + 1;
          z -= shift[r];
          sum += z * z;
        }
        break;
      }
    }
    std::memcpy(q + j * kLanes, &sum, sizeof sum);
  }
}

// Per chunk of points: the total log-likelihood and, when asked, the sums of the maximisation step
// (each component's responsibility total and responsibility-weighted coordinates).
struct ChunkSums {
  double log_likelihood = 0;
  std::vector<double> weights;  // k
  std::vector<double> moments;  // k x d
};

// The expectation step over points [begin, end): responsibilities into resp (n x k), the chunk's
// log-likelihood and, with `sums`, its first moments.
void expect_chunk(const PointMatrix& points, const Densities& model, std::size_t begin, std::size_t end,
                  std::span<double> resp, ChunkSums& out, bool sums) {
  const std::size_t d = model.d, k = model.k;
  std::vector<double> x(d * kLanes), q(k * kLanes), e(k);
  out.log_likelihood = 0;
  if (sums) {
    out.weights.assign(k, 0.0);
    out.moments.assign(k * d, 0.0);
  }
  for (std::size_t first = begin; first < end; first += kLanes) {
    const std::size_t lanes = std::min(kLanes, end - first);
    for (std::size_t u = 0; u < kLanes; ++u) {
      const double* row = points.row(first + std::min(u, lanes - 1)).data();
      for (std::size_t m = 0; m < d; ++m) x[m * kLanes + u] = row[m];
    }
    quadratic_forms(model, x.data(), q.data());
    for (std::size_t u = 0; u < lanes; ++u) {
      const std::size_t i = first + u;
      double* log_p = resp.data() + i * k;
      double top = -kInf;
      for (std::size_t j = 0; j < k; ++j) {
        log_p[j] = model.log_weight[j] - 0.5 * (model.constant[j] + q[j * kLanes + u]);
        if (log_p[j] > top) top = log_p[j];  // NaN values are skipped
      }
      double total = 0;
      for (std::size_t j = 0; j < k; ++j) {
        e[j] = portable::exp(log_p[j] - top);
        total += e[j];
      }
      out.log_likelihood += top + portable::log(total);
      for (std::size_t j = 0; j < k; ++j) log_p[j] = e[j] / total;
      if (sums) {
        const double* row = points.row(i).data();
        for (std::size_t j = 0; j < k; ++j) {
          const double r = log_p[j];
          out.weights[j] += r;
          double* moment = out.moments.data() + j * d;
          for (std::size_t m = 0; m < d; ++m) moment[m] += r * row[m];
        }
      }
    }
  }
}

// The expectation step over all points in the fixed chunk plan; returns the total log-likelihood
// and leaves the per-chunk sums in `chunks`. Once the program is stopping, the chunks not yet begun
// are left undone: its caller looks at the stop before using anything.
double expect(const PointMatrix& points, std::span<const GmmComponent> components, std::span<double> resp,
              std::vector<ChunkSums>& chunks, bool sums) {
  const std::size_t n = points.rows();
  const Densities model(components, points.columns());
  chunks.resize(point_chunks(n));
  const std::size_t d = points.columns(), k = components.size();
  for_each_chunk(n, k * (d * (d + 1) / 2 + 8), [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    if (program_stopping()) return;
    expect_chunk(points, model, begin, end, resp, chunks[chunk], sums);
  });
  double total = 0;
  for (const ChunkSums& c : chunks) total += c.log_likelihood;
  return total;
}

// Four values from memory into a register, and back (unaligned).
#define MORVANTIX_LOAD(p) (*reinterpret_cast<const UnalignedLane*>(p))
#define MORVANTIX_STORE(p, v) (*reinterpret_cast<UnalignedLane*>(p) = (v))
using UnalignedLane = double __attribute__((vector_size(32), aligned(8), may_alias));

// Responsibility-weighted second moments about the new means, over points [begin, end), four points
// side by side (each lane sums every fourth point, the lanes then added in order), into sums: per
// component the packed upper triangle (Full), the d variances (Diagonal) or one sum of squared norms
// (Spherical). `acc` and `delta` are work space of 4 x `per` and 4 x d values.
MORVANTIX_WIDE_KERNEL(void, scatter_chunk,
                      (const double* points, std::size_t d, std::size_t begin, std::size_t end, const double* resp,
                       std::size_t k, const double* means, const std::uint8_t* active, CovarianceType type,
                       std::size_t per, double* acc, double* delta, double* sums),
                      (points, d, begin, end, resp, k, means, active, type, per, acc, delta, sums)) {
  for (std::size_t j = 0; j < k; ++j) {
    if (!active[j]) continue;
    const double* mean = means + j * d;
    std::fill_n(acc, per * kLanes, 0.0);
    for (std::size_t first = begin; first < end; first += kLanes) {
      const std::size_t lanes = std::min(kLanes, end - first);
      Lane w = {0, 0, 0, 0};
      for (std::size_t u = 0; u < lanes; ++u) w[u] = resp[(first + u) * k + j];
      for (std::size_t m = 0; m < d; ++m) {
        for (std::size_t u = 0; u < kLanes; ++u) {
          delta[m * kLanes + u] = u < lanes ? points[(first + u) * d + m] - mean[m] : 0.0;  // lanes past the end: 0
        }
      }
      if (type == CovarianceType::Full) {
        double* out = acc;
        for (std::size_t a = 0; a < d; ++a) {
          const Lane weighted = w * MORVANTIX_LOAD(delta + a * kLanes);
          for (std::size_t b = a; b < d; ++b, out += kLanes)
            MORVANTIX_STORE(out, MORVANTIX_LOAD(out) + weighted * MORVANTIX_LOAD(delta + b * kLanes));
        }
      } else if (type == CovarianceType::Diagonal) {
        for (std::size_t a = 0; a < d; ++a) {
          const Lane t = MORVANTIX_LOAD(delta + a * kLanes);
          MORVANTIX_STORE(acc + a * kLanes, MORVANTIX_LOAD(acc + a * kLanes) + w * t * t);
        }
      } else {
        Lane norm = {0, 0, 0, 0};
        for (std::size_t m = 0; m < d; ++m) {
          const Lane t = MORVANTIX_LOAD(delta + m * kLanes);
          norm += t * t;
        }
        MORVANTIX_STORE(acc, MORVANTIX_LOAD(acc) + w * norm);
      }
    }
    for (std::size_t a = 0; a < per; ++a) {
      const double* lane = acc + a * kLanes;
      sums[j * per + a] = ((lane[0] + lane[1]) + lane[2]) + lane[3];
    }
  }
}

// The maximisation step: weights, means and covariances from the responsibilities and the first
// moments of the expectation step. A component with (almost) no responsibility keeps its previous
// parameters and weight.
void maximise(const PointMatrix& points, std::span<const double> resp, const std::vector<ChunkSums>& chunks,
              CovarianceType type, std::vector<GmmComponent>& components) {
  const std::size_t n = points.rows(), d = points.columns(), k = components.size();
  std::vector<double> totals(k, 0.0), means(k * d, 0.0);
  for (const ChunkSums& c : chunks) {
    for (std::size_t j = 0; j < k; ++j) {
      totals[j] += c.weights[j];
      for (std::size_t m = 0; m < d; ++m) means[j * d + m] += c.moments[j * d + m];
    }
  }
  std::vector<std::uint8_t> active(k, 0);
  for (std::size_t j = 0; j < k; ++j) {
    if (totals[j] < kEmptyComponent) continue;
    active[j] = 1;
    for (std::size_t m = 0; m < d; ++m) means[j * d + m] /= totals[j];
  }
  const std::size_t per = type == CovarianceType::Full ? d * (d + 1) / 2 : type == CovarianceType::Diagonal ? d : 1;
  std::vector<double> scatter(point_chunks(n) * k * per, 0.0);
  for_each_chunk(n, k * per, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    if (program_stopping()) return;  // the caller looks at the stop after the step
    std::vector<double> acc(per * kLanes), delta(d * kLanes);
    scatter_chunk(points.data(), d, begin, end, resp.data(), k, means.data(), active.data(), type, per, acc.data(),
                  delta.data(), scatter.data() + chunk * k * per);
  });
  for (std::size_t j = 0; j < k; ++j) {
    if (!active[j]) continue;
    std::vector<double> sums(per, 0.0);
    for (std::size_t chunk = 0; chunk < point_chunks(n); ++chunk) {
      const double* s = scatter.data() + (chunk * k + j) * per;
      for (std::size_t a = 0; a < per; ++a) sums[a] += s[a];
    }
    GmmComponent& component = components[j];
    const double total = totals[j];
    component.weight = total / static_cast<double>(n);
    component.mean.assign(means.begin() + static_cast<std::ptrdiff_t>(j * d),
                          means.begin() + static_cast<std::ptrdiff_t>((j + 1) * d));
    std::vector<double>& cov = component.covariance;
    std::fill(cov.begin(), cov.end(), 0.0);
    if (type == CovarianceType::Full) {
      std::size_t at = 0;
      for (std::size_t a = 0; a < d; ++a) {
        for (std::size_t b = a; b < d; ++b, ++at) cov[a * d + b] = cov[b * d + a] = sums[at] / total;
        cov[a * d + a] += kRegularisation;
      }
    } else if (type == CovarianceType::Diagonal) {
      for (std::size_t m = 0; m < d; ++m) cov[m * d + m] = sums[m] / total + kRegularisation;
    } else {
      const double variance = sums[0] / (total * static_cast<double>(d)) + kRegularisation;
      for (std::size_t m = 0; m < d; ++m) cov[m * d + m] = variance;
    }
  }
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

// The start: the k-means partition of the points (seeded from the mixture's seed), each part giving
// its component's weight, mean and covariance as one maximisation step with responsibilities of 0
// and 1 would. A part without points (k above the number of distinct points) starts at its k-means
// centre with the overall spread s^2 I and weight 0.
Result<std::vector<GmmComponent>> initial_components(const PointMatrix& points, std::size_t k, std::uint64_t seed,
                                                     CovarianceType type) {
  const std::size_t n = points.rows();
  const std::size_t d = points.columns();
  KMeansParams kmeans;
  kmeans.seed = seed;
  kmeans.k = k;
  kmeans.max_iter = kKMeansIterations;
  kmeans.tol = kKMeansTolerance;
  auto fitted = kmeans_fit(kmeans, points);
  if (!fitted) return std::unexpected(std::move(fitted.error()));
  const ClusterFit& partition = *fitted;

  std::vector<double> centre(d, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t m = 0; m < d; ++m) centre[m] += points.at(i, m);
  }
  for (double& value : centre) value /= static_cast<double>(n);
  double spread = 0;
  for (std::size_t i = 0; i < n; ++i) spread += squared_distance(points.row(i).data(), centre.data(), d);
  spread /= static_cast<double>(n * d);
  if (!(spread >= kRegularisation)) spread = kRegularisation;

  std::vector<GmmComponent> components(k);
  for (std::size_t j = 0; j < k; ++j) {
    GmmComponent& component = components[j];
    if (j < partition.k) {
      const auto row = partition.centers->row(j);
      component.mean.assign(row.begin(), row.end());
    } else {
      const auto row = points.row(j % n);
      component.mean.assign(row.begin(), row.end());
    }
    component.covariance.assign(d * d, 0.0);
    for (std::size_t m = 0; m < d; ++m) component.covariance[m * d + m] = spread;
    component.weight = 0;
  }
  memory::LargeArray<double> resp = responsibilities_of(n, k);
  std::vector<ChunkSums> chunks(point_chunks(n));
  for_each_chunk(n, k * d, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) resp[i * k + static_cast<std::size_t>(partition.labels[i])] = 1.0;
    ChunkSums& sums = chunks[chunk];
    sums.weights.assign(k, 0.0);
    sums.moments.assign(k * d, 0.0);
    for (std::size_t i = begin; i < end; ++i) {
      const std::size_t j = static_cast<std::size_t>(partition.labels[i]);
      sums.weights[j] += 1.0;
      const double* row = points.row(i).data();
      for (std::size_t m = 0; m < d; ++m) sums.moments[j * d + m] += row[m];
    }
  });
  maximise(points, {resp.data(), n * k}, chunks, type, components);
  if (program_stopping()) return fail(stopped_error());
  return components;
}

// The EM loop; it looks at the program's stop between the chunks of every step.
Result<GmmEmResult> run_em(const GmmParams& params, const PointMatrix& points) {
  const std::size_t n = points.rows();
  const std::size_t k = params.k;
  GmmEmResult result;
  if (n == 0 || k == 0) return result;
  auto initial = initial_components(points, k, params.seed, params.covariance_type);
  if (!initial) return std::unexpected(std::move(initial.error()));
  result.components = std::move(*initial);
  memory::LargeArray<double> matrix = responsibilities_of(n, k);
  const std::span<double> resp(matrix.data(), n * k);
  std::vector<ChunkSums> chunks;
  // The stop rule compares the mean log-likelihood per point between steps, so that the tolerance
  // means the same for a hundred points as for a million.
  double previous = -kInf;
  std::size_t iteration = 0;
  while (iteration < params.max_iter) {
    const double likelihood = expect(points, result.components, resp, chunks, true) / static_cast<double>(n);
    if (program_stopping()) return fail(stopped_error());
    if (params.tol > std::abs(likelihood - previous)) break;
    ++iteration;
    maximise(points, resp, chunks, params.covariance_type, result.components);
    if (program_stopping()) return fail(stopped_error());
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
  if (components.empty()) return n == 0 ? 0.0 : -kInf;
  std::vector<ChunkSums> chunks;
  return expect(points, components, responsibilities, chunks, false);
}

Result<GmmEmResult> gmm_em(const GmmParams& params, const PointMatrix& points) { return run_em(params, points); }

Result<GmmResult> gmm_fit_predict(const GmmParams& params, const PointMatrix& points) {
  const std::size_t n = points.rows();
  GmmResult result;
  result.n_features = points.columns();
  if (n == 0 || params.k == 0) return result;
  auto fitted = run_em(params, points);
  if (!fitted) return std::unexpected(std::move(fitted.error()));
  GmmEmResult& em = *fitted;
  memory::LargeArray<double> resp = memory::LargeArray<double>::allocate_or_throw(n * params.k);
  result.log_likelihood = gmm_e_step(points, em.components, {resp.data(), n * params.k});
  if (program_stopping()) return fail(stopped_error());
  result.labels = std::move(em.labels);
  result.k = params.k;
  result.n_samples = n;
  for (GmmComponent& component : em.components) {
    result.component_means.push_back(std::move(component.mean));
    result.covariances.push_back(std::move(component.covariance));
  }
  return result;
}

Result<ClusterFit> gmm_fit(const GmmParams& params, const PointMatrix& points) {
  const std::size_t n = points.rows();
  const std::size_t d = points.columns();
  if (n == 0 || params.k == 0) return ClusterFit{};
  auto fitted = run_em(params, points);
  if (!fitted) return std::unexpected(std::move(fitted.error()));
  GmmEmResult& em = *fitted;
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
