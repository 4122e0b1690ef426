/*
 * Tests the updater from signature check to installation, using real keys, a local HTTP server and
 * real archives. A signer produces minisign keys and signatures, and a small release server
 * publishes them in a manifest beside a package. The updater tests then check for an update,
 * download what was found and compare the exact refusal messages. The install tests skip the
 * network: they build a tar.gz in memory and install it over a program folder in a temporary
 * directory, then look at what is left on disk.
 */
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/platform/base64.hpp"
#include "app/platform/minisign.hpp"
#include "app/platform/updater.hpp"
#include "test_support/local_http_server.hpp"
#include "test_support/temp_dir.hpp"

namespace morvantix::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A minisign key pair made for the test, and signatures in the minisign file formats.
class Signer {
 public:
  // Generates a fresh random key on each construction, so two signers given the same id still hold
  // different keys. The id is only a label stored beside the key.
  explicit Signer(std::array<std::uint8_t, 8> key_id) : key_id_(key_id) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    // OpenSSL allocates the key here because `key_` starts as null; the destructor frees it.
    EVP_PKEY_keygen(ctx, &key_);
    EVP_PKEY_CTX_free(ctx);
  }
  ~Signer() { EVP_PKEY_free(key_); }

  // Builds the public key file and encodes it as a whole. The inner line holds 2 + 8 + 32 = 42
  // bytes (algorithm tag, key id, Ed25519 key), which is 56 base64 characters; the comment line
  // and this line together are then base64-encoded once more.
  std::string public_key_setting() const {
    Bytes raw(32);
    std::size_t length = raw.size();
    EVP_PKEY_get_raw_public_key(key_, raw.data(), &length);
    Bytes line = {'E', 'd'};
    line.insert(line.end(), key_id_.begin(), key_id_.end());
    line.insert(line.end(), raw.begin(), raw.end());
    return base64_encode("untrusted comment: minisign public key\n" + base64_encode(line) + "\n");
  }

  // Makes a four-line signature file, again base64-encoded as a whole. The first signature covers
  // the package, the second covers the first signature plus the trusted comment, so a changed
  // comment breaks only the second.
  std::string signature(const Bytes& data, bool prehashed, const std::string& comment = "timestamp:1") const {
    Bytes message = data;
    if (prehashed) {
      // The 64 bytes are the size of a BLAKE2b-512 digest, which replaces the package as the
      // signed message.
      message.resize(64);
      unsigned int n = 0;
      EVP_Digest(data.data(), data.size(), message.data(), &n, EVP_blake2b512(), nullptr);
    }
    const Bytes sig = sign(message);
    // The tag tells the verifier what was signed: "ED" for the digest, "Ed" for the package bytes
    // themselves. It must agree with `prehashed`.
    Bytes line = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
    line.insert(line.end(), key_id_.begin(), key_id_.end());
    line.insert(line.end(), sig.begin(), sig.end());
    // The comment goes in without its "trusted comment: " label, which is only part of the file's
    // text.
    Bytes global_message = sig;
    global_message.insert(global_message.end(), comment.begin(), comment.end());
    return base64_encode("untrusted comment: signature\n" + base64_encode(line) + "\ntrusted comment: " + comment +
                         "\n" + base64_encode(sign(global_message)) + "\n");
  }

 private:
  Bytes sign(const Bytes& message) const {
    Bytes sig(64);
    std::size_t length = sig.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // No digest is named because Ed25519 hashes internally. For the same reason OpenSSL offers it
    // only through the one-shot EVP_DigestSign, not through update calls.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(ctx, sig.data(), &length, message.data(), message.size());
    EVP_MD_CTX_free(ctx);
    return sig;
  }

  std::array<std::uint8_t, 8> key_id_;
  EVP_PKEY* key_ = nullptr;
};

