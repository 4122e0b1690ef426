// Installing, repairing and removing the managed engine against a local release server and release
// API: archives built here, listed with their real lengths and digests (or pinned here), and the
// staged swap with injected rename failures.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>

#include <fmt/format.h>

#include "app/ai/engine/download.hpp"
#include "app/ai/engine/shared_libraries.hpp"
#include "app/tests/ai_engine/engine_fixture.hpp"

namespace morvantix::app::testing {
namespace {

using Kind = ArchiveEntry::Kind;
using morvantix::testing::sha256_hex;

const std::string& kRelease = kReleaseFolder;
const std::string kCpuArchive = "llama-b8233-bin-ubuntu-x64.zip";
const std::string kCudaArchive = "llama-b8233-bin-ubuntu-cuda-12.4-x64.zip";
const std::string kRuntimeArchive = "cudart-llama-bin-ubuntu-cuda-12.4-x64.zip";

std::string fake_engine_bytes() { return read_file(MORVANTIX_FAKE_ENGINE); }

// A release build as the project packs it: the server and its libraries in a folder, with files
// the engine does not need beside them.
std::vector<ArchiveEntry> build_entries() {
  return {{"build/bin/", "", Kind::Folder},
          {"build/bin/llama-server", fake_engine_bytes()},
          {"build/bin/libggml.so.1", std::string(3 << 20, 'g'), Kind::File, true},
          {"build/bin/ggml-metal.metal", "metal"},
          {"build/bin/LICENSE", "MIT"},
          {"build/bin/llama-cli", "cli"}};
}

std::vector<ArchiveEntry> runtime_entries() {
  return {{"cuda/libcudart.so.12", "cudart"},
          {"cuda/libcublas.so.12", "cublas"},
          {"libcublasLt.so.12", "cublasLt"},
          {"LIBCUDART.SO.12", "capitals are another file"},
          {"readme.txt", "x"}};
}

class EngineInstall : public ::testing::Test {
 protected:
  void SetUp() override { ai::download::set_stall_limit(std::chrono::seconds(1)); }
  void TearDown() override {
    engine::pin_archive_digests({});
    engine::forget_release_list();
    ai::download::set_stall_limit(std::chrono::seconds(60));
  }
  // Serves `bytes` as the archive `name` of the release, listed with their length and digest.
  void serve(const std::string& name, ScriptedReply reply) {
    assets.push_back(listed(name, reply.body));
    server.always("GET", kReleaseList, ScriptedReply::json(release_listing(assets)));
    server.reply("GET", kRelease + name, std::move(reply));
  }
  // Requests for the release's files themselves (the list of files left out).
  std::size_t downloads() const {
    const auto requests = server.requests();
    return std::count_if(requests.begin(), requests.end(),
                         [](const auto& r) { return r.target.starts_with(kRelease); });
  }
  std::string url(const std::string& name) const { return server.origin() + kRelease + name; }
  ChannelRun install(const std::string& variant, std::optional<std::string> address = std::nullopt) {
    Json args{{"variantId", variant}};
    args["url"] = address.value_or(url(variant == "linux-cuda" ? kCudaArchive : kCpuArchive));
    return run_with_channel("ai_download_llama_server", args);
  }
  // An engine already in place, which a failed installation must leave as it was.
  void put_earlier_engine() {
    install_fake_engine("linux-vulkan");
    write_bytes(engine_folder() / "earlier", "kept");
  }
  void expect_earlier_engine_kept() {
    EXPECT_EQ(read_file(engine_folder() / "earlier"), "kept");
    EXPECT_EQ(engine::read_variant(engine_folder()), "linux-vulkan");
    EXPECT_FALSE(fs::exists(engine::staging_paths(engine_folder()).staging)) << "the staging folder is cleared";
    EXPECT_FALSE(fs::exists(engine::staging_paths(engine_folder()).previous));
  }

