#pragma once
// The singlet corridor of a pulse pair (one scatter parameter's area against its height): the
// narrow rising band in which singlets lie, observed from the events of a population or fitted on
// the ridge of ln(y/x); and the judgement of a singlet gate against it (a gate the corridor does not
// run through, or an ellipse lying across it).
//

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/gating/gate_definition.hpp"

namespace morvantix::proposers {

// Which pulse measure lies on which axis; also the ridge choice of fit_corridor.
enum class PulseOrientation : std::uint8_t { HeightOnX = 0, AreaOnX = 1, Other = 2 };

// The line y = slope * x + intercept for x from x_low to x_high (x_high > x_low), with the events it
// was observed from (at most kObservedSample, all finite; empty for a fitted corridor).
struct SingletCorridor {
  std::vector<std::pair<double, double>> events;
  double slope = 0;
  double intercept = 0;
  double x_low = 0;
  double x_high = 0;
};

inline constexpr std::size_t kObservedSample = 50000;
inline constexpr std::size_t kMinFitEvents = 200;

// The 5th to 99th percentile of the events' x (nearest rank, halves up), clamped by floor and
// ceiling; none without events or when nothing is left between them.
std::optional<std::pair<double, double>> area_window(std::span<const std::pair<double, double>> events, double floor,
                                                     double ceiling);

// The corridor of the singlet ridge of ln(y/x) inside the window: the lowest ridge (height on x),
// the highest (area on x) or the most populated one holding at least half of the events (other).
std::optional<SingletCorridor> fit_corridor(std::span<const std::pair<double, double>> events, double floor,
                                            double ceiling, PulseOrientation ridge);

// Events to fit corridors on within several windows, with what each of those fits takes from them
// whatever its floor and ceiling: the unclamped window of their x and ln(y/x) of each event whose
// values are both positive. The events are held by reference and must outlive it.
class CorridorEvents {
 public:
  explicit CorridorEvents(std::span<const std::pair<double, double>> events);
  std::span<const std::pair<double, double>> events() const { return events_; }
  // area_window of the events.
  std::optional<std::pair<double, double>> window(double floor, double ceiling) const;
  // ln(y / x) of event i when x > 0 and y > 0.
  const double* ratios() const { return ratios_.get(); }

 private:
  std::span<const std::pair<double, double>> events_;
  double low_ = 0, high_ = 0;  // the 5th and 99th percentile of x, NaN when not finite
  std::unique_ptr<double[]> ratios_;
};

// fit_corridor of prepared events, which depends on the floor and the ceiling only through the
// window they leave (window()).
std::optional<SingletCorridor> fit_corridor(const CorridorEvents& events, double floor, double ceiling,
                                            PulseOrientation ridge);

// The observed cloud of two channels as a corridor: the residual-trimmed trend moved onto its
// median residual, over the interquartile stretch of x, with an evenly strided sample of the pairs.
std::expected<SingletCorridor, std::string> summarize_pair(std::span<const double> x, std::span<const double> y);

// summarize_pair of the pairs it observes, already taken from `finite` finite pairs as it takes
// them (summarize_sampled_trend); the corridor's events are left empty (the caller holds them).
std::expected<SingletCorridor, std::string> summarize_sampled_pair(std::span<const std::pair<double, double>> sampled,
                                                                   std::size_t finite);

// What is wrong with a singlet gate against the corridor: "singlet_off_corridor:..." and/or
// "singlet_ellipse_across_corridor:..."; "singlet_geometry_unverifiable:not_a_2d_shape" for a gate
// that is no rectangle, polygon or ellipse. Empty when the gate passes.
std::vector<std::string> corridor_issue(const gating::GateSpec& gate, const SingletCorridor& corridor,
                                        PulseOrientation orientation);

}  // namespace morvantix::proposers
