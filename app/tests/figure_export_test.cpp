/*
 * Exports SVG figures to PNG and PDF through the commands and examines the files from outside. PNG
 * results are taken apart by a small chunk reader for the header fields and decoded by libpng for
 * the pixels; PDF results go through the command-line tools pdfinfo, pdftotext and pdffonts, which
 * must be installed. The rules for pixel size, alpha and font choice are tested directly as plain
 * functions. Positions in the tests are user units at 96 per inch, scaled by DPI / 96 for a PNG
 * and by 72 / 96 for a PDF.
 */
#include <gtest/gtest.h>

#include <png.h>

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/export/figure_export.hpp"
#include "app/export/figure_svg.hpp"
#include "app/platform/base64.hpp"
#include "app/tests/command_runner.hpp"
#include "app/tests/temp_folder.hpp"

namespace morvantix::app {
namespace {

using testing::answer_of;
using testing::failure_of;
using testing::read_file;

// A 2 x 2 opaque red PNG, made with the encoder of the platform.
std::string red_png_base64() {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 2;
  image.format = PNG_FORMAT_RGBA;
  const std::array<std::uint8_t, 16> pixels = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
  png_alloc_size_t size = 0;
  // Without a buffer the call only reports how many bytes are needed; the second call then writes
  // into a vector of that size.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<std::uint8_t> bytes(size);
  png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
  // The second call stores the number of bytes it really wrote, so the vector is cut to that
  // length before encoding.
  bytes.resize(size);
  return platform::base64_encode(bytes);
}

// A figure of 800 x 600 user units: nothing in its top-left corner, a blue path, a line of text and
// an embedded raster at (600, 400) - (700, 500).
std::string figure_svg() {
  // No background is painted, so pixels that nothing covers stay fully transparent. At 72 DPI
  // everything shrinks by 0.75, which puts the raster at 450 to 525 across and 300 to 375 down.
  return R"(<svg xmlns="http://www.w3.org/2000/svg" width="800" height="600" viewBox="0 0 800 600">)"
         R"(<path d="M 100 100 L 300 100 L 300 300 Z" fill="#0000ff"/>)"
         R"(<text x="100" y="450" font-size="40" fill="black">CD3 positive 42%</text>)"
         R"(<image x="600" y="400" width="100" height="100" preserveAspectRatio="none" href="data:image/png;base64,)" +
         red_png_base64() + R"("/></svg>)";
}

struct Png {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  std::array<std::uint8_t, 4> at(std::uint32_t x, std::uint32_t y) const {
    // Four bytes per pixel and no padding between rows: in an image 2 wide, pixel (1, 1) starts at
    // (1 * 2 + 1) * 4 = 12. The widening to size_t keeps large images from overflowing 32 bits.
    const std::size_t i = (std::size_t{y} * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
  }
};

Png decode(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Png out;
  // Bytes that libpng does not accept give an image of size 0 x 0 without pixels. A test must
  // therefore assert the size before it reads a pixel.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return out;
  // Set after the header has been read, since that call fills in the format of the file; this asks
  // libpng to convert to RGBA instead.
  image.format = PNG_FORMAT_RGBA;
  out.width = image.width;
  out.height = image.height;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr);
  return out;
}

// PNG stores its numbers with the highest byte first: 00 00 02 58 is 600. Each char is made
// unsigned before it is widened, because a signed byte of 80 or more would spread its sign over
// the higher bytes.
std::uint32_t be32(const std::string& bytes, std::size_t at) {
  return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
         std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint8_t(bytes[at + 3]);
}

struct Chunk {
  std::string type;
  std::string data;
};
std::vector<Chunk> chunks(const std::string& png) {
  std::vector<Chunk> out;
  // Starts behind the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and a
  // 4-byte checksum, so the next one begins 12 + length further on: an IHDR with 13 bytes of data
  // at 8 leads to 33. The checksum is not compared.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = be32(png, at);
    out.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
    at += 12 + length;
  }
  return out;
}

