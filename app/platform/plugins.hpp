#pragma once
// The shell operations the page may call ("plugin:{plug-in}|{operation}"), checked against the
// grant of the window "main". The operations every host serves alike (application version,
// paths, events, updater, resources, restart) are added by add_common_plugins; each host adds its
// own dialogs, link opening and window operations.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "app/platform/app_context.hpp"
#include "app/platform/call.hpp"

namespace morvantix::platform {

using PluginHandler = std::function<void(app::Call call)>;

// True for the operations granted to the page ("plugin:dialog|open", ...).
bool is_granted(std::string_view operation);

class PluginRouter {
 public:
  void add(std::string operation, PluginHandler handler);
  // Serves one call whose name begins with "plugin:". A plug-in operation that is not granted is
  // refused with "Command {} not allowed by ACL"; an unknown one with "Command {} not found".
  void handle(app::Call call) const;

 private:
  std::map<std::string, PluginHandler, std::less<>> handlers_;
};

struct HostControl {
  std::function<void()> quit;  // ends the event loop (the program then exits or restarts)
};

// Asks for a restart of the program once the event loop has ended.
void request_restart();
bool restart_requested();

void add_common_plugins(PluginRouter& router, const AppContext& context, HostControl control);

}  // namespace morvantix::platform
