#include "core/analysis/dose_response.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/analysis/special_functions.hpp"
#include "core/common/json_writer.hpp"
#include "core/common/sort_values.hpp"

namespace morvantix::analysis::dose_response {

namespace {

constexpr double kLn10 = 2.302585092994046;
constexpr double kSmallestNormal = 2.2250738585072014e-308;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kCurvePoints = 100;

// The logistic function and its complement, each without overflow.
double logistic(double w) { return w >= 0 ? 1 / (1 + std::exp(-w)) : std::exp(w) / (1 + std::exp(w)); }
double logistic_complement(double w) { return w <= 0 ? 1 / (1 + std::exp(w)) : std::exp(-w) / (1 + std::exp(-w)); }

double curve_at(double x, double bottom, double top, double log_ec50, double hill) {
  return bottom + (top - bottom) * logistic((x - log_ec50) * kLn10 * hill);
}

void project_slope(double& h, SlopeConstraint constraint) {
  switch (constraint) {
    case SlopeConstraint::Positive: h = std::isnan(h) ? 0.01 : std::max(std::abs(h), 0.01); break;
    case SlopeConstraint::Negative: h = std::isnan(h) ? -0.01 : -std::max(std::abs(h), 0.01); break;
    case SlopeConstraint::Free: break;
  }
}

// The undamped offset test: the relative size of the Gauss-Newton step against the residuals.
std::optional<double> relative_offset(const NormalEquations& state, std::size_t n) {
  const auto d = solve_normal_equations(state.jtj, state.jtr);
  if (!d) return std::nullopt;
  double dot = 0;
  for (int k = 0; k < 4; ++k) dot += (*d)[k] * state.jtr[k];
  const double c = std::max(dot, 0.0);
  return std::sqrt((c / 4) / (std::max(state.sse - c, kSmallestNormal) / static_cast<double>(n - 4)));
}

// Lower-triangular Cholesky factor; none when a diagonal value before its root is not above 1e-12.
std::optional<Matrix4> cholesky(const Matrix4& s) {
  Matrix4 l{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j <= i; ++j) {
      double sum = s[i][j];
      for (int k = 0; k < j; ++k) sum -= l[i][k] * l[j][k];
      if (i == j) {
        if (!(sum > 1e-12)) return std::nullopt;
        l[i][i] = std::sqrt(sum);
      } else {
        l[i][j] = sum / l[j][j];
      }
    }
  }
  return l;
}

// Diagonal of (L L^T)^-1 = sum over rows of the squares of L^-1's columns.
std::array<double, 4> inverse_diagonal(const Matrix4& l) {
  Matrix4 inv{};
  for (int c = 0; c < 4; ++c) {
    for (int i = 0; i < 4; ++i) {
      double sum = i == c ? 1.0 : 0.0;
      for (int k = 0; k < i; ++k) sum -= l[i][k] * inv[k][c];
      inv[i][c] = sum / l[i][i];
    }
  }
  std::array<double, 4> d{};
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 4; ++i) d[c] += inv[i][c] * inv[i][c];
  return d;
}

std::expected<DoseResponseIntervals, CiUnavailable> intervals(const NormalEquations& state, const Parameters& values,
                                                              std::size_t n, bool converged) {
  if (n == 4) return std::unexpected(CiUnavailable::TooFewPoints);
  if (!converged) return std::unexpected(CiUnavailable::NotConverged);
  std::array<double, 4> scale{};
  for (int k = 0; k < 4; ++k) {
    scale[k] = std::sqrt(state.jtj[k][k]);
    if (scale[k] == 0 || !std::isfinite(scale[k])) return std::unexpected(CiUnavailable::Singular);
  }
  Matrix4 scaled{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) scaled[i][j] = state.jtj[i][j] / (scale[i] * scale[j]);
  const auto l = cholesky(scaled);
  if (!l) return std::unexpected(CiUnavailable::Singular);
  const double dof = static_cast<double>(n - 4);
  const double t = special::student_t_quantile(0.975, dof);
  if (!std::isfinite(t)) return std::unexpected(CiUnavailable::Singular);
  const double sigma2 = state.sse / dof;
  const std::array<double, 4> inv = inverse_diagonal(*l);
  std::array<ParameterInterval, 4> p{};
  for (int k = 0; k < 4; ++k) {
    const double se = std::sqrt(inv[k] / (scale[k] * scale[k]) * sigma2);
    p[k] = {values[k], se, values[k] - t * se, values[k] + t * se};
    if (!std::isfinite(se) || !std::isfinite(p[k].ci_lower) || !std::isfinite(p[k].ci_upper)) {
      return std::unexpected(CiUnavailable::Singular);
    }
  }
  DoseResponseIntervals r;
  r.degrees_of_freedom = n - 4;
  r.t_critical = t;
  r.bottom = p[0];
  r.top = p[1];
  r.log_ec50 = p[2];
  r.hill_slope = p[3];
  r.ec50.lower = std::pow(10.0, values[2] - t * p[2].std_error);
  r.ec50.upper = std::pow(10.0, values[2] + t * p[2].std_error);
  return r;
}

}  // namespace

