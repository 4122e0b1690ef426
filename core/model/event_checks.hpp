#pragma once
// Checks of the model's per-cell calls against the sample's own events. The model reads every
// channel on scales fitted to the sample, and a sample made up unlike its training (no dead cells,
// one lineage expanded, many doublets) moves those scales under it: it then answers with confidence
// and is wrong. The events themselves do not move. Each check reads the compensated events on one
// fixed scale, r = asinh(x / 150) for every sample, and asks whether the cells the model placed in
// a population sit where that population's cells sit:
// - the viability split: the lymphocytes it calls dead and those it calls live form two peaks on
//   the viability dye, with a dip between them;
// - cells left out: few single living cells sit with a population on all of its markers (with
//   the T or B cells, for the lymphocytes) without being in it;
// - doublets taken in: few of the events in its lymphocytes or monocytes are two cells passing
//   together (FSC-A far above FSC-H);
// - cells taken in: few of the cells it calls monocytes sit above its CD14-bright monocytes on
//   side scatter, where granulocytes sit, or below them, where lymphocytes sit, or between them
//   but no brighter on CD14 than its lymphocytes;
// - the T subsets: the cells it calls CD4 (CD8) T cells stand apart from its other T cells on CD4 (CD8);
// - the lymphocytes' lineages: the cells it calls lymphocytes lie in its T, B and NK populations;
// - the NK-T cells: the cells it calls NK-T sit with its other T cells on CD3.
// A check whose channels or populations the sample lacks is not measured and never fires. The
// checks read every s-th cell (s = max(1, ⌊n / 50,000⌋)), as the novelty estimate does.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/competence.hpp"
#include "core/model/gate_geometry.hpp"

