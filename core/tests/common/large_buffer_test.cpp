#include "core/common/large_buffer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "core/common/parallel.hpp"

namespace morvantix::memory {
namespace {

TEST(LargeBlockTest, SmallBlocksFromTheHeapLargeOnesMappedOnHugePageBounds) {
  struct Case {
    std::size_t bytes;
    std::uintptr_t alignment;
    bool mapped;
  };
  const Case cases[] = {
      {1, 64, false},
      {kHugePage - 1, 64, false},
      {kHugePage, kHugePage, true},
      {3 * kHugePage + 17, kHugePage, true},
  };
  for (const Case& c : cases) {
    LargeBlock block = LargeBlock::allocate(c.bytes);
    ASSERT_NE(block.data(), nullptr) << c.bytes;
    EXPECT_EQ(block.bytes(), c.bytes);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % c.alignment, 0u) << c.bytes;
    EXPECT_EQ(block.zeroed(), c.mapped) << c.bytes;
    auto* bytes = static_cast<unsigned char*>(block.data());
    if (c.mapped) {
      EXPECT_EQ(bytes[0], 0);
      EXPECT_EQ(bytes[c.bytes - 1], 0);
    }
    bytes[0] = 1;  // every byte is ours to write
    bytes[c.bytes - 1] = 2;
    LargeBlock moved = std::move(block);
    EXPECT_EQ(block.data(), nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(moved.data())[c.bytes - 1], 2);
  }
  const LargeBlock empty = LargeBlock::allocate(0);
  EXPECT_EQ(empty.data(), nullptr);
  EXPECT_EQ(empty.bytes(), 0u);
}

TEST(LargeArrayTest, RefusesWhatCannotExist) {
  LargeArray<double> array;
  EXPECT_FALSE(LargeArray<double>::allocate(SIZE_MAX / 4, array));
  EXPECT_FALSE(LargeArray<double>::allocate(std::size_t{1} << 60, array));  // more than any machine maps
  EXPECT_TRUE(LargeArray<double>::allocate(0, array));
  EXPECT_EQ(array.size(), 0u);
}

TEST(ScratchArrayTest, BlocksGoBackForTheNextArrayAndAreNeverShared) {
  release_spare_scratch_blocks();
  const std::size_t large = 3 * kHugePage / sizeof(double);
  const double* first = nullptr;
  {
    ScratchArray<double> a;
    ASSERT_TRUE(a.allocate(large));
    EXPECT_EQ(a.size(), large);
    a[0] = 1, a[large - 1] = 2;
    first = a.data();
  }
  {
    ScratchArray<double> same, other, small;
    ASSERT_TRUE(same.allocate(large - 1000));  // the spare, large enough
    EXPECT_EQ(same.data(), first);
    ASSERT_TRUE(other.allocate(large));  // a block of its own while the spare is in use
    EXPECT_NE(other.data(), first);
    ASSERT_TRUE(small.allocate(100));  // from the heap
    other[0] = 3, same[0] = 4;
    EXPECT_EQ(other[0], 3);
    EXPECT_EQ(same[0], 4);
  }
  {
    // The smallest spare that holds the array; none for one larger than every spare.
    ScratchArray<double> a, b, c;
    ASSERT_TRUE(a.allocate(large - 1000));
    ASSERT_TRUE(b.allocate(large));
    EXPECT_TRUE(a.data() == first || b.data() == first);
    ASSERT_TRUE(c.allocate(2 * large));
    EXPECT_NE(c.data(), a.data());
    EXPECT_NE(c.data(), b.data());
  }
  // Freed on request: the next array gets a fresh block (a fresh mapping is all zeros).
  release_spare_scratch_blocks();
  ScratchArray<double> fresh;
  ASSERT_TRUE(fresh.allocate(large));
  EXPECT_EQ(fresh[0], 0);
  EXPECT_EQ(fresh[large - 1], 0);
  ScratchArray<double> refused;
  EXPECT_FALSE(refused.allocate(SIZE_MAX / 4));
  EXPECT_TRUE(refused.allocate(0));
  EXPECT_EQ(refused.size(), 0u);
}

TEST(ParallelCopyTest, EveryByteOnceWhateverTheThreadCount) {
  // An odd length over several threads' blocks: nothing lost at the block edges.
  const std::size_t count = (std::size_t{40} << 20) / sizeof(std::uint64_t) + 3;
  std::vector<std::uint64_t> source(count);
  std::iota(source.begin(), source.end(), std::uint64_t{1});
  for (const std::size_t threads : {1, 0}) {
    parallel::thread_limit = threads;
    std::vector<std::uint64_t> target(count, 0);
    parallel_copy(target.data(), source.data(), count * sizeof(std::uint64_t));
    EXPECT_EQ(target, source) << threads;
    parallel_zero(target.data() + 1, (count - 2) * sizeof(std::uint64_t));
    EXPECT_EQ(target.front(), 1u);
    EXPECT_EQ(target.back(), count);
    EXPECT_EQ(std::accumulate(target.begin(), target.end(), std::uint64_t{0}), count + 1);
  }
  parallel::thread_limit = 0;
}

}  // namespace
}  // namespace morvantix::memory
