#pragma once
// The one strict JSON reader of the program, for command arguments and stored records.
//
// Values are parsed into nlohmann::json, whose objects keep their keys in ascending byte order;
// records are read key by key in that order, so the first failure is the one of the first key.
// Messages follow one fixed set of forms:
//   missing field `x` · duplicate field `x` · invalid type: {found}, expected {what}
//   invalid value: {found}, expected {what} · invalid length {n}, expected {what}
//   unknown variant `x`, expected one of `a`, `b`
// where {found} is "null", "boolean `true`", "integer `5`", "floating point `12.5`",
// "string \"text\"", "sequence" or "map".

#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace morvantix::json {

using Json = nlohmann::json;                 // sorted keys: for reading
using OrderedJson = nlohmann::ordered_json;  // field order: for answers

template <class T>
using ReadResult = std::expected<T, std::string>;
using ReadStatus = std::expected<void, std::string>;

// ---- nesting depth ----
// Arrays and objects from outside nest at most this deep: "[]" is one level, "[[1]]" two, a lone
// number none. Every reader and copier of JSON values recurses once per level, so a value read from
// outside is checked against this limit before anything walks it; the deepest value the program
// itself needs (a gate of the deepest allowed nesting inside a request) stays far below it.
inline constexpr std::size_t kMaxNestingDepth = 1000;

// "arrays and objects nested more than {limit} levels deep"
std::string nesting_message(std::size_t limit = kMaxNestingDepth);

// Whether the arrays and objects of `value` nest at most `limit` levels deep. Walks the value with
// an explicit list of open levels (never recursion) and stops at the first level past the limit.
template <class J>
bool nests_within(const J& value, std::size_t limit = kMaxNestingDepth) {
  if (!value.is_structured()) return true;
  if (limit == 0) return false;
  std::vector<std::pair<typename J::const_iterator, typename J::const_iterator>> open;
  open.emplace_back(value.cbegin(), value.cend());
  while (!open.empty()) {
    auto& [next, end] = open.back();
    if (next == end) {
      open.pop_back();
      continue;
    }
    const J& child = *next;
    ++next;
    if (!child.is_structured()) continue;
    if (open.size() >= limit) return false;
    open.emplace_back(child.cbegin(), child.cend());
  }
  return true;
}

// The nesting check as a reader status: fails with nesting_message().
ReadStatus check_nesting(const Json& value, std::size_t limit = kMaxNestingDepth);

// ---- how many values a text may hold ----
// The values (arrays, objects, strings, numbers, booleans and nulls alike) that the texts read with
// one budget may still hold together. For texts from other programs, whose values cost far more
// memory than their text (a 3-byte "{}" is an object of its own): with a budget, no such text, of
// any shape, builds a tree much larger than the budget allows.
class ValueBudget {
 public:
  explicit ValueBudget(std::size_t limit) : limit_(limit), left_(limit) {}
  std::size_t limit() const { return limit_; }
  // Takes one value; false when none is left.
  bool take() {
    if (left_ == 0) return false;
    --left_;
    return true;
  }

 private:
  std::size_t limit_;
  std::size_t left_;
};

// "more than {limit} values (arrays, objects, strings, numbers, booleans and nulls together)"
std::string value_limit_message(std::size_t limit);

// Parses JSON text: one value, with nothing but white space after it (a NUL byte is none). A key
// repeated within one object is refused with "duplicate field `key`", and text nesting deeper than
// kMaxNestingDepth with nesting_message(), as soon as the parser reaches the level past the limit.
// A text that is no JSON fails with the parser's message, which quotes a short piece of what it
// read last (json_parser.hpp).
ReadResult<Json> parse_strict(std::string_view text);
// As above, each value taken from `budget`: a text that would hold more values than the budget
// has left fails with value_limit_message() as soon as the parser reaches the first one too many.
ReadResult<Json> parse_strict(std::string_view text, ValueBudget& budget);

// The arguments of a command call, parsed as by parse_strict except that a key repeated inside the
// value of one of the top-level object's members does not fail the text: the member's first
// repeat is kept in `refused` (member key -> "duplicate field `key`"), so that the reader of that
// argument refuses it as its own. A key repeated in the top-level object itself fails the text.
// The arguments may carry a secret (a key the user enters): the parser's message quotes nothing
// of the text.
struct ParsedArguments {
  Json value;
  std::map<std::string, std::string, std::less<>> refused;
};
ReadResult<ParsedArguments> parse_arguments(std::string_view text);

// The message of a JSON parser exception without its "[json.exception.parse_error.101] " prefix.
std::string parser_message(std::string_view what);

