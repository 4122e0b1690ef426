/*
 * Turns a file's events and channel list into the inputs the gating model reads, and works out
 * which requested populations the panel's markers can support. prepare_panel runs its steps in a
 * fixed order: compensate, resolve the channels, refuse unreadable panels, set blank channels
 * apart, fit the scales, transform the values, then settle duplicate identities and gather the
 * tokens. Later steps rely on a channel's position being both its index in the channel list and
 * its column in the event matrix. A panel that cannot be prepared comes back as an error value,
 * while unusable compensation only draws a warning on stderr.
 */
#include "core/model/preprocess.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <unordered_map>

#include "core/common/parallel.hpp"
#include "core/common/quantiles.hpp"
#include "core/common/sort_values.hpp"
#include "core/common/unicode.hpp"
#include "core/compensation/apply.hpp"
#include "core/compensation/matrix.hpp"
#include "core/fcs/parameters.hpp"
#include "core/transforms/asinh.hpp"

namespace morvantix::model::preprocess {

namespace {

// A channel without a class counts as unresolved, which is_usable rejects, so the model does not
// read it even when it carries a stain.
ChannelCategory category_of(const marker_vocab::ChannelResolution& r) {
  if (!r.channel_class) return ChannelCategory::Unresolved;
  switch (*r.channel_class) {
    case marker_vocab::ChannelClass::Marker: return ChannelCategory::Marker;
    case marker_vocab::ChannelClass::Scatter: return ChannelCategory::Scatter;
    case marker_vocab::ChannelClass::Technical: return ChannelCategory::Technical;
    case marker_vocab::ChannelClass::Viability: return ChannelCategory::Viability;
    case marker_vocab::ChannelClass::Dump: return ChannelCategory::Dump;
  }
  return ChannelCategory::Unresolved;
}

bool is_usable(ChannelCategory c) {
  return c == ChannelCategory::Marker || c == ChannelCategory::Scatter || c == ChannelCategory::Viability ||
         c == ChannelCategory::Dump;
}

// Index of a rank: round(q × (n − 1)), halves away from zero, within [0, n − 1].
std::size_t rank_of(double q, std::size_t n) {
  // Needs at least one event, since n - 1 would wrap around at zero; the callers return early for
  // an empty file. For q = 0.5 and n = 4 the product is 1.5, which rounds to index 2.
  return quantiles::rank_pair(n, std::round(q * static_cast<double>(n - 1))).lo;
}

// The values at two ranks of the column sorted in the total order with NaN last.
std::pair<double, double> values_at_ranks(std::vector<double>& column, std::size_t upper, std::size_t lower) {
  select_nth_nan_last(column, upper);
  // Saved before the second selection, which may move this element.
  const double at_upper = column[upper];
  select_nth_nan_last(std::span<double>(column).first(upper + 1), lower);
  return {at_upper, column[lower]};
}

// The file's events compensated with its spillover, or nothing when there is none or it cannot be
// used: the model then reads the events as they are, and a warning names the file and the reason.
std::optional<fcs::EventMatrix> compensated_events(const fcs::FcsFile& file,
                                                   std::optional<std::string_view> source_path) {
  // Returns an empty result in every case, so each failure below can warn and leave in one
  // statement. The warning names the source path if there is one, then $FIL, then a general
  // phrase; both texts are escaped because they can hold text taken from the file.
  auto uncompensated = [&](const std::string& reason) -> std::optional<fcs::EventMatrix> {
    const std::string* named = file.text.keyword("$FIL");
    const std::string_view name = source_path ? *source_path : named ? std::string_view(*named) : "the sample";
    std::fprintf(stderr, "[morvantix-core] WARNING: %s: %s, so the gating model reads its events uncompensated\n",
                 unicode::escape_for_log(name).c_str(), unicode::escape_for_log(reason).c_str());
    return std::nullopt;
  };
  if (!file.text.spillover) {
    // A spillover keyword the reader could not use leaves the events uncompensated too.
    if (file.text.spillover_issues.empty()) return std::nullopt;
    // Only the first issue is reported, even if the reader recorded several.
    const fcs::SpilloverIssue& issue = file.text.spillover_issues.front();
    if (issue.kind == fcs::SpilloverIssue::Kind::LegacyCompUnsupported) {
      return uncompensated("its compensation is only in the legacy $COMP keyword, which is not supported");
    }
    return uncompensated(fmt::format("its {} keyword could not be read ({})", issue.keyword,
                                     fcs::describe_spillover_problem(issue.problem)));
  }
  auto matrix = compensation::CompensationMatrix::from_spillover(*file.text.spillover);
  if (!matrix)
    return uncompensated(fmt::format("its spillover matrix cannot be applied ({})", matrix.error().display()));
  // Collected in the order of the matrix's channels, so that entry k is the event column for
  // matrix channel k.
  std::vector<std::size_t> columns;
  for (const auto& channel : matrix->channels) {
    const fcs::FcsParameter* p = fcs::find_parameter(file.text.parameters, channel);
    // One unknown channel name gives up the whole matrix: applying the rest would leave that
    // channel's spill in the others.
    if (p == nullptr) {
      return uncompensated(fmt::format("its spillover matrix names {}, which is not a parameter of the file", channel));
    }
    columns.push_back(static_cast<std::size_t>(p->index));
  }
  auto applied = compensation::apply_compensation(file.events, *matrix, columns);
  if (!applied)
    return uncompensated(fmt::format("its spillover matrix cannot be applied ({})", applied.error().display()));
  return std::move(*applied);
}

std::string transform_of(const std::string& name, ChannelCategory category) {
  // The name is tested as well as the category, so an FSC or SSC channel gets the linear scale
  // even when the vocabulary did not class it as scatter. The prefix test comes before the
  // technical one and wins for such names. TIME must match whole: "Time" stays raw, while an
  // unclassed "Time2" gets the asinh scale.
  const std::string upper = unicode::to_upper(name);
  if (category == ChannelCategory::Scatter ||
      (upper.size() >= 3 && (upper.starts_with("FSC") || upper.starts_with("SSC")))) {
    return std::string(kLinearPercentile);
  }
  if (category == ChannelCategory::Technical || upper == "TIME") return std::string(kRaw);
  return std::string(kAsinhData);
}

std::vector<double> column_of(const fcs::EventMatrix& events, std::size_t column) {
  std::vector<double> values(events.rows());
  for (std::size_t i = 0; i < events.rows(); ++i) values[i] = events.at(i, column);
  return values;
}

double percentile_scale_of(const fcs::EventMatrix& events, std::size_t column) {
  const std::size_t n = events.rows();
  if (n == 0) return 1.0;
  std::vector<double> values = column_of(events, column);
  const std::size_t upper = rank_of(kUpperPercentile, n);
  select_nth_nan_last(values, upper);
  const double top = values[upper];
  // The floor of 1 also catches NaN, for which the comparison is false. The result is used as a
  // divisor, so it must never be zero or negative.
  return top >= 1.0 ? top : 1.0;
}

// The sample text of the control-tube check: $FIL, else $SRC, else "unknown", then the file name
// the sample was opened from (never its folders), all lower-cased.
std::string sample_text(const fcs::FcsFile& file, std::optional<std::string_view> source_path) {
  const std::string* named = file.text.keyword("$FIL");
  if (named == nullptr) named = file.text.keyword("$SRC");
  std::string text = unicode::to_lower(named != nullptr ? std::string_view(*named) : std::string_view("unknown"));
  if (source_path) {
    // Going through u8string makes the path read the bytes as UTF-8 whatever the platform's narrow
    // encoding is.
    const std::filesystem::path path(std::u8string(source_path->begin(), source_path->end()));
    const std::u8string file_name = path.filename().u8string();
    text += ' ';
    text += unicode::to_lower(std::string_view(reinterpret_cast<const char*>(file_name.data()), file_name.size()));
  }
  return text;
}

std::vector<std::string> readability_reasons(const fcs::FcsFile& file, std::optional<std::string_view> source_path,
                                             std::span<const PanelChannel> channels) {
  std::vector<std::string> reasons;
  const std::string text = sample_text(file, source_path);
  // The words are matched anywhere in the lower-cased text, so a file opened as "COMP_CD4.fcs"
  // matches "comp". One match is enough, and the break keeps the reason from being added twice.
  for (const char* word : {"compensation control", "stained control", "comp"}) {
    if (text.find(word) != std::string::npos) {
      reasons.emplace_back(kControlTubeReason);
      break;
    }
  }
  // Two separate signs of a stained panel: a channel the vocabulary recognises, or stain text on a
  // channel that is neither scatter nor technical. Unrecognised stains therefore avoid the "no
  // marker names" reason, but they are not usable and add nothing to the count below.
  bool named_marker = false, stained = false;
  for (const PanelChannel& c : channels) {
    named_marker = named_marker || c.category == ChannelCategory::Marker || c.category == ChannelCategory::Viability ||
                   c.category == ChannelCategory::Dump;
    stained = stained || (c.category != ChannelCategory::Scatter && c.category != ChannelCategory::Technical &&
                          !unicode::trim(c.stain).empty());
  }
  if (!named_marker && !stained) {
    reasons.emplace_back(kNoMarkerNamesReason);
  } else {
    // A marker on several channels counts once, while each dump channel counts by itself: CD3 on
    // two channels plus two dump channels make 3. Scatter channels are left out because they are
    // no markers.
    std::unordered_set<std::string> identities;
    std::size_t dumps = 0;
    for (const PanelChannel& c : channels) {
      if (!c.usable) continue;
      if (c.category == ChannelCategory::Dump) {
        ++dumps;
      } else if (c.category != ChannelCategory::Scatter && c.identity) {
        identities.insert(*c.identity);
      }
    }
    if (identities.size() + dumps < kMinimumMarkerSet) reasons.emplace_back(kTooFewMarkersReason);
  }
  return reasons;
}

// A channel the model would read on which every event of the file holds one value recorded
// nothing: it loses its identity (and with it its marker token, its place in the checks and in the
// gates) and is listed instead. Channels are read off the events as acquired, before compensation
// spreads other channels into them. Where the events hold one value on every channel the model
// would read (no event, one event, or events all alike) no channel stands apart from the others:
// those are no cells, not a panel with channels missing, and nothing is set apart.
void set_apart_blank_channels(const fcs::EventMatrix& events, PanelInputs& in) {
  // Holds positions, which serve both as event columns and as indices into in.channels; held[k]
  // then belongs to the channel at read[k].
  std::vector<std::size_t> read;
  for (const PanelChannel& c : in.channels) {
    if (c.usable && c.identity) read.push_back(c.position);
  }
  const auto held = one_value_columns(events, read);
  // Also returns when no channel is to be read, because all_of holds for an empty list.
  if (std::all_of(held.begin(), held.end(), [](const auto& h) { return h.has_value(); })) return;
  for (std::size_t k = 0; k < read.size(); ++k) {
    if (!held[k]) continue;
    PanelChannel& c = in.channels[read[k]];
    const std::string_view stain = unicode::trim(c.stain);
    std::string label = stain.empty() ? c.name : fmt::format("{} ({})", stain, c.name);
    // The identity is recorded here before the next statement clears it.
    in.blank_channels.push_back({c.position, std::move(label), *c.identity, *held[k]});
    c.identity.reset();
    // The category and transform stay as they were, so the column is still scaled along with the
    // others; only the token selection passes it over.
    c.usable = false;
  }
}

}  // namespace

// Returns the asinh cofactor and the value that will map to 1. Both are fitted on this file's own
// events, so the same raw value can land elsewhere in another file.
std::pair<double, double> estimate_channel_scale(const fcs::EventMatrix& events, std::size_t column) {
  const std::size_t n = events.rows();
  if (n == 0) return {kDefaultCofactor, kDefaultTop};
  std::vector<double> values = column_of(events, column);
  const auto [at_upper, low] = values_at_ranks(values, rank_of(kUpperPercentile, n), rank_of(kLowerPercentile, n));
  const double top = at_upper >= 1.0 ? at_upper : 1.0;  // NaN counts as 1
  // A negative low rank shows how far the noise spreads below zero and sets the width; otherwise,
  // or when it is NaN, a thousandth of the top is used. With a top of 50000, a low value of -200
  // gives a cofactor of 200 and a low value of 5 gives 50.
  const double width = low < 0 ? -low : top / 1000.0;
  // As top is at least 1, the range from 1 to top is never empty. A low value of -200 under a top
  // of 100 is cut to 100.
  const double cofactor = std::min(std::max(width, 1.0), top);
  return {cofactor, top};
}

// The result points into the span that was passed in, so those channels must stay alive and in
// place for as long as it is used. Channels that are not usable or have no identity, blank ones
// included, are passed over.
std::vector<const PanelChannel*> resolve_duplicate_identities(std::span<const PanelChannel> channels) {
  // Remembers the order of first appearance, since the hash map has none; this keeps the warnings
  // in the same order from run to run.
  std::vector<std::string> order;
  std::unordered_map<std::string, std::vector<const PanelChannel*>> groups;
  for (const PanelChannel& c : channels) {
    if (!c.usable || !c.identity) continue;
    auto [it, inserted] = groups.try_emplace(*c.identity);
    if (inserted) order.push_back(*c.identity);
    it->second.push_back(&c);
  }
  std::vector<const PanelChannel*> kept;
  for (const std::string& identity : order) {
    const auto& members = groups.at(identity);
    // Dump channels share one identity without measuring the same thing, so all of them are kept.
    if (members.size() == 1 || identity == "DUMP") {
      kept.insert(kept.end(), members.begin(), members.end());
      continue;
    }
    const auto linear = std::find_if(members.begin(), members.end(),
                                     [](const PanelChannel* c) { return c->acquisition == "linear"; });
    const bool any_log = std::any_of(members.begin(), members.end(),
                                     [](const PanelChannel* c) { return c->acquisition == "log"; });
    // When a marker was acquired both ways, the first linear channel is taken and the logarithmic
    // ones are dropped.
    if (linear != members.end() && any_log) {
      kept.push_back(*linear);
      continue;
    }
    std::fprintf(stderr,
                 "[morvantix-core] WARNING: %zu channels map to identity %s with no log/lin distinction (all "
                 "amplification=%s); possible vocabulary mismapping\n",
                 members.size(), unicode::escape_for_log(identity).c_str(), members.front()->acquisition.c_str());
    // With nothing to tell the channels apart, the one that comes first in the panel is kept.
    kept.push_back(members.front());
  }
  // Groups were emitted one after another, so positions can be out of order: DUMP at 1 and 5 with
  // CD3 at 3 gives 1, 5, 3, which is put back to 1, 3, 5.
  std::sort(kept.begin(), kept.end(),
            [](const PanelChannel* a, const PanelChannel* b) { return a->position < b->position; });
  return kept;
}

std::vector<std::string> unresolved_channel_labels(std::span<const PanelChannel> channels) {
  std::vector<std::string> labels;
  for (const PanelChannel& c : channels) {
    const std::string_view stain = unicode::trim(c.stain);
    // A channel set apart as blank has lost its identity too, but it keeps its category and so
    // does not show up here.
    if (c.category == ChannelCategory::Unresolved && !c.identity && !stain.empty()) {
      labels.push_back(fmt::format("{} ({})", stain, c.name));
    }
  }
  return labels;
}

std::optional<std::vector<std::string>> population_chain(const ModelBundle& bundle, std::string_view target) {
  // The cascade is searched with the spelling as given. Only when that finds nothing is the
  // lower-cased name tried as a gate, which then forms a chain of one.
  if (const auto it = bundle.manifest.cascade.find(target); it != bundle.manifest.cascade.end())
    return it->second.chain;
  std::string gate = unicode::to_lower(target);
  if (bundle.manifest.gates.contains(gate)) return std::vector<std::string>{std::move(gate)};
  return std::nullopt;
}

PanelCoverage panel_coverage(const ModelBundle& bundle, std::span<const std::string> targets,
                             std::vector<std::string> markers_read, std::vector<std::string> markers_without_embedding,
                             std::vector<std::string> unmatched_channels, std::vector<BlankChannel> blank_channels) {
  PanelCoverage c;
  c.requested_populations.assign(targets.begin(), targets.end());
  // Copied for quick lookup while markers_read is still filled; the vector itself is moved into
  // the result at the end.
  const std::unordered_set<std::string> read(markers_read.begin(), markers_read.end());
  for (const std::string& target : targets) {
    const auto chain = population_chain(bundle, target);
    if (!chain) {
      c.not_in_repertoire_populations.push_back(target);
      continue;
    }
    c.in_repertoire_populations.push_back(target);
    std::vector<std::string> missing;
    for (const std::string& gate : *chain) {
      const auto it = bundle.manifest.gates.find(gate);
      // A gate in the chain that the manifest does not describe adds no requirement.
      if (it == bundle.manifest.gates.end()) continue;
      for (const std::string& marker : it->second.required_markers) {
        // The linear search avoids repeats when several gates of a chain need the same marker, and
        // keeps the markers in chain order.
        if (!read.contains(marker) && std::find(missing.begin(), missing.end(), marker) == missing.end()) {
          missing.push_back(marker);
        }
      }
    }
    if (missing.empty()) continue;
    // A target requested twice replaces its earlier entry instead of adding a second one, although
    // the population lists above do hold it twice.
    auto entry = std::find_if(c.missing_required_markers.begin(), c.missing_required_markers.end(),
                              [&](const auto& e) { return e.first == target; });
    if (entry != c.missing_required_markers.end()) {
      entry->second = std::move(missing);
    } else {
      c.missing_required_markers.emplace_back(target, std::move(missing));
    }
  }
  c.markers_read = std::move(markers_read);
  c.markers_without_embedding = std::move(markers_without_embedding);
  c.unmatched_channels = std::move(unmatched_channels);
  c.blank_channels = std::move(blank_channels);
  return c;
}

std::unordered_set<std::string> vocabulary_identities(const marker_vocab::MarkerVocabulary& vocabulary) {
  std::unordered_set<std::string> identities;
  // Only the identities are gathered, not the names that map to them; the set merges identities
  // reached from several names.
  for (const auto* table : {&vocabulary.markers, &vocabulary.scatter, &vocabulary.technical, &vocabulary.viability}) {
    for (const auto& [key, identity] : *table) identities.insert(identity);
  }
  return identities;
}

std::expected<PanelInputs, PanelProblem> prepare_panel(const fcs::FcsFile& file,
                                                       const marker_vocab::MarkerVocabulary& vocabulary,
                                                       const ModelBundle& bundle,
                                                       std::optional<std::string_view> source_path) {
  try {
    PanelInputs in;
    const std::optional<fcs::EventMatrix> compensated = compensated_events(file, source_path);
    // A reference to whichever matrix applies, so the compensated copy must live as long as m is
    // used.
    const fcs::EventMatrix& m = compensated ? *compensated : file.events;
    in.compensated = compensated.has_value();
    in.n_cells = m.rows();
    const std::size_t n = m.rows();
    const std::size_t p = file.text.parameters.size();
    // The loops below read p columns from every row, so a narrower matrix would be read past its
    // end. Surplus columns are ignored.
    if (m.columns() < p) {
      return std::unexpected(CoreError::dimension_mismatch(p, m.columns()));
    }

    for (std::size_t j = 0; j < p; ++j) {
      const fcs::FcsParameter& parameter = file.text.parameters[j];
      PanelChannel c;
      c.position = j;
      c.key = fmt::format("c{}", j);
      c.name = parameter.name;
      c.stain = parameter.label.value_or("");
      c.resolution = marker_vocab::resolve_channel(vocabulary, c.name, c.stain);
      c.identity = c.resolution.canonical;
      // A column the program computed (an embedding's, for example) carries no stain: it is neither
      // read nor counted among the panel's stained channels.
      c.category = parameter.derived ? ChannelCategory::Technical : category_of(c.resolution);
      // Clearing the identity keeps a derived column away from the tokens even when its name
      // resembles a marker.
      if (parameter.derived) c.identity.reset();
      c.usable = is_usable(c.category);
      c.transform = transform_of(c.name, c.category);
      if (parameter.amplification.is_logarithmic()) {
        c.acquisition = "log";
        c.log_decades = parameter.amplification.decades;
      } else {
        c.acquisition = "linear";
      }
      in.channels.push_back(std::move(c));
    }

    // Whether the panel can be read depends on its channels alone; a refused panel is not transformed.
    if (auto reasons = readability_reasons(file, source_path, in.channels); !reasons.empty()) {
      return std::unexpected(Unreadable{std::move(reasons)});
    }

    // Comes after the readability check, so blank channels still count towards the minimum marker
    // set, and before duplicates are settled, so a blank channel cannot be chosen over one that
    // recorded the same marker.
    set_apart_blank_channels(file.events, in);

    // Scales, fitted on the events; channels are independent, so they are fitted side by side.
    std::vector<std::uint8_t> out_of_memory(p, 0);
    parallel::for_blocks(p, 1, [&](std::size_t begin, std::size_t end) {
      for (std::size_t j = begin; j < end; ++j) {
        PanelChannel& c = in.channels[j];
        try {
          if (c.transform == kAsinhData) {
            c.asinh_parameters = estimate_channel_scale(m, j);
          } else if (c.transform == kLinearPercentile) {
            c.percentile_scale = percentile_scale_of(m, j);
          }
        } catch (const std::bad_alloc&) {
          out_of_memory[j] = 1;
        }
      }
    });
    // Raised again on the calling thread, where the outer catch turns it into the error result.
    if (std::find(out_of_memory.begin(), out_of_memory.end(), 1) != out_of_memory.end()) throw std::bad_alloc();

    // Every channel in the model scale, computed in double precision, stored in single.
    in.transformed.resize(n * p);
    enum class Kind : std::uint8_t { Raw, Asinh, Linear };
    // The scale settings are copied into plain arrays first, so the loop over all events need not
    // compare transform names or test optionals for each value. The initial values leave a column
    // unchanged.
    std::vector<Kind> kind(p, Kind::Raw);
    std::vector<double> divisor(p, 1.0);
    std::vector<transforms::Asinh> asinh(p, transforms::Asinh{kDefaultCofactor});
    std::vector<double> asinh_top(p, transforms::Asinh{kDefaultCofactor}.forward(kDefaultTop));
    for (std::size_t j = 0; j < p; ++j) {
      const PanelChannel& c = in.channels[j];
      kind[j] = c.transform == kAsinhData ? Kind::Asinh : c.transform == kLinearPercentile ? Kind::Linear : Kind::Raw;
      if (c.percentile_scale) divisor[j] = *c.percentile_scale;
      if (c.asinh_parameters) {
        asinh[j] = transforms::Asinh{c.asinh_parameters->first};
        asinh_top[j] = asinh[j].forward(c.asinh_parameters->second);
      }
    }
    parallel::for_blocks(n, 4096, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        const double* row = m.row(i).data();
        float* out = in.transformed.data() + i * p;
        for (std::size_t j = 0; j < p; ++j) {
          const double v = row[j];
          if (kind[j] == Kind::Asinh) {
            // An event at the channel's top maps to 1. Nothing is clamped, so brighter events
            // exceed 1 and negative ones stay negative.
            out[j] = static_cast<float>(asinh[j].forward(v) / asinh_top[j]);
          } else if (kind[j] == Kind::Linear) {
            out[j] = static_cast<float>(v / divisor[j]);
          } else {
            out[j] = static_cast<float>(v);
          }
        }
      }
    });

