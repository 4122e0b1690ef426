/*
 * Checks the embedded page files, the content security policy built for them and the scripts
 * injected into the window. The asset tests generate the app context and read its table,
 * recomputing each script's hash from the served bytes to compare it with the stored list.
 * Hand-made packs then show that false sizes are refused.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "app/platform/app_context.hpp"
#include "app/platform/base64.hpp"
#include "app/platform/window_scripts.hpp"

namespace morvantix::platform {
namespace {

// Gives the form a policy's script-src expects: the base64 of the SHA-256 digest, with the single
// quotes as part of the source. The 32-byte buffer is exactly the size of that digest.
std::string hash_source(const std::string& bytes) {
  unsigned char digest[32];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  return "'sha256-" + base64_encode(std::span<const std::uint8_t>(digest, length)) + "'";
}

TEST(Assets, TheEmbeddedPageIsServedWithFallbacks) {
  const AppContext context = generate_context();
  const AssetTable& assets = context.assets;
  // Paths without a file of their own get the index page, so routes such as `/settings` can be
  // opened directly. A query string is ignored in the lookup.
  for (const char* path : {"/", "/settings", "/index.html", "/index.html?x=1", "/no/such/thing"}) {
    const AssetFile* file = assets.resolve(path);
    ASSERT_NE(file, nullptr) << path;
    EXPECT_EQ(file->path, "/index.html") << path;
  }
  EXPECT_EQ(assets.resolve("/robots.txt")->path, "/robots.txt");
  const auto index = assets.read(*assets.find("/index.html"));
  ASSERT_TRUE(index) << index.error();
  EXPECT_NE(index->find("<div id=\"app\""), std::string::npos);
}

TEST(Assets, EveryScriptIsAdmittedByItsHashAndOnlyThePolicyItsPageNames) {
  const AppContext context = generate_context();
  const AssetTable& assets = context.assets;
  std::size_t scripts = 0;
  for (const auto& file : assets.files()) {
    if (!file.path.ends_with(".js")) continue;
    ++scripts;
    const auto bytes = assets.read(file);
    ASSERT_TRUE(bytes);
    const auto& hashes = assets.script_hashes();
    // Hashes the bytes as served, so a script changed after its hash was stored would fail here,
    // just as the browser would block it.
    EXPECT_NE(std::find(hashes.begin(), hashes.end(), hash_source(*bytes)), hashes.end()) << file.path;
  }
  // Without this, a table holding no scripts would pass the loop unnoticed.
  EXPECT_GT(scripts, 0u);
  // Equal counts show that the list holds no additional hash that would admit some other script.
  EXPECT_EQ(assets.script_hashes().size(), scripts);
  const std::string policy = content_security_policy(context.content_security_policy, assets, "/index.html");
  EXPECT_TRUE(
      policy.starts_with("default-src 'self'; connect-src 'self' ipc:; img-src 'self' data: asset:; "
                         "style-src 'self' 'unsafe-inline'; script-src 'self' 'sha256-"))
      << policy;
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
}

TEST(Assets, MediaTypes) {
  EXPECT_EQ(media_type("/a.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(media_type("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(media_type("/x.css"), "text/css; charset=utf-8");
  EXPECT_EQ(media_type("/_app/version.json"), "application/json");
  EXPECT_EQ(media_type("/icon.png"), "image/png");
  EXPECT_EQ(media_type("/NOTICES.md"), "text/plain; charset=utf-8");
}

// A pack starts with the length of its JSON index in four bytes, lowest first, followed by the
// index and the file data. The first pack promises 99 bytes for `/a` but ends after the index; the
// second claims an index of 65535 bytes and has one. The sample index must stay under 256 bytes,
// since only the lowest length byte is filled.
TEST(Assets, APackThatLiesIsRefused) {
  const std::string index =
      R"({"files":[{"path":"/a","offset":0,"length":99,"size":1}],"scriptHashes":[],"pageHashes":{}})";
  std::vector<std::uint8_t> pack = {static_cast<std::uint8_t>(index.size()), 0, 0, 0};
  pack.insert(pack.end(), index.begin(), index.end());
  EXPECT_FALSE(AssetTable::from_pack(pack));
  EXPECT_FALSE(AssetTable::from_pack(std::vector<std::uint8_t>{255, 255, 0, 0, '{'}));
}

// The globals must run before the bridge code that follows them. The delivery script tests for the
// bridge first, so it does nothing on a page where the bridge is not set up.
TEST(WindowScripts, TheGlobalsComeFirst) {
  const std::string script = window_init_script("window.A = 1;\nwindow.B = 2;");
  EXPECT_TRUE(script.starts_with("window.A = 1;\nwindow.B = 2;\n"));
  EXPECT_NE(script.find("window.__MORVANTIX_IPC__ = ipc"), std::string::npos);
  EXPECT_EQ(deliver_script(R"({"kind":"event"})"),
            R"(window.__MORVANTIX_IPC__ && window.__MORVANTIX_IPC__.deliver({"kind":"event"});)");
}

}  // namespace
}  // namespace morvantix::platform
