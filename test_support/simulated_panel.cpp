/*
 * Makes cytometry panels for tests, either from a stored FCS file, which can then be cut down or
 * resampled, or by simulating a labelled blood sample. A panel keeps its events row by row, one
 * value per channel, with names and stains in the same channel order; the code here relies on that
 * layout throughout. The simulation takes the mix of cell types from composition_of, draws each
 * event's type, scatter and stain signals from the tables, and records what it drew as the truth
 * beside the event. The draws come from seeded generators in a fixed order, so adding, removing or
 * moving one changes the values that follow it.
 */
#include "test_support/simulated_panel.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <stdexcept>

#include "core/fcs/data.hpp"
#include "test_support/fcs_writer.hpp"

namespace morvantix::testing {

// Returns the first channel whose name or stain begins with `name`, so the prefix must be long
// enough to tell channels apart: in a simulated panel "CD4" already matches "CD45 BV510", while
// "CD4 " with the space finds the CD4 stain.
std::size_t SimulatedPanel::column(std::string_view name) const {
  for (std::size_t j = 0; j < names.size(); ++j) {
    if (names[j].starts_with(name) || (stains[j] && stains[j]->starts_with(name))) return j;
  }
  throw std::runtime_error(fmt::format("the panel has no channel {}", name));
}

SimulatedPanel heldout_panel(const std::filesystem::path& source_dir) {
  const auto path = source_dir / "core/tests/model/data/heldout_panel.fcs";
  auto file = fcs::read_file(path);
  if (!file) throw std::runtime_error(fmt::format("{}: {}", path.string(), file.error().display()));
  SimulatedPanel panel;
  for (const auto& p : file->text.parameters) {
    panel.names.push_back(p.name);
    panel.stains.push_back(p.label);
  }
  panel.cells = file->events.rows();
  panel.events.reserve(panel.cells * panel.names.size());
  for (std::size_t i = 0; i < panel.cells; ++i) {
    for (std::size_t j = 0; j < panel.names.size(); ++j) panel.events.push_back(file->events.at(i, j));
  }
  for (const char* keyword : {"$FIL", "$CYT"}) {
    // A keyword that the file lacks is left out rather than stored empty.
    if (const std::string* value = file->text.keyword(keyword)) panel.keywords.emplace_back(keyword, *value);
  }
  return panel;
}

SimulatedPanel without_channels(const SimulatedPanel& panel, const std::vector<std::string>& names) {
  std::vector<std::size_t> keep;
  for (std::size_t j = 0; j < panel.names.size(); ++j) {
    // Compares whole channel names, unlike column(), and does not look at stains; a name the panel
    // lacks has no effect.
    if (std::find(names.begin(), names.end(), panel.names[j]) == names.end()) keep.push_back(j);
  }
  SimulatedPanel out;
  out.cells = panel.cells;
  out.keywords = panel.keywords;
  for (const std::size_t j : keep) {
    out.names.push_back(panel.names[j]);
    out.stains.push_back(panel.stains[j]);
  }
  out.events.reserve(out.cells * keep.size());
  for (std::size_t i = 0; i < panel.cells; ++i) {
    for (const std::size_t j : keep) out.events.push_back(panel.events[i * panel.names.size() + j]);
  }
  return out;
}

namespace {

std::vector<std::uint8_t> heldout_bytes(const std::filesystem::path& source_dir, std::string_view file) {
  const auto path = source_dir / "core" / "tests" / "model" / "data" / file;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // istreambuf_iterator hands over the raw bytes; istream_iterator would skip those that happen to
  // be whitespace, such as 0x20, and shift the rest.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::vector<std::uint8_t> heldout_labels(const std::filesystem::path& source_dir) {
  return heldout_bytes(source_dir, "heldout_labels.bin");
}

std::vector<std::uint8_t> heldout_groups(const std::filesystem::path& source_dir) {
  return heldout_bytes(source_dir, "heldout_groups.bin");
}

// Keeps the cells whose flag is not zero, in their old order. Where the panel records sources,
// they move along with their cells and so still point into the panel that was resampled.
SimulatedPanel only_cells(const SimulatedPanel& panel, const std::vector<std::uint8_t>& keep) {
  if (keep.size() != panel.cells) throw std::runtime_error("only_cells: one flag per cell is needed");
  SimulatedPanel out;
  out.names = panel.names;
  out.stains = panel.stains;
  out.keywords = panel.keywords;
  const std::size_t width = panel.names.size();
  for (std::size_t i = 0; i < panel.cells; ++i) {
    if (keep[i] == 0) continue;
    out.events.insert(out.events.end(), panel.events.begin() + static_cast<std::ptrdiff_t>(i * width),
                      panel.events.begin() + static_cast<std::ptrdiff_t>((i + 1) * width));
    if (!panel.sources.empty()) out.sources.push_back(panel.sources[i]);
    ++out.cells;
  }
  return out;
}

// Draws cells with replacement, so the result may be larger than the panel, and notes in `sources`
// the row each one came from. The panel needs at least one cell, because the row is a remainder by
// panel.cells.
SimulatedPanel resampled(const SimulatedPanel& panel, std::size_t cells, std::uint64_t seed) {
  SimulatedPanel out;
  out.names = panel.names;
  out.stains = panel.stains;
  out.keywords = panel.keywords;
  out.cells = cells;
  const std::size_t width = panel.names.size();
  out.events.resize(cells * width);
  out.sources.resize(cells);
  // Adding 1 keeps seed 0 from starting at state 0. The arithmetic is unsigned and wraps, so a
  // seed gives the same sequence on every platform.
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ULL + 1;
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a generator repeat after short periods, so they are dropped; 53 bits
    // remain.
    return state >> 11;
  };
  for (std::size_t i = 0; i < cells; ++i) {
    const std::size_t source = static_cast<std::size_t>(next() % panel.cells);
    out.sources[i] = source;
    for (std::size_t j = 0; j < width; ++j) {
      const double v = panel.events[source * width + j];
      // Of the 53 bits the upper 32 are kept, so dividing by 2^32 stays below 1.
      const double u = static_cast<double>(next() >> 21) / static_cast<double>(1ULL << 32);  // [0, 1)
      // Each value is scaled by a factor from 0.98 up to 1.02, so copies of one cell differ: 1000
      // lands between 980 and 1020. Time becomes the new row number, because copied times would no
      // longer rise from row to row.
      out.events[i * width + j] = panel.names[j] == "Time" ? static_cast<double>(i) : v * (0.98 + 0.04 * u);
    }
  }
  return out;
}

std::filesystem::path write_panel(const TempDir& dir, std::string_view name, const SimulatedPanel& panel) {
  FcsWriter writer(panel.names, panel.events);
  for (std::size_t j = 0; j < panel.stains.size(); ++j) {
    // FCS numbers its parameters from 1, so the stain of column 3 is written as $P4S; a channel
    // without a stain gets no such keyword.
    if (panel.stains[j]) writer.keyword(fmt::format("$P{}S", j + 1), *panel.stains[j]);
  }
  for (const auto& [key, value] : panel.keywords) writer.keyword(key, value);
  return writer.write(dir, name);
}

}  // namespace morvantix::testing