  ProviderServer server;
  ScopedEnv origin{"MORVANTIX_ENGINE_DOWNLOAD_URL", server.origin()};
  ScopedEnv api{"MORVANTIX_ENGINE_RELEASES_API_URL", server.origin()};
  std::vector<ListedAsset> assets;
};

TEST_F(EngineInstall, AListedBuildIsDownloadedCheckedAndSwappedInWithItsProgress) {
  serve(kCpuArchive, ScriptedReply::file(morvantix::testing::zip_archive(build_entries())));
  put_earlier_engine();
  const auto run = install("linux-cpu");
  ASSERT_TRUE(run.answer) << run.answer.error();
  EXPECT_EQ(*run.answer, nullptr);
  const fs::path e = engine_folder();
  EXPECT_EQ(listing(e), (std::vector<std::string>{".variant", "ggml-metal.metal", "libggml.so.1", "llama-server"}))
      << "flat, only the engine's files, the earlier engine replaced";
  EXPECT_EQ(read_file(e / ".variant"), "linux-cpu");
  EXPECT_EQ(read_file(e / "llama-server"), fake_engine_bytes());
  struct stat info {};
  ASSERT_EQ(::stat((e / "llama-server").c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR) << "the server can be run";
  EXPECT_FALSE(fs::exists(engine::staging_paths(e).staging));
  EXPECT_FALSE(fs::exists(engine::staging_paths(e).previous));

  const auto stages = field_of(run.messages, "stage");
  ASSERT_GE(stages.size(), 4u);
  EXPECT_EQ(run.messages.front(),
            (OrderedJson{{"stage", "downloading"}, {"percent", 0}, {"message", "Starting download..."}}));
  EXPECT_EQ(run.messages.back(),
            (OrderedJson{{"stage", "done"}, {"percent", 100}, {"message", "llama-server installed successfully"}}));
  EXPECT_EQ(std::count(stages.begin(), stages.end(), "done"), 1);
  int last_percent = 0;
  for (std::size_t i = 1; i + 2 < run.messages.size(); ++i) {
    EXPECT_EQ(run.messages[i]["stage"], "downloading");
    const int percent = run.messages[i]["percent"];
    EXPECT_LE(percent, 99);
    EXPECT_GE(percent, last_percent);
    last_percent = percent;
    EXPECT_TRUE(run.messages[i]["message"].get<std::string>().starts_with("Downloading... ")) << run.messages[i].dump();
  }
  EXPECT_EQ(run.messages[run.messages.size() - 2]["message"], "Extracting llama-server...");
  // The download counts up to the size the build is offered with, in the same figures.
  const auto offered = answer_of("ai_llama_server_variants", Json::object());
  ASSERT_EQ(offered[0]["id"], "linux-cpu");
  const auto size_mb = offered[0]["size_mb"].get<std::uint64_t>();
  EXPECT_GT(size_mb, 3u);
  EXPECT_EQ(run.messages[run.messages.size() - 3]["message"],
            fmt::format("Downloading... {} / {} MB", size_mb, size_mb));

  const auto status = answer_of("ai_llama_server_status", Json::object());
  EXPECT_EQ(keys(status), (std::vector<std::string>{"available", "path", "variant", "managed", "runtime_incomplete",
                                                    "runtime_from_path", "cpu_fallback", "runtime_repair_mb"}));
  EXPECT_EQ(status["available"], true);
  EXPECT_EQ(status["managed"], true);
  EXPECT_EQ(status["path"], (e / "llama-server").string());
  EXPECT_EQ(status["variant"], "linux-cpu");
  EXPECT_EQ(status["runtime_repair_mb"], 373);
}

TEST_F(EngineInstall, OnlyAListedBuildIsFetchedAndAPinnedDigestWins) {
  put_earlier_engine();
  const auto text = [](const ChannelRun& run) { return run.answer ? std::string("success") : run.answer.error(); };
  const std::string zip = morvantix::testing::zip_archive(build_entries());
  serve(kCpuArchive, ScriptedReply::file(zip));
  EXPECT_TRUE(text(install("linux-cpu", server.origin() + "/elsewhere/" + kCpuArchive))
                  .starts_with(server.origin() + "/elsewhere/" + kCpuArchive +
                               " is not the listed download of the "
                               "linux-cpu build"));
  EXPECT_EQ(text(install("win-cpu")),
            "win-cpu is not an engine build this program offers. Choose one of the builds listed in the Local AI "
            "settings.");
  // The release lists no CUDA build: none is offered, and none is requested under a guessed name.
  EXPECT_EQ(text(install("linux-cuda")),
            "llama.cpp release b8233 lists no linux-cuda build, so it cannot be installed. Choose another build in the "
            "Local AI settings, or use Ollama. The installed engine was left unchanged.");
  EXPECT_EQ(downloads(), 0u) << "nothing is fetched for a refused build";
  expect_earlier_engine_kept();

  // A digest pinned in the program wins over the stated one, both ways.
  engine::pin_archive_digests({{kCpuArchive, std::string(64, 'b')}});
  const auto pinned_elsewhere = install("linux-cpu");
  EXPECT_EQ(text(pinned_elsewhere), "The downloaded " + kCpuArchive + " failed its integrity check: its SHA-256 is " +
                                        sha256_hex(zip) + ", not the " + std::string(64, 'b') +
                                        " stated for it, so it was discarded. Try again; if it keeps failing, the "
                                        "download is being altered in transit, e.g. by a proxy. The installed engine "
                                        "was left unchanged.");
  expect_earlier_engine_kept();
  assets = {{kCpuArchive, zip.size(), "sha256:" + std::string(64, 'e')}};
  server.always("GET", kReleaseList, ScriptedReply::json(release_listing(assets)));
  engine::pin_archive_digests({{kCpuArchive, sha256_hex(zip)}});
  // Without the address, the listed one is taken.
  auto listed_build = run_with_channel("ai_download_llama_server", {{"variantId", "linux-cpu"}});
  EXPECT_TRUE(listed_build.answer) << listed_build.answer.error();
}

TEST_F(EngineInstall, EveryFailureLeavesTheInstalledEngineAsItWas) {
  const std::string zip = morvantix::testing::zip_archive(build_entries());
  std::string damaged = morvantix::testing::zip_archive({{"llama-server", std::string(4096, 's'), Kind::File, true}});
  damaged[100] ^= 0x55;  // inside the stored data: its CRC-32 no longer matches
  ScriptedReply stalled = ScriptedReply::file(zip.substr(0, 1000));
  stalled.chunks = {zip.substr(0, 1000)};
  stalled.stall = true;
  ScriptedReply silent = ScriptedReply::file(zip);
  silent.delay = std::chrono::milliseconds(3000);
  ScriptedReply cut = ScriptedReply::file(zip.substr(0, zip.size() / 2));
  cut.announced_length = zip.size();
  const std::string unchanged = " The installed engine was left unchanged.";
  const struct {
    const char* what;
    ScriptedReply reply;
    std::optional<std::string> digest;                 // the stated digest in hex: that of the whole archive by default
    std::string message;                               // the whole message, or its beginning when it ends in "…"
    std::optional<std::uint64_t> size = std::nullopt;  // the stated length: that of the whole archive by default
  } cases[] = {
      {"404", ScriptedReply::text("no", 404), std::nullopt, "Download failed: HTTP 404 Not Found"},
      {"a digest other than the stated one", ScriptedReply::file(zip), std::string(64, 'a'),
       "The downloaded " + kCpuArchive + " failed its integrity check: its SHA-256 is " + sha256_hex(zip) +
           ", not the " + std::string(64, 'a') +
           " stated for it, so it was discarded. Try again; if it keeps failing, the download is being altered in "
           "transit, e.g. by a proxy." +
           unchanged},
      {"a length other than the stated one", ScriptedReply::file(zip), std::nullopt,
       "The downloaded " + kCpuArchive + " is " + std::to_string(zip.size()) + " bytes, not the " +
           std::to_string(zip.size() + 1) +
           " bytes the release lists, so it was discarded. Try again; if it keeps failing, check your network "
           "connection or MORVANTIX_ENGINE_DOWNLOAD_URL if it is set." +
           unchanged,
       zip.size() + 1},
      {"not a ZIP archive", ScriptedReply::file("this is not an archive"), std::nullopt, "Invalid zip file: …"},
      {"no server in it", ScriptedReply::file(morvantix::testing::zip_archive({{"bin/libggml.so", "so"}})),
       std::nullopt, "The downloaded engine did not contain llama-server. The installed engine was left unchanged."},
      {"a folder named like the server",
       ScriptedReply::file(
           morvantix::testing::zip_archive({{"llama-server/", "", Kind::Folder}, {"llama-server/x.so", "x"}})),
       std::nullopt, "The downloaded engine did not contain llama-server. The installed engine was left unchanged."},
      {"a link in place of the server",
       ScriptedReply::file(morvantix::testing::zip_archive({{"llama-server", "/bin/sh", Kind::Link}})), std::nullopt,
       "The downloaded engine did not contain llama-server. The installed engine was left unchanged."},
      {"a name climbing out", ScriptedReply::file(morvantix::testing::zip_archive({{"bin/../../evil.so", "x"}})),
       std::nullopt,
       "The engine archive holds an entry with an unsafe name (bin/../../evil.so); nothing of it was installed."},
      {"a damaged entry", ScriptedReply::file(damaged), std::nullopt, "Failed to extract llama-server: …"},
      {"a stall in the body", stalled, sha256_hex(zip), "Download stream error: …"},
      {"no reply head", silent, std::nullopt, "Download failed: …"},
      {"a body cut short", cut, sha256_hex(zip), "Download stream error: …"},
  };
  put_earlier_engine();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine::forget_release_list();  // each case's release states its own list
    ProviderServer release;
    ScopedEnv here("MORVANTIX_ENGINE_DOWNLOAD_URL", release.origin());
    ScopedEnv api_here("MORVANTIX_ENGINE_RELEASES_API_URL", release.origin());
    const std::string whole = c.reply.announced_length ? zip : c.reply.body;
    release.reply_json("GET", kReleaseList,
                       release_listing({{kCpuArchive, c.size.value_or(whole.size()),
                                         "sha256:" + c.digest.value_or(sha256_hex(whole))}}));
    release.reply("GET", kRelease + kCpuArchive, c.reply);
    const auto run = run_with_channel("ai_download_llama_server", {{"variantId", "linux-cpu"}});
    ASSERT_FALSE(run.answer);
    if (c.message.ends_with("…")) {
      EXPECT_TRUE(run.answer.error().starts_with(c.message.substr(0, c.message.size() - 3))) << run.answer.error();
    } else {
      EXPECT_EQ(run.answer.error(), c.message);
    }
    for (const auto& m : run.messages) EXPECT_NE(m["stage"], "done") << "no failure on the channel";
    expect_earlier_engine_kept();
  }
}

TEST_F(EngineInstall, AReleaseListThatCannotVouchForTheArchiveStopsBeforeTheDownload) {
  const std::string zip = morvantix::testing::zip_archive(build_entries());
  const std::string unchanged = " The installed engine was left unchanged.";
  const std::string unread = "Could not read the list of files of llama.cpp release b8233 (";
  const std::string unread_advice =
      "), so nothing was downloaded: every engine archive is checked against the length and SHA-256 digest that list "
      "states. Check your internet connection, proxy or firewall, and MORVANTIX_ENGINE_RELEASES_API_URL if it is set, "
      "then try again; or use Ollama." +
      unchanged;
  const struct {
    const char* what;
    std::optional<ScriptedReply> list;  // none: nothing listens at the API's address
    std::string message;                // the whole message, or its beginning and end around "…"
  } cases[] = {
      {"no API", std::nullopt, unread + "could not reach http://127.0.0.1:1" + kReleaseList + " (…" + unread_advice},
      {"the API refuses", ScriptedReply::text("rate limited", 403),
       unread + "http://{origin}" + kReleaseList + " answered HTTP 403 Forbidden" + unread_advice},
      {"not JSON", ScriptedReply::text("<html>", 200, "text/html"),
       unread + "http://{origin}" + kReleaseList + " did not answer JSON (…" + unread_advice},
      {"no assets", ScriptedReply::json({{"tag_name", "b8233"}}),
       unread + "the answer holds no list of assets" + unread_advice},
      {"the archive not listed", ScriptedReply::json(release_listing({listed("llama-b8233-bin-macos-arm64.zip", zip)})),
       "llama.cpp release b8233 does not list llama-b8233-bin-ubuntu-x64.tar.gz, so it was not downloaded. Choose "
       "another build in the Local AI settings, or use Ollama." +
           unchanged},
      {"no digest", ScriptedReply::json(release_listing({{kCpuArchive, zip.size(), std::nullopt}})),
       "llama.cpp release b8233 states no SHA-256 digest for " + kCpuArchive +
           " (it gives \"\"), so it cannot be checked and was not downloaded. Try again later, or use Ollama." +
           unchanged},
      {"a digest of another kind",
       ScriptedReply::json(release_listing({{kCpuArchive, zip.size(), "sha1:" + std::string(40, 'a')}})),
       "llama.cpp release b8233 states no SHA-256 digest for " + kCpuArchive +
           " (it gives \"sha1:" + std::string(40, 'a') +
           "\"), so it cannot be checked and was not downloaded. Try again later, or use Ollama." + unchanged},
      {"a digest too short",
       ScriptedReply::json(release_listing({{kCpuArchive, zip.size(), "sha256:" + std::string(63, 'a')}})),
       "llama.cpp release b8233 states no SHA-256 digest for …"},
      {"no length", ScriptedReply::json(release_listing({{kCpuArchive, 0, "sha256:" + sha256_hex(zip)}})),
       "llama.cpp release b8233 states no length for " + kCpuArchive +
           ", so it cannot be checked and was not downloaded. Try again later, or use Ollama." + unchanged},
  };
  put_earlier_engine();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine::forget_release_list();  // each case's release states its own list
    ProviderServer release;
    ScopedEnv here("MORVANTIX_ENGINE_DOWNLOAD_URL", release.origin());
    ScopedEnv api_here("MORVANTIX_ENGINE_RELEASES_API_URL", c.list ? release.origin() : "http://127.0.0.1:1");
    if (c.list) release.reply("GET", kReleaseList, *c.list);
    release.reply("GET", kRelease + kCpuArchive, ScriptedReply::file(zip));
    const auto run = run_with_channel("ai_download_llama_server", {{"variantId", "linux-cpu"}});
    ASSERT_FALSE(run.answer);
    std::string message = c.message;
    if (const auto at = message.find("{origin}"); at != std::string::npos)
      message.replace(at, 8, release.origin().substr(7));
    const auto cut = message.find("…");
    if (cut == std::string::npos) {
      EXPECT_EQ(run.answer.error(), message);
    } else {
      EXPECT_TRUE(run.answer.error().starts_with(message.substr(0, cut))) << run.answer.error();
      EXPECT_TRUE(run.answer.error().ends_with(message.substr(cut + 3))) << run.answer.error();
    }
    for (const auto& r : release.requests())
      EXPECT_FALSE(r.target.starts_with(kRelease)) << "the archive was requested";
    EXPECT_TRUE(run.messages.empty());
    expect_earlier_engine_kept();
  }
}

TEST_F(EngineInstall, RedirectsChunkedBodiesAndTarArchivesAreFollowed) {
  // A redirect to a body without a length: no block records, only the stage records.
  ScriptedReply chunked = ScriptedReply::file(morvantix::testing::zip_archive(build_entries()));
  const std::string bytes = chunked.body;
  for (std::size_t at = 0; at < bytes.size(); at += 65536) chunked.chunks.push_back(bytes.substr(at, 65536));
  chunked.chunk_gap = std::chrono::milliseconds(1);
  assets = {listed(kCpuArchive, bytes)};
  server.always("GET", kReleaseList, ScriptedReply::json(release_listing(assets)));
  server.reply("GET", kRelease + kCpuArchive, ScriptedReply::redirect("/objects/build.zip"));
  server.reply("GET", "/objects/build.zip", chunked);
  const auto run = install("linux-cpu");
  ASSERT_TRUE(run.answer) << run.answer.error();
  EXPECT_EQ(field_of(run.messages, "message"),
            (std::vector<std::string>{"Starting download...", "Extracting llama-server...",
                                      "llama-server installed successfully"}));

  // The gzip-compressed tar form, chosen by the address's ending in any letter case.
  TempFolder dest;
  const std::string tar = morvantix::testing::tar_gz_archive({{"llama/", "", Kind::Folder},
                                                              {"llama/llama-server", "server"},
                                                              {"llama/libggml.so.0", "ggml"},
                                                              {"llama/README", "r"}});
  server.reply("GET", "/build.TAR.GZ", ScriptedReply::file(tar));
  server.reply("GET", "/build.tgz", ScriptedReply::file(tar));
  const auto expected = [&](const std::string& name) {
    return engine::VerifiedFile{server.origin() + "/" + name, name, tar.size(), sha256_hex(tar)};
  };
  auto unpacked = engine::download_engine_archive(expected("build.TAR.GZ"), "linux-cpu", dest.path(), {});
  ASSERT_TRUE(unpacked) << unpacked.error();
  EXPECT_EQ(listing(dest.path()), (std::vector<std::string>{".variant", "libggml.so.0", "llama-server"}));
  TempFolder other;
  auto as_zip = engine::download_engine_archive(expected("build.tgz"), "linux-cpu", other.path(), {});
  ASSERT_FALSE(as_zip);
  EXPECT_TRUE(as_zip.error().starts_with("Invalid zip file: ")) << as_zip.error();
}

TEST_F(EngineInstall, TheCudaBuildBringsItsRuntimeFromTheSameRelease) {
  serve(kCudaArchive, ScriptedReply::file(morvantix::testing::zip_archive(build_entries())));
  serve(kRuntimeArchive, ScriptedReply::file(morvantix::testing::zip_archive(runtime_entries())));
  const auto run = install("linux-cuda");
  ASSERT_TRUE(run.answer) << run.answer.error();
  const fs::path e = engine_folder();
  for (auto name : engine::kCudaRuntimeLibraries) EXPECT_TRUE(fs::exists(e / name)) << name;
  EXPECT_FALSE(fs::exists(e / "LIBCUDART.SO.12"));
  EXPECT_FALSE(fs::exists(e / "llama-cuda-runtime.zip"));
  const auto messages = field_of(run.messages, "message");
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Downloading NVIDIA CUDA runtime..."), messages.end());
  EXPECT_NE(std::find(messages.begin(), messages.end(), "Installing NVIDIA CUDA runtime..."), messages.end());
  EXPECT_EQ(answer_of("ai_llama_server_status", Json::object())["runtime_incomplete"], false);

  // A runtime archive without one of the libraries: the CUDA build is not installed.
  put_earlier_engine();
  ProviderServer release;
  ScopedEnv here("MORVANTIX_ENGINE_DOWNLOAD_URL", release.origin());
  ScopedEnv api_here("MORVANTIX_ENGINE_RELEASES_API_URL", release.origin());
  const std::string build = morvantix::testing::zip_archive(build_entries());
  const std::string partial = morvantix::testing::zip_archive({{"libcudart.so.12", "x"}, {"libcublas.so.12", "x"}});
  release.reply_json("GET", kReleaseList,
                     release_listing({listed(kCudaArchive, build), listed(kRuntimeArchive, partial)}));
  release.reply("GET", kRelease + kCudaArchive, ScriptedReply::file(build));
  release.reply("GET", kRelease + kRuntimeArchive, ScriptedReply::file(partial));
  const auto incomplete = run_with_channel("ai_download_llama_server", {{"variantId", "linux-cuda"}});
  ASSERT_FALSE(incomplete.answer);
  EXPECT_EQ(incomplete.answer.error(),
            "NVIDIA CUDA runtime installation is incomplete; required runtime libraries are missing.");
  expect_earlier_engine_kept();
}

TEST_F(EngineInstall, ChangesExcludeEachOtherAndTheRemovalTakesTheSideFolders) {
  put_earlier_engine();
  serve(kCpuArchive, ScriptedReply::file("never fetched"));
  {
    auto busy = engine::BusyGuard::take();
    ASSERT_TRUE(busy);
    for (const char* command :
         {"ai_download_llama_server", "ai_repair_llama_server_runtime", "ai_remove_llama_server"}) {
      const auto run = run_with_channel(command, {{"variantId", "linux-cpu"}});
      ASSERT_FALSE(run.answer) << command;
      EXPECT_EQ(run.answer.error(),
                "The inference engine is being installed or removed. Try again when that finishes.");
      EXPECT_TRUE(run.messages.empty());
    }
  }
  EXPECT_TRUE(server.requests().empty());
  const fs::path e = engine_folder();
  const auto side = engine::staging_paths(e);
  write_bytes(side.staging / "left", "x");
  write_bytes(side.previous / "left", "x");
  write_bytes(platform::legacy_engine_dir() / "llama-server", "old");
  write_bytes(e.parent_path() / "models" / "kept.gguf", "model");
  EXPECT_EQ(answer_of("ai_remove_llama_server", Json::object()), nullptr);
  for (const fs::path& gone : {e, side.staging, side.previous, platform::legacy_engine_dir()}) {
    EXPECT_FALSE(fs::exists(gone)) << gone;
  }
  EXPECT_TRUE(fs::exists(e.parent_path() / "models" / "kept.gguf")) << "models stay";
  EXPECT_EQ(answer_of("ai_remove_llama_server", Json::object()), nullptr) << "nothing to remove is no error";
  EXPECT_FALSE(fs::exists(e));
}

// ---- the swap, with renames that fail where the test says ----

class EngineSwap : public ::testing::Test {
 protected:
  void SetUp() override {
    ops = engine::system_folder_ops();
    ops.sleep = [this](std::chrono::milliseconds span) { waits.push_back(span); };
    const auto real = ops.rename;
    ops.rename = [this, real](const fs::path& from, const fs::path& to) {
      for (const auto& [f, t] : refused) {
        if (from == f && to == t) return std::make_error_code(std::errc::device_or_resource_busy);
      }
      return real(from, to);
    };
    const auto real_remove = ops.remove_all;
    ops.remove_all = [this, real_remove](const fs::path& folder) {
      if (refuse_removal == folder) return std::make_error_code(std::errc::permission_denied);
      return real_remove(folder);
    };
    write_bytes(s / "new", "new");
  }
  void engine_at(const fs::path& folder, const std::string& marker) { write_bytes(folder / marker, marker); }
  std::string message(const std::expected<void, std::string>& outcome) { return outcome ? "" : outcome.error(); }

