/*
 * Renders a figure's SVG text to a PNG or PDF file. Both exports check the output path, parse the
 * figure, draw it through cairo into memory and write the file once the whole document exists. The
 * PNG path works in horizontal bands: each is drawn tile by tile, converted from cairo's
 * premultiplied pixels to straight alpha and passed to libpng, so the full uncompressed image is
 * never held at once. The PDF path draws once, and cairo streams the bytes into a string.
 */
#include "app/export/figure_export.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/data/file_io.hpp"
#include "app/data/output_path.hpp"
#include "app/export/figure_svg.hpp"
#include "core/common/parallel.hpp"

namespace morvantix::app {

namespace {

// Each band of the image is drawn in tiles of at most this many pixels across (the drawing
// surface has a size limit on both sides) and holds at most about kBandBytes of straight-alpha
// pixels, in at most kMaxBandRows rows.
constexpr std::uint32_t kTileWidth = 8192;
constexpr std::uint64_t kMaxBandRows = 32767;
constexpr std::uint64_t kBandBytes = std::uint64_t{64} << 20;

// 64 characters hold any float in positional form: the largest has 39 digits, and the smallest
// ones need about 50 characters.
std::string shortest_float(float value) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::string(buffer, end);
}

std::uint32_t saturating_u32(double value) {
  // Written as a negated comparison so that NaN also gives 0. Converting NaN or an out-of-range
  // value to an integer is undefined, which the two tests prevent.
  if (!(value >= 0)) return 0;
  if (value >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

// Rounds to the nearest pixel and keeps at least one: 100 units at scale 3.125 are 312.5, which
// gives 313, while 0.1 units at the same scale give 1.
std::uint32_t pixel_side(float units, float scale) {
  float pixels = std::round(units * scale);
  if (pixels < 1) pixels = 1;
  return saturating_u32(pixels);
}

// Owns one cairo surface. Declare it before any context that draws on it, so that the context is
// destroyed first.
struct CairoSurface {
  cairo_surface_t* surface = nullptr;
  ~CairoSurface() {
    if (surface) cairo_surface_destroy(surface);
  }
};
struct CairoContext {
  cairo_t* cr = nullptr;
  ~CairoContext() {
    if (cr) cairo_destroy(cr);
  }
};

// ---- PNG encoding into memory; libpng reports its errors through longjmp ----

struct PngEncoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<std::uint8_t>* out = nullptr;
  // A fixed array, so that recording a message needs no allocation and the text outlives the jump
  // out of libpng.
  char error[256] = {};
};

// libpng requires that an error handler does not return, so the message is saved first and control
// then jumps back to the setjmp in png_steps.
void on_png_error(png_structp png, png_const_charp message) {
  auto* encoder = static_cast<PngEncoder*>(png_get_error_ptr(png));
  std::snprintf(encoder->error, sizeof encoder->error, "%s", message ? message : "unknown error");
  png_longjmp(png, 1);
}

// Warnings are dropped; without a handler libpng would print them to stderr.
void on_png_warning(png_structp, png_const_charp) {}

void on_png_write(png_structp png, png_bytep data, png_size_t length) {
  auto* encoder = static_cast<PngEncoder*>(png_get_io_ptr(png));
  bool stored = true;
  // An exception must not unwind through libpng's C frames. It is caught here and turned into a
  // libpng error, raised only after the handler has ended, because png_error jumps away and would
  // otherwise leave the handler unfinished.
  try {
    encoder->out->insert(encoder->out->end(), data, data + length);
  } catch (...) {
    stored = false;
  }
  if (!stored) png_error(png, "out of memory for the encoded image");
}

void on_png_flush(png_structp) {}

// Runs libpng calls; false when libpng reported an error (its message is in encoder.error).
template <class Calls>
bool png_steps(PngEncoder& encoder, Calls&& calls) {
  // setjmp returns 0 at first and non-zero when on_png_error jumps back. The jump skips
  // destructors, so the calls passed in should be plain libpng calls that create no objects
  // needing cleanup. Each group of calls needs its own setjmp, since the saved position is void
  // once this function returns.
  if (setjmp(png_jmpbuf(encoder.png))) return false;
  calls();
  return true;
}

// Order of use: start once, rows for each band from top to bottom, then finish. After a failure
// the writer should only be destroyed. The output vector is borrowed and must outlive the writer.
class PngWriter {
 public:
  explicit PngWriter(std::vector<std::uint8_t>& out) {
    encoder_.out = &out;
    // libpng keeps the address of encoder_ as its error pointer, which is why the writer cannot be
    // copied.
    encoder_.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoder_, on_png_error, on_png_warning);
    if (encoder_.png) encoder_.info = png_create_info_struct(encoder_.png);
  }
  ~PngWriter() {
    if (encoder_.png) png_destroy_write_struct(&encoder_.png, encoder_.info ? &encoder_.info : nullptr);
  }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  std::expected<void, std::string> start(PixelSize size, std::uint32_t pixels_per_metre) {
    // A failed construction shows up here, before png_steps would use a null png pointer.
    if (!encoder_.png || !encoder_.info) return std::unexpected(std::string("the encoder could not start"));
    PngEncoder& e = encoder_;
    const bool ok = png_steps(e, [&] {
      png_set_write_fn(e.png, &e, on_png_write, on_png_flush);
      // The encoder's own default refuses sides over 1,000,000 pixels; the pixel limit of the
      // export is the only one.
      png_set_user_limits(e.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
      png_set_IHDR(e.png, e.info, size.width, size.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                   PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      png_set_pHYs(e.png, e.info, pixels_per_metre, pixels_per_metre, PNG_RESOLUTION_METER);
      png_set_filter(e.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
      // Level 1 is deflate's fastest setting, and the single Sub filter spares libpng from trying
      // several filters on each row. The price is a larger file.
      png_set_compression_level(e.png, 1);
      // Writes out the header chunks, so every setting above has to come before it.
      png_write_info(e.png, e.info);
    });
    return status(ok);
  }
  std::expected<void, std::string> rows(png_bytepp rows, std::uint32_t count) {
    PngEncoder& e = encoder_;
    return status(png_steps(e, [&] { png_write_rows(e.png, rows, count); }));
  }
  std::expected<void, std::string> finish() {
    PngEncoder& e = encoder_;
    return status(png_steps(e, [&] { png_write_end(e.png, nullptr); }));
  }

 private:
  std::expected<void, std::string> status(bool ok) const {
    if (ok) return {};
    return std::unexpected(std::string(encoder_.error));
  }
  PngEncoder encoder_;
};

std::string allocation_failure() { return "Failed to allocate the export image"; }

// Draws the figure at `scale` into the straight-alpha band buffer: rows [y0, y0 + rows) of the image.
std::expected<void, std::string> draw_band(const ParsedFigure& figure, float scale, PixelSize size, std::uint32_t y0,
                                           std::uint32_t rows, cairo_surface_t* tile, std::uint8_t* band) {
  const int tile_width = cairo_image_surface_get_width(tile);
  const int stride = cairo_image_surface_get_stride(tile);
  // An image 20000 pixels wide takes tiles starting at 0, 8192 and 16384; the last one supplies
  // only 3616 columns. The whole figure is drawn again for each tile, and cairo clips what falls
  // outside.
  for (std::uint32_t x0 = 0; x0 < size.width; x0 += static_cast<std::uint32_t>(tile_width)) {
    cairo_surface_flush(tile);
    unsigned char* pixels = cairo_image_surface_get_data(tile);
    // The tile is reused, so without clearing it the previous drawing would show through
    // transparent parts.
    std::memset(pixels, 0,
                static_cast<std::size_t>(stride) * static_cast<std::size_t>(cairo_image_surface_get_height(tile)));
    // Tells cairo that the pixels were changed behind its back; the flush above is its counterpart
    // before direct access.
    cairo_surface_mark_dirty(tile);
    CairoContext context{cairo_create(tile)};
    if (cairo_status(context.cr) != CAIRO_STATUS_SUCCESS) return std::unexpected(allocation_failure());
    // The shift comes before the scale and so counts in image pixels: a point at u units lands at
    // u * scale - x0.
    cairo_translate(context.cr, -static_cast<double>(x0), -static_cast<double>(y0));
    cairo_scale(context.cr, scale, scale);
    if (auto drawn = figure.draw(context.cr); !drawn) {
      return std::unexpected(fmt::format("Failed to render SVG: {}", drawn.error()));
    }
    // Completes pending drawing before the pixels are read directly.
    cairo_surface_flush(tile);

    const std::uint32_t columns = std::min<std::uint32_t>(static_cast<std::uint32_t>(tile_width), size.width - x0);
    // Threads get separate rows, so their writes to the band do not overlap and need no lock.
    parallel::for_blocks(rows, 16, [&](std::size_t first, std::size_t last) {
      for (std::size_t y = first; y < last; ++y) {
        const auto* source = reinterpret_cast<const std::uint32_t*>(pixels + y * static_cast<std::size_t>(stride));
        // y is a std::size_t, so the offset is computed in its width and not in 32 bits.
        std::uint8_t* target = band + (y * size.width + x0) * 4;
        for (std::uint32_t x = 0; x < columns; ++x) {
          const std::uint32_t p = source[x];  // premultiplied ARGB in one native word
          const auto a = static_cast<std::uint8_t>(p >> 24);
          target[4 * x] = unpremultiply(static_cast<std::uint8_t>(p >> 16), a);
          target[4 * x + 1] = unpremultiply(static_cast<std::uint8_t>(p >> 8), a);
          target[4 * x + 2] = unpremultiply(static_cast<std::uint8_t>(p), a);
          target[4 * x + 3] = a;
        }
      }
    });
  }
  return {};
}

std::expected<std::vector<std::uint8_t>, std::string> encode_png(const ParsedFigure& figure, float scale,
                                                                 PixelSize size, std::uint32_t pixels_per_metre) {
  const std::uint64_t row_bytes = std::uint64_t{size.width} * 4;
  // A 20000-pixel row takes 80000 bytes, so 64 MiB gives bands of 838 rows; a smaller image gets
  // one band of its full height. The lower bound of 1 lets a row larger than the budget through,
  // and pixel_side's minimum of 1 keeps the clamp range valid and the divisor above zero.
  const auto band_rows = static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(kBandBytes / row_bytes, 1, std::min<std::uint64_t>(size.height, kMaxBandRows)));
  const int tile_width = static_cast<int>(std::min(size.width, kTileWidth));

  CairoSurface tile{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tile_width, static_cast<int>(band_rows))};
  if (cairo_surface_status(tile.surface) != CAIRO_STATUS_SUCCESS) return std::unexpected(allocation_failure());
  // Left uninitialized: draw_band fills every row that is handed to the encoder.
  std::unique_ptr<std::uint8_t[]> band(new (std::nothrow) std::uint8_t[row_bytes * band_rows]);
  std::unique_ptr<png_bytep[]> row_pointers(new (std::nothrow) png_bytep[band_rows]);
  if (!band || !row_pointers) return std::unexpected(allocation_failure());

  // Declared before the writer, which appends to it through a pointer, so it is destroyed after
  // the writer.
  std::vector<std::uint8_t> encoded;
  PngWriter writer(encoded);
  auto fail_encode = [](const std::string& why) {
    return std::unexpected(fmt::format("Failed to encode PNG: {}", why));
  };
  if (auto started = writer.start(size, pixels_per_metre); !started) return fail_encode(started.error());
  for (std::uint32_t y0 = 0; y0 < size.height; y0 += band_rows) {
    // The last band may be shorter: 1000 rows in bands of 838 leave 162.
    const std::uint32_t rows = std::min(band_rows, size.height - y0);
    if (auto drawn = draw_band(figure, scale, size, y0, rows, tile.surface, band.get()); !drawn) {
      return std::unexpected(drawn.error());
    }
    for (std::uint32_t r = 0; r < rows; ++r) row_pointers[r] = band.get() + r * row_bytes;
    if (auto written = writer.rows(row_pointers.get(), rows); !written) return fail_encode(written.error());
  }
  if (auto finished = writer.finish(); !finished) return fail_encode(finished.error());
  return encoded;
}

// Called from cairo's C code, so no exception may leave it. The returned status becomes the
// surface's error, which svg_to_pdf checks after finishing the surface.
cairo_status_t append_pdf_bytes(void* closure, const unsigned char* data, unsigned int length) {
  try {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    return CAIRO_STATUS_NO_MEMORY;
  }
  return CAIRO_STATUS_SUCCESS;
}

std::string pdf_conversion_failure(cairo_status_t status) {
  return fmt::format("An unknown error occurred during the SVG to PDF conversion ({}).",
                     cairo_status_to_string(status));
}

}  // namespace

// Figure units are 1/96 inch, so 576 x 384 units at 300 DPI have scale 3.125 and give 1800 x 1200
// pixels.
PixelSize png_pixel_size(float width, float height, float dpi) {
  const float scale = dpi / 96.0f;
  return {pixel_side(width, scale), pixel_side(height, scale)};
}

// An inch is 0.0254 m: 300 DPI is 11811.02 pixels per metre, stored as 11811.
std::uint32_t png_pixels_per_metre(float dpi) { return saturating_u32(std::round(static_cast<double>(dpi) / 0.0254)); }

std::uint8_t unpremultiply(std::uint8_t channel, std::uint8_t alpha) {
  if (alpha == 255) return channel;
  if (alpha == 0) return 0;
  // Undoes the multiplication by alpha, with 0.5 added so that the cast rounds: channel 40 at
  // alpha 100 gives 102.5 and so 102. A channel above its alpha would pass 255, which the minimum
  // stops. Alpha 0 has returned already, so the divisor is not zero.
  const double straight = channel / (alpha / 255.0) + 0.5;
  return static_cast<std::uint8_t>(std::min(straight, 255.0));
}

std::expected<void, std::string> svg_to_png(std::string_view svg, const std::string& output_path, float dpi) {
  if (auto checked = validate_output_path(output_path); !checked) return std::unexpected(checked.error());
  if (!std::isfinite(dpi) || dpi < kMinExportDpi || dpi > kMaxExportDpi) {
    return std::unexpected(fmt::format("Unsupported export DPI: {}", shortest_float(dpi)));
  }
  auto figure = parse_figure_svg(svg);
  if (!figure) return std::unexpected(figure.error());
  const float scale = dpi / 96.0f;
  const PixelSize size = png_pixel_size(figure->width(), figure->height(), dpi);
  // Multiplied in 64 bits, where even two saturated sides fit, and tested before any pixel memory
  // is set aside.
  if (std::uint64_t{size.width} * size.height > kMaxExportPixels) {
    return std::unexpected(
        fmt::format("Export too large: {} x {} px. Lower the size or the DPI.", size.width, size.height));
  }
  std::expected<std::vector<std::uint8_t>, std::string> encoded;
  // Covers allocations that throw, such as error strings; the band buffers and the libpng write
  // callback report their own failures.
  try {
    encoded = encode_png(*figure, scale, size, png_pixels_per_metre(dpi));
  } catch (const std::bad_alloc&) {
    return std::unexpected(allocation_failure());
  }
  if (!encoded) return std::unexpected(encoded.error());
  const std::string_view bytes(reinterpret_cast<const char*>(encoded->data()), encoded->size());
  if (auto written = write_whole_file(output_path, bytes); !written) {
    return std::unexpected(fmt::format("Failed to write PNG: {}", written.error()));
  }
  return {};
}

std::expected<void, std::string> svg_to_pdf(std::string_view svg, const std::string& output_path) {
  if (auto checked = validate_output_path(output_path); !checked) return std::unexpected(checked.error());
  auto figure = parse_figure_svg(svg);
  if (!figure) return std::unexpected(figure.error());

  std::string document;
  // PDF pages are measured in points of 1/72 inch and figure units are 1/96 inch, so the factor is
  // 0.75: 576 units become 432 points, or 6 inches.
  const float page_width = figure->width() * 0.75f;
  const float page_height = figure->height() * 0.75f;
  {
    // cairo keeps the address of document and appends to it until the surface is finished, so the
    // string is declared outside this block.
    CairoSurface surface{cairo_pdf_surface_create_for_stream(append_pdf_bytes, &document, page_width, page_height)};
    if (const auto status = cairo_surface_status(surface.surface); status != CAIRO_STATUS_SUCCESS) {
      return std::unexpected(fmt::format("Failed to generate PDF: {}", pdf_conversion_failure(status)));
    }
    // The information dictionary names the producer only: no creation date.
    cairo_pdf_surface_set_metadata(surface.surface, CAIRO_PDF_METADATA_CREATE_DATE, "none");
    // Filter effects, which only exist as pixels, at 1.5 pixels per user unit.
    cairo_surface_set_fallback_resolution(surface.surface, 96 * 1.5, 96 * 1.5);
    CairoContext context{cairo_create(surface.surface)};
    cairo_scale(context.cr, 0.75, 0.75);
    if (auto drawn = figure->draw(context.cr); !drawn) {
      return std::unexpected(fmt::format("Failed to generate PDF: {}", drawn.error()));
    }
    // The context is released before the surface is finished, and the exchange leaves null so that
    // its destructor does not release it again.
    cairo_destroy(std::exchange(context.cr, nullptr));
    // Finishing writes the rest of the document through the callback, so errors can still appear
    // here and the status is checked again afterwards.
    cairo_surface_finish(surface.surface);
    if (const auto status = cairo_surface_status(surface.surface); status != CAIRO_STATUS_SUCCESS) {
      return std::unexpected(fmt::format("Failed to generate PDF: {}", pdf_conversion_failure(status)));
    }
  }
  // The document uses nothing beyond PDF 1.7, the version its header states.
  if (document.starts_with("%PDF-1.")) document[7] = '7';
  if (auto written = write_whole_file(output_path, document); !written) {
    return std::unexpected(fmt::format("Failed to write PDF: {}", written.error()));
  }
  return {};
}

}  // namespace morvantix::app
