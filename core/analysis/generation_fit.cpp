#include "core/analysis/generation_fit.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/transforms/asinh.hpp"

namespace morvantix::analysis::proliferation {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kGolden = 0.6180339887498949;
constexpr double kMinMass = 1e-9;

double power(double r, std::uint64_t g) { return std::pow(r, static_cast<double>(g)); }

// Sufficient statistics of one E-step.
struct EStep {
  std::vector<double> mass;  // N_g
  std::vector<double> m1;
  std::vector<double> m2;
  double total = 0;  // W
  double log_likelihood = 0;
};

EStep expectation(const GenerationHistogram& hist, const GenerationModel& model, std::uint64_t n,
                  std::span<const GenerationComponent> comps) {
  const std::size_t k = comps.size();
  EStep e{std::vector<double>(k, 0), std::vector<double>(k, 0), std::vector<double>(k, 0), 0, 0};
  const double cut = range_cut(model, n, comps);
  // ln(max(w, 1e-300)) - ln(sigma) - 0.5 ((x - mu) / sigma)^2, with the first two terms per component.
  std::vector<double> mu(k), scale(k), l(k);
  for (std::size_t g = 0; g < k; ++g) {
    mu[g] = model.position(comps[g].generation);
    scale[g] = std::log(std::max(comps[g].weight, 1e-300)) - std::log(comps[g].sd);
  }
  for (std::size_t i = 0; i < hist.counts.size(); ++i) {
    const double count = hist.counts[i];
    const double x = hist.centre(i);
    if (count == 0 || !(x >= cut)) continue;
    double top = -kInf;
    for (std::size_t g = 0; g < k; ++g) {
      const double z = (x - mu[g]) / comps[g].sd;
      l[g] = scale[g] - 0.5 * (z * z);
      top = std::max(top, l[g]);
    }
    double sum = 0;
    for (std::size_t g = 0; g < k; ++g) {
      l[g] = std::exp(l[g] - top);
      sum += l[g];
    }
    for (std::size_t g = 0; g < k; ++g) {
      const double rho = count * l[g] / sum;
      e.mass[g] += rho;
      e.m1[g] += rho * x;
      e.m2[g] += rho * x * x;
    }
    e.total += count;
    e.log_likelihood += count * (top + std::log(sum));
  }
  return e;
}

// Golden-section search of ln(parameter) on [lo, hi]; returns exp of the final bracket's middle.
template <class Objective>
double golden_search(double lo, double hi, Objective q) {
  double x1 = hi - kGolden * (hi - lo);
  double x2 = lo + kGolden * (hi - lo);
  double q1 = q(std::exp(x1));
  double q2 = q(std::exp(x2));
  for (int i = 0; i < 40; ++i) {
    if (q1 <= q2) {
      hi = x2;
      x2 = x1;
      q2 = q1;
      x1 = hi - kGolden * (hi - lo);
      q1 = q(std::exp(x1));
    } else {
      lo = x1;
      x1 = x2;
      q1 = q2;
      x2 = lo + kGolden * (hi - lo);
      q2 = q(std::exp(x2));
    }
  }
  return std::exp((lo + hi) / 2);
}

// Maximum-likelihood width floor and spread for the scatter of each component about its mean.
void fit_widths(GenerationModel& model, std::span<const GenerationComponent> comps, const EStep& e,
                std::span<const double> scatter) {
  auto objective = [&](double f, double s) {
    GenerationModel trial = model;
    trial.width_floor = f;
    trial.intensity_spread = s;
    double q = 0;
    for (std::size_t g = 0; g < comps.size(); ++g) {
      if (!(e.mass[g] > kMinMass)) continue;
      const double w = trial.width(comps[g].generation);
      q += scatter[g] / (2 * (w * w)) + e.mass[g] * std::log(w);
    }
    return q;
  };
  double f = model.width_floor;
  double s = model.intensity_spread;
  const double c = model.cofactor;
  for (int cycle = 0; cycle < 3; ++cycle) {
    f = golden_search(std::log(0.01), std::log(0.6), [&](double trial) { return objective(trial, s); });
    s = golden_search(std::log(1e-4 * c), std::log(20 * c), [&](double trial) { return objective(f, trial); });
  }
  model.width_floor = f;
  model.intensity_spread = s;
}

// One EM run; returns the last E-step's statistics.
EStep em_run(const GenerationHistogram& hist, GenerationModel& model, std::uint64_t n,
             std::vector<GenerationComponent>& comps, std::uint64_t max_passes) {
  EStep e;
  double previous = -kInf;
  for (std::uint64_t pass = 0; pass < max_passes; ++pass) {
    e = expectation(hist, model, n, comps);
    if (e.total <= 0) break;
    std::vector<PeakObservation> observations;
    for (std::size_t g = 0; g < comps.size(); ++g) {
      if (e.mass[g] > kMinMass) {
        observations.push_back({comps[g].generation, e.m1[g] / e.mass[g], e.mass[g] / (comps[g].sd * comps[g].sd)});
      }
    }
    peak_model_step(model, observations, n);
    std::vector<double> scatter(comps.size());
    for (std::size_t g = 0; g < comps.size(); ++g) {
      const double mu = model.position(comps[g].generation);
      scatter[g] = std::max(e.mass[g] * (mu * mu) + e.m2[g] - 2 * mu * e.m1[g], 0.0);
    }
    fit_widths(model, comps, e, scatter);
    for (std::size_t g = 0; g < comps.size(); ++g) {
      comps[g].weight = std::max(e.mass[g] / e.total, 1e-12);
      comps[g].sd = model.width(comps[g].generation);
    }
    if (std::abs(e.log_likelihood - previous) <= 1e-9 * e.total) break;
    previous = e.log_likelihood;
  }
  if (e.mass.size() != comps.size()) e.mass.assign(comps.size(), 0);  // no pass ran
  return e;
}

// Spacing of generation g to its neighbours, for the peak-support rule.
double spacing(const GenerationModel& model, std::uint64_t g) {
  const double below = model.position(g) - model.position(g + 1);
  if (g == 0) return below;
  return std::min(below, model.position(g - 1) - model.position(g));
}

// The component to remove after a run, or comps.size() when the fit is finished.
std::size_t component_to_remove(const GenerationModel& model, std::span<const GenerationComponent> comps,
                                const EStep& e, std::span<const DetectedPeak> peaks, bool protect_zero) {
  const std::size_t none = comps.size();
  if (comps.size() <= 1) return none;
  const double w = std::max(e.total, 1.0);
  auto candidate = [&](std::size_t i) { return !(protect_zero && comps[i].generation == 0); };
  auto smallest_mass = [&](auto&& eligible) {
    std::size_t best = none;
    for (std::size_t i = 0; i < comps.size(); ++i) {
      if (!candidate(i) || !eligible(i)) continue;
      if (best == none || e.mass[i] < e.mass[best]) best = i;
    }
    return best;
  };
  // Too weak.
  const double weak = std::max(0.001 * w, 10.0);
  std::size_t pick = smallest_mass([&](std::size_t i) { return e.mass[i] < weak; });
  if (pick != none) return pick;
  // Too dim: the highest generation whose expected intensity is below the spread.
  for (std::size_t i = comps.size(); i-- > 0;) {
    if (candidate(i) && model.intensity(comps[i].generation) < model.intensity_spread) return i;
  }
  // Weak and without a detected peak near its position.
  return smallest_mass([&](std::size_t i) {
    if (!(e.mass[i] < 0.02 * w)) return false;
    const double mu = model.position(comps[i].generation);
    const double reach = 0.35 * spacing(model, comps[i].generation);
    return std::none_of(peaks.begin(), peaks.end(),
                        [&](const DetectedPeak& p) { return std::abs(p.position - mu) <= reach; });
  });
}

// Solves the small damped system by Gaussian elimination with partial pivoting.
template <std::size_t N>
bool solve_small(std::array<std::array<double, N>, N> a, std::array<double, N> b, std::size_t size,
                 std::array<double, N>& x) {
  for (std::size_t col = 0; col < size; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < size; ++r)
      if (std::abs(a[r][col]) > std::abs(a[pivot][col])) pivot = r;
    if (!(std::abs(a[pivot][col]) >= 1e-300)) return false;
    std::swap(a[col], a[pivot]);
    std::swap(b[col], b[pivot]);
    for (std::size_t r = col + 1; r < size; ++r) {
      const double factor = a[r][col] / a[col][col];
      for (std::size_t c = col; c < size; ++c) a[r][c] -= factor * a[col][c];
      b[r] -= factor * b[col];
    }
  }
  for (std::size_t i = size; i-- > 0;) {
    double sum = b[i];
    for (std::size_t j = i + 1; j < size; ++j) sum -= a[i][j] * x[j];
    x[i] = sum / a[i][i];
    if (!std::isfinite(x[i])) return false;
  }
  return true;
}

