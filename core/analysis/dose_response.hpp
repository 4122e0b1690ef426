#pragma once
// Four-parameter logistic fit of concentration-response data by damped least squares, in log10
// concentration, with Student-t confidence intervals and a curve for plotting.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace morvantix::analysis::dose_response {

enum class SlopeConstraint : std::uint8_t { Positive, Negative, Free };

// Exactly "positive" or "negative"; anything else, and nothing, is Free.
SlopeConstraint parse_slope_constraint(std::optional<std::string_view> text);

struct FitSettings {
  std::uint64_t max_iterations = 500;
  double tolerance = 1e-8;
  SlopeConstraint constraint = SlopeConstraint::Free;
};

// Internal parameters (a, b, m, h): model(x) = a + (b - a) / (1 + e^-w), w = (x - m) ln 10 h.
using Parameters = std::array<double, 4>;
using Matrix4 = std::array<std::array<double, 4>, 4>;

// Sums over the points of the products of the partial derivatives (JtJ), of each derivative
// times the residual y - model(x) (Jtr), and of the squared residuals.
struct NormalEquations {
  Matrix4 jtj{};
  std::array<double, 4> jtr{};
  double sse = 0;
};

struct LogisticFitOutcome {
  Parameters parameters{};
  double sse = 0;
  std::uint64_t iterations = 0;
  bool converged = false;
};

struct ExcludedPoint {
  std::uint64_t index = 0;
  std::optional<double> concentration;  // absent when not finite
  std::string reason;                   // "non_finite" or "non_positive_concentration"
};

struct ParameterInterval {
  double value = 0;
  double std_error = 0;
  double ci_lower = 0;
  double ci_upper = 0;
};

struct Ec50Interval {
  double lower = 0;
  double upper = 0;
};

struct DoseResponseIntervals {
  double level = 0.95;
  std::uint64_t degrees_of_freedom = 0;
  double t_critical = 0;
  ParameterInterval bottom;
  ParameterInterval top;
  ParameterInterval log_ec50;
  ParameterInterval hill_slope;
  Ec50Interval ec50;
};

enum class CiUnavailable : std::uint8_t { TooFewPoints, NotConverged, Singular };
std::string_view ci_unavailable_name(CiUnavailable reason);  // "too_few_points", "not_converged", "singular"

struct DoseResponseFit {
  double bottom = 0;
  double hill_slope = 0;
  double ec50 = 0;
  double top = 0;
  double log_ec50 = 0;
  double r_squared = 0;
  std::vector<std::optional<double>> fitted_y;   // one per input point; absent when excluded
  std::vector<std::optional<double>> residuals;  // one per input point; absent when excluded
  std::uint64_t n_points = 0;
  std::uint64_t iterations = 0;
  bool converged = false;
  bool slope_constraint_contradicted = false;
  std::vector<ExcludedPoint> excluded;
  std::optional<DoseResponseIntervals> confidence_intervals;
  std::optional<CiUnavailable> ci_unavailable;  // present exactly when the intervals are absent
  std::vector<double> curve_x;                  // 100 concentrations, evenly spaced in log10
  std::vector<double> curve_y;
};

// The whole fit. Fails with "Concentrations and responses must have same length" or
// "Need at least 4 data points for curve fitting".
std::expected<DoseResponseFit, std::string> fit_dose_response(std::span<const double> concentrations,
                                                              std::span<const double> responses,
                                                              std::optional<std::string_view> constraint);

// (mean of the y whose x equals target exactly, their count); (NaN, 0) without a match.
std::pair<double, double> group_replicates(std::span<const double> x, std::span<const double> y, double target);

NormalEquations logistic4(std::span<const double> x, std::span<const double> y, const Parameters& parameters);

LogisticFitOutcome fit_four_parameter_logistic(std::span<const double> x, std::span<const double> y,
                                               const FitSettings& settings, const Parameters& start);

// Gaussian elimination with partial pivoting; none when the system is singular or the solution
// is not finite.
std::optional<std::array<double, 4>> solve_normal_equations(const Matrix4& matrix, const std::array<double, 4>& rhs);

// The fit as a JSON object with sorted keys, with "curve_x" and "curve_y"; non-finite numbers
// and absent values are null.
nlohmann::json to_json(const DoseResponseFit& fit);

}  // namespace morvantix::analysis::dose_response
