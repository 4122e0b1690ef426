// A program that starts one child tied to it (platform::launch_process with die_with_parent),
// prints the child's process id on a line of its own, and then waits to be killed: the tests kill
// it with SIGKILL and check that the child died with it.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/platform/process.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  morvantix::platform::LaunchOptions options;
  options.die_with_parent = true;
  auto child = morvantix::platform::launch_process(argv[1], std::vector<std::string>(argv + 2, argv + argc), options);
  if (!child) {
    std::fprintf(stderr, "%s\n", child.error().c_str());
    return 1;
  }
  std::printf("%d\n", child->pid());
  std::fflush(stdout);
  while (true) ::pause();
}
