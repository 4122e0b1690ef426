/*
 * Runs the application's window: a GTK main loop around a web view that loads the embedded page
 * from the program's own address scheme. A script message from the page becomes a call, goes
 * through the dispatcher or the plugin router, and its answer returns through the message's reply;
 * events and channel messages travel the other way as scripts run in the view. Worker threads may
 * answer and post, so everything that touches GTK or WebKit is queued to the main thread. The
 * callbacks share one host object on run_window's stack, which is why the end of run_window cuts
 * the links to it in order.
 */
#include "app/platform/gtk_window.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string_view>

#include "app/platform/app_paths.hpp"
#include "app/platform/base64.hpp"
#include "app/platform/bridge.hpp"
#include "app/platform/events.hpp"
#include "app/platform/gtk_dialogs.hpp"
#include "app/platform/process.hpp"
#include "app/platform/secret_string.hpp"
#include "app/platform/stop_signals.hpp"
#include "app/platform/window_scripts.hpp"
#include "app/platform/wiped_frees.hpp"

namespace morvantix::platform {

using app::Call;
using json::Json;
using json::OrderedJson;

namespace {

constexpr const char* kScheme = "morvantix";
constexpr std::string_view kOriginPrefix = "morvantix://app/";
constexpr const char* kCloseRequested = "morvantix://close-requested";

// Runs `work` on the GTK main thread (now, when already there).
void on_main_thread(std::function<void()> work) {
  // The job is on the heap because it may run after the caller has returned. It deletes itself
  // after its one run, and the returned G_SOURCE_REMOVE keeps the loop from running it again.
  auto* job = new std::function<void()>(std::move(work));
  g_main_context_invoke(
      nullptr,
      +[](gpointer data) -> gboolean {
        std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
        (*job)();
        return G_SOURCE_REMOVE;
      },
      job);
}

bool is_external_address(std::string_view uri) {
  for (std::string_view scheme : {"http:", "https:", "mailto:", "tel:"}) {
    if (uri.size() >= scheme.size() && g_ascii_strncasecmp(uri.data(), scheme.data(), scheme.size()) == 0) return true;
  }
  return false;
}

void open_externally(const std::string& uri) {
  // A failed start is reported on standard error alone; the page that asked is not told.
  if (auto child = launch_process("xdg-open", {uri})) child->detach();
  else std::fprintf(stderr, "WARNING: %s\n", child.error().c_str());
}

struct WindowHost;

// Calls share ownership of the page and can outlive the window, so it refers to the host by a
// plain pointer that detach clears. After that, channel messages are dropped.
class WindowPage : public app::Page {
 public:
  explicit WindowPage(WindowHost* host) : host_(host) {}
  void deliver_channel(const OrderedJson& envelope) override;
  void listen(std::string_view event, bool on) override;
  bool listens(std::string_view event) const { return listened_.contains(std::string(event)); }
  void detach() { host_ = nullptr; }

 private:
  WindowHost* host_;
  // Counts subscriptions: after two listens and one drop of the same event, the page still listens
  // to it.
  std::multiset<std::string> listened_;  // touched on the main thread only
};

// The state of one window, used by the callbacks through a plain pointer. It belongs to
// run_window's stack frame, so no callback may use it after that function returns.
struct WindowHost {
  WindowHost(const AppContext& c, const app::Dispatcher& d, PluginRouter& p) : context(c), dispatcher(d), plugins(p) {}

  const AppContext& context;
  const app::Dispatcher& dispatcher;
  PluginRouter& plugins;
  GtkWidget* window = nullptr;
  // Set to null together with the window when the window is destroyed; code that runs later tests
  // for that.
  WebKitWebView* view = nullptr;
  std::shared_ptr<WindowPage> page;
  // A token of the host's life: queued work keeps a weak reference and does nothing once the token
  // is reset.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  int events = 0;
  // file drags
  bool dragging = false;
  // Set between the drop and the arrival of its data, which is how the data handler tells a drop
  // from an enter.
  bool dropping = false;
  // The id of the timer that will report a leave, or 0 when none is waiting.
  guint pending_leave = 0;
  // Stays 0 unless the test probe sets it.
  int exit_status = 0;

