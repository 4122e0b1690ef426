/*
 * Parses JSON text without building a tree: values are reported one by one to a ParseEvents
 * object. Lexer turns bytes into tokens and holds the value of the last string or number; Parser
 * pulls tokens from it, checks the grammar and fires the events. A callback that returns false
 * ends the parse with the object's stop_reason, while syntax errors and numbers too large for a
 * double end it with a message composed here. Events fired before a failure are not taken back, so
 * a receiver must be ready to drop partial results.
 */
#include "core/common/json_parser.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

namespace morvantix::json {

namespace {

constexpr int kEnd = -1;  // the end of the text, read as one more character

// Unsigned is a whole number without a minus sign, Integer one with it. Two entries do not come
// from scan(): Uninitialized, which syntax_error also takes as "no expectation to report", and
// LiteralOrValue, which serves as an expectation in messages.
enum class Token : std::uint8_t {
  Uninitialized,
  LiteralTrue,
  LiteralFalse,
  LiteralNull,
  String,
  Unsigned,
  Integer,
  Float,
  BeginArray,
  BeginObject,
  EndArray,
  EndObject,
  NameSeparator,
  ValueSeparator,
  ParseError,
  EndOfInput,
  LiteralOrValue,
};

// Wording for error messages. The three number tokens share one name because the difference means
// nothing to a reader of the message.
std::string_view token_name(Token token) {
  switch (token) {
    case Token::Uninitialized: return "<uninitialized>";
    case Token::LiteralTrue: return "true literal";
    case Token::LiteralFalse: return "false literal";
    case Token::LiteralNull: return "null literal";
    case Token::String: return "string literal";
    case Token::Unsigned:
    case Token::Integer:
    case Token::Float: return "number literal";
    case Token::BeginArray: return "'['";
    case Token::BeginObject: return "'{'";
    case Token::EndArray: return "']'";
    case Token::EndObject: return "'}'";
    case Token::NameSeparator: return "':'";
    case Token::ValueSeparator: return "','";
    case Token::ParseError: return "<parse error>";
    case Token::EndOfInput: return "end of input";
    case Token::LiteralOrValue: return "'[', '{', or a literal";
  }
  return "unknown token";
}

constexpr std::string_view kControlNames[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT", "LF",  "VT",  "FF", "CR", "SO", "SI",
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US"};

std::string control_character_message(int c) {
  std::string_view short_form;
  switch (c) {
    case '\b': short_form = " or \\b"; break;
    case '\t': short_form = " or \\t"; break;
    case '\n': short_form = " or \\n"; break;
    case '\f': short_form = " or \\f"; break;
    case '\r': short_form = " or \\r"; break;
    default: break;
  }
  return fmt::format("invalid string: control character U+{:04X} ({}) must be escaped to \\u{:04X}{}", c,
                     kControlNames[c], c, short_form);
}

// Takes int so that kEnd can be passed, and is then false. The number loops therefore stop at the
// end of the text without a separate test.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A byte that stands for itself inside a string.
bool is_plain(char c) {
  // The cast matters where char is signed: bytes from 0x80 up would compare as negative numbers.
  // They are left out here because scan_string must check them as UTF-8.
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
}

// Reads the text character by character, counting every character read (the end of the text
// counts as one each time it is read) so that a failure can say where it happened.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {
    // Numbers are converted by the C library, which reads the locale's decimal point.
    const std::lconv* locale = std::localeconv();
    // scan_number writes this character in place of '.', so that strtod accepts the number under
    // the current locale. It is read once, so the locale must stay the same while the Lexer is in
    // use.
    decimal_point_ = locale == nullptr || locale->decimal_point == nullptr ? '.' : *locale->decimal_point;
  }

