#include "core/model/event_checks/left_out_rules.hpp"

#include <array>

#include "core/model/event_checks/detail.hpp"

namespace morvantix::model::competence::detail {

const std::vector<LeftOutRule>& left_out_rules() {
  static constexpr std::array<std::string_view, 1> b{"B-cell"}, monocyte{"Monocyte"}, cd4{"CD4-T"}, cd8{"CD8-T"},
      nk{"NK"};
  static constexpr std::array<std::string_view, 3> not_t{"B-cell", "NK", "Monocyte"};

  // Every lineage: dead cells keep their markers, and are set apart by the viability dye, or by
  // their size where it does not split them (DeadApart); doublets by FSC-A against FSC-H, where the
  // panel has both; debris by its size (left_out). Beside each lineage: which other cells of blood
  // carry its markers, and what in the panel sets them apart. A lineage whose others nothing in the
  // panel sets apart is not read (a marker that does is required).

  // T cells (NK-T cells among them) carry CD3; B cells, NK cells and monocytes do not. A T cell sits
  // above the level the model's T cells set on CD3, never below the top of its B, NK and monocyte
  // cells there. Others with CD3: none in blood. Granulocytes and monocytes, which glow on many
  // channels by their autofluorescence and the antibodies they bind: side scatter (a lineage of
  // lymphocytes is counted up to where monocytes begin, never where granulocytes sit).
  static const MarkerRule cd3{.marker = "CD3", .reference = kTCells, .required = true, .negatives = not_t};
  static const Lineage t_lineage{
      .kind = "T cells", .markers = {cd3}, .scatter = SideScatter::up_to_top_of(kLymphocytes)};

  // B cells carry CD19 and CD20 (read on those the panel has); T cells carry neither, and a B cell's
  // level on each is never below the top of the model's T cells there. Others with them: none in
  // blood; granulocytes and monocytes glowing on them: side scatter.
  static const Lineage b_lineage{
      .kind = "B cells",
      .markers = {{.marker = "CD19", .reference = b, .required = false, .negatives = kTCells},
                  {.marker = "CD20", .reference = b, .required = false, .negatives = kTCells}},
      .scatter = SideScatter::up_to_top_of("B-cell")};

  // Negative on the B cells' markers, where the panel has them.
  static const MarkerRule no_cd19{"CD19", b, false, true}, no_cd20{"CD20", b, false, true};
  // CD16: set by the NK cells, never below the top of the T and B cells, which carry none.
  static constexpr std::array<std::string_view, 3> not_cd16{"CD4-T", "CD8-T", "B-cell"};
  static const MarkerRule cd16{.marker = "CD16", .reference = nk, .required = true, .negatives = not_cd16};
  static const MarkerRule no_cd3{"CD3", kTCells, true, true}, no_cd14{"CD14", monocyte, false, true};

  // NK cells carry CD56. So do NK-T cells, which carry CD3 too; B cells carry CD19 and CD20,
  // monocytes CD14, and B cells, monocytes and dendritic cells HLA-DR. An NK cell sits above the
  // model's NK cells' level on CD56, and below the midpoint between them and its T cells on CD3,
  // its B cells on CD19, CD20 and HLA-DR (against the B cells: a monocyte call can hold anything)
  // and its monocytes on CD14 (CD3 required, the others where the panel has them). CD56 is read
  // against no population negative on it: where the NK cells stand no more than the rest's own
  // spread above their median, on a stain that splits none of the sample's cells, the cells
  // counted are only as bright on it as the NK cells. Others with CD56: NK-T cells (CD3, required:
  // without it they are not told apart), monocytes that carry some (CD14, HLA-DR), dendritic cells
  // (HLA-DR); granulocytes: side scatter.
  static const Lineage nk_lineage{
      .kind = "NK cells",
      .markers = {{"CD56", nk, true}, no_cd3, no_cd19, no_cd20, no_cd14, {"HLA-DR", b, false, true}},
      .own_cells = "NK",
      .scatter = SideScatter::up_to_top_of("NK")};
  // Or on CD16, negative on the same markers: the CD56-dim NK cells, bright on CD16, may sit within
  // the CD56 negatives' spread. The non-classical monocytes are bright on CD16 as well and carry
  // HLA-DR, so this lineage is read only where the panel has HLA-DR; granulocytes, bright on CD16
  // too, sit above the NK cells' side scatter. Read beside the CD56 lineage, where that stain sets
  // the sample's cells apart. Others with CD16: neutrophils (side scatter), non-classical monocytes
  // (HLA-DR, required), NK-T cells (CD3).
  static const Lineage nk_cd16_lineage{.kind = "CD56-dim NK cells",
                                       .markers = {cd16, no_cd3, no_cd19, no_cd20, no_cd14, {"HLA-DR", b, true, true}},
                                       .own_cells = "NK",
                                       .scatter = SideScatter::up_to_top_of("NK"),
                                       .beside_first = true};

  // Classical monocytes carry CD14 and lymphocytes none. A monocyte sits in the band where monocytes
  // sit on side scatter, above the valley CD14 shows among the cells there, or where it shows none,
  // above the level the model's monocytes set; either never below the top of its lymphocytes on
  // CD14. Where the stain splits none of the sample's cells (the model may call one lineage's cells
  // monocytes), the cells counted are only as bright on it as the monocytes. Where the band shows no
  // valley and the stain splits the sample, the level reaches down to the lower edge of the model's
  // monocytes' own peak (kPeakEdge); and where the sample shows no granulocytes above the band, the
  // band reaches up to the upper edge of their peak on side scatter (monocytes_above_band). Others
  // with CD14: neutrophils, which carry a little in some blood (side scatter: they sit above the
  // band, and where none sits there the band reaches no higher than the monocytes' own peak),
  // dendritic cells, which carry a little (the level, above the lymphocytes' top), and lymphocytes
  // glowing on it (their top).
  static const Lineage cd14_monocytes{
      .kind = "monocytes",
      .markers = {{.marker = "CD14", .reference = monocyte, .required = true, .negatives = kLymphocyteCells}},
      .scatter = SideScatter::monocyte_band()};
  // Non-classical monocytes carry little CD14 but much CD16. So do NK cells, which carry CD56 as
  // well: a panel without CD56 does not tell the two apart, and CD16 is not read. In the same band,
  // a monocyte sits above CD16's valley among the cells there, or the NK cells' level on it (either
  // never below the top of the T and B cells), and below the midpoint between the model's
  // monocytes and its NK cells on CD56, its T cells on CD3 and its B cells on CD19 and CD20.
  // Neutrophils, bright on CD16 and without CD14 too, sit mostly above the band, but the low tail of
  // their side scatter reaches into it: a cell is counted only where the panel tells it from them
  // (granulocytes_apart: HLA-DR, CD14 above the lymphocytes' own, or side scatter below the
  // granulocytes' band the sample shows). Read beside the CD14 lineage, where CD14 sets the
  // sample's cells apart: where it does not, the cells the model calls monocytes may be of any kind,
  // NK cells among them.
  static const Lineage cd16_monocytes{
      .kind = "non-classical monocytes",
      .markers = {cd16, {"CD56", nk, true, true}, {"CD3", kTCells, false, true}, no_cd19, no_cd20},
      .own_cells = "Monocyte",
      .scatter = SideScatter::monocyte_band(),
      .beside_first = true,
      .told_from_granulocytes = true};

  // NK-T cells are T cells that carry CD56. Where the model answers NK-T they are its, and it holds
  // a T subset's cell only where that is brighter on CD56 than 99% of the subset's own cells; where
  // it does not, a T subset's cells lie below the midpoint between the subset and the NK cells on
  // CD56 (or the subset's own top where no NK cells are answered).
  static const HeldApart nk_t_cells{.population = "NK-T", .marker = "CD56", .negative_against = nk};
  // A T subset carries CD3 and its own marker, which the other T cells do not: a CD4 (CD8) T cell
  // sits above the T cells' level on CD3 and at the subset's level on CD4 (CD8), set against the
  // other subset's cells (subset_level). Others with CD4: monocytes, dimly (CD3, and the
  // lymphocytes' side scatter); with CD8: NK cells, dimly (CD3), and NK-T cells, which carry CD3 as
  // well and only CD56 sets apart (held apart; required: without it they are not told apart, and the
  // CD8 T cells are not read). Double-negative T cells carry neither marker and sit with the other
  // subset's negatives.
  const auto t_subset = [](std::string_view population, std::string_view kind, std::string_view marker,
                           std::span<const std::string_view> own, std::span<const std::string_view> other,
                           std::string_view told_apart_by) {
    return LeftOutRule{
        .population = population,
        .lineages = {{.kind = kind,
                      .markers = {cd3, {.marker = marker, .reference = own, .required = true, .other_subset = other}},
                      .own_cells = population,
                      .scatter = SideScatter::up_to_top_of(kLymphocytes),
                      .told_apart_by = told_apart_by}},
        .holders = {population, nk_t_cells.population},
        .held_apart = nk_t_cells};
  };

  static const std::vector<LeftOutRule> rules = {
      // T, B and NK cells, dead or alive: the lymphocytes hold their dead cells.
      {.population = "Lymphocytes",
       .lineages = {t_lineage, b_lineage, nk_lineage},
       .holders = {kLymphocytes},
       .dead = DeadApart::Counted},
      // The living lymphocytes: the dye is what defines them, so they are read only where it splits.
      {.population = "Live",
       .lineages = {t_lineage, b_lineage, nk_lineage},
       .holders = {kLive},
       .dead = DeadApart::LymphocytesSplitOnly},
      // B cells glow on the dye too where their bright CD20 spills into it.
      {.population = "B-cell", .lineages = {b_lineage}, .holders = {"B-cell"}, .dead = DeadApart::OwnSpreadOrValley},
      // Monocytes glow more on the dye on their own. Their dead are set by the classical monocytes'
      // cells alone (the first lineage's): the non-classical ones counted beside them may glow apart.
      {.population = "Monocyte",
       .lineages = {cd14_monocytes, cd16_monocytes},
       .holders = {"Monocyte"},
       .dead = DeadApart::OwnSpreadOrValley},
      t_subset("CD4-T", "CD4 T cells", "CD4", cd4, cd8, {}),
      t_subset("CD8-T", "CD8 T cells", "CD8", cd8, cd4, nk_t_cells.marker),
      // NK cells bright on CD16 glow on the dye where it spills into it. Not by a valley of their own:
      // the CD56-bright NK cells hardly glow and the CD56-dim ones do, and a valley between them
      // splits no dead cells from living ones.
      {.population = "NK", .lineages = {nk_lineage, nk_cd16_lineage}, .holders = {"NK"}, .dead = DeadApart::OwnSpread},
  };
  return rules;
}

}  // namespace morvantix::model::competence::detail
