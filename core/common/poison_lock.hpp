#pragma once
// A blocking mutual-exclusion lock that remembers a failure inside it.
//
// When an exception unwinds through a region that holds the lock, the lock is marked poisoned and
// stays so for the rest of the process: every later lock() still waits for the mutex but answers
// none, so that the store behind it is never read or changed again after a half-done update.

#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace morvantix::common {

// The description of a poisoned lock inside the stores' lock messages.
inline constexpr std::string_view kPoisonedLockText = "poisoned lock: another task failed inside";

class PoisonLock {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (!owner_) return;
      if (std::uncaught_exceptions() > exceptions_) owner_->poisoned_ = true;
      owner_->mutex_.unlock();
    }

   private:
    friend class PoisonLock;
    explicit Guard(PoisonLock& owner) : owner_(&owner), exceptions_(std::uncaught_exceptions()) {}
    PoisonLock* owner_;
    int exceptions_;
  };

  // Waits for the lock; none (and the lock released again) when it is poisoned.
  std::optional<Guard> lock() {
    mutex_.lock();
    if (poisoned_) {
      mutex_.unlock();
      return std::nullopt;
    }
    return Guard(*this);
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // only read and written while mutex_ is held
};

}  // namespace morvantix::common