  // Returns the next token, leaving a string or number in the value members until the next one of
  // its kind. On ParseError, error_ holds the reason.
  Token scan() {
    // read_ is 0 just before the first token, so a byte order mark is accepted at the very start
    // and nowhere else.
    if (read_ == 0 && !skip_byte_order_mark()) {
      error_ = "invalid BOM; must be 0xEF 0xBB 0xBF if given";
      return Token::ParseError;
    }
    do {
      get();
    } while (current_ == ' ' || current_ == '\t' || current_ == '\n' || current_ == '\r');
    switch (current_) {
      case '[': return Token::BeginArray;
      case ']': return Token::EndArray;
      case '{': return Token::BeginObject;
      case '}': return Token::EndObject;
      case ':': return Token::NameSeparator;
      case ',': return Token::ValueSeparator;
      case 't': return scan_literal("true", Token::LiteralTrue);
      case 'f': return scan_literal("false", Token::LiteralFalse);
      case 'n': return scan_literal("null", Token::LiteralNull);
      case '"': return scan_string();
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9': return scan_number();
      case kEnd: return Token::EndOfInput;
      default: error_ = "invalid literal"; return Token::ParseError;
    }
  }

  // Handed out as a mutable reference, so the receiver may change or empty the string; scan_string
  // clears it before reuse.
  std::string& text_value() { return buffer_; }
  std::uint64_t unsigned_value() const { return unsigned_; }
  std::int64_t integer_value() const { return integer_; }
  double float_value() const { return float_; }
  const std::string& error() const { return error_; }

  // What has been read since the start of the last string or number (or of the text).
  std::string_view last_read() const {
    // read_ can be past the end, since reading the end of the text counts too. After a failed
    // literal the result still starts at the last string or number: for {"a": tru} it is "a": tru}
    // with the key's quotes.
    const std::size_t end = std::min(read_, text_.size());
    return text_.substr(token_start_, end - token_start_);
  }

  // "line 1, column 9": the line of the last character read, and how many characters of that
  // line have been read. As the library counted: a line feed read ahead after a number and given
  // back leaves the number's line at column 0.
  std::string position() const {
    const std::string_view before = text_.substr(0, std::min(read_, text_.size()));
    const auto lines = static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t line_start = before.rfind('\n');
    const std::size_t column = line_feed_given_back_
                                   ? 0
                                   : read_ - (line_start == std::string_view::npos ? 0 : line_start + 1);
    return fmt::format("line {}, column {}", lines + 1, column);
  }

 private:
  int get() {
    const std::size_t at = read_++;
    // Bytes are widened as unsigned values 0..255, so that byte 0xFF cannot be taken for kEnd
    // (-1).
    current_ = at < text_.size() ? static_cast<unsigned char>(text_[at]) : kEnd;
    line_feed_given_back_ = false;
    return current_;
  }
  // The next get() reads the same character again.
  void unget() {
    // Only the count goes back; current_ keeps the character returned. Good for one step, which is
    // all the callers take.
    --read_;
    line_feed_given_back_ = current_ == '\n';
  }

  bool skip_byte_order_mark() {
    // A first byte of 0xEF commits to the mark, since no JSON token begins with it. Any other
    // first byte is given back, which returns read_ to 0.
    if (get() == 0xEF) return get() == 0xBB && get() == 0xBF;
    unget();
    return true;
  }

  Token scan_literal(std::string_view literal, Token token) {
    // Starts at 1 because scan() has already read the first letter. What follows the literal is
    // not examined: "truex" gives a true literal, and the x fails as the next token.
    for (std::size_t i = 1; i < literal.size(); ++i) {
      if (get() != static_cast<unsigned char>(literal[i])) {
        error_ = "invalid literal";
        return Token::ParseError;
      }
    }
    return token;
  }

  // Reads the continuation bytes of one UTF-8 character, each within its range.
  bool continuation_in(std::initializer_list<std::pair<int, int>> ranges) {
    // One inclusive range per expected byte, in order. The end of the text is -1, below every low
    // bound, so a truncated character fails as well.
    for (const auto& [low, high] : ranges) {
      get();
      if (current_ < low || current_ > high) {
        error_ = "invalid string: ill-formed UTF-8 byte";
        return false;
      }
    }
    return true;
  }