  TempFolder root;
  fs::path e = root.path() / "bin";
  fs::path s = root.path() / "bin.staging";
  fs::path p = root.path() / "bin.previous";
  engine::FolderOps ops;
  std::vector<std::pair<fs::path, fs::path>> refused;
  std::optional<fs::path> refuse_removal;
  std::vector<std::chrono::milliseconds> waits;
};

TEST_F(EngineSwap, TheStagedEngineReplacesTheInstalledOneOrNothingChanges) {
  // First installation: nothing parked.
  EXPECT_TRUE(engine::swap_in_staged_engine(s, e, ops));
  EXPECT_EQ(listing(e), std::vector<std::string>{"new"});
  EXPECT_FALSE(fs::exists(s));
  EXPECT_FALSE(fs::exists(p));
}

TEST_F(EngineSwap, AnInterruptedSwapIsFinishedFirst) {
  engine_at(p, "parked");  // E absent, P present: P comes back, is parked again, then removed
  EXPECT_TRUE(engine::swap_in_staged_engine(s, e, ops));
  EXPECT_EQ(listing(e), std::vector<std::string>{"new"});
  EXPECT_FALSE(fs::exists(p));
  write_bytes(s / "newer", "x");
  engine_at(p, "stale");  // both present: the old P goes first
  EXPECT_TRUE(engine::swap_in_staged_engine(s, e, ops));
  EXPECT_EQ(listing(e), std::vector<std::string>{"newer"});
  EXPECT_FALSE(fs::exists(p));
}

TEST_F(EngineSwap, EachFailedStepSaysWhatWasLeftWhere) {
  const std::string busy = std::make_error_code(std::errc::device_or_resource_busy).message() + " (os error 16)";
  // Parking the installed engine fails eight times over 12.7 s of waits.
  engine_at(e, "old");
  refused = {{e, p}};
  EXPECT_EQ(message(engine::swap_in_staged_engine(s, e, ops)),
            "Could not replace the installed engine; it may still be in use (" + busy +
                "). The installed engine was left unchanged.");
  EXPECT_EQ(listing(e), std::vector<std::string>{"old"});
  EXPECT_EQ(waits.size(), 7u);
  // Moving the staged engine fails; the parked one is put back.
  refused = {{s, e}};
  EXPECT_EQ(message(engine::swap_in_staged_engine(s, e, ops)),
            "Could not install the new engine (" + busy + "). The installed engine was left unchanged.");
  EXPECT_EQ(listing(e), std::vector<std::string>{"old"});
  EXPECT_FALSE(fs::exists(p));
  // Moving it fails and so does the restore: the previous engine stays parked, and says where.
  refused = {{s, e}, {p, e}};
  EXPECT_EQ(message(engine::swap_in_staged_engine(s, e, ops)), "Could not install the new engine (" + busy +
                                                                   "), and could not restore the previous one (" +
                                                                   busy + "); it is parked at " + p.string() + ".");
  EXPECT_FALSE(fs::exists(e));
  EXPECT_EQ(listing(p), std::vector<std::string>{"old"});
  // The next installation restores the parked engine first; here that fails too.
  refused = {{p, e}};
  EXPECT_EQ(message(engine::swap_in_staged_engine(s, e, ops)),
            "Failed to restore the engine parked at " + p.string() + ": " + busy);
  refused.clear();
  EXPECT_TRUE(engine::swap_in_staged_engine(s, e, ops));
  EXPECT_EQ(listing(e), std::vector<std::string>{"new"});
  // An old P that cannot be cleared beside an installed engine.
  write_bytes(s / "again", "x");
  engine_at(p, "stale");
  refuse_removal = p;
  const std::string denied = std::make_error_code(std::errc::permission_denied).message() + " (os error 13)";
  EXPECT_EQ(message(engine::swap_in_staged_engine(s, e, ops)),
            "Failed to clear " + p.string() + " from an earlier install: " + denied);
  EXPECT_EQ(listing(e), std::vector<std::string>{"new"});
  EXPECT_EQ(listing(p), std::vector<std::string>{"stale"});
}

// ---- the CUDA runtime repair ----

TEST_F(EngineInstall, TheRepairBringsOnlyTheMissingRuntimeAndPutsAsideOldCopies) {
  install_fake_engine("linux-cuda");
  const fs::path e = engine_folder();
  write_bytes(e / "libcudart.so.12", "old cudart");
  const auto repair = [] { return run_with_channel("ai_repair_llama_server_runtime", Json::object()); };
  serve(kCudaArchive, ScriptedReply::file("the build, not fetched by a repair"));
  serve(kRuntimeArchive, ScriptedReply::file(morvantix::testing::zip_archive(runtime_entries())));
  const auto run = repair();
  ASSERT_TRUE(run.answer) << run.answer.error();
  EXPECT_EQ(read_file(e / "libcudart.so.12"), "cudart");
  EXPECT_EQ(read_file(e / "libcublasLt.so.12"), "cublasLt");
  EXPECT_FALSE(fs::exists(engine::staging_paths(e).staging)) << "the displaced copy went with the staging folder";
  EXPECT_EQ(field_of(run.messages, "message").front(), "Starting download...");
  EXPECT_EQ(run.messages.back(),
            (OrderedJson{{"stage", "done"}, {"percent", 100}, {"message", "NVIDIA CUDA runtime repaired"}}));
  // Complete already: one "done" record, nothing fetched.
  const auto fetched = server.requests().size();
  const auto again = repair();
  ASSERT_TRUE(again.answer);
  EXPECT_EQ(again.messages.size(), 1u);
  EXPECT_EQ(server.requests().size(), fetched);
  // Not the CUDA build: nothing to repair.
  install_fake_engine("linux-vulkan");
  const auto refused = repair();
  ASSERT_FALSE(refused.answer);
  EXPECT_EQ(refused.answer.error(),
            "There is nothing to repair: the installed engine is not the NVIDIA CUDA engine this app installs, or it "
            "already has its NVIDIA runtime.");
}

TEST_F(EngineInstall, AFailedMoveOfTheRuntimeRollsBack) {
  TempFolder root;
  const fs::path e = root.path() / "bin";
  const fs::path s = root.path() / "bin.staging";
  write_bytes(e / "libcudart.so.12", "old");
  for (auto name : engine::kCudaRuntimeLibraries) write_bytes(s / name, "new");
  engine::FolderOps ops = engine::system_folder_ops();
  ops.sleep = [](std::chrono::milliseconds) {};
  const auto real = ops.rename;
  ops.rename = [&](const fs::path& from, const fs::path& to) {
    if (from.filename() == "libcublasLt.so.12") return std::make_error_code(std::errc::text_file_busy);
    return real(from, to);
  };
  const auto outcome = engine::install_cuda_runtime_files(s, e, true, ops);
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.error().starts_with("Could not install the NVIDIA runtime files (")) << outcome.error();
  EXPECT_TRUE(outcome.error().ends_with("). The engine was left as it was.")) << outcome.error();
  EXPECT_EQ(listing(e), std::vector<std::string>{"libcudart.so.12"});
  EXPECT_EQ(read_file(e / "libcudart.so.12"), "old");
  EXPECT_FALSE(fs::exists(s));
}

