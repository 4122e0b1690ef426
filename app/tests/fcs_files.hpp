#pragma once
// FCS files for the command tests: the shared sample files and small written ones.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_support/fcs_writer.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::app::testing {

inline std::string shared_fcs(std::string_view name) {
  return std::string(MORVANTIX_SHARED_DATA) + "/fcs/" + std::string(name);
}

// A file of exact doubles, FCS3.1, events row-major.
inline std::string write_fcs(const morvantix::testing::TempDir& dir, std::string_view name,
                             std::vector<std::string> names, std::vector<double> events,
                             const std::vector<std::pair<std::string, std::string>>& keywords = {}) {
  morvantix::testing::FcsWriter writer(std::move(names), std::move(events));
  writer.data_type('D');
  for (const auto& [key, value] : keywords) writer.keyword(key, value);
  return writer.write(dir, name).string();
}

}  // namespace morvantix::app::testing