  // The four hex digits after "\u"; -1 at the first character that is none.
  int code_unit() {
    // Digits are added from the highest place down, with shifts 12, 8, 4 and 0. "00E9" gives (14
    // << 4) + 9 = 233. The largest result is 0xFFFF, so -1 cannot be confused with a value.
    int value = 0;
    for (int shift = 12; shift >= 0; shift -= 4) {
      get();
      int digit = 0;
      if (current_ >= '0' && current_ <= '9') {
        digit = current_ - '0';
      } else if (current_ >= 'A' && current_ <= 'F') {
        digit = current_ - 'A' + 10;
      } else if (current_ >= 'a' && current_ <= 'f') {
        digit = current_ - 'a' + 10;
      } else {
        return -1;
      }
      value += digit << shift;
    }
    return value;
  }

  // Returns false so that escape() can record the reason and give up in one statement.
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // One escape after its backslash, appended to the buffer.
  bool escape() {
    switch (get()) {
      case '"': buffer_ += '"'; return true;
      case '\\': buffer_ += '\\'; return true;
      case '/': buffer_ += '/'; return true;
      case 'b': buffer_ += '\b'; return true;
      case 'f': buffer_ += '\f'; return true;
      case 'n': buffer_ += '\n'; return true;
      case 'r': buffer_ += '\r'; return true;
      case 't': buffer_ += '\t'; return true;
      case 'u': break;
      default: return fail("invalid string: forbidden character after backslash");
    }
    constexpr std::string_view kNotHex = "invalid string: '\\u' must be followed by 4 hex digits";
    const int first = code_unit();
    if (first < 0) return fail(std::string(kNotHex));
    std::uint32_t code_point = static_cast<std::uint32_t>(first);
    if (first >= 0xD800 && first <= 0xDBFF) {
      constexpr std::string_view kLoneHigh =
          "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF";
      if (!(get() == '\\' && get() == 'u')) return fail(std::string(kLoneHigh));
      const int second = code_unit();
      if (second < 0) return fail(std::string(kNotHex));
      if (second < 0xDC00 || second > 0xDFFF) return fail(std::string(kLoneHigh));
      code_point = (static_cast<std::uint32_t>(first) << 10u) + static_cast<std::uint32_t>(second) - 0x35FDC00u;
    } else if (first >= 0xDC00 && first <= 0xDFFF) {
      return fail("invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF");
    }
    if (code_point < 0x80) {
      buffer_ += static_cast<char>(code_point);
    } else if (code_point <= 0x7FF) {
      buffer_ += static_cast<char>(0xC0u | (code_point >> 6u));
      buffer_ += static_cast<char>(0x80u | (code_point & 0x3Fu));
    } else if (code_point <= 0xFFFF) {
      buffer_ += static_cast<char>(0xE0u | (code_point >> 12u));
      buffer_ += static_cast<char>(0x80u | ((code_point >> 6u) & 0x3Fu));
      buffer_ += static_cast<char>(0x80u | (code_point & 0x3Fu));
    } else {
      buffer_ += static_cast<char>(0xF0u | (code_point >> 18u));
      buffer_ += static_cast<char>(0x80u | ((code_point >> 12u) & 0x3Fu));
      buffer_ += static_cast<char>(0x80u | ((code_point >> 6u) & 0x3Fu));
      buffer_ += static_cast<char>(0x80u | (code_point & 0x3Fu));
    }
    return true;
  }

