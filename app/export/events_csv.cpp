#include "app/export/events_csv.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <future>
#include <new>
#include <numeric>
#include <optional>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "app/data/dataset_cache.hpp"
#include "app/data/event_columns.hpp"
#include "app/data/file_io.hpp"
#include "app/data/output_path.hpp"
#include "core/common/error.hpp"
#include "core/common/parallel.hpp"
#include "core/common/program_stop.hpp"

namespace morvantix::app {

namespace {

// Rows formatted per batch; the batch is split over threads, each filling its own text, and the
// texts are written in row order, so the file is the same whatever the number of threads.
constexpr std::size_t kBatchRows = std::size_t{1} << 16;
constexpr std::size_t kRowsPerThread = 4096;
// The longest positional form of a double (the smallest subnormal, 5e-324, has 326 characters).
constexpr std::size_t kLongestValue = 400;

// Writes the texts in order; the failure is the system's error text.
std::optional<std::string> write_texts(int fd, std::span<const std::string> texts) {
  for (const std::string& text : texts) {
    if (auto written = write_all(fd, text); !written) return std::move(written.error());
  }
  return std::nullopt;
}

// The exported columns: the loader's gated or compensated copies, or, for every event of the
// file as stored, its event matrix read in place.
class Columns {
 public:
  explicit Columns(EventColumns loaded) : loaded_(std::move(loaded)) {}
  Columns(SharedFile file, std::vector<std::size_t> indices) : file_(std::move(file)), indices_(std::move(indices)) {
    for (std::size_t index : indices_) loaded_.names.push_back(file_->text.parameters[index].name);
  }

  const std::vector<std::string>& names() const { return loaded_.names; }
  std::size_t count() const { return loaded_.names.size(); }
  std::size_t rows() const {
    if (count() == 0) return 0;
    return file_ ? file_->events.rows() : loaded_.columns.front().size();
  }
  double value(std::size_t row, std::size_t column) const {
    return file_ ? file_->events.at(row, indices_[column]) : loaded_.columns[column][row];
  }