// The output of a command, with runs of spaces made single.
std::string run(const std::string& command) {
  std::string out;
  // The deleter closes the pipe on every way out of the function. If the command cannot be
  // started, the result is an empty text.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  std::string single;
  for (char c : out) {
    // A space is dropped only if the last character kept was a space too. The tools pad their
    // columns, so this lets the tests search for a text such as "Pages: 1".
    if (c != ' ' || single.empty() || single.back() != ' ') single += c;
  }
  return single;
}

struct FigureFixture : ::testing::Test {
  testing::TempFolder dir;
  std::string out(std::string_view name) const { return (dir.path() / name).string(); }
  // The resolution is passed as JSON so that a test can give an integer, a fraction or a value of
  // the wrong type.
  Json png_args(std::string svg, std::string path, Json dpi) {
    return {{"svgContent", std::move(svg)}, {"outputPath", std::move(path)}, {"dpi", std::move(dpi)}};
  }
};

TEST(FigureSize, PixelsFollowTheResolution) {
  struct Case {
    float dpi;
    std::uint32_t width, height, per_metre;
  };
  // A side is units * DPI / 96, rounded to the nearest pixel: 600 * 150 / 96 = 937.5 gives 938.
  // Pixels per metre are DPI / 0.0254, so 72 gives 2834.6 and is stored as 2835.
  const Case cases[] = {{36, 300, 225, 1417},      {72, 600, 450, 2835},     {96, 800, 600, 3780},
                        {150, 1250, 938, 5906},    {300, 2500, 1875, 11811}, {600, 5000, 3750, 23622},
                        {1200, 10000, 7500, 47244}};
  for (const Case& c : cases) {
    const PixelSize size = png_pixel_size(800, 600, c.dpi);
    EXPECT_EQ(size.width, c.width) << c.dpi;
    EXPECT_EQ(size.height, c.height) << c.dpi;
    EXPECT_EQ(png_pixels_per_metre(c.dpi), c.per_metre) << c.dpi;
  }
  // 0.4 would round to 0, but a side is never less than one pixel; at the other end it stops at
  // the largest 32-bit number.
  EXPECT_EQ(png_pixel_size(0.4f, 0.4f, 96).width, 1u);
  EXPECT_EQ(png_pixel_size(1e30f, 1, 1200).width, 4294967295u);
}

TEST(FigureSize, StraightAlphaFromPremultipliedPixels) {
  // 64 * 255 / 128 = 127.5, which rounds up.
  EXPECT_EQ(unpremultiply(64, 128), 128);
  EXPECT_EQ(unpremultiply(200, 255), 200);
  // With no alpha there is nothing to divide by, and the result is 0.
  EXPECT_EQ(unpremultiply(0, 0), 0);
  EXPECT_EQ(unpremultiply(1, 1), 255);
  EXPECT_EQ(unpremultiply(2, 1), 255);  // out of range after unpremultiplying: limited
}

TEST(FigureFonts, TheFallbackFamilyIsTheFirstInstalledCandidate) {
  using Names = std::vector<std::string>;
  // The order of the candidates decides, not that of the installed fonts: Arial wins although it
  // is listed second.
  EXPECT_EQ(pick_figure_font_family(Names{"DejaVu Sans", "Arial", "Helvetica"}), "Arial");
  EXPECT_EQ(pick_figure_font_family(Names{"DejaVu Sans", "Liberation Sans", "Noto Sans"}), "Liberation Sans");
  // Names must match exactly, so neither the lower-case name nor the one with a trailing space
  // counts as Arial.
  EXPECT_EQ(pick_figure_font_family(Names{"arial", "Arial ", "FreeSans"}), "FreeSans");
  EXPECT_EQ(pick_figure_font_family(Names{"Times", "Courier"}), std::nullopt);
  EXPECT_EQ(pick_figure_font_family(Names{}), std::nullopt);
}