TEST(Minisign, AcceptsOnlyAValidSignatureOfTheConfiguredKey) {
  const Signer signer({1, 2, 3, 4, 5, 6, 7, 8});
  const Bytes package = {'p', 'k', 'g', 0, 1, 2};
  const std::string key = signer.public_key_setting();
  // Both forms must verify: the signature over the package itself and the one over its digest.
  EXPECT_TRUE(verify_minisign(key, signer.signature(package, false), package));
  EXPECT_TRUE(verify_minisign(key, signer.signature(package, true), package));

  Bytes tampered = package;
  tampered[0] = 'P';
  EXPECT_EQ(verify_minisign(key, signer.signature(package, true), tampered).error(),
            "the package signature is not valid");

  // With equal ids the key id comparison cannot catch the wrong key, so this case reaches the
  // signature check. The next signer differs in id as well and must get the message about a
  // different key.
  const Signer other({1, 2, 3, 4, 5, 6, 7, 8});  // same key id, other key
  EXPECT_FALSE(verify_minisign(key, other.signature(package, true), package));
  const Signer other_id({9, 9, 9, 9, 9, 9, 9, 9});
  EXPECT_EQ(verify_minisign(key, other_id.signature(package, true), package).error(),
            "the package was signed with a different key than the configured one");

  // A trusted comment changed after signing.
  const auto sig_file_bytes = *base64_decode(signer.signature(package, true, "timestamp:1"));
  std::string sig_file(sig_file_bytes.begin(), sig_file_bytes.end());
  // Both texts are 11 characters long, and the signature lines stay as they were. The package
  // signature therefore still holds, and only the one over the trusted comment can fail.
  sig_file.replace(sig_file.find("timestamp:1"), 11, "timestamp:2");
  EXPECT_EQ(verify_minisign(key, base64_encode(sig_file), package).error(),
            "the trusted comment of the signature is not valid");

  // An empty key setting refuses even a correct signature, rather than switching the check off.
  EXPECT_EQ(verify_minisign("", signer.signature(package, true), package).error(),
            "no update public key is configured, so no package can be accepted");
  EXPECT_FALSE(verify_minisign(key, "not base64!", package));
}

TEST(Updater, WithoutASourceTheCheckFailsAsUnreachable) {
  EXPECT_EQ(check_for_update({}, "0.5.0").error(), "No update source is configured for this build.");
  std::string closed;
  {
    // The server lives only inside this block. Afterwards its address is well formed but nobody
    // answers there, which gives an unreachable source without depending on the network.
    testing::LocalHttpServer gone([](httplib::Server&) {});
    closed = gone.origin() + "/fcs/latest.json";
  }
  const auto unreachable = check_for_update({{closed}, ""}, "0.5.0");
  ASSERT_FALSE(unreachable);
  EXPECT_TRUE(unreachable.error().starts_with("Could not read the release manifest: ")) << unreachable.error();
  EXPECT_NE(unreachable.error().find(closed), std::string::npos) << unreachable.error();
}

// A release server of the test's own: the manifest at /fcs/latest.json and the package at /pkg.
struct ReleaseServer {
  // The handlers read these fields at each request, so a test changes what the server answers
  // simply by assigning to them between calls.
  std::string manifest;
  std::string package;
  int package_status = 200;
  // Declared last so that the fields the handlers use exist before the server starts and outlive
  // it on destruction.
  testing::LocalHttpServer local{[this](httplib::Server& server) {
    server.Get("/fcs/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(manifest, "application/json");
    });
    server.Get("/pkg", [this](const httplib::Request&, httplib::Response& res) {
      res.status = package_status;
      // Any status but 200 sends the body "gone", which the test of a failed download expects to
      // find in the error message.
      res.set_content(package_status == 200 ? package : "gone", "application/gzip");
    });
  }};
  std::string url(const std::string& path) const { return local.origin() + path; }
  UpdaterConfig config(const std::string& key) const { return {{url("/fcs/latest.json")}, key}; }
  // Pastes the values into the JSON without escaping, so they must hold no quotes or backslashes;
  // base64 signatures meet this. The manifest contains the server's own URL for the package.
  void publish(const std::string& version, const std::string& signature, const std::string& platform = "linux-x86_64") {
    manifest = R"({"version":")" + version + R"(","notes":"Fixes","pub_date":"2025-01-01T00:00:00Z","platforms":{")" +
               platform + R"(":{"url":")" + url("/pkg") + R"(","signature":")" + signature + R"("}}})";
  }
};