double weighted_error(const GenerationModel& model, std::span<const PeakObservation> observations) {
  double e = 0;
  for (const auto& o : observations) {
    const double d = o.position - model.position(o.generation);
    e += o.weight * (d * d);
  }
  return e;
}

bool spacing_kept(const GenerationModel& model, std::uint64_t max_generations) {
  for (std::uint64_t t = 0; t + 1 < max_generations; ++t) {
    if (!(model.position(t) - model.position(t + 1) >= 0.05)) return false;
  }
  return true;
}

}  // namespace

double GenerationModel::intensity(std::uint64_t g) const {
  return background + power(division_ratio, g) * (undivided_intensity - background);
}

double GenerationModel::position(std::uint64_t g) const { return transforms::Asinh{cofactor}.forward(intensity(g)); }

double GenerationModel::width(std::uint64_t g) const {
  const double i = intensity(g);
  return std::max(
      std::sqrt(intensity_spread * intensity_spread / (i * i + cofactor * cofactor) + width_floor * width_floor), 0.02);
}

double range_cut(const GenerationModel& model, std::uint64_t n, std::span<const GenerationComponent> components) {
  if (n == 0) return -kInf;
  const bool last_present = std::any_of(components.begin(), components.end(),
                                        [&](const GenerationComponent& c) { return c.generation == n - 1; });
  return last_present ? (model.position(n - 1) + model.position(n)) / 2 : -kInf;
}

