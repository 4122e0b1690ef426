#pragma once
// A page source file written from a core record: the test compares the file with the text the
// record gives, and writes it first when MORVANTIX_WRITE_PAGE_RECORDS=1.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace morvantix::testing {

inline void expect_page_file_written_from(const std::filesystem::path& file, const std::string& expected,
                                          std::string_view record, std::string_view test_filter) {
  if (const char* write = std::getenv("MORVANTIX_WRITE_PAGE_RECORDS"); write && std::string(write) == "1") {
    std::ofstream(file, std::ios::binary) << expected;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), expected) << file << " is not what " << record << "; write it with "
                                  << "MORVANTIX_WRITE_PAGE_RECORDS=1 app_tests --gtest_filter='" << test_filter << "'";
}

}  // namespace morvantix::testing
