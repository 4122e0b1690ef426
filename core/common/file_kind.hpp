#pragma once
// How messages name what a path holds when it is not a regular file.

#include <sys/stat.h>

#include <string_view>

namespace morvantix {

// "a folder", "a named pipe (FIFO)", "a device", "a socket", or "something else".
inline std::string_view non_regular_file_kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something else";
}

}  // namespace morvantix
