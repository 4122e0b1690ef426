// Blocks that held a secret and were given back leave no copy of it: those of a container with the
// wiping allocator, and every block a thread frees while a WipedFrees scope lives on it. Each text
// grows a character at a time, as a reader's token buffer does, so that it leaves a block behind
// at every step of its growth. The scan that looks for the copies sees all of the memory.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/platform/secret_string.hpp"
#include "app/platform/wiped_frees.hpp"
#include "test_support/memory_scan.hpp"
#include "test_support/random_secret.hpp"

namespace morvantix::platform {
namespace {

using morvantix::testing::found_in_memory;
using morvantix::testing::with_random_secret;

TEST(WipedMemory, AWipedStringLeavesNoCopyBehindAsItGrowsOrGoes) {
  const auto needles = with_random_secret(600, "the secret", [](std::string_view plain) {
    WipedString text;
    for (char c : plain) text.push_back(c);
    EXPECT_EQ(text, WipedString(plain));
    wipe(text);
    EXPECT_TRUE(text.empty());
  });
  EXPECT_EQ(found_in_memory(needles.patterns), std::vector<std::string>{});
}

TEST(WipedMemory, WhatAThreadFreesInsideAWipedFreesScopeIsWiped) {
  EXPECT_FALSE(WipedFrees::active());
  const auto needles = with_random_secret(600, "the secret", [](std::string_view plain) {
    const WipedFrees wiped;
    {
      const WipedFrees inner;
      EXPECT_TRUE(WipedFrees::active());
    }
    EXPECT_TRUE(WipedFrees::active()) << "an inner scope leaves the outer one on";
    std::string text;
    std::vector<char> characters;
    for (char c : plain) {
      text.push_back(c);
      characters.push_back(c);
    }
    EXPECT_EQ(text, plain);
  });
  EXPECT_FALSE(WipedFrees::active());
  EXPECT_EQ(found_in_memory(needles.patterns), std::vector<std::string>{});
}

TEST(MemoryScan, FindsACopyInABlockBesideItsOwnBuffer) {
  // A block this large is a mapping of its own, and the scan's buffer, mapped next, lands beside it:
  // the kernel may join the two into one mapping, which is still scanned, all but the buffer.
  std::vector<char> block(std::size_t{8} << 20);
  const std::size_t at = block.size() / 2;
  const auto needles = with_random_secret(
      64, "the secret", [&](std::string_view plain) { std::memcpy(block.data() + at, plain.data(), plain.size()); });
  EXPECT_EQ(found_in_memory(needles.patterns), needles.found_at(block.data() + at));
}

}  // namespace
}  // namespace morvantix::platform