// ---- release archives: the libraries' links, what the server needs, the release API's limit ----

const std::string kCpuTar = "llama-b8233-bin-ubuntu-x64.tar.gz";

TEST_F(EngineInstall, ALinkOfTheArchiveBecomesASecondNameOfItsFileAndEveryOtherLinkIsRefused) {
  TempFolder work;
  int run = 0;
  const auto extract = [&](const std::vector<ArchiveEntry>& entries) -> std::pair<fs::path, std::string> {
    const fs::path archive = work.path() / "build.tar.gz";
    write_bytes(archive, morvantix::testing::tar_gz_archive(entries));
    const fs::path dest = work.path() / ("dest" + std::to_string(run++));
    fs::create_directories(dest);
    const auto outcome = engine::extract_tar_gz(archive, dest);
    return {dest, outcome ? std::string() : outcome.error()};
  };
  auto entries = release_build_entries();
  entries.push_back({"build/bin/README.md", "/etc/passwd", Kind::Link});  // not an engine file: never written
  const auto [dest, failure] = extract(entries);
  ASSERT_EQ(failure, "");
  EXPECT_EQ(listing(dest), (std::vector<std::string>{"libfakeggml.so", "libfakeggml.so.0", "libfakeggml.so.0.0.7",
                                                     "libggml-base.so.0", "libggml-base.so.0.0.7", "llama-server"}));
  for (const char* name : {"libfakeggml.so", "libfakeggml.so.0", "libggml-base.so.0"}) {
    EXPECT_EQ(fs::symlink_status(dest / name).type(), fs::file_type::regular) << name;
    EXPECT_EQ(read_file(dest / name), read_file(MORVANTIX_FAKE_ENGINE_LIBRARY)) << name;
  }
  EXPECT_TRUE(fs::equivalent(dest / "libfakeggml.so", dest / "libfakeggml.so.0.0.7")) << "a second name of the file";

  const auto refusal = [](const std::string& name, const std::string& target, const std::string& reason) {
    return "The engine archive holds a link that cannot be installed: " + name + " points to " + target + " (" +
           reason + "); nothing of it was installed. The installed engine was left unchanged.";
  };
  const std::string lib = "build/bin/libllama.so.0";
  const struct {
    const char* what;
    std::vector<ArchiveEntry> more;
    std::string message;
  } cases[] = {
      {"absolute",
       {{lib, "/usr/lib/libllama.so.0.0.7", Kind::Link}},
       refusal(lib, "/usr/lib/libllama.so.0.0.7", "its target is an absolute path")},
      {"climbing out",
       {{lib, "../../libllama.so.0.0.7", Kind::Link}},
       refusal(lib, "../../libllama.so.0.0.7", "its target climbs out of its folder")},
      {"to a folder",
       {{"build/bin/lib/", "", Kind::Folder}, {lib, "lib", Kind::Link}},
       refusal(lib, "lib", "build/bin/lib is a folder")},
      {"to a name the archive lacks",
       {{lib, "libllama.so.0.0.7", Kind::Link}},
       refusal(lib, "libllama.so.0.0.7", "no file of the archive is named build/bin/libllama.so.0.0.7")},
      {"a hard link to a name the archive lacks",
       {{lib, "build/bin/libllama.so.0.0.7", Kind::HardLink}},
       refusal(lib, "build/bin/libllama.so.0.0.7", "no file of the archive is named build/bin/libllama.so.0.0.7")},
      {"through a link that leaves",
       {{"build/bin/libllama.so", "libllama.so.0", Kind::Link}, {lib, "/etc/passwd", Kind::Link}},
       refusal("build/bin/libllama.so", "libllama.so.0", "its target is an absolute path")},
      {"a circle",
       {{"build/bin/liba.so", "libb.so", Kind::Link}, {"build/bin/libb.so", "liba.so", Kind::Link}},
       refusal("build/bin/liba.so", "libb.so", "its links go round in a circle")},
      {"to a file the engine does not use",
       {{lib, "LICENSE", Kind::Link}},
       refusal(lib, "LICENSE", "build/bin/LICENSE is not one of the engine's files")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto hostile = release_build_entries();
    hostile.insert(hostile.end(), c.more.begin(), c.more.end());
    EXPECT_EQ(extract(hostile).second, c.message);
  }

  // Through the installation: refused before the swap, the installed engine kept.
  put_earlier_engine();
  auto hostile = release_build_entries();
  hostile.push_back({lib, "/usr/lib/libllama.so.0.0.7", Kind::Link});
  serve(kCpuTar, ScriptedReply::file(morvantix::testing::tar_gz_archive(hostile)));
  const auto installed = install("linux-cpu", url(kCpuTar));
  ASSERT_FALSE(installed.answer);
  EXPECT_EQ(installed.answer.error(), cases[0].message);
  expect_earlier_engine_kept();
}

TEST_F(EngineInstall, TheServerMustFindEveryLibraryItNeedsBeforeAnythingIsReplaced) {
  put_earlier_engine();
  const auto install_from = [&](const std::vector<ArchiveEntry>& entries) {
    engine::forget_release_list();
    ProviderServer release;
    ScopedEnv here("MORVANTIX_ENGINE_DOWNLOAD_URL", release.origin());
    ScopedEnv api_here("MORVANTIX_ENGINE_RELEASES_API_URL", release.origin());
    const std::string tar = morvantix::testing::tar_gz_archive(entries);
    release.always("GET", kReleaseList, ScriptedReply::json(release_listing({listed(kCpuTar, tar)})));
    release.always("GET", kRelease + kCpuTar, ScriptedReply::file(tar));
    const auto run = run_with_channel("ai_download_llama_server", {{"variantId", "linux-cpu"}});
    if (run.answer) return std::string();
    for (const auto& m : run.messages) EXPECT_NE(m["stage"], "done") << "no failure on the channel";
    return run.answer.error();
  };
  // Plain files only: the server's libfakeggml.so.0 is a name only a link of the archive gives.
  EXPECT_EQ(install_from(plain_files_of(release_build_entries())),
            "The downloaded engine is incomplete: libfakeggml.so.0 (needed by llama-server) is found neither in its "
            "archive nor on this system, so llama-server could not start. Try again; if it keeps failing, choose "
            "another build in the Local AI settings. The installed engine was left unchanged.");
  expect_earlier_engine_kept();

  // System libraries the build needs beyond its folder are named with the Debian packages that bring them.
  const auto system = engine::system_library_lookup();
  engine::replace_system_library_lookup(
      [system](std::string_view name, unsigned char elf_class, std::uint16_t machine) -> std::optional<fs::path> {
        if (name == "libgomp.so.1" || name == "libcrypto.so.3") return std::nullopt;
        return system(name, elf_class, machine);
      });
  const std::string lacking = install_from(release_build_entries());
  engine::replace_system_library_lookup(std::nullopt);
  EXPECT_EQ(lacking,
            "The llama.cpp engine needs system libraries that this machine lacks: libcrypto.so.3 (Debian package "
            "libssl3, needed by libfakeggml.so), libgomp.so.1 (Debian package libgomp1, needed by libfakeggml.so). "
            "Install them (sudo apt install libssl3 libgomp1), then install the engine again. The installed engine "
            "was left unchanged.");
  expect_earlier_engine_kept();

  // A server for another processor.
  std::string foreign = read_file(MORVANTIX_FAKE_LINKED_ENGINE);
  const std::uint16_t machine = foreign[18] == 0x3e ? 0xb7 : 0x3e;  // x86-64 <-> AArch64
  foreign[18] = static_cast<char>(machine & 0xff);
  foreign[19] = static_cast<char>(machine >> 8);
  auto other = release_build_entries();
  for (auto& e : other) {
    if (e.name == "build/bin/llama-server") e.data = foreign;
  }
  EXPECT_EQ(install_from(other),
            "The downloaded engine cannot run here: llama-server is not a program for this machine's processor and "
            "system. Choose another build in the Local AI settings, or use Ollama. The installed engine was left "
            "unchanged.");
  expect_earlier_engine_kept();

  // The whole build, on this system: installed.
  EXPECT_EQ(install_from(release_build_entries()), "");
  EXPECT_EQ(engine::read_variant(engine_folder()), "linux-cpu");
}

TEST_F(EngineInstall, TheReleaseListIsKeptForAnHourAndAUsedUpLimitSaysWhenItResets) {
  ScopedEnv utc("TZ", "UTC");
  put_earlier_engine();
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::int64_t reset = now + 23 * 60 - 30;
  ScriptedReply limited = ScriptedReply::json({{"message", "API rate limit exceeded for 127.0.0.1."}}, 403);
  limited.headers = {
      {"x-ratelimit-limit", "60"}, {"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", std::to_string(reset)}};
  server.always("GET", kReleaseList, limited);
  const std::time_t at = reset;
  std::tm utc_time{};
  ::gmtime_r(&at, &utc_time);
  char clock[16];
  std::strftime(clock, sizeof clock, "%H:%M", &utc_time);
  const std::string limit =
      "GitHub's limit of 60 requests an hour without an account is used up for this network address, so the list of "
      "files of llama.cpp release b8233 could not be read and nothing was downloaded (" +
      server.origin() + kReleaseList + " answered HTTP ";
  const std::string remedy = ", or use Ollama. The installed engine was left unchanged.";
  auto run = install("linux-cpu");
  ASSERT_FALSE(run.answer);
  EXPECT_EQ(run.answer.error(), limit + "403 Forbidden). It resets at " + std::string(clock) +
                                    " UTC (in 23 minutes); try again then" + remedy);
  ScriptedReply too_many = ScriptedReply::json({{"message", "slow down"}}, 429);
  too_many.headers = {{"x-ratelimit-remaining", "0"}};
  server.always("GET", kReleaseList, too_many);
  run = install("linux-cpu");
  ASSERT_FALSE(run.answer);
  EXPECT_EQ(run.answer.error(), limit + "429 Too Many Requests). It resets within the hour; try again then" + remedy);
  expect_earlier_engine_kept();
  EXPECT_EQ(downloads(), 0u);

  // A list read once serves the settings and the installation for an hour.
  serve(kCpuArchive, ScriptedReply::file(morvantix::testing::zip_archive(build_entries())));
  const auto list_reads = [&] {
    const auto requests = server.requests();
    return std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.target == kReleaseList; });
  };
  const auto before = list_reads();
  EXPECT_EQ(answer_of("ai_llama_server_variants", Json::object()).size(), 2u);
  EXPECT_EQ(answer_of("ai_llama_server_variants", Json::object()).size(), 2u);
  const auto installed = install("linux-cpu");
  ASSERT_TRUE(installed.answer) << installed.answer.error();
  EXPECT_EQ(list_reads(), before + 1);
  engine::forget_release_list();
  EXPECT_EQ(answer_of("ai_llama_server_variants", Json::object()).size(), 2u);
  EXPECT_EQ(list_reads(), before + 2);
}

}  // namespace
}  // namespace morvantix::app::testing
