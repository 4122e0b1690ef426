// The program's entry: everything happens in the start-up routine.
#include "app/platform/memory_release.hpp"
#include "app/shell/startup.hpp"

int main() {
  morvantix::platform::configure_allocator();
  morvantix::app::run();
}