  // A string after its opening quote. Its bytes are copied run by run, once the run is known to
  // end well: a string that never closes, or breaks off at a bad byte, is not copied at all.
  Token scan_string() {
    // The opening quote has already been read, so its index is read_ - 1; last_read() then
    // includes the quote.
    token_start_ = read_ - 1;
    buffer_.clear();
    std::size_t run = read_;  // the first byte not copied yet
    for (;;) {
      while (read_ < text_.size() && is_plain(text_[read_])) ++read_;
      const int c = get();
      if (c == '"') {
        // read_ - 1 is the index of the closing quote, which is left out. For "ab" at the start of
        // the text, run is 1 and read_ is 4, so 2 bytes are copied.
        buffer_.append(text_, run, read_ - 1 - run);
        return Token::String;
      }
      if (c == kEnd) {
        error_ = "invalid string: missing closing quote";
        return Token::ParseError;
      }
      if (c == '\\') {
        // The run must be stored before escape() appends its character, or the two would land in
        // the wrong order.
        buffer_.append(text_, run, read_ - 1 - run);
        if (!escape()) return Token::ParseError;
        // The next run begins after the whole escape, whose source bytes must not be copied as
        // well.
        run = read_;
        continue;
      }
      if (c < 0x20) {
        error_ = control_character_message(c);
        return Token::ParseError;
      }
      // Only bytes from 0x80 up get here. The second byte's range is narrowed after four lead
      // bytes: E0 and F0 to refuse overlong forms, ED to refuse surrogates, F4 to stay within
      // U+10FFFF. C0, C1, F5 and above, and a stray continuation byte match no branch. Accepted
      // bytes stay in the run and are copied with it.
      bool well_formed = false;
      if (c >= 0xC2 && c <= 0xDF) {
        well_formed = continuation_in({{0x80, 0xBF}});
      } else if (c == 0xE0) {
        well_formed = continuation_in({{0xA0, 0xBF}, {0x80, 0xBF}});
      } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        well_formed = continuation_in({{0x80, 0xBF}, {0x80, 0xBF}});
      } else if (c == 0xED) {
        well_formed = continuation_in({{0x80, 0x9F}, {0x80, 0xBF}});
      } else if (c == 0xF0) {
        well_formed = continuation_in({{0x90, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}});
      } else if (c >= 0xF1 && c <= 0xF3) {
        well_formed = continuation_in({{0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF}});
      } else if (c == 0xF4) {
        well_formed = continuation_in({{0x80, 0x8F}, {0x80, 0xBF}, {0x80, 0xBF}});
      } else {
        error_ = "invalid string: ill-formed UTF-8 byte";
      }
      if (!well_formed) return Token::ParseError;
    }
  }

  // Checks the JSON number grammar by hand and collects the characters in number_; the C library
  // only converts. This keeps out forms that strtod would take but JSON forbids, such as hex,
  // "inf" or a leading '+'.
  Token scan_number() {
    token_start_ = read_ - 1;
    number_.clear();
    Token token = Token::Unsigned;
    if (current_ == '-') {
      number_ += '-';
      token = Token::Integer;
      if (!is_digit(get())) {
        error_ = "invalid number; expected digit after '-'";
        return Token::ParseError;
      }
    }
    number_ += static_cast<char>(current_);
    // A leading zero ends the integer part. "01" is thus read as the number 0 followed by another
    // number, which the parser rejects.
    if (current_ == '0') {
      get();
    } else {
      while (is_digit(get())) number_ += static_cast<char>(current_);
    }
    if (current_ == '.') {
      number_ += decimal_point_;
      token = Token::Float;
      // JSON requires a digit here, so "1." is refused.
      if (!is_digit(get())) {
        error_ = "invalid number; expected digit after '.'";
        return Token::ParseError;
      }
      do {
        number_ += static_cast<char>(current_);
      } while (is_digit(get()));
    }
    if (current_ == 'e' || current_ == 'E') {
      number_ += static_cast<char>(current_);
      token = Token::Float;
      // get() runs first and updates current_, so the second comparison looks at the same new
      // character.
      if (get() == '+' || current_ == '-') {
        number_ += static_cast<char>(current_);
        if (!is_digit(get())) {
          error_ = "invalid number; expected digit after exponent sign";
          return Token::ParseError;
        }
      } else if (!is_digit(current_)) {
        error_ = "invalid number; expected '+', '-', or digit after exponent";
        return Token::ParseError;
      }
      do {
        number_ += static_cast<char>(current_);
      } while (is_digit(get()));
    }
    // A number's end shows only by reading one character too many. That character may be a ',' or
    // ']' that the next scan() needs.
    unget();
    // An integer out of its type's range is read as a floating-point number.
    errno = 0;
    // The conversions report overflow through errno, which is why it is cleared first.
    // 18446744073709551616, one above the 64-bit unsigned limit, falls through to strtod and is
    // returned as Float, about 1.8e19.
    if (token == Token::Unsigned) {
      const auto value = std::strtoull(number_.c_str(), nullptr, 10);
      if (errno == 0) {
        unsigned_ = value;
        return Token::Unsigned;
      }
    } else if (token == Token::Integer) {
      const auto value = std::strtoll(number_.c_str(), nullptr, 10);
      if (errno == 0) {
        integer_ = value;
        return Token::Integer;
      }
    }
    // A number such as 1e999 becomes infinity here and is still returned as Float; Parser::run
    // turns it into an error.
    float_ = std::strtod(number_.c_str(), nullptr);
    return Token::Float;
  }

