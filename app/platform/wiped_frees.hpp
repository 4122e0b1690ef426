#pragma once
// While a WipedFrees lives on a thread, every block that thread gives back through operator delete
// is overwritten with zero bytes before it is freed: for work whose scratch memory may hold a secret
// and is not ours to wipe (the JSON reader's token buffers while it reads the arguments of a call,
// which may carry a key). Blocks given back on other threads, and at other times, are freed as
// they are.
//
// This is done by the program's own operator new and delete (wiped_frees.cpp), plain malloc and
// free otherwise.

namespace morvantix::platform {

// Overwrites the whole of a block from malloc (all it can hold, not only what was asked) with zero
// bytes and frees it; null is left alone. What a WipedFrees scope frees goes this way, and so does
// all of libcurl's memory (http_client.cpp).
void free_wiped(void* block) noexcept;

class WipedFrees {
 public:
  WipedFrees();
  ~WipedFrees();
  WipedFrees(const WipedFrees&) = delete;
  WipedFrees& operator=(const WipedFrees&) = delete;

  // Whether blocks freed on this thread now are wiped.
  static bool active();

 private:
  bool outer_;
};

}  // namespace morvantix::platform
