#pragma once
// The road of one call from a page: shell operations ("plugin:...") go to the plug-in router,
// every other name to the dispatcher; a name the dispatcher does not know is rejected with
// "Command {} not found".

#include <expected>
#include <string>
#include <string_view>

#include "app/platform/dispatcher.hpp"
#include "app/platform/plugins.hpp"

namespace morvantix::platform {

void deliver_call(const app::Dispatcher& dispatcher, const PluginRouter& plugins, app::Call call);

// JSON text for the page; a text that is not valid UTF-8 (a file name, say) gets U+FFFD for each
// bad byte instead of failing the whole answer.
std::string wire_text(const json::OrderedJson& value);

// A JSON payload as the page sent it (empty text: an empty object), with the arguments whose value
// repeats a key inside it (argument key -> the reader's message), which their readers refuse. A
// key repeated among the arguments themselves fails the text. What the reader frees while it reads
// is wiped first, and a refusal quotes none of the text (the arguments may carry a secret).
struct ParsedPayload {
  app::Payload payload;
  app::RefusedArguments refused;
};
std::expected<ParsedPayload, std::string> parse_payload(std::string_view text);

}  // namespace morvantix::platform