std::vector<GenerationComponent> fit_generations(const GenerationHistogram& hist, GenerationModel& model,
                                                 std::uint64_t n, std::span<const DetectedPeak> peaks,
                                                 std::uint64_t max_passes, bool protect_generation_zero) {
  if (n == 0) return {};
  std::vector<GenerationComponent> comps(n);
  for (std::uint64_t g = 0; g < n; ++g) comps[g] = {g, 1.0 / static_cast<double>(n), model.width(g)};

  // Initial weights: every bin above the cut gives its count to the nearest generation.
  {
    const double cut0 = (model.position(n - 1) + model.position(n)) / 2;
    std::vector<double> mu(n), assigned(n, 0);
    for (std::uint64_t g = 0; g < n; ++g) mu[g] = model.position(g);
    double total = 0;
    for (std::size_t i = 0; i < hist.counts.size(); ++i) {
      const double x = hist.centre(i);
      if (hist.counts[i] == 0 || !(x >= cut0)) continue;
      std::size_t nearest = 0;
      for (std::size_t g = 1; g < n; ++g)
        if (std::abs(x - mu[g]) < std::abs(x - mu[nearest])) nearest = g;
      assigned[nearest] += hist.counts[i];
      total += hist.counts[i];
    }
    total = std::max(total, 1.0);
    double sum = 0;
    for (std::uint64_t g = 0; g < n; ++g) sum += comps[g].weight = std::max(assigned[g] / total, 0.001);
    for (auto& c : comps) c.weight /= sum;
  }

  for (;;) {
    const EStep e = em_run(hist, model, n, comps, max_passes);
    const std::size_t remove = component_to_remove(model, comps, e, peaks, protect_generation_zero);
    if (remove == comps.size()) return comps;
    comps.erase(comps.begin() + static_cast<std::ptrdiff_t>(remove));
    double sum = 0;
    for (const auto& c : comps) sum += c.weight;
    for (auto& c : comps) c.weight /= sum;
  }
}

void peak_model_step(GenerationModel& model, std::span<const PeakObservation> observations,
                     std::uint64_t max_generations) {
  if (observations.empty()) return;
  const std::size_t free = observations.size() == 1 ? 1 : observations.size() <= 3 ? 2 : 3;
  std::uint64_t g_top = 0;
  for (const auto& o : observations) g_top = std::max(g_top, o.generation);
  if (g_top == 0) g_top = 1;
  const double c = model.cofactor;

  double error = weighted_error(model, observations);
  double lambda = 0.001;
  for (int iteration = 0; iteration < 30; ++iteration) {
    const double u = model.undivided_intensity;
    const double r = model.division_ratio;
    const double b = model.background;
    std::array<std::array<double, 3>, 3> a{};
    std::array<double, 3> v{};
    for (const auto& o : observations) {
      const double rg = power(r, o.generation);
      const double intensity = b + rg * (u - b);
      const double h = 1 / std::sqrt(intensity * intensity + c * c);
      const double residual = o.position - transforms::Asinh{c}.forward(intensity);
      const double dr = o.generation == 0
                            ? 0.0
                            : static_cast<double>(o.generation) * power(r, o.generation - 1) * (u - b) * h;
      const std::array<double, 3> j{rg * u * h, dr, (1 - rg) * h};
      for (std::size_t p = 0; p < free; ++p) {
        for (std::size_t q = 0; q < free; ++q) a[p][q] += o.weight * j[p] * j[q];
        v[p] += o.weight * residual * j[p];
      }
    }
    bool accepted = false;
    GenerationModel trial = model;
    double trial_error = 0;
    for (int attempt = 0; attempt < 10 && !accepted; ++attempt) {
      auto damped = a;
      for (std::size_t k = 0; k < free; ++k) damped[k][k] += lambda * std::max(a[k][k], 1e-300);
      std::array<double, 3> step{};
      if (solve_small(damped, v, free, step)) {
        trial = model;
        trial.undivided_intensity = u * std::exp(std::clamp(step[0], -1.0, 1.0));
        if (free >= 2) trial.division_ratio = std::clamp(r + step[1], 0.35, 0.7);
        if (free >= 3) {
          // When the upper bound falls below the lower one (a strongly negative undivided
          // intensity) the background takes the lower bound.
          const double upper = 0.75 * trial.undivided_intensity * power(trial.division_ratio, g_top);
          trial.background = std::max(-2 * c, std::min(b + step[2], upper));
        }
        trial_error = weighted_error(trial, observations);
        accepted = std::isfinite(trial_error) && trial_error <= error && spacing_kept(trial, max_generations);
      }
      if (!accepted) lambda *= 10;
    }
    if (!accepted) return;
    model = trial;
    if (error - trial_error <= (trial_error + 1) * 1e-12) return;
    lambda = std::max(0.3 * lambda, 1e-12);
    error = trial_error;
  }
}

}  // namespace morvantix::analysis::proliferation
