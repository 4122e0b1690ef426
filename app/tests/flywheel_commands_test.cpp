// The analyst's consent to contributing gate corrections and the queue of pending corrections,
// through the commands, in an application-data folder of the test's own.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "app/ai/gating_model/flywheel.hpp"
#include "app/tests/command_runner.hpp"
#include "app/tests/temp_folder.hpp"

namespace morvantix::app {
namespace {

using testing::answer_of;
using testing::failure_of;
using testing::keys;

// The order of the members matters: home comes first because the other two are built from its
// path, and being destroyed last it outlives the environment setting. Each test gets a fixture
// object of its own, so no consent or queue carries over.
struct Flywheel : ::testing::Test {
  testing::TempFolder home;
  testing::ScopedEnv data_home{"XDG_DATA_HOME", home.path().string()};
  std::filesystem::path folder = home.path() / "com.morvantix.fcs" / "flywheel";

  // Puts a file in place before any command has created the folder. Binary mode keeps carriage
  // returns and invalid bytes as given, and the temporary stream closes at the end of the
  // statement, so the text is complete when a command reads it.
  void write(std::string_view name, const std::string& text) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << text;
  }
  OrderedJson status() { return answer_of("ai_flywheel_status", Json::object()); }
};

TEST_F(Flywheel, NothingAskedYet) {
  // Comparing the dumped text pins the key order and the number format as well as the values.
  EXPECT_EQ(status().dump(),
            R"({"blocked_reason":"Contributing corrections has not been enabled.","capture_enabled":false,)"
            R"("consent":{"state":"not_asked"},"max_cells_per_correction":20000,"pending_corrections":0,)"
            R"("terms_version":1,"transmits":false})");
  // Purging without a queue is no error and counts 0. Neither this call nor the status before it
  // may create the folder, which the next line checks.
  EXPECT_EQ(answer_of("ai_flywheel_purge", Json::object()), 0);
  EXPECT_FALSE(std::filesystem::exists(home.path() / "com.morvantix.fcs"));
}

TEST_F(Flywheel, GrantAndDecline) {
  const OrderedJson granted = answer_of("ai_flywheel_set_consent", {{"granted", true}});
  EXPECT_EQ(keys(granted), (std::vector<std::string>{"capture_enabled", "consent"}));
  EXPECT_EQ(granted["capture_enabled"], true);
  EXPECT_EQ(keys(granted["consent"]), (std::vector<std::string>{"at", "state", "terms_version"}));
  // The command stamps the time itself, so the test takes it from the answer and builds the
  // expected file text around it.
  const std::string at = granted["consent"]["at"];
  EXPECT_TRUE(at.ends_with("+00:00")) << at;
  // The file: "state" first, one key a line, no line feed at the end; no temporary file left.
  EXPECT_EQ(testing::read_file(folder / "consent.json"),
            "{\n  \"state\": \"granted\",\n  \"at\": \"" + at + "\",\n  \"terms_version\": 1\n}");
  EXPECT_EQ(testing::listing(folder), std::vector<std::string>{"consent.json"});
  // Status is a separate call, so it shows that the grant can be read back from what was stored.
  OrderedJson s = status();
  EXPECT_TRUE(s["blocked_reason"].is_null());
  EXPECT_EQ(s["capture_enabled"], true);
  EXPECT_EQ(s["consent"], granted["consent"]);

  // The refusal replaces the grant in the same file. It carries no terms_version, neither in the
  // answer nor on disk.
  const OrderedJson declined = answer_of("ai_flywheel_set_consent", {{"granted", false}});
  EXPECT_EQ(declined["capture_enabled"], false);
  EXPECT_EQ(keys(declined["consent"]), (std::vector<std::string>{"at", "state"}));
  const std::string at2 = declined["consent"]["at"];
  EXPECT_EQ(testing::read_file(folder / "consent.json"), "{\n  \"state\": \"declined\",\n  \"at\": \"" + at2 + "\"\n}");
  s = status();
  EXPECT_EQ(s["blocked_reason"], "Contributing corrections is turned off.");
  EXPECT_EQ(s["consent"]["state"], "declined");

  // Neither bad call may touch the stored decision; the last line of the test checks that the
  // refusal is still there.
  EXPECT_EQ(failure_of("ai_flywheel_set_consent", {{"granted", "yes"}}),
            "invalid args `granted` for command `ai_flywheel_set_consent`: invalid type: string \"yes\", expected a "
            "boolean");
  EXPECT_EQ(failure_of("ai_flywheel_set_consent", Json::object()),
            "invalid args `granted` for command `ai_flywheel_set_consent`: command ai_flywheel_set_consent missing "
            "required key granted");
  EXPECT_NE(testing::read_file(folder / "consent.json").find("declined"), std::string::npos);
}

TEST_F(Flywheel, StoredConsentAsRead) {
  // A null consent means the file must read as not asked. A null blocked means no reason where
  // there is a consent, and the "not been enabled" text where there is none.
  const struct {
    const char* file;
    const char* consent;
    const char* blocked;
  } cases[] = {
      // Grants under other terms neither enable capture nor count as a refusal.
      {R"({"state":"granted","at":"t","terms_version":2})", R"({"at":"t","state":"granted","terms_version":2})",
       "What gets shared has changed since you agreed; please review it again."},
      {R"({"state":"granted","at":"t","terms_version":0})", R"({"at":"t","state":"granted","terms_version":0})",
       "What gets shared has changed since you agreed; please review it again."},
      {R"({"state":"granted","at":"t","terms_version":1,"extra":[1]})",
       R"({"at":"t","state":"granted","terms_version":1})", nullptr},
      {R"({"state":"declined","at":"t","terms_version":1})", R"({"at":"t","state":"declined"})",
       "Contributing corrections is turned off."},
      // Everything else reads as not asked.
      {R"({"state":"granted","at":"t"})", nullptr, nullptr},
      {R"({"state":"granted","at":"t","terms_version":-1})", nullptr, nullptr},
      {R"({"state":"granted","at":"t","terms_version":1.0})", nullptr, nullptr},
      {R"({"state":"granted","at":"t","terms_version":4294967296})", nullptr, nullptr},
      {R"({"state":"Granted","at":"t","terms_version":1})", nullptr, nullptr},
      {R"({"state":"declined","at":5})", nullptr, nullptr},
      {R"({"state":"declined"})", nullptr, nullptr},
      {R"({"state":"declined","at":"t","at":"u"})", nullptr, nullptr},
      {R"(["granted"])", nullptr, nullptr},
      {"{\"state\":\"declined\",\"at\":\"\xff\"}", nullptr, nullptr},
      {"not json", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // Each case overwrites the file of the one before, so status has to read it afresh on every
    // call.
    write("consent.json", c.file);
    const OrderedJson s = status();
    const std::string consent = c.consent ? c.consent : R"({"state":"not_asked"})";
    const std::string blocked = c.blocked   ? c.blocked
                                : c.consent ? ""
                                            : "Contributing corrections has not been enabled.";
    EXPECT_EQ(s["consent"].dump(), consent) << c.file;
    EXPECT_EQ(s["blocked_reason"].is_null() ? "" : s["blocked_reason"].get<std::string>(), blocked) << c.file;
    // Capture needs both a readable consent and no blocking reason, which among these cases only
    // the grant under terms version 1 has.
    EXPECT_EQ(s["capture_enabled"], c.consent && !c.blocked) << c.file;
  }
  // A consent file that cannot be read is replaced by the next decision.
  EXPECT_EQ(answer_of("ai_flywheel_set_consent", {{"granted", true}})["capture_enabled"], true);
  EXPECT_EQ(status()["capture_enabled"], true);
}

TEST_F(Flywheel, PendingCorrectionsAreCountedAndPurged) {
  // Both queues hold two corrections. Empty lines and lines of spaces, tabs or carriage returns do
  // not count, while a last line without a line feed does.
  for (const char* queue : {"{\"a\":1}\n\n   \n{\"b\":2}", "{\"a\":1}\r\n\r\n \t\r\n{\"b\":2}\r\n"}) {
    write("pending_corrections.jsonl", queue);
    // The refusal shows that pending corrections are still counted and can be purged after consent
    // is declined, and that purging leaves the consent file in place.
    write("consent.json", R"({"state":"declined","at":"t"})");
    EXPECT_EQ(status()["pending_corrections"], 2);
    EXPECT_EQ(answer_of("ai_flywheel_purge", Json::object()), 2);
    EXPECT_FALSE(std::filesystem::exists(folder / "pending_corrections.jsonl"));
    EXPECT_TRUE(std::filesystem::exists(folder / "consent.json"));
    EXPECT_EQ(answer_of("ai_flywheel_purge", Json::object()), 0);
  }
  // A queue that is not UTF-8 counts none, and is still deleted.
  write("pending_corrections.jsonl", "{\"a\":\"\xfe\"}\n");
  EXPECT_EQ(status()["pending_corrections"], 0);
  // The answer is the number of corrections counted, so 0 does not mean that no file was deleted.
  EXPECT_EQ(answer_of("ai_flywheel_purge", Json::object()), 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "pending_corrections.jsonl"));
}

TEST(FlywheelTime, Rfc3339InUtc) {
  using namespace std::chrono;
  const sys_days day = 2024y / 3 / 9;
  // The fraction has no digits, three, six or nine, whichever is the shortest that loses nothing:
  // 120 ms prints .120 and 120,001 µs prints .120001. The negative offset needs rounding down to
  // the earlier second: half a second before midnight is 23:59:59.500 of the day before.
  const struct {
    nanoseconds after_midnight;
    const char* text;
  } cases[] = {
      {hours(13) + minutes(5) + seconds(7), "2024-03-09T13:05:07+00:00"},
      {seconds(7) + milliseconds(120), "2024-03-09T00:00:07.120+00:00"},
      {seconds(7) + microseconds(120'001), "2024-03-09T00:00:07.120001+00:00"},
      {seconds(7) + nanoseconds(1), "2024-03-09T00:00:07.000000001+00:00"},
      {-nanoseconds(500'000'000), "2024-03-08T23:59:59.500+00:00"},
  };
  for (const auto& c : cases) {
    // The cast goes to the clock's own tick, so the one-nanosecond case relies on a system_clock
    // that counts nanoseconds.
    const auto time = time_point_cast<system_clock::duration>(sys_time<nanoseconds>(day) + c.after_midnight);
    EXPECT_EQ(flywheel::rfc3339_utc(time), c.text);
  }
}

}  // namespace
}  // namespace morvantix::app
