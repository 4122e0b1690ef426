#pragma once
// A temporary folder for one test, removed with everything in it when the object goes away.

#include <filesystem>
#include <string_view>

namespace morvantix::testing {

class TempDir {
 public:
  TempDir();  // a new, empty folder under the system's temporary folder
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `name` inside the folder (nothing is created).
  std::filesystem::path file(std::string_view name) const { return path_ / name; }
  // Writes `bytes` to `name` inside the folder, replacing any earlier content; returns its path.
  std::filesystem::path write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace morvantix::testing
