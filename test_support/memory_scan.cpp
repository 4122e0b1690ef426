#include "test_support/memory_scan.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace morvantix::testing {

namespace {
constexpr std::uint8_t kMask = 0xA5;

struct Region {
  std::uintptr_t begin, end;
};

// The address sanitizer's shadow: one byte for every eight of the address space below `top`, in
// mappings of many terabytes that hold no data of the program, only the state of its bytes. Empty
// in a build without it.
Region sanitizer_shadow([[maybe_unused]] std::uintptr_t top) {
#if defined(__SANITIZE_ADDRESS__)
  std::size_t scale = 0, offset = 0;
  __asan_get_shadow_mapping(&scale, &offset);
  return {offset, offset + (top >> scale) + 1};
#else
  return {0, 0};
#endif
}
}  // namespace

MemoryPattern::MemoryPattern(std::string name, std::span<const std::uint8_t> bytes) : name_(std::move(name)) {
  for (std::uint8_t b : bytes) masked_.push_back(b ^ kMask);
}

std::vector<std::size_t> MemoryPattern::places_in(std::span<const std::uint8_t> bytes) const {
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i + masked_.size() <= bytes.size(); ++i) {
    std::size_t k = 0;
    while (k < masked_.size() && (bytes[i + k] ^ kMask) == masked_[k]) ++k;
    if (k == masked_.size()) places.push_back(i);
  }
  return places;
}

std::vector<std::string> found_in_memory(const std::vector<MemoryPattern>& patterns) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::size_t overlap = 0;
  for (const auto& pattern : patterns) overlap = std::max(overlap, pattern.size());
  // The scan's own buffer, a mapping of its own, is left out of the scan.
  const std::size_t size = kChunk + overlap;
  auto* buffer = static_cast<std::uint8_t*>(
      ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (buffer == MAP_FAILED) return {"the scan could not map its buffer"};
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const Region mine{reinterpret_cast<std::uintptr_t>(buffer),
                    reinterpret_cast<std::uintptr_t>(buffer) + (size + page - 1) / page * page};
  std::vector<Region> regions;
  {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
      std::istringstream fields(line);
      std::string range, perms;
      fields >> range >> perms;
      if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w') continue;
      const auto dash = range.find('-');
      const Region region{std::stoull(range.substr(0, dash), nullptr, 16),
                          std::stoull(range.substr(dash + 1), nullptr, 16)};
      // The kernel may join the buffer's mapping to a neighbour of the same rights: the buffer alone
      // is cut out of it.
      if (region.end <= mine.begin || region.begin >= mine.end) {
        regions.push_back(region);
        continue;
      }
      if (region.begin < mine.begin) regions.push_back({region.begin, mine.begin});
      if (region.end > mine.end) regions.push_back({mine.end, region.end});
    }
  }
  std::uintptr_t top = 0;
  for (const Region& region : regions) top = std::max(top, region.end);
  // The shadow's mappings reach a page or so beyond its own range: all that touch it are left out.
  const Region shadow = sanitizer_shadow(top);
  std::erase_if(regions, [&](const Region& r) { return r.begin < shadow.end && r.end > shadow.begin; });
  std::vector<std::string> found;
  const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (mem < 0) found.push_back("the scan could not open /proc/self/mem");
  if (regions.empty()) found.push_back("the scan found no writable memory");
  for (const Region& region : regions) {
    for (std::uintptr_t at = region.begin; mem >= 0 && at < region.end; at += kChunk) {
      const std::size_t want = std::min<std::uintptr_t>(size, region.end - at);
      const ssize_t n = ::pread(mem, buffer, want, static_cast<off_t>(at));
      if (n <= 0) break;
      for (const auto& pattern : patterns) {
        for (std::size_t i : pattern.places_in({buffer, static_cast<std::size_t>(n)})) {
          // A match in the overlap is found again at the start of the next chunk.
          if (i < kChunk) found.push_back(fmt::format("{} at {:#x}", pattern.name(), at + i));
        }
      }
    }
  }
  if (mem >= 0) ::close(mem);
  OPENSSL_cleanse(buffer, size);
  ::munmap(buffer, size);
  return found;
}

}  // namespace morvantix::testing