TEST(Updater, ReadsTheManifestAndRefusesAnUnsignedPackage) {
  const Signer signer({1, 1, 1, 1, 1, 1, 1, 1});
  ReleaseServer release;
  release.package = "package bytes";
  const Bytes package_bytes(release.package.begin(), release.package.end());
  // The manifest says v0.6.0 while the signed file name says 0.6.0. The leading v is dropped when
  // the manifest is read, and the version without it is what the later steps compare.
  release.publish("v0.6.0",
                  signer.signature(package_bytes, true, "timestamp:1\tfile:Morvantix FCS_0.6.0_amd64.tar.gz"));
  const UpdaterConfig config = release.config(signer.public_key_setting());
  auto found = check_for_update(config, "0.5.0");
  ASSERT_TRUE(found) << found.error();
  // The result has two levels: the outer one says whether the check worked, the inner one whether
  // something newer is on offer. Running 0.6.0 against a manifest for 0.6.0 therefore succeeds
  // with an empty inner value.
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->version, "0.6.0");
  EXPECT_EQ((*found)->body, "Fixes");
  EXPECT_EQ((*found)->url, release.url("/pkg"));
  EXPECT_FALSE(*check_for_update(config, "0.6.0")) << "nothing newer";

  std::size_t total = 0, received = 0;
  // The first callback receives the full size, the second the size of each piece as it arrives.
  // The pieces must add up to the 13 bytes of the package.
  auto bytes = download_update(
      config, **found, [&](std::size_t n) { total = n; }, [&](std::size_t n) { received += n; });
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, package_bytes);
  EXPECT_EQ(total, release.package.size());
  EXPECT_EQ(received, release.package.size());

  const auto ignore = [](std::size_t) {};
  // Only the served bytes change; `found` still carries the signature of the earlier package, so
  // the download must be refused.
  release.package = "tampered bytes";
  EXPECT_EQ(download_update(config, **found, ignore, ignore).error(),
            "The downloaded update was refused: the package signature is not valid");
  // Same server and same offer, but an empty key: the package is refused after the download, and
  // the message gives the missing key as the reason.
  const UpdaterConfig keyless = release.config("");
  EXPECT_EQ(download_update(keyless, **found, ignore, ignore).error(),
            "The downloaded update was refused: no update public key is configured, so no package can be accepted");

  release.package_status = 404;
  const auto missing = download_update(config, **found, ignore, ignore);
  EXPECT_EQ(missing.error(), "Could not download the update: " + release.url("/pkg") + " answered 404 Not Found: gone");

  // The manifest is valid but lists another platform only. The expected message names
  // linux-x86_64, so this test assumes a build for that platform.
  release.publish("0.7.0", "sig", "windows-x86_64");
  EXPECT_EQ(check_for_update(config, "0.5.0").error(), "The release manifest has no package for linux-x86_64.");
  release.manifest = "<html>not json</html>";
  EXPECT_EQ(check_for_update(config, "0.5.0").error(), "The update server at " + release.url("/fcs/latest.json") +
                                                           " did not answer with a valid release manifest.");
}

