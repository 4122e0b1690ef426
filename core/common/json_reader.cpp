#include "core/common/json_reader.hpp"

#include <fmt/format.h>

#include <map>
#include <vector>

#include "core/common/json_parser.hpp"
#include "core/common/number_text.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::json {

std::string parser_message(std::string_view what) {
  // nlohmann messages start with "[json.exception.parse_error.101] "
  if (!what.empty() && what.front() == '[') {
    const auto close = what.find("] ");
    if (close != std::string_view::npos) what.remove_prefix(close + 2);
  }
  return std::string(what);
}

std::string nesting_message(std::size_t limit) {
  return fmt::format("arrays and objects nested more than {} levels deep", limit);
}

ReadStatus check_nesting(const Json& value, std::size_t limit) {
  if (nests_within(value, limit)) return {};
  return std::unexpected(nesting_message(limit));
}

std::string value_limit_message(std::size_t limit) {
  return fmt::format("more than {} values (arrays, objects, strings, numbers, booleans and nulls together)", limit);
}

namespace {

using Refused = std::map<std::string, std::string, std::less<>>;

// Builds the value of a text from the parser's events, refusing a key repeated within one object,
// arrays and objects nested past kMaxNestingDepth, and, with a budget, a value past the budget, as
// soon as the parser reaches it. With `refused` given, a key repeated below a top-level member is
// recorded there for that member instead, and its later value is kept. Each event costs the same
// whatever the size of the value around it, so a long list of objects is read in time
// proportional to its text.
class CheckedBuilder final : public ParseEvents {
 public:
  CheckedBuilder(Json& root, Refused* refused, ValueBudget* budget) : root_(root), refused_(refused), budget_(budget) {}

  bool null() override { return scalar(Json(nullptr)); }
  bool boolean(bool value) override { return scalar(Json(value)); }
  bool number_integer(std::int64_t value) override { return scalar(Json(value)); }
  bool number_unsigned(std::uint64_t value) override { return scalar(Json(value)); }
  bool number_float(double value) override { return scalar(Json(value)); }
  bool string(std::string& value) override { return scalar(Json(std::move(value))); }

  bool start_object() override { return open(Json::object()); }
  bool start_array() override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(std::string& key) override {
    Json& object = *open_.back();
    if (open_.size() == 1) member_ = key;
    auto [slot, inserted] = object.get_ref<Json::object_t&>().try_emplace(key);
    if (!inserted) {
      if (!refused_ || open_.size() == 1) return stop(duplicate_field(key));
      refused_->try_emplace(member_, duplicate_field(key));
    }
    slot_ = &slot->second;
    return true;
  }

  std::string stop_reason() override { return std::move(reason_); }

 private:
  bool stop(std::string reason) {
    reason_ = std::move(reason);
    return false;
  }
  bool counted() { return !budget_ || budget_->take() || stop(value_limit_message(budget_->limit())); }

  // Where the next value goes: the root, the next item of the open array, or the slot of the key
  // just read.
  Json* place(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *open_.back();
    if (container.is_array()) {
      auto& items = container.get_ref<Json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    *slot_ = std::move(value);
    return slot_;
  }
  bool scalar(Json value) {
    if (!counted()) return false;
    place(std::move(value));
    return true;
  }
  bool open(Json empty) {
    if (open_.size() >= kMaxNestingDepth) return stop(nesting_message());
    if (!counted()) return false;
    open_.push_back(place(std::move(empty)));
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  Refused* refused_;
  ValueBudget* budget_;
  std::vector<Json*> open_;  // the arrays and objects being read, outermost first
  Json* slot_ = nullptr;
  std::string member_;  // the top-level member being read
  std::string reason_;  // why the parse was stopped
};

ReadResult<Json> parse_checked(std::string_view text, Refused* refused, ValueBudget* budget, LastRead last_read) {
  Json value;
  CheckedBuilder builder(value, refused, budget);
  try {
    if (auto parsed = parse_events(text, builder, last_read); !parsed)
      return std::unexpected(std::move(parsed.error()));
    return value;
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string("out of memory while reading JSON"));
  }
}

}  // namespace

ReadResult<Json> parse_strict(std::string_view text) { return parse_checked(text, nullptr, nullptr, LastRead::Quoted); }

ReadResult<Json> parse_strict(std::string_view text, ValueBudget& budget) {
  return parse_checked(text, nullptr, &budget, LastRead::Quoted);
}

ReadResult<ParsedArguments> parse_arguments(std::string_view text) {
  ParsedArguments out;
  auto value = parse_checked(text, &out.refused, nullptr, LastRead::LeftOut);
  if (!value) return std::unexpected(std::move(value.error()));
  // Without members to hold it, a repeat fails the text.
  if (!value->is_object() && !out.refused.empty()) return std::unexpected(out.refused.begin()->second);
  out.value = std::move(*value);
  return out;
}

std::string debug_quote(std::string_view text) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = unicode::next_code_point(text, pos);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          unicode::append_utf8(out, c);
        }
    }
  }
  out += '"';
  return out;
}

std::string describe_found(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>() ? "true" : "false");
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", numbers::format_f64_with_point(v.get<double>()));
    case Json::value_t::string: return "string " + debug_quote(v.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    case Json::value_t::binary: return "byte array";
    case Json::value_t::discarded: return "null";
  }
  return "null";
}

std::string missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }
std::string duplicate_field(std::string_view name) { return fmt::format("duplicate field `{}`", name); }
std::string invalid_type(const Json& found, std::string_view expected) {
  return invalid_type_text(describe_found(found), expected);
}
std::string invalid_type_text(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}
std::string invalid_value(const Json& found, std::string_view expected) {
  return invalid_value_text(describe_found(found), expected);
}
std::string invalid_value_text(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}
std::string invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string unknown_variant(std::string_view variant, const std::vector<std::string_view>& expected) {
  std::string list;
  if (expected.empty()) {
    return fmt::format("unknown variant `{}`, there are no variants", variant);
  } else if (expected.size() == 1) {
    list = fmt::format("`{}`", expected[0]);
  } else if (expected.size() == 2) {
    list = fmt::format("`{}` or `{}`", expected[0], expected[1]);
  } else {
    list = "one of ";
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (i) list += ", ";
      list += fmt::format("`{}`", expected[i]);
    }
  }
  return fmt::format("unknown variant `{}`, expected {}", variant, list);
}

std::string fmt_struct(std::string_view struct_name) { return fmt::format("struct {}", struct_name); }
std::string expected_struct_elements(std::string_view struct_name, std::size_t count) {
  return fmt::format("struct {} with {} element{}", struct_name, count, count == 1 ? "" : "s");
}

ReadStatus read_value(const Json& v, bool& out) {
  if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
  out = v.get<bool>();
  return {};
}

ReadStatus read_value(const Json& v, std::string& out) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  out = v.get<std::string>();
  return {};
}

ReadStatus read_value(const Json& v, double& out) {
  if (!v.is_number()) return std::unexpected(invalid_type(v, "f64"));
  out = v.get<double>();
  return {};
}

ReadStatus read_value(const Json& v, float& out) {
  if (!v.is_number()) return std::unexpected(invalid_type(v, "f32"));
  out = static_cast<float>(v.get<double>());
  return {};
}

ReadStatus read_value(const Json& v, Json& out) {
  if (auto nested = check_nesting(v); !nested) return nested;
  out = v;
  return {};
}

}  // namespace morvantix::json
