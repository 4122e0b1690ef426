/*
 * Answers the page's "plugin:" calls: PluginRouter checks the grant list, finds the handler by its
 * full name and hands the call over. Short operations run at once on the calling thread, while the
 * updater's go to the worker pool; both kinds answer through app::run_command. Checking,
 * downloading and installing an update are separate calls, linked by the ids of objects kept in
 * one shared Resources table. A restart is a flag set before the host is asked to quit.
 */
#include "app/platform/plugins.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

#include "app/platform/app_paths.hpp"
#include "app/platform/channel.hpp"
#include "app/platform/dispatcher.hpp"
#include "app/platform/events.hpp"
#include "app/platform/runtime.hpp"
#include "app/platform/updater.hpp"

namespace morvantix::platform {

using app::Call;
using json::Json;
using json::OrderedJson;

namespace {

// The operations granted to the window "main".
constexpr std::string_view kGranted[] = {
    "app|bundle_type",
    "app|identifier",
    "app|name",
    "app|register_listener",
    "app|remove_listener",
    "app|version",
    "app|shell_version",
    "event|emit",
    "event|emit_to",
    "event|listen",
    "event|unlisten",
    "image|from_bytes",
    "image|from_path",
    "image|new",
    "image|rgba",
    "image|size",
    "menu|append",
    "menu|create_default",
    "menu|get",
    "menu|insert",
    "menu|is_checked",
    "menu|is_enabled",
    "menu|items",
    "menu|new",
    "menu|popup",
    "menu|prepend",
    "menu|remove",
    "menu|remove_at",
    "menu|set_accelerator",
    "menu|set_as_app_menu",
    "menu|set_as_help_menu_for_nsapp",
    "menu|set_as_window_menu",
    "menu|set_as_windows_menu_for_nsapp",
    "menu|set_checked",
    "menu|set_enabled",
    "menu|set_icon",
    "menu|set_text",
    "menu|text",
    "path|basename",
    "path|dirname",
    "path|extname",
    "path|is_absolute",
    "path|join",
    "path|normalize",
    "path|resolve",
    "path|resolve_directory",
    "resources|close",
    "tray|get_by_id",
    "tray|new",
    "tray|remove_by_id",
    "tray|set_icon",
    "tray|set_icon_as_template",
    "tray|set_menu",
    "tray|set_show_menu_on_left_click",
    "tray|set_temp_dir_path",
    "tray|set_title",
    "tray|set_tooltip",
    "tray|set_visible",
    "webview|get_all_webviews",
    "webview|internal_toggle_devtools",
    "webview|webview_position",
    "webview|webview_size",
    "window|available_monitors",
    "window|close",
    "window|current_monitor",
    "window|cursor_position",
    "window|destroy",
    "window|get_all_windows",
    "window|hide",
    "window|inner_position",
    "window|inner_size",
    "window|internal_toggle_maximize",
    "window|is_always_on_top",
    "window|is_closable",
    "window|is_decorated",
    "window|is_enabled",
    "window|is_focused",
    "window|is_fullscreen",
    "window|is_maximizable",
    "window|is_maximized",
    "window|is_minimizable",
    "window|is_minimized",
    "window|is_resizable",
    "window|is_visible",
    "window|maximize",
    "window|minimize",
    "window|monitor_from_point",
    "window|outer_position",
    "window|outer_size",
    "window|primary_monitor",
    "window|scale_factor",
    "window|set_always_on_top",
    "window|set_closable",
    "window|set_decorations",
    "window|set_focus",
    "window|set_fullscreen",
    "window|set_maximizable",
    "window|set_minimizable",
    "window|set_position",
    "window|set_resizable",
    "window|set_size",
    "window|set_title",
    "window|show",
    "window|start_dragging",
    "window|theme",
    "window|title",
    "window|unmaximize",
    "window|unminimize",
    "dialog|ask",
    "dialog|confirm",
    "dialog|message",
    "dialog|open",
    "dialog|save",
    "fs|exists",
    "fs|mkdir",
    "fs|read_dir",
    "fs|read_file",
    "fs|read_text_file",
    "fs|read_text_file_lines",
    "fs|read_text_file_lines_next",
    "process|restart",
    "shell|open",
    "updater|check",
    "updater|download",
    "updater|download_and_install",
    "updater|install",
};

// The plug-ins whose operations the shell knows (granted or not).
constexpr std::string_view kPlugins[] = {"app",       "event", "image",   "menu",   "path",
                                         "resources", "tray",  "webview", "window", "dialog",
                                         "fs",        "log",   "process", "shell",  "updater"};

constexpr std::string_view kPluginPrefix = "plugin:";

// Set by request_restart and not cleared here, so a request once made stands for the rest of the
// process.
std::atomic<bool> restart_flag{false};

// Objects that live on the shell side for the page (an update found, a downloaded package).
class Resources {
 public:
  // Ids start at 1 and count up without reuse, so the id of a closed object does not come to mean
  // a later one.
  std::uint64_t add(std::shared_ptr<void> object) {
    std::lock_guard lock(mutex_);
    const auto rid = next_++;
    objects_[rid] = std::move(object);
    return rid;
  }
  template <class T>
  std::shared_ptr<T> get(std::uint64_t rid) {
    // The caller gets its own share of the object, so a close during a long download does not free
    // what the download is using.
    std::lock_guard lock(mutex_);
    auto it = objects_.find(rid);
    return it == objects_.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }
  void close(std::uint64_t rid) {
    std::lock_guard lock(mutex_);
    // An unknown or already closed id is ignored.
    objects_.erase(rid);
  }

