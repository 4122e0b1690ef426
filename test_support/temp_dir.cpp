/*
 * Makes a uniquely named folder, fills it on request and deletes it on destruction, so returned
 * paths outlive their files once the object is gone.
 */
#include "test_support/temp_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace morvantix::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "morvantix-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, hence the mutable string.
  if (!::mkdtemp(pattern.data())) {
    throw std::system_error(errno, std::generic_category(), "cannot create a temporary folder");
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing from the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(std::string_view name, std::string_view bytes) const {
  const std::filesystem::path target = file(name);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing first flushes buffered bytes, so the check below also catches late write errors.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + target.string());
  return target;
}

}  // namespace morvantix::testing
