#pragma once
// The rules of the cells left out, as data: for each population counted, the lineages of blood
// cells its cells are read as (each a list of markers), who holds such cells, and how its dead
// cells are set apart. left_out_rules.cpp holds the table, and with each lineage what else in
// blood carries its markers and what sets those cells apart.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace morvantix::model::competence::detail {

struct MarkerRule {
  std::string_view marker;
  // Positive: the populations whose cells set its level. Negative: those of the cells positive on it.
  std::span<const std::string_view> reference;
  bool required;
  bool negative = false;
  // Positive: populations negative on it. Its level is never below their top quantile: a level
  // within them (of a population that does not stand above them, or a split between two groups of
  // negative cells) sets no stain's positive cells apart.
  std::span<const std::string_view> negatives = {};
  // A T subset's marker: the population of the other subset, negative on it. Among the cells at
  // the lineage's level on the markers before it, the midpoint between the medians of the
  // reference's cells and of the other T cells sets the level, if lower (the reference may hold
  // only the brighter part of its subset), and the other T cells' own spread above it, mirrored
  // about the centre of the other subset's cells, is taken off the count (subset_level).
  std::span<const std::string_view> other_subset = {};
  bool subset() const { return !other_subset.empty(); }
};

// Where on side scatter a lineage's cells are counted: a lineage of lymphocytes up to the top of a
// population's side scatter, a lineage of monocytes in the band where monocytes sit.
class SideScatter {
 public:
  // At most at the top quantile of the side scatter of `population` (or of the lymphocytes', where
  // it has too few cells), up to where the monocytes begin where that is higher, and never where
  // granulocytes sit.
  static constexpr SideScatter up_to_top_of(std::string_view population) { return SideScatter(population); }
  // Only on the side scatter where monocytes sit, where the lineage's first positive marker's level
  // is read among the cells there (monocyte_band).
  static constexpr SideScatter monocyte_band() { return SideScatter({}); }

  bool in_monocyte_band() const { return top_of_.empty(); }
  std::string_view top_of() const { return top_of_; }

 private:
  explicit constexpr SideScatter(std::string_view top_of) : top_of_(top_of) {}
  std::string_view top_of_;
};

struct Lineage {
  // The kind of cell it reads, as the reasons name it ("T cells", "non-classical monocytes").
  std::string_view kind;
  std::vector<MarkerRule> markers;
  // Where set: the population against whose cells its negative markers are set.
  std::string_view own_cells = {};
  SideScatter scatter;
  // Read only beside the rule's first lineage, where that one's stain sets the sample's cells apart:
  // where it shows none, the model's cells may be of any kind, and levels set against them tell
  // none apart.
  bool beside_first = false;
  // Where set: the marker without which the panel does not tell the lineage's cells from others
  // that carry all of its markers (CD56, for CD8 T cells beside NK-T cells, which carry CD8 too).
  // Where the panel lacks it, the lineage is not read.
  std::string_view told_apart_by = {};
  // A lineage bright on CD16 and not on CD14, as neutrophils are: its cells are counted only where
  // the panel tells them from neutrophils (granulocytes_apart).
  bool told_from_granulocytes = false;
};

// How a rule sets the dead cells apart from the cells its population could miss.
enum class DeadApart : std::uint8_t {
  // Its cells are counted dead or alive (the lymphocytes).
  Counted,
  // By the lymphocytes' split on the viability dye where the dye splits them, else by their size
  // (dead_cells_by).
  LymphocytesSplit,
  // The same, and the rule is read only where the dye splits the dead from the living.
  LymphocytesSplitOnly,
  // Its living cells may sit higher and wider on the dye than living lymphocytes: where the dye
  // splits the lymphocytes, its dead cells lie as far above its own living cells, in their
  // spreads, as the lymphocytes' valley lies above the living lymphocytes (own_dead_level, where
  // its cells set that level); elsewhere as LymphocytesSplit.
  OwnSpread,
  // The same; and where the dye does not split the lymphocytes, a valley of its own cells on the dye
  // splits their dead from their living (or, where they show none, one of the cells it leaves out).
  OwnSpreadOrValley,
};

// Cells of the rule's population that another population holds where they are brighter on a
// marker: where `population` is answered, it holds a cell only where the cell is brighter on
// `marker` than the top quantile of the rule's population's own cells (those no brighter it takes
// in are no holder's: they are counted, and named as taken in); where it is not answered, the
// marker sets them apart instead, and the lineages' cells are read negative on it against the
// cells of `negative_against`.
struct HeldApart {
  std::string_view population;
  std::string_view marker;
  std::span<const std::string_view> negative_against;
  // The marker as the lineages read it where `population` is not answered: the last of theirs.
  MarkerRule negative_marker() const {
    return {.marker = marker, .reference = negative_against, .required = false, .negative = true};
  }
};

struct LeftOutRule {
  std::string_view population;
  std::vector<Lineage> lineages;
  std::vector<std::string_view> holders;
  DeadApart dead = DeadApart::LymphocytesSplit;
  std::optional<HeldApart> held_apart = {};
};

// Every rule, in the order the counts are reported.
const std::vector<LeftOutRule>& left_out_rules();

}  // namespace morvantix::model::competence::detail