SlopeConstraint parse_slope_constraint(std::optional<std::string_view> text) {
  if (text == "positive") return SlopeConstraint::Positive;
  if (text == "negative") return SlopeConstraint::Negative;
  return SlopeConstraint::Free;
}

std::string_view ci_unavailable_name(CiUnavailable reason) {
  switch (reason) {
    case CiUnavailable::TooFewPoints: return "too_few_points";
    case CiUnavailable::NotConverged: return "not_converged";
    case CiUnavailable::Singular: return "singular";
  }
  return "singular";
}

std::pair<double, double> group_replicates(std::span<const double> x, std::span<const double> y, double target) {
  const std::size_t n = std::min(x.size(), y.size());
  double sum = 0, count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (x[i] == target) {
      sum += y[i];
      count += 1;
    }
  }
  return {count == 0 ? kNaN : sum / count, count};
}

NormalEquations logistic4(std::span<const double> x, std::span<const double> y, const Parameters& p) {
  const auto [a, b, m, h] = p;
  const std::size_t n = std::min(x.size(), y.size());
  NormalEquations st;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = (x[i] - m) * kLn10 * h;
    const double s = logistic(w);
    const double sc = logistic_complement(w);
    const double r = y[i] - (a + (b - a) * s);
    const std::array<double, 4> j{sc, s, -(b - a) * s * sc * kLn10 * h, (b - a) * s * sc * kLn10 * (x[i] - m)};
    for (int k = 0; k < 4; ++k) {
      for (int l = 0; l < 4; ++l) st.jtj[k][l] += j[k] * j[l];
      st.jtr[k] += j[k] * r;
    }
    st.sse += r * r;
  }
  return st;
}

std::optional<std::array<double, 4>> solve_normal_equations(const Matrix4& matrix, const std::array<double, 4>& rhs) {
  double largest = 0;
  for (const auto& row : matrix)
    for (double v : row)
      if (std::abs(v) > largest) largest = std::abs(v);
  if (largest == 0 || std::isinf(largest)) return std::nullopt;
  const double threshold = 1e-14 * largest;
  std::array<std::array<double, 5>, 4> aug{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) aug[i][j] = matrix[i][j];
    aug[i][4] = rhs[i];
  }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r)
      if (std::abs(aug[r][col]) > std::abs(aug[pivot][col])) pivot = r;
    if (!(std::abs(aug[pivot][col]) > threshold)) return std::nullopt;
    std::swap(aug[col], aug[pivot]);
    for (int r = col + 1; r < 4; ++r) {
      const double factor = aug[r][col] / aug[col][col];
      for (int c = col; c < 5; ++c) aug[r][c] -= factor * aug[col][c];
    }
  }
  std::array<double, 4> x{};
  for (int i = 3; i >= 0; --i) {
    double sum = aug[i][4];
    for (int j = i + 1; j < 4; ++j) sum -= aug[i][j] * x[j];
    x[i] = sum / aug[i][i];
    if (!std::isfinite(x[i])) return std::nullopt;
  }
  return x;
}

LogisticFitOutcome fit_four_parameter_logistic(std::span<const double> x, std::span<const double> y,
                                               const FitSettings& settings, const Parameters& start) {
  const std::size_t n = std::min(x.size(), y.size());
  Parameters current = start;
  project_slope(current[3], settings.constraint);
  NormalEquations state = logistic4(x, y, current);
  double sum_y2 = 0;
  for (std::size_t i = 0; i < n; ++i) sum_y2 += y[i] * y[i];
  const double sse_floor = n == 0 ? 0.0 : 1e-26 * std::max(sum_y2, kSmallestNormal);
  double lambda = 0.001;
  LogisticFitOutcome out;

  auto offset_below = [&](double tolerance) {
    if (n < 5) return false;
    const auto rel = relative_offset(state, n);
    return rel && tolerance > *rel;
  };
  auto finish = [&](bool converged) {
    out.parameters = current;
    out.sse = state.sse;
    out.converged = converged;
    return out;
  };
  auto final_test = [&] { return finish(state.sse <= sse_floor || offset_below(std::max(settings.tolerance, 1e-5))); };

  for (;;) {
    if (state.sse <= sse_floor) return finish(true);
    if (offset_below(settings.tolerance)) return finish(true);
    ++out.iterations;
    Matrix4 damped = state.jtj;
    for (int k = 0; k < 4; ++k) damped[k][k] += lambda * std::max(state.jtj[k][k], 1e-300);
    const auto step = solve_normal_equations(damped, state.jtr);
    bool accepted = false;
    if (step) {
      Parameters trial = current;
      for (int k = 0; k < 4; ++k) trial[k] += (*step)[k];
      project_slope(trial[3], settings.constraint);
      NormalEquations trial_state = logistic4(x, y, trial);
      if (std::isfinite(trial_state.sse) && trial_state.sse < state.sse) {
        accepted = true;
        bool moved = false;
        for (int k = 0; k < 4; ++k)
          if (std::abs(trial[k] - current[k]) > (std::abs(current[k]) + 1e-13) * 1e-13) moved = true;
        current = trial;
        state = trial_state;
        if (!moved) return final_test();
        lambda = std::max(lambda * 0.1, 1e-12);
      }
    }
    if (!accepted) {
      lambda *= 10;
      if (lambda > 1e16) return final_test();
    }
    if (out.iterations >= settings.max_iterations) return final_test();
  }
}

