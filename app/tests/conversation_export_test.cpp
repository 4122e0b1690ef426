/*
 * Runs the write_conversation_zip command on files in a temporary folder and reads the finished
 * archive back with libzip, so the check doesn't depend on the writer's own code. The fixture
 * turns the command's result into a string, and the tests compare that string with the exact
 * refusal text. Refused writes aim at a file that already exists, which must come through
 * unchanged. The naming rules are also tested directly through is_valid_archive_name, without
 * writing an archive.
 */
#include <gtest/gtest.h>

#include <zip.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/export/conversation_export.hpp"
#include "app/tests/command_runner.hpp"
#include "app/tests/temp_folder.hpp"

namespace morvantix::app {
namespace {

using testing::answer_of;
using testing::failure_of;
using testing::read_file;

Json entry(std::string name, std::string contents = "x") {
  return {{"name", std::move(name)}, {"contents", std::move(contents)}};
}

struct ArchiveFixture : ::testing::Test {
  testing::TempFolder dir;
  std::string out(std::string_view name) const { return (dir.path() / name).string(); }
  // Returns an empty string on success and the command's error text otherwise, so comparing with
  // "" asserts success and prints the reason when it fails.
  std::string write(const std::string& path, Json entries) {
    auto answer = testing::run_command("write_conversation_zip", {{"path", path}, {"entries", std::move(entries)}});
    return answer ? std::string() : answer.error();
  }
};

TEST_F(ArchiveFixture, StoresEveryEntryDeflatedAndDatedAsTheFormatBegins) {
  const std::string path = out("export.ZIP");
  const std::string transcript = "# Conversation\r\n\nAnalyst: gate the lymphocytes\n";
  // The third entry is a [name, contents] pair instead of an object; the command takes both forms
  // in one list.
  const Json entries = Json::array({entry("conversation.json", R"({"messages":[]})"),
                                    entry("transcript.md", transcript), Json::array({"figures/figure-1.svg", "<svg/>"}),
                                    entry("empty.txt", "")});
  ASSERT_EQ(write(path, entries), "");

  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(archive, nullptr) << error;
  ASSERT_EQ(zip_get_num_entries(archive, 0), 4);
  const std::vector<std::pair<std::string, std::string>> expected = {{"conversation.json", R"({"messages":[]})"},
                                                                     {"transcript.md", transcript},
                                                                     {"figures/figure-1.svg", "<svg/>"},
                                                                     {"empty.txt", ""}};
  for (zip_uint64_t i = 0; i < expected.size(); ++i) {
    zip_stat_t stat;
    ASSERT_EQ(zip_stat_index(archive, i, 0, &stat), 0);
    EXPECT_EQ(stat.name, expected[i].first);
    // The empty entry is left out, since its compression method is not part of what is promised.
    if (stat.size > 0) EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE) << stat.name;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(archive, i, 0, &system, &attributes);
    EXPECT_EQ(system, ZIP_OPSYS_UNIX);
    // For a Unix entry the high 16 bits hold the file mode: a regular file with permissions 644.
    EXPECT_EQ(attributes >> 16, 0100644u);
    // libzip turns the stored DOS date into a time_t as local time, so localtime gives the stored
    // fields back: year 80 is 1980, month 0 is January.
    std::tm local = *std::localtime(&stat.mtime);
    EXPECT_EQ(local.tm_year, 80);
    EXPECT_EQ(local.tm_mon, 0);
    EXPECT_EQ(local.tm_mday, 1);
    EXPECT_EQ(local.tm_hour * 60 + local.tm_min, 0);
    std::string contents(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(zip_fread(file, contents.data(), contents.size()), static_cast<zip_int64_t>(contents.size()));
    zip_fclose(file);
    EXPECT_EQ(contents, expected[i].second);
  }
  zip_close(archive);
}

TEST_F(ArchiveFixture, ChecksThePathTheCountTheSizeAndTheNamesInThatOrder) {
  const std::string path = out("export.zip");
  { std::ofstream(path) << "earlier"; }
  for (const char* name : {"export.zip.txt", "export", ".zip", "export.zi"}) {
    EXPECT_EQ(write(out(name), Json::array({entry("a.txt")})), "A conversation export is a .zip file: " + out(name));
  }
  EXPECT_EQ(write("export.zip", Json::array({entry("a.txt")})), "Output path must be absolute: export.zip");
  EXPECT_EQ(write(path, Json::array()), "The conversation export has nothing in it.");

  Json many = Json::array();
  for (int i = 0; i < 256; ++i) many.push_back(entry("f" + std::to_string(i) + ".txt"));
  EXPECT_EQ(write(out("many.zip"), many), "");
  // This makes 257 entries, one past the limit, and the last name is invalid too, so the message
  // shows that the count is checked before the names.
  many.push_back(entry("bad name"));
  EXPECT_EQ(write(path, many), "The conversation export has too many files (257).");

  // The limit is on the sum of the contents: 67108863 + 1 = 67108864 bytes still passes, while the
  // next case has one byte more.
  EXPECT_EQ(write(out("limit.zip"), Json::array({entry("a.bin", std::string(67108864 - 1, 'a')), entry("b", "b")})),
            "");
  EXPECT_EQ(write(path, Json::array({entry("a.bin", std::string(67108864, 'a')), entry("bad name", "b")})),
            "The conversation export is too large.");

  // The list also holds a duplicate, but the invalid name is the one reported.
  EXPECT_EQ(write(path, Json::array({entry("Notes.md"), entry("a b.txt"), entry("notes.MD")})),
            "Invalid file name in the export: a b.txt");
  // Names that differ only in letter case count as duplicates, and the message quotes the later
  // spelling.
  EXPECT_EQ(write(path, Json::array({entry("Notes.md"), entry("notes.MD")})),
            "Duplicate file name in the export: notes.MD");
  EXPECT_EQ(read_file(path), "earlier");
  EXPECT_EQ(failure_of("write_conversation_zip", {{"path", path}, {"entries", Json::array({Json{{"name", "a"}}})}}),
            "invalid args `entries` for command `write_conversation_zip`: missing field `contents`");
}

TEST(ArchiveNames, AllowOnlyPlainRelativeAsciiPaths) {
  // A segment is refused for being exactly "." or "..", so "..." and "a..b" are fine.
  for (const char* valid : {"transcript.md", "figures/figure-1.svg", "a_b-c.d", ".hidden", "a..b", "..."}) {
    EXPECT_TRUE(is_valid_archive_name(valid)) << valid;
  }
  for (const std::string invalid :
       {std::string(), std::string("/a.txt"), std::string("a/"), std::string("a//b"), std::string("./a"),
        std::string("a/./b"), std::string("a/../b"), std::string(".."), std::string("a b.txt"), std::string("a\\b.txt"),
        std::string("caf\xC3\xA9.md"), std::string(129, 'a')}) {
    EXPECT_FALSE(is_valid_archive_name(invalid)) << invalid;
  }
  EXPECT_TRUE(is_valid_archive_name(std::string(128, 'a')));
}

}  // namespace
}  // namespace morvantix::app
