#include "app/platform/bridge.hpp"

#include "app/platform/wiped_frees.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::platform {

void deliver_call(const app::Dispatcher& dispatcher, const PluginRouter& plugins, app::Call call) {
  if (call.command().starts_with("plugin:")) {
    plugins.handle(std::move(call));
    return;
  }
  if (!dispatcher.invoke_handler(call)) call.reject(app::not_found_message(call.command()));
}

std::string wire_text(const json::OrderedJson& value) {
  return value.dump(-1, ' ', false, json::OrderedJson::error_handler_t::replace);
}

std::expected<ParsedPayload, std::string> parse_payload(std::string_view text) {
  if (unicode::trim(text).empty()) return ParsedPayload{app::Payload(json::Json::object()), {}};
  // The arguments may carry a secret (ai_set_credential's key): the reader's scratch copies of
  // its text are wiped as they are freed, and its message quotes none of the text.
  const WipedFrees wiped;
  auto parsed = json::parse_arguments(text);
  if (!parsed) return std::unexpected("The command's arguments are not valid JSON: " + parsed.error());
  return ParsedPayload{app::Payload(std::move(parsed->value)), std::move(parsed->refused)};
}

}  // namespace morvantix::platform
