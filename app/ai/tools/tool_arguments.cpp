#include "app/ai/tools/tool_arguments.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace morvantix::ai {

namespace {

using json::Json;

constexpr std::size_t kQuotedValueLimit = 80;

bool whole_number(const Json& value) {
  return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

bool fits_type(const Json& value, std::string_view type) {
  if (type == "string") return value.is_string();
  if (type == "integer") return whole_number(value);
  if (type == "number") return value.is_number();
  if (type == "boolean") return value.is_boolean();
  if (type == "array") return value.is_array();
  if (type == "object") return value.is_object();
  return true;
}

std::string type_text(std::string_view type) {
  if (type == "string") return "a text";
  if (type == "integer") return "a whole number of 0 or more";
  if (type == "number") return "a number";
  if (type == "boolean") return "true or false";
  if (type == "array") return "a list";
  if (type == "object") return "an object";
  return std::string(type);
}

std::string quoted(const Json& value) {
  std::string text = value.dump(-1, ' ', true, Json::error_handler_t::replace);
  if (text.size() > kQuotedValueLimit) text = text.substr(0, kQuotedValueLimit) + "...";
  return text;
}

std::string enum_text(const Json& values) {
  std::string out;
  for (const Json& value : values) {
    if (!out.empty()) out += ", ";
    out += quoted(value);
  }
  return "one of " + out;
}

// What the property's schema asks for that `value` is not; none when it fits. The items of a list
// are left to the body, which reads each on its own.
std::optional<std::string> misfit(const Json& schema, const Json& value) {
  const std::string type = schema.value("type", std::string());
  if (!fits_type(value, type)) return type_text(type);
  if (const auto it = schema.find("enum"); it != schema.end() && it->is_array()) {
    if (std::ranges::find(*it, value) == it->end()) return enum_text(*it);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> wrong_argument(const ToolDefinition& definition, const Json& arguments) {
  if (!arguments.is_object()) return std::nullopt;
  const Json& schema = definition.parameters;
  const auto properties = schema.find("properties");
  if (properties == schema.end() || !properties->is_object()) return std::nullopt;
  for (auto it = arguments.begin(); it != arguments.end(); ++it) {
    if (it.value().is_null()) continue;
    const auto property = properties->find(it.key());
    if (property == properties->end() || !property->is_object()) continue;
    if (auto wanted = misfit(*property, it.value())) {
      return fmt::format("{} must be {}, not {}. Call {} again with a valid {}.", it.key(), *wanted, quoted(it.value()),
                         definition.name, it.key());
    }
  }
  return std::nullopt;
}

}  // namespace morvantix::ai
