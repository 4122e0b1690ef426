#pragma once
// Reading files made by the test FCS writer.

#include <string>

#include "core/fcs/data.hpp"
#include "test_support/fcs_writer.hpp"

namespace morvantix::fcs {

// Writes the file into a fresh temporary folder and reads it back with read_file.
inline Result<FcsFile> read_written(const testing::FcsWriter& writer) {
  const testing::TempDir dir;
  return read_file(writer.write(dir, "fixture.fcs"));
}

inline Result<FcsFile> read_bytes(const std::string& bytes) {
  const testing::TempDir dir;
  return read_file(dir.write("fixture.fcs", bytes));
}

// The display text of a failure, or "ok".
template <class T>
std::string outcome(const Result<T>& result) {
  return result ? std::string("ok") : result.error().display();
}

}  // namespace morvantix::fcs