std::expected<DoseResponseFit, std::string> fit_dose_response(std::span<const double> concentrations,
                                                              std::span<const double> responses,
                                                              std::optional<std::string_view> constraint_text) {
  if (concentrations.size() != responses.size())
    return std::unexpected("Concentrations and responses must have same length");
  const std::size_t total = concentrations.size();
  std::size_t usable = 0;
  for (std::size_t i = 0; i < total; ++i) {
    if (std::isfinite(concentrations[i]) && concentrations[i] > 0 && std::isfinite(responses[i])) ++usable;
  }
  if (usable < 4) return std::unexpected("Need at least 4 data points for curve fitting");
  const SlopeConstraint constraint = parse_slope_constraint(constraint_text);

  DoseResponseFit fit;
  std::vector<std::size_t> index;
  std::vector<double> x, y;
  for (std::size_t i = 0; i < total; ++i) {
    const double c = concentrations[i];
    if (!std::isfinite(c) || !std::isfinite(responses[i])) {
      fit.excluded.push_back({i, std::isfinite(c) ? std::optional<double>(c) : std::nullopt, "non_finite"});
    } else if (!(c > 0)) {
      fit.excluded.push_back({i, c, "non_positive_concentration"});
    } else {
      index.push_back(i);
      x.push_back(std::log10(c));
      y.push_back(responses[i]);
    }
  }
  const std::size_t n = x.size();

  // Starting values from the responses at the extreme concentrations.
  const double x_min = *std::min_element(x.begin(), x.end());
  const double x_max = *std::max_element(x.begin(), x.end());
  const double y_lo = group_replicates(x, y, x_min).first;
  const double y_hi = group_replicates(x, y, x_max).first;
  const double y_half = (y_lo + y_hi) / 2;
  double x_half = x[0];
  double best = std::abs(y[0] - y_half);
  for (std::size_t i = 1; i < n; ++i) {
    const double dist = std::abs(y[i] - y_half);
    if (dist < best) {
      best = dist;
      x_half = x[i];
    }
  }
  const double x_mid = (x_min + x_max) / 2;
  const double h0 = constraint == SlopeConstraint::Positive   ? 1.0
                    : constraint == SlopeConstraint::Negative ? -1.0
                                                              : (y_hi >= y_lo ? 1.0 : -1.0);
  const double a0 = h0 > 0 ? y_lo : y_hi;
  const double b0 = h0 > 0 ? y_hi : y_lo;
  const Parameters starts[] = {{a0, b0, x_half, h0}, {a0, b0, x_half, h0 / 2}, {a0, b0, x_half, 2 * h0},
                               {a0, b0, x_mid, h0},  {a0, b0, x_mid, h0 / 2},  {a0, b0, x_mid, 2 * h0}};
  const FitSettings settings{500, 1e-8, constraint};
  LogisticFitOutcome chosen;
  bool have = false;
  for (const Parameters& start : starts) {
    const LogisticFitOutcome o = fit_four_parameter_logistic(x, y, settings, start);
    const bool better = !have || NanLastLess{}(o.sse, chosen.sse) ||
                        (!NanLastLess{}(chosen.sse, o.sse) && o.converged && !chosen.converged);
    if (better) {
      chosen = o;
      have = true;
    }
  }

  const auto [a, b, m, h] = chosen.parameters;
  if (b < a) {
    fit.bottom = b;
    fit.top = a;
    fit.hill_slope = -h;
  } else {
    fit.bottom = a;
    fit.top = b;
    fit.hill_slope = h;
  }
  fit.log_ec50 = m;
  fit.ec50 = std::pow(10.0, m);
  fit.slope_constraint_contradicted = fit.top > fit.bottom &&
                                      ((constraint == SlopeConstraint::Positive && fit.hill_slope < 0) ||
                                       (constraint == SlopeConstraint::Negative && fit.hill_slope > 0));

  fit.fitted_y.assign(total, std::nullopt);
  fit.residuals.assign(total, std::nullopt);
  for (std::size_t k = 0; k < n; ++k) {
    const double fitted = curve_at(x[k], fit.bottom, fit.top, fit.log_ec50, fit.hill_slope);
    fit.fitted_y[index[k]] = fitted;
    fit.residuals[index[k]] = y[k] - fitted;
  }
  const Parameters normalised{fit.bottom, fit.top, fit.log_ec50, fit.hill_slope};
  const NormalEquations state = logistic4(x, y, normalised);
  double mean_y = 0;
  for (double v : y) mean_y += v;
  mean_y /= static_cast<double>(n);
  double sst = 0;
  for (double v : y) sst += (v - mean_y) * (v - mean_y);
  fit.r_squared = sst > 0 ? 1 - state.sse / sst : 0.0;
  fit.n_points = n;
  fit.iterations = chosen.iterations;
  fit.converged = chosen.converged;

  auto ci = intervals(state, normalised, n, chosen.converged);
  if (ci) {
    fit.confidence_intervals = *ci;
  } else {
    fit.ci_unavailable = ci.error();
  }

  // The curve spans every finite positive concentration, also of points left out for their response.
  double c_lo = std::numeric_limits<double>::infinity();
  double c_hi = -std::numeric_limits<double>::infinity();
  for (double c : concentrations) {
    if (std::isfinite(c) && c > 0) {
      c_lo = std::min(c_lo, c);
      c_hi = std::max(c_hi, c);
    }
  }
  const double lo = std::log10(std::max(c_lo * 0.5, 1e-300));
  const double hi = std::log10(std::max(2 * c_hi, 1e-300));
  fit.curve_x.resize(kCurvePoints);
  fit.curve_y.resize(kCurvePoints);
  for (std::size_t k = 0; k < kCurvePoints; ++k) {
    const double u = lo + (hi - lo) / 99 * static_cast<double>(k);
    fit.curve_x[k] = std::pow(10.0, u);
    fit.curve_y[k] = curve_at(u, fit.bottom, fit.top, fit.log_ec50, fit.hill_slope);
  }
  return fit;
}

