// Where a catalogue model is fetched from and what its file must be, as the model hub states it
// for the model's repository: the commit of its main branch, the file's length and the SHA-256 of
// its content (the large-file object id). A digest pinned in the catalogue decides: the stated one
// is a cross-check, and one that differs, like a length other than the catalogue's, means the hub
// does not offer the file offered here. A hub that refuses without an account is told as that.
// And the test a model file in the models folder must pass before it is listed or run.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "app/ai/engine/download.hpp"
#include "app/ai/engine/model_manager.hpp"
#include "app/platform/file_digest.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::model_manager {

namespace {

constexpr std::string_view kResolve = "/resolve/";

struct HubLocation {
  std::string origin;
  std::string repository;  // "owner/name"
  std::string revision;
  std::string file;
};

// "{origin}/{owner}/{name}/resolve/{revision}/{file}", as the catalogue writes its addresses.
std::optional<HubLocation> location_of(std::string_view url) {
  const auto resolve = url.rfind(kResolve);
  if (resolve == std::string_view::npos) return std::nullopt;
  const std::string_view before = url.substr(0, resolve);
  const std::string_view after = url.substr(resolve + kResolve.size());
  const auto name_slash = before.rfind('/');
  if (name_slash == std::string_view::npos || name_slash == 0) return std::nullopt;
  const auto owner_slash = before.rfind('/', name_slash - 1);
  const auto file_slash = after.find('/');
  if (owner_slash == std::string_view::npos || file_slash == std::string_view::npos) return std::nullopt;
  HubLocation location{std::string(before.substr(0, owner_slash)), std::string(before.substr(owner_slash + 1)),
                       std::string(after.substr(0, file_slash)), std::string(after.substr(file_slash + 1))};
  if (location.repository.find('/') == 0 || location.revision.empty() || location.file.empty() ||
      location.file.find('/') != std::string::npos) {
    return std::nullopt;
  }
  return location;
}

bool is_commit(std::string_view text) {
  return text.size() == 40 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string unverified_text(const CatalogueModel& entry, std::string_view reason) {
  return fmt::format(
      "Could not verify {} before downloading it: {}. Nothing was downloaded. Try again; if it keeps failing, check "
      "your internet connection, proxy or firewall, and MORVANTIX_MODEL_DOWNLOAD_URL if it is set; or use Ollama.",
      entry.name, reason);
}

// Why the hub's metadata could not be read: a refusal without an account as that, else the
// reason for the unverified text.
struct HubFailure {
  bool account = false;
  std::string text;
};
HubFailure hub_failure(const download::MetadataFailure& failure) {
  return {failure.status == 401 || failure.status == 403, failure.text};
}

// The commit the files are taken at: the catalogue's pinned one, else the main branch's now.
std::expected<std::string, HubFailure> commit_of(const HubLocation& at) {
  if (is_commit(at.revision)) return at.revision;
  const std::string url = fmt::format("{}/api/models/{}/revision/{}", at.origin, at.repository, at.revision);
  auto info = download::fetch_metadata(url);
  if (!info) return std::unexpected(hub_failure(info.error()));
  if (!info->is_object() || !info->contains("sha") || !(*info)["sha"].is_string() ||
      !is_commit((*info)["sha"].get<std::string>())) {
    return std::unexpected(HubFailure{false, fmt::format("{} states no commit (\"sha\") for the repository", url)});
  }
  return (*info)["sha"].get<std::string>();
}

struct ListedFile {
  std::uint64_t size = 0;
  std::optional<std::string> sha256;
};

std::expected<ListedFile, HubFailure> listed_file(const HubLocation& at, const std::string& commit) {
  const std::string url = fmt::format("{}/api/models/{}/tree/{}", at.origin, at.repository, commit);
  auto tree = download::fetch_metadata(url);
  if (!tree) return std::unexpected(hub_failure(tree.error()));
  if (!tree->is_array())
    return std::unexpected(HubFailure{false, fmt::format("{} did not answer a list of files", url)});
  for (const auto& item : *tree) {
    if (!item.is_object() || !item.contains("path") || item["path"] != at.file) continue;
    ListedFile file;
    const json::Json* lfs = item.contains("lfs") && item["lfs"].is_object() ? &item["lfs"] : nullptr;
    const json::Json* size = lfs && lfs->contains("size") ? &(*lfs)["size"]
                             : item.contains("size")      ? &item["size"]
                                                          : nullptr;
    if (size && size->is_number_unsigned()) file.size = size->get<std::uint64_t>();
    if (lfs && lfs->contains("oid") && (*lfs)["oid"].is_string()) {
      file.sha256 = download::sha256_digits((*lfs)["oid"].get<std::string>());
    }
    return file;
  }
  return std::unexpected(HubFailure{
      false, fmt::format("the repository {} holds no file {} at commit {}", at.repository, at.file, commit)});
}

}  // namespace

std::string account_required_text(const CatalogueModel& entry, std::string_view answer) {
  const auto at = location_of(entry.download_url);
  return fmt::format(
      "The model hub lets only signed-in accounts download {} ({}): its repository {} asks for an account, for "
      "example to accept its licence first. Nothing was downloaded. Choose another model, or use Ollama.",
      entry.name, answer, at ? at->repository : entry.download_url);
}

std::expected<HubFile, std::string> resolve_hub_file(const CatalogueModel& entry) {
  const auto at = location_of(entry.download_url);
  if (!at)
    return std::unexpected(
        unverified_text(entry, fmt::format("its address {} names no repository and file", entry.download_url)));
  const auto refused = [&](const HubFailure& failure) {
    return failure.account ? account_required_text(entry, failure.text) : unverified_text(entry, failure.text);
  };
  auto commit = commit_of(*at);
  if (!commit) return std::unexpected(refused(commit.error()));
  auto listed = listed_file(*at, *commit);
  if (!listed) return std::unexpected(refused(listed.error()));
  if (listed->size != entry.size_bytes) {
    return std::unexpected(fmt::format(
        "The model hub lists {} at {} bytes, not the {} bytes of the file this version of the program offers, so it "
        "was not downloaded. Choose another model, or use Ollama.",
        at->file, listed->size, entry.size_bytes));
  }
  HubFile file;
  file.url = fmt::format("{}/{}/resolve/{}/{}", at->origin, at->repository, *commit, at->file);
  if (platform::is_sha256_hex(entry.sha256)) {
    // The pinned digest decides; a hub that states another one for the same commit is serving
    // another file, and the download would only be discarded at its end.
    if (listed->sha256 && *listed->sha256 != entry.sha256) {
      return std::unexpected(fmt::format(
          "The model hub states the SHA-256 {} for {} at commit {}, not the {} this version of the program pins for "
          "it, so it was not downloaded: the hub, or something between it and this machine, offers another file "
          "under that name. Check MORVANTIX_MODEL_DOWNLOAD_URL if it is set; otherwise choose another model, or use "
          "Ollama.",
          *listed->sha256, at->file, *commit, entry.sha256));
    }
    file.sha256 = entry.sha256;
  } else if (listed->sha256) {
    file.sha256 = *listed->sha256;
  } else {
    return std::unexpected(
        unverified_text(entry, fmt::format("the hub states no SHA-256 digest for {} at commit {}", at->file, *commit)));
  }
  return file;
}

// ---- what counts as a model file ----

bool has_gguf_header(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  std::array<char, 4> magic{};
  const bool read = ::read(fd, magic.data(), magic.size()) == static_cast<ssize_t>(magic.size());
  ::close(fd);
  return read && std::string_view(magic.data(), magic.size()) == "GGUF";
}

std::expected<void, std::string> check_model_file(const fs::path& path, const std::vector<CatalogueModel>& catalogue) {
  const std::string shown = unicode::decode_utf8_lossy(path.string());
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  if (ec || status.type() != fs::file_type::regular) {
    return std::unexpected(
        fmt::format("The model file {} is not there (or is not a plain file). Download the model "
                    "again from the Local AI settings, or choose another one.",
                    shown));
  }
  const std::uint64_t size = fs::file_size(path, ec);
  const std::string name = path.filename().string();
  const auto entry = std::find_if(catalogue.begin(), catalogue.end(), [&](const CatalogueModel& model) {
    return std::string_view(model.download_url).ends_with("/" + name);
  });
  if (!ec && entry != catalogue.end() && size != entry->size_bytes) {
    return std::unexpected(fmt::format(
        "The model file {} is {} bytes, not the {} bytes of {}: it is incomplete or another file. Delete it and "
        "download {} again from the Local AI settings.",
        shown, size, entry->size_bytes, entry->name, entry->name));
  }
  if (ec || !has_gguf_header(path)) {
    return std::unexpected(
        fmt::format("The model file {} is not a GGUF model file. Delete it and download a model "
                    "from the Local AI settings, or choose another one.",
                    shown));
  }
  return {};
}

}  // namespace morvantix::ai::model_manager