TEST_F(FigureFixture, PngHoldsTheFigureAtTheChosenResolution) {
  const std::string path = out("figure.png");
  { std::ofstream(path) << std::string(100000, 'x'); }
  ASSERT_EQ(answer_of("svg_to_png", png_args(figure_svg(), path, 72)), nullptr);
  const std::string bytes = read_file(path);
  ASSERT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");

  std::vector<std::string> types;
  for (const Chunk& c : chunks(bytes)) {
    // The image data may be split over several IDAT chunks in a row; runs of the same type are
    // folded into one so that the comparison does not depend on their number.
    if (types.empty() || types.back() != c.type) types.push_back(c.type);
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "pHYs", "IDAT", "IEND"}));
  const std::vector<Chunk> all = chunks(bytes);
  EXPECT_EQ(be32(all[0].data, 0), 600u);
  EXPECT_EQ(be32(all[0].data, 4), 450u);
  // The rest of the header: 8 bits per channel, colour type 6, which is RGB with alpha, and no
  // interlacing. The explicit length is needed because the text contains NUL bytes.
  EXPECT_EQ(all[0].data.substr(8, 5), std::string("\x08\x06\x00\x00\x00", 5));
  EXPECT_EQ(be32(all[1].data, 0), 2835u);
  EXPECT_EQ(be32(all[1].data, 4), 2835u);
  // Unit 1 means that the two numbers before it are pixels per metre.
  EXPECT_EQ(all[1].data[8], 1);

  const Png png = decode(bytes);
  ASSERT_EQ(png.width, 600u);
  ASSERT_EQ(png.height, 450u);
  EXPECT_EQ(png.at(10, 10), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(png.at(200, 90), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));   // inside the path (x 267, y 120 units)
  EXPECT_EQ(png.at(487, 337), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));  // inside the raster
  int inked = 0;
  // These pixels cover user units 100 to 600 across and 400 to 460 down, around the text baseline
  // at 450. Letter shapes depend on the installed font, so the test counts dark pixels instead of
  // comparing them.
  for (std::uint32_t y = 300; y < 345; ++y) {
    for (std::uint32_t x = 75; x < 450; ++x) inked += png.at(x, y)[3] > 128;
  }
  EXPECT_GT(inked, 500) << "the text was drawn";

  ASSERT_EQ(answer_of("svg_to_png", png_args(figure_svg(), path, 150.0)), nullptr);
  const Png finer = decode(read_file(path));
  EXPECT_EQ(finer.width, 1250u);
  EXPECT_EQ(finer.height, 938u);
}

TEST_F(FigureFixture, PngDrawnInBandsAndTilesIsSeamless) {
  // 9000 x 2000 pixels: more than one tile across (of 8192) and more than one band down. The green
  // bar crosses the bands, the red one the tiles.
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="9000" height="2000">)"
                          R"(<rect x="7000" y="0" width="400" height="2000" fill="#00ff00"/>)"
                          R"(<rect x="0" y="100" width="9000" height="150" fill="#ff0000" fill-opacity="0.5"/></svg>)";
  const std::string path = out("wide.png");
  ASSERT_EQ(answer_of("svg_to_png", png_args(svg, path, 96)), nullptr);
  const Png png = decode(read_file(path));
  ASSERT_EQ(png.width, 9000u);
  ASSERT_EQ(png.height, 2000u);
  for (std::uint32_t y : {0u, 1u, 1862u, 1863u, 1864u, 1865u, 1999u}) {  // bands of 1864 rows
    // The first two and last two columns of the green bar; with the transparent neighbours 6999
    // and 7400 checked below, its edges must be sharp in every band.
    for (std::uint32_t x : {7000u, 7001u, 7398u, 7399u}) {
      const auto p = png.at(x, y);
      EXPECT_EQ(p[1], 255) << x << "," << y;
      EXPECT_EQ(p[3], 255) << x << "," << y;
    }
    EXPECT_EQ(png.at(6999, y)[3], 0) << y;
    EXPECT_EQ(png.at(7400, y)[3], 0) << y;
  }
  // 8191 and 8192 lie on either side of the tile border. Half opacity is 127.5 and becomes 128 in
  // both tiles, so the border must be neither drawn twice nor left out.
  for (std::uint32_t x : {0u, 8191u, 8192u, 8999u}) EXPECT_EQ(png.at(x, 200)[3], 128) << x;
  // The red stays at 255 while alpha is 128: the file holds straight colour, not colour multiplied
  // by alpha.
  EXPECT_EQ(png.at(100, 200), (std::array<std::uint8_t, 4>{255, 0, 0, 128}));
}

