/*
 * Tests that an exception escaping a guard's scope makes later lock() calls fail, while one caught
 * within it does not.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/common/poison_lock.hpp"

namespace morvantix::common {
namespace {

TEST(PoisonLock, AFailureInsideTheLockPoisonsItForGood) {
  PoisonLock lock;
  { EXPECT_TRUE(lock.lock()); }
  { EXPECT_TRUE(lock.lock()) << "an ordinary release leaves the lock usable"; }
  try {
    auto guard = lock.lock();
    ASSERT_TRUE(guard);
    // Unwinding destroys the guard before the handler below is entered.
    throw std::runtime_error("half-done update");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(lock.lock());
  EXPECT_FALSE(lock.lock()) << "and stays poisoned";
}

TEST(PoisonLock, AFailureHandledInsideTheLockDoesNotPoisonIt) {
  PoisonLock lock;
  {
    // Declared outside the try, so it is destroyed only after the exception is handled.
    auto guard = lock.lock();
    try {
      throw std::runtime_error("caught here");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_TRUE(lock.lock());
}

}  // namespace
}  // namespace morvantix::common
