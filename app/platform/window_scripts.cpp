#include "app/platform/window_scripts.hpp"

namespace morvantix::platform {

namespace {

// window.__MORVANTIX_IPC__: post(text) answers the reply text {ok, value} / {ok: false, error};
// deliver(message) hands host messages to the bridge once it listens, and queues them before.
// alert and confirm become native dialogs; a click on a link with target "_blank" to a web, mail
// or telephone address opens it with the system's program.
constexpr std::string_view kBridgeScript = R"JS(
(() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.morvantix;
  if (!handler) return;
  const ipc = {
    kind: "webkit",
    post: (text) => handler.postMessage(text),
    receive: null,
    queue: [],
    deliver(message) {
      if (ipc.receive) ipc.receive(message);
      else ipc.queue.push(message);
    },
  };
  window.__MORVANTIX_IPC__ = ipc;
  const call = async (cmd, args) => {
    const reply = JSON.parse(await ipc.post(JSON.stringify({ cmd, args })));
    if (reply.ok) return reply.value;
    throw reply.error;
  };
  window.alert = (message) => {
    call("plugin:dialog|message", { message: String(message) }).catch(() => {});
  };
  window.confirm = (message) => call("plugin:dialog|confirm", { message: String(message) });
  const openExternally = (event) => {
    const link = event.target instanceof Element ? event.target.closest("a") : null;
    if (!link || link.target !== "_blank") return;
    let url;
    try {
      url = new URL(link.href, location.href);
    } catch {
      return;
    }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    event.preventDefault();
    call("plugin:shell|open", { path: url.href }).catch(() => {});
  };
  const attach = () => document.body && document.body.addEventListener("click", openExternally);
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", attach);
  else attach();
})();
)JS";

}  // namespace

std::string window_init_script(std::string_view page_globals_script) {
  std::string script(page_globals_script);
  script += '\n';
  script += kBridgeScript;
  return script;
}

std::string deliver_script(std::string_view message_json) {
  std::string script = "window.__MORVANTIX_IPC__ && window.__MORVANTIX_IPC__.deliver(";
  script += message_json;
  script += ");";
  return script;
}

}  // namespace morvantix::platform