nlohmann::json to_json(const DoseResponseFit& fit) {
  auto optional_list = [](const std::vector<std::optional<double>>& v) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& x : v) a.push_back(json::value_or_null<json::Json>(x));
    return a;
  };
  auto interval = [](const ParameterInterval& p) {
    return nlohmann::json{
        {"value", p.value}, {"std_error", p.std_error}, {"ci_lower", p.ci_lower}, {"ci_upper", p.ci_upper}};
  };
  nlohmann::json j;
  j["bottom"] = fit.bottom;
  j["hill_slope"] = fit.hill_slope;
  j["ec50"] = fit.ec50;
  j["top"] = fit.top;
  j["log_ec50"] = fit.log_ec50;
  j["r_squared"] = fit.r_squared;
  j["fitted_y"] = optional_list(fit.fitted_y);
  j["residuals"] = optional_list(fit.residuals);
  j["n_points"] = fit.n_points;
  j["iterations"] = fit.iterations;
  j["converged"] = fit.converged;
  j["slope_constraint_contradicted"] = fit.slope_constraint_contradicted;
  nlohmann::json excluded = nlohmann::json::array();
  for (const auto& e : fit.excluded) {
    excluded.push_back({{"index", e.index},
                        {"concentration", json::value_or_null<json::Json>(e.concentration)},
                        {"reason", e.reason}});
  }
  j["excluded"] = std::move(excluded);
  if (fit.confidence_intervals) {
    const DoseResponseIntervals& ci = *fit.confidence_intervals;
    j["confidence_intervals"] = {{"level", ci.level},
                                 {"degrees_of_freedom", ci.degrees_of_freedom},
                                 {"t_critical", ci.t_critical},
                                 {"bottom", interval(ci.bottom)},
                                 {"top", interval(ci.top)},
                                 {"log_ec50", interval(ci.log_ec50)},
                                 {"hill_slope", interval(ci.hill_slope)},
                                 {"ec50", {{"lower", ci.ec50.lower}, {"upper", ci.ec50.upper}}}};
  } else {
    j["confidence_intervals"] = nullptr;
  }
  j["ci_unavailable"] = fit.ci_unavailable ? nlohmann::json(std::string(ci_unavailable_name(*fit.ci_unavailable)))
                                           : nlohmann::json(nullptr);
  j["curve_x"] = fit.curve_x;
  j["curve_y"] = fit.curve_y;
  return j;
}

}  // namespace morvantix::analysis::dose_response