  // Sends one host message (JSON text) to the page, from any thread.
  void post(std::string message) {
    std::weak_ptr<bool> weak = alive;
    on_main_thread([this, weak, message = std::move(message)] {
      // The token is tested first, because reading the view goes through the host, which may be
      // gone by then.
      if (weak.expired() || !view) return;
      const std::string script = deliver_script(message);
      webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    });
  }

  void post_event(std::string_view event, const OrderedJson& payload) {
    OrderedJson message;
    message["kind"] = "event";
    message["event"] = event;
    message["payload"] = payload;
    post(wire_text(message));
  }
};

void WindowPage::deliver_channel(const OrderedJson& envelope) {
  if (!host_) return;
  // The envelope belongs to the caller, so the kind is added to a copy.
  OrderedJson message = envelope;
  message["kind"] = "channel";
  host_->post(wire_text(message));
}

void WindowPage::listen(std::string_view event, bool on) {
  if (on) {
    listened_.insert(std::string(event));
  } else if (auto it = listened_.find(std::string(event)); it != listened_.end()) {
    // Erasing by iterator removes one subscription; erasing by name would remove every one of that
    // event.
    listened_.erase(it);
  }
}

// ---- the reply to one script message, answered once from any thread ----

struct PendingReply {
  // Takes over references that the caller has already added, and the destructor gives them back.
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c) : reply(r), context(c) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  WebKitScriptMessageReply* reply;
  JSCContext* context;
  bool answered = false;

  void answer(const app::Answer& answer) {
    OrderedJson wire;
    wire["ok"] = answer.has_value();
    if (answer) wire["value"] = *answer;
    else wire["error"] = answer.error();
    answered = true;
    std::string text = wire_text(wire);
    // The queued job gets references of its own, since this object may be destroyed before the
    // main thread reaches the job.
    WebKitScriptMessageReply* r = webkit_script_message_reply_ref(reply);
    JSCContext* c = JSC_CONTEXT(g_object_ref(context));
    on_main_thread([r, c, text = std::move(text)] {
      JSCValue* value = jsc_value_new_string(c, text.c_str());
      webkit_script_message_reply_return_value(r, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    });
  }

  ~PendingReply() {
    // A reply released unanswered sends nothing by itself, so this is where a dropped call still
    // gets an answer and the page does not wait forever.
    if (!answered) answer(std::unexpected(std::string("The command ended without an answer.")));
    WebKitScriptMessageReply* r = reply;
    JSCContext* c = context;
    // The last owner may be a worker thread, and these objects must be released on the main
    // thread.
    on_main_thread([r, c] {
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    });
  }
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* host = static_cast<WindowHost*>(data);
  // WebKit lends the reply and the context for this callback only; the added references keep them
  // until the command answers, perhaps much later.
  auto pending = std::make_shared<PendingReply>(webkit_script_message_reply_ref(reply),
                                                JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))));
  // The sink shares the pending reply, so when the last copy of the sink goes, the destructor's
  // fallback answer comes into play.
  app::Reply answer_channel([pending](app::Answer a) { pending->answer(a); });

  // A call without arguments gets an empty object, so that its readers report a missing key.
  app::Payload payload = Json::object();
  std::string command;
  {
    // The call's arguments may carry a secret (ai_set_credential's key): the message's text is
    // wiped before it is freed, the reader's scratch copies as they are, and the arguments move
    // into the call, so that what is left of the message goes wiped too. The text is taken whole,
    // NUL bytes and what follows them included, so that the reader sees all of it.
    const WipedFrees wiped;
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    auto* text = bytes ? static_cast<char*>(const_cast<void*>(g_bytes_get_data(bytes, &size))) : nullptr;
    auto request = json::parse_strict(text ? std::string_view(text, size) : std::string_view());
    // The wiping must follow the parse, which reads this text, and come before the release that
    // frees it.
    if (text) secure_zero(text, size);
    if (bytes) g_bytes_unref(bytes);
    // A missing command name counts as a malformed call, just like one of another type. TRUE tells
    // WebKit that the message was handled, as on the other paths.
    if (!request || !request->is_object() || !(*request)["cmd"].is_string()) {
      answer_channel.send(std::unexpected(std::string("The page sent a malformed call.")));
      return TRUE;
    }
    // A text under "bytes" takes precedence, and "args" is then ignored.
    if (auto bytes = request->find("bytes"); bytes != request->end() && bytes->is_string()) {
      auto decoded = base64_decode(bytes->get<std::string>());
      if (!decoded) {
        answer_channel.send(std::unexpected(std::string("The page sent a malformed bytes payload.")));
        return TRUE;
      }
      payload = app::Bytes(std::move(*decoded));
    } else if (auto args = request->find("args"); args != request->end()) {
      payload = std::move(*args);
    }
    command = (*request)["cmd"].get<std::string>();
  }
  // By now the wiping scope has closed, so it covers the reading of the message and not the
  // command that runs here.
  deliver_call(host->dispatcher, host->plugins,
               Call(std::move(command), std::move(payload), host->page, std::move(answer_channel)));
  return TRUE;
}