TEST_F(FigureFixture, PngOfATallNarrowFigureUsesSeveralBands) {
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="70000">)"
                          R"(<rect x="0" y="0" width="4" height="70000" fill="#000000"/></svg>)";
  const std::string path = out("tall.png");
  ASSERT_EQ(answer_of("svg_to_png", png_args(svg, path, 96)), nullptr);
  const Png png = decode(read_file(path));
  ASSERT_EQ(png.height, 70000u);
  // The rows lie around 32767 and 65535, the largest signed and unsigned 16-bit numbers, plus the
  // first and the last row.
  for (std::uint32_t y : {0u, 32766u, 32767u, 65534u, 65535u, 69999u}) EXPECT_EQ(png.at(3, y)[3], 255) << y;
}

TEST_F(FigureFixture, PngSidesAreLimitedOnlyByThePixelCount) {
  struct Case {
    std::uint32_t width, height;
  };
  for (const Case c : {Case{1000001, 2}, Case{2, 1000001}}) {
    const std::string svg = fmt::format(R"(<svg xmlns="http://www.w3.org/2000/svg" width="{0}" height="{1}">)"
                                        R"(<rect width="{0}" height="{1}" fill="#000000"/></svg>)",
                                        c.width, c.height);
    const std::string path = out("long.png");
    ASSERT_EQ(answer_of("svg_to_png", png_args(svg, path, 96)), nullptr) << c.width << " x " << c.height;
    // libpng by default refuses sides of more than 1,000,000 pixels, so decode() would not do here
    // and the size is read straight from the header.
    const auto all = chunks(read_file(path));
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(be32(all[0].data, 0), c.width);
    EXPECT_EQ(be32(all[0].data, 4), c.height);
  }
}