namespace morvantix::model::competence {

// The scale the checks read every fluorescence channel on: r = asinh(x / kEventCofactor).
inline constexpr double kEventCofactor = 150;
// Fewest sampled cells of a group (a population, its complement, the live or the dead) a check reads.
inline constexpr std::size_t kEventCheckCells = 50;

// The viability split: the smoothed histogram of the lymphocytes' viability values has no dip
// between the median of those called live and the upper quartile of those called dead when its
// lowest point there is at least this share of the lower of its two heights at those ends (a real
// split dips to a few per cent), nor, where the dead cells form a peak of their own, between that
// peak and the living cells'; with this share of all events called dead, the call is wrong. Where
// the dye shows no dead cells at all (one peak), the cells it calls dead are living lymphocytes
// that Live leaves out, and the call is judged as cells left out are (kLeftOutShare).
inline constexpr double kViabilityDipLimit = 0.5;
inline constexpr double kViabilityDeadQuantile = 0.75;
inline constexpr double kViabilityDeadShare = 0.005;
inline constexpr std::size_t kViabilityBins = 200;
inline constexpr double kViabilityBandwidth = 2;  // the smoothing's standard deviation, in bins

// A single cell: FSC-A / FSC-H at most this multiple of the single cells' median ratio (that of the
// lymphocytes, or of all events in a sample with too few of them). Two cells passing together add
// their areas while the height grows little, so a doublet's ratio lies well above this.
inline constexpr double kSingletRatio = 1.3;

// The error an answer may carry: 3 points of all events.
inline constexpr double kAnswerError = 0.03;

// Cells left out: single cells at a population's level on each of its markers that it does not
// hold, as a share of all events, are what its figure misses. The count reaches only cells as
// positive as those the population keeps, and as large: the cells a population leaves out are
// most often its dimmer and smaller ones, and the count falls short of them (by a tenth to a
// quarter where a figure is a few points off). So from half a point under the 3 points an answer
// may miss, the figure is wrong. The monocytes' and B cells' living cells, which may glow more on
// the viability dye than living lymphocytes (monocytes on their own, B cells where their bright
// CD20 spills into the dye), are told from their dead by a level on the dye set by their own
// spread (the classical monocytes' alone: the non-classical ones counted beside them may glow
// apart from them).
// A cell is at the level when it lies above the 5th percentile of the population's cells
// and above the midpoint between their median and that of the events negative on the marker
// (those below the level, found by halving again until the level holds still: when the population
// is most of the sample, the cells it leaves out are most of the other events). A marker it is
// negative on lies below the midpoint between its median and that of the cells positive on it.
// NK cells are counted on CD56, or on CD16 where the panel has HLA-DR and CD56 sets the sample's
// cells apart: the CD56-dim NK cells, bright on CD16, may sit within the CD56 negatives' spread,
// and HLA-DR, which the non-classical monocytes (bright on CD16 too) carry, tells those apart;
// granulocytes sit above the NK cells' side scatter.
// The T subsets' cells are negative on CD56: the NK-T cells are the NK-T population's, and where
// that is not answered (a request for the T subsets alone), CD56 sets them apart, below the
// midpoint between the subset's median and the NK cells' (or its own top where no NK cells are
// answered).
// On a T subset's marker (CD4, CD8) the level is at most the midpoint between the medians of the
// population's T cells and of the other T cells (a population may hold only its brighter part),
// and at least the valley of the T cells below that midpoint, where the marker splits them. The
// other T cells are negative on it, and a compensated negative spreads evenly about its centre in
// channel units however wide spillover makes it: as many of them as lie below the level's mirror
// about that centre (the median of the other subset's cells, or where they are too few, the
// centre of a normal read off the lower side of the other T cells: their 1st percentile and lower
// quartile, which cells left out, brighter, do not reach) are taken off the count. So a negative
// spread wide by spillover is not read as positive cells, and dim cells left out within its tail
// still are.
// The living lymphocytes (Live) are read so only where the viability dye splits the dead from the
// living, as the dye is what sets them apart.
// Dead cells keep their markers and belong to no population but the lymphocytes: where the
// viability dye splits the dead from the living they are set aside by the dye, elsewhere by their
// size, as dead cells are smaller on forward scatter than living ones (cells whose ln FSC-A lies
// more than kSmallerSpread spreads below the population's living cells, whose centre and spread
// are read from the upper half of its ln FSC-A, which dead cells do not reach).
// Nor is debris, however its stains read: no cell counted lies more than kDebrisSpread spreads
// below them, whatever the dye says of it. And where the population is itself debris, or holds too
// few cells to size them, the cells counted are debris when they spread on ln FSC-A as no cells of
// one kind do: the spread of their upper half (read as for the living cells) and that of their
// middle half (interquartile range / 1.349) both above kCellSizeSpread (cells of one kind spread
// by some 10-20 % on forward scatter, debris over a decade; doublets among cells widen only the
// first, dead cells only the second); then none is counted.
// A population the model hardly calls (fewer than kEventCheckCells sampled cells) sets no level of
// its own; then a cell is at the level when it lies above the deepest point between the two
// brightest peaks of the marker's smoothed histogram (peaks at least kValleyPeak of its highest,
// standing out of its ripples by kPeakDip), where that point falls below kValleyDip of the lower
// peak; a stain that does not split so is not measured. Whichever sets it, a positive marker's
// level is never below the top quantile (kOwnTopQuantile) of the cells negative on it: the T
// cells' on CD19 and CD20, the B, NK and monocytes' on CD3, the lymphocytes' on CD14 (a population
// that does not stand above them sets no stain's positive cells apart); and a stain's own split
// below that top, between two groups of negative cells, sets no level at all: their tail above
// it is no cell left out. Where the stain splits none of the sample's cells (CD14 where the model
// calls one lineage's cells monocytes; CD56, read against no negative population, where the NK
// cells it calls stand no more than the rest's own spread above their median), the cells counted
// are said only to be as bright on it as those the population keeps, not positive.
inline constexpr double kLeftOutShare = 0.025;
inline constexpr double kValleyPeak = 0.05;
inline constexpr double kValleyDip = 0.5;
// A peak stands out of the ripples of a histogram when it falls below this share of its height
// on the way to every higher point (a shoulder that falls less is part of the higher peak).
inline constexpr double kPeakDip = 0.8;
// and falls by more than this many times the counting noise of its height (a few cells' ripple).
inline constexpr double kPeakNoise = 3;
inline constexpr double kPositiveQuantile = 0.05;
// The quantile one spread below a normal's centre.
inline constexpr double kOneSpreadBelow = 0.1587;
inline constexpr double kSmallerSpread = 2.5;
inline constexpr double kDebrisSpread = 4;
inline constexpr double kCellSizeSpread = 0.25;
// The lower side of the other T cells' spread on a subset's marker: the quantile its centre is read from.
inline constexpr double kNegativeLowSide = 0.99;
inline constexpr double kNormalLowSide = 2.3263;   // that quantile of a standard normal
inline constexpr double kNormalQuartile = 0.6745;  // its upper quartile
// T, NK and B cells are lymphocytes: those left out are counted on the side scatter of the NK (B)
// cells the model holds (at most its top quantile), or of its lymphocytes for T cells and where it
// holds too few, or up to where the monocytes begin where that is higher (the 1st percentile of
// the quarter of its monocytes brightest on CD14: its own cells end where it drew their gate),
// and never above kGranulocyteScatter times the median of its lymphocytes (a gate that took some
// granulocytes in reaches up to them): where granulocytes and monocytes, which glow on many
// channels by their autofluorescence and the antibodies they bind, do not sit. A marker with too
// few cells positive on it to set a midpoint is negative below the population's own top quantile.
inline constexpr double kOwnTopQuantile = 0.99;
// Monocytes left out are counted only where monocytes sit: on side scatter between the 1st and
// the 99th percentile of the quarter of the model's monocytes brightest on CD14 (of the cells
// above the CD14 valley, where the model hardly calls monocytes), above the lymphocytes' 99th
// percentile (where that lies below the bright quarter's median: lymphocytes that reach higher
// hold cells from where monocytes sit) and below kGranulocyteScatter times their median
// (granulocytes sit about eight times higher than lymphocytes, monocytes about three times),
// where it has kEventCheckCells of them to place the band by; and on CD14 above the valley the
// stain shows among the cells of that band, or, where it shows none, above the level the model's
// monocytes set (as for every population). Non-classical monocytes carry little CD14 but much
// CD16: in the same band they are also counted on CD16 above its valley there (or the level the
// model's NK cells set, never below the T and B cells' top quantile), where they are negative on
// CD56, CD3, CD19 and CD20; NK cells, bright on CD16 too, carry CD56, so without CD56 in the panel
// CD16 is not read, nor where CD14 sets no monocytes apart (where the cells the model calls
// monocytes may be of any kind, NK cells among them).
inline constexpr double kGranulocyteScatter = 5;

// Cells taken in: the cells called monocytes above the 99th percentile of the side scatter of the
// quarter of them brightest on CD14, or above kGranulocyteScatter times the lymphocytes' median
// where that is lower (where granulocytes sit), or below the bright quarter's 1st percentile
// (where lymphocytes sit), as a share of all events, may be at most 3 points each; and so may
// those between, where monocytes sit, that are no brighter on CD14 than 99% of the lymphocytes
// (kOwnTopQuantile; than the stain's valley, where it splits the sample's cells below that top:
// lymphocytes glowing on CD14 reach up among the monocytes), which carry none: dendritic cells,
// basophils, NK cells (but for the non-classical monocytes among them, at the level of the
// monocytes' CD16 lineage above). Those above and those dim hold different cells, and together
// they may be at most 3 points too.
inline constexpr double kBrightQuarter = 0.75;
inline constexpr double kScatterQuantile = 0.99;
inline constexpr double kTakenInShare = kAnswerError;

// Doublets taken in: the events of an answered population whose FSC-A / FSC-H is above
// kSingletRatio times the single cells' ratio, as a share of all events, may be at most 3 points.
// One reason names the population holding most of them, and the populations under it (holding all
// but kWithinShare of their cells inside it) whose figures the same doublets put out of range.
inline constexpr double kDoubletShare = kAnswerError;
inline constexpr double kWithinShare = 0.01;

// Lymphocytes are T, B and NK cells: of the model's living lymphocytes, nearly all lie in its T, B
// and NK populations (those it answers; the T cells' CD4-T and CD8-T at least), and of all its
// lymphocytes, all but those it calls dead. Where fewer than kLineageShare of its lymphocytes, and
// (where it answers Live) fewer than kLiveLineageShare of those it calls living, lie in them, the
// events it holds in none of them (debris, on a sample of no cells) are not lymphocytes; from 3
// points of all events, its Lymphocytes figure is wrong. Its dead cells alone, in a sample with
// many, leave the first share low and the second high. Where the viability split fires, the cells
// it calls dead may be living lymphocytes, and the lineages are not measured.
inline constexpr double kLineageShare = 0.3;
inline constexpr double kLiveLineageShare = 0.75;
inline constexpr double kNoLineageShare = kAnswerError;

// The T subsets: (median of the subset - median of the other T cells) / (the sum of the two groups'
// spreads, interquartile range / 1.349) on the subset's marker; separate subsets lie well above 1.
inline constexpr double kSubsetSeparation = 1.0;

// NK-T cells are T cells: on CD3 their median lies with the other T cells' (CD4-T and CD8-T), more
// than kNkTCd3Position of the way up from the B cells' median, which are negative on it. Below
// that, the cells called NK-T are mostly CD3-negative (NK cells, where spillover lifts the
// negatives' spread); from 3 points of all events, its NK-T figure is wrong.
inline constexpr double kNkTCd3Position = 0.5;
inline constexpr double kNkTShare = kAnswerError;

// One population the prediction answered: its name and one flag per cell of the sample.
struct AnsweredPopulation {
  std::string_view name;
  std::span<const std::uint8_t> cells;
};

// The lymphocytes' viability values on their own: one peak (the dye shows no dead cells), two peaks
// without a valley between them (it does not split them), or two peaks split by a valley (peaks
// and valley as kValleyPeak and kValleyDip say).
enum class DyePeaks : std::uint8_t { One, Two, Split };

struct ViabilitySplit {
  bool measured = false;           // a viability channel, Lymphocytes and Live, and enough live and dead cells
  bool read = false;               // the sample has a viability channel
  bool called = false;             // and the model answered Lymphocytes and Live
  std::string channel;             // the viability channel's $PnN
  std::size_t dead_cells = 0;      // sampled events called lymphocytes but not live
  double dead_share = 0;           // those, of all sampled events
  double dip = 1;                  // lowest smoothed density between the two ends / the lower one at them (or peaks)
  double valley = 0;               // where that lowest density lies (r); meaningful when the dye splits
  DyePeaks peaks = DyePeaks::One;  // of the lymphocytes' dye values, where measured
  // Where the split between the living cells' median and the dead cells' upper quartile is none:
  // the cells called dead form a peak of their own on the dye, and the dip is read between it and
  // the living cells' peak.
  bool dead_peak = false;
  bool fires() const {
    return measured && dip >= kViabilityDipLimit &&
           dead_share >= (peaks == DyePeaks::One ? kLeftOutShare : kViabilityDeadShare);
  }
  bool splits() const { return measured && dip < kViabilityDipLimit; }
};

// How the dead cells were set apart from the cells a population could miss.
enum class DeadCells : std::uint8_t {
  Counted,         // the lymphocytes hold dead cells: they are counted
  ByDye,           // the viability dye splits them from the living
  ByOwnDye,        // the lineage's own cells split on the dye, where the lymphocytes' split is not read
  ByScatterNoDye,  // by their size: the sample has no viability dye the model reads
  // By their size, where the cells the model calls dead and those it calls live do not split on the dye:
  ByScatterElsewhere,  // the dye splits the lymphocytes, but the model's dead cells do not sit where it puts dead cells
  ByScatterNoDead,     // the dye shows no second peak: no dead cells
  ByScatterNoSplit,    // the dye shows a second peak but no valley before it
  ByScatterTooFew,     // by their size: too few lymphocytes are called dead to measure the dye's split
  ByScatterNoCall,     // by their size: the model answered no live lymphocytes to measure it by
};

// One lineage of a rule as read: the markers a counted cell is positive on and those it is negative on.
struct LineageMarkers {
  std::vector<std::string> positive;
  std::vector<std::string> negative;
  // A subset marker whose level lies below the population's own cells (at the midpoint between
  // them and the other T cells): the cells counted are dimmer on it than those it keeps.
  std::string dimmer = {};
  // A marker on which the sample's cells show no split into negative and positive ones: the cells
  // counted are as bright on it as the population's own, which it does not show to be positive.
  std::string unsplit = {};
  bool operator==(const LineageMarkers&) const = default;
};

struct LeftOutCells {
  std::string population;
  // The markers read, by lineage: a cell is counted when it sits at the level of one of them (one
  // lineage but for the lymphocytes, whose T and B cells are two).
  std::vector<LineageMarkers> lineages;
  std::vector<std::string> holders;  // the answered populations that may hold such cells
  DeadCells dead = DeadCells::Counted;
  std::size_t dead_called = 0;  // of ByScatterTooFew: the sampled lymphocytes called dead
  bool debris = false;          // the cells counted spread on forward scatter as debris does: none is counted
  double share = 0;
  bool singles_read = true;  // doublets were set apart by FSC-A against FSC-H (the panel has both)
  // Of those, the cells another holder takes in although on this marker they sit with the
  // population's own (T cells in an NK-T population, no brighter on CD56 than the subset's cells).
  std::string taken_on;
  double taken_share = 0;
  double limit = kLeftOutShare;
  bool fires() const { return share >= limit; }
};

struct TakenIn {
  bool measured = false;
  bool granulocyte_bound = false;  // the upper bound is that of the lymphocytes' median
  double share = 0;                // above the CD14-bright monocytes' side scatter
  double below_share = 0;          // below it
  bool dim_measured = false;       // the lymphocytes' CD14 was read
  double dim_share = 0;            // within it, no brighter on CD14 than the lymphocytes
  bool fires() const { return measured && share >= kTakenInShare; }
  bool fires_below() const { return measured && below_share >= kTakenInShare; }
  bool fires_dim() const { return dim_measured && dim_share >= kTakenInShare; }
  // Those above and the dim ones together, none counted twice. Not those below: the monocytes
  // dimmer on CD14 than the bright quarter are smaller too, and a few of them sit below its side
  // scatter in a right call.
  double together() const { return (measured ? share : 0) + (dim_measured ? dim_share : 0); }
  // Where neither alone reaches the limit but together they do: the figure holds that many cells
  // all the same.
  bool fires_together() const {
    return measured && !fires() && !fires_below() && !fires_dim() && together() >= kTakenInShare;
  }
};

struct DoubletsTakenIn {
  std::string population;
  double share = 0;  // events of the population that are doublets, of all events
  // The answered populations that hold all but 1 % of its cells: those it lies under.
  std::vector<std::string> within;
  bool fires() const { return share >= kDoubletShare; }
};

struct SubsetSeparation {
  std::string population;
  std::string marker;
  double separation = 0;
  bool fires() const { return !(separation >= kSubsetSeparation); }
};

struct NkTOnCd3 {
  bool measured = false;  // CD3, and kEventCheckCells sampled cells of NK-T, of B-cell and of CD4-T and CD8-T
  double position = 1;    // (NK-T's median - B-cell's) / (the other T cells' median - B-cell's) on CD3
  double share = 0;       // the cells called NK-T, of all events
  bool fires() const { return measured && share >= kNkTShare && !(position > kNkTCd3Position); }
};

struct LymphocyteLineages {
  bool measured = false;
  std::vector<std::string> lineages;  // the T, B and NK populations answered, in a fixed order
  double share = 1;                   // of the sampled lymphocytes, those in one of them
  bool live_read = false;             // Live answered, with kEventCheckCells of the lymphocytes in it
  double live_share = 1;              // of those, the share in one of them
  double none_share = 0;              // the lymphocytes in none of them, of all events
  bool fires() const {
    return measured && none_share >= kNoLineageShare && share < kLineageShare &&
           (!live_read || live_share < kLiveLineageShare);
  }
};

struct EventEvidence {
  std::size_t cells_read = 0;
  ViabilitySplit viability;
  std::vector<LeftOutCells> left_out;     // the populations measured, in a fixed order
  std::vector<DoubletsTakenIn> doublets;  // every answered population, in the order answered
  TakenIn monocytes_taken_in;
  std::vector<SubsetSeparation> subsets;  // the T subsets measured
  LymphocyteLineages lineages;
  NkTOnCd3 nk_t;
};

// The evidence from the sample (every channel in the model scale, as the preprocessing left it) and
// the populations the prediction answered.
EventEvidence event_evidence(const gate_geometry::Sample& sample, std::span<const AnsweredPopulation> populations);

// Declines a report that was not declined already when some check fires: one reason per check
// that fired, and the action of a sample outside the model's competence; leaves it alone otherwise.
void judge_event_evidence(CompetenceReport& report, const EventEvidence& evidence);

}  // namespace morvantix::model::competence
