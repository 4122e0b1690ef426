/*
 * Gathers what the application-data folder tells about earlier use and renders it as the script
 * that sets both page globals. It has to run before store_language_state first writes there, since
 * that file alone makes the folder count as a prior installation.
 */
#include "app/platform/page_globals.hpp"

#include <fmt/format.h>

#include "app/platform/app_paths.hpp"

namespace morvantix::app {

bool detect_prior_install(const std::filesystem::path& app_data_dir) {
  std::error_code ec;
  // A missing or unreadable folder sets `ec` instead of throwing, and counts as no prior
  // installation.
  std::filesystem::directory_iterator it(app_data_dir, ec);
  return !ec && it != std::filesystem::directory_iterator();
}

std::string build_init_script(bool prior_install, const std::optional<LanguageState>& state) {
  return fmt::format("window.{} = {};\nwindow.__MORVANTIX_LANGUAGE_STATE__ = {};", "__MORVANTIX_PRIOR_INSTALL__",
                     prior_install ? "true" : "false", state ? write_language_state(*state) : "null");
}

PageGlobals prepare_page_globals(const std::optional<std::filesystem::path>& app_data_dir) {
  PageGlobals globals;
  if (app_data_dir) {
    globals.prior_install = detect_prior_install(*app_data_dir);
    globals.language_state = read_language_state(*app_data_dir);
  }
  globals.init_script = build_init_script(globals.prior_install, globals.language_state);
  return globals;
}

PageGlobals prepare_page_globals() {
  auto dir = platform::app_data_dir();
  return prepare_page_globals(dir ? std::optional(*dir) : std::nullopt);
}

}  // namespace morvantix::app
