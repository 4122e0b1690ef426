#include "app/platform/app_context.hpp"

#include <stdexcept>

#include <cstdio>

#include "app/platform/embedded_assets.hpp"
#include "app/platform/http_client.hpp"

namespace morvantix::platform {

AppContext generate_context() {
  AppContext context;
  auto assets = AssetTable::from_pack(embedded_page_assets());
  if (!assets) throw std::runtime_error(assets.error());
  if (!assets->find("/index.html")) throw std::runtime_error("the embedded page has no /index.html");
  context.assets = std::move(*assets);
  // The release manifest's address can be replaced like every service's (a mirror behind a company
  // gateway, a test server); the key every package must be signed with is the build's, always.
  const std::string endpoint = MORVANTIX_UPDATE_ENDPOINT;
  if (auto replaced = service_origin("MORVANTIX_UPDATE_ENDPOINT", endpoint)) {
    if (!replaced->empty()) context.updater.endpoints.push_back(*replaced);
  } else {
    std::fprintf(stderr, "WARNING: %s\n", replaced.error().c_str());
    if (!endpoint.empty()) context.updater.endpoints.push_back(endpoint);
  }
  context.updater.public_key = MORVANTIX_UPDATE_PUBKEY;
  return context;
}

}  // namespace morvantix::platform
