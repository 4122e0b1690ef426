#pragma once
// Figures exported from the page's SVG: a PNG at a chosen resolution (its physical size recorded
// in the file) and a one-page vector PDF whose text stays text.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace morvantix::app {

inline constexpr float kMinExportDpi = 36;
inline constexpr float kMaxExportDpi = 1200;
inline constexpr std::uint64_t kMaxExportPixels = 400'000'000;

struct PixelSize {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
};

// The PNG's size for a figure of `width` x `height` user units at `dpi`: each side times dpi / 96
// (32-bit float products), rounded half away from zero, at least 1, at most 2^32 - 1.
PixelSize png_pixel_size(float width, float height, float dpi);

// Pixels per metre of the PNG's physical-size chunk.
std::uint32_t png_pixels_per_metre(float dpi);

// Straight-alpha colour channel of a premultiplied one.
std::uint8_t unpremultiply(std::uint8_t channel, std::uint8_t alpha);

// The output path is checked first, then the resolution, then the SVG. The image is drawn in
// bands, so that no buffer of the whole image is needed; the encoded file is written in one go.
std::expected<void, std::string> svg_to_png(std::string_view svg, const std::string& output_path, float dpi);

// One page of the figure's size at 96 user units per inch (0.75 points per unit).
std::expected<void, std::string> svg_to_pdf(std::string_view svg, const std::string& output_path);

}  // namespace morvantix::app
