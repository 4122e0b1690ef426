#include "core/model/event_checks.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "core/common/parallel.hpp"
#include "core/common/quantiles.hpp"
#include "core/common/sort_values.hpp"
#include "core/transforms/asinh.hpp"

namespace morvantix::model::competence {

namespace {

using preprocess::PanelChannel;
using Flags = std::vector<std::uint8_t>;
using Values = std::vector<double>;

constexpr std::string_view kLymphocytes = "Lymphocytes";
constexpr std::string_view kLive = "Live";
constexpr std::array<std::string_view, 3> kTCells = {"CD4-T", "CD8-T", "NK-T"};
// The lymphocytes alone, where a rule reads a list of populations.
constexpr std::array<std::string_view, 1> kLymphocyteCells = {kLymphocytes};
// Fewest cells of a column converted on one thread.
constexpr std::size_t kConvertedBlock = 4096;

// The side scatter of the cells `bright` (the monocytes brightest on CD14): between their 1st and
// 99th percentiles; and where monocytes sit, between the lymphocytes and the granulocytes: no
// lower than the lymphocytes' 99th percentile, no higher than kGranulocyteScatter times their
// median. None without side scatter or with too few bright cells.
struct ScatterBand {
  double low = 0, high = 0;        // the bright cells' own 1st and 99th percentiles
  double bottom = 0, top = 0;      // where monocytes sit
  bool granulocyte_bound = false;  // the top is that of the lymphocytes' median, below `high`
};

// A positive marker's level, whether it is the stain's own split (the reference hardly called), and
// whether the reference's cells stand apart on the marker from the rest (positive_level).
struct MarkerLevel {
  double value = 0;
  bool split = false;
  bool apart = true;
};

// The sample's cells 0, s, 2s, ... with the channels and populations the checks read.
class SampledCells {
 public:
  SampledCells(const gate_geometry::Sample& sample, std::span<const AnsweredPopulation> populations)
      : sample_(sample), stride_(novelty_stride(sample.n)), count_(sample.n == 0 ? 0 : (sample.n - 1) / stride_ + 1) {
    for (const AnsweredPopulation& p : populations) {
      if (p.cells.size() != sample.n) continue;
      Flags flags(count_);
      for (std::size_t k = 0; k < count_; ++k) flags[k] = p.cells[k * stride_] != 0;
      if (!populations_.contains(p.name)) answered_.emplace_back(p.name);
      populations_.insert_or_assign(std::string(p.name), std::move(flags));
    }
  }

  std::size_t count() const { return count_; }
  // n cells as a share of those read.
  double share(std::size_t n) const { return static_cast<double>(n) / static_cast<double>(count_); }
  // The names of the populations answered, in the order they were given.
  const std::vector<std::string>& answered() const { return answered_; }

  const Flags* population(std::string_view name) const {
    const auto it = populations_.find(name);
    return it == populations_.end() ? nullptr : &it->second;
  }

  // The union of the populations of `names` that were answered; none when none was.
  std::optional<Flags> any_of(std::span<const std::string_view> names) const {
    std::optional<Flags> out;
    for (const std::string_view name : names) {
      const Flags* p = population(name);
      if (p == nullptr) continue;
      if (!out) {
        out = *p;
      } else {
        for (std::size_t k = 0; k < count_; ++k) (*out)[k] = (*out)[k] | (*p)[k];
      }
    }
    return out;
  }

  const PanelChannel* channel(std::string_view identity) const {
    for (const PanelChannel& c : sample_.channels) {
      if (c.identity && *c.identity == identity && c.position < sample_.channels.size()) return &c;
    }
    return nullptr;
  }

  // The channel's values in its own units; none when the panel has no channel of that identity.
  const Values* units(std::string_view identity) const { return column(identity, false); }
  // The channel's values on the checks' scale.
  const Values* scaled(std::string_view identity) const { return column(identity, true); }

  // positive_level of the marker's values (on the checks' scale) and the cells of `reference`, or
  // the stain's own split where the model hardly calls them; set once for each marker and
  // reference, which several rules share.
  std::optional<MarkerLevel> level(std::string_view marker, std::span<const std::string_view> reference) const;

  // negative_level of the marker's values next to the cells of `own`, against those of `positive`;
  // set once for each, as the NK cells' lineages (of the NK cells and of the lymphocytes) share them.
  std::optional<double> negative_level(std::string_view marker, std::string_view own,
                                       std::span<const std::string_view> positive) const;

  // valley_level of the marker's values among all the cells read: where the stain splits the sample.
  // Set once for each marker.
  const std::optional<double>& stain_split(std::string_view marker) const;

  // The q-quantile of a channel's values (in its units, or on the checks' scale) among the cells of
  // the populations named; none without the channel or with fewer than kEventCheckCells of those
  // cells. Set once for each, as several rules read the same lymphocytes' side scatter.
  std::optional<double> quantile_of(std::string_view identity, bool on_check_scale,
                                    std::span<const std::string_view> names, double q) const;

  // The side scatter where granulocytes sit: above kGranulocyteScatter times the lymphocytes'
  // median; none with too few lymphocytes.
  std::optional<double> granulocyte_scatter() const {
    const auto median = quantile_of("SSC-A", false, kLymphocyteCells, 0.5);
    return median ? std::optional<double>(kGranulocyteScatter * *median) : std::nullopt;
  }

  // The side scatter of the quarter of the model's monocytes brightest on CD14 (scatter_band); none
  // without them. Set once, as the monocytes left out and taken in and every lineage of lymphocytes
  // (up to where the monocytes begin) read it.
  const std::optional<ScatterBand>& monocytes_scatter() const;

  // ln FSC-A of each cell (at least ln 1); none without FSC-A.
  const Values* log_area() const {
    if (!log_area_) {
      const Values* area = units("FSC-A");
      if (area == nullptr) return nullptr;
      Values logs(count_);
      for (std::size_t k = 0; k < count_; ++k) logs[k] = std::log(std::max((*area)[k], 1.0));
      log_area_ = std::move(logs);
    }
    return &*log_area_;
  }

 private:
  // Each column is converted once, when a check first reads it.
  const Values* column(std::string_view identity, bool on_check_scale) const {
    auto& cache = on_check_scale ? scaled_ : units_;
    if (const auto it = cache.find(identity); it != cache.end()) return &it->second;
    const PanelChannel* c = channel(identity);
    if (c == nullptr) return nullptr;
    const std::size_t p = sample_.channels.size();
    const gate_geometry::ChannelUnits to_units(*c);
    const transforms::Asinh scale{kEventCofactor};
    Values out(count_);
    // Each cell's value its own: the same on any number of threads.
    parallel::for_blocks(count_, kConvertedBlock, [&](std::size_t begin, std::size_t end) {
      for (std::size_t k = begin; k < end; ++k) {
        const double v = to_units(sample_.transformed[k * stride_ * p + c->position]);
        out[k] = on_check_scale ? scale.forward(v) : v;
      }
    });
    return &cache.emplace(std::string(identity), std::move(out)).first->second;
  }

