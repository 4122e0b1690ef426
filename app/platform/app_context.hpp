#pragma once
// The application context: who the application is, its one window, the content security policy,
// the update source and the embedded page. Built once at start-up, read-only afterwards.

#include <string>
#include <vector>

#include "app/platform/assets.hpp"

namespace morvantix::platform {

struct WindowConfig {
  std::string label = "main";
  std::string title = "Morvantix FCS";
  std::string page = "index.html";
  int width = 1400;
  int height = 900;
  int min_width = 1024;
  int min_height = 768;
  bool centered = true;
  bool resizable = true;
  bool file_drops = true;
};

// The updater's deployment settings: where the release manifest is, and the minisign public key
// (base64 of the public-key file) that every package must be signed with. An empty list means
// this build has no update source.
struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string public_key;
};

struct AppContext {
  std::string product_name = "Morvantix FCS";
  std::string version = "0.5.0";
  std::string identifier = "com.morvantix.fcs";
  std::string description = "Morvantix FCS - Professional Flow Cytometry Analysis";
  WindowConfig window;
  // Without script-src: the script sources of each page are added when it is served.
  std::string content_security_policy =
      "default-src 'self'; connect-src 'self' ipc:; img-src 'self' data: asset:; style-src 'self' 'unsafe-inline'";
  std::string dev_url = "http://127.0.0.1:5190/";
  UpdaterConfig updater;
  AssetTable assets;
};

// Builds the context from the embedded page and the build's updater settings; throws
// std::runtime_error when the embedded page cannot be read.
AppContext generate_context();

}  // namespace morvantix::platform