// ---- the embedded page under morvantix://app/ ----

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  // Every path ends in one finish call, with a response or with an error; a request left
  // unfinished would keep the page waiting.
  auto* host = static_cast<WindowHost*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const auto fail = [&](const char* why) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  };
  // The scheme is registered as a whole, so other hosts under it arrive here too and are refused.
  if (!uri.starts_with(kOriginPrefix)) return fail("not part of the application");
  const AssetFile* file = host->context.assets.resolve(webkit_uri_scheme_request_get_path(request));
  if (!file) return fail("not found");
  auto bytes = host->context.assets.read(*file);
  if (!bytes) return fail(bytes.error().c_str());
  const auto size = static_cast<gint64>(bytes->size());
  // Copies the content, so the buffer read above may go when this function returns while WebKit is
  // still reading the stream.
  GBytes* body = g_bytes_new(bytes->data(), bytes->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  const std::string type(media_type(file->path));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The policy is built for the HTML file being served; other files go out without one.
  if (file->path.ends_with(".html")) {
    const std::string policy = content_security_policy(host->context.content_security_policy, host->context.assets,
                                                       file->path);
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The response and the stream hold their own references, so these release only the ones created
  // here.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

// Navigation stays inside the application; web, mail and telephone addresses open outside.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // Other decisions, such as those about a response, are left to WebKit's default.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // An application address is accepted for navigation in this view, but not as a new window.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri.starts_with(kOriginPrefix)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Only a user's action opens an outside program; a script that navigates by itself is just
  // ignored. A clicked web link opens outside, and the page in the window stays where it is.
  if (is_external_address(uri) && webkit_navigation_action_is_user_gesture(action)) open_externally(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The close button asks the page when it listens for the request; the page answers with destroy.
gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* host = static_cast<WindowHost*>(data);
  // FALSE lets GTK go on and destroy the window, so a page that has not subscribed cannot keep it
  // open. TRUE below holds the window until the page decides.
  if (!host->page->listens(kCloseRequested)) return FALSE;
  host->post_event(kCloseRequested, nullptr);
  return TRUE;
}

// ---- dropped files: enter {paths, position}, over {position}, drop {paths, position}, leave ----

bool offers_files(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    gchar* name = gdk_atom_name(GDK_POINTER_TO_ATOM(t->data));
    // The comparison comes before the free, since the name is an allocated copy.
    const bool uris = g_strcmp0(name, "text/uri-list") == 0;
    g_free(name);
    if (uris) return true;
  }
  return false;
}

OrderedJson position(GtkWidget* widget, int x, int y) {
  // GTK reports logical pixels and the page is sent device pixels: at scale 2 the point (100, 50)
  // becomes (200, 100).
  const int scale = gtk_widget_get_scale_factor(widget);
  return {{"x", x * scale}, {"y", y * scale}};
}

gboolean on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* host = static_cast<WindowHost*>(data);
  if (!offers_files(context)) return FALSE;
  // Motion proves that the drag is still over the view, so a waiting leave is cancelled.
  if (host->pending_leave) {
    g_source_remove(host->pending_leave);
    host->pending_leave = 0;
  }
  if (!host->dragging) {
    // Set before the data is asked for, so that this first motion leads to one enter event, sent
    // by the data handler with the paths, and the following ones send the position alone.
    host->dragging = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  } else {
    host->post_event("morvantix://drag-over", {{"position", position(widget, x, y)}});
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer data) {
  auto* host = static_cast<WindowHost*>(data);
  if (!offers_files(context)) return FALSE;
  // The leave that GTK sent just before this drop is cancelled, so the page sees a drop without a
  // leave.
  if (host->pending_leave) {
    g_source_remove(host->pending_leave);
    host->pending_leave = 0;
  }
  host->dropping = true;
  gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

void on_drag_data(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* selection, guint,
                  guint time, gpointer data) {
  auto* host = static_cast<WindowHost*>(data);
  // Data that these handlers did not ask for is left to the web view's own handling.
  if (!host->dragging && !host->dropping) return;
  // Keeps the web view from also handling the data, for instance by opening the dropped file.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  OrderedJson paths = OrderedJson::array();
  if (gchar** uris = gtk_selection_data_get_uris(selection)) {
    for (gchar** u = uris; *u; ++u) {
      // An address that is not a local file, such as a web link, gives null and is left out, so
      // the list may be empty.
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.push_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
  }
  const OrderedJson payload = {{"paths", paths}, {"position", position(widget, x, y)}};
  if (host->dropping) {
    host->post_event("morvantix://drag-drop", payload);
    // Reports success to the source; FALSE means that it must not delete the files.
    gtk_drag_finish(context, TRUE, FALSE, time);
    host->dragging = host->dropping = false;
  } else {
    host->post_event("morvantix://drag-enter", payload);
  }
}

// GTK reports a leave just before a drop, so the leave waits a moment for a drop to cancel it.
void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
  auto* host = static_cast<WindowHost*>(data);
  // Nothing to report without a drag, during a drop, or while a leave is already waiting, so there
  // is at most one timer.
  if (!host->dragging || host->dropping || host->pending_leave) return;
  host->pending_leave = g_timeout_add(
      80,
      +[](gpointer d) -> gboolean {
        auto* h = static_cast<WindowHost*>(d);
        // Cleared first, because this source ends with the return below and its id must not be
        // passed to g_source_remove afterwards.
        h->pending_leave = 0;
        // If a drop came within the 80 ms, its handler has removed this timer; otherwise the drag
        // has really left, and the next motion starts a new enter.
        if (h->dragging && !h->dropping) {
          h->dragging = false;
          h->post_event("morvantix://drag-leave", nullptr);
        }
        return G_SOURCE_REMOVE;
      },
      host);
}

// ---- the window's own operations ----

void add_window_plugins(WindowHost& host) {
  // Wraps a command body as a plugin handler that runs on the spot, so that argument errors and
  // exceptions become failure messages just as they do for dispatched commands.
  const auto sync = [](app::CommandBody body) {
    return [body = std::move(body)](Call call) { app::run_command(body, call); };
  };
  host.plugins.add("plugin:window|set_title", sync([&host](Call& call) -> app::CommandResult {
                     const auto title = call.arg<std::string>("value");
                     if (host.window) gtk_window_set_title(GTK_WINDOW(host.window), title.c_str());
                     return nullptr;
                   }));
  host.plugins.add("plugin:window|destroy", sync([&host](Call&) -> app::CommandResult {
                     // Destroys the window without asking the page, which is how the page confirms
                     // a close request.
                     if (host.window) gtk_widget_destroy(host.window);
                     return nullptr;
                   }));
  host.plugins.add("plugin:window|close", sync([&host](Call&) -> app::CommandResult {
                     // Acts like the close button: on_delete runs and may ask the page first.
                     if (host.window) gtk_window_close(GTK_WINDOW(host.window));
                     return nullptr;
                   }));
  host.plugins.add("plugin:shell|open", sync([](Call& call) -> app::CommandResult {
                     const auto path = call.arg<std::string>("path");
                     // The same rule as for navigation, so a local path or a "file:" address is
                     // refused with a message.
                     if (!is_external_address(path)) {
                       return std::unexpected("Only web, mail and telephone addresses can be opened: " + path);
                     }
                     open_externally(path);
                     return nullptr;
                   }));
}

// ---- the test probe: with MORVANTIX_TEST=1 and MORVANTIX_TEST_SNAPSHOT={png}, waits for the page
// to boot, prints what the page sees and a snapshot of the window, then closes the program ----

constexpr const char* kProbeScript =
    "JSON.stringify({booted: document.documentElement.dataset.booted === 'yes',"
    " priorInstall: window.__MORVANTIX_PRIOR_INSTALL__, languageState: window.__MORVANTIX_LANGUAGE_STATE__,"
    " transport: (document.querySelector('[data-transport]') || {dataset: {}}).dataset.transport || null,"
    " evalRefused: (() => { try { (0, eval)('1'); return false; } catch (e) { return true; } })(),"
    " text: document.body ? document.body.innerText : ''})";

// Passed from callback to callback as a plain pointer; finish_probe deletes it, and nothing may
// use it after that.
struct Probe {
  WindowHost* host;
  std::string snapshot;
  int attempts = 0;
};

void finish_probe(Probe* probe, int status) {
  // The status is set before the window goes, because destroying it ends the main loop, and
  // run_window then returns this value.
  probe->host->exit_status = status;
  gtk_widget_destroy(probe->host->window);
  delete probe;
}

gboolean probe_tick(gpointer data);

void on_probe_result(GObject* object, GAsyncResult* result, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, nullptr);
  std::string text;
  // A script that failed gives no value; the text stays empty, does not parse, and counts as one
  // more failed attempt.
  if (value) {
    gchar* s = jsc_value_to_string(value);
    text = s ? s : "";
    g_free(s);
    g_object_unref(value);
  }
  const auto parsed = json::parse_strict(text);
  if (!parsed || !parsed->is_object() || (*parsed)["booted"] != true) {
    // Each retry waits 200 ms, so 150 of them give the page about 30 seconds; the 151st failure
    // ends the probe with status 3.
    if (++probe->attempts > 150) {
      std::printf("window-probe: the page did not boot: %s\n", text.c_str());
      std::fflush(stdout);
      return finish_probe(probe, 3);
    }
    g_timeout_add(200, probe_tick, probe);
    return;
  }
  std::printf("window-probe: %s\n", text.c_str());
  std::fflush(stdout);
  webkit_web_view_get_snapshot(
      WEBKIT_WEB_VIEW(object), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* view, GAsyncResult* res, gpointer d) {
        auto* p = static_cast<Probe*>(d);
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), res, nullptr);
        // Assumes failure until the image has been written: status 4 covers both a missing
        // snapshot and a failed write.
        int status = 4;
        if (surface && cairo_surface_write_to_png(surface, p->snapshot.c_str()) == CAIRO_STATUS_SUCCESS) {
          std::printf("window-snapshot: %s\n", p->snapshot.c_str());
          status = 0;
        }
        std::fflush(stdout);
        if (surface) cairo_surface_destroy(surface);
        finish_probe(p, status);
      },
      probe);
}