  const gate_geometry::Sample& sample_;
  std::size_t stride_;
  std::size_t count_;
  std::map<std::string, Flags, std::less<>> populations_;
  std::vector<std::string> answered_;
  mutable std::map<std::string, Values, std::less<>> units_, scaled_;
  mutable std::map<std::string, std::optional<double>, std::less<>> quantiles_, splits_;
  mutable std::map<std::string, std::optional<MarkerLevel>, std::less<>> levels_;
  mutable std::map<std::string, std::optional<double>, std::less<>> negative_levels_;
  mutable std::optional<Values> log_area_;
  mutable std::optional<std::optional<ScatterBand>> monocytes_scatter_;
};

std::size_t count_of(const Flags& flags) {
  return static_cast<std::size_t>(std::count(flags.begin(), flags.end(), std::uint8_t{1}));
}

// The finite values of the cells whose flag is `wanted`, sorted.
Values sorted_where(const Values& values, const Flags& flags, bool wanted = true) {
  Values out;
  for (std::size_t k = 0; k < values.size(); ++k) {
    if ((flags[k] != 0) == wanted && std::isfinite(values[k])) out.push_back(values[k]);
  }
  sort_nan_last_radix(out);
  return out;
}

double quantile(std::span<const double> sorted, double q) { return quantiles::interpolated(sorted, q); }
double spread(const Values& sorted) { return (quantile(sorted, 0.75) - quantile(sorted, 0.25)) / 1.349; }

// The level at which a cell sits with the cells `in` on these values: above the 5th percentile of
// theirs and above the midpoint between their median and that of the other cells below the level,
// halved again until the level holds still (each step only lowers it); none with too few of either.
// Their cells stand apart from the others where their median lies more than the others' own spread
// above the others' median, that spread read off the others' lower half (which the cells left out,
// brighter, do not move).
std::optional<MarkerLevel> positive_level(const Values& values, const Flags& in) {
  const Values inside = sorted_where(values, in), outside = sorted_where(values, in, false);
  if (inside.size() < kEventCheckCells || outside.size() < kEventCheckCells) return std::nullopt;
  const double median = quantile(inside, 0.5), low = quantile(inside, kPositiveQuantile);
  const double others = quantile(outside, 0.5);
  const bool apart = median - others > others - quantile(outside, kOneSpreadBelow);
  double level = std::max(low, (median + others) / 2);
  for (int step = 0; step < 32; ++step) {
    const auto below = static_cast<std::size_t>(std::lower_bound(outside.begin(), outside.end(), level) -
                                                outside.begin());
    if (below < kEventCheckCells) break;
    const double next = std::max(low, (median + quantile(std::span(outside).first(below), 0.5)) / 2);
    if (!(next < level)) break;
    level = next;
  }
  return MarkerLevel{level, false, apart};
}

// The level below which a cell is negative on these values next to the cells `own`: the midpoint
// between their median and that of the cells `positive` (those not among them), or the 99th
// percentile of theirs when too few cells are positive; none with too few of their own.
std::optional<double> negative_level(const Values& values, const Flags& own, const std::optional<Flags>& positive) {
  const Values mine = sorted_where(values, own);
  if (mine.size() < kEventCheckCells) return std::nullopt;
  if (positive) {
    Flags others(own.size());
    for (std::size_t k = 0; k < own.size(); ++k) others[k] = (*positive)[k] & !own[k];
    const Values theirs = sorted_where(values, others);
    if (theirs.size() >= kEventCheckCells) return (quantile(mine, 0.5) + quantile(theirs, 0.5)) / 2;
  }
  return quantile(mine, kOwnTopQuantile);
}

std::optional<double> valley_level(const Values& values, const std::optional<Flags>& in = std::nullopt);

// The key a cached value is kept under: its head, then each population's name.
std::string cache_key(std::string head, std::span<const std::string_view> names) {
  for (const std::string_view name : names) head.append(1, '|').append(name);
  return head;
}

std::optional<double> SampledCells::quantile_of(std::string_view identity, bool on_check_scale,
                                                std::span<const std::string_view> names, double q) const {
  std::string key = cache_key(fmt::format("{}|{}|{}", identity, on_check_scale, q), names);
  if (const auto it = quantiles_.find(key); it != quantiles_.end()) return it->second;
  const Values* values = column(identity, on_check_scale);
  const auto in = any_of(names);
  std::optional<double> found;
  if (values != nullptr && in) {
    const Values sorted = sorted_where(*values, *in);
    if (sorted.size() >= kEventCheckCells) found = quantile(sorted, q);
  }
  return quantiles_.emplace(std::move(key), found).first->second;
}

std::optional<MarkerLevel> SampledCells::level(std::string_view marker,
                                               std::span<const std::string_view> reference) const {
  std::string key = cache_key(std::string(marker), reference);
  if (const auto it = levels_.find(key); it != levels_.end()) return it->second;
  const Values* values = scaled(marker);
  const auto in = any_of(reference);
  std::optional<MarkerLevel> found;
  if (values != nullptr && in) {
    if (const auto own = positive_level(*values, *in)) {
      found = own;
    } else if (count_of(*in) < kEventCheckCells) {
      // A population the model hardly calls sets no level of its own: the stain's own split does.
      if (const auto& split = stain_split(marker)) found = MarkerLevel{*split, true};
    }
  }
  return levels_.emplace(std::move(key), found).first->second;
}

std::optional<double> SampledCells::negative_level(std::string_view marker, std::string_view own,
                                                   std::span<const std::string_view> positive) const {
  std::string key = cache_key(fmt::format("{}|{}", marker, own), positive);
  if (const auto it = negative_levels_.find(key); it != negative_levels_.end()) return it->second;
  const Values* values = scaled(marker);
  const Flags* cells = population(own);
  const auto found = values && cells ? competence::negative_level(*values, *cells, any_of(positive)) : std::nullopt;
  return negative_levels_.emplace(std::move(key), found).first->second;
}

const std::optional<double>& SampledCells::stain_split(std::string_view marker) const {
  if (const auto it = splits_.find(marker); it != splits_.end()) return it->second;
  const Values* values = scaled(marker);
  return splits_.emplace(std::string(marker), values ? valley_level(*values) : std::nullopt).first->second;
}

// The smoothed histogram of the values between the 0.5th and 99.5th percentiles (zero beyond its ends).
struct Density {
  double low = 0, width = 0;
  std::vector<double> heights;
  // The sum of the smoothing kernel's squared weights: a height h counted from cells varies by
  // about sqrt(h * kernel_square) from one draw of them to the next.
  double kernel_square = 0;
  double centre(std::size_t i) const { return low + (static_cast<double>(i) + 0.5) * width; }
  // The first bin whose centre is not below v, kept within the bins.
  std::size_t bin_of(double v) const {
    std::size_t i = 0;
    while (i < heights.size() && centre(i) < v) ++i;
    return std::min(i, heights.size() - 1);
  }
};

// The smoothed histogram of the values between `low` and `high`.
std::optional<Density> smoothed_density(const Values& sorted, double low, double high) {
  if (!(high > low)) return std::nullopt;
  const std::size_t bins = kViabilityBins;
  Density d{low, (high - low) / static_cast<double>(bins), std::vector<double>(bins, 0.0)};
  std::vector<double> counts(bins, 0.0);
  for (const double v : sorted) {
    if (v < low || v > high) continue;
    const auto i = std::min(static_cast<std::size_t>((v - low) / d.width), bins - 1);
    counts[i] += 1;
  }
  const int reach = static_cast<int>(4 * kViabilityBandwidth);
  std::vector<double> kernel;
  double total = 0;
  for (int j = -reach; j <= reach; ++j) {
    kernel.push_back(std::exp(-0.5 * (j / kViabilityBandwidth) * (j / kViabilityBandwidth)));
    total += kernel.back();
  }
  for (double& w : kernel) {
    w /= total;
    d.kernel_square += w * w;
  }
  for (std::size_t i = 0; i < bins; ++i) {
    double sum = 0;
    for (int j = -reach; j <= reach; ++j) {
      const auto at = static_cast<std::ptrdiff_t>(i) + j;
      if (at >= 0 && at < static_cast<std::ptrdiff_t>(bins)) sum += counts[at] * kernel[j + reach];
    }
    d.heights[i] = sum;
  }
  return d;
}

std::optional<Density> smoothed_density(const Values& sorted) {
  return smoothed_density(sorted, quantile(sorted, 0.005), quantile(sorted, 0.995));
}

// The peaks of a smoothed histogram and, where the two brightest are split, the deepest point
// between them, where it falls below kValleyDip of the lower of their heights. A peak is a local
// highest point at least kValleyPeak of the highest one from which the histogram falls below
// kPeakDip of its height, and by more than kPeakNoise times the counting noise of that height, on
// the way to every higher point: the ripples of a few cells are none.
struct Peaks {
  std::size_t count = 0;
  std::optional<double> valley;
};

Peaks peaks_of(const Density& density) {
  const std::vector<double>& h = density.heights;
  const double highest = *std::max_element(h.begin(), h.end());
  const auto stands_out = [&](std::size_t i) {
    // The lowest point on the way to the first higher point on each side (none: the end counts).
    double left = h[i], right = h[i];
    bool higher_left = false, higher_right = false;
    for (std::size_t j = i; j-- > 0;) {
      if (h[j] > h[i]) {
        higher_left = true;
        break;
      }
      left = std::min(left, h[j]);
    }
    for (std::size_t j = i + 1; j < h.size(); ++j) {
      if (h[j] > h[i]) {
        higher_right = true;
        break;
      }
      right = std::min(right, h[j]);
    }
    const double limit = std::min(kPeakDip * h[i], h[i] - kPeakNoise * std::sqrt(h[i] * density.kernel_square));
    return (!higher_left || left < limit) && (!higher_right || right < limit);
  };
  std::vector<std::size_t> peaks;
  for (std::size_t i = 0; i < h.size(); ++i) {
    const bool rises = i == 0 || h[i] > h[i - 1], holds = i + 1 == h.size() || h[i] >= h[i + 1];
    if (rises && holds && h[i] >= kValleyPeak * highest && stands_out(i)) peaks.push_back(i);
  }
  Peaks out{peaks.size(), std::nullopt};
  if (peaks.size() < 2) return out;
  const std::size_t a = peaks[peaks.size() - 2], b = peaks.back();
  const std::size_t lowest = static_cast<std::size_t>(std::min_element(h.begin() + a, h.begin() + b + 1) - h.begin());
  if (h[lowest] < kValleyDip * std::min(h[a], h[b])) out.valley = density.centre(lowest);
  return out;
}

// The level between the two brightest peaks of the smoothed histogram of the values (of the cells
// `in`, where given), where the values split so; none elsewhere.
std::optional<double> valley_level(const Values& values, const std::optional<Flags>& in) {
  const auto density = smoothed_density(sorted_where(values, in ? *in : Flags(values.size(), 1)));
  if (!density) return std::nullopt;
  return peaks_of(*density).valley;
}

// The split of the living lymphocytes from the dead on the viability dye: the lowest point of the
// smoothed density between the two, over the lower of its heights at their ends, and where it lies.
struct DyeSplit {
  double dip = 1;
  double valley = 0;
};

// Where the cells called dead form a peak of their own on the dye: the split between it and the
// living cells' peak. Each peak is the highest point within its cells' middle half; the dead
// cells' is their own where the density falls below kPeakDip of the lower of the two heights, and
// by more than kPeakNoise times its counting noise, on the way to the living cells'. The density
// is read over a range that holds the dead cells whole: a few dead cells may lie above the
// lymphocytes' 99.5th percentile, where the density the split is first read on ends.
std::optional<DyeSplit> dead_cells_peak(const Values& lymphocytes, const Values& living, const Values& dead) {
  const double low = std::min(quantile(lymphocytes, 0.005), quantile(dead, 0.005));
  const double high = std::max(quantile(lymphocytes, 0.995), quantile(dead, 0.995));
  const auto density = smoothed_density(lymphocytes, low, high);
  if (!density) return std::nullopt;
  const std::vector<double>& h = density->heights;
  const auto peak_of = [&](const Values& group) {
    std::size_t top = density->bin_of(quantile(group, 0.25));
    for (std::size_t i = top; i <= density->bin_of(quantile(group, 0.75)); ++i) {
      if (h[i] > h[top]) top = i;
    }
    return top;
  };
  const std::size_t alive = peak_of(living), dying = peak_of(dead);
  const auto from = h.begin() + static_cast<std::ptrdiff_t>(std::min(alive, dying));
  const auto to = h.begin() + static_cast<std::ptrdiff_t>(std::max(alive, dying)) + 1;
  const auto lowest = std::min_element(from, to);
  const double lower = std::min(h[alive], h[dying]);
  const double noise = kPeakNoise * std::sqrt(h[dying] * density->kernel_square);
  if (!(*lowest < kPeakDip * lower) || !(h[dying] - *lowest > noise)) return std::nullopt;
  return DyeSplit{*lowest / lower, density->centre(static_cast<std::size_t>(lowest - h.begin()))};
}

// The split between the living cells' median and the dead cells' upper quartile; none where the
// two lie in one bin or neighbouring ones.
std::optional<DyeSplit> dip_to_dead_cells(const Density& density, const Values& living, const Values& dead) {
  const std::size_t a = density.bin_of(quantile(living, 0.5));
  const std::size_t b = density.bin_of(quantile(dead, kViabilityDeadQuantile));
  const std::size_t from = std::min(a, b), to = std::max(a, b);
  if (to - from < 2) return std::nullopt;
  std::size_t lowest = from;
  for (std::size_t i = from; i <= to; ++i) {
    if (density.heights[i] < density.heights[lowest]) lowest = i;
  }
  const double reference = std::min(density.heights[from], density.heights[to]);
  if (!(reference > 0)) return std::nullopt;
  return DyeSplit{density.heights[lowest] / reference, density.centre(lowest)};
}

ViabilitySplit viability_split(const SampledCells& cells) {
  ViabilitySplit out;
  const Flags* lymphocytes = cells.population(kLymphocytes);
  const Flags* live = cells.population(kLive);
  const PanelChannel* channel = cells.channel("VIABILITY");
  out.read = channel != nullptr;
  if (lymphocytes == nullptr || live == nullptr || channel == nullptr) return out;
  const Values& v = *cells.scaled("VIABILITY");
  Flags called_live(cells.count()), called_dead(cells.count());
  for (std::size_t k = 0; k < cells.count(); ++k) {
    called_live[k] = (*lymphocytes)[k] & (*live)[k];
    called_dead[k] = (*lymphocytes)[k] & !(*live)[k];
  }
  out.called = true;
  out.channel = channel->name;
  out.dead_cells = count_of(called_dead);
  out.dead_share = cells.share(out.dead_cells);
  const Values living = sorted_where(v, called_live), dead = sorted_where(v, called_dead);
  if (living.size() < kEventCheckCells || dead.size() < kEventCheckCells) return out;
  out.measured = true;
  const Values values = sorted_where(v, *lymphocytes);
  const auto density = smoothed_density(values);
  if (!density) return out;  // every value alike: one peak
  const Peaks own = peaks_of(*density);
  out.peaks = own.valley ? DyePeaks::Split : own.count >= 2 ? DyePeaks::Two : DyePeaks::One;
  if (const auto split = dip_to_dead_cells(*density, living, dead)) {
    out.dip = split->dip;
    out.valley = split->valley;
  }
  // Where that finds no split, a few dead cells may still form a peak of their own, too low to
  // count among the lymphocytes' peaks and partly beyond the density's end: the split is read
  // between that peak and the living cells'.
  if (out.dip >= kViabilityDipLimit) {
    if (const auto peak = dead_cells_peak(values, living, dead)) {
      out.dead_peak = true;
      if (out.peaks == DyePeaks::One) out.peaks = DyePeaks::Two;
      if (peak->dip < out.dip) {
        out.dip = peak->dip;
        out.valley = peak->valley;
      }
    }
  }
  return out;
}

// Each cell's FSC-A / FSC-H over the single cells' median ratio: that of the lymphocytes, or of all
// events where the model calls too few lymphocytes (single cells are most of any sample); none
// without the two channels.
std::optional<Values> relative_widths(const SampledCells& cells) {
  const Values* area = cells.units("FSC-A");
  const Values* height = cells.units("FSC-H");
  if (!area || !height) return std::nullopt;
  Values ratio(cells.count());
  for (std::size_t k = 0; k < cells.count(); ++k) ratio[k] = (*area)[k] / std::max((*height)[k], 1.0);
  const Flags* lymphocytes = cells.population(kLymphocytes);
  Values reference = lymphocytes != nullptr ? sorted_where(ratio, *lymphocytes) : Values{};
  if (reference.size() < kEventCheckCells) reference = sorted_where(ratio, Flags(cells.count(), 1));
  const double median = quantile(reference, 0.5);
  if (!(median > 0)) return std::nullopt;
  for (double& r : ratio) r /= median;
  return ratio;
}

struct MarkerRule {
  std::string_view marker;
  // Positive: the populations whose cells set its level. Negative: those of the cells positive on it.
  std::span<const std::string_view> reference;
  bool required;
  bool negative = false;
  // A subset marker: among the cells at the lineage's level on the markers before it, the
  // midpoint between the medians of the reference's cells and of the others sets the level, if
  // lower (the reference may hold only the brighter part of its subset), and the others' own
  // spread above it is taken off the count (subset_level).
  bool subset = false;
  // Positive: populations negative on it. Its level is never below their top quantile: a level
  // within them (of a population that does not stand above them, or a split between two groups of
  // negative cells) sets no stain's positive cells apart.
  std::span<const std::string_view> negatives = {};
  // A subset marker: the population of the other subset, negative on it, whose spread sets the
  // centre the count's mirror is taken about.
  std::span<const std::string_view> counterpart = {};
  // Read only where this population is not answered: its cells, which the rule's population does not
  // hold, are then no holder's, and the marker sets them apart instead.
  std::string_view unless_answered = {};
};

struct Lineage {
  std::vector<MarkerRule> markers;
  // Where set: the population against whose cells its negative markers are set (NK cells).
  std::string_view own_cells = {};
  // Its cells are counted only on the side scatter where monocytes sit, and its first marker's
  // level is read among the cells there (monocyte_band).
  bool monocyte_band = false;
  // A lineage of lymphocytes: its cells are counted at most at the top quantile of the side
  // scatter of its own cells (own_cells, else this population), or of the lymphocytes' where its
  // own are too few.
  std::string_view scatter_of = {};
  // Read only beside the rule's first lineage, where that one's stain sets the sample's cells apart
  // (non-classical monocytes beside the monocytes CD14 shows, CD56-dim NK cells beside the NK cells
  // CD56 shows): where it shows none, the model's cells may be of any kind, and levels set against
  // them tell none apart.
  bool beside_first = false;
};

struct LeftOutRule {
  std::string_view population;
  std::vector<Lineage> lineages;
  std::vector<std::string_view> holders;
  bool holds_dead = false;  // its cells are counted dead or alive
  bool by_dye = false;      // read only where the viability dye splits the dead from the living
  // Its living cells may sit higher and wider on the dye than living lymphocytes (monocytes glow
  // more on their own, B cells by their stains' spillover): where the dye splits the lymphocytes,
  // its dead cells lie as far above its own living cells, in their spreads, as the lymphocytes'
  // valley lies above the living lymphocytes.
  bool own_dye_split = false;
  // Where the dye does not split the lymphocytes: a valley of its own cells on the dye splits their
  // dead from their living. Not so for cells of two kinds that glow apart on the dye (CD56-bright NK
  // cells hardly, the CD56-dim ones by their CD16's spillover).
  bool own_dye_valley = false;
  // Where set, a holder other than the population holds a cell only where the cell is brighter on
  // this marker than the population's own cells: NK-T cells carry CD56, and the T cells an NK-T
  // population takes in at the subset's own level on it are no NK-T cells.
  std::string_view held_on = {};
};

const std::vector<LeftOutRule>& left_out_rules() {
  static constexpr std::array<std::string_view, 1> b{"B-cell"}, monocyte{"Monocyte"}, cd4{"CD4-T"}, cd8{"CD8-T"},
      nk{"NK"};
  static constexpr std::array<std::string_view, 3> not_t{"B-cell", "NK", "Monocyte"};
  static const MarkerRule cd3{"CD3", kTCells, true, false, false, not_t};
  static const Lineage t_lineage{.markers = {cd3}, .scatter_of = kLymphocytes};
  static const Lineage b_lineage{
      .markers = {{"CD19", b, false, false, false, kTCells}, {"CD20", b, false, false, false, kTCells}},
      .scatter_of = "B-cell"};
  // Negative on the B cells' markers, where the panel has them.
  static const MarkerRule no_cd19{"CD19", b, false, true}, no_cd20{"CD20", b, false, true};
  // CD16: set by the NK cells, never below the top of the T and B cells, which carry none.
  static constexpr std::array<std::string_view, 3> not_cd16{"CD4-T", "CD8-T", "B-cell"};
  static const MarkerRule cd16{"CD16", nk, true, false, false, not_cd16};
  // NK cells: CD56-positive, negative on the T, B and monocyte lineages' markers, and on HLA-DR,
  // which B cells, monocytes and dendritic cells carry (set against the B cells: a monocyte call
  // can hold anything).
  static const MarkerRule no_cd3{"CD3", kTCells, true, true}, no_cd14{"CD14", monocyte, false, true};
  static const Lineage nk_lineage{
      .markers = {{"CD56", nk, true}, no_cd3, no_cd19, no_cd20, no_cd14, {"HLA-DR", b, false, true}},
      .own_cells = "NK",
      .scatter_of = "NK"};
  // Or CD16-positive and negative on the same markers: the CD56-dim NK cells, bright on CD16, may
  // sit within the CD56 negatives' spread. Only where HLA-DR tells them from the non-classical
  // monocytes, bright on CD16 as well (the granulocytes sit above the NK cells' side scatter); and
  // beside the CD56 lineage, where that stain sets the sample's cells apart.
  static const Lineage nk_cd16_lineage{.markers = {cd16, no_cd3, no_cd19, no_cd20, no_cd14, {"HLA-DR", b, true, true}},
                                       .own_cells = "NK",
                                       .scatter_of = "NK",
                                       .beside_first = true};
  // Non-classical monocytes carry little CD14 but much CD16. So do NK cells, which carry CD56 as
  // well (a panel without it does not tell the two apart, and CD16 is not read); granulocytes,
  // bright on CD16 too, sit above the monocytes' band.
  static const Lineage cd16_monocytes{
      .markers = {cd16, {"CD56", nk, true, true}, {"CD3", kTCells, false, true}, no_cd19, no_cd20},
      .own_cells = "Monocyte",
      .monocyte_band = true,
      .beside_first = true};
  // The T subsets' cells are negative on CD56: the NK-T cells, CD56-positive, are the NK-T
  // population's, and where that is not answered they are set apart on CD56 (against the NK cells,
  // or above the subset's own cells).
  static const MarkerRule no_nk_t_cd56{
      .marker = "CD56", .reference = nk, .required = false, .negative = true, .unless_answered = "NK-T"};
  // A T subset: positive on CD3 and on its own marker (set against the other subset's cells), held
  // by the NK-T population too where that is brighter on CD56 than the subset's own cells.
  const auto t_subset = [](std::string_view population, std::string_view marker, std::span<const std::string_view> own,
                           std::span<const std::string_view> other) {
    return LeftOutRule{.population = population,
                       .lineages = {{.markers = {cd3, {marker, own, true, false, true, {}, other}, no_nk_t_cd56},
                                     .own_cells = population,
                                     .scatter_of = kLymphocytes}},
                       .holders = {population, "NK-T"},
                       .held_on = "CD56"};
  };
  static const std::vector<LeftOutRule> rules = {
      {"Lymphocytes", {t_lineage, b_lineage, nk_lineage}, {kLymphocytes}, true},
      // The living lymphocytes: the dye is what defines them, so they are read only where it splits.
      {"Live", {t_lineage, b_lineage, nk_lineage}, {kLive}, false, true},
      // B cells glow on the dye too where their bright CD20 spills into it.
      {.population = "B-cell",
       .lineages = {b_lineage},
       .holders = {"B-cell"},
       .own_dye_split = true,
       .own_dye_valley = true},
      {.population = "Monocyte",
       .lineages = {{.markers = {{"CD14", monocyte, true, false, false, kLymphocyteCells}}, .monocyte_band = true},
                    cd16_monocytes},
       .holders = {"Monocyte"},
       .own_dye_split = true,
       .own_dye_valley = true},
      t_subset("CD4-T", "CD4", cd4, cd8),
      t_subset("CD8-T", "CD8", cd8, cd4),
      // NK cells bright on CD16 glow on the dye where it spills into it.
      {.population = "NK", .lineages = {nk_lineage, nk_cd16_lineage}, .holders = {"NK"}, .own_dye_split = true},
  };
  return rules;
}

// The level of a subset's marker among the cells `among` (the lineage's cells), and the mirror of
// that level about the centre of the others' spread.
struct SubsetLevel {
  double level = 0;
  std::optional<double> mirror;  // none with too few cells to set the others' spread
};

// The level is at most `level` and the midpoint between the medians of those in `reference` and of
// the others, but at least the deepest point between the marker's two brightest peaks where it
// lies below the midpoint (where the marker splits the others from the subset). The others are
// negative on the marker, and a compensated negative spreads evenly about its centre in channel
// units, however wide spillover makes it: as many of them lie above the level as below its
// mirror, which is what the count takes off. The centre is the median of the other subset's cells
// among them (`counterpart`), which hold none of the cells left out; where it has too few, it is
// read off the lower side of the others (their 1st percentile and lower quartile, kNegativeLowSide
// and kNormalQuartile of a normal), which the cells left out, brighter, hardly move. `level`
// alone with too few of either.
SubsetLevel subset_level(const Values& values, const Flags& among, const Flags& reference, double level,
                         const std::optional<Flags>& counterpart) {
  Flags in(among.size()), out(among.size());
  for (std::size_t k = 0; k < among.size(); ++k) {
    in[k] = among[k] & reference[k];
    out[k] = among[k] & !reference[k];
  }
  const Values mine = sorted_where(values, in), theirs = sorted_where(values, out);
  if (mine.size() < kEventCheckCells || theirs.size() < kEventCheckCells) return {level, std::nullopt};
  const double midpoint = (quantile(mine, 0.5) + quantile(theirs, 0.5)) / 2;
  level = std::min(level, midpoint);
  // A valley below the midpoint splits the others from the subset.
  if (const auto valley = valley_level(values, among); valley && *valley <= midpoint) level = std::max(level, *valley);
  Values negatives;
  if (counterpart) {
    for (std::size_t k = 0; k < among.size(); ++k) out[k] = out[k] & (*counterpart)[k];
    negatives = sorted_where(values, out);
  }
  double centre = 0;
  if (negatives.size() >= kEventCheckCells) {
    centre = kEventCofactor * std::sinh(quantile(negatives, 0.5));
  } else {
    const double low = kEventCofactor * std::sinh(quantile(theirs, 1 - kNegativeLowSide));
    const double quartile = kEventCofactor * std::sinh(quantile(theirs, 0.25));
    centre = quartile + kNormalQuartile * (quartile - low) / (kNormalLowSide - kNormalQuartile);
  }
  return {level, std::asinh((2 * centre - kEventCofactor * std::sinh(level)) / kEventCofactor)};
}

std::optional<ScatterBand> scatter_band(const SampledCells& cells, const Flags& bright) {
  const Values* side = cells.units("SSC-A");
  if (side == nullptr) return std::nullopt;
  const Values scatter = sorted_where(*side, bright);
  if (scatter.size() < kEventCheckCells) return std::nullopt;
  ScatterBand out;
  out.low = out.bottom = quantile(scatter, 1 - kScatterQuantile);
  out.high = out.top = quantile(scatter, kScatterQuantile);
  const auto reach = cells.quantile_of("SSC-A", false, kLymphocyteCells, kScatterQuantile);
  const auto granulocytes = cells.granulocyte_scatter();
  if (reach && granulocytes) {
    // Lymphocytes reaching past the bright monocytes' median hold cells from where monocytes sit
    // (granulocytes the model took in): their top does not mark where lymphocytes end.
    if (*reach < quantile(scatter, 0.5)) out.bottom = std::max(out.bottom, *reach);
    out.granulocyte_bound = *granulocytes < out.high;
    out.top = std::min(out.top, *granulocytes);
  }
  return out;
}

// The quarter of the cells `in` brightest on the marker; none with too few of them.
std::optional<Flags> brightest_quarter(const Values& marker, const Flags& in) {
  const Values on_marker = sorted_where(marker, in);
  if (on_marker.size() < kEventCheckCells) return std::nullopt;
  const double bright = quantile(on_marker, kBrightQuarter);
  Flags out(in.size());
  for (std::size_t k = 0; k < in.size(); ++k) out[k] = in[k] && marker[k] >= bright;
  return out;
}

// The cells on the side scatter where monocytes sit (scatter_band) by the quarter of the model's
// monocytes brightest on CD14 (`marker`) or, where too few cells are in it, by the cells above the
// marker's valley; none where neither sets a band.
std::optional<Flags> monocyte_band(const SampledCells& cells, std::string_view marker) {
  std::optional<ScatterBand> band = cells.monocytes_scatter();
  if (!band) {
    const auto& valley = cells.stain_split(marker);
    if (!valley) return std::nullopt;
    const Values& values = *cells.scaled(marker);
    Flags bright(cells.count());
    for (std::size_t k = 0; k < cells.count(); ++k) bright[k] = values[k] > *valley;
    band = scatter_band(cells, bright);
  }
  if (!band) return std::nullopt;
  const Values& side = *cells.units("SSC-A");
  Flags out(cells.count());
  for (std::size_t k = 0; k < cells.count(); ++k) out[k] = side[k] >= band->bottom && side[k] <= band->top;
  return out;
}

const std::optional<ScatterBand>& SampledCells::monocytes_scatter() const {
  if (!monocytes_scatter_) {
    monocytes_scatter_.emplace();
    const Flags* monocytes = population("Monocyte");
    const Values* cd14 = scaled("CD14");
    const auto bright = monocytes && cd14 ? brightest_quarter(*cd14, *monocytes) : std::nullopt;
    if (bright) *monocytes_scatter_ = scatter_band(*this, *bright);
  }
  return *monocytes_scatter_;
}

// The cells of a lineage: 1 for those at its level on every marker the panel has (and, for a
// lineage with cells of its own, on their side scatter); on a subset marker, also those at its
// level on every other marker that lie below the mirror of the subset's level, as many as the
// negative spread puts above it.
struct LineageCells {
  Flags at_level;
  std::optional<Flags> mirrored;
};

// None when the lineage lacks a required marker or population, reads no positive one, or a level
// cannot be set.
std::optional<LineageCells> lineage_cells(const SampledCells& cells, const Lineage& lineage, LineageMarkers& markers) {
  Flags at_level(cells.count(), 1);
  std::optional<Flags> mirrored;
  LineageMarkers read;
  const Flags* own = lineage.own_cells.empty() ? nullptr : cells.population(lineage.own_cells);
  if (!lineage.own_cells.empty() && own == nullptr) return std::nullopt;
  for (const MarkerRule& m : lineage.markers) {
    if (!m.unless_answered.empty() && cells.population(m.unless_answered) != nullptr) continue;
    const Values* values = cells.scaled(m.marker);
    if (values == nullptr) {
      if (m.required) return std::nullopt;
      continue;
    }
    std::optional<double> level;
    // A population the model hardly calls, whose level is the stain's own split (SampledCells::level).
    bool split_level = false;
    if (lineage.monocyte_band && read.positive.empty() && !m.negative) {
      // Where monocytes sit: the stain's valley among the cells there, else the level the
      // reference's cells set.
      const auto band = monocyte_band(cells, m.marker);
      if (!band) return std::nullopt;
      at_level = *band;
      level = valley_level(*values, at_level);
      if (!level) {
        if (const auto l = cells.level(m.marker, m.reference)) level = l->value;
        // Nor anywhere in the sample: the stain sets no cells apart as positive, and the cells
        // counted only sit with the reference's cells on it.
        if (!cells.stain_split(m.marker)) read.unsplit = m.marker;
      }
    } else if (!m.negative) {
      const auto l = cells.level(m.marker, m.reference);
      if (l) {
        level = l->value;
        split_level = l->split;
        // Read against no population negative on it: where the reference's cells stand no higher
        // than the rest, on a stain that splits none of them, no cell is shown to be positive.
        if (m.negatives.empty() && !m.subset && !l->apart && !cells.stain_split(m.marker)) read.unsplit = m.marker;
      }
    } else if (own != nullptr) {
      level = cells.negative_level(m.marker, lineage.own_cells, m.reference);
    }
    if (const auto reach = cells.quantile_of(m.marker, true, m.negatives, kOwnTopQuantile); level && reach) {
      // A split below the top of the cells negative on the marker lies between two groups of them,
      // and sets no positive cells apart: their tail above it is none.
      if (split_level && *level < *reach) {
        level.reset();
      } else {
        level = std::max(*level, *reach);
      }
    }
    if (level && m.subset) {
      const SubsetLevel subset = subset_level(*values, at_level, *cells.any_of(m.reference), *level,
                                              cells.any_of(m.counterpart));
      if (subset.level < *level) read.dimmer = m.marker;
      level = subset.level;
      if (subset.mirror) {
        mirrored = at_level;
        for (std::size_t k = 0; k < cells.count(); ++k)
          (*mirrored)[k] = (*mirrored)[k] && (*values)[k] < *subset.mirror;
      }
    }
    if (!level) {
      if (m.required) return std::nullopt;
      continue;
    }
    for (std::size_t k = 0; k < cells.count(); ++k) {
      const bool at = m.negative ? (*values)[k] <= *level : (*values)[k] > *level;
      at_level[k] = at_level[k] && at;
      if (mirrored && !m.subset) (*mirrored)[k] = (*mirrored)[k] && at;
    }
    (m.negative ? read.negative : read.positive).emplace_back(m.marker);
  }
  if (read.positive.empty()) return std::nullopt;
  const Values* side = cells.units("SSC-A");
  const auto top_of = [&](std::string_view name) {
    return cells.quantile_of("SSC-A", false, std::span(&name, 1), kOwnTopQuantile);
  };
  auto top = lineage.scatter_of.empty() ? std::nullopt : top_of(lineage.scatter_of);
  if (!lineage.scatter_of.empty() && !top) top = top_of(kLymphocytes);
  // Up to where the monocytes begin: the model's own cells end where it drew their scatter gate,
  // and the lymphocytes that gate leaves out sit above it.
  if (const auto& monocytes = cells.monocytes_scatter(); top && monocytes) top = std::max(*top, monocytes->low);
  // Never where granulocytes sit, however high the model's own cells reach (a gate that took some in).
  if (const auto granulocytes = cells.granulocyte_scatter(); top && granulocytes) top = std::min(*top, *granulocytes);
  if (top && side != nullptr) {
    for (std::size_t k = 0; k < cells.count(); ++k) {
      at_level[k] = at_level[k] && (*side)[k] <= *top;
      if (mirrored) (*mirrored)[k] = (*mirrored)[k] && (*side)[k] <= *top;
    }
  }
  markers = std::move(read);
  return LineageCells{std::move(at_level), std::move(mirrored)};
}

// The centre and spread of a normal read off the upper half of sorted values (their upper quartile
// and 90th percentile, which lie 0.6745 and 1.2816 spreads above its centre): cells smaller than
// the rest (dead cells, debris) do not move them.
struct UpperHalf {
  double centre = 0, spread = 0;
};
UpperHalf upper_half(const Values& sorted) {
  const double upper = quantile(sorted, 0.75), top = quantile(sorted, 0.9);
  const double sigma = (top - upper) / (1.2816 - 0.6745);
  return {upper - 0.6745 * sigma, sigma};
}

// 1 for the cells no smaller on forward scatter than the living cells of `own`: ln FSC-A at least
// the centre of its upper half's spread less `spreads` spreads; every cell without FSC-A.
Flags not_smaller(const SampledCells& cells, const Flags& own, double spreads = kSmallerSpread) {
  const Values* logs = cells.log_area();
  if (logs == nullptr) return Flags(cells.count(), 1);
  const Values mine = sorted_where(*logs, own);
  Flags out(cells.count(), 1);
  if (mine.size() < kEventCheckCells) return out;
  const UpperHalf living = upper_half(mine);
  const double lowest = living.centre - spreads * living.spread;
  for (std::size_t k = 0; k < cells.count(); ++k) out[k] = (*logs)[k] >= lowest;
  return out;
}

// The level on the viability dye above which a cell of the lineage `counted` is dead: as many of
// their own spreads (of the lower half) above the median of their living cells (those no smaller
// than the living cells of `own`) as the lymphocytes' valley lies above the living lymphocytes',
// and not above the valley between them and their dead where they split on the dye themselves;
// none where that is not above the lymphocytes' valley, or too few cells set it.
std::optional<double> own_dead_level(const SampledCells& cells, const Flags& counted, const Flags& own,
                                     const ViabilitySplit& viability) {
  const Values& dye = *cells.scaled("VIABILITY");
  const Flags* lymphocytes = cells.population(kLymphocytes);
  const Flags* live = cells.population(kLive);
  const Flags larger = not_smaller(cells, own);
  Flags living_lymphocytes(cells.count()), living(cells.count());
  for (std::size_t k = 0; k < cells.count(); ++k) {
    living_lymphocytes[k] = (*lymphocytes)[k] & (*live)[k];
    living[k] = counted[k] & larger[k];
  }
  const Values reference = sorted_where(dye, living_lymphocytes), mine = sorted_where(dye, living);
  if (reference.size() < kEventCheckCells || mine.size() < kEventCheckCells) return std::nullopt;
  // The spread of the lower half (the median less the lower quartile, over 0.6745 for a normal):
  // dead cells, above, do not widen it.
  const auto lower_spread = [](const Values& v) { return (quantile(v, 0.5) - quantile(v, 0.25)) / 0.6745; };
  const double reference_spread = lower_spread(reference), my_spread = lower_spread(mine);
  if (!(reference_spread > 0) || !(my_spread > 0)) return std::nullopt;
  const double spreads = (viability.valley - quantile(reference, 0.5)) / reference_spread;
  double level = quantile(mine, 0.5) + spreads * my_spread;
  // Where the lineage's own cells split on the dye, their dead lie above that valley. A valley
  // below the lymphocytes' parts living cells that glow apart (CD16-bright NK cells from the
  // CD56-bright ones): dead cells glow at least as much as dead lymphocytes.
  if (const auto valley = valley_level(dye, counted); valley && *valley > viability.valley && *valley < level) {
    level = *valley;
  }
  if (!(level > viability.valley)) return std::nullopt;
  return level;
}

// How the dead cells are set apart where the lymphocytes' viability split is as measured.
DeadCells dead_cells_by(const ViabilitySplit& v) {
  if (v.splits()) return DeadCells::ByDye;
  if (!v.read) return DeadCells::ByScatterNoDye;
  if (!v.called) return DeadCells::ByScatterNoCall;
  if (!v.measured) return DeadCells::ByScatterTooFew;
  switch (v.peaks) {
    case DyePeaks::Split: return DeadCells::ByScatterElsewhere;
    case DyePeaks::Two: return DeadCells::ByScatterNoSplit;
    case DyePeaks::One: break;
  }
  return DeadCells::ByScatterNoDead;
}

// The cells at the level of a rule's lineages, whatever their scatter, dye or population: 1 in
// `counted` for those at one lineage's level, in `mirrored` for those a subset's negative spread
// puts there.
struct RuleCells {
  Flags counted, mirrored;
  // The cells of the first lineage read, on which the lineage's own split on the dye is read: cells
  // of two kinds (non-classical monocytes beside classical ones) may glow apart on the dye, and a
  // valley between them splits no dead cells from living ones.
  Flags first;
  std::vector<LineageMarkers> lineages;
};

// None where no lineage of the rule is read.
std::optional<RuleCells> rule_cells(const SampledCells& cells, const LeftOutRule& rule) {
  RuleCells out{Flags(cells.count(), 0), Flags(cells.count(), 0), {}, {}};
  for (const auto& lineage : rule.lineages) {
    if (lineage.beside_first && (out.lineages.empty() || !out.lineages.front().unsplit.empty())) continue;
    LineageMarkers markers;
    const auto of_lineage = lineage_cells(cells, lineage, markers);
    if (!of_lineage) continue;
    if (out.lineages.empty()) out.first = of_lineage->at_level;
    for (std::size_t k = 0; k < cells.count(); ++k) {
      out.counted[k] = out.counted[k] | of_lineage->at_level[k];
      if (of_lineage->mirrored) out.mirrored[k] = out.mirrored[k] | (*of_lineage->mirrored)[k];
    }
    out.lineages.push_back(std::move(markers));
  }
  if (out.lineages.empty()) return std::nullopt;
  return out;
}

// Whether the rule is read at all: its population answered, and the dye splitting where it must.
bool rule_read(const SampledCells& cells, const LeftOutRule& rule, const ViabilitySplit& viability) {
  return cells.population(rule.population) != nullptr && (!rule.by_dye || viability.splits());
}

// Of a rule read, its lineages' cells `at_level`. `living` holds the cells the viability dye calls
// living where it splits them, else every cell.
LeftOutCells left_out(const SampledCells& cells, const LeftOutRule& rule, const RuleCells& at_level,
                      const Flags& single, const Flags& living, const ViabilitySplit& viability) {
  const Flags* own = cells.population(rule.population);
  LeftOutCells out;
  out.lineages = at_level.lineages;
  const Flags& counted = at_level.counted;
  const Flags& mirrored = at_level.mirrored;
  const Flags& first = at_level.first;
  out.dead = rule.holds_dead ? DeadCells::Counted : dead_cells_by(viability);
  if (out.dead == DeadCells::ByScatterTooFew) out.dead_called = viability.dead_cells;
  Flags alive = out.dead == DeadCells::Counted ? Flags(cells.count(), 1)
                : out.dead == DeadCells::ByDye ? living
                                               : not_smaller(cells, *own);
  Flags holders = *cells.any_of(rule.holders);
  // The cells another holder takes in that sit with the population's own on `held_on`.
  Flags taken(cells.count(), 0);
  const Values* held_on = rule.held_on.empty() ? nullptr : cells.scaled(rule.held_on);
  const std::string_view own_name = rule.population;
  if (const auto top = held_on ? cells.quantile_of(rule.held_on, true, std::span(&own_name, 1), kOwnTopQuantile)
                               : std::nullopt) {
    for (std::size_t k = 0; k < cells.count(); ++k) {
      taken[k] = holders[k] && !(*own)[k] && (*held_on)[k] <= *top;
      holders[k] = holders[k] && !taken[k];
    }
  }
  if (rule.own_dye_split && out.dead == DeadCells::ByDye) {
    if (const auto level = own_dead_level(cells, first, *own, viability)) {
      const Values& dye = *cells.scaled("VIABILITY");
      for (std::size_t k = 0; k < cells.count(); ++k) alive[k] = dye[k] <= *level;
    }
  } else if (rule.own_dye_valley && out.dead != DeadCells::Counted && viability.read) {
    // Without the lymphocytes' split to go by: the lineage's own, where its cells split on the dye,
    // or else where those it leaves out do (dead cells too few among all of them to peak).
    const Values& dye = *cells.scaled("VIABILITY");
    auto valley = valley_level(dye, first);
    if (!valley) {
      Flags outside(cells.count());
      for (std::size_t k = 0; k < cells.count(); ++k) outside[k] = first[k] && !holders[k];
      valley = valley_level(dye, outside);
    }
    if (valley) {
      out.dead = DeadCells::ByOwnDye;
      for (std::size_t k = 0; k < cells.count(); ++k) alive[k] = dye[k] <= *valley;
    }
  }
  // Debris, far smaller than any cell, is no cell left out, whatever its stains read.
  const Flags cell_sized = not_smaller(cells, *own, kDebrisSpread);
  // The negative spread's own share above a subset's level, mirrored below it, is no cell left out.
  std::size_t missed = 0, spilled = 0, taken_in = 0;
  Flags found(cells.count(), 0);
  for (std::size_t k = 0; k < cells.count(); ++k) {
    const bool candidate = single[k] && alive[k] && cell_sized[k] && !holders[k];
    found[k] = counted[k] && candidate;
    missed += found[k];
    taken_in += found[k] && taken[k];
    spilled += mirrored[k] && candidate;
  }
  missed -= std::min(missed, spilled);
  // Nor are events that spread on forward scatter as debris does and no cells of one kind do
  // (where the population is itself debris, or too small to size the cells it misses): above and
  // about their middle alike, as doublets among cells widen only the first and dead cells only
  // the second.
  if (const Values* logs = cells.log_area(); logs != nullptr) {
    const Values sizes = sorted_where(*logs, found);
    if (sizes.size() >= kEventCheckCells && upper_half(sizes).spread > kCellSizeSpread &&
        spread(sizes) > kCellSizeSpread) {
      out.debris = true;
      missed = 0;
    }
  }
  out.population = rule.population;
  for (const std::string_view h : rule.holders) {
    if (cells.population(h) != nullptr) out.holders.emplace_back(h);
  }
  out.share = cells.share(missed);
  if (missed > 0 && taken_in > 0) {
    out.taken_on = rule.held_on;
    out.taken_share = cells.share(std::min(taken_in, missed));
  }
  return out;
}

// `monocyte_levels`: the cells at the level of a monocyte lineage (non-classical monocytes, dim on
// CD14, bright on CD16), which are no cells taken in.
TakenIn monocytes_taken_in(const SampledCells& cells, const std::optional<Flags>& monocyte_levels) {
  TakenIn out;
  const Flags* monocytes = cells.population("Monocyte");
  const Values* side = cells.units("SSC-A");
  const auto& band = cells.monocytes_scatter();
  if (monocytes == nullptr || side == nullptr || !band) return out;
  const Values* cd14 = cells.scaled("CD14");
  auto negative = cells.quantile_of("CD14", true, kLymphocyteCells, kOwnTopQuantile);
  // Lymphocytes that glow on CD14 (leukaemic B cells, a stain spilling into it) reach up among the
  // monocytes: where the stain splits the sample's cells below their top, no cell above that
  // valley is dim on it.
  if (const auto& split = cells.stain_split("CD14"); negative && split && *split < *negative) negative = *split;
  std::size_t above = 0, below = 0, dim = 0;
  for (std::size_t k = 0; k < cells.count(); ++k) {
    if (!(*monocytes)[k]) continue;
    if ((*side)[k] > band->top) {
      ++above;
    } else if ((*side)[k] < band->low) {
      ++below;
    } else if (negative && (*cd14)[k] <= *negative && !(monocyte_levels && (*monocyte_levels)[k])) {
      ++dim;
    }
  }
  out.measured = true;
  out.granulocyte_bound = band->granulocyte_bound;
  out.share = cells.share(above);
  out.below_share = cells.share(below);
  out.dim_measured = negative.has_value();
  out.dim_share = cells.share(dim);
  return out;
}

std::optional<SubsetSeparation> subset_separation(const SampledCells& cells, std::string_view population,
                                                  std::string_view marker) {
  const Flags* subset = cells.population(population);
  auto others = cells.any_of(kTCells);
  const Values* values = cells.scaled(marker);
  if (subset == nullptr || !others || values == nullptr) return std::nullopt;
  for (std::size_t k = 0; k < cells.count(); ++k) (*others)[k] = (*others)[k] && !(*subset)[k];
  const Values inside = sorted_where(*values, *subset), outside = sorted_where(*values, *others);
  if (inside.size() < kEventCheckCells || outside.size() < kEventCheckCells) return std::nullopt;
  const double difference = quantile(inside, 0.5) - quantile(outside, 0.5);
  const double spreads = spread(inside) + spread(outside);
  SubsetSeparation out{std::string(population), std::string(marker), 0};
  out.separation = spreads > 0 ? difference / spreads : (difference > 0 ? std::numeric_limits<double>::infinity() : 0);
  return out;
}

// The share of all events that are doublets (relative width above kSingletRatio) in each
// population the prediction answered, with the populations it lies within.
std::vector<DoubletsTakenIn> doublets_taken_in(const SampledCells& cells, const std::optional<Values>& widths) {
  std::vector<DoubletsTakenIn> out;
  if (!widths) return out;
  for (const std::string& name : cells.answered()) {
    const Flags& p = *cells.population(name);
    std::size_t doublets = 0;
    for (std::size_t k = 0; k < cells.count(); ++k) doublets += p[k] && (*widths)[k] > kSingletRatio;
    DoubletsTakenIn d{name, cells.share(doublets), {}};
    const std::size_t size = count_of(p);
    for (const std::string& other : cells.answered()) {
      if (other == name || size == 0) continue;
      const Flags& q = *cells.population(other);
      std::size_t outside = 0;
      for (std::size_t k = 0; k < cells.count(); ++k) outside += p[k] && !q[k];
      if (static_cast<double>(outside) <= kWithinShare * static_cast<double>(size)) d.within.push_back(other);
    }
    out.push_back(std::move(d));
  }
  return out;
}

// The share of the model's lymphocytes (and of its living ones) that lie in its T, B and NK populations.
LymphocyteLineages lymphocyte_lineages(const SampledCells& cells, const ViabilitySplit& viability) {
  static constexpr std::array<std::string_view, 5> kLineages = {"CD4-T", "CD8-T", "NK-T", "B-cell", "NK"};
  LymphocyteLineages out;
  const Flags* lymphocytes = cells.population(kLymphocytes);
  const auto lineages = cells.any_of(kLineages);
  // Where the dye does not bear out the model's dead call, the cells it calls dead may be living
  // lymphocytes, out of its lineages only because they are out of Live.
  if (lymphocytes == nullptr || !lineages || cells.population("CD4-T") == nullptr ||
      cells.population("CD8-T") == nullptr || viability.fires()) {
    return out;
  }
  for (const std::string_view name : kLineages) {
    if (cells.population(name) != nullptr) out.lineages.emplace_back(name);
  }
  const Flags* live = cells.population(kLive);
  std::size_t all = 0, in = 0, living = 0, living_in = 0;
  for (std::size_t k = 0; k < cells.count(); ++k) {
    if (!(*lymphocytes)[k]) continue;
    ++all;
    in += (*lineages)[k];
    if (live != nullptr && (*live)[k]) {
      ++living;
      living_in += (*lineages)[k];
    }
  }
  if (all < kEventCheckCells) return out;
  if (live != nullptr) {
    // Live answered with too few lymphocytes in it: its living lymphocytes are not measured.
    if (living < kEventCheckCells) return out;
    out.live_read = true;
    out.live_share = static_cast<double>(living_in) / static_cast<double>(living);
  }
  out.measured = true;
  out.share = static_cast<double>(in) / static_cast<double>(all);
  out.none_share = cells.share(all - in);
  return out;
}

// Where the cells called NK-T sit on CD3, between the B cells' median and the other T cells'.
NkTOnCd3 nk_t_on_cd3(const SampledCells& cells) {
  NkTOnCd3 out;
  const Values* cd3 = cells.scaled("CD3");
  const Flags* nk_t = cells.population("NK-T");
  const Flags* b = cells.population("B-cell");
  auto t = cells.any_of(kTCells);
  if (cd3 == nullptr || nk_t == nullptr || b == nullptr || !t) return out;
  for (std::size_t k = 0; k < cells.count(); ++k) (*t)[k] = (*t)[k] && !(*nk_t)[k];
  const Values on_nk_t = sorted_where(*cd3, *nk_t), on_b = sorted_where(*cd3, *b), on_t = sorted_where(*cd3, *t);
  if (on_nk_t.size() < kEventCheckCells || on_b.size() < kEventCheckCells || on_t.size() < kEventCheckCells) {
    return out;
  }
  const double negative = quantile(on_b, 0.5), positive = quantile(on_t, 0.5);
  if (!(positive > negative)) return out;
  out.measured = true;
  out.position = (quantile(on_nk_t, 0.5) - negative) / (positive - negative);
  out.share = cells.share(on_nk_t.size());
  return out;
}

}  // namespace

EventEvidence event_evidence(const gate_geometry::Sample& sample, std::span<const AnsweredPopulation> populations) {
  EventEvidence out;
  if (sample.n == 0 || sample.transformed.size() < sample.n * sample.channels.size()) return out;
  const SampledCells cells(sample, populations);
  out.cells_read = cells.count();
  out.viability = viability_split(cells);

  // The cells a population could miss: single ones (where the scatter tells) and, for a population
  // of living cells, living ones.
  const auto widths = relative_widths(cells);
  Flags single(cells.count(), 1);
  if (widths) {
    for (std::size_t k = 0; k < cells.count(); ++k) single[k] = (*widths)[k] <= kSingletRatio;
  }
  Flags living(cells.count(), 1);
  if (out.viability.splits()) {
    const Values& v = *cells.scaled("VIABILITY");
    for (std::size_t k = 0; k < cells.count(); ++k) living[k] = v[k] <= out.viability.valley;
  }
  // The cells at the monocytes' levels, classical or not, where the panel sets them.
  std::optional<Flags> monocyte_levels;
  for (const LeftOutRule& rule : left_out_rules()) {
    if (!rule_read(cells, rule, out.viability)) continue;
    const auto at_level = rule_cells(cells, rule);
    if (!at_level) continue;
    if (rule.population == "Monocyte") monocyte_levels = at_level->counted;
    out.left_out.push_back(left_out(cells, rule, *at_level, single, living, out.viability));
    out.left_out.back().singles_read = widths.has_value();
  }
  out.doublets = doublets_taken_in(cells, widths);
  out.monocytes_taken_in = monocytes_taken_in(cells, monocyte_levels);
  for (const auto& [population, marker] : {std::pair{"CD4-T", "CD4"}, std::pair{"CD8-T", "CD8"}}) {
    if (auto s = subset_separation(cells, population, marker)) out.subsets.push_back(std::move(*s));
  }
  out.lineages = lymphocyte_lineages(cells, out.viability);
  out.nk_t = nk_t_on_cd3(cells);
  return out;
}

}  // namespace morvantix::model::competence