 private:
  // Guards both the table and the counter: updater operations use them from the worker pool while
  // a close runs on the thread that handles the call.
  std::mutex mutex_;
  // Untyped pointers let one table and one id sequence serve both updates and packages;
  // shared_ptr<void> still destroys each object as its real type.
  std::map<std::uint64_t, std::shared_ptr<void>> objects_;
  std::uint64_t next_ = 1;
};

// Kept behind a shared pointer, so that the install reads the downloaded bytes in place instead of
// copying the package.
struct DownloadedPackage {
  std::vector<std::uint8_t> bytes;
};

// Runs a plug-in operation body on the worker pool, answering with its result or its failure.
void run_async(Call call, app::CommandBody body) {
  // Moved to shared ownership, so that the call outlives the handler that started it and is still
  // there when the body answers.
  auto task = std::make_shared<Call>(std::move(call));
  Runtime::get().spawn([task, body = std::move(body)] { app::run_command(body, *task); });
}

}  // namespace

// Takes the full name and compares everything after the prefix: "plugin:path|join" is looked up as
// "path|join". A name without the prefix is not granted, and no pattern or partial match counts.
bool is_granted(std::string_view operation) {
  if (!operation.starts_with(kPluginPrefix)) return false;
  operation.remove_prefix(kPluginPrefix.size());
  return std::find(std::begin(kGranted), std::end(kGranted), operation) != std::end(kGranted);
}

// The name is stored with its "plugin:" prefix, as handle looks it up. Adding the same name again
// replaces the earlier handler.
void PluginRouter::add(std::string operation, PluginHandler handler) {
  handlers_[std::move(operation)] = std::move(handler);
}

void PluginRouter::handle(Call call) const {
  const std::string name = call.command();
  // The grant is checked before the handler table, so registering a handler is not enough to make
  // an operation callable; its name must stand in kGranted too.
  if (!is_granted(name)) {
    std::string_view rest = std::string_view(name).substr(kPluginPrefix.size());
    const auto plugin = rest.substr(0, rest.find('|'));
    // Chooses between two refusals. "plugin:fs|remove" names a listed plug-in but no granted
    // operation and is answered as not allowed; "plugin:other|remove" names no listed plug-in and
    // is answered as not found, as is a name without "|".
    const bool known = rest.find('|') != std::string_view::npos &&
                       std::find(std::begin(kPlugins), std::end(kPlugins), plugin) != std::end(kPlugins);
    call.reject(known ? fmt::format("Command {} not allowed by ACL", name) : app::not_found_message(name));
    return;
  }
  auto it = handlers_.find(name);
  // A granted operation may have no handler in this router, for instance when the host has not
  // added one; the page then gets the not-found answer.
  if (it == handlers_.end()) {
    call.reject(app::not_found_message(name));
    return;
  }
  it->second(std::move(call));
}

void request_restart() { restart_flag = true; }
bool restart_requested() { return restart_flag; }

void add_common_plugins(PluginRouter& router, const AppContext& context, HostControl control) {
  // The handlers hold shares of this table, which keeps it alive after this function returns. The
  // context's values are copied for the same reason: the handlers must not refer to `context`
  // later.
  auto resources = std::make_shared<Resources>();
  const std::string version = context.version;
  const std::string name = context.product_name;
  const std::string identifier = context.identifier;
  const UpdaterConfig updater = context.updater;

  // Wraps a body into a handler that runs it before returning, so it suits short work; anything
  // that waits on the network or the disk for long belongs in run_async.
  const auto sync = [](app::CommandBody body) {
    return [body = std::move(body)](Call call) { app::run_command(body, call); };
  };

  router.add("plugin:app|version", sync([version](Call&) -> app::CommandResult { return version; }));
  router.add("plugin:app|name", sync([name](Call&) -> app::CommandResult { return name; }));
  router.add("plugin:app|identifier", sync([identifier](Call&) -> app::CommandResult { return identifier; }));

  router.add("plugin:path|resolve_directory", sync([](Call& call) -> app::CommandResult {
               const auto directory = call.arg<std::uint32_t>("directory");
               // The application-data folder, asked for as 14, is the one base directory served;
               // any other number fails with a message that names it.
               if (directory != 14) return std::unexpected(fmt::format("Unsupported base directory {}", directory));
               auto dir = app_data_dir();
               if (!dir) return std::unexpected(dir.error());
               // The page keeps files there (auto-saves): make sure the folder exists.
               std::error_code ignored;
               std::filesystem::create_directories(*dir, ignored);
               return dir->string();
             }));
  router.add("plugin:path|join", sync([](Call& call) -> app::CommandResult {
               std::filesystem::path joined;
               // An absolute part replaces what was joined before it: "/a" and "/b" give "/b". The
               // result is normalised as text alone, so "/a", "b", "../c" become "/a/c" without a
               // look at the disk or at symbolic links.
               for (const auto& part : call.arg<std::vector<std::string>>("paths")) joined /= part;
               return joined.lexically_normal().string();
             }));

  // Events are delivered to every page; a page's listen only registers its interest.
  router.add("plugin:event|listen", sync([](Call& call) -> app::CommandResult {
               const auto event = call.arg<std::string>("event");
               // A call may come without a page; there is then nothing to register, and it still
               // succeeds.
               if (call.page()) call.page()->listen(event, true);
               return nullptr;
             }));
  router.add("plugin:event|unlisten", sync([](Call& call) -> app::CommandResult {
               const auto event = call.arg<std::string>("event");
               if (call.page()) call.page()->listen(event, false);
               return nullptr;
             }));
  const auto emit = sync([](Call& call) -> app::CommandResult {
    const auto event = call.arg<std::string>("event");
    const auto payload = call.optional_arg<Json>("payload");
    // The payload goes through text because arguments arrive as Json and events carry OrderedJson.
    // Without a payload the event carries null.
    emit_event(event, payload ? OrderedJson::parse(payload->dump()) : OrderedJson());
    return nullptr;
  });
  router.add("plugin:event|emit", emit);
  // Shares the handler of emit, so a target given by the page is not read.
  router.add("plugin:event|emit_to", emit);

  router.add("plugin:resources|close", sync([resources](Call& call) -> app::CommandResult {
               resources->close(call.arg<std::uint64_t>("rid"));
               return nullptr;
             }));

  router.add("plugin:process|restart", sync([control](Call&) -> app::CommandResult {
               // The flag comes first, so that code run by the quit already sees the request.
               // Without a quit function the flag is still set.
               request_restart();
               if (control.quit) control.quit();
               return nullptr;
             }));

  router.add("plugin:updater|check", [resources, updater, version](Call call) {
    run_async(std::move(call), [resources, updater, version](Call&) -> app::CommandResult {
      auto found = check_for_update(updater, version);
      if (!found) return std::unexpected(found.error());
      // Finding no update is a success answered with null, distinct from a failed check.
      if (!*found) return nullptr;
      const auto info = std::make_shared<UpdateInfo>(std::move(**found));
      OrderedJson answer;
      // The id returned here is what the page passes to download as "rid" and to install as
      // "updateRid"; the entry stays in the table until the page closes it.
      answer["rid"] = resources->add(info);
      answer["currentVersion"] = info->current_version;
      answer["version"] = info->version;
      answer["date"] = info->date;
      answer["body"] = info->body;
      answer["rawJson"] = OrderedJson::parse(info->raw.dump());
      return answer;
    });
  });
  router.add("plugin:updater|download", [resources, updater](Call call) {
    run_async(std::move(call), [resources, updater](Call& call) -> app::CommandResult {
      const auto channel = call.channel("onEvent");
      const auto info = resources->get<UpdateInfo>(call.arg<std::uint64_t>("rid"));
      if (!info)
        return std::unexpected(std::string("The update to download is no longer known; check for updates again."));
      auto bytes = download_update(
          updater, *info,
          [&](std::size_t length) {
            channel.send({{"event", "Started"}, {"data", {{"contentLength", length}}}});
          },
          [&](std::size_t chunk) {
            channel.send({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
          });
      if (!bytes) return std::unexpected(bytes.error());
      // Sent only after the download has succeeded; after a failure the page gets the error answer
      // and no "Finished".
      channel.send({{"event", "Finished"}});
      // The answer is the package's own id, separate from the update's, which install expects as
      // "bytesRid".
      return resources->add(std::make_shared<DownloadedPackage>(DownloadedPackage{std::move(*bytes)}));
    });
  });
  router.add("plugin:updater|install", [resources](Call call) {
    run_async(std::move(call), [resources](Call& call) -> app::CommandResult {
      const auto bytes_rid = call.optional_arg<std::uint64_t>("bytesRid");
      // A missing "bytesRid" and one that is unknown or already closed both end in a null package
      // and give the same message.
      const auto package = bytes_rid ? resources->get<DownloadedPackage>(*bytes_rid) : nullptr;
      if (!package) return std::unexpected(std::string("Update.install called before Update.download"));
      const auto info = resources->get<UpdateInfo>(call.arg<std::uint64_t>("updateRid"));
      if (!info)
        return std::unexpected(std::string("The update to install is no longer known; check for updates again."));
      const auto data = app_data_dir();
      // Falls back to the temporary folder when the application-data folder cannot be determined,
      // so that this alone does not stop the install.
      const auto save_folder = data ? *data / "updates" : temp_dir();
      if (auto installed = install_update(package->bytes, info->version, program_path().parent_path(), save_folder);
          !installed) {
        return std::unexpected(installed.error());
      }
      return nullptr;
    });
  });
}

}  // namespace morvantix::platform
