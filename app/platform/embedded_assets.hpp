#pragma once
// The page's asset pack, embedded in the program at build time.

#include <cstdint>
#include <span>

namespace morvantix::platform {

std::span<const std::uint8_t> embedded_page_assets();

}  // namespace morvantix::platform
