#include "app/export/figure_svg.hpp"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <cmath>
#include <utility>

#include <fmt/format.h>

namespace morvantix::app {

namespace {

constexpr double kUserUnitsPerInch = 96;
constexpr double kDefaultFontSize = 12;
constexpr double kDefaultViewport = 100;

struct FigureFonts {
  FcConfig* config = nullptr;  // lives until exit
  std::optional<std::string> fallback;
};

std::vector<std::string> family_names(FcConfig* config) {
  std::vector<std::string> names;
  FcFontSet* fonts = config ? FcConfigGetFonts(config, FcSetSystem) : nullptr;
  if (!fonts) return names;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
      names.emplace_back(reinterpret_cast<const char*>(family));
    }
  }
  return names;
}

// Generic families first ask for the set-up's own names; the system's configuration, loaded after
// these rules, adds its own preferences behind them.
std::string generic_family_rules(const std::optional<std::string>& fallback) {
  const std::pair<const char*, std::string> generics[] = {
      {"serif", fallback.value_or("Times New Roman")},
      {"sans-serif", fallback.value_or("Arial")},
      {"cursive", "Comic Sans MS"},
      {"fantasy", "Impact"},
      {"monospace", "Courier New"},
  };
  std::string xml = "<?xml version=\"1.0\"?>\n<fontconfig>\n";
  for (const auto& [generic, family] : generics) {
    xml += fmt::format(
        "<match target=\"pattern\"><test qual=\"any\" name=\"family\"><string>{}</string></test>"
        "<edit name=\"family\" mode=\"prepend\" binding=\"strong\"><string>{}</string></edit></match>\n",
        generic, family);
  }
  xml += "</fontconfig>\n";
  return xml;
}

FigureFonts build_figure_fonts() {
  FigureFonts fonts;
  // The installed families, as the system's own configuration finds them.
  if (FcConfig* system = FcInitLoadConfigAndFonts()) {
    fonts.fallback = pick_figure_font_family(family_names(system));
    FcConfigDestroy(system);
  }
  FcConfig* config = FcConfigCreate();
  if (!config) return fonts;
  const std::string rules = generic_family_rules(fonts.fallback);
  FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules.c_str()), FcFalse);
  if (FcChar8* system_file = FcConfigFilename(nullptr)) {
    FcConfigParseAndLoad(config, system_file, FcFalse);
    FcStrFree(system_file);
  }
  FcConfigBuildFonts(config);
  fonts.config = config;
  return fonts;
}

const FigureFonts& figure_fonts() {
  static const FigureFonts fonts = build_figure_fonts();
  return fonts;
}

// Text is laid out with the calling thread's default font map: point it at the set-up once.
void use_figure_fonts_on_this_thread() {
  thread_local bool ready = false;
  if (ready) return;
  ready = true;
  const FigureFonts& fonts = figure_fonts();
  PangoFontMap* map = pango_cairo_font_map_get_default();
  if (fonts.config && PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), fonts.config);
}

std::string take_message(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// A width or height in user units; percentages of the view box, or of the default viewport.
double user_length(const RsvgLength& length, bool has_viewbox, double viewbox_size) {
  switch (length.unit) {
    case RSVG_UNIT_PERCENT: return length.length * (has_viewbox ? viewbox_size : kDefaultViewport);
    case RSVG_UNIT_PX: return length.length;
    case RSVG_UNIT_EM: return length.length * kDefaultFontSize;
    case RSVG_UNIT_EX: return length.length * kDefaultFontSize / 2;
    case RSVG_UNIT_IN: return length.length * kUserUnitsPerInch;
    case RSVG_UNIT_CM: return length.length * kUserUnitsPerInch / 2.54;
    case RSVG_UNIT_MM: return length.length * kUserUnitsPerInch / 25.4;
    case RSVG_UNIT_PT: return length.length * kUserUnitsPerInch / 72;
    case RSVG_UNIT_PC: return length.length * kUserUnitsPerInch / 6;
  }
  return length.length;
}

bool valid_size(float value) { return std::isfinite(value) && value > 0; }

}  // namespace

std::optional<std::string> pick_figure_font_family(std::span<const std::string> family_names) {
  for (std::string_view candidate : kFallbackFamilyCandidates) {
    for (const std::string& name : family_names) {
      if (name == candidate) return std::string(candidate);
    }
  }
  return std::nullopt;
}

const std::optional<std::string>& figure_fallback_family() { return figure_fonts().fallback; }

ParsedFigure::~ParsedFigure() {
  if (handle_) g_object_unref(handle_);
}

ParsedFigure::ParsedFigure(ParsedFigure&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), width_(other.width_), height_(other.height_) {}

std::expected<void, std::string> ParsedFigure::draw(cairo_t* cr) const {
  use_figure_fonts_on_this_thread();
  const RsvgRectangle viewport{0, 0, width_, height_};
  GError* error = nullptr;
  if (!rsvg_handle_render_document(handle_, cr, &viewport, &error)) return std::unexpected(take_message(error));
  return {};
}

std::expected<ParsedFigure, std::string> parse_figure_svg(std::string_view svg) {
  const FigureFonts& fonts = figure_fonts();
  auto failed = [](std::string_view cause) { return std::unexpected(fmt::format("Failed to parse SVG: {}", cause)); };

  GError* error = nullptr;
  static const char kEmpty = 0;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.empty() ? &kEmpty : svg.data()),
                                                 svg.size(), &error);
  if (!handle) {
    const std::string cause = take_message(error);
    if (cause.find("XML elements") != std::string::npos)
      return failed("the maximum number of SVG elements has been reached");
    return failed(fmt::format("SVG data parsing failed cause {}", cause));
  }
  ParsedFigure figure(handle, 0, 0);
  rsvg_handle_set_dpi(handle, kUserUnitsPerInch);

  // Text without a font-family is set in the fallback family.
  const std::string family = fonts.fallback.value_or("Times New Roman");
  const std::string css = fmt::format(":root {{ font-family: \"{}\"; }}", family);
  rsvg_handle_set_stylesheet(handle, reinterpret_cast<const guint8*>(css.data()), css.size(), nullptr);

  gboolean has_width = FALSE, has_height = FALSE, has_viewbox = FALSE;
  RsvgLength width{}, height{};
  RsvgRectangle viewbox{};
  rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &width, &has_height, &height, &has_viewbox, &viewbox);
  if (!has_width) width = {1.0, RSVG_UNIT_PERCENT};
  if (!has_height) height = {1.0, RSVG_UNIT_PERCENT};
  figure.width_ = static_cast<float>(user_length(width, has_viewbox, viewbox.width));
  figure.height_ = static_cast<float>(user_length(height, has_viewbox, viewbox.height));
  if (!valid_size(figure.width_) || !valid_size(figure.height_)) return failed("SVG has an invalid size");
  return figure;
}

}  // namespace morvantix::app
