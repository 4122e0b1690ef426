/*
 * Thins a sample to every stride-th cell and answers questions about the cells kept. The
 * constructor copies each population's flags at those cells, and channel values are converted on
 * first request, so index k means the same cell in every column and flag set. Quantiles and levels
 * combine one such column with the union of some populations. Columns, quantiles and levels are
 * kept in mutable maps that const methods fill without a lock, so one object serves one thread at
 * a time. The sample is held by reference and must outlive the object.
 */
#include "core/model/event_checks/sampled_cells.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/common/parallel.hpp"
#include "core/model/competence.hpp"
#include "core/model/event_checks/density.hpp"
#include "core/transforms/asinh.hpp"

namespace morvantix::model::competence::detail {

namespace {

// Fewest cells of a column converted on one thread.
constexpr std::size_t kConvertedBlock = 4096;

// The key a cached value is kept under: its head, then each population's name.
std::string cache_key(std::string head, std::span<const std::string_view> names) {
  // The order of the names counts: the same populations in another order make a second entry with
  // the same value.
  for (const std::string_view name : names) head.append(1, '|').append(name);
  return head;
}

}  // namespace

// The count rounds up so that the last partial stride still gives a cell: n = 10 with stride 3
// gives 9 / 3 + 1 = 4 cells, at 0, 3, 6 and 9. An empty sample is set apart because n - 1 has no
// meaning there.
SampledCells::SampledCells(const gate_geometry::Sample& sample, std::span<const AnsweredPopulation> populations)
    : sample_(sample), stride_(novelty_stride(sample.n)), count_(sample.n == 0 ? 0 : (sample.n - 1) / stride_ + 1) {
  for (const AnsweredPopulation& p : populations) {
    // Flags that do not match the sample cell for cell are skipped, and the population then counts
    // as not answered.
    if (p.cells.size() != sample.n) continue;
    Flags flags(count_);
    for (std::size_t k = 0; k < count_; ++k) flags[k] = p.cells[k * stride_] != 0;
    // Tested before the insert, so a name given twice is listed once, at its first place, while
    // its later flags replace the earlier ones.
    if (!populations_.contains(p.name)) answered_.emplace_back(p.name);
    populations_.insert_or_assign(std::string(p.name), std::move(flags));
  }
}

// None means that no name was answered; flags that are all 0 mean that one was, but holds no
// sampled cell.
std::optional<Flags> SampledCells::any_of(std::span<const std::string_view> names) const {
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

const PanelChannel* SampledCells::channel(std::string_view identity) const {
  for (const PanelChannel& c : sample_.channels) {
    // The position indexes one cell's row of values, so one past the row would read into another
    // cell's.
    if (c.identity && *c.identity == identity && c.position < sample_.channels.size()) return &c;
  }
  return nullptr;
}

const Values* SampledCells::log_area() const {
  if (!log_area_) {
    const Values* area = units("FSC-A");
    if (area == nullptr) return nullptr;
    Values logs(count_);
    // Raising areas below 1 to 1 keeps the logarithm finite and at least 0.
    for (std::size_t k = 0; k < count_; ++k) logs[k] = std::log(std::max((*area)[k], 1.0));
    log_area_ = std::move(logs);
  }
  return &*log_area_;
}

const Values* SampledCells::column(std::string_view identity, bool on_check_scale) const {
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
      // Values lie cell by cell, p to a cell: with stride 3, p = 10 and position 4, k = 2 reads
      // index 2 * 3 * 10 + 4 = 64.
      const double v = to_units(sample_.transformed[k * stride_ * p + c->position]);
      out[k] = on_check_scale ? scale.forward(v) : v;
    }
  });
  // A std::map does not move its entries, so pointers handed out earlier stay valid as columns are
  // added.
  return &cache.emplace(std::string(identity), std::move(out)).first->second;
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
  // None is stored too, so a missing channel or too small a group is worked out once.
  return quantiles_.emplace(std::move(key), found).first->second;
}

std::optional<MarkerLevel> SampledCells::level(std::string_view marker,
                                               std::span<const std::string_view> reference) const {
  std::string key = cache_key(std::string(marker), reference);
  if (const auto it = levels_.find(key); it != levels_.end()) return it->second;
  const Values* values = scaled(marker);
  const auto in = any_of(reference);
  std::optional<MarkerLevel> found;
  // The stain's split stands in only for an answered reference with fewer than kEventCheckCells
  // cells. A larger one without a positive level gives none, as does a reference with no
  // population answered.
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
  // `own` must be answered, while `positive` may be none and is passed on as such. The qualifier
  // is needed because the member of the same name hides the free function.
  const auto found = values && cells ? detail::negative_level(*values, *cells, any_of(positive)) : std::nullopt;
  return negative_levels_.emplace(std::move(key), found).first->second;
}

const std::optional<double>& SampledCells::stain_split(std::string_view marker) const {
  if (const auto it = splits_.find(marker); it != splits_.end()) return it->second;
  const Values* values = scaled(marker);
  return splits_.emplace(std::string(marker), values ? valley_level(*values) : std::nullopt).first->second;
}

}  // namespace morvantix::model::competence::detail
