// The local models: the catalogue, the models folder's listing, downloads from a local model hub
// (whole, cut short, stalled, refused, altered, cancelled) and deletion.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/ai/engine/download.hpp"
#include "app/ai/engine/model_manager.hpp"
#include "app/ai/settings/settings.hpp"
#include "app/tests/ai_engine/engine_fixture.hpp"

namespace morvantix::app::testing {
namespace {

using namespace std::chrono_literals;
namespace models = ai::model_manager;
using morvantix::testing::sha256_hex;

fs::path models_folder() { return *models::models_dir(); }

// Returns void because ASSERT_TRUE leaves the function with a bare return. A failure here ends
// only this helper, not the test that called it.
void select_local_model(std::optional<std::string> model) {
  ASSERT_TRUE(ai::with_ai_settings(
      [&](ai::AiSettings& settings) { settings.first_of(ai::ProviderType::Local)->model = model; }));
}

// Runs the model commands against a catalogue of two small entries and a local hub that publishes
// the files under them. Each test then changes one side, the catalogue entry, the hub's metadata
// or the served bytes, and looks at the answer, the channel messages and the folder.
class Models : public ::testing::Test {
 protected:
  void SetUp() override {
    // One second keeps the stalled case short, and that case's expected message quotes this
    // number. Every scripted pause between chunks has to stay below it.
    ai::download::set_stall_limit(1s);
    // Large enough for progress to be reported during the transfer, which happens only after more
    // than 1,000,000 new bytes.
    small = morvantix::testing::small_model().bytes(2'500'000);
    use_catalogue({entry("small-q4", "Small Model", "Small-Q4_K_M.gguf", small),
                   entry("other-q4", "Other Model", "Other-Q4_K_M.gguf", small)});
    publish_model(hub, "org/repo", {{"Small-Q4_K_M.gguf", small}, {"Other-Q4_K_M.gguf", small}}, kCommit);
  }
  // The catalogue and the stall limit outlive the fixture object, so they are put back here;
  // otherwise the next test would run with this one's values.
  void TearDown() override {
    models::replace_catalogue(std::nullopt);
    ai::download::set_stall_limit(60s);
  }
  // Size and digest are computed from the given bytes, so an entry agrees with its file until a
  // test changes one of them. The URL names the branch main, not a commit, so a download has to
  // ask the hub which commit that is.
  models::CatalogueModel entry(std::string id, std::string name, const std::string& file, const std::string& bytes) {
    models::CatalogueModel m;
    m.id = std::move(id);
    m.name = std::move(name);
    m.size_bytes = bytes.size();
    m.quantization = "Q4_K_M";
    m.download_url = hub.origin() + "/org/repo/resolve/main/" + file;
    m.sha256 = sha256_hex(bytes);
    m.license = "Apache-2.0";
    return m;
  }
  void use_catalogue(std::vector<models::CatalogueModel> entries) {
    // Copied first: the next line moves the entries away.
    catalogue = entries;
    models::replace_catalogue(std::move(entries));
  }
  // Returns once the download has ended, with both the command's answer and the messages sent on
  // its channel. Tests that need a transfer in progress call it from another thread.
  ChannelRun download(const std::string& id) { return run_with_channel("ai_download_model", {{"modelId", id}}); }
  // The repository (published with the real bytes' lengths and digests) answers a download of
  // `file` with `reply`.
  void serve(const std::string& file, ScriptedReply reply) {
    // Scripted at the commit's path and not at main, since the file is requested at the commit
    // that the metadata named.
    hub.always("GET", "/org/repo/resolve/" + kCommit + "/" + file, std::move(reply));
  }
  std::size_t file_requests() const {
    // One local copy gives begin and end the same container, even while the server goes on
    // recording requests.
    const auto requests = hub.requests();
    return std::count_if(requests.begin(), requests.end(),
                         [](const auto& r) { return r.target.find("/resolve/") != std::string::npos; });
  }

  // Forty hexadecimal digits, the form of a full Git commit hash. The form matters: a hub that
  // answers with "main" in this place is treated as naming no commit.
  const std::string kCommit = "0123456789abcdef0123456789abcdef01234567";

