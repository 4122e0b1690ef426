/*
 * Turns a weighted neighbour graph into two coordinates per point. The points are first projected
 * onto their two strongest principal directions, found by power iteration on the covariance
 * matrix, and scaled to a fixed span. A grid search then picks the curve parameters that set the
 * strength of the pulls and pushes. Graph entries are regrouped by head, and in each epoch a head
 * is pulled towards the tails that are due and pushed away from randomly drawn points. Heads read
 * the others' positions from a snapshot and write only their own slots, so the snapshot may be
 * refreshed only between epochs.
 */
#include "core/embedding/umap.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "core/common/number_text.hpp"
#include "core/common/parallel.hpp"
#include "core/common/portable_math.hpp"
#include "core/common/program_stop.hpp"
#include "core/preprocess/splitmix64.hpp"

namespace morvantix::embedding::umap {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr int kPowerSteps = 64;
// Bounds each gradient component before the learning rate is applied, so one very close or very
// distant pair cannot throw a point far away.
constexpr double kClip = 4.0;
constexpr double kSpan = 10.0;

// Heads handed to a thread at a time in each epoch, and the work of an epoch (entries times their
// attractive and repulsive steps) from which it is spread over threads.
constexpr std::size_t kHeadsPerBlock = 256;
// With 5 repulsive steps per entry, 21846 entries reach this (21846 * 6 = 131076) and 21845 do
// not.
constexpr std::size_t kThreadedWork = std::size_t{1} << 17;

double clip(double value) { return std::clamp(value, -kClip, kClip); }

// The finaliser of SplitMix64: a well-mixed 64-bit value from any 64-bit value.
std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The seed of the repulsive draws of one head in one epoch.
std::uint64_t head_seed(std::uint64_t seed, std::size_t epoch, std::size_t head) {
  // The epoch fills the upper 32 bits and the head the lower ones, so each pair gives a different
  // word while both stay below 2^32.
  return mix(seed ^ mix((static_cast<std::uint64_t>(epoch) << 32) ^ static_cast<std::uint64_t>(head)));
}

double curve_error(double a, double b, std::span<const double> xs, std::span<const double> ys) {
  double error = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const double e = 1.0 / (1.0 + a * portable::pow(xs[i], 2 * b)) - ys[i];
    error += e * e;
  }
  return error;
}

// Principal-component start, scaled so that the largest coordinate is 10 (a fixed spiral when every
// point coincides).
std::vector<double> initial_layout(std::span<const double> x, std::size_t m, std::size_t d) {
  std::vector<double> mean(d, 0.0);
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t c = 0; c < d; ++c) mean[c] += x[i * d + c];
  }
  for (double& v : mean) v /= static_cast<double>(m);
  std::vector<double> cov(d * d, 0.0);
  std::vector<double> centred(d);
  for (std::size_t i = 0; i < m; ++i) {
    for (std::size_t c = 0; c < d; ++c) centred[c] = x[i * d + c] - mean[c];
    for (std::size_t a = 0; a < d; ++a) {
      // The covariance is symmetric, so only the upper triangle is summed; the loop below divides
      // it by m and mirrors it.
      for (std::size_t b = a; b < d; ++b) cov[a * d + b] += centred[a] * centred[b];
    }
  }
  for (std::size_t a = 0; a < d; ++a) {
    for (std::size_t b = a; b < d; ++b) {
      cov[a * d + b] /= static_cast<double>(m);
      cov[b * d + a] = cov[a * d + b];
    }
  }
  const std::vector<double> p1 = power_iteration(cov, d);
  // Removing p1 keeps the second axis from converging to the first one again.
  const std::vector<double> p2 = power_iteration(cov, d, std::span<const double>(p1));

  std::vector<double> y(2 * m);
  double largest = 0;
  for (std::size_t i = 0; i < m; ++i) {
    double u = 0, v = 0;
    for (std::size_t c = 0; c < d; ++c) {
      const double t = x[i * d + c] - mean[c];
      u += t * p1[c];
      v += t * p2[c];
    }
    y[2 * i] = u;
    y[2 * i + 1] = v;
    for (double value : {u, v}) {
      if (std::isfinite(value)) largest = std::max(largest, std::abs(value));
    }
  }
  if (largest > 0) {
    // One factor serves both axes, which keeps the proportions of the projection: a largest
    // coordinate of 2.5 gives a factor of 4. Coordinates that are not finite become 0.
    const double factor = kSpan / largest;
    for (double& value : y) value = std::isfinite(value) ? value * factor : 0.0;
  } else {
    // Without any spread to scale, points take the fractional parts of i * sqrt(2) and i * pi,
    // mapped to [-1, 1). Point 0 lands on (-1, -1) and point 1 near (-0.172, -0.717), so the
    // gradient has distances to work with.
    for (std::size_t i = 0; i < m; ++i) {
      const double s = static_cast<double>(i) * std::numbers::sqrt2;
      const double p = static_cast<double>(i) * std::numbers::pi;
      y[2 * i] = 2 * ((s - std::trunc(s)) - 0.5);
      y[2 * i + 1] = 2 * ((p - std::trunc(p)) - 0.5);
    }
  }
  return y;
}

}  // namespace