    // These are pointers into in.channels, which must not be resized while they are in use.
    const auto kept = resolve_duplicate_identities(in.channels);
    for (const PanelChannel* c : kept) {
      const auto token = bundle.token_index.find(*c->identity);
      if (token == bundle.token_index.end()) {
        in.markers_without_embedding.push_back(*c->identity);
      } else {
        // The three lists grow together, so entry k of each one describes the same token.
        in.tokens.push_back(token->second);
        in.token_positions.push_back(c->position);
        in.markers_read.push_back(*c->identity);
      }
    }
    // Without a token there is no input at all, so this is an error; a panel that is known only in
    // part goes on with the markers it has.
    if (in.tokens.empty()) {
      std::string missing;
      for (const auto& identity : in.markers_without_embedding) missing += (missing.empty() ? "" : ", ") + identity;
      return std::unexpected(CoreError::model(fmt::format(
          "None of this panel's {} resolved channels correspond to markers the model knows, so it cannot read this "
          "file at all. Unreadable: {}.",
          kept.size(), missing)));
    }

    const std::size_t t = in.tokens.size();
    in.values.resize(n * t);
    parallel::for_blocks(n, 4096, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        // Picks the token columns out of each full row. With 12 channels and tokens at positions 3
        // and 7, cell 1 reads entries 15 and 19 and writes them to entries 2 and 3.
        for (std::size_t k = 0; k < t; ++k) in.values[i * t + k] = in.transformed[i * p + in.token_positions[k]];
      }
    });
    return in;
  } catch (const std::bad_alloc&) {
    // Handles allocation failures from any step above, including those the scale fitting passed on
    // through its flags.
    return std::unexpected(CoreError::model(fmt::format(
        "not enough memory to prepare the {} events of this file for the gating model", file.events.rows())));
  }
}

}  // namespace morvantix::model::preprocess