TEST_F(FigureFixture, PngChecksPathThenResolutionThenFigure) {
  const std::string path = out("checks.png");
  // Path, resolution and figure are all wrong, and only the path is reported. The next call
  // repairs the path and gets the complaint about the resolution.
  EXPECT_EQ(failure_of("svg_to_png", png_args("not svg", "relative.png", 10)),
            "Output path must be absolute: relative.png");
  EXPECT_EQ(failure_of("svg_to_png", png_args("not svg", path, 10)), "Unsupported export DPI: 10");
  EXPECT_EQ(failure_of("svg_to_png", png_args(figure_svg(), path, 35.9)), "Unsupported export DPI: 35.9");
  EXPECT_EQ(failure_of("svg_to_png", png_args(figure_svg(), path, 1200.5)), "Unsupported export DPI: 1200.5");
  // 1e39 is beyond the range of a 32-bit float and becomes infinity, which the range check then
  // refuses.
  EXPECT_EQ(failure_of("svg_to_png", png_args(figure_svg(), path, 1e39)), "Unsupported export DPI: inf");
  EXPECT_EQ(failure_of("svg_to_png", png_args(figure_svg(), path, "300")),
            "invalid args `dpi` for command `svg_to_png`: invalid type: string \"300\", expected f32");
  EXPECT_TRUE(failure_of("svg_to_png", png_args("not svg", path, 96))
                  .starts_with("Failed to parse SVG: SVG data parsing failed cause "));
  EXPECT_EQ(failure_of("svg_to_png",
                       png_args(R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="10"/>)", path, 96)),
            "Failed to parse SVG: SVG has an invalid size");
  // At 96 DPI a user unit is one pixel, so this asks for 400,020,000 pixels.
  EXPECT_EQ(failure_of("svg_to_png",
                       png_args(R"(<svg xmlns="http://www.w3.org/2000/svg" width="20000" height="20001"/>)", path, 96)),
            "Export too large: 20000 x 20001 px. Lower the size or the DPI.");
  EXPECT_FALSE(std::filesystem::exists(path));

  const std::string tiny = R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="6"/>)";
  // Both ends of the range are allowed: 8 units at 36 DPI give 3 pixels, and 6 units at 1200 DPI
  // give 75.
  EXPECT_EQ(answer_of("svg_to_png", png_args(tiny, path, 36)), nullptr);
  EXPECT_EQ(decode(read_file(path)).width, 3u);
  EXPECT_EQ(answer_of("svg_to_png", png_args(tiny, path, 1200)), nullptr);
  EXPECT_EQ(decode(read_file(path)).height, 75u);
  // A figure without width, height or viewBox is not an error; it comes out 100 pixels wide.
  EXPECT_EQ(answer_of("svg_to_png", png_args(R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", path, 96)), nullptr);
  EXPECT_EQ(decode(read_file(path)).width, 100u);
}

TEST_F(FigureFixture, PdfIsOnePageOfTheFigureWithItsTextAsText) {
  const std::string path = out("figure.pdf");
  { std::ofstream(path) << std::string(100000, 'x'); }
  // The resolution has no influence on a PDF: the page is 800 * 72 / 96 = 600 points wide, not a
  // size that follows from 300 DPI. Later calls leave the key out.
  ASSERT_EQ(answer_of("svg_to_pdf", {{"svgContent", figure_svg()}, {"outputPath", path}, {"dpi", 300}}), nullptr);
  const std::string bytes = read_file(path);
  EXPECT_TRUE(bytes.starts_with("%PDF-1.7\n")) << bytes.substr(0, 10);
  const std::string info = run("pdfinfo '" + path + "' 2>&1");
  EXPECT_NE(info.find("Pages: 1\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size: 600 x 450 pts"), std::string::npos) << info;
  EXPECT_NE(run("pdftotext '" + path + "' - 2>&1").find("CD3 positive 42%"), std::string::npos);
  // Without a creation date, the time of the export is not recorded in the file.
  EXPECT_EQ(info.find("CreationDate"), std::string::npos) << info;
  const std::string fonts = run("pdffonts '" + path + "' 2>&1");
  // A font that is embedded in part has a tag and a plus sign before its name.
  EXPECT_NE(fonts.find("+"), std::string::npos) << "an embedded subset: " << fonts;

  // Text without a family, and the generic serif and sans-serif families, are set in the fallback
  // family; an installed family that is asked for by name is used as it is.
  if (const auto& fallback = figure_fallback_family()) {
    std::string face = *fallback;
    // Font names inside a PDF have no spaces: "Liberation Sans" is listed as "LiberationSans".
    std::erase(face, ' ');
    // The empty entry leaves the attribute out altogether; the last one names a font that is not
    // there and so falls through to the generic serif.
    for (const char* family : {"", "serif", "sans-serif", "'No Such Font', serif"}) {
      const std::string svg = std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="50">)") +
                              "<text x=\"10\" y=\"30\"" +
                              (*family ? std::string(" font-family=\"") + family + "\"" : "") + ">Aa</text></svg>";
      const std::string text_pdf = out("family.pdf");
      ASSERT_EQ(answer_of("svg_to_pdf", {{"svgContent", svg}, {"outputPath", text_pdf}}), nullptr);
      const std::string used = run("pdffonts '" + text_pdf + "' 2>&1");
      // The plus sign before and the space after the name make it match as a whole, so a bold face
      // of the same family would not pass.
      EXPECT_NE(used.find("+" + face + " "), std::string::npos) << family << ": " << used;
    }
  }

  const std::string inch = out("inch.pdf");
  ASSERT_EQ(
      answer_of("svg_to_pdf", {{"svgContent", R"(<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96"/>)"},
                               {"outputPath", inch}}),
      nullptr);
  EXPECT_NE(run("pdfinfo '" + inch + "' 2>&1").find("Page size: 72 x 72 pts"), std::string::npos);

  EXPECT_EQ(failure_of("svg_to_pdf", {{"svgContent", "not svg"}, {"outputPath", "relative.pdf"}}),
            "Output path must be absolute: relative.pdf");
  EXPECT_TRUE(failure_of("svg_to_pdf", {{"svgContent", "<svg"}, {"outputPath", out("bad.pdf")}})
                  .starts_with("Failed to parse SVG: "));
  // The figure is parsed before the output is created, so a bad one leaves no file.
  EXPECT_FALSE(std::filesystem::exists(out("bad.pdf")));
}

}  // namespace
}  // namespace morvantix::app
