#pragma once
// The fitting engine of the dye-dilution model: a Gaussian mixture over a histogram of
// asinh-scaled intensities in which every component is one generation and the component means
// follow from a few model parameters. All work is per histogram bin.

#include <cstdint>
#include <span>
#include <vector>

namespace morvantix::analysis::proliferation {

struct GenerationModel {
  double undivided_intensity = 0;  // u: linear intensity of generation 0
  double division_ratio = 0.5;     // r: ratio of successive background-corrected intensities
  double background = 0;           // b: intensity that does not dilute
  double cofactor = 150;           // c: the asinh cofactor
  double width_floor = 0.1;        // f: width in asinh units independent of intensity
  double intensity_spread = 15;    // s: spread in linear units

  // I_g = b + r^g (u - b)
  double intensity(std::uint64_t generation) const;
  // mu_g = asinh(I_g / c)
  double position(std::uint64_t generation) const;
  // max(sqrt(s^2 / (I_g^2 + c^2) + f^2), 0.02)
  double width(std::uint64_t generation) const;
};

struct GenerationHistogram {
  std::vector<double> counts;
  double start = 0;  // left edge of bin 0
  double width = 0;
  double centre(std::size_t bin) const { return start + (static_cast<double>(bin) + 0.5) * width; }
};

struct DetectedPeak {
  double position = 0;  // asinh units
  double mass = 0;
};

struct GenerationComponent {
  std::uint64_t generation = 0;
  double weight = 0;
  double sd = 0;  // asinh units
};

struct PeakObservation {
  std::uint64_t generation = 0;
  double position = 0;
  double weight = 0;
};

// (mu_(n-1) + mu_n) / 2 when a component of generation n - 1 is present, else minus infinity.
double range_cut(const GenerationModel& model, std::uint64_t n, std::span<const GenerationComponent> components);

// Fits generations 0 .. n - 1 by EM passes with positional and width refits, removing the
// generations the data do not support one at a time; updates the model in place and returns the
// surviving components in generation order.
std::vector<GenerationComponent> fit_generations(const GenerationHistogram& histogram, GenerationModel& model,
                                                 std::uint64_t n, std::span<const DetectedPeak> peaks,
                                                 std::uint64_t max_passes, bool protect_generation_zero);

// Refines u, r and b of the model against observed generation positions by damped least squares,
// keeping the first max_generations positions at least 0.05 apart.
void peak_model_step(GenerationModel& model, std::span<const PeakObservation> observations,
                     std::uint64_t max_generations);

}  // namespace morvantix::analysis::proliferation
