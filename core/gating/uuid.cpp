#include "core/gating/uuid.hpp"

#include <random>

#ifdef _WIN32
#include <bcrypt.h>
#include <windows.h>
#else
#include <cerrno>

#include <sys/random.h>
#endif

namespace morvantix::gating {

namespace {

bool os_random(std::uint8_t* out, std::size_t size) {
#ifdef _WIN32
  return BCryptGenRandom(nullptr, out, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
#else
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = getrandom(out + filled, size - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    filled += static_cast<std::size_t>(got);
  }
  return true;
#endif
}

}  // namespace

Uuid Uuid::random_v4() {
  Uuid id;
  if (!os_random(id.bytes.data(), id.bytes.size())) {
    // The system source is unavailable: fall back to the library's non-deterministic device.
    std::random_device device;
    for (auto& byte : id.bytes) byte = static_cast<std::uint8_t>(device());
  }
  id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
  id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
  return id;
}

std::string Uuid::to_string() const {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace morvantix::gating