  ProviderServer hub;
  std::string small;
  std::vector<models::CatalogueModel> catalogue;
};

// Uses no fixture, because the fixture's SetUp would replace the built-in catalogue that is tested
// here.
TEST(ModelCatalogue, FourModelsInOrderEachPinnedAtACommitWithItsDigest) {
  // Taken before any mirror is set, so these entries keep the public hub's origin and can be
  // compared with it further down.
  const auto entries = models::model_catalogue();
  ASSERT_EQ(entries.size(), 4u);
  std::vector<std::string> ids, files;
  for (const auto& e : entries) {
    ids.push_back(e.id);
    // The part after the last slash is the file name; these names are used again to build the
    // expected URLs and the hub's listing.
    files.push_back(e.download_url.substr(e.download_url.rfind('/') + 1));
  }
  EXPECT_EQ(ids,
            (std::vector<std::string>{"ministral-3-3b-q4", "ministral-3-8b-q4", "qwen2.5-7b-q4", "qwen2.5-14b-q4"}));
  EXPECT_EQ(files, (std::vector<std::string>{"Ministral-3-3B-Instruct-2512-Q4_K_M.gguf",
                                             "Ministral-3-8B-Instruct-2512-Q4_K_M.gguf",
                                             "Qwen2.5-7B-Instruct-Q4_K_M.gguf", "Qwen2.5-14B-Instruct-Q4_K_M.gguf"}));
  EXPECT_EQ(entries[2].size_bytes, 4'683'074'240u);
  EXPECT_EQ(entries[3].tier, ai::system::ModelTier::Medium);
  EXPECT_TRUE(
      entries[0].download_url.starts_with("https://huggingface.co/mistralai/Ministral-3-3B-Instruct-2512-GGUF/"));
  const auto written = models::catalogue_json(entries);
  // Compares the order of the keys as well as their names, so adding, removing or moving a field
  // of the written JSON fails here.
  EXPECT_EQ(keys(written[0]),
            (std::vector<std::string>{"id", "name", "description", "size_bytes", "tier", "quantization", "download_url",
                                      "sha256", "supports_tool_use", "evidence", "license", "license_source"}));
  EXPECT_EQ(keys(written[0]["evidence"]), (std::vector<std::string>{"attempted", "runs", "malformed", "calls",
                                                                    "hit_turn_limit", "measured", "cd4_f1", "cd8_f1"}));
  EXPECT_EQ(written[3]["evidence"]["malformed"], 1);
  // A mirror replaces the hub's origin.
  ScopedEnv mirror("MORVANTIX_MODEL_DOWNLOAD_URL", "https://models.example.com/hub/");
  // The environment is read at each call, so a fresh catalogue shows the mirror while the one
  // taken above does not. The mirror's trailing slash must not be doubled in front of the
  // repository.
  EXPECT_TRUE(models::model_catalogue()[2].download_url.starts_with("https://models.example.com/hub/bartowski/"));
  // Each file is pinned at the commit it was published at, with its digest there.
  const struct {
    std::string repository, commit, sha256;
  } pins[] = {
      {"mistralai/Ministral-3-3B-Instruct-2512-GGUF", "eb599d408350ea2bb60452cb86be7c7b2fc28227",
       "9ed150d4367e68df0ac8e1540f6ddc65b42d0ee26378329d1ecbca60f93fc5f8"},
      {"mistralai/Ministral-3-8B-Instruct-2512-GGUF", "0102285ad796bd99af90f58de616092e5630e970",
       "33e7a72cf5e6e2cfc2f2847075acc013d68bba023e35310cef86b5cf8fdca761"},
      {"bartowski/Qwen2.5-7B-Instruct-GGUF", "8911e8a47f92bac19d6f5c64a2e2095bd2f7d031",
       "65b8fcd92af6b4fefa935c625d1ac27ea29dcb6ee14589c55a8f115ceaaa1423"},
      {"bartowski/Qwen2.5-14B-Instruct-GGUF", "05244aa5d871c661c80082a15d3bce44714d068d",
       "e47ad95dad6ff848b431053b375adb5d39321290ea2c638682577dafca87c008"},
  };
  // The pins are listed in catalogue order, so index i means the same model in the entries, the
  // files and the pins. A changed commit, file name or digest in the catalogue has to be changed
  // in the table too.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(entries[i].download_url,
              "https://huggingface.co/" + pins[i].repository + "/resolve/" + pins[i].commit + "/" + files[i]);
    EXPECT_EQ(entries[i].sha256, pins[i].sha256);
  }
  // The licence is read at the same commit as the file, so both belong to one state of the
  // repository.
  EXPECT_EQ(entries[1].license_source,
            "https://huggingface.co/" + pins[1].repository + "/blob/" + pins[1].commit + "/README.md");
  EXPECT_EQ((std::vector<std::uint64_t>{entries[0].size_bytes, entries[1].size_bytes, entries[3].size_bytes}),
            (std::vector<std::uint64_t>{2'147'023'008, 5'198'911'904, 8'988'110'976}));

  // Against the hub: the listing at the pinned commit is a cross-check of the pin, nothing more.
  ProviderServer hub;
  // Takes the place of the mirror's value for the calls below; the catalogue must be asked for
  // again to get URLs at this server.
  ScopedEnv local_hub("MORVANTIX_MODEL_DOWNLOAD_URL", hub.origin());
  const auto qwen = models::model_catalogue()[2];
  const std::string tree = "/api/models/bartowski/Qwen2.5-7B-Instruct-GGUF/tree/" + pins[2].commit;
  // Lists the file with the catalogue's own size in both places, so the digest is the only thing
  // that can differ between the two calls.
  const auto list_with = [&](const std::string& oid) {
    hub.always("GET", tree,
               ScriptedReply::json(Json::array({{{"type", "file"},
                                                 {"path", files[2]},
                                                 {"size", qwen.size_bytes},
                                                 {"lfs", {{"oid", oid}, {"size", qwen.size_bytes}}}}})));
  };
  list_with(pins[2].sha256);
  const auto resolved = models::resolve_hub_file(qwen);
  ASSERT_TRUE(resolved) << resolved.error();
  // The URL keeps the pinned commit from the catalogue, and the digest is the one both sides agree
  // on.
  EXPECT_EQ(resolved->url, hub.origin() + "/" + pins[2].repository + "/resolve/" + pins[2].commit + "/" + files[2]);
  EXPECT_EQ(resolved->sha256, pins[2].sha256);
  ASSERT_EQ(hub.requests().size(), 1u) << "no branch is looked up for a pinned commit";
  EXPECT_EQ(hub.requests()[0].target, tree);
  // Well formed, with 64 hexadecimal digits, but not the pinned digest: it must be reported as a
  // disagreement and not as a missing digest.
  list_with(std::string(64, 'd'));
  const auto disagreeing = models::resolve_hub_file(qwen);
  ASSERT_FALSE(disagreeing);
  EXPECT_TRUE(disagreeing.error().starts_with("The model hub states the SHA-256 " + std::string(64, 'd') + " for " +
                                              files[2] + " at commit " + pins[2].commit + ", not the " +
                                              pins[2].sha256 + " this version of the program pins for it"))
      << disagreeing.error();

  // Before a download, the hub is asked for the file at that commit: a hub without it stops it there.
  ProviderServer empty_hub;
  // Nothing is scripted on this server, so the listing request is answered with 404.
  ScopedEnv empty("MORVANTIX_MODEL_DOWNLOAD_URL", empty_hub.origin());
  const auto refused = run_with_channel("ai_download_model", {{"modelId", "qwen2.5-7b-q4"}});
  ASSERT_FALSE(refused.answer);
  EXPECT_EQ(refused.answer.error(),
            "Could not verify Qwen 2.5 7B before downloading it: " + empty_hub.origin() + tree +
                " answered HTTP 404 Not Found. Nothing was downloaded. Try again; if it keeps failing, check your "
                "internet connection, proxy or firewall, and MORVANTIX_MODEL_DOWNLOAD_URL if it is set; or use "
                "Ollama.");
  // The error is the only message: "started" is not sent before the hub has confirmed the file.
  EXPECT_EQ(refused.messages, (std::vector<OrderedJson>{{{"type", "error"}, {"message", refused.answer.error()}}}));
  EXPECT_EQ(empty_hub.requests().size(), 1u) << "only the repository's metadata was asked for";
  EXPECT_TRUE(listing(*platform::app_data_dir() / "models").empty());
  // Models are looked up by id; the display name is not accepted in its place.
  EXPECT_EQ(failure_of("ai_download_model", {{"modelId", "Qwen 2.5 7B"}, {"onProgress", "__CHANNEL__:1"}}),
            "Unknown model: Qwen 2.5 7B");
}

TEST_F(Models, ADownloadReportsItsProgressIsCheckedAndMovedIntoPlace) {
  serve("Small-Q4_K_M.gguf", ScriptedReply::file(small));
  const auto run = download("small-q4");
  ASSERT_TRUE(run.answer) << run.answer.error();
  const std::string path = (models_folder() / "Small-Q4_K_M.gguf").string();
  EXPECT_EQ(*run.answer, path);
  EXPECT_EQ(read_file(path), small);
  EXPECT_EQ(listing(models_folder()), std::vector<std::string>{"Small-Q4_K_M.gguf"}) << "no partial file left";
  const auto types = field_of(run.messages, "type");
  // The shortest sequence is started, one progress, verifying and completed. The assertion also
  // protects the index size() - 2 below from wrapping around.
  ASSERT_GE(types.size(), 4u);
  EXPECT_EQ(run.messages.front(), (OrderedJson{{"type", "started"}, {"total_bytes", small.size()}}));
  EXPECT_EQ(types[types.size() - 2], "verifying");
  EXPECT_EQ(run.messages.back(), (OrderedJson{{"type", "completed"}, {"path", path}}));
  std::uint64_t last = 0;
  // Visits what lies between "started" and the last two messages. The bound is written as i + 2 <
  // size because subtracting from an unsigned size could wrap.
  for (std::size_t i = 1; i + 2 < run.messages.size(); ++i) {
    EXPECT_EQ(run.messages[i]["type"], "progress");
    const std::uint64_t downloaded = run.messages[i]["downloaded_bytes"];
    // The distance is measured from the last reported count, starting at 0. A file of a little
    // over 2,500,000 bytes therefore gives at most two such messages.
    EXPECT_GT(downloaded - last, 1'000'000u) << "at most one progress per 1,000,001 bytes";
    EXPECT_EQ(run.messages[i]["total_bytes"], small.size());
    last = downloaded;
  }

  EXPECT_EQ(hub.requests().back().target, "/org/repo/resolve/" + kCommit + "/Small-Q4_K_M.gguf")
      << "the file at the commit whose metadata was read";

  // Downloaded already: answered at once, nothing fetched.
  const auto requests = hub.requests().size();
  // The catalogue file is already in the folder, so the run consists of "completed" alone, without
  // "started" or "verifying", and the hub sees no request, not even for metadata.
  const auto again = download("small-q4");
  ASSERT_TRUE(again.answer);
  EXPECT_EQ(field_of(again.messages, "type"), std::vector<std::string>{"completed"});
  EXPECT_EQ(hub.requests().size(), requests);

  const auto listed = answer_of("ai_downloaded_models", Json::object());
  ASSERT_EQ(listed.size(), 1u);
  // The file carries the catalogue's name and length, so it is listed under the entry's id and
  // name instead of its file name.
  EXPECT_EQ(listed[0], (OrderedJson{{"id", "small-q4"},
                                    {"name", "Small Model"},
                                    {"path", path},
                                    {"size_bytes", small.size()},
                                    {"quantization", "Q4_K_M"}}));
  // The registration ends with the download; if it stayed, the model would be refused as already
  // downloading.
  EXPECT_TRUE(models::active_downloads().empty());
}

TEST_F(Models, EveryFailedDownloadLeavesNothingBehindAndSaysWhy) {
  const std::string folder = models_folder().string();
  // Announces 500 bytes and ends after 300, so the missing part is known from the announced
  // length, before any comparison with the catalogue.
  ScriptedReply cut = ScriptedReply::file(small.substr(0, 300));
  cut.announced_length = 500;
  // Sends 1,000 bytes and then keeps the connection open without sending more, so only the stall
  // limit can end it.
  ScriptedReply stalled = ScriptedReply::file("");
  stalled.chunks = {small.substr(0, 1000)};
  stalled.stall = true;
  // Two chunks without an announced length end normally at 2,000 bytes. The transfer itself looks
  // complete, and only the comparison with the expected size finds the error.
  ScriptedReply unannounced = ScriptedReply::file("");
  unannounced.chunks = {small.substr(0, 1000), small.substr(1000, 1000)};
  std::string altered = small;
  // Flipping one bit keeps the length, so the size check passes and the digest has to find the
  // change.
  altered[small.size() / 2] ^= 1;
  const std::string advice = ". Check your internet connection, proxy or firewall, then try again.";
  const struct {
    const char* what;
    ScriptedReply reply;
    std::string message;
  } cases[] = {
      {"404", ScriptedReply::text("gone", 404),
       "The download failed: the model server answered HTTP 404 Not Found" + advice},
      {"cut short", cut, "The download ended early (300 of 500 bytes). Try again."},
      {"stalled", stalled, "The download stalled: no data arrived for 1 seconds" + advice},
      {"another size", unannounced,
       "The downloaded file is 2000 bytes, not the " + std::to_string(small.size()) +
           " bytes of the catalogue's file, so it was discarded. Try again."},
      {"altered", ScriptedReply::file(altered),
       "The downloaded file failed its integrity check (SHA-256) and was discarded. Try again; if it keeps failing, the "
       "download is being altered in transit, e.g. by a proxy."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProviderServer one;
    // this-> is needed: inside its own initialiser the name already means the new variable, not
    // the method.
    auto entry = this->entry("small-q4", "Small Model", "Small-Q4_K_M.gguf", small);
    entry.download_url = one.origin() + "/org/repo/resolve/main/Small-Q4_K_M.gguf";
    use_catalogue({entry});
    // The metadata describes the genuine file in every case; only the reply for the file itself is
    // replaced, so each failure comes from the transfer and not from the checks before it.
    publish_model(one, "org/repo", {{"Small-Q4_K_M.gguf", small}}, kCommit);
    one.always("GET", "/org/repo/resolve/" + kCommit + "/Small-Q4_K_M.gguf", c.reply);
    const auto run = download("small-q4");
    ASSERT_FALSE(run.answer);
    EXPECT_EQ(run.answer.error(), c.message);
    ASSERT_FALSE(run.messages.empty());
    // The channel has to end with the same text as the command's answer, so a listener learns the
    // reason without waiting for the answer.
    EXPECT_EQ(run.messages.back(), (OrderedJson{{"type", "error"}, {"message", c.message}}));
    EXPECT_TRUE(listing(models_folder()).empty()) << "neither the file nor its partial download";
    EXPECT_TRUE(models::active_downloads().empty());
  }
  // A file that cannot be saved: the folder is named.
  auto entry = this->entry("small-q4", "Small Model", "Small-Q4_K_M.gguf", small);
  use_catalogue({entry});
  serve("Small-Q4_K_M.gguf", ScriptedReply::file(small));
  // A folder with something in it takes the name of the partial download: it can neither be opened
  // as a file for writing nor removed like an empty folder.
  fs::create_directories(models_folder() / "Small-Q4_K_M.gguf.downloading" / "in-the-way");
  const auto unsaved = download("small-q4");
  ASSERT_FALSE(unsaved.answer);
  // Only the start is compared, because the system's own reason follows in the parentheses.
  EXPECT_TRUE(unsaved.answer.error().starts_with("Could not save the model in " + folder + " ("))
      << unsaved.answer.error();
}

TEST_F(Models, ACancelEndsEveryRunningDownloadAndNoLaterOne) {
  ScriptedReply trickle = ScriptedReply::file("");
  // 200 chunks at 50 ms make a transfer of about ten seconds, long enough to cancel it midway,
  // while each pause stays far below the one-second stall limit.
  for (int i = 0; i < 200; ++i) trickle.chunks.push_back(small.substr(i * 1000, 1000));
  trickle.chunk_gap = 50ms;
  serve("Small-Q4_K_M.gguf", trickle);
  serve("Other-Q4_K_M.gguf", trickle);
  // Each download blocks until it ends, so each needs its own thread. The futures come from
  // std::async and wait in their destructors, so a failed assertion below cannot leave a thread
  // using a fixture that is gone.
  auto first = std::async(std::launch::async, [&] { return download("small-q4"); });
  auto second = std::async(std::launch::async, [&] { return download("other-q4"); });
  // Both transfers under way: registered, and their requests at the server (which has handed each
  // its scripted reply, so the reply scripted below goes to the download after the cancel).
  for (int i = 0; i < 1000 && (models::active_downloads().size() < 2 || file_requests() < 2); ++i) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(models::active_downloads().size(), 2u);
  ASSERT_EQ(file_requests(), 2u);
  // The same model while its first download runs: refused before anything is sent on the channel,
  // and the running transfer is not disturbed.
  const auto refused = download("small-q4");
  ASSERT_FALSE(refused.answer);
  EXPECT_EQ(refused.answer.error(), "Small Model is already downloading.");
  EXPECT_TRUE(refused.messages.empty());
  EXPECT_EQ(answer_of("ai_cancel_download", Json::object()), nullptr);
  // get() waits for each run to end. Both must report "cancelled" as their last message, not
  // "error", although the answer itself is a failure.
  for (auto* pending : {&first, &second}) {
    const auto run = pending->get();
    ASSERT_FALSE(run.answer);
    EXPECT_EQ(run.answer.error(), "Download cancelled");
    EXPECT_EQ(run.messages.back(), (OrderedJson{{"type", "cancelled"}}));
  }
  EXPECT_TRUE(models::active_downloads().empty());
  // The partial files are removed by the time the downloads return, not at some later clean-up.
  EXPECT_TRUE(listing(models_folder()).empty());
  // A download that begins after the cancel runs to its end.
  serve("Small-Q4_K_M.gguf", ScriptedReply::file(small));
  // The cancel applies to the downloads that were running when it came. If it stayed set, this one
  // would end at once as well.
  const auto later = download("small-q4");
  EXPECT_TRUE(later.answer) << later.answer.error();
}

TEST_F(Models, TheListingNamesCatalogueFilesAndLabelsTheRestByTheirMetadata) {
  const fs::path folder = models_folder();
  write_bytes(folder / "Small-Q4_K_M.gguf", small.substr(0, 40));  // cut inside its metadata
  morvantix::testing::small_model().write(folder / "mine.gguf");
  write_bytes(folder / "broken.gguf", "not gguf");
  write_bytes(folder / "small-q4_k_m.gguf", small);  // another name: not the catalogue's file
  // In turn an upper-case extension, an unfinished download, a name that is nothing but the
  // extension, and another kind of file.
  for (const char* ignored : {"CAPS.GGUF", "partial.gguf.downloading", ".gguf", "notes.txt"})
    write_bytes(folder / ignored, "x");
  auto listed = models::list_downloaded_models();
  ASSERT_TRUE(listed) << listed.error();
  std::map<std::string, std::pair<std::string, std::string>> seen;  // id -> name, quantization
  // The map sorts by id, so the order in which the folder is read does not affect the comparison.
  for (const auto& m : *listed) seen[m.id] = {m.name, m.quantization};
  // A catalogue file cut short and a file that is no GGUF model are not offered to run.
  EXPECT_EQ(seen, (std::map<std::string, std::pair<std::string, std::string>>{
                      {"mine.gguf", {"mine.gguf", "Q4_K_M"}}, {"small-q4_k_m.gguf", {"small-q4_k_m.gguf", "Q4_K_M"}}}));
  // Whole, the catalogue file is listed under its entry; the engine refuses the others by name.
  write_bytes(folder / "Small-Q4_K_M.gguf", small);
  listed = models::list_downloaded_models();
  ASSERT_TRUE(listed) << listed.error();
  // The whole catalogue file joins the two from before; the broken one is still left out.
  EXPECT_EQ(listed->size(), 3u);
  EXPECT_NE(std::find_if(listed->begin(), listed->end(), [](const auto& m) { return m.id == "small-q4"; }),
            listed->end());
  std::string wrong_length = small;
  // The start of the file remains a valid model, so only its length tells it apart from the
  // catalogue's file.
  wrong_length.append(672, 'x');
  write_bytes(folder / "Other-Q4_K_M.gguf", wrong_length);
  const struct {
    const char* file;
    std::string message;
  } refusals[] = {
      {"Other-Q4_K_M.gguf", "The model file " + (folder / "Other-Q4_K_M.gguf").string() + " is " +
                                std::to_string(wrong_length.size()) + " bytes, not the " +
                                std::to_string(small.size()) +
                                " bytes of Other Model: it is incomplete or another file. Delete it and download Other "
                                "Model again from the Local AI settings."},
      {"broken.gguf", "The model file " + (folder / "broken.gguf").string() +
                          " is not a GGUF model file. Delete it and download a model from the Local AI settings, or "
                          "choose another one."},
      {"absent.gguf", "The model file " + (folder / "absent.gguf").string() +
                          " is not there (or is not a plain file). Download the model again from the Local AI "
                          "settings, or choose another one."},
  };
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.file);
    // Each refusal happens before a server is started: the length of a catalogue file, then a file
    // that is no model, then a file that does not exist.
    const auto started = engine::chat_via_engine(folder / r.file, 0);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), r.message);
  }
  // The shared engine record is read only while this lock is held; the guard keeps it until the
  // test ends.
  auto guard = engine::engine_state_lock();
  EXPECT_FALSE(engine::engine_state().running) << "no engine record was made for a refused file";
}

TEST_F(Models, TheHubsOwnMetadataDecidesWhatIsFetchedAndWhatItMustBe) {
  // No digest pinned: the hub's stated one is checked, at the commit its main branch names.
  auto unpinned = entry("small-q4", "Small Model", "Small-Q4_K_M.gguf", small);
  // An empty digest in the entry means that none is pinned, so the hub's stated digest becomes the
  // one to check against.
  unpinned.sha256.clear();
  use_catalogue({unpinned});
  serve("Small-Q4_K_M.gguf", ScriptedReply::file(small));
  const auto run = download("small-q4");
  ASSERT_TRUE(run.answer) << run.answer.error();
  EXPECT_EQ(read_file(models_folder() / "Small-Q4_K_M.gguf"), small);
  std::vector<std::string> asked;
  for (const auto& r : hub.requests()) asked.push_back(r.target);
  // The order matters: the branch gives the commit, the commit's tree gives the size and digest,
  // and only then is the file fetched at that same commit. A branch that moves in between cannot
  // mix two states of the repository.
  EXPECT_EQ(asked,
            (std::vector<std::string>{"/api/models/org/repo/revision/main", "/api/models/org/repo/tree/" + kCommit,
                                      "/org/repo/resolve/" + kCommit + "/Small-Q4_K_M.gguf"}));
  // Left in place, the file would make the later downloads answer "completed" without asking the
  // hub.
  fs::remove(models_folder() / "Small-Q4_K_M.gguf");

  std::string altered = small;
  altered[small.size() / 3] ^= 1;
  const std::string advice =
      ". Nothing was downloaded. Try again; if it keeps failing, check your internet connection, proxy or firewall, and "
      "MORVANTIX_MODEL_DOWNLOAD_URL if it is set; or use Ollama.";
  const std::string verify = "Could not verify Small Model before downloading it: ";
  const std::string tree = "/api/models/org/repo/tree/" + kCommit;
  const Json listed_file{{"type", "file"},
                         {"path", "Small-Q4_K_M.gguf"},
                         {"size", small.size()},
                         {"lfs", {{"oid", sha256_hex(small)}, {"size", small.size()}}}};
  // Starts from the correct listing and changes one field, so each case has a single cause. A
  // changed size is written to both places; otherwise the two sizes would contradict each other,
  // which is a different situation.
  const auto with = [&](const char* key, Json value) {
    Json item = listed_file;
    item["lfs"][key] = std::move(value);
    // The key is a plain character pointer, so == on it would compare addresses; the string_view
    // compares the text.
    if (std::string_view(key) == "size") item["size"] = item["lfs"]["size"];
    return Json::array({item});
  };
  const struct {
    const char* what;
    // For the case without a hub this stays empty, as nothing is scripted for it.
    std::string path;                    // the metadata answered otherwise than the repository's own
    std::optional<ScriptedReply> reply;  // none: the hub does not answer at all
    // Decides what the hub's digest means. Without a pin, a missing digest stops the download;
    // with one, the hub may state none and the file is checked against the pin, but a different
    // stated digest is refused before the file is fetched.
    std::string pinned;
    std::string message;  // "{hub}" stands for the hub's origin
  } cases[] = {
      {"no hub", "", std::nullopt, "",
       verify + "could not reach http://127.0.0.1:1/api/models/org/repo/revision/main (…"},
      {"no such repository", "/api/models/org/repo/revision/main",
       ScriptedReply::json({{"error", "Repository not found"}}, 404), "",
       verify + "{hub}/api/models/org/repo/revision/main answered HTTP 404 Not Found" + advice},
      {"no commit", "/api/models/org/repo/revision/main", ScriptedReply::json({{"sha", "main"}}), "",
       verify + "{hub}/api/models/org/repo/revision/main states no commit (\"sha\") for the repository" + advice},
      {"the file not in the tree", tree, ScriptedReply::json(Json::array()), "",
       verify + "the repository org/repo holds no file Small-Q4_K_M.gguf at commit " + kCommit + advice},
      {"another length listed", tree, ScriptedReply::json(with("size", small.size() + 672)), "",
       "The model hub lists Small-Q4_K_M.gguf at " + std::to_string(small.size() + 672) + " bytes, not the " +
           std::to_string(small.size()) +
           " bytes of the file this version of the program offers, so it was not downloaded. Choose another model, or "
           "use Ollama."},
      {"no digest stated", tree, ScriptedReply::json(with("oid", "not a digest")), "",
       verify + "the hub states no SHA-256 digest for Small-Q4_K_M.gguf at commit " + kCommit + advice},
      {"a stated digest the file does not have", tree, ScriptedReply::json(with("oid", sha256_hex(altered))), "",
       "The downloaded file failed its integrity check (SHA-256) and was discarded. Try again; if it keeps failing, the "
       "download is being altered in transit, e.g. by a proxy."},
      {"a stated digest other than the pinned one", tree, ScriptedReply::json(with("oid", sha256_hex(small))),
       sha256_hex(altered),
       "The model hub states the SHA-256 " + sha256_hex(small) + " for Small-Q4_K_M.gguf at commit " + kCommit +
           ", not the " + sha256_hex(altered) +
           " this version of the program pins for it, so it was not downloaded: the hub, or something between it and "
           "this machine, offers another file under that name. Check MORVANTIX_MODEL_DOWNLOAD_URL if it is set; "
           "otherwise choose another model, or use Ollama."},
      {"a pinned digest the file does not have, the hub stating none", tree,
       ScriptedReply::json(with("oid", "not a digest")), sha256_hex(altered),
       "The downloaded file failed its integrity check (SHA-256) and was discarded. Try again; if it keeps failing, the "
       "download is being altered in transit, e.g. by a proxy."},
      {"the repository's metadata asks for an account", "/api/models/org/repo/revision/main",
       ScriptedReply::json({{"error", "Access to model org/repo is restricted."}}, 401), "",
       "The model hub lets only signed-in accounts download Small Model ({hub}/api/models/org/repo/revision/main "
       "answered HTTP 401 Unauthorized): its repository org/repo asks for an account, for example to accept its "
       "licence first. Nothing was downloaded. Choose another model, or use Ollama."},
      {"the file asks for an account", "/org/repo/resolve/" + kCommit + "/Small-Q4_K_M.gguf",
       ScriptedReply::json({{"error", "Access to model org/repo is restricted."}}, 403), "",
       "The model hub lets only signed-in accounts download Small Model (the model server answered HTTP 403 "
       "Forbidden): its repository org/repo asks for an account, for example to accept its licence first. Nothing "
       "was downloaded. Choose another model, or use Ollama."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ProviderServer one;
    auto model = entry("small-q4", "Small Model", "Small-Q4_K_M.gguf", small);
    model.sha256 = c.pinned;
    // With no reply scripted, the entry points to port 1 of this machine, where the connection is
    // expected to fail, instead of to the server.
    model.download_url = (c.reply ? one.origin() : std::string("http://127.0.0.1:1")) +
                         "/org/repo/resolve/main/Small-Q4_K_M.gguf";
    use_catalogue({model});
    publish_model(one, "org/repo", {{"Small-Q4_K_M.gguf", small}}, kCommit);
    // Replaces one answer of an otherwise correct repository, so the requests before it succeed
    // and the failure comes from that step.
    if (c.reply) one.always("GET", c.path, *c.reply);
    const auto failed = download("small-q4");
    ASSERT_FALSE(failed.answer);
    std::string message = c.message;
    // The server's port is known only once it runs, so the table holds a placeholder of 5
    // characters that is filled in here.
    if (const auto at = message.find("{hub}"); at != std::string::npos) message.replace(at, 5, one.origin());
    // The ellipsis marks where the system's own words begin. The text before it and the closing
    // advice are compared, and the part between is left open.
    if (const auto cut = message.find("…"); cut != std::string::npos) {
      EXPECT_TRUE(failed.answer.error().starts_with(message.substr(0, cut))) << failed.answer.error();
      EXPECT_TRUE(failed.answer.error().ends_with(advice)) << failed.answer.error();
    } else {
      EXPECT_EQ(failed.answer.error(), message);
    }
    // Holds for failures before the transfer and after it alike: the channel's last message
    // carries the full text of the answer.
    EXPECT_EQ(failed.messages.back(), (OrderedJson{{"type", "error"}, {"message", failed.answer.error()}}));
    EXPECT_TRUE(listing(models_folder()).empty()) << "nothing left behind";
  }
}

TEST_F(Models, ADeletionRefusesTheSelectedModelAndStopsTheEngineThatServesIt) {
  const fs::path folder = models_folder();
  const fs::path file = folder / "mine.gguf";
  morvantix::testing::small_model().write(file);
  // The selected model, named through another form of its path or a link, is refused.
  const fs::path link = folder.parent_path() / "link.gguf";
  fs::create_symlink(file, link);
  // The plain path, the path with a "." step and a link outside the folder all lead to one file.
  // Comparing the stored text with the file's path would catch only the first.
  for (const std::string& selected : {file.string(), folder.string() + "/./mine.gguf", link.string()}) {
    select_local_model(selected);
    EXPECT_EQ(failure_of("ai_delete_model", {{"modelId", "mine.gguf"}}),
              "mine.gguf is the model selected for Local AI, so it cannot be deleted. Select a different model first, "
              "then delete this one.");
  }
  EXPECT_TRUE(fs::exists(file));
  // Moves the selection to a file that does not exist. The command would otherwise refuse the
  // deletions below before it reached the engine.
  select_local_model((folder / "gone.gguf").string());
  // An id has to equal one from the listing and is not joined to the folder as a path, so neither
  // a step upwards nor the full path of an existing file finds a model.
  EXPECT_EQ(failure_of("ai_delete_model", {{"modelId", "../mine.gguf"}}), "Model not found: ../mine.gguf");
  EXPECT_EQ(failure_of("ai_delete_model", {{"modelId", file.string()}}), "Model not found: " + file.string());

  // An engine serving the file is stopped first; one serving another file keeps running.
  const auto serving = [&](const fs::path& model) {
    auto record = std::make_shared<engine::RunningEngine>();
    record->model_path = model;
    auto child = platform::launch_process("/bin/sleep", {"30"});
    EXPECT_TRUE(child);
    record->child = std::move(*child);
    // Taken only for the assignment and released on return. The delete command called afterwards
    // uses the engine state too and must not find the lock held.
    auto guard = engine::engine_state_lock();
    engine::engine_state().running = record;
    return record;
  };
  morvantix::testing::small_model().write(folder / "other.gguf");
  auto other = serving(folder / "other.gguf");
  EXPECT_EQ(answer_of("ai_delete_model", {{"modelId", "mine.gguf"}}), nullptr);
  EXPECT_FALSE(fs::exists(file));
  // The engine serves other.gguf, so deleting mine.gguf must not touch it.
  EXPECT_FALSE(other->stopping);
  // Takes the place of the first record in the engine state. The first one is now held by the
  // variable alone, with its process still running, and is stopped by hand at the end.
  auto served = serving(folder / "other.gguf");
  // Read now, because the record gives up its child when the engine is stopped and the number
  // would be out of reach.
  const pid_t pid = served->child->pid();
  EXPECT_EQ(answer_of("ai_delete_model", {{"modelId", "other.gguf"}}), nullptr);
  EXPECT_TRUE(served->stopping);
  EXPECT_FALSE(served->child);
  // An empty child only shows that the record let go of it; this checks that the process itself
  // has ended.
  EXPECT_FALSE(platform::process_running(pid));
  // The stopped engine is no longer the current one either, so a later request is told to select a
  // model instead of being sent to a dead server.
  EXPECT_EQ(engine::current_engine().error(), "llama-server not initialized. Select a model first.");
  // The engine's model named through a link to the file is the same model.
  morvantix::testing::small_model().write(folder / "third.gguf");
  const fs::path third_link = folder.parent_path() / "third-link.gguf";
  fs::create_symlink(folder / "third.gguf", third_link);
  // The record holds the link's path while the command deletes the real file, so the two match
  // only when both are resolved to the same file.
  auto linked = serving(third_link);
  EXPECT_EQ(answer_of("ai_delete_model", {{"modelId", "third.gguf"}}), nullptr);
  EXPECT_TRUE(linked->stopping);
  EXPECT_FALSE(linked->child);
  // No deletion concerned this record after it was replaced, so its process is ended here instead
  // of sleeping on after the test.
  engine::stop_server(*other);
}

}  // namespace
}  // namespace morvantix::app::testing