  std::string_view text_;
  std::size_t read_ = 0;  // characters read
  int current_ = kEnd;    // the last one
  bool line_feed_given_back_ = false;
  // Index of the first byte of the last string or number, 0 until there has been one.
  std::size_t token_start_ = 0;
  char decimal_point_ = '.';
  std::string buffer_;  // the text of the last string
  std::string number_;  // the last number, as the C library reads it
  std::uint64_t unsigned_ = 0;
  std::int64_t integer_ = 0;
  double float_ = 0;
  // Meaningful only after scan() returned ParseError; it is not cleared by later tokens.
  std::string error_;
};

// What was read of the last token for a message: its last kQuotedBytes bytes at most (from a
// character's first byte on), after "…" when cut, with control characters as <U+XXXX>.
std::string quoted(std::string_view read) {
  std::string out;
  if (read.size() > kQuotedBytes) {
    read.remove_prefix(read.size() - kQuotedBytes);
    // The cut may fall inside a UTF-8 character, so its leftover continuation bytes are dropped.
    // Three is the most a character can have; the limit keeps a run of ill-formed bytes from being
    // swallowed whole.
    for (int i = 0; i < 3 && !read.empty() && (static_cast<unsigned char>(read.front()) & 0xC0) == 0x80; ++i) {
      read.remove_prefix(1);
    }
    out = "…";
  }
  for (const char c : read) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x1F) {
      out += fmt::format("<U+{:04X}>", byte);
    } else {
      out += c;
    }
  }
  return out;
}

// Checks the grammar with a loop and its own stack of open containers instead of recursion, so
// deeply nested input does not use up the call stack. Holds a view of the text and a reference to
// the events object, so both must outlive it. One Parser serves one run(), as the lexer does not
// rewind.
class Parser {
 public:
  Parser(std::string_view text, ParseEvents& events, LastRead last_read)
      : lexer_(text), events_(events), quote_(last_read == LastRead::Quoted) {}

  ReadStatus run() {
    next();
    bool closed = false;  // a container has just ended: what follows depends on the one around it
    // At the top of each round, last_ is the first token of a value, unless closed is set. Below
    // the switch, a value has just been completed and the innermost container decides what may
    // follow.
    for (;;) {
      if (closed) {
        closed = false;
      } else {
        switch (last_) {
          case Token::BeginObject:
            if (!events_.start_object()) return stopped();
            // An empty object is finished here without being pushed on open_; the break treats it
            // as a completed value.
            if (next() == Token::EndObject) {
              if (!events_.end_object()) return stopped();
              break;
            }
            if (last_ != Token::String) return syntax_error(Token::String, "object key");
            if (!events_.key(lexer_.text_value())) return stopped();
            if (next() != Token::NameSeparator) return syntax_error(Token::NameSeparator, "object separator");
            // Pushed only after the first key and colon, as the loop expects to be at a value when
            // it continues.
            open_.push_back(false);
            next();
            continue;
          case Token::BeginArray:
            if (!events_.start_array()) return stopped();
            if (next() == Token::EndArray) {
              if (!events_.end_array()) return stopped();
              break;
            }
            // No next() here: the check for an empty array has already read the first element's
            // token into last_.
            open_.push_back(true);
            continue;
          case Token::Float: {
            const double value = lexer_.float_value();
            // Infinity is the mark left by strtod for a number beyond the range of double. It is
            // refused, so number_float receives finite values only.
            if (!std::isfinite(value)) {
              if (!quote_) return std::unexpected(std::string("number overflow"));
              return std::unexpected(fmt::format("number overflow parsing '{}'", quoted(lexer_.last_read())));
            }
            if (!events_.number_float(value)) return stopped();
            break;
          }
          case Token::LiteralFalse:
            if (!events_.boolean(false)) return stopped();
            break;
          case Token::LiteralTrue:
            if (!events_.boolean(true)) return stopped();
            break;
          case Token::LiteralNull:
            if (!events_.null()) return stopped();
            break;
          case Token::Integer:
            if (!events_.number_integer(lexer_.integer_value())) return stopped();
            break;
          case Token::Unsigned:
            if (!events_.number_unsigned(lexer_.unsigned_value())) return stopped();
            break;
          case Token::String:
            if (!events_.string(lexer_.text_value())) return stopped();
            break;
          // The lexer's own reason is reported, without an "expected" part.
          case Token::ParseError: return syntax_error(Token::Uninitialized, "value");
          // Reached by tokens that cannot start a value. In [1,] the bracket after the comma
          // arrives here, so trailing commas are refused.
          default: return syntax_error(Token::LiteralOrValue, "value");
        }
      }
      // With no container open, the value just completed was the outermost one.
      if (open_.empty()) break;
      if (open_.back()) {
        if (next() == Token::ValueSeparator) {
          next();
          continue;
        }
        if (last_ != Token::EndArray) return syntax_error(Token::EndArray, "array");
        if (!events_.end_array()) return stopped();
        open_.pop_back();
        // last_ is now the closing bracket, not a value, so the next round must skip the switch
        // and go straight to the enclosing container.
        closed = true;
        continue;
      }
      if (next() == Token::ValueSeparator) {
        // A comma in an object must be followed by another key, so {"a":1,} fails here with '}' as
        // the unexpected token.
        if (next() != Token::String) return syntax_error(Token::String, "object key");
        if (!events_.key(lexer_.text_value())) return stopped();
        if (next() != Token::NameSeparator) return syntax_error(Token::NameSeparator, "object separator");
        next();
        continue;
      }
      if (last_ != Token::EndObject) return syntax_error(Token::EndObject, "object");
      if (!events_.end_object()) return stopped();
      open_.pop_back();
      closed = true;
    }
    // Only whitespace may follow the outermost value: "1 2" is an error, even though its events
    // have already been fired.
    if (next() != Token::EndOfInput) return syntax_error(Token::EndOfInput, "value");
    return {};
  }