// ---- message forms ----
std::string describe_found(const Json& value);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);
std::string invalid_type(const Json& found, std::string_view expected);
std::string invalid_type_text(std::string_view found, std::string_view expected);
std::string invalid_value(const Json& found, std::string_view expected);
std::string invalid_value_text(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
// "unknown variant `x`, expected `a`" / "`a` or `b`" / "one of `a`, `b`, `c`"
std::string unknown_variant(std::string_view variant, const std::vector<std::string_view>& expected);
// A string literal as a debug print shows it: quoted, with \" \\ \n \r \t \0 and \u{..} escapes.
std::string debug_quote(std::string_view text);

// ---- value readers (records of other modules add overloads of read_value for their types) ----
template <class T>
struct IntegerName;
template <>
struct IntegerName<std::uint8_t> {
  static constexpr std::string_view value = "u8";
};
template <>
struct IntegerName<std::uint16_t> {
  static constexpr std::string_view value = "u16";
};
template <>
struct IntegerName<std::uint32_t> {
  static constexpr std::string_view value = "u32";
};
template <>
struct IntegerName<std::uint64_t> {
  static constexpr std::string_view value = "u64";
};
template <>
struct IntegerName<std::int8_t> {
  static constexpr std::string_view value = "i8";
};
template <>
struct IntegerName<std::int16_t> {
  static constexpr std::string_view value = "i16";
};
template <>
struct IntegerName<std::int32_t> {
  static constexpr std::string_view value = "i32";
};
template <>
struct IntegerName<std::int64_t> {
  static constexpr std::string_view value = "i64";
};

ReadStatus read_value(const Json& v, bool& out);
ReadStatus read_value(const Json& v, std::string& out);
ReadStatus read_value(const Json& v, double& out);
ReadStatus read_value(const Json& v, float& out);
// A copy of the value, after the nesting check (the copy recurses once per level).
ReadStatus read_value(const Json& v, Json& out);

// An integer of type T; `expected` overrides the expectation text (default: "u32", "i64", ...).
template <class T>
requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)ReadStatus
    read_integer(const Json& v, T& out, std::string_view expected = IntegerName<T>::value) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return std::unexpected(invalid_value(v, expected));
    }
    out = static_cast<T>(u);
    return {};
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
      if (i < 0 || static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return std::unexpected(invalid_value(v, expected));
      }
    } else {
      if (i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          i > static_cast<std::int64_t>(std::numeric_limits<T>::max())) {
        return std::unexpected(invalid_value(v, expected));
      }
    }
    out = static_cast<T>(i);
    return {};
  }
  return std::unexpected(invalid_type(v, expected));
}

template <class T>
requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)ReadStatus read_value(const Json& v, T& out) {
  return read_integer(v, out);
}

// Declared ahead so that optionals and lists of each other read alike.
template <class T>
ReadStatus read_value(const Json& v, std::vector<T>& out);

template <class T>
ReadStatus read_value(const Json& v, std::optional<T>& out) {
  if (v.is_null()) {
    out.reset();
    return {};
  }
  T inner{};
  if (auto r = read_value(v, inner); !r) return r;
  out = std::move(inner);
  return {};
}

// Lists reserve room for at most 1 MiB of elements up front, however long the array claims to be.
template <class T>
ReadStatus read_value(const Json& v, std::vector<T>& out) {
  if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
  out.clear();
  out.reserve(std::min<std::size_t>(v.size(), (std::size_t{1} << 20) / std::max<std::size_t>(sizeof(T), 1)));
  for (const auto& element : v) {
    T item{};
    if (auto r = read_value(element, item); !r) return r;
    out.push_back(std::move(item));
  }
  return {};
}

// ---- records ----
template <class T>
struct Field {
  std::string_view name;
  T* target;
  bool required_in_map;    // a missing key fails with "missing field `name`"
  bool required_in_array;  // a missing element fails with the length message
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A field that must be present (an optional<T> field may be absent from an object, and is then
// none, but must still be present in the array form).
template <class T>
Field<T> field(std::string_view name, T& target) {
  return {name, &target, !IsOptional<T>::value, true};
}
// A field that keeps its current (default) value when absent, in both forms.
template <class T>
Field<T> field_default(std::string_view name, T& target) {
  return {name, &target, false, false};
}

namespace detail {
template <class T>
ReadStatus read_field(const Field<T>& f, const Json& v) {
  return read_value(v, *f.target);
}
}  // namespace detail

std::string fmt_struct(std::string_view struct_name);                                   // "struct Name"
std::string expected_struct_elements(std::string_view struct_name, std::size_t count);  // "struct Name with N elements"

// Reads `value` as the record `struct_name`: an object (keys in byte order; unknown keys ignored;
// missing fields reported in field order), or an array of the fields in declaration order.
template <class... T>
ReadStatus read_record(const Json& value, std::string_view struct_name, const Field<T>&... fields) {
  constexpr std::size_t count = sizeof...(T);
  if (value.is_object()) {
    bool seen[count > 0 ? count : 1] = {};
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string& key = it.key();
      std::size_t index = 0;
      ReadStatus status;
      bool matched = false;
      (
          [&] {
            if (!matched && fields.name == key) {
              matched = true;
              seen[index] = true;
              status = detail::read_field(fields, it.value());
            }
            ++index;
          }(),
          ...);
      if (!status) return status;
    }
    std::size_t index = 0;
    std::string_view missing;
    bool any_missing = false;
    (
        [&] {
          if (!any_missing && !seen[index] && fields.required_in_map) {
            any_missing = true;
            missing = fields.name;
          }
          ++index;
        }(),
        ...);
    if (any_missing) return std::unexpected(missing_field(missing));
    return {};
  }
  if (value.is_array()) {
    const std::size_t length = value.size();
    std::size_t index = 0;
    ReadStatus status;
    (
        [&] {
          if (!status) return;
          if (index < length) {
            status = detail::read_field(fields, value[index]);
          } else if (fields.required_in_array) {
            status = std::unexpected(invalid_length(length, expected_struct_elements(struct_name, count)));
          }
          ++index;
        }(),
        ...);
    if (!status) return status;
    if (length > count) return std::unexpected(invalid_length(length, "fewer elements in array"));
    return {};
  }
  return std::unexpected(invalid_type(value, fmt_struct(struct_name)));
}

}  // namespace morvantix::json