std::vector<double> power_iteration(std::span<const double> matrix, std::size_t d,
                                    std::optional<std::span<const double>> deflate) {
  std::vector<double> q(d), w(d);
  // Unequal entries matter: a start of equal ones is orthogonal to a direction such as (1, -1) and
  // could miss it, while (1, 1.01) has a small part along it.
  for (std::size_t j = 0; j < d; ++j) q[j] = 1 + 0.01 * static_cast<double>(j);
  for (int step = 0; step < kPowerSteps; ++step) {
    for (std::size_t r = 0; r < d; ++r) {
      double sum = 0;
      for (std::size_t c = 0; c < d; ++c) sum += matrix[r * d + c] * q[c];
      w[r] = sum;
    }
    // Repeated in every step because rounding brings the removed direction back and the
    // multiplication would amplify it. The projection is not divided by the squared length of v,
    // so v must have unit length.
    if (deflate) {
      const auto v = *deflate;
      double along = 0;
      for (std::size_t j = 0; j < d; ++j) along += v[j] * w[j];
      for (std::size_t j = 0; j < d; ++j) w[j] -= v[j] * along;
    }
    double norm = 0;
    for (double value : w) norm += value * value;
    norm = std::sqrt(norm);
    // Nothing is left to normalise, as with a zero matrix or one of rank one after deflation. A
    // coordinate axis stands in; for d = 1 with deflation there is no second axis, so the result
    // is zero and the layout starts on a line. A NaN norm does not enter this branch.
    if (norm < 1e-12) {
      std::vector<double> axis(d, 0.0);
      const std::size_t at = deflate ? 1 : 0;
      if (at < d) axis[at] = 1.0;
      return axis;
    }
    for (std::size_t j = 0; j < d; ++j) q[j] = w[j] / norm;
  }
  return q;
}

std::pair<double, double> fit_ab(double min_dist, double spread) {
  constexpr std::size_t kPoints = 300;
  std::vector<double> xs(kPoints), ys(kPoints);
  for (std::size_t i = 0; i < kPoints; ++i) {
    // Samples run from 0 to 2.99 * spread. With min_dist 0.1 and spread 1, the target stays 1 up
    // to x = 0.1 and has fallen to exp(-1), about 0.368, at x = 1.1.
    xs[i] = (3.0 * static_cast<double>(i) * spread) / 300.0;
    ys[i] = xs[i] <= min_dist ? 1.0 : portable::exp(-(xs[i] - min_dist) / spread);
  }
  double best_a = 1, best_b = 1, best = kInf;
  // Both parameters run from 0.05 to 3.0; the strict comparison below keeps the first pair among
  // equal errors.
  for (int p = 1; p <= 60; ++p) {
    for (int q = 1; q <= 60; ++q) {
      const double a = 0.05 * p, b = 0.05 * q;
      const double error = curve_error(a, b, xs, ys);
      if (error < best) {
        best = error;
        best_a = a;
        best_b = b;
      }
    }
  }
  // Offsets reach one coarse step (0.05) to either side. They are added to the current best, which
  // moves during the scan, so the loop order influences the result. A coarse best of 0.05 can
  // reach zero here, hence the check for positive values.
  for (int da = -10; da <= 10; ++da) {
    const double a = best_a + 0.005 * da;
    for (int db = -10; db <= 10; ++db) {
      const double b = best_b + 0.005 * db;
      if (a <= 0 || b <= 0) continue;
      const double error = curve_error(a, b, xs, ys);
      if (error < best) {
        best = error;
        best_a = a;
        best_b = b;
      }
    }
  }
  return {best_a, best_b};
}