 private:
  // Also stores the token in last_, so that a failed comparison can be followed by a test or a
  // message about the same token.
  Token next() { return last_ = lexer_.scan(); }

  std::unexpected<std::string> stopped() { return std::unexpected(events_.stop_reason()); }

  std::unexpected<std::string> syntax_error(Token expected, std::string_view context) {
    std::string message = fmt::format("parse error at {}: syntax error while parsing {} - ", lexer_.position(),
                                      context);
    if (last_ == Token::ParseError) {
      message += lexer_.error();
      if (quote_) message += fmt::format("; last read: '{}'", quoted(lexer_.last_read()));
    } else {
      message += "unexpected ";
      message += token_name(last_);
    }
    if (expected != Token::Uninitialized) {
      message += "; expected ";
      message += token_name(expected);
    }
    return std::unexpected(std::move(message));
  }

  Lexer lexer_;
  ParseEvents& events_;
  bool quote_;
  Token last_ = Token::Uninitialized;
  std::vector<bool> open_;  // the arrays (true) and objects being read, outermost first
};

// Takes every value and keeps none.
class Discarded final : public ParseEvents {
 public:
  // Returning true tells the parser to carry on. As no callback here returns false, stop_reason is
  // not consulted.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(std::int64_t) override { return true; }
  bool number_unsigned(std::uint64_t) override { return true; }
  bool number_float(double) override { return true; }
  bool string(std::string&) override { return true; }
  bool key(std::string&) override { return true; }
  bool start_object() override { return true; }
  bool end_object() override { return true; }
  bool start_array() override { return true; }
  bool end_array() override { return true; }
  std::string stop_reason() override { return {}; }
};

}  // namespace

// Runs the full parser, so it also refuses what is not strictly syntax, such as a number too large
// for a double.
ReadStatus check_syntax(std::string_view text) {
  Discarded discarded;
  return parse_events(text, discarded);
}

// The text is viewed, not copied, and must stay unchanged until the call returns. Callbacks run
// within this call, in document order.
ReadStatus parse_events(std::string_view text, ParseEvents& events, LastRead last_read) {
  return Parser(text, events, last_read).run();
}

}  // namespace morvantix::json
