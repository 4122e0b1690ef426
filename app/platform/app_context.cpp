#include "app/platform/app_context.hpp"

#include <stdexcept>

#include "app/platform/embedded_assets.hpp"

namespace morvantix::platform {

AppContext generate_context() {
  AppContext context;
  auto assets = AssetTable::from_pack(embedded_page_assets());
  if (!assets) throw std::runtime_error(assets.error());
  if (!assets->find("/index.html")) throw std::runtime_error("the embedded page has no /index.html");
  context.assets = std::move(*assets);
  const std::string endpoint = MORVANTIX_UPDATE_ENDPOINT;
  if (!endpoint.empty()) context.updater.endpoints.push_back(endpoint);
  context.updater.public_key = MORVANTIX_UPDATE_PUBKEY;
  return context;
}

}  // namespace morvantix::platform