// The package is correctly signed in every case; only the signed comment and the offered version
// vary. This keeps an old, genuine package from being offered under a higher version number.
TEST(Updater, TheSignatureMustNameTheOfferedVersionAndItMustBeNewer) {
  const Signer signer({2, 2, 2, 2, 2, 2, 2, 2});
  ReleaseServer release;
  release.package = "old package";
  const Bytes package_bytes(release.package.begin(), release.package.end());
  const UpdaterConfig config = release.config(signer.public_key_setting());
  const auto ignore = [](std::size_t) {};
  struct Case {
    const char* what;
    std::string offered;  // the manifest's version
    std::string comment;  // the signed trusted comment
    bool accepted;
  };
  // The version must stand alone in a file: or version: field. 0.6.0 is not accepted as a part of
  // 0.6.01 or 10.6.0, nor as the start of 0.6.0-rc.1, and a note: field does not count.
  const std::vector<Case> cases = {
      {"the file name names it", "0.6.0", "timestamp:1\tfile:Morvantix FCS_0.6.0_amd64.tar.gz", true},
      {"a version field names it", "0.6.0", "timestamp:1\tversion:0.6.0", true},
      {"a pre-release named whole", "0.6.0-rc.1", "timestamp:1\tfile:Morvantix FCS-0.6.0-rc.1.tar.gz", true},
      {"an old package offered as a new one", "99.0.0", "timestamp:1\tfile:Morvantix FCS_0.0.1_amd64.tar.gz", false},
      {"no version at all", "0.6.0", "timestamp:1", false},
      {"a longer version", "0.6.0", "timestamp:1\tfile:Morvantix FCS_0.6.01.tar.gz", false},
      {"a version within a longer one", "0.6.0", "timestamp:1\tfile:Morvantix FCS_10.6.0.tar.gz", false},
      {"its pre-release", "0.6.0", "timestamp:1\tfile:Morvantix FCS-0.6.0-rc.1.tar.gz", false},
      {"another field's text", "0.6.0", "timestamp:1\tnote:0.6.0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    release.publish(c.offered, signer.signature(package_bytes, true, c.comment));
    auto found = check_for_update(config, "0.5.0");
    // The check itself succeeds in all cases, including those refused later: the signed comment is
    // judged only once the package is downloaded.
    ASSERT_TRUE(found && *found) << (found ? "nothing offered" : found.error());
    auto bytes = download_update(config, **found, ignore, ignore);
    EXPECT_EQ(bytes.has_value(), c.accepted) << (bytes ? "accepted" : bytes.error());
    // error() may be read only on a failure. If a package was wrongly accepted, the expectation
    // above has already reported it.
    if (!c.accepted && !bytes) {
      EXPECT_EQ(bytes.error(), "The downloaded update was refused: its signature does not name version " + c.offered +
                                   ", the version the release manifest offers.");
    }
  }
  // An update found for a newer version is refused once the running version has caught up.
  release.publish("0.6.0", signer.signature(package_bytes, true, "version:0.6.0"));
  auto found = check_for_update(config, "0.5.0");
  ASSERT_TRUE(found && *found);
  (*found)->current_version = "0.6.0";
  // The signature is valid and names 0.6.0, so only the comparison with the running version can
  // refuse this. It shows that the download repeats that comparison and does not rely on the
  // earlier check.
  EXPECT_EQ(download_update(config, **found, ignore, ignore).error(),
            "The downloaded update was refused: version 0.6.0 is not newer than the running version 0.6.0.");
}

TEST(Updater, OnlyPlainVersionTextsAreOffered) {
  struct Case {
    std::string text;
    bool plain;
  };
  // Three numeric parts are required, with an optional pre-release after "-" and build text after
  // "+", neither of which may be empty. Slashes, spaces and line breaks are refused. The last case
  // has the right shape but is 66 characters long, and is refused too.
  for (const auto& c : std::vector<Case>{{"0.6.0", true},
                                         {"10.20.30", true},
                                         {"1.0.0-rc.1", true},
                                         {"1.0.0-beta+exp.sha.5114f85", true},
                                         {"99.0.0/../../../PWNED_version", false},
                                         {"1.0.0/x", false},
                                         {"1.0", false},
                                         {"1.0.0.0", false},
                                         {"", false},
                                         {"1.0.0-", false},
                                         {"1.0.0+", false},
                                         {"1.0.0-rc 1", false},
                                         {"1..0", false},
                                         {"1.0.0\n", false},
                                         {"-1.0.0", false},
                                         {std::string(62, '1') + ".0.0", false}}) {
    EXPECT_EQ(is_plain_version(c.text), c.plain) << c.text;
  }
  const Signer signer({3, 3, 3, 3, 3, 3, 3, 3});
  ReleaseServer release;
  // The same rule applies to the manifest: the check fails as a whole rather than reporting that
  // nothing newer exists.
  release.publish("99.0.0/../../../PWNED_version", "sig");
  const auto refused = check_for_update(release.config(signer.public_key_setting()), "0.5.0");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The update server at " + release.url("/fcs/latest.json") +
                                 " offers a version that is not a plain version number (such as 1.4.2); the release "
                                 "manifest was refused.");
  testing::TempDir root;
  // Installing checks the version again on its own, because the version becomes part of the file
  // name under which a package may be saved. The refusal must come before the saved folder is
  // created.
  EXPECT_EQ(install_update(Bytes{}, "../../PWNED", root.path(), root.path() / "saved").error(),
            "The update could not be installed: its version is not a plain version number. Nothing was changed.");
  EXPECT_FALSE(std::filesystem::exists(root.path() / "saved"));
}

