// Label sets: removing them, importing a column of a label file (with its preview), snapshots
// for the workspace and their restore, and clustering a file's events into populations.

#include <fmt/format.h>

#include <exception>
#include <unordered_set>

#include "app/analysis/cluster_populations.hpp"
#include "app/commands/command_groups.hpp"
#include "app/data/dataset_cache.hpp"
#include "app/data/file_io.hpp"
#include "app/data/label_binding.hpp"
#include "app/data/label_import.hpp"
#include "app/data/label_snapshots.hpp"
#include "app/data/label_store.hpp"
#include "app/platform/runtime.hpp"
#include "core/common/siphash.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::app {

namespace {

// Upper limit on the rows shown per column in a preview; the distinct count covers the same rows.
constexpr std::size_t kSampleRows = 8;

struct PreviewRequest {
  std::string fcs_path;
  std::string label_path;
  bool has_header = false;
};
json::ReadStatus read_value(const json::Json& value, PreviewRequest& out) {
  return json::read_record(value, "PreviewRequest", json::field("fcsPath", out.fcs_path),
                           json::field("labelPath", out.label_path), json::field("hasHeader", out.has_header));
}

struct ImportRequest {
  std::string fcs_path;
  std::string label_path;
  bool has_header = false;
  // Counted from 0, although the error message for a column that does not exist counts from 1.
  std::uint64_t column = 0;
};
json::ReadStatus read_value(const json::Json& value, ImportRequest& out) {
  return json::read_record(value, "ImportRequest", json::field("fcsPath", out.fcs_path),
                           json::field("labelPath", out.label_path), json::field("hasHeader", out.has_header),
                           json::field("column", out.column));
}

struct ClusterRequest {
  std::string fcs_path;
  std::vector<std::uint64_t> parameters;
  std::string algorithm;
  std::uint64_t k = 0;
  // This field and the seed may be left out of the request; cluster_into_populations then fills in
  // 20000 and 42.
  std::optional<std::uint64_t> max_fit_points;
  std::optional<std::uint64_t> seed;
};
json::ReadStatus read_value(const json::Json& value, ClusterRequest& out) {
  return json::read_record(value, "ClusterRequest", json::field("fcsPath", out.fcs_path),
                           json::field("parameters", out.parameters), json::field("algorithm", out.algorithm),
                           json::field("k", out.k), json::field_default("maxFitPoints", out.max_fit_points),
                           json::field_default("seed", out.seed));
}

// {setId, source, populations: [{code, name, count}], unlabelled}
OrderedJson label_set_summary(const std::string& set_id, const LabelSet& set) {
  // Passing the number of names gives each code listed below its own slot in counts, which is then
  // indexed directly by code.
  const auto counts = label_import::count_label_codes(set.codes, set.names.size());
  OrderedJson populations = OrderedJson::array();
  for (const auto& [code, name] : label_import::enumerate_labels(set.names)) {
    populations.push_back({{"code", code}, {"name", name}, {"count", counts.counts[code]}});
  }
  OrderedJson out = OrderedJson::object();
  out["setId"] = set_id;
  out["source"] = set.source;
  out["populations"] = std::move(populations);
  out["unlabelled"] = counts.unlabelled;
  return out;
}

// "labels-{:016x}": SipHash-1-3 of the FCS path, the label file's name and the column.
std::string imported_label_set_id(std::string_view fcs_path, std::string_view source, std::uint64_t column) {
  // The same three inputs give the same id, so importing a column again addresses the same set,
  // even if the label file was edited in between: its contents are not hashed.
  common::SipHasher hasher = common::sip13();
  hasher.write(fcs_path);
  // The byte 0xFF cannot occur in UTF-8 text, so it marks where one string ends. Without it, 'ab'
  // with 'c' would feed the hasher the same bytes as 'a' with 'bc'.
  hasher.write_u8(0xFF);
  hasher.write(source);
  hasher.write_u8(0xFF);
  hasher.write_u64_le(column);
  return fmt::format("labels-{:016x}", hasher.finish());
}

std::string_view delimiter_text(char delimiter) {
  switch (delimiter) {
    case '\t': return "tab";
    case ' ': return "space";
    case ';': return ";";
    // Covers the comma and any delimiter not listed above.
    default: return ",";
  }
}

// The first non-blank line looks like column names: every cell present, and at least one of them
// never seen at its position in the rows below.
bool looks_like_header(const label_import::LabelTable& table) {
  const auto& first = table.first_row;
  // When the table was read without a header, its row 0 is the first line itself. It has to be
  // skipped, or each cell would be found at its own position and no line could ever look like a
  // header.
  std::size_t begin = 0;
  if (table.row_count() > 0) {
    const auto row = table.row(0);
    if (std::equal(row.begin(), row.end(), first.begin(), first.end())) begin = 1;
  }
  // At least two rows must remain for the comparison: with begin at 1, a table of 2 rows is too
  // short and one of 3 is enough.
  if (table.row_count() < begin + 2) return false;
  for (const std::string& cell : first) {
    if (unicode::trim(cell).empty()) return false;
  }
  // Take a first line '1,T' above '2,T' and '1,B': both cells turn up again in their columns, so
  // the result is false. With 'event,T' the word 'event' is never found and the result is true.
  // The comparison is exact, without trimming, and the size test covers rows shorter than the
  // first line.
  for (std::size_t i = 0; i < first.size(); ++i) {
    bool seen = false;
    for (std::size_t r = begin; r < table.row_count() && !seen; ++r) {
      const auto row = table.row(r);
      seen = i < row.size() && row[i] == first[i];
    }
    if (!seen) return true;
  }
  return false;
}

// Reads the whole table although only a few rows are shown, because the row count is compared with
// the file's events. Nothing is stored; import_label_column reads the label file again.
CommandResult preview_label_file(Call& call) {
  const auto request = call.arg<PreviewRequest>("request");
  auto file = dataset_cache::get_or_open(request.fcs_path);
  if (!file) return std::unexpected(file.error());
  auto table = label_import::read_label_table(request.label_path, request.has_header);
  if (!table) return std::unexpected(table.error());

  const std::size_t rows = table->row_count();
  const std::size_t shown = std::min(rows, kSampleRows);
  OrderedJson columns = OrderedJson::array();
  for (std::size_t j = 0; j < table->names.size(); ++j) {
    OrderedJson sample = OrderedJson::array();
    // Holds views into the table's cells rather than copies, so the table must outlive it.
    std::unordered_set<std::string_view> distinct;
    for (std::size_t r = 0; r < shown; ++r) {
      const std::string_view cell = table->cell(r, j);
      sample.push_back(cell);
      // The sample keeps the raw cell while the count uses trimmed text: ' T ' and 'T' appear as
      // two samples but count as one label, and a blank cell counts as none.
      if (const auto trimmed = unicode::trim(cell); !trimmed.empty()) distinct.insert(trimmed);
    }
    columns.push_back({{"index", j},
                       {"name", table->names[j]},
                       {"sample", std::move(sample)},
                       {"distinctInSample", distinct.size()}});
  }
  const std::uint64_t events = (*file)->text.total_events;
  OrderedJson out = OrderedJson::object();
  out["columns"] = std::move(columns);
  out["rowCount"] = rows;
  out["fileEvents"] = events;
  // Column names read as data add a row, so 10,001 rows against 10,000 events give false here.
  out["matchesFile"] = rows == events;
  out["looksLikeHeader"] = looks_like_header(*table);
  out["delimiter"] = delimiter_text(table->delimiter);
  return out;
}

// Each check comes before the single insert at the end, so a refused import leaves the label store
// as it was.
CommandResult import_label_column(Call& call) {
  const auto request = call.arg<ImportRequest>("request");
  auto file = dataset_cache::get_or_open(request.fcs_path);
  if (!file) return std::unexpected(file.error());
  auto table = label_import::read_label_table(request.label_path, request.has_header);
  if (!table) return std::unexpected(table.error());
  std::string source(file_name_of(request.label_path));
  // A path without a file name part still needs a source to display and to hash, so the full path
  // is used.
  if (source.empty()) source = request.label_path;

  const std::size_t columns = table->names.size();
  // The comparison is made on the 64-bit value, so the later cast to size_t cannot cut off digits.
  if (request.column >= columns) {
    // Counted from 1, also for the largest position a request can name.
    const unsigned __int128 position = static_cast<unsigned __int128>(request.column) + 1;
    return std::unexpected(
        CoreError::gating(fmt::format("column {} does not exist; this file has {}", position, columns)).display());
  }
  const auto column = static_cast<std::size_t>(request.column);
  label_import::LabelCoder coder;
  for (std::size_t r = 0; r < table->row_count(); ++r) {
    if (auto added = coder.add(table->cell(r, column)); !added) return std::unexpected(added.error().display());
  }
  // Finishing consumes the coder, so all rows must have been added by now.
  auto coded = std::move(coder).finish();
  if (!coded) return std::unexpected(coded.error().display());
  // Blank cells produce no name, so an empty list of names means that there is nothing to import.
  if (coded->names.empty()) {
    return std::unexpected(
        CoreError::gating(fmt::format("column '{}' has no labels in it -- every value is empty", table->names[column]))
            .display());
  }
  if (auto checked = label_import::check_label_count(coded->codes.size(), (*file)->text.total_events); !checked) {
    return std::unexpected(checked.error().display());
  }

  // Must come before the next statement, which moves source into the set.
  const std::string set_id = imported_label_set_id(request.fcs_path, source, request.column);
  LabelSet set{std::move(coded->codes), std::move(coded->names), std::move(source)};
  // Taken while the set is still here; the insert below moves it into the store.
  OrderedJson summary = label_set_summary(set_id, set);
  // Ties the labels to the path and to a fingerprint of the file, the same fingerprint
  // restore_label_sets computes to test a snapshot.
  SourceFile bound{request.fcs_path, label_binding_fingerprint(**file)};
  if (auto stored = label_store::insert(set_id, std::move(set), std::move(bound)); !stored) {
    return std::unexpected(stored.error());
  }
  return summary;
}

CommandResult snapshot_label_sets(Call&) {
  auto entries = label_store::list();
  OrderedJson out = OrderedJson::array();
  // An unavailable list gives an empty array, not an error.
  if (!entries) return out;
  for (const auto& [set_id, entry] : *entries) {
    auto packed = pack_label_codes(entry.set->codes);
    // One set that cannot be packed fails the whole snapshot, so the workspace never receives a
    // list with a set silently left out.
    if (!packed) return std::unexpected(fmt::format("Could not compress label set '{}': {}", set_id, packed.error()));
    out.push_back(to_json(LabelSetSnapshot{set_id, entry.set->source, entry.set->names, entry.set->codes.size(),
                                           std::move(*packed), entry.source_file}));
  }
  return out;
}

// Restores what it can. The answer lists the failures, so an empty array means that every snapshot
// was restored; only bad arguments or a file that cannot be opened fail the command itself.
CommandResult restore_label_sets(Call& call) {
  const auto fcs_path = call.arg<std::string>("fcsPath");
  const auto snapshots = call.arg<std::vector<LabelSetSnapshot>>("snapshots");
  auto file = dataset_cache::get_or_open(fcs_path);
  if (!file) return std::unexpected(file.error());
  // Computed once, because all the snapshots are tested against the same file.
  const std::string fingerprint = label_binding_fingerprint(**file);
  const std::uint64_t events = (*file)->text.total_events;

  OrderedJson failures = OrderedJson::array();
  for (const LabelSetSnapshot& snapshot : snapshots) {
    auto set = unpack_snapshot(snapshot, fingerprint, events);
    if (set) {
      // The set is bound to the path given in this call and not to the one recorded in the
      // snapshot.
      auto stored = label_store::insert(snapshot.set_id, std::move(*set), SourceFile{fcs_path, fingerprint});
      if (stored) continue;
      // An insert failure is put in place of the moved-from set, so both kinds of failure reach
      // the single report below.
      set = std::unexpected(stored.error());
    }
    failures.push_back(fmt::format("{}: {}", snapshot.source, set.error()));
  }
  return failures;
}

CommandResult cluster_into_populations(Call& call) {
  const auto request = call.arg<ClusterRequest>("request");
  ClusterJob job;
  // The names are matched exactly, so 'KMeans' is refused, and this happens before any work
  // starts.
  if (request.algorithm == "kmeans") {
    job.algorithm = ClusterAlgorithm::KMeans;
  } else if (request.algorithm == "gmm") {
    job.algorithm = ClusterAlgorithm::GaussianMixture;
  } else {
    return std::unexpected(
        fmt::format("'{}' is not a clustering algorithm this supports. Use kmeans or gmm.", request.algorithm));
  }
  job.path = request.fcs_path;
  job.parameters = request.parameters;
  job.k = request.k;
  job.fit_points = request.max_fit_points.value_or(20000);
  job.seed = request.seed.value_or(42);

  std::expected<LabelSet, std::string> clustered;
  try {
    // The task gets its own copy of job, which is still needed here afterwards for the path and
    // the set id.
    clustered = platform::Runtime::get().run_blocking([job] { return cluster_populations(job); });
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Clustering task failed: {}", e.what()));
  }
  if (!clustered) return std::unexpected(clustered.error());

  // The file is fetched only after the clustering, so the count check and the fingerprint use what
  // the cache holds at the moment the labels are bound.
  auto file = dataset_cache::get_or_open(job.path);
  if (!file) return std::unexpected(file.error());
  if (auto checked = label_import::check_label_count(clustered->codes.size(), (*file)->text.total_events); !checked) {
    return std::unexpected(checked.error().display());
  }
  // The id comes from the job with its defaults filled in, so leaving out the seed and sending 42
  // describe the same job.
  const std::string set_id = clustered_label_set_id(job);
  // As in the import, the summary has to be built before the set is moved into the store.
  OrderedJson summary = label_set_summary(set_id, *clustered);
  SourceFile bound{job.path, label_binding_fingerprint(**file)};
  if (auto stored = label_store::insert(set_id, std::move(*clustered), std::move(bound)); !stored) {
    return std::unexpected(stored.error());
  }
  return summary;
}

}  // namespace

void register_label_commands(CommandTable& table) {
  table.add_async("clear_label_sets", [](Call&) -> CommandResult {
    // The store reports only success or failure here, so the error text is supplied on the spot;
    // dropping a single set passes on the store's own message. Both commands answer null on
    // success.
    if (!label_store::clear()) return std::unexpected(std::string("label sets are unavailable"));
    return nullptr;
  });
  table.add_async("drop_label_set", [](Call& call) -> CommandResult {
    const auto set_id = call.arg<std::string>("setId");
    if (auto dropped = label_store::drop(set_id); !dropped) return std::unexpected(dropped.error());
    return nullptr;
  });
  table.add_async("preview_label_file", preview_label_file);
  table.add_async("import_label_column", import_label_column);
  table.add_async("snapshot_label_sets", snapshot_label_sets);
  table.add_async("restore_label_sets", restore_label_sets);
  table.add_async("cluster_into_populations", cluster_into_populations);
}

}  // namespace morvantix::app
