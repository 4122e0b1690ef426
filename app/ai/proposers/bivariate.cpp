/*
 * Turns the measured geometry of two channels into lines of text for the model, and recovers the
 * diagonal band's corners from such a line. bivariate_summary_text writes the lines in a fixed
 * order; where the covariance, trend or density grid is absent, a line giving the reason takes its
 * place. read_band_vertices is the counterpart of the band line: it searches for the literal text
 * written just before the corner list, so the two must be changed together. The numbers it returns
 * are the printed ones, with their rounding.
 */
#include "app/ai/proposers/bivariate.hpp"

#include <fmt/format.h>

#include <charconv>

#include "app/ai/tooling/tool_call.hpp"
#include "core/common/number_text.hpp"

namespace morvantix::ai {

namespace {

using morvantix::proposers::CovarianceSummary;
using morvantix::proposers::DenseCell;
using morvantix::proposers::DensityGrid;
using morvantix::proposers::kDensityGridSize;
using morvantix::proposers::TrendSummary;
using numbers::format_fixed;

}  // namespace

std::string format_distribution_summary(std::string_view name, const DistributionSummary& d) {
  return fmt::format("{}: min {} P1 {} P5 {} P25 {} P50 {} P75 {} P95 {} P99 {} max {}", name, format_magnitude(d.min),
                     format_magnitude(d.p1), format_magnitude(d.p5), format_magnitude(d.p25), format_magnitude(d.p50),
                     format_magnitude(d.p75), format_magnitude(d.p95), format_magnitude(d.p99),
                     format_magnitude(d.max));
}

std::string bivariate_summary_text(const BivariateSummary& s) {
  std::vector<std::string> lines;
  lines.push_back(fmt::format(
      "Analyzed: {} paired events{}{}", s.analyzed,
      s.sampled ? fmt::format(" (evenly sampled from {} with finite X and Y)", s.finite_pairs) : std::string(),
      s.nonfinite_pairs ? fmt::format("; {} non-finite pairs excluded", s.nonfinite_pairs) : std::string()));
  lines.push_back(format_distribution_summary("X", s.x));
  lines.push_back(format_distribution_summary("Y", s.y));
  lines.push_back(s.pearson_r ? fmt::format("Pearson r: {}", format_fixed(*s.pearson_r, 3))
                              : std::string("Pearson r: undefined (X or Y is constant)"));
  lines.push_back(fmt::format("Center (X P50, Y P50): [{},{}]  IQR: X {} Y {}", format_magnitude(s.x.p50),
                              format_magnitude(s.y.p50), format_magnitude(s.x.p75 - s.x.p25),
                              format_magnitude(s.y.p75 - s.y.p25)));
  if (s.covariance) {
    const CovarianceSummary& c = *s.covariance;
    // The angle is held in radians and printed both ways: 0.7854 appears as 45.0 deg and 0.7854
    // rad.
    lines.push_back(fmt::format(
        "Covariance (central X/Y P5-P95 sample, n={}): cov_xy {}; principal axis {} deg ({} rad) from +X; SD along "
        "major {} minor {}",
        c.n, format_magnitude(c.cov_xy), format_fixed(c.angle * 180.0 / std::numbers::pi, 1), format_fixed(c.angle, 4),
        format_magnitude(c.sd_major), format_magnitude(c.sd_minor)));
  } else {
    lines.emplace_back("Covariance: undefined (X or Y has no spread in the central sample)");
  }
  if (s.trend) {
    const TrendSummary& t = *s.trend;
    // The slope keeps six decimals because it is multiplied by large x values: at x = 262144 its
    // rounding shifts y by at most about 0.13.
    lines.push_back(
        fmt::format("Trend (least squares Y on X, central X/Y P5-P95 sample, residual-trimmed, n={}): y = {}*x + {}",
                    t.n, format_fixed(t.slope, 6), format_magnitude(t.intercept)));
    lines.push_back(fmt::format("Residual Y-trend: P5 {} P25 {} P50 {} P75 {} P95 {}", format_magnitude(t.r_p5),
                                format_magnitude(t.r_p25), format_magnitude(t.r_p50), format_magnitude(t.r_p75),
                                format_magnitude(t.r_p95)));
    // Distances of the outer residuals from the median residual. With P5 -300, P50 0 and P95 100,
    // below is 300 and exceeds twice 100, so the side is "below". With P95 150 it is exactly
    // twice, and no side is named.
    const double below = t.r_p50 - t.r_p5;
    const double above = t.r_p95 - t.r_p50;
    std::string_view side;
    if (below > 0 && below > 2 * above) {
      side = "below";
    } else if (above > 2 * below && above > 0) {
      side = "above";
    }
    if (!side.empty()) {
      lines.push_back(fmt::format(
          "Residuals are one-sided: events reach more than twice as far {} the trend as on the other side (an "
          "off-trend cloud sits there; the P25..P75 residual band excludes more of it).",
          side));
    }
    std::vector<std::string> vertices;
    // The pairs are written without spaces, since the reader's number parser does not skip a
    // leading blank.
    for (const auto& [vx, vy] : t.band)
      vertices.push_back(fmt::format("[{},{}]", format_magnitude(vx), format_magnitude(vy)));
    lines.push_back(fmt::format("Diagonal band vertices (X P5..P95, residual P5..P95) [[x,y],...]: [{}]",
                                fmt::join(vertices, ",")));
  } else {
    lines.emplace_back("Trend: none (too few events, or X has no spread, in the central sample)");
  }
  // The density holds either the grid or a text that says why there is none.
  if (const auto* grid = std::get_if<DensityGrid>(&s.density)) {
    lines.push_back(fmt::format(
        "Densest cells ({}x{} grid over X P1..P99, Y P1..P99; % of analyzed events; {}% fall outside the grid):",
        kDensityGridSize, kDensityGridSize, format_fixed(grid->outside_percent, 1)));
    // The rank is the position in grid->cells; nothing is sorted here.
    for (std::size_t k = 0; k < grid->cells.size(); ++k) {
      const DenseCell& c = grid->cells[k];
      lines.push_back(fmt::format("  {}. X {}..{} Y {}..{}: {}%", k + 1, format_magnitude(c.x_min),
                                  format_magnitude(c.x_max), format_magnitude(c.y_min), format_magnitude(c.y_max),
                                  format_fixed(c.percent, 1)));
    }
  } else {
    lines.push_back(fmt::format("Densest cells: {}", std::get<std::string>(s.density)));
  }
  lines.emplace_back(
      "NOTE: this is DATA GEOMETRY in data units, not a gate and not a cell identity. The band and dense cells show "
      "where events lie; deciding which events are singlets, cells, or marker-positive is a separate judgement "
      "(controls, user intent).");
  return fmt::format("{}", fmt::join(lines, "\n"));
}

// Reads pair by pair until the closing bracket and gives up on the whole line at the first
// malformed pair, so no partial band is returned. The number of pairs is not checked: an empty
// list gives an empty vector, not none, and a caller that needs four corners has to count them.
std::optional<std::vector<std::pair<double, double>>> read_band_vertices(std::string_view line) {
  constexpr std::string_view kMarker = "[[x,y],...]: [";
  const std::size_t at = line.find(kMarker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + kMarker.size());
  std::vector<std::pair<double, double>> vertices;
  auto number = [](std::string_view text, double& out) {
    // from_chars ignores the locale, and the end test demands that the whole text is used, so
    // "12k" is refused rather than read as 12.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
  };
  for (;;) {
    if (rest.starts_with("]")) break;
    if (!rest.starts_with("[")) return std::nullopt;
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // For "[10.5,20]" the bracket closes at 8, the pair is "10.5,20" and the comma sits at 4.
    const std::string_view pair = rest.substr(1, close - 1);
    const std::size_t comma = pair.find(',');
    // Exactly one comma is allowed; "1,5,2,5" could be split in more than one way.
    if (comma == std::string_view::npos || pair.find(',', comma + 1) != std::string_view::npos) return std::nullopt;
    double vx = 0, vy = 0;
    if (!number(pair.substr(0, comma), vx) || !number(pair.substr(comma + 1), vy)) return std::nullopt;
    vertices.emplace_back(vx, vy);
    // Each pass shortens the rest, so a line cut off before its closing bracket runs out of text
    // and returns none.
    rest.remove_prefix(close + 1);
    if (rest.starts_with(",")) rest.remove_prefix(1);
  }
  return vertices;
}

}  // namespace morvantix::ai