TEST(Updater, VersionOrder) {
  EXPECT_TRUE(is_newer_version("0.5.1", "0.5.0"));
  // Parts compare as numbers: 10 is above 9, although "0.10.0" sorts before "0.9.9" as text.
  EXPECT_TRUE(is_newer_version("0.10.0", "0.9.9"));
  // A release is newer than its own pre-release, and the next line checks that the reverse does
  // not hold.
  EXPECT_TRUE(is_newer_version("0.5.0", "0.5.0-beta.2"));
  EXPECT_FALSE(is_newer_version("0.5.0-beta.2", "0.5.0"));
  EXPECT_FALSE(is_newer_version("0.5.0", "0.5.0"));
  EXPECT_FALSE(is_newer_version("0.4.9", "0.5.0"));
  // Pre-releases compare by their identifiers: numbers as numbers, and below words.
  EXPECT_TRUE(is_newer_version("0.5.0-beta.10", "0.5.0-beta.9"));
  // The first differing identifier decides: rc is above beta, so the 1 and 2 behind them are not
  // weighed against each other.
  EXPECT_TRUE(is_newer_version("0.5.0-rc.1", "0.5.0-beta.2"));
  EXPECT_TRUE(is_newer_version("0.5.0-beta", "0.5.0-2"));
  // When all shared identifiers are equal, the version with more of them is the newer one.
  EXPECT_TRUE(is_newer_version("0.5.0-beta.1", "0.5.0-beta"));
  // Neither a leading v nor build text after "+" makes a version newer.
  EXPECT_FALSE(is_newer_version("v0.5.0+build.7", "0.5.0"));
}

// ---- installing ----

struct Entry {
  std::string path;
  std::string content;  // a file's bytes, or a link's target
  // File and Program are both regular files and differ only in mode, 0644 against 0755. A package
  // whose main program lacks the execute bit is one of the refused cases below.
  enum Kind { File, Program, Folder, Link } kind = File;
};

// A tar.gz of the entries, as a release package is made.
Bytes tar_gz(const std::vector<Entry>& entries) {
  // The archive is written straight into this buffer of 1 MiB, so a package must fit into it, and
  // the vector must not be resized before the archive is closed.
  Bytes out(1 << 20);
  std::size_t used = 0;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const auto& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    switch (e.kind) {
      case Entry::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        archive_entry_set_perm(entry, 0755);
        break;
      case Entry::Link:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.content.c_str());
        archive_entry_set_perm(entry, 0777);
        break;
      default:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, e.kind == Entry::Program ? 0755 : 0644);
        // The size is stored in the tar header, so it has to be set before the header is written.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
    }
    archive_write_header(a, entry);
    // Folders and links have no data of their own; a link's target already stands in its header.
    if (e.kind == Entry::File || e.kind == Entry::Program) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing flushes the gzip stream and writes the end of the archive. Only then does `used` hold
  // the final length, so the buffer is cut to size afterwards.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

// A missing file reads as an empty string, so a comparison with the expected content fails
// normally instead of throwing.
std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The program's folder as installed: the program and one library.
std::filesystem::path installed_program(const std::filesystem::path& root) {
  const auto folder = root / "Morvantix FCS";
  std::filesystem::create_directories(folder / "lib");
  // Each temporary stream closes at the end of its statement, so the files are complete on disk
  // before the function returns.
  std::ofstream(folder / "morvantix-fcs") << "old program";
  std::ofstream(folder / "lib" / "old.so") << "old library";
  return folder;
}

TEST(UpdateInstall, SwapsTheProgramFolderForThePackage) {
  testing::TempDir root;
  const auto folder = installed_program(root.path());
  // Covers the shapes an accepted package may have: a folder entry, a relative link that stays
  // inside, and a path starting with "./".
  const Bytes package = tar_gz({{"lib", "", Entry::Folder},
                                {"lib/libnew.so.1", "new library"},
                                {"lib/libnew.so", "libnew.so.1", Entry::Link},
                                {"./morvantix-fcs", "new program", Entry::Program}});
  ASSERT_TRUE(install_update(package, "0.6.0", folder, root.path() / "saved"));
  EXPECT_EQ(read(folder / "morvantix-fcs"), "new program");
  // Reading through the link proves that both the link and its target were unpacked.
  EXPECT_EQ(read(folder / "lib" / "libnew.so"), "new library");
  EXPECT_FALSE(std::filesystem::exists(folder / "lib" / "old.so")) << "the old folder is replaced, not merged";
  struct stat program {};
  ASSERT_EQ(stat((folder / "morvantix-fcs").c_str(), &program), 0);
  // The program must still be executable by its owner, so the mode stored in the archive has to
  // survive unpacking.
  EXPECT_NE(program.st_mode & S_IXUSR, 0u);
  // Nothing is left beside the folder: the old one and the staging folder are gone.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(root.path())) ++entries;
  // The one entry is the program folder. After a successful install the "saved" folder does not
  // exist either.
  EXPECT_EQ(entries, 1u);
}