 private:
  EventColumns loaded_;
  SharedFile file_;
  std::vector<std::size_t> indices_;
};

std::string header_line(const Columns& columns, const std::optional<SpilloverInput>& spillover) {
  std::string line(kUtf8Bom);
  for (std::size_t c = 0; c < columns.count(); ++c) {
    if (c > 0) line += ',';
    const std::string& name = columns.names()[c];
    const bool compensated = spillover && std::find(spillover->channels.begin(), spillover->channels.end(), name) !=
                                              spillover->channels.end();
    if (compensated) line += "Comp-";
    line += name;
  }
  line += '\n';
  return line;
}

// Appends one value in the table's number form (shortest round-trip, positional; NaN, inf, -inf).
char* put_value(char* out, double value) {
  if (std::isnan(value)) return std::copy_n("NaN", 3, out);
  if (std::isinf(value)) return value < 0 ? std::copy_n("-inf", 4, out) : std::copy_n("inf", 3, out);
  return std::to_chars(out, out + kLongestValue, value, std::chars_format::fixed).ptr;
}

void format_rows(const Columns& columns, std::size_t begin, std::size_t end, std::string& out) {
  const std::size_t count = columns.count();
  const std::size_t longest_row = count * (kLongestValue + 1) + 1;
  std::size_t used = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (out.size() - used < longest_row) out.resize(std::max(2 * out.size(), used + longest_row));
    char* cursor = out.data() + used;
    for (std::size_t c = 0; c < count; ++c) {
      if (c > 0) *cursor++ = ',';
      cursor = put_value(cursor, columns.value(i, c));
    }
    *cursor++ = '\n';
    used = static_cast<std::size_t>(cursor - out.data());
  }
  out.resize(used);
}

// The columns to export, through the shared loader when a gate or a spillover matrix applies.
std::expected<Columns, std::string> columns_of(const EventsCsvRequest& request, SharedFile file,
                                               std::vector<std::size_t> indices) {
  if (request.gate || request.spillover) {
    file = {};
    auto loaded = load_event_columns(request.path, indices, request.gate, request.spillover);
    if (!loaded) return std::unexpected(loaded.error());
    return Columns(std::move(*loaded));
  }
  const std::size_t parameters = std::min(file->text.parameters.size(), file->events.columns());
  for (std::size_t index : indices) {
    if (index >= parameters) {
      return std::unexpected(fmt::format("Parameter index {} out of range (this file has {} parameters, 0-{})", index,
                                         parameters, parameters == 0 ? 0 : parameters - 1));
    }
  }
  return Columns(std::move(file), std::move(indices));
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
  auto columns = columns_of(request, std::move(*file), std::move(indices));
  if (!columns) return std::unexpected(columns.error());
  const std::size_t rows = columns->rows();

  if (has_nul(request.output_path)) return std::unexpected(fmt::format("Failed to create file: {}", kNulInPathText));
  // A file already at the output path is kept when the stop came before anything was written.
  if (program_stopping()) return std::unexpected(std::string(kStoppedText));
  const int fd = ::open(request.output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(fmt::format("Failed to create file: {}", last_error_text()));
  struct Close {
    int fd;
    ~Close() {
      if (fd >= 0) ::close(fd);
    }
  } closer{fd};

  if (auto written = write_all(fd, header_line(*columns, request.spillover)); !written) {
    return std::unexpected(fmt::format("Failed to write header: {}", written.error()));
  }
  // Each batch is formatted while the one before it is being written.
  const std::size_t parts = (kBatchRows + kRowsPerThread - 1) / kRowsPerThread;
  std::vector<std::string> texts[2] = {std::vector<std::string>(parts), std::vector<std::string>(parts)};
  std::future<std::optional<std::string>> writing;
  auto finish_writing = [&]() -> std::optional<std::string> {
    if (!writing.valid()) return std::nullopt;
    return writing.get();
  };
  // At the program's stop the file is left unfinished: it is removed, so that no partial table
  // is ever taken for a whole one.
  auto stopped = [&]() -> std::unexpected<std::string> {
    (void)finish_writing();
    ::close(std::exchange(closer.fd, -1));
    ::unlink(request.output_path.c_str());
    return std::unexpected(std::string(kStoppedText));
  };
  std::size_t which = 0;
  for (std::size_t batch = 0; batch < rows; batch += kBatchRows, which ^= 1) {
    if (program_stopping()) return stopped();
    const std::size_t batch_end = std::min(rows, batch + kBatchRows);
    const std::span<std::string> current(texts[which].data(),
                                         (batch_end - batch + kRowsPerThread - 1) / kRowsPerThread);
    std::atomic<bool> out_of_memory{false};
    parallel::for_blocks(current.size(), 1, [&](std::size_t first, std::size_t last) {
      try {
        for (std::size_t p = first; p < last; ++p) {
          const std::size_t begin = batch + p * kRowsPerThread;
          format_rows(*columns, begin, std::min(batch_end, begin + kRowsPerThread), current[p]);
        }
      } catch (const std::bad_alloc&) {
        out_of_memory = true;
      }
    });
    if (out_of_memory) {
      (void)finish_writing();
      return std::unexpected(std::string("Failed to write event: there is not enough memory to format the events"));
    }
    if (auto failed = finish_writing()) return std::unexpected(fmt::format("Failed to write event: {}", *failed));
    try {
      writing = std::async(std::launch::async, [fd, current] { return write_texts(fd, current); });
    } catch (const std::system_error&) {  // no thread to spare: write here
      if (auto failed = write_texts(fd, current))
        return std::unexpected(fmt::format("Failed to write event: {}", *failed));
    }
  }
  if (auto failed = finish_writing()) return std::unexpected(fmt::format("Failed to write event: {}", *failed));
  if (program_stopping()) return stopped();
  // Some file systems report a failed write only when the file is closed.
  closer.fd = -1;
  if (::close(fd) != 0) return std::unexpected(fmt::format("Failed to write event: {}", last_error_text()));
  return rows;
}

}  // namespace morvantix::app
