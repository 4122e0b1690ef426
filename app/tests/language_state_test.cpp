/*
 * Pins down how a language state, an optional preference and an optional upgrade marker, is
 * normalised, written as JSON, read back and handed to the page. The storing tests work on
 * ui-language.json in temporary folders and compare its exact bytes, so key order and spacing
 * count as part of the format. The command test reaches the same file through the dispatcher. The
 * page tests then follow a data folder from absent, to present with an unusable state, to present
 * with a usable one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/platform/language_state.hpp"
#include "app/platform/page_globals.hpp"
#include "app/shell/command_list.hpp"
#include "app/tests/temp_folder.hpp"
#include "app/tests/test_calls.hpp"

namespace morvantix::app {
namespace {

namespace fs = std::filesystem;

TEST(LanguageState, NormalisingJudgesEachFieldOnItsOwn) {
  struct Case {
    const char* preference;
    bool kept;
  };
  // A kept tag is made of ASCII letters in parts joined by single hyphens, with no hyphen at
  // either end. Two limits show in the rows: the single part "abcdefghi" fails at nine letters,
  // while "abcdefgh-abcdefg" passes at 8 + 1 + 7 = 16 characters and one more letter makes it
  // fail.
  for (const auto& tc : std::vector<Case>{{"system", true},
                                          {"en", true},
                                          {"EN", true},
                                          {"sr-Latn", true},
                                          {"zh-Hans", true},
                                          {"pt-BR", true},
                                          {"abcdefgh-ij", true},
                                          {"abcdefghi", false},
                                          {"-en", false},
                                          {"en-", false},
                                          {"en--GB", false},
                                          {"", false},
                                          {"de_DE", false},
                                          {"d\xC3\xA9", false},
                                          {"abcdefgh-abcdefg", true},
                                          {"abcdefgh-abcdefgh", false}}) {
    const auto state = normalize_language_preference({tc.preference, "new"});
    EXPECT_EQ(state.preference.has_value(), tc.kept) << tc.preference;
    // The upgrade survives even where the preference is dropped.
    EXPECT_EQ(state.upgrade, "new");
  }
  // Upgrade values must match exactly: a capital, an underscore for the hyphen or a trailing space
  // is enough to lose the field, while the preference beside it stays.
  for (const char* upgrade : {"New", "kept_english", "offered ", "unknown"}) {
    const auto state = normalize_language_preference({"de", upgrade});
    EXPECT_EQ(state.upgrade, std::nullopt) << upgrade;
    EXPECT_EQ(state.preference, "de");
  }
  for (const char* upgrade : {"new", "kept-english", "offered"}) {
    EXPECT_EQ(normalize_language_preference({std::nullopt, upgrade}).upgrade, upgrade);
  }
}

TEST(LanguageState, WritesCompactJsonPreferenceFirst) {
  EXPECT_EQ(write_language_state({"de", "offered"}), R"({"preference":"de","upgrade":"offered"})");
  // An absent field is left out of the object, not written as null.
  EXPECT_EQ(write_language_state({std::nullopt, "new"}), R"({"upgrade":"new"})");
  EXPECT_EQ(write_language_state({}), "{}");
}

TEST(LanguageState, ReadingRefusesAnythingButOneWellFormedObject) {
  testing::TempFolder dir;
  // The unnamed stream is destroyed at the end of its statement, which flushes and closes the file
  // before it is read.
  const auto read = [&](const std::string& text) {
    std::ofstream(dir.path() / "ui-language.json", std::ios::binary) << text;
    return read_language_state(dir.path());
  };
  EXPECT_EQ(read(" {\n \"upgrade\" : \"offered\",\n \"preference\": \"de\" } \n"), (LanguageState{"de", "offered"}));
  // Unknown keys are ignored, and a null field below counts as an absent one.
  EXPECT_EQ(read(R"({"preference":"fr","theme":"dark"})"), (LanguageState{"fr", std::nullopt}));
  EXPECT_EQ(read(R"({"upgrade":"kept-english"})"), (LanguageState{std::nullopt, "kept-english"}));
  EXPECT_EQ(read(R"({"preference":"en","upgrade":null})"), (LanguageState{"en", std::nullopt}));
  // One defect refuses the whole text: a byte order mark, a top-level value that is no object,
  // blank input, a repeated key, text after the object or invalid UTF-8. A preference of the wrong
  // type also takes the valid upgrade beside it down.
  for (const char* refused :
       {"\xEF\xBB\xBF{\"preference\":\"de\"}", "5", "\"de\"", "null", "  \n ", "",
        R"({"preference":5,"upgrade":"new"})", R"({"preference":"de","preference":"fr"})", R"({"preference":"de"} x)",
        R"(["de","new"])", R"({"preference":"not a tag!"})", "{\"preference\":\"d\xFF\"}"}) {
    EXPECT_EQ(read(refused), std::nullopt) << refused;
  }
  fs::remove(dir.path() / "ui-language.json");
  EXPECT_EQ(read_language_state(dir.path()), std::nullopt);
}

TEST(LanguageState, StoringReplacesTheFileThroughATemporaryOne) {
  testing::TempFolder dir;
  // Neither level exists yet, so storing has to create both.
  const fs::path data = dir.path() / "not" / "yet";
  ASSERT_TRUE(store_language_state(data, {"de", "offered"}));
  EXPECT_EQ(testing::read_file(data / "ui-language.json"), R"({"preference":"de","upgrade":"offered"})");
  EXPECT_FALSE(fs::exists(data / "ui-language.json.tmp"));
  // Storing normalises first: both values are dropped and an empty object is written. Reading that
  // gives no state, just as a missing file does.
  ASSERT_TRUE(store_language_state(data, {"not a tag", "bogus"}));
  EXPECT_EQ(testing::read_file(data / "ui-language.json"), "{}");
  EXPECT_EQ(read_language_state(data), std::nullopt);
}

TEST(LanguageState, AFailedRenameLeavesTheOldStateAndNoTemporaryFile) {
  testing::TempFolder dir;
  // A file cannot be renamed over a directory, so storing fails only at its last step, when the
  // temporary file already needs removing.
  fs::create_directories(dir.path() / "ui-language.json" / "occupied");  // a folder where the file goes
  const auto stored = store_language_state(dir.path(), {"de", std::nullopt});
  ASSERT_FALSE(stored);
  // The message names the final path, not the temporary one.
  EXPECT_TRUE(stored.error().starts_with("Could not write " + (dir.path() / "ui-language.json").string() + ": "))
      << stored.error();
  EXPECT_TRUE(stored.error().ends_with(")")) << "the system's error text with its number";
  EXPECT_FALSE(fs::exists(dir.path() / "ui-language.json.tmp"));
}

TEST(LanguageState, AFolderThatCannotBeCreatedIsNamed) {
  testing::TempFolder dir;
  // A regular file as the parent makes creating the folder below it fail.
  std::ofstream(dir.path() / "file") << "x";
  const auto stored = store_language_state(dir.path() / "file" / "sub", {"de", std::nullopt});
  ASSERT_FALSE(stored);
  EXPECT_TRUE(stored.error().starts_with("Could not create " + (dir.path() / "file" / "sub").string() + ": "))
      << stored.error();
}

TEST(LanguageState, TheCommandSavesIntoTheApplicationDataFolder) {
  testing::TempFolder dir;
  // The call carries no folder, so the variable must point at the temporary one before the
  // dispatch.
  testing::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  const Dispatcher dispatcher(build_command_table());
  auto c = testing::make_call("save_language_state",
                              testing::parse(R"({"state": {"preference": "ja", "upgrade": "new", "x": 1}})"));
  ASSERT_TRUE(dispatcher.invoke_handler(c.call));
  // A wait of zero only polls, so a late answer fails here instead of blocking in get().
  ASSERT_EQ(c.future.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "answered inside the dispatch";
  EXPECT_EQ(c.future.get(), Answer(OrderedJson()));
  EXPECT_EQ(testing::read_file(dir.path() / "com.morvantix.fcs" / "ui-language.json"),
            R"({"preference":"ja","upgrade":"new"})");

  // The handler returns true here too: a missing argument is reported through the answer, not the
  // return value.
  auto missing = testing::make_call("save_language_state", testing::parse("{}"));
  ASSERT_TRUE(dispatcher.invoke_handler(missing.call));
  EXPECT_EQ(missing.future.get(),
            Answer(std::unexpected(std::string("invalid args `state` for command `save_language_state`: command "
                                               "save_language_state missing required key state"))));
}

TEST(PageGlobals, TheScriptHasTwoLinesAndNoFinalLineFeed) {
  EXPECT_EQ(build_init_script(false, std::nullopt),
            "window.__MORVANTIX_PRIOR_INSTALL__ = false;\nwindow.__MORVANTIX_LANGUAGE_STATE__ = null;");
  // The state goes into the script as a bare object literal, not as a quoted string.
  EXPECT_EQ(build_init_script(true, LanguageState{"de", "offered"}),
            "window.__MORVANTIX_PRIOR_INSTALL__ = true;\n"
            "window.__MORVANTIX_LANGUAGE_STATE__ = {\"preference\":\"de\",\"upgrade\":\"offered\"};");
}

TEST(PageGlobals, FollowTheApplicationDataFolder) {
  testing::TempFolder dir;
  const fs::path data = dir.path() / "com.morvantix.fcs";
  EXPECT_EQ(prepare_page_globals(data).init_script, build_init_script(false, std::nullopt)) << "no folder yet";
  EXPECT_EQ(prepare_page_globals(std::nullopt).init_script, build_init_script(false, std::nullopt));
  fs::create_directories(data);
  std::ofstream(data / "ui-language.json") << R"({"preference": "not valid!", "extra": true})";
  const auto globals = prepare_page_globals(data);
  // The folder's existence alone marks a prior install; the unusable preference only turns the
  // language state into null.
  EXPECT_TRUE(globals.prior_install);
  EXPECT_EQ(globals.init_script, build_init_script(true, std::nullopt));
  std::ofstream(data / "ui-language.json", std::ios::trunc) << R"({"upgrade":"offered", "extra": true})";
  EXPECT_EQ(
      prepare_page_globals(data).init_script,
      "window.__MORVANTIX_PRIOR_INSTALL__ = true;\nwindow.__MORVANTIX_LANGUAGE_STATE__ = {\"upgrade\":\"offered\"};");
}

}  // namespace
}  // namespace morvantix::app
