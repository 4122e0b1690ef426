#pragma once
// The records of one parsed FCS file: HEADER, TEXT (keywords, parameters, spillover) and events.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/common/error.hpp"
#include "core/common/large_buffer.hpp"

namespace morvantix::fcs {

// Keyword map of a TEXT segment: keys trimmed and upper-cased, values trimmed.
using KeywordMap = std::unordered_map<std::string, std::string>;

enum class FcsVersion : std::uint8_t { Fcs2_0, Fcs3_0, Fcs3_1 };
std::string_view version_text(FcsVersion version);  // "FCS2.0", "FCS3.0", "FCS3.1"

struct FcsHeader {
  FcsVersion version = FcsVersion::Fcs3_1;
  std::uint64_t text_begin = 0;
  std::uint64_t text_end = 0;
  std::uint64_t data_begin = 0;  // 0 when the HEADER leaves it blank or zero
  std::uint64_t data_end = 0;
  std::optional<std::uint64_t> analysis_begin;
  std::optional<std::uint64_t> analysis_end;
};

enum class FcsDataType : std::uint8_t { Integer, Float32, Float64, Ascii };
enum class ByteOrder : std::uint8_t { LittleEndian, BigEndian };
enum class FcsMode : std::uint8_t { List, Histogram, Uncorrelated };
std::string_view mode_name(FcsMode mode);  // "List", "Histogram", "Uncorrelated"

struct Amplification {
  enum class Kind : std::uint8_t { Linear, Logarithmic };
  Kind kind = Kind::Linear;
  double decades = 0;  // Logarithmic only
  double offset = 0;   // Logarithmic only (never 0: a written 0 becomes 1)

  static Amplification linear() { return {}; }
  static Amplification logarithmic(double decades, double offset) { return {Kind::Logarithmic, decades, offset}; }
  bool is_logarithmic() const { return kind == Kind::Logarithmic; }
  friend bool operator==(const Amplification&, const Amplification&) = default;
};

struct FcsParameter {
  Amplification amplification;
  std::optional<double> gain;
  std::optional<double> voltage;
  std::optional<std::pair<double, double>> display;
  std::string name;                  // $PnN, or "P{n}" when absent (the short name)
  std::optional<std::string> label;  // $PnS when present, possibly empty (the long name)
  std::uint64_t index = 0;           // n - 1: position in the table and column of the event matrix
  double range = 262144;             // $PnR
  std::uint16_t bit_width = 16;      // $PnB
  bool derived = false;              // false for every parameter read from a file
};

struct Spillover {
  std::vector<std::string> channels;  // n names as written (trimmed)
  std::vector<double> values;         // n x n, row-major, every value finite
  std::size_t size() const { return channels.size(); }
  double at(std::size_t row, std::size_t column) const { return values[row * channels.size() + column]; }
};

struct SpilloverProblem {
  enum class Kind : std::uint8_t { BadChannelCount, WrongEntryCount, NonNumeric, UnknownChannel, DuplicateChannel };
  Kind kind = Kind::BadChannelCount;
  std::string text;  // the entry (BadChannelCount, NonNumeric) or the channel (Unknown/DuplicateChannel)
  std::uint64_t n = 0, expected = 0, actual = 0;  // WrongEntryCount
};

struct SpilloverIssue {
  enum class Kind : std::uint8_t { SpilloverUnreadable, LegacyCompUnsupported };
  Kind kind = Kind::SpilloverUnreadable;
  SpilloverProblem problem;                 // SpilloverUnreadable only
  std::string keyword;                      // "$SPILLOVER", "$SPILL" or "SPILL"
  std::optional<std::string> used_instead;  // the keyword used after all
};

struct FcsText {
  KeywordMap keywords;  // keys trimmed and upper-cased; no order
  std::vector<FcsParameter> parameters;
  std::uint32_t total_events = 0;
  FcsDataType data_type = FcsDataType::Float32;
  ByteOrder byte_order = ByteOrder::LittleEndian;
  FcsMode mode = FcsMode::List;
  std::optional<std::uint64_t> begin_data;
  std::optional<std::uint64_t> end_data;
  std::optional<Spillover> spillover;
  std::vector<SpilloverIssue> spillover_issues;

  // The value of a keyword; `name` is upper-cased (not trimmed) and looked up exactly.
  const std::string* keyword(std::string_view name) const;
};

// Events by parameters, row-major: element (i, j) is parameter j of event i. The values live in one
// large block (huge pages from 2 MiB up, given back to the system when the matrix goes); copies are
// made on several threads.
class EventMatrix {
 public:
  EventMatrix() = default;
  // A matrix whose values are not initialised; fails (instead of throwing) when it cannot be
  // allocated or rows x columns overflows.
  static Result<EventMatrix> uninitialized(std::size_t rows, std::size_t columns);
  static Result<EventMatrix> zeros(std::size_t rows, std::size_t columns);
  // A copy, or an error instead of an exception when there is no memory for it.
  Result<EventMatrix> try_clone() const;

  EventMatrix(const EventMatrix& other);
  EventMatrix& operator=(const EventMatrix& other);
  EventMatrix(EventMatrix&&) noexcept = default;
  EventMatrix& operator=(EventMatrix&&) noexcept = default;

  std::size_t rows() const { return rows_; }
  std::size_t columns() const { return columns_; }
  std::size_t size() const { return rows_ * columns_; }
  bool empty() const { return size() == 0; }

  double* data() { return values_.data(); }
  const double* data() const { return values_.data(); }
  double& at(std::size_t row, std::size_t column) { return values_[row * columns_ + column]; }
  double at(std::size_t row, std::size_t column) const { return values_[row * columns_ + column]; }
  std::span<double> row(std::size_t i) { return {values_.data() + i * columns_, columns_}; }
  std::span<const double> row(std::size_t i) const { return {values_.data() + i * columns_, columns_}; }
  std::span<const double> values() const { return {values_.data(), size()}; }

  // A copy of one column (parameter j over all events).
  std::vector<double> column(std::size_t j) const;

 private:
  std::size_t rows_ = 0;
  std::size_t columns_ = 0;
  memory::LargeArray<double> values_;
};

struct FcsFile {
  FcsHeader header;  // exactly as read (its DATA offsets are not replaced by $BEGINDATA/$ENDDATA)
  FcsText text;
  EventMatrix events;
};

// Finds a channel by text: the name is upper-cased (Unicode); parameters are visited in order and
// each one's upper-cased name ($PnN), then label ($PnS), is compared; the first equal one wins.
const FcsParameter* find_parameter(std::span<const FcsParameter> parameters, std::string_view name);

}  // namespace morvantix::fcs