namespace morvantix::testing {

namespace {

using enum CellType;

// Indexed by the value of CellType. The shares add up to 0.902, and composition_of divides by the
// sum, so 0.27 stands for about 0.299 of an ordinary sample.
constexpr std::array<double, kCellTypes> kBaseMix{0.27, 0.13,  0.02, 0.02,  0.08,  0.09, 0.008,
                                                  0.15, 0.025, 0.01, 0.004, 0.005, 0.02, 0.07};

struct Scatter {
  double fsc, fsc_sd, ssc, ssc_sd;
};
// Forward and side scatter of each type but debris, in the units of a 262,144-channel instrument.
constexpr std::array<Scatter, kCellTypes - 1> kScatter{{{56000, 6000, 17000, 3500},
                                                        {55000, 6000, 17500, 3500},
                                                        {55000, 6500, 18000, 4000},
                                                        {57000, 6500, 20000, 4000},
                                                        {52000, 5500, 16000, 3500},
                                                        {60000, 6500, 24000, 5000},
                                                        {62000, 7000, 21000, 4500},
                                                        {96000, 13000, 46000, 11000},
                                                        {88000, 11000, 40000, 9000},
                                                        {80000, 10000, 32000, 8000},
                                                        {70000, 8000, 24000, 6000},
                                                        {68000, 8000, 22000, 5000},
                                                        {108000, 14000, 140000, 28000}}};

// signal_of draws against `share` and then raises 10 to a normal draw: level 3.6 gives a median of
// about 3981, and an sd of 0.14 is a factor of about 1.38 either way.
struct Expression {
  CellType type;
  double share, level, sd;  // share of positive cells, log10 level, spread in decades
};
struct Stain {
  std::string_view marker, label;
  std::vector<Expression> biology;  // types not listed are negative
};

std::vector<Expression> all_of(std::initializer_list<CellType> types, double share, double level, double sd) {
  std::vector<Expression> out;
  for (const CellType t : types) out.push_back({t, share, level, sd});
  return out;
}

std::vector<Expression> joined(std::vector<Expression> a, const std::vector<Expression>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The position in this list fixes the channel: entry s becomes FL(s+1)-A in column 3 + s. There
// are eleven entries, and simulated_sample names the viability dye FL12-A outright, so a twelfth
// stain would need that name moved on. Reordering the entries also changes the draws behind a
// given seed.
const std::vector<Stain>& stains() {
  static const std::initializer_list<CellType> kLymphoid{Cd4T, Cd8T, DoubleNegativeT, NkT, BCell, NkDim, NkBright};
  static const std::initializer_list<CellType> kT{Cd4T, Cd8T, DoubleNegativeT, NkT};
  static const std::vector<Stain> list{
      {"CD45", "CD45 BV510",
       joined(joined(all_of(kLymphoid, 1, 4.0, 0.12),
                     all_of({ClassicalMonocyte, NonClassicalMonocyte, MyeloidDc}, 1, 3.8, 0.12)),
              {{PlasmacytoidDc, 1, 3.7, 0.12}, {Basophil, 1, 3.6, 0.12}, {Granulocyte, 1, 3.4, 0.12}})},
      {"CD3", "CD3 FITC", all_of(kT, 1, 3.8, 0.16)},
      {"CD4",
       "CD4 BV605",
       {{Cd4T, 1, 3.6, 0.14},
        {ClassicalMonocyte, 1, 2.9, 0.18},
        {NonClassicalMonocyte, 1, 2.7, 0.18},
        {MyeloidDc, 1, 2.8, 0.18},
        {PlasmacytoidDc, 1, 3.0, 0.18},
        {NkT, 0.2, 3.4, 0.2}}},
      {"CD8", "CD8 APC-H7", {{Cd8T, 1, 4.0, 0.18}, {NkT, 0.5, 3.6, 0.25}, {NkDim, 0.3, 3.0, 0.25}}},
      {"CD19", "CD19 PE-Cy7", {{BCell, 1, 3.6, 0.14}}},
      {"CD20", "CD20 Pacific Blue", {{BCell, 1, 4.0, 0.18}, {Cd4T, 0.02, 3.0, 0.25}, {Cd8T, 0.03, 3.0, 0.25}}},
      {"CD14",
       "CD14 BV650",
       {{ClassicalMonocyte, 1, 4.1, 0.14}, {NonClassicalMonocyte, 1, 3.0, 0.18}, {Granulocyte, 1, 2.8, 0.2}}},
      {"CD16",
       "CD16 BUV395",
       {{NkDim, 1, 3.9, 0.18},
        {NonClassicalMonocyte, 1, 4.0, 0.14},
        {Granulocyte, 1, 4.3, 0.14},
        {NkT, 0.3, 3.3, 0.25},
        {ClassicalMonocyte, 0.1, 2.8, 0.25}}},
      {"CD56",
       "CD56 PE",
       {{NkDim, 1, 3.5, 0.16}, {NkBright, 1, 4.3, 0.14}, {NkT, 1, 3.5, 0.2}, {Cd8T, 0.03, 3.0, 0.25}}},
      {"HLA-DR",
       "HLA-DR BV711",
       {{BCell, 1, 4.0, 0.14},
        {ClassicalMonocyte, 1, 3.8, 0.18},
        {NonClassicalMonocyte, 1, 3.5, 0.18},
        {MyeloidDc, 1, 4.2, 0.14},
        {PlasmacytoidDc, 1, 3.8, 0.14},
        {Cd4T, 0.05, 3.0, 0.25},
        {Cd8T, 0.08, 3.0, 0.25},
        {NkDim, 0.05, 3.0, 0.25}}},
      {"CD11c",
       "CD11c APC",
       {{ClassicalMonocyte, 1, 3.6, 0.18},
        {NonClassicalMonocyte, 1, 3.8, 0.18},
        {MyeloidDc, 1, 4.2, 0.14},
        {NkDim, 0.3, 2.9, 0.25},
        {BCell, 0.05, 3.0, 0.25},
        {Granulocyte, 1, 3.2, 0.2}}},
  };
  return list;
}

struct Composition {
  std::array<double, kCellTypes> share = kBaseMix;
  double dead_rate = 0.06, doublet_rate = 0.03;
};

// The shares of `types` scaled to `total`, the others to 1 - total.
void set_total(std::array<double, kCellTypes>& share, const std::vector<CellType>& types, double total) {
  // Both sums must be above zero, since each is a divisor below. Scaling the first of the shares
  // 0.2, 0.3 and 0.5 to 0.6 gives 0.6, 0.15 and 0.25: the others keep their ratio and the whole
  // adds up to 1.
  double in = 0, out = 0;
  for (std::size_t t = 0; t < kCellTypes; ++t) {
    (std::ranges::find(types, static_cast<CellType>(t)) != types.end() ? in : out) += share[t];
  }
  for (std::size_t t = 0; t < kCellTypes; ++t) {
    const bool member = std::ranges::find(types, static_cast<CellType>(t)) != types.end();
    share[t] = member ? share[t] * total / in : share[t] * (1 - total) / out;
  }
}

// The shares of `types` scaled to `total`, the others left as they are.
void scale_to(std::array<double, kCellTypes>& share, std::initializer_list<CellType> types, double total) {
  // The array's sum changes here, so the caller has to set the remaining shares to fit or
  // normalise afterwards.
  double in = 0;
  for (const CellType t : types) in += share[static_cast<std::size_t>(t)];
  for (const CellType t : types) share[static_cast<std::size_t>(t)] *= total / in;
}

Composition composition_of(SampleKind kind) {
  Composition c;
  switch (kind) {
    case SampleKind::Ordinary: break;
    case SampleKind::DensityGradient:
      c.share[static_cast<std::size_t>(Granulocyte)] = 0;
      c.share[static_cast<std::size_t>(Debris)] = 0.01;
      c.dead_rate = 0.02, c.doublet_rate = 0.02;
      break;
    case SampleKind::Lymphopenic:
      set_total(c.share, {Granulocyte}, 0.6);
      // This call rescales the granulocytes too: they rise above 0.6 as the lymphocytes shrink.
      // Only the last total set holds exactly, so the order of the two calls is part of the mix.
      set_total(c.share, {Cd4T, Cd8T, DoubleNegativeT, NkT, BCell, NkDim, NkBright}, 0.05);
      c.dead_rate = 0.08;
      break;
    case SampleKind::LeukaemiaLike:
      set_total(c.share, {BCell}, 0.7);
      c.dead_rate = 0.05, c.doublet_rate = 0.02;
      break;
    case SampleKind::Doublets: c.doublet_rate = 0.2; break;
    case SampleKind::CleanPbmc:
    case SampleKind::TEnriched:
    case SampleKind::Cd4Enriched:
    case SampleKind::LymphopenicClean:
      c.share[static_cast<std::size_t>(Granulocyte)] = 0;
      c.share[static_cast<std::size_t>(Debris)] = 0;
      c.dead_rate = 0, c.doublet_rate = 0.01;
      if (kind == SampleKind::TEnriched) set_total(c.share, {Cd4T, Cd8T, DoubleNegativeT, NkT}, 0.85);
      if (kind == SampleKind::Cd4Enriched) set_total(c.share, {Cd4T}, 0.9);
      if (kind == SampleKind::LymphopenicClean) {
        // With the four shares assigned below, the groups make 0.05 + 0.73 + 0.10 + 0.04 + 0.02 +
        // 0.06 = 1, so the normalisation at the end leaves them as they are. Granulocytes were set
        // to 0 above and need an assigned share, since no scaling brings a zero back.
        scale_to(c.share, {Cd4T, Cd8T, DoubleNegativeT, NkT, BCell, NkDim, NkBright}, 0.05);
        scale_to(c.share, {ClassicalMonocyte, NonClassicalMonocyte}, 0.73);
        for (const auto& [type, share] :
             {std::pair{MyeloidDc, 0.10}, {PlasmacytoidDc, 0.04}, {Basophil, 0.02}, {Granulocyte, 0.06}}) {
          c.share[static_cast<std::size_t>(type)] = share;
        }
      }
      break;
  }
  // Needed wherever shares were zeroed or left at the base mix, which does not add up to 1.
  double sum = 0;
  for (const double s : c.share) sum += s;
  for (double& s : c.share) s /= sum;
  return c;
}

class Draws {
 public:
  // The standard fixes the engine's sequence but not the algorithms of the distributions, so the
  // values of a seed can differ between standard libraries.
  explicit Draws(std::uint64_t seed) : engine_(seed * 0x9E3779B97F4A7C15ULL + 7) {}
  double uniform() { return std::uniform_real_distribution<double>(0, 1)(engine_); }
  double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  // A new distribution for each call leaves no spare value cached from the last one, so the engine
  // is the only state carried between draws.
  double normal(double mean, double sd) { return std::normal_distribution<double>(mean, sd)(engine_); }
  // Takes running sums and returns the index of the first one above u. A type with share 0 repeats
  // the sum before it and is passed over: with {0.3, 0.3, 1.0}, a u of 0.1 gives 0 and a u of 0.3
  // gives 2. Scaling by the last sum lets the caller pass sums that do not end at 1.
  std::size_t pick(std::span<const double> cumulative) {
    const double u = uniform() * cumulative.back();
    return static_cast<std::size_t>(std::ranges::upper_bound(cumulative, u) - cumulative.begin());
  }

 private:
  std::mt19937_64 engine_;
};

}  // namespace

// This and is_t_cell rest on the order of the enumerators: T cells up to NkT, then the other
// lymphocytes up to NkBright. A new type placed among them counts as one of them.
bool is_lymphocyte(CellType type) { return type <= NkBright; }
bool is_t_cell(CellType type) { return type <= NkT; }
bool is_nk_cell(CellType type) { return type == NkDim || type == NkBright; }
bool is_monocyte(CellType type) { return type == ClassicalMonocyte || type == NonClassicalMonocyte; }

std::string_view cell_type_name(CellType type) {
  switch (type) {
    case Cd4T: return "CD4 T";
    case Cd8T: return "CD8 T";
    case DoubleNegativeT: return "double-negative T";
    case NkT: return "NK-T";
    case BCell: return "B";
    case NkDim: return "CD56-dim NK";
    case NkBright: return "CD56-bright NK";
    case ClassicalMonocyte: return "classical monocyte";
    case NonClassicalMonocyte: return "non-classical monocyte";
    case MyeloidDc: return "myeloid DC";
    case PlasmacytoidDc: return "plasmacytoid DC";
    case Basophil: return "basophil";
    case Granulocyte: return "granulocyte";
    case Debris: return "debris";
  }
  return "";
}

std::string_view sample_kind_name(SampleKind kind) {
  switch (kind) {
    case SampleKind::Ordinary: return "ordinary";
    case SampleKind::DensityGradient: return "density-gradient PBMC";
    case SampleKind::Lymphopenic: return "lymphopenic";
    case SampleKind::LeukaemiaLike: return "leukaemia-like";
    case SampleKind::Doublets: return "20 % doublets";
    case SampleKind::CleanPbmc: return "clean PBMC";
    case SampleKind::TEnriched: return "T-enriched";
    case SampleKind::Cd4Enriched: return "CD4-enriched";
    case SampleKind::LymphopenicClean: return "lymphopenic, clean";
  }
  return "";
}

LabelledSample simulated_sample(SampleKind kind, std::size_t cells, std::uint64_t seed) {
  const Composition composition = composition_of(kind);
  // Gives each pair of seed and kind a stream of its own as long as the kind's value stays below
  // 16: seed 2 with kind 3 gives 35.
  Draws draws(seed * 16 + static_cast<std::uint64_t>(kind));
  std::vector<double> cumulative(kCellTypes), partner_cumulative(kCellTypes - 1);
  double sum = 0;
  for (std::size_t t = 0; t < kCellTypes; ++t) cumulative[t] = sum += composition.share[t];
  sum = 0;
  // Leaves out the last type, debris, so that the second cell of a doublet is a real cell; pick()
  // makes up for the smaller sum.
  for (std::size_t t = 0; t + 1 < kCellTypes; ++t) partner_cumulative[t] = sum += composition.share[t];

  // The nominal instrument.
  constexpr double kRange = 262144, kHeightRatio = 0.8, kBackground = 40, kAutofluorescence = 50, kSpread = 0.3;
  const auto& list = stains();
  LabelledSample out;
  SimulatedPanel& panel = out.panel;
  panel.names = {"FSC-A", "FSC-H", "SSC-A"};
  // Stains must stay parallel to names, so the scatter channels, and Time below, get an empty
  // entry.
  panel.stains.assign(3, std::nullopt);
  for (std::size_t s = 0; s < list.size(); ++s) {
    panel.names.push_back(fmt::format("FL{}-A", s + 1));
    panel.stains.emplace_back(std::string(list[s].label));
  }
  panel.names.emplace_back("FL12-A");
  panel.stains.emplace_back("Zombie NIR");
  panel.names.emplace_back("Time");
  panel.stains.emplace_back(std::nullopt);
  panel.keywords = {{"$FIL", fmt::format("simulated_{}.fcs", sample_kind_name(kind))}, {"$CYT", "simulated cytometer"}};
  panel.cells = cells;
  const std::size_t width = panel.names.size();
  panel.events.resize(cells * width);
  out.truth.resize(cells);

  auto scatter_of = [&](CellType type) {
    // Has to come before the table lookup, as kScatter has no row for debris. The braces of
    // std::pair evaluate left to right, which fixes the order of the two draws.
    if (type == Debris) {
      return std::pair{std::pow(10.0, draws.normal(4.05, 0.3)) + 200, std::pow(10.0, draws.normal(3.85, 0.35)) + 100};
    }
    const Scatter& s = kScatter[static_cast<std::size_t>(type)];
    return std::pair{std::abs(draws.normal(s.fsc, s.fsc_sd)) + 200, std::abs(draws.normal(s.ssc, s.ssc_sd)) + 100};
  };
  auto signal_of = [&](CellType type, const Stain& stain) {
    for (const Expression& e : stain.biology) {
      // A draw is spent even when the share is 1, but none for a type that the stain does not
      // list. A negative cell returns 0 and gets its background further down.
      if (e.type == type) return draws.uniform() < e.share ? std::pow(10.0, draws.normal(e.level, e.sd)) : 0.0;
    }
    return 0.0;
  };

  // A doublet is two cells passing together: its areas (scatter, every stain, the viability dye and
  // the autofluorescence) are the sums of the two cells', its height about the larger cell's. What
  // the second cell adds beyond its type and stains is drawn apart, so that every other event keeps
  // its draws.
  Draws pair_draws(seed * 16 + static_cast<std::uint64_t>(kind) + 0x5EC0'0D00ULL);
  auto dye_of = [](Draws& d, bool dead) {
    // The medians are about 7943 for a dead cell and 79 for a living one, a hundredfold apart.
    return dead ? std::pow(10.0, d.normal(3.9, 0.25)) : std::pow(10.0, d.normal(1.9, 0.25));
  };
  auto autofluorescence_of = [&](Draws& d, CellType type, bool dead) {
    const bool bright = is_monocyte(type) || type == Granulocyte;
    // A dead monocyte comes to a median of 50 * 3 * 2 = 300, a living lymphocyte to 50.
    return kAutofluorescence * (bright ? 3.0 : 1.0) * (dead ? 2.0 : 1.0) * std::pow(10.0, d.normal(0, 0.15));
  };

  std::vector<double> signal(list.size() + 1);
  for (std::size_t i = 0; i < cells; ++i) {
    EventTruth& truth = out.truth[i];
    truth.type = static_cast<CellType>(draws.pick(cumulative));
    const bool debris = truth.type == Debris;
    // For debris the && stops before the draw, so debris is never marked dead or doublet and uses
    // up fewer draws.
    truth.dead = !debris && draws.uniform() < composition.dead_rate;
    truth.doublet = !debris && draws.uniform() < composition.doublet_rate;
    if (truth.doublet) truth.partner = static_cast<CellType>(draws.pick(partner_cumulative));

    auto [fsc_a, ssc_a] = scatter_of(truth.type);
    if (truth.dead) fsc_a *= draws.uniform(0.6, 0.8), ssc_a *= draws.uniform(1.0, 1.35);
    // Taken before a partner's area is added, so that it is the height of the first cell alone.
    double fsc_h = fsc_a * kHeightRatio * draws.normal(1, 0.03);
    const bool partner_dead = truth.doublet && pair_draws.uniform() < composition.dead_rate;
    if (truth.doublet) {
      auto [fsc_b, ssc_b] = scatter_of(truth.partner);
      if (partner_dead) fsc_b *= pair_draws.uniform(0.6, 0.8), ssc_b *= pair_draws.uniform(1.0, 1.35);
      // This is what sets doublets apart: two cells of area 56000 have a height of 44800 each, and
      // together about 50176 over an area of 112000, a ratio near 0.45 where a single cell has
      // 0.8.
      fsc_h = std::max(fsc_h, fsc_b * kHeightRatio) * draws.normal(1.12, 0.05);
      fsc_a += fsc_b, ssc_a += ssc_b;
    }

    double total = 0;
    for (std::size_t s = 0; s < list.size(); ++s) {
      double v = signal_of(truth.type, list[s]);
      if (truth.dead) v *= 0.5;
      if (truth.doublet) v += signal_of(truth.partner, list[s]) * (partner_dead ? 0.5 : 1.0);
      // No stain lists debris, so its signal is 0 except for this share of 15 % that picks up some
      // stain, with a median of about 398.
      if (debris && draws.uniform() < 0.15) v += std::pow(10.0, draws.normal(2.6, 0.4));
      signal[s] = v;
      total += v;
    }
    double viability = dye_of(draws, truth.dead);
    if (debris) {
      // Replaces the value drawn just above: half of the debris takes up the dye nearly as dead
      // cells do, the rest stays near 100.
      viability = draws.uniform() < 0.5 ? std::pow(10.0, draws.normal(3.6, 0.4))
                                        : std::pow(10.0, draws.normal(2.0, 0.3));
    }
    if (truth.doublet) viability += dye_of(pair_draws, partner_dead);
    signal[list.size()] = viability;
    total += viability;
    double autofluorescence = autofluorescence_of(draws, truth.type, truth.dead);
    if (truth.doublet) autofluorescence += autofluorescence_of(pair_draws, truth.partner, partner_dead);

    double* row = panel.events.data() + i * width;
    // Values saturate at 262143, the top of the range; there is no lower limit, so the noise can
    // take a stain channel below zero.
    row[0] = std::min(fsc_a, kRange - 1);
    row[1] = std::min(fsc_h, kRange - 1);
    row[2] = std::min(ssc_a, kRange - 1);
    for (std::size_t s = 0; s < signal.size(); ++s) {
      // Light in the other channels widens this one's noise without moving its mean: 10000
      // elsewhere gives a spread of 30, and with the background of 40 a standard deviation of 50.
      // max() keeps a rounding error from putting a negative number under the root.
      const double spread = kSpread * std::sqrt(std::max(total - signal[s], 0.0));
      const double v = signal[s] + autofluorescence +
                       draws.normal(0, 1) * std::sqrt(kBackground * kBackground + spread * spread);
      row[3 + s] = std::min(v, kRange - 1);
    }
    row[width - 1] = static_cast<double>(i);
  }
  return out;
}

}  // namespace morvantix::testing
