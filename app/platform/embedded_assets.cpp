/*
 * Hands out the embedded asset pack as unsigned bytes, a view of the program's own data without
 * copying.
 */
#include "app/platform/embedded_assets.hpp"

#include "core/common/embedded.hpp"

MORVANTIX_EMBEDDED(page_assets)

namespace morvantix::platform {

std::span<const std::uint8_t> embedded_page_assets() {
  const auto bytes = ::embedded_page_assets();
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

}  // namespace morvantix::platform