gboolean probe_tick(gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  webkit_web_view_evaluate_javascript(probe->host->view, kProbeScript, -1, nullptr, nullptr, nullptr, on_probe_result,
                                      probe);
  // Runs once per timer; the result handler starts the next one, so two evaluations never overlap.
  return G_SOURCE_REMOVE;
}

void start_probe_when_asked(WindowHost& host) {
  const char* test = std::getenv("MORVANTIX_TEST");
  const char* snapshot = std::getenv("MORVANTIX_TEST_SNAPSHOT");
  // Both variables are needed, and an empty snapshot path counts as unset.
  if (!test || std::string_view(test) != "1" || !snapshot || !*snapshot) return;
  g_timeout_add(300, probe_tick, new Probe{&host, snapshot});
}

}  // namespace

std::optional<int> run_window(const AppContext& context, const app::Dispatcher& dispatcher, PluginRouter& plugins,
                              const app::PageGlobals& globals, const std::function<void()>& on_ready) {
  // Without a display there is no window, and the empty result lets the caller tell this from an
  // exit status.
  if (!gtk_init_check(nullptr, nullptr)) return std::nullopt;

  WindowHost host{context, dispatcher, plugins};
  host.page = std::make_shared<WindowPage>(&host);

  // Local storage and the rest of the web view's data live in the application-data folder.
  const auto data_dir = app_data_dir();
  const std::string base = data_dir ? (*data_dir / "webview").string() : std::string();
  // When there is no data folder the web view keeps its data in memory, so local storage does not
  // last beyond this run.
  WebKitWebsiteDataManager* data_manager = data_dir ? webkit_website_data_manager_new(
                                                          "base-data-directory", base.c_str(), "base-cache-directory",
                                                          (base + "-cache").c_str(), nullptr)
                                                    : webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  webkit_web_context_register_uri_scheme(web_context, kScheme, on_scheme_request, &host, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string init = window_init_script(globals.init_script);
  // Runs before the page's own scripts, so they find the globals ready; inner frames do not get
  // it.
  WebKitUserScript* script = webkit_user_script_new(init.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  const std::string handler_signal = "script-message-with-reply-received::" + std::string(kMessageHandlerName);
  // Connected before the handler is registered, so that no message can arrive without a receiver.
  g_signal_connect(content, handler_signal.c_str(), G_CALLBACK(on_script_message), &host);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandlerName.data(), nullptr);

  host.view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content, nullptr));
  // The view holds its own reference to the content manager, so this one is given up.
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(host.view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(host.view, "decide-policy", G_CALLBACK(on_decide_policy), &host);
  // When file drops are off, none of these handlers is connected and the web view deals with drags
  // itself.
  if (context.window.file_drops) {
    g_signal_connect(host.view, "drag-motion", G_CALLBACK(on_drag_motion), &host);
    g_signal_connect(host.view, "drag-drop", G_CALLBACK(on_drag_drop), &host);
    g_signal_connect(host.view, "drag-data-received", G_CALLBACK(on_drag_data), &host);
    g_signal_connect(host.view, "drag-leave", G_CALLBACK(on_drag_leave), &host);
  }

  host.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(host.window);
  gtk_window_set_title(window, context.window.title.c_str());
  gtk_window_set_default_size(window, context.window.width, context.window.height);
  GdkGeometry hints{};
  hints.min_width = context.window.min_width;
  hints.min_height = context.window.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window, context.window.resizable);
  if (context.window.centered) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(host.view));
  g_signal_connect(host.window, "delete-event", G_CALLBACK(on_delete), &host);
  g_signal_connect(host.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* h = static_cast<WindowHost*>(data);
                     // The view is the window's child and is destroyed with it, so both pointers
                     // are cleared; messages still queued then find no view and do nothing.
                     h->window = nullptr;
                     h->view = nullptr;
                     gtk_main_quit();
                   }),
                   &host);

  // These handlers, like those of add_window_plugins, refer to the local host, so they may be
  // called only while run_window is running.
  add_common_plugins(plugins, context, {[&host] {
                       if (host.window) gtk_widget_destroy(host.window);
                     }});
  add_dialog_plugins(plugins, window);
  add_window_plugins(host);
  host.events = EventHub::get().subscribe(
      [&host](std::string_view event, const OrderedJson& payload) { host.post_event(event, payload); });

  const std::string start = std::string(kOriginPrefix) + context.window.page;
  // The load starts after the message handler, the plugins and the event subscription are in
  // place, so the page's first calls are served.
  webkit_web_view_load_uri(host.view, start.c_str());
  gtk_widget_show_all(host.window);
  on_ready();
  start_probe_when_asked(host);

  {
    // SIGINT and SIGTERM close the window as its close button would end the program: the main loop
    // ends and the program stops in order.
    const StopSignalScope on_stop_signal([] {
      // The stop is queued to the main loop instead of being done here, because gtk_main_quit
      // belongs on the main thread.
      g_idle_add(
          +[](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
          },
          nullptr);
    });
    gtk_main();
  }

  // First no new events come in, then the page object forgets the host, and last the token makes
  // any post still queued do nothing. All of this must happen before the host goes out of scope.
  EventHub::get().unsubscribe(host.events);
  host.page->detach();
  host.alive.reset();
  g_object_unref(web_context);
  return host.exit_status;
}

}  // namespace morvantix::platform