TEST(UpdateInstall, RefusesUnsafeOrIncompletePackagesAndChangesNothing) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::string message;
  };
  // The cases with a bad path or link also hold a proper program, so the bad entry alone can be
  // the reason for the refusal. The last two cover a program that is absent and one that is
  // present without the execute bit.
  const std::vector<Case> cases = {
      {"a path out of the folder",
       {{"morvantix-fcs", "p", Entry::Program}, {"../escaped", "x"}},
       "the package names a path outside its folder: ../escaped"},
      {"an absolute path",
       {{"morvantix-fcs", "p", Entry::Program}, {"/tmp/absolute", "x"}},
       "the package names a path outside its folder: /tmp/absolute"},
      {"a link out of the folder",
       {{"morvantix-fcs", "p", Entry::Program}, {"passwd", "/etc/passwd", Entry::Link}},
       "the package holds a link that leads outside its folder: passwd"},
      {"a link up and out",
       {{"morvantix-fcs", "p", Entry::Program}, {"up", "../../x", Entry::Link}},
       "the package holds a link that leads outside its folder: up"},
      {"no program", {{"README", "x"}}, "the package does not hold the program morvantix-fcs"},
      {"a program that cannot run",
       {{"morvantix-fcs", "p", Entry::File}},
       "the package does not hold the program morvantix-fcs"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh root, so nothing left by one can affect the count of entries in the
    // next.
    testing::TempDir root;
    const auto folder = installed_program(root.path());
    const auto done = install_update(tar_gz(c.entries), "0.6.0", folder, root.path() / "saved");
    ASSERT_FALSE(done) << c.what;
    EXPECT_EQ(done.error(), "The update could not be installed: " + c.message + ". Nothing was changed.") << c.what;
    EXPECT_EQ(read(folder / "morvantix-fcs"), "old program") << c.what;
    // The parent of the program folder is where "../escaped" would land if it were resolved
    // against a folder beside the program.
    EXPECT_FALSE(std::filesystem::exists(root.path() / "escaped")) << c.what;
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(root.path())) ++entries;
    // The count also shows that a refused package is not kept: a "saved" folder would make it 2.
    EXPECT_EQ(entries, 1u) << c.what << ": the staging folder is removed";
  }
  testing::TempDir root;
  const auto folder = installed_program(root.path());
  const std::string garbage = "not an archive";
  const auto done = install_update(Bytes(garbage.begin(), garbage.end()), "0.6.0", folder, root.path() / "saved");
  ASSERT_FALSE(done);
  // Only the opening words are compared here, so the rest of the message is free to vary.
  EXPECT_TRUE(done.error().starts_with("The update could not be installed: the package is")) << done.error();
}

TEST(UpdateInstall, AFolderThatCannotBeReplacedKeepsThePackageAndSaysWhere) {
  testing::TempDir root;
  const Bytes package = tar_gz({{"morvantix-fcs", "new program", Entry::Program}});
  // Nothing can be made beside a folder of /proc, not even by root.
  const auto done = install_update(package, "0.6.0", "/proc/1", root.path() / "saved");
  ASSERT_FALSE(done);
  // The file name is made from the version given to install_update, here 0.6.0.
  const auto saved = root.path() / "saved" / "Morvantix FCS-0.6.0.tar.gz";
  // The message is checked from both ends because the reason in parentheses is not fixed by this
  // test.
  EXPECT_TRUE(done.error().starts_with("The update could not be installed: /proc/1 cannot be replaced ("))
      << done.error();
  EXPECT_TRUE(
      done.error().ends_with("). The verified package was saved as " + saved.string() + "; install it from there."))
      << done.error();
  const std::string kept = read(saved);
  // The saved copy must be the package byte for byte, since the message tells the user to install
  // from it.
  EXPECT_EQ(Bytes(kept.begin(), kept.end()), package);

  // A program folder that does not exist is a different failure. The whole message is compared, so
  // it must not mention a saved package.
  EXPECT_EQ(install_update(package, "0.6.0", root.path() / "missing", root.path() / "saved").error(),
            "The update could not be installed: the program folder " + (root.path() / "missing").string() +
                " was not found.");
}

}  // namespace
}  // namespace morvantix::platform
