#pragma once
// Gate geometry: the cells the model calls positive for a population, turned into a polygon gate
// on two channels in the channels' own units, with how well the polygon reproduces the model's
// call; and conversions between the model scale and channel units.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model/preprocess.hpp"
#include "core/transforms/asinh.hpp"

namespace morvantix::model {

// Concatenates the lists, keeps the first occurrence of each name and, when more than two remain,
// the last two.
std::vector<std::string> gate_axis_markers(std::span<const std::vector<std::string>> lists);

// Every name of the lists once, sorted in byte order.
std::vector<std::string> unique_sorted_names(std::span<const std::vector<std::string>> lists);

}  // namespace morvantix::model

namespace morvantix::model::gate_geometry {

inline constexpr double kTrimLow = 0.01;
inline constexpr double kTrimHigh = 0.99;
inline constexpr std::size_t kVertexLimit = 20;
inline constexpr double kUsableLimit = 0.5;
inline constexpr std::size_t kSearchSample = 50'000;
inline constexpr std::size_t kAlternativePairs = 24;

// The sample as the preprocessing left it: n cells, every channel in the model scale (n x channels).
struct Sample {
  std::size_t n = 0;
  std::span<const float> transformed;
  std::span<const preprocess::PanelChannel> channels;
};

struct SuggestedGate {
  std::string population;
  std::optional<std::string> parent_population;
  std::string label;
  std::size_t x_param_index = 0;
  std::size_t y_param_index = 0;
  std::string x_name;  // canonical identity, or $PnN without one
  std::string y_name;
  std::vector<std::pair<double, double>> vertices;  // channel units, counter-clockwise, not closed
  double captured_fraction = 0;
  double contamination_fraction = 0;
  std::size_t n_model_positive = 0;
  bool usable = false;
};

// Chooses axes from the preferred markers (and searches others when that polygon is missing or
// not usable) and builds the gate; nothing when no channel can carry one.
std::optional<SuggestedGate> population_gates(const Sample& sample, std::string_view population, std::string_view label,
                                              std::span<const std::string> preferred_markers,
                                              std::span<const std::uint8_t> positive,
                                              std::optional<std::span<const std::uint8_t>> parent = std::nullopt,
                                              std::optional<std::string> parent_population = std::nullopt);

// The polygon of the positive cells on one pair of channels, measured over the candidate cells
// (every cell when none are given).
std::optional<SuggestedGate> population_polygon(const Sample& sample, std::string_view population,
                                                std::string_view label, const preprocess::PanelChannel& x,
                                                const preprocess::PanelChannel& y,
                                                std::span<const std::uint8_t> positive,
                                                std::optional<std::span<const std::uint8_t>> parent,
                                                std::optional<std::string> parent_population,
                                                std::optional<std::span<const std::size_t>> candidates = std::nullopt);

// 1 for every cell inside the gate, 0 outside.
std::vector<std::uint8_t> gate_mask(const SuggestedGate& gate, const Sample& sample);

// A model-scale value t in a channel's units, and back.
double to_channel_value(std::string_view transform, std::optional<double> percentile_scale,
                        std::optional<std::pair<double, double>> asinh_parameters, double t);
double to_model_value(std::string_view transform, std::optional<double> percentile_scale,
                      std::optional<std::pair<double, double>> asinh_parameters, double v);

// to_channel_value of one channel, its constants worked out once for the values of a whole column.
class ChannelUnits {
 public:
  ChannelUnits(std::string_view transform, std::optional<double> percentile_scale,
               std::optional<std::pair<double, double>> asinh_parameters);
  explicit ChannelUnits(const preprocess::PanelChannel& channel)
      : ChannelUnits(channel.transform, channel.percentile_scale, channel.asinh_parameters) {}

  double operator()(double t) const {
    switch (kind_) {
      case Kind::Asinh: return asinh_.inverse(t * factor_);
      case Kind::Scaled: return t * factor_;
      case Kind::Unchanged: break;
    }
    return t;
  }

 private:
  enum class Kind : std::uint8_t { Asinh, Scaled, Unchanged };
  Kind kind_ = Kind::Unchanged;
  transforms::Asinh asinh_;
  double factor_ = 1;  // asinh(top / cofactor), or the percentile scale
};

// Whether (x, y) is inside the polygon (ray cast towards increasing x).
bool inside(std::span<const std::pair<double, double>> polygon, double x, double y);

}  // namespace morvantix::model::gate_geometry
