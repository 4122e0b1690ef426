#pragma once
// Simulated PBMC panels of the kind the built-in gating model was trained on, for tests and
// benchmarks: the training program's held-out sample (core/tests/model/data/heldout_panel.fcs,
// 12,000 cells of 16 channels) as it is, with channels left out or moved, or resampled to any
// number of cells.
//
//   auto panel = testing::heldout_panel(MORVANTIX_SOURCE_DIR);
//   auto big = testing::resampled(testing::without_channels(panel, {"FSC-H", "Time"}), 1'000'000, 7);
//   auto path = testing::write_panel(dir, "big.fcs", big);

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_support/temp_dir.hpp"

namespace morvantix::testing {

struct SimulatedPanel {
  std::vector<std::string> names;                  // $PnN
  std::vector<std::optional<std::string>> stains;  // $PnS
  std::vector<double> events;                      // cells x names.size(), row after row
  std::size_t cells = 0;
  std::vector<std::pair<std::string, std::string>> keywords;  // other keywords, such as $FIL
  std::vector<std::size_t> sources;  // of a resampled panel: the cell of the panel each cell was drawn from

  std::size_t column(std::string_view name) const;  // the channel whose $PnN or $PnS begins with `name`
  double& at(std::size_t cell, std::size_t column) { return events[cell * names.size() + column]; }
};

// The held-out sample, read from the source tree.
SimulatedPanel heldout_panel(const std::filesystem::path& source_dir);

// The held-out sample's populations, one byte of flags per cell (bit k: the k-th name of
// core/tests/model/data/heldout_labels.json: Lymphocytes, Live, CD4-T, CD8-T, B-cell, NK, NK-T, Monocyte).
std::vector<std::uint8_t> heldout_labels(const std::filesystem::path& source_dir);
inline constexpr std::uint8_t kLymphocyteLabel = 1, kMonocyteLabel = 1 << 7;

// The groups of events of the held-out sample that a preparation removes whole, one byte of flags per
// cell (bit k: the k-th name of the groups_by_bit list of heldout_labels.json).
std::vector<std::uint8_t> heldout_groups(const std::filesystem::path& source_dir);
inline constexpr std::uint8_t kGranulocyteGroup = 1, kDeadGroup = 1 << 1, kDebrisGroup = 1 << 2,
                              kTLineageGroup = 1 << 3, kBLineageGroup = 1 << 4, kNkLineageGroup = 1 << 5,
                              kMonocyteLineageGroup = 1 << 6, kDoubletGroup = 1 << 7;

SimulatedPanel without_channels(const SimulatedPanel& panel, const std::vector<std::string>& names);

// The panel with only the cells whose flag is non-zero (`keep` holds one flag per cell), in order.
SimulatedPanel only_cells(const SimulatedPanel& panel, const std::vector<std::uint8_t>& keep);

// `cells` cells drawn from the panel's (a fixed sequence for each seed), every value but the time
// moved by up to 2% so that no two cells are equal.
SimulatedPanel resampled(const SimulatedPanel& panel, std::size_t cells, std::uint64_t seed);

// Written as FCS 3.1 with 32-bit float DATA (the held-out sample's own type).
std::filesystem::path write_panel(const TempDir& dir, std::string_view name, const SimulatedPanel& panel);

}  // namespace morvantix::testing

namespace morvantix::testing {

// Labelled blood samples drawn cell by cell, as the training program draws them (cell types with
// their scatter and marker biology, dead cells, doublets), on the held-out sample's panel (FSC-A,
// FSC-H, SSC-A, twelve stained channels FL1-A ... FL12-A, Time) and one nominal instrument.
enum class CellType : std::uint8_t {
  Cd4T,
  Cd8T,
  DoubleNegativeT,
  NkT,
  BCell,
  NkDim,
  NkBright,
  ClassicalMonocyte,
  NonClassicalMonocyte,
  MyeloidDc,
  PlasmacytoidDc,
  Basophil,
  Granulocyte,
  Debris,
};
inline constexpr std::size_t kCellTypes = 14;

bool is_lymphocyte(CellType type);  // T, B and NK cells
bool is_t_cell(CellType type);      // CD4, CD8, double-negative and NK-T cells
bool is_nk_cell(CellType type);     // CD56-dim and -bright NK cells (CD3-)
bool is_monocyte(CellType type);
std::string_view cell_type_name(CellType type);  // "CD4 T", "granulocyte", ...

// What one event is: the type of its (first) cell, whether that cell is dead, and whether the
// event is two cells (the second of another type drawn from the mix, dead or alive at the same
// rate; a doublet's areas are both cells' together).
struct EventTruth {
  CellType type = CellType::Debris;
  bool dead = false;
  bool doublet = false;
  CellType partner = CellType::Debris;
};

enum class SampleKind : std::uint8_t {
  Ordinary,         // whole blood, lysed: the base mix with a few granulocytes, debris, 6 % dead, 3 % doublets
  DensityGradient,  // PBMC from a density gradient: no granulocytes, little debris, 2 % dead
  Lymphopenic,      // 5 % lymphocytes, 60 % granulocytes, 8 % dead cells
  LeukaemiaLike,    // a B-cell clone of 70 % of the events
  Doublets,         // the base mix with 20 % doublets
  // Clean preparations: no granulocytes, dead cells or debris, 1 % doublets.
  CleanPbmc,         // PBMC as a density gradient leaves them at best
  TEnriched,         // T cells 85 % of the events
  Cd4Enriched,       // CD4 T cells 90 % of the events
  LymphopenicClean,  // 5 % lymphocytes, 73 % monocytes, 14 % dendritic cells, 6 % granulocytes
};
std::string_view sample_kind_name(SampleKind kind);

struct LabelledSample {
  SimulatedPanel panel;
  std::vector<EventTruth> truth;  // one per cell of the panel
};

LabelledSample simulated_sample(SampleKind kind, std::size_t cells, std::uint64_t seed);

}  // namespace morvantix::testing
