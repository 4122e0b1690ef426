#pragma once
// Looks for byte patterns in the test process's own writable memory (heap blocks in use, freed
// ones not yet reused, the threads' stacks, static data): what a core dump of it would hold, less
// the address sanitizer's shadow in a build with it. The patterns are kept masked, so that the
// test's own copy of one is never found.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace morvantix::testing {

class MemoryPattern {
 public:
  MemoryPattern(std::string name, std::span<const std::uint8_t> bytes);
  const std::string& name() const { return name_; }
  std::size_t size() const { return masked_.size(); }
  // Where the pattern lies in `bytes`, first to last.
  std::vector<std::size_t> places_in(std::span<const std::uint8_t> bytes) const;

 private:
  std::string name_;
  std::vector<std::uint8_t> masked_;
};

// Glibc writes its own list pointers over the first 16 bytes of a freed block: a pattern taken
// from a secret should start this far into it.
inline constexpr std::size_t kFreedBlockHeader = 16;

// "{name} at {address}" for every place where a pattern lies.
std::vector<std::string> found_in_memory(const std::vector<MemoryPattern>& patterns);

}  // namespace morvantix::testing