Result<std::vector<double>> optimize_layout(std::span<const double> x, std::size_t m, std::size_t d,
                                            const FuzzyGraph& graph, const LayoutParams& params,
                                            const ProgressSink& progress) {
  std::vector<double> y = initial_layout(x, m, d);
  if (program_stopping()) return fail(stopped_error());
  auto report = [&](EmbeddingStage stage, float fraction, float overall) {
    if (progress) progress({static_cast<std::uint8_t>(stage), fraction, overall});
  };
  // The graph arrives finished, so its stage is reported as complete; 0.30 is also where the
  // layout's share of the overall progress begins.
  report(EmbeddingStage::Graph, 1.0f, 0.30f);
  if (m == 0) return fail(CoreError::clustering("cannot embed zero points"));
  const std::size_t entries = graph.size();
  if (entries == 0) {
    return fail(CoreError::clustering(
        "the fuzzy graph has no edges, so there is nothing to lay out \xe2\x80\x94 this usually means every "
        "point was identical"));
  }

  const auto [a, b] = fit_ab(params.min_dist, params.spread);
  double w_max = 0;
  for (double w : graph.edge_weights) {
    if (w > w_max) w_max = w;
  }
  std::vector<double> epochs_per_sample(entries), next_sample(entries);
  for (std::size_t e = 0; e < entries; ++e) {
    const double w = graph.edge_weights[e];
    // The period between uses of an entry: the heaviest has period 1, one with a quarter of its
    // weight has period 4, and a weight of zero is never due.
    epochs_per_sample[e] = w > 0 ? w_max / w : kInf;
    // The first use comes after one full period. Since periods are at least 1, no entry is due in
    // epoch 0; a period of 4 is used in epochs 4, 8, 12 and so on.
    next_sample[e] = epochs_per_sample[e];
  }
  if (program_stopping()) return fail(stopped_error());

  // Each epoch moves every head along its due entries, in list order, against the positions all
  // other points had when the epoch began; heads are therefore independent within an epoch and are
  // spread over threads, and each head draws its repulsive samples from a generator of its own
  // (seeded from the seed, the epoch and the head), so the layout does not depend on the number of
  // threads.
  std::vector<std::uint32_t> first_entry(m + 1, 0);
  // Counts are stored one place ahead so that the running sum turns them into start slots. Heads
  // 0, 2, 0 with m = 3 give 0, 2, 0, 1 and then 0, 2, 2, 3: head 0 owns slots 0 and 1, head 1
  // none, head 2 slot 2. Each head must be below m.
  for (std::size_t e = 0; e < entries; ++e) ++first_entry[graph.edge_heads[e] + 1];
  for (std::size_t j = 0; j < m; ++j) first_entry[j + 1] += first_entry[j];
  if (program_stopping()) return fail(stopped_error());
  // Each head's entries side by side, in list order: their tails and sampling schedules.
  std::vector<std::uint32_t> tails(entries);
  std::vector<double> every(entries), due(entries);
  {
    // A separate copy of the starts serves as write cursors, because first_entry is still needed
    // to bound each head's slots.
    std::vector<std::uint32_t> fill(first_entry.begin(), first_entry.end() - 1);
    for (std::size_t e = 0; e < entries; ++e) {
      const std::uint32_t slot = fill[graph.edge_heads[e]]++;
      tails[slot] = graph.edge_tails[e];
      every[slot] = epochs_per_sample[e];
      due[slot] = next_sample[e];
    }
  }
  const portable::FixedPower power_b(b);  // (d^2)^b
  const double attract = -2.0 * a * b;
  const double repel = 2.0 * b;
  const double n_epochs = static_cast<double>(params.n_epochs);
  std::vector<double> before(y.size());
  // Rounded up: 600 points make 3 blocks, the last holding heads 512 to 599.
  const std::size_t blocks = (m + kHeadsPerBlock - 1) / kHeadsPerBlock;
  // A small graph's epoch is over before threads would have started.
  const bool threaded = entries * (params.negative_sample_rate + 1) >= kThreadedWork;
  // Once the program is stopping, the blocks not yet begun are skipped and the epochs end.
  auto move_heads = [&](std::size_t epoch, std::size_t block) {
    if (program_stopping()) return;
    const double e = static_cast<double>(epoch);
    // The rate falls linearly; with 200 epochs and a rate of 1, the last epoch still moves by
    // 0.005.
    const double alpha = params.learning_rate * (1.0 - e / n_epochs);
    const std::size_t last = std::min(m, (block + 1) * kHeadsPerBlock);
    for (std::size_t j = block * kHeadsPerBlock; j < last; ++j) {
      // The head's own position is updated as its entries are worked through, so later entries see
      // earlier moves, while other points are read from the snapshot.
      double hx = y[2 * j], hy = y[2 * j + 1];
      bool moved = false;
      preprocess::SplitMix64 generator(head_seed(params.seed, epoch, j));
      for (std::uint32_t slot = first_entry[j]; slot < first_entry[j + 1]; ++slot) {
        if (due[slot] > e) continue;
        // Adding the period keeps fractions: 2.5 makes an entry due at 2.5, 5 and 7.5, hence used
        // in epochs 3, 5 and 8.
        due[slot] += every[slot];
        moved = true;
        const double* tail = before.data() + 2 * static_cast<std::size_t>(tails[slot]);
        double dx = hx - tail[0];
        double dy = hy - tail[1];
        double d2 = dx * dx + dy * dy;
        // Coincident points have no direction to pull along, and the zero also avoids dividing by
        // d2.
        double c = 0;
        if (d2 > 0) {
          // (d^2)^(b - 1) as (d^2)^b / d^2: one power for both terms.
          const double power = power_b(d2);
          c = attract * (power / d2) / (a * power + 1.0);
        }
        hx += alpha * clip(c * dx);
        hy += alpha * clip(c * dy);

        for (std::size_t s = 0; s < params.negative_sample_rate; ++s) {
          const std::size_t other = static_cast<std::size_t>(generator.next() % m);
          // A draw of the head itself is dropped, not repeated, so a head may get fewer pushes
          // than the sample rate.
          if (other == j) continue;
          const double* far = before.data() + 2 * other;
          dx = hx - far[0];
          dy = hy - far[1];
          d2 = dx * dx + dy * dy;
          double gx, gy;
          if (d2 > 0) {
            const double r = repel / ((a * power_b(d2) + 1.0) * (d2 + 0.001));
            gx = clip(r * dx);
            gy = clip(r * dy);
          } else {
            // Coincident points are separated in a random direction at full clip strength. This
            // takes an extra draw from the head's generator, so it shifts the samples that follow.
            const auto direction = portable::sin_cos(2.0 * std::numbers::pi * generator.next_unit());
            gx = kClip * direction.cos;
            gy = kClip * direction.sin;
          }
          hx += alpha * gx;
          hy += alpha * gy;
        }
      }
      if (moved) {
        y[2 * j] = hx;
        y[2 * j + 1] = hy;
      }
    }
  };
  auto end_epoch = [&](std::size_t epoch) {
    if (program_stopping()) return false;
    // Must run after every block of the epoch and before any of the next, since the heads read
    // this snapshot while they move.
    std::copy(y.begin(), y.end(), before.begin());
    const float fraction = std::min(static_cast<float>(epoch + 1) / static_cast<float>(params.n_epochs), 1.0f);
    report(EmbeddingStage::Layout, fraction, 0.3f + 0.7f * fraction);
    return true;
  };
  // The first epoch needs a snapshot too; later ones come from end_epoch.
  std::copy(y.begin(), y.end(), before.begin());
  if (threaded) {
    parallel::for_each_item_in_rounds(params.n_epochs, blocks, move_heads, end_epoch);
  } else {
    for (std::size_t epoch = 0; epoch < params.n_epochs; ++epoch) {
      for (std::size_t block = 0; block < blocks; ++block) move_heads(epoch, block);
      if (!end_epoch(epoch)) break;
    }
  }
  // A stop leaves some heads unmoved, so the partial layout is discarded.
  if (program_stopping()) return fail(stopped_error());

  // The reported index counts x and y separately: coordinate 7 is the y of point 3.
  for (std::size_t i = 0; i < y.size(); ++i) {
    if (!std::isfinite(y[i])) {
      return fail(CoreError::clustering(
          fmt::format("the layout diverged: coordinate {} is {} \xe2\x80\x94 this is a bug, not a property of the data",
                      i, numbers::format_f64(y[i]))));
    }
  }
  return y;
}

}  // namespace morvantix::embedding::umap
