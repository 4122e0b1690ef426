// A test build of the program: the same program, except that its updater takes the key update
// packages must be signed with from MORVANTIX_UPDATE_PUBKEY, so that a test can sign packages with
// a key of its own. Only the tests build it; the program users run always uses the build's key.
#include <cstdlib>

#include "app/platform/memory_release.hpp"
#include "app/shell/startup.hpp"

int main() {
  morvantix::platform::configure_allocator();
  morvantix::app::run([](morvantix::platform::AppContext& context) {
    if (const char* key = std::getenv("MORVANTIX_UPDATE_PUBKEY"); key && *key) context.updater.public_key = key;
  });
}
