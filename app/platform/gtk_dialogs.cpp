/*
 * Turns the page's dialog calls into GTK dialogs that do not block: each handler reads its
 * options, shows the dialog and returns, and the call is answered later from the dialog's response
 * signal. Until then the call lives on the heap, owned by the signal's callback data. Closing a
 * dialog without a choice is an ordinary answer and not a failure: null for the file choosers, the
 * last label for a message box, false for a question.
 */
#include "app/platform/gtk_dialogs.hpp"

#include <memory>

namespace morvantix::platform {

using app::Call;
using json::Json;
using json::OrderedJson;

namespace {

// The result may refer into the call's own payload, so it must not be used once the call has been
// moved. The shared empty object stands in for a bytes payload or a JSON value that is not an
// object, and the readers then fall back to their defaults.
const Json& args_of(const Call& call) {
  static const Json empty = Json::object();
  const auto* payload = std::get_if<Json>(&call.payload());
  return payload && payload->is_object() ? *payload : empty;
}

// A value of another type counts as missing: a title of 5 gives the fallback and raises no error.
std::string text_field(const Json& object, const char* key, std::string fallback = {}) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Any other kind, an absent one included, shows as plain information.
GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

// Shows a message box with `labels` as buttons; `answer` gets the index pressed, or -1 when the
// box was closed another way.
void show_message_box(GtkWindow* parent, const Json& args, const std::vector<std::string>& labels,
                      std::function<void(int)> answer) {
  // The message is passed as an argument of "%s", so a percent sign in it is shown as it is and
  // not read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, message_type(text_field(args, "kind")),
                                             GTK_BUTTONS_NONE, "%s", text_field(args, "message").c_str());
  const std::string title = text_field(args, "title");
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  // Each button's response id is its index in the labels, which is how the handler below knows
  // which one was pressed.
  for (std::size_t i = 0; i < labels.size(); ++i) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), labels[i].c_str(), static_cast<int>(i));
  }
  // The signal carries one plain pointer, so the function goes on the heap; the response handler
  // deletes it after its single use. GTK's own responses, such as closing the box, are negative
  // and all become -1.
  auto* callback = new std::function<void(int)>(std::move(answer));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                     auto* cb = static_cast<std::function<void(int)>*>(data);
                     (*cb)(response >= 0 ? response : -1);
                     delete cb;
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   callback);
  gtk_widget_show_all(dialog);
}

// A filter list that is not an array adds nothing, and entries of the wrong type are skipped one
// by one, so that a bad entry does not cost the page its dialog.
void add_filters(GtkFileChooser* chooser, const Json& options) {
  auto it = options.find("filters");
  if (it == options.end() || !it->is_array()) return;
  for (const auto& filter : *it) {
    if (!filter.is_object()) continue;
    GtkFileFilter* f = gtk_file_filter_new();
    gtk_file_filter_set_name(f, text_field(filter, "name").c_str());
    for (const auto& ext : filter.value("extensions", Json::array())) {
      if (!ext.is_string()) continue;
      const std::string e = ext.get<std::string>();
      // The extension "png" becomes the pattern "*.png", while "*" stays as it is and matches
      // every file. The joined text is a temporary that lives until the call has returned.
      gtk_file_filter_add_pattern(f, e == "*" ? "*" : ("*." + e).c_str());
      // Extensions match in any letter case.
      std::string upper = e;
      for (auto& c : upper) c = static_cast<char>(g_ascii_toupper(c));
      // For "png" this adds "*.PNG"; an extension without lower-case letters, such as "001", needs
      // no second pattern.
      if (upper != e) gtk_file_filter_add_pattern(f, ("*." + upper).c_str());
    }
    gtk_file_chooser_add_filter(chooser, f);
  }
}

