/*
 * Writes the events of a file as CSV: a header with a byte order mark, then one line per event.
 * The columns are loaded, with gate and spillover applied, before the output is opened, so a
 * failed load does not touch an existing file. Rows are then formatted in parallel into a fixed
 * set of texts that every batch reuses, and the calling thread writes them in order.
 */
#include "app/commands/events_csv.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <numeric>

#include <fmt/format.h>

#include "app/commands/dataset_cache.hpp"
#include "app/commands/event_columns.hpp"
#include "app/commands/file_io.hpp"
#include "app/commands/output_path.hpp"
#include "core/common/error.hpp"
#include "core/common/number_text.hpp"
#include "core/common/parallel.hpp"

namespace morvantix::app {

namespace {

// Rows formatted per batch; the batch is split over threads, each filling its own text, and the
// texts are written in row order, so the file is the same whatever the number of threads.
constexpr std::size_t kBatchRows = std::size_t{1} << 16;
// A full batch of 65536 rows makes 16 such blocks.
constexpr std::size_t kRowsPerThread = 4096;

// Reads errno, so it must be called before anything else can change it. In the error returns below
// the text is built before the descriptor's destructor runs close.
std::string last_error_text() { return os_error_text({errno, std::system_category()}); }

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // write may take only part of the bytes, so the view is advanced by what was accepted and the
    // rest is tried again; an interrupted call is simply repeated.
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string header_line(const EventColumns& loaded, const std::optional<SpilloverInput>& spillover) {
  std::string line(kUtf8Bom);
  for (std::size_t c = 0; c < loaded.names.size(); ++c) {
    if (c > 0) line += ',';
    const std::string& name = loaded.names[c];
    const bool compensated =
        spillover && std::find(spillover->channels.begin(), spillover->channels.end(), name) != spillover->channels.end();
    // The prefix marks columns whose name is among the spillover channels, so a reader can tell
    // them from the raw ones.
    if (compensated) line += "Comp-";
    line += name;
  }
  line += '\n';
  return line;
}

void format_rows(const EventColumns& loaded, std::size_t begin, std::size_t end, std::string& out) {
  out.clear();
  for (std::size_t i = begin; i < end; ++i) {
    for (std::size_t c = 0; c < loaded.columns.size(); ++c) {
      if (c > 0) out += ',';
      numbers::append_f64(out, loaded.columns[c][i]);
    }
    out += '\n';
  }
}

}  // namespace

std::expected<std::uint64_t, std::string> export_events_csv(const EventsCsvRequest& request) {
  if (auto checked = validate_output_path(request.output_path); !checked) return std::unexpected(checked.error());
  auto file = dataset_cache::get_or_open(request.path);
  if (!file) return std::unexpected(file.error());
  std::vector<std::size_t> indices;
  if (request.parameter_indices) {
    indices = *request.parameter_indices;
  } else {
    indices.resize((*file)->text.parameters.size());
    std::iota(indices.begin(), indices.end(), std::size_t{0});
  }
  // Only the parameter count was needed; the handle is let go before the columns are loaded by
  // path.
  file = {};
  auto loaded = load_event_columns(request.path, indices, request.gate, request.spillover);
  if (!loaded) return std::unexpected(loaded.error());
  // Without columns there are no rows, and the file holds the header line alone.
  const std::size_t rows = loaded->columns.empty() ? 0 : loaded->columns.front().size();

  const int fd = ::open(request.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(fmt::format("Failed to create file: {}", last_error_text()));
  // Closes the descriptor on every return from here on, including the failed writes.
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } closer{fd};

  if (!write_all(fd, header_line(*loaded, request.spillover))) {
    return std::unexpected(fmt::format("Failed to write header: {}", last_error_text()));
  }
  const std::size_t parts = (kBatchRows + kRowsPerThread - 1) / kRowsPerThread;
  std::vector<std::string> texts(parts);
  for (std::size_t batch = 0; batch < rows; batch += kBatchRows) {
    const std::size_t batch_end = std::min(rows, batch + kBatchRows);
    // Rounded up so that a short last block counts. With 70000 rows the second batch has 4464,
    // giving (4464 + 4095) / 4096 = 2 blocks, of 4096 and 368 rows.
    const std::size_t used = (batch_end - batch + kRowsPerThread - 1) / kRowsPerThread;
    parallel::for_blocks(used, 1, [&](std::size_t first, std::size_t last) {
      for (std::size_t p = first; p < last; ++p) {
        const std::size_t begin = batch + p * kRowsPerThread;
        // Each block fills its own text, so the threads share no output and need no lock.
        format_rows(*loaded, begin, std::min(batch_end, begin + kRowsPerThread), texts[p]);
      }
    });
    // Only the first `used` texts belong to this batch; after a shorter last batch the others
    // still hold rows of the one before.
    for (std::size_t p = 0; p < used; ++p) {
      if (!write_all(fd, texts[p])) return std::unexpected(fmt::format("Failed to write event: {}", last_error_text()));
    }
  }
  return rows;
}

}  // namespace morvantix::app
