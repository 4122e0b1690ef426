#pragma once
// The parser of JSON text under the strict reader: one value (RFC 8259) with nothing but white
// space around it, after an optional byte-order mark, reported value by value as it is read.
//
// Its failures read as those of the JSON library's parser, which the program used before and
// whose words it has always shown ({"a" x}):
//   parse error at line 1, column 6: syntax error while parsing object separator - invalid
//   literal; last read: '"a" x'; expected ':'
// with two differences. What was read since the start of the last string or number is quoted by
// its last kQuotedBytes bytes at most, after "…" when cut, or not at all when the caller asks (a
// text that may carry a secret); and a NUL byte is a character like any other, where the library
// took it for the end of the text, so that a value followed by a NUL and more is refused as a
// value followed by anything else is. Strings are copied only once they are known to end well: a
// string left open costs nothing but its text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/common/json_reader.hpp"

namespace morvantix::json {

// What the parser reports, in text order. A handler returns false to stop the parse, which then
// fails with the handler's stop_reason().
class ParseEvents {
 public:
  virtual bool null() = 0;
  virtual bool boolean(bool value) = 0;
  virtual bool number_integer(std::int64_t value) = 0;
  virtual bool number_unsigned(std::uint64_t value) = 0;
  virtual bool number_float(double value) = 0;
  virtual bool string(std::string& value) = 0;  // the handler may take the text
  virtual bool key(std::string& key) = 0;       // the handler may take the text
  virtual bool start_object() = 0;
  virtual bool end_object() = 0;
  virtual bool start_array() = 0;
  virtual bool end_array() = 0;
  virtual std::string stop_reason() = 0;

 protected:
  ~ParseEvents() = default;
};

// The most bytes of the last token that a failure quotes.
inline constexpr std::size_t kQuotedBytes = 40;

enum class LastRead { Quoted, LeftOut };

// Parses `text`, reporting each value to `events`; the failure is the parser's message or the
// handler's reason.
ReadStatus parse_events(std::string_view text, ParseEvents& events, LastRead last_read = LastRead::Quoted);

// Whether `text` is one JSON value with nothing but white space after it, as parse_events reads
// it, without building anything: for a reader that builds its value with the library's parser,
// which takes a NUL byte for the end of the text.
ReadStatus check_syntax(std::string_view text);

}  // namespace morvantix::json
