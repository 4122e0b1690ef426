#pragma once
// The two page globals every page starts with: whether an earlier installation left state in the
// application-data folder, and the stored interface-language state.

#include <filesystem>
#include <optional>
#include <string>

#include "app/platform/language_state.hpp"

namespace morvantix::app {

struct PageGlobals {
  bool prior_install = false;
  std::optional<LanguageState> language_state;
  std::string init_script;  // the two lines that set both globals
};

// True when the application-data folder exists and holds at least one entry.
bool detect_prior_install(const std::filesystem::path& app_data_dir);

// "window.__MORVANTIX_PRIOR_INSTALL__ = {true|false};\nwindow.__MORVANTIX_LANGUAGE_STATE__ = {json|null};"
std::string build_init_script(bool prior_install, const std::optional<LanguageState>& state);

// Resolves the application-data folder and prepares both globals; when the folder cannot be
// determined the flag is false and the state absent.
PageGlobals prepare_page_globals();
PageGlobals prepare_page_globals(const std::optional<std::filesystem::path>& app_data_dir);

}  // namespace morvantix::app
