#pragma once
// The window's native dialogs (GTK): open, save and folder choosers, message boxes with custom
// button labels, yes/no questions and confirmations. Each answers its call when the user closes it.

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/platform/plugins.hpp"

namespace morvantix::platform {

void add_dialog_plugins(PluginRouter& router, GtkWindow* parent);

// The button labels of a message box: {OkCancelCustom: [ok, cancel]}, {YesNoCancelCustom: [...]},
// {OkCustom: ok}, the texts "OkCancel", "YesNo", "YesNoCancel", else one button
// (okButtonLabel or "Ok").
std::vector<std::string> message_button_labels(const json::Json& args);

}  // namespace morvantix::platform