void file_dialog(GtkWindow* parent, Call call, bool save) {
  const Json& args = args_of(call);
  // A copy, because the call that holds the original is moved into the pending state further down.
  const Json options = args.value("options", Json::object());
  const bool directory = options.value("directory", false) == true;
  const bool multiple = options.value("multiple", false) == true;
  // Saving wins over the directory option, which matters only when opening.
  const GtkFileChooserAction action = save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = text_field(options, "title", save ? "Save" : "Open");
  GtkFileChooserNative* native = gtk_file_chooser_native_new(title.c_str(), parent, action, save ? "_Save" : "_Open",
                                                             "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  // A save names one file, so the multiple option is dropped here and again in the pending state,
  // which decides the shape of the answer.
  gtk_file_chooser_set_select_multiple(chooser, multiple && !save);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, options);
  const std::string default_path = text_field(options, "defaultPath");
  if (!default_path.empty()) {
    // An existing folder is opened as it is. Otherwise a save splits the path:
    // "/data/out/report.pdf" starts in "/data/out" with the name "report.pdf", while a bare
    // "report.pdf" sets the name alone, since its folder part is the relative ".". Opening
    // preselects the file.
    if (g_file_test(default_path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
    } else if (save) {
      gchar* folder = g_path_get_dirname(default_path.c_str());
      gchar* name = g_path_get_basename(default_path.c_str());
      if (g_path_is_absolute(default_path.c_str())) gtk_file_chooser_set_current_folder(chooser, folder);
      gtk_file_chooser_set_current_name(chooser, name);
      g_free(folder);
      g_free(name);
    } else {
      gtk_file_chooser_set_filename(chooser, default_path.c_str());
    }
  }
  struct Pending {
    Call call;
    bool multiple;
  };
  auto* pending = new Pending{std::move(call), multiple && !save};
  g_signal_connect(native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                     // Takes ownership back from the signal, so the call and its state are freed
                     // when this handler ends, whichever branch answers.
                     std::unique_ptr<Pending> p(static_cast<Pending*>(data));
                     if (response != GTK_RESPONSE_ACCEPT) {
                       p->call.resolve(nullptr);
                     } else {
                       OrderedJson paths = OrderedJson::array();
                       GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
                       for (GSList* f = files; f; f = f->next) {
                         // The JSON array copies the text, so GTK's string can be freed straight
                         // after.
                         paths.push_back(static_cast<const char*>(f->data));
                         g_free(f->data);
                       }
                       g_slist_free(files);
                       // With multiple set the page gets an array even for one file; otherwise it
                       // gets the single path as a string, or null when there is none.
                       if (p->multiple) p->call.resolve(paths);
                       else p->call.resolve(paths.empty() ? OrderedJson() : paths[0]);
                     }
                     // Releases the reference held since the dialog was created; nothing else in
                     // this function's state keeps it.
                     g_object_unref(dialog);
                   }),
                   pending);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace

// The custom forms are tried in a fixed order, and one whose value has the wrong type is passed
// over. An unknown text such as "Maybe" ends at the single button too. List entries that are not
// strings are shown as their JSON text, so 5 becomes "5".
std::vector<std::string> message_button_labels(const Json& args) {
  auto it = args.find("buttons");
  if (it != args.end()) {
    const Json& b = *it;
    const auto texts = [](const Json& list) {
      std::vector<std::string> out;
      for (const auto& v : list) out.push_back(v.is_string() ? v.get<std::string>() : v.dump());
      return out;
    };
    if (b.is_object()) {
      if (b.contains("OkCancelCustom") && b["OkCancelCustom"].is_array()) return texts(b["OkCancelCustom"]);
      if (b.contains("YesNoCancelCustom") && b["YesNoCancelCustom"].is_array()) return texts(b["YesNoCancelCustom"]);
      if (b.contains("OkCustom") && b["OkCustom"].is_string()) return {b["OkCustom"].get<std::string>()};
    } else if (b.is_string()) {
      const std::string kind = b.get<std::string>();
      if (kind == "OkCancel") return {"Ok", "Cancel"};
      if (kind == "YesNo") return {"Yes", "No"};
      if (kind == "YesNoCancel") return {"Yes", "No", "Cancel"};
    }
  }
  return {text_field(args, "okButtonLabel", "Ok")};
}

void add_dialog_plugins(PluginRouter& router, GtkWindow* parent) {
  router.add("plugin:dialog|open", [parent](Call call) { file_dialog(parent, std::move(call), false); });
  router.add("plugin:dialog|save", [parent](Call call) { file_dialog(parent, std::move(call), true); });
  router.add("plugin:dialog|message", [parent](Call call) {
    const Json args = args_of(call);
    const auto labels = message_button_labels(args);
    // The answer function must be copyable and a call is not, so the two share it through a
    // pointer.
    auto shared = std::make_shared<Call>(std::move(call));
    show_message_box(parent, args, labels, [shared, labels](int index) {
      // The page gets the label itself and not its index. With Yes, No and Cancel, closing the box
      // gives -1 and so answers "Cancel".
      shared->resolve(labels[index >= 0 ? static_cast<std::size_t>(index) : labels.size() - 1]);
    });
  });
  const auto question = [parent](Call call, std::string yes, std::string no) {
    const Json args = args_of(call);
    auto shared = std::make_shared<Call>(std::move(call));
    // Only the first button answers true; the second (1) and a closed box (-1) both answer false.
    show_message_box(parent, args, {std::move(yes), std::move(no)},
                     [shared](int index) { shared->resolve(index == 0); });
  };
  router.add("plugin:dialog|ask", [question](Call call) {
    const Json& args = args_of(call);
    // Both labels are copied out before the call is moved, because the arguments live inside it.
    std::string yes = text_field(args, "yesButtonLabel", "Yes");
    std::string no = text_field(args, "noButtonLabel", "No");
    question(std::move(call), std::move(yes), std::move(no));
  });
  router.add("plugin:dialog|confirm", [question](Call call) {
    const Json& args = args_of(call);
    std::string ok = text_field(args, "okButtonLabel", "OK");
    std::string cancel = text_field(args, "cancelButtonLabel", "Cancel");
    question(std::move(call), std::move(ok), std::move(cancel));
  });
}

}  // namespace morvantix::platform
