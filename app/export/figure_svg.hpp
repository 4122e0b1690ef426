#pragma once
// Figures drawn by the page as SVG text, parsed for the PNG and PDF exports with one process-wide
// font set-up, so that a figure's text is set in the same fonts in both.
//
// The font set-up is built on first use from the system's installed fonts and never changes. It
// picks one fallback family (the first installed of Arial, Helvetica, Liberation Sans, DejaVu
// Sans, Noto Sans, FreeSans), which sets text without a font-family and the generic families
// serif and sans-serif; cursive, fantasy and monospace ask for Comic Sans MS, Impact and Courier
// New. Absolute units resolve at 96 user units per inch.

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct _RsvgHandle RsvgHandle;
typedef struct _cairo cairo_t;

namespace morvantix::app {

inline constexpr std::string_view kFallbackFamilyCandidates[] = {"Arial",       "Helvetica", "Liberation Sans",
                                                                 "DejaVu Sans", "Noto Sans", "FreeSans"};

// The first candidate that is exactly (byte for byte) one of the family names; none otherwise.
std::optional<std::string> pick_figure_font_family(std::span<const std::string> family_names);

// The fallback family of the process's font set-up (built on first use), or none.
const std::optional<std::string>& figure_fallback_family();

class ParsedFigure {
 public:
  ~ParsedFigure();
  ParsedFigure(ParsedFigure&& other) noexcept;
  ParsedFigure(const ParsedFigure&) = delete;
  ParsedFigure& operator=(const ParsedFigure&) = delete;
  ParsedFigure& operator=(ParsedFigure&&) = delete;

  float width() const { return width_; }  // user units, positive and finite
  float height() const { return height_; }

  // Draws the whole figure with its top-left corner at the user-space origin of `cr`, in the
  // calling thread's fonts of the font set-up. Failure: the renderer's message.
  std::expected<void, std::string> draw(cairo_t* cr) const;

 private:
  friend std::expected<ParsedFigure, std::string> parse_figure_svg(std::string_view svg);
  ParsedFigure(RsvgHandle* handle, float width, float height) : handle_(handle), width_(width), height_(height) {}
  RsvgHandle* handle_;
  float width_;
  float height_;
};

// Parses the SVG text. Failure: "Failed to parse SVG: {}" with the parser's message ("SVG data
// parsing failed cause {}", "SVG has an invalid size", "the maximum number of SVG elements has been
// reached").
std::expected<ParsedFigure, std::string> parse_figure_svg(std::string_view svg);

}  // namespace morvantix::app
