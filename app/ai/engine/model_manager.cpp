/*
 * Offers a catalogue of GGUF models, downloads them into the models folder, lists and deletes what
 * is there, and picks a model for a given amount of GPU memory. A download runs from
 * download_model, which checks the id, the folder and any file already in place, through the hub
 * lookup to transfer_model, which writes a partial file, checks its length and SHA-256 and renames
 * it to its final name. Progress and outcome go out as JSON events on the caller's sink, while the
 * return value carries the path or the error text. Two process-wide objects are shared between
 * threads, each behind its own mutex: the replaceable catalogue and the registry of running
 * downloads. Deleting also takes the engine's state lock, so that a server running the model is
 * stopped before its file goes.
 */
#include "app/ai/engine/model_manager.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "app/ai/engine/download.hpp"
#include "app/ai/engine/gguf.hpp"
#include "app/ai/engine/llama_server.hpp"
#include "app/ai/settings/settings.hpp"
#include "app/platform/app_paths.hpp"
#include "app/platform/file_digest.hpp"
#include "app/platform/http_client.hpp"
#include "app/platform/runtime.hpp"
#include "core/common/error.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::model_manager {

namespace {

// Doubles as the fallback origin for downloads and as the fixed host of the README links in the
// catalogue, which do not follow a configured origin.
constexpr std::string_view kDefaultHub = "https://huggingface.co";
// Appended after the full file name, so "a.gguf" is written as "a.gguf.downloading". Its extension
// is then no longer "gguf", and list_downloaded_models skips it.
constexpr std::string_view kPartialSuffix = ".downloading";
constexpr std::uint64_t kProgressStep = 1'000'000;

// The catalogue's files, each in its repository on the hub at the commit it was published at,
// with the SHA-256 of its content there: the pinned digest decides what a download must be.
struct CatalogueFile {
  std::string_view repository;
  // May be empty, in which case the URLs point at the "main" branch.
  std::string_view revision;
  std::string_view file;
  std::string_view sha256;
};

std::string system_text(int code) { return os_error_text({code, std::system_category()}); }

// An engaged replacement stands in for the built-in catalogue, even when its vector is empty;
// nullopt means the built-in one is used.
struct CatalogueSlot {
  std::mutex mutex;
  std::optional<std::vector<CatalogueModel>> replacement;
};
// The slot is allocated once and never destroyed, so a thread still running while the process
// exits can lock its mutex.
CatalogueSlot& catalogue_slot() {
  static CatalogueSlot* slot = new CatalogueSlot();
  return *slot;
}

std::string file_url(std::string_view origin, const CatalogueFile& file) {
  return fmt::format("{}/{}/resolve/{}/{}", origin, file.repository, file.revision.empty() ? "main" : file.revision,
                     file.file);
}

std::vector<CatalogueModel> builtin_catalogue() {
  // A bad origin setting does not empty the catalogue: the entries fall back to the default hub,
  // and download_model reports the origin's error itself before fetching anything.
  const std::string origin = model_origin().value_or(std::string(kDefaultHub));
  const CatalogueFile files[] = {
      {"mistralai/Ministral-3-3B-Instruct-2512-GGUF", "eb599d408350ea2bb60452cb86be7c7b2fc28227",
       "Ministral-3-3B-Instruct-2512-Q4_K_M.gguf", "9ed150d4367e68df0ac8e1540f6ddc65b42d0ee26378329d1ecbca60f93fc5f8"},
      {"mistralai/Ministral-3-8B-Instruct-2512-GGUF", "0102285ad796bd99af90f58de616092e5630e970",
       "Ministral-3-8B-Instruct-2512-Q4_K_M.gguf", "33e7a72cf5e6e2cfc2f2847075acc013d68bba023e35310cef86b5cf8fdca761"},
      {"bartowski/Qwen2.5-7B-Instruct-GGUF", "8911e8a47f92bac19d6f5c64a2e2095bd2f7d031",
       "Qwen2.5-7B-Instruct-Q4_K_M.gguf", "65b8fcd92af6b4fefa935c625d1ac27ea29dcb6ee14589c55a8f115ceaaa1423"},
      {"bartowski/Qwen2.5-14B-Instruct-GGUF", "05244aa5d871c661c80082a15d3bce44714d068d",
       "Qwen2.5-14B-Instruct-Q4_K_M.gguf", "e47ad95dad6ff848b431053b375adb5d39321290ea2c638682577dafca87c008"},
  };
  const auto readme = [&](const CatalogueFile& file) {
    return fmt::format("{}/{}/blob/{}/README.md", kDefaultHub, file.repository,
                       file.revision.empty() ? "main" : file.revision);
  };
  using system::ModelTier;
  // Each entry names its files[] element by index for the URL, the digest and in two cases the
  // README, so the two lists must be kept in step. The size must be the exact byte count, because
  // transfer_model rejects a file of any other length.
  std::vector<CatalogueModel> entries = {
      {"ministral-3-3b-q4", "Ministral 3 3B",
       "The smallest model offered, for machines without a GPU or with a GPU under 8 GB. Runs entirely on a GPU with "
       "about 4.5 GB of VRAM.",
       2'147'023'008, ModelTier::Tiny, "Q4_K_M", file_url(origin, files[0]), std::string(files[0].sha256), true,
       ModelEvidence{9, 9, 0, 26, 0, "2026-10-09", 0.79, 0.88}, "Apache-2.0", readme(files[0]),
       AutoPick{AutoPick::Kind::Fallback, 0}},
      {"ministral-3-8b-q4", "Ministral 3 8B",
       "Runs entirely on an 8 GB GPU with the full context. Runs on a smaller GPU or without one, but slowly.",
       5'198'911'904, ModelTier::Small, "Q4_K_M", file_url(origin, files[1]), std::string(files[1].sha256), true,
       ModelEvidence{9, 9, 0, 19, 0, "2026-10-09", 0.79, 0.91}, "Apache-2.0", readme(files[1]),
       AutoPick{AutoPick::Kind::MinVramMb, 7783}},
      {"qwen2.5-7b-q4", "Qwen 2.5 7B",
       "Fast and capable on GPUs under 16 GB, and runs on a machine without a GPU, slowly. Needs about 6 GB of VRAM to "
       "be quick.",
       4'683'074'240, ModelTier::Small, "Q4_K_M", file_url(origin, files[2]), std::string(files[2].sha256), true,
       ModelEvidence{9, 9, 0, 44, 0, "2026-10-07", 0.75, 0.76}, "Apache-2.0",
       "https://huggingface.co/Qwen/Qwen2.5-7B-Instruct/blob/main/LICENSE", AutoPick{AutoPick::Kind::ManualOnly, 0}},
      {"qwen2.5-14b-q4", "Qwen 2.5 14B",
       "Twice the size of the 7B. Runs entirely on a 16 GB GPU with the full context; runs on an 8 GB GPU, but slowly.",
       8'988'110'976, ModelTier::Medium, "Q4_K_M", file_url(origin, files[3]), std::string(files[3].sha256), true,
       ModelEvidence{9, 9, 1, 52, 0, "2026-10-07", 0.82, 0.88}, "Apache-2.0",
       "https://huggingface.co/Qwen/Qwen2.5-14B-Instruct/blob/main/LICENSE",
       AutoPick{AutoPick::Kind::MinVramMb, 15000}},
  };
  return entries;
}

// Gives the text after the last slash, so ".../resolve/main/a.gguf" becomes "a.gguf"; without a
// slash the whole text comes back. Downloads are saved under this name and the listing matches
// files by it, so both must keep using this function.
std::string file_name_of_url(std::string_view url) {
  const auto slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

// The result is for display and JSON: bytes that are not valid UTF-8 are replaced, so such a path
// may not lead back to the file.
std::string path_text(const fs::path& path) { return unicode::decode_utf8_lossy(path.string()); }

// ---- the registry of running downloads ----

struct Registry {
  std::mutex mutex;
  std::vector<std::string> ids;
  // Weak, so the registry does not keep a flag alive; the Registration and the transfer using it
  // do.
  std::vector<std::weak_ptr<std::atomic<bool>>> flags;  // the cancel flag of each running download
};
Registry& registry() {
  static Registry* r = new Registry();
  return *r;
}

// One running download of a model: its id in the registry and its cancel flag, released on every
// way out.
class Registration {
 public:
  // Looks up the id and adds it under one lock, so two callers asking for the same model cannot
  // both get a registration. The loser gets nullopt.
  static std::optional<Registration> take(const std::string& id) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    if (std::find(r.ids.begin(), r.ids.end(), id) != r.ids.end()) return std::nullopt;
    r.ids.push_back(id);
    Registration registration(id);
    r.flags.push_back(registration.flag_);
    return registration;
  }
  // Emptying the source's id marks it as released. take() moves its local out while still holding
  // the registry mutex, and that local's destructor would otherwise lock the same mutex again and
  // remove the id just added.
  Registration(Registration&& other) noexcept : id_(std::move(other.id_)), flag_(std::move(other.flag_)) {
    other.id_.clear();
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  Registration& operator=(Registration&&) = delete;
  ~Registration() {
    // An empty id means the registration was moved from and owns nothing.
    if (id_.empty()) return;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase(r.ids, id_);
    // flag_ is still alive here, because members are destroyed after the destructor's body, so the
    // comparison finds this download's own entry.
    std::erase_if(r.flags, [&](const std::weak_ptr<std::atomic<bool>>& f) { return f.expired() || f.lock() == flag_; });
  }
  std::shared_ptr<const std::atomic<bool>> flag() const { return flag_; }

 private:
  explicit Registration(std::string id) : id_(std::move(id)), flag_(std::make_shared<std::atomic<bool>>(false)) {}
  std::string id_;
  std::shared_ptr<std::atomic<bool>> flag_;
};

// Deletes the partial file on the way out unless the download was moved into place.
class PartialFileGuard {
 public:
  explicit PartialFileGuard(fs::path path) : path_(std::move(path)) {}
  PartialFileGuard(const PartialFileGuard&) = delete;
  PartialFileGuard& operator=(const PartialFileGuard&) = delete;
  ~PartialFileGuard() {
    if (keep_) return;
    // The error is discarded: a destructor has nobody to report to, and the file may not exist if
    // opening it failed.
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  void keep() { keep_ = true; }

 private:
  fs::path path_;
  bool keep_ = false;
};

// Does nothing without a sink, so callers need not test for one.
void send(const EventSink& events, json::OrderedJson event) {
  if (!events) return;
  try {
    events(std::move(event));
  } catch (...) {
    // a page that went away does not stop the download
  }
}

json::OrderedJson event(std::string_view type) {
  json::OrderedJson out;
  out["type"] = type;
  return out;
}

// The model the local provider is configured with (the first local entry's), none when none.
std::expected<std::optional<std::string>, std::string> selected_local_model() {
  return with_ai_settings([](const AiSettings& settings) -> std::optional<std::string> {
    const auto* local = settings.first_of(ProviderType::Local);
    return local ? local->model : std::nullopt;
  });
}

// The textual comparison comes first because it also works for files that do not exist.
// canonical() then resolves symbolic links and relative parts, but fails on a missing file, and a
// failure on either side counts as different files.
bool same_file(const fs::path& a, const fs::path& b) {
  if (a.lexically_normal() == b.lexically_normal()) return true;
  std::error_code ea, eb;
  const auto ca = fs::canonical(a, ea);
  const auto cb = fs::canonical(b, eb);
  return !ea && !eb && ca == cb;
}

}  // namespace

std::expected<std::string, std::string> model_origin() {
  return platform::service_origin("MORVANTIX_MODEL_DOWNLOAD_URL", kDefaultHub);
}

// Returns a copy, so a later replace_catalogue does not disturb a caller still working through its
// entries.
std::vector<CatalogueModel> model_catalogue() {
  std::vector<CatalogueModel> entries;
  {
    auto& slot = catalogue_slot();
    std::lock_guard lock(slot.mutex);
    entries = slot.replacement ? *slot.replacement : builtin_catalogue();
  }
  // The licence filter runs on a replacement catalogue too. The match is exact, so an entry
  // spelled "apache-2.0" would be dropped.
  std::erase_if(entries, [](const CatalogueModel& entry) {
    return entry.license != "MIT" && entry.license != "Apache-2.0" && entry.license != "BSD-3-Clause";
  });
  return entries;
}

// Passing nullopt brings the built-in catalogue back; passing an empty vector leaves no models at
// all. The change is seen from the next model_catalogue call on.
void replace_catalogue(std::optional<std::vector<CatalogueModel>> entries) {
  auto& slot = catalogue_slot();
  std::lock_guard lock(slot.mutex);
  slot.replacement = std::move(entries);
}

json::OrderedJson catalogue_json(const std::vector<CatalogueModel>& entries) {
  // A missing score is written as null rather than left out, so every evidence object has the same
  // keys.
  const auto optional_number = [](const std::optional<double>& value) {
    return value ? json::OrderedJson(*value) : json::OrderedJson(nullptr);
  };
  json::OrderedJson out = json::OrderedJson::array();
  for (const auto& entry : entries) {
    json::OrderedJson item;
    item["id"] = entry.id;
    item["name"] = entry.name;
    item["description"] = entry.description;
    item["size_bytes"] = entry.size_bytes;
    item["tier"] = system::json_name(entry.tier);
    item["quantization"] = entry.quantization;
    item["download_url"] = entry.download_url;
    item["sha256"] = entry.sha256;
    item["supports_tool_use"] = entry.supports_tool_use;
    if (entry.evidence) {
      const auto& e = *entry.evidence;
      json::OrderedJson evidence;
      evidence["attempted"] = e.attempted;
      evidence["runs"] = e.runs;
      evidence["malformed"] = e.malformed;
      evidence["calls"] = e.calls;
      evidence["hit_turn_limit"] = e.hit_turn_limit;
      evidence["measured"] = e.measured;
      evidence["cd4_f1"] = optional_number(e.cd4_f1);
      evidence["cd8_f1"] = optional_number(e.cd8_f1);
      item["evidence"] = std::move(evidence);
    } else {
      item["evidence"] = nullptr;
    }
    item["license"] = entry.license;
    item["license_source"] = entry.license_source;
    out.push_back(std::move(item));
  }
  return out;
}

// ---- the models folder ----

std::expected<fs::path, std::string> models_dir() {
  auto data = platform::app_data_dir();
  if (!data) return std::unexpected(fmt::format("Could not determine app data directory: {}", data.error()));
  const fs::path folder = *data / "models";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(fmt::format("Failed to create models directory: {}", os_error_text(ec)));
  return folder;
}

std::expected<std::vector<DownloadedModel>, std::string> list_downloaded_models() {
  auto folder = models_dir();
  if (!folder) return std::unexpected(std::move(folder.error()));
  const auto catalogue = model_catalogue();
  std::error_code ec;
  fs::directory_iterator it(*folder, ec);
  if (ec) return std::unexpected(fmt::format("Failed to read models directory: {}", os_error_text(ec)));
  std::vector<DownloadedModel> models;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::unexpected(os_error_text(ec));
    const std::string raw = it->path().filename().string();
    const auto dot = raw.rfind('.');
    // The extension is compared exactly: "a.gguf" passes, while "a.GGUF", ".gguf" with nothing
    // before the dot, and "a.gguf.downloading" are skipped.
    if (dot == std::string::npos || dot == 0 || raw.substr(dot + 1) != "gguf") continue;
    if (!check_model_file(it->path(), catalogue)) continue;  // cut short, or not a model: not offered to run
    const std::string name = unicode::is_valid_utf8(raw) ? raw : std::string();
    std::optional<std::string> label;
    // The quantization read from the file itself wins over the catalogue's. If the header gives
    // none, the catalogue's value is used, or "unknown" for a file the catalogue does not list.
    if (auto info = gguf::read_model_info(it->path()); info && info->file_type) {
      label = gguf::quantization_label(*info->file_type);
    }
    std::error_code size_error;
    const std::uint64_t size = it->is_regular_file(size_error) ? it->file_size(size_error) : 0;
    // Matching is by file name alone, so a model copied into the folder by hand under a catalogue
    // name is listed with that entry's id and name.
    const auto entry = std::find_if(catalogue.begin(), catalogue.end(), [&](const CatalogueModel& model) {
      return file_name_of_url(model.download_url) == name;
    });
    DownloadedModel model;
    if (entry != catalogue.end()) {
      model.id = entry->id;
      model.name = entry->name;
      model.quantization = label.value_or(entry->quantization);
    } else {
      model.id = name;
      model.name = name;
      model.quantization = label.value_or("unknown");
    }
    model.path = path_text(it->path());
    // A size that could not be read is reported as 0, and the model stays in the list.
    model.size_bytes = size_error ? 0 : size;
    models.push_back(std::move(model));
  }
  return models;
}

json::OrderedJson downloaded_models_json(const std::vector<DownloadedModel>& models) {
  json::OrderedJson out = json::OrderedJson::array();
  for (const auto& model : models) {
    json::OrderedJson item;
    item["id"] = model.id;
    item["name"] = model.name;
    item["path"] = model.path;
    item["size_bytes"] = model.size_bytes;
    item["quantization"] = model.quantization;
    out.push_back(std::move(item));
  }
  return out;
}

// Works in a fixed order: find the model, refuse if it is selected, stop the engine if it runs
// this file, find the model again, then remove it. Refusing comes before stopping, so a rejected
// request leaves the engine running.
std::expected<void, std::string> delete_model(const std::string& model_id) {
  const auto find = [&]() -> std::expected<DownloadedModel, std::string> {
    auto models = list_downloaded_models();
    if (!models) return std::unexpected(std::move(models.error()));
    const auto found = std::find_if(models->begin(), models->end(),
                                    [&](const DownloadedModel& m) { return m.id == model_id; });
    if (found == models->end()) return std::unexpected(fmt::format("Model not found: {}", model_id));
    return *found;
  };
  auto model = find();
  if (!model) return std::unexpected(std::move(model.error()));
  auto selected = selected_local_model();
  // When the selection cannot be determined the deletion is abandoned, since the check below could
  // not protect the selected model.
  if (!selected) return std::unexpected(std::move(selected.error()));
  if (*selected && same_file(**selected, model->path)) {
    return std::unexpected(fmt::format(
        "{} is the model selected for Local AI, so it cannot be deleted. Select a different model first, then delete "
        "this one.",
        model->name));
  }
  {
    // The lock is held through the comparison and the stop, so the running engine cannot be
    // swapped in between by another holder of the lock.
    auto guard = llama_server::engine_state_lock();
    auto& running = llama_server::engine_state().running;
    if (running && same_file(running->model_path, model->path)) {
      // Clears the shared slot before stopping, so the state does not refer to a server that is
      // going away.
      auto engine = std::exchange(running, nullptr);
      llama_server::stop_server(*engine);
    }
  }
  // Stopping a server can take time, so the folder is read again; a file that vanished meanwhile
  // is reported as not found.
  model = find();
  if (!model) return std::unexpected(std::move(model.error()));
  std::error_code ec;
  // remove() returns false without setting an error when the file does not exist, so that case
  // gets the text of ENOENT.
  if (!fs::remove(model->path, ec) || ec) {
    return std::unexpected(fmt::format("Failed to delete model: {}", ec ? os_error_text(ec) : system_text(ENOENT)));
  }
  return {};
}

// ---- downloads ----

std::string error_text(const ModelDownloadError& error, const fs::path& models_folder) {
  using Kind = ModelDownloadError::Kind;
  switch (error.kind) {
    case Kind::Cancelled: return "Download cancelled";
    case Kind::Stalled:
      return fmt::format(
          "The download stalled: no data arrived for {} seconds. Check your internet connection, proxy or firewall, "
          "then try again.",
          error.seconds);
    case Kind::Network:
      // The text is set inside a sentence, so whoever fills it in for this kind supplies a
      // fragment without a closing full stop, such as "the connection was interrupted (...)".
      return fmt::format("The download failed: {}. Check your internet connection, proxy or firewall, then try again.",
                         error.text);
    case Kind::Save:
      return fmt::format(
          "Could not save the model in {} ({}). Check that the disk has enough free space, then try again.",
          models_folder.string(), error.text);
    case Kind::Integrity:
      return "The downloaded file failed its integrity check (SHA-256) and was discarded. Try again; if it keeps "
             "failing, the download is being altered in transit, e.g. by a proxy.";
    case Kind::EndedEarly:
      return fmt::format("The download ended early ({} of {} bytes). Try again.", error.received, error.expected);
    case Kind::SizeMismatch:
      return fmt::format(
          "The downloaded file is {} bytes, not the {} bytes of the catalogue's file, so it was discarded. Try again.",
          error.received, error.expected);
    // The text is already a complete message and is passed through unchanged.
    case Kind::AccountRequired: return error.text;
  }
  return error.text;
}

// Streams into the partial file, flushes it, checks the length against the server's figure and
// then the catalogue's, checks the digest, and renames. The cheap length checks come before
// reading the whole file back for the hash. A failure at any step returns before the rename, so
// the destination name is given only to content that passed them all.
std::expected<std::string, ModelDownloadError> transfer_model(const fs::path& destination, const CatalogueModel& entry,
                                                              std::shared_ptr<const std::atomic<bool>> cancel,
                                                              const EventSink& events) {
  using Kind = ModelDownloadError::Kind;
  const auto failure = [](Kind kind, std::string text = {}) {
    return std::unexpected(ModelDownloadError{kind, std::move(text)});
  };
  // Sits in the same folder as the destination, so the final rename stays within one file system
  // and does not have to copy.
  const fs::path partial = fs::path(destination.string() + std::string(kPartialSuffix));
  const platform::HttpClient client(download::client_options(std::chrono::seconds(15)));

  std::uint64_t total = 0;
  // Stays empty when the server gives no length. That decides below whether a cut-off transfer can
  // be measured against anything.
  std::optional<std::uint64_t> announced;
  std::uint64_t reported = 0;
  // Filled in only when the file is about to be opened, so a request that fails earlier leaves the
  // disk alone. It is declared before the closer, and is therefore destroyed after it: the file is
  // closed first, then deleted.
  std::optional<PartialFileGuard> guard;
  int fd = -1;
  download::Hooks hooks;
  hooks.cancel = cancel;
  hooks.on_head = [&](const download::Head& head) {
    announced = head.length;
    // Without an announced length, the progress total is the catalogue's size.
    total = head.length.value_or(entry.size_bytes);
    json::OrderedJson started = event("started");
    started["total_bytes"] = total;
    send(events, std::move(started));
  };
  hooks.open_file = [&]() -> std::expected<int, std::string> {
    guard.emplace(partial);
    // O_TRUNC starts over from zero, so leftovers of an interrupted run are not resumed.
    // O_NOFOLLOW makes the open fail if the partial name is a symbolic link, instead of writing
    // through it.
    fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return std::unexpected(system_text(errno));
    return fd;
  };
  hooks.after_piece = [&](std::uint64_t downloaded) {
    // Limits how often events are sent. From 0, a count of 1'000'000 is still silent and 1'000'001
    // is reported; the next event then needs more than 2'000'001 bytes.
    if (downloaded - reported <= kProgressStep) return;
    reported = downloaded;
    json::OrderedJson progress = event("progress");
    progress["downloaded_bytes"] = downloaded;
    progress["total_bytes"] = total;
    send(events, std::move(progress));
  };
  auto streamed = download::stream_into_file(client, entry.download_url, hooks);
  // Closes the descriptor on the early returns in the switch below. It holds a reference, so
  // setting fd to -1 after the explicit close keeps it from closing twice.
  struct Closer {
    int& fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{fd};
  std::uint64_t downloaded = 0;
  if (streamed) {
    downloaded = *streamed;
  } else {
    const auto& f = streamed.error();
    switch (f.kind) {
      case download::FailureKind::Request:
        return failure(Kind::Network, fmt::format("could not reach the model server ({})", f.text));
      case download::FailureKind::Status:
        // The failure text starts with the status code and a space. These two codes get their own
        // message about access, because advice to check the connection would not help.
        if (f.text.starts_with("401 ") || f.text.starts_with("403 ")) {
          return failure(Kind::AccountRequired,
                         account_required_text(entry, fmt::format("the model server answered HTTP {}", f.text)));
        }
        return failure(Kind::Network, fmt::format("the model server answered HTTP {}", f.text));
      case download::FailureKind::Body:
        return failure(Kind::Network, fmt::format("the connection was interrupted ({})", f.text));
      case download::FailureKind::Open:
      case download::FailureKind::Write: return failure(Kind::Save, f.text);
      case download::FailureKind::Cancelled: return failure(Kind::Cancelled);
      case download::FailureKind::Stalled: {
        ModelDownloadError stalled;
        stalled.kind = Kind::Stalled;
        stalled.seconds = static_cast<std::uint64_t>(download::stall_limit().count());
        return std::unexpected(stalled);
      }
      // With an announced length this case does not return: it takes the size on disk, or 0 if
      // that cannot be read, and lets the length check below report how much arrived. Without one
      // there are no figures to give, so it counts as an interrupted connection.
      case download::FailureKind::Truncated: {
        if (!announced) return failure(Kind::Network, fmt::format("the connection was interrupted ({})", f.text));
        std::error_code ec;
        const auto size = fs::file_size(partial, ec);
        downloaded = ec ? 0 : size;
        break;
      }
    }
  }
  if (fd >= 0) {
    // The data is forced to disk before the rename, so that a crash does not leave the final name
    // on a file whose content was never written.
    const bool flushed = ::fsync(fd) == 0;
    // Saved at once because close() may overwrite errno. The message below uses this value if the
    // flush failed, and the current errno if the close did.
    const int error = errno;
    const bool closed = ::close(fd) == 0;
    fd = -1;
    if (!flushed || !closed) return failure(Kind::Save, system_text(flushed ? errno : error));
  }
  // Compares with what the server promised, whereas the next check compares with the catalogue. If
  // the server announces 100 bytes and 60 arrive, the download ended early; if it announces and
  // delivers 100 but the entry says 200, the size mismatches.
  if (announced && downloaded != *announced) {
    ModelDownloadError early;
    early.kind = Kind::EndedEarly;
    early.received = downloaded;
    early.expected = *announced;
    return std::unexpected(early);
  }
  if (downloaded != entry.size_bytes) {
    ModelDownloadError mismatch;
    mismatch.kind = Kind::SizeMismatch;
    mismatch.received = downloaded;
    mismatch.expected = entry.size_bytes;
    return std::unexpected(mismatch);
  }
  send(events, event("verifying"));
  bool matches = false;
  try {
    matches = platform::Runtime::get().run_blocking([&] {
      // A file that cannot be read back gives no digest and ends as an integrity failure, the same
      // as a wrong one.
      const auto digest = platform::sha256_file_hex(partial);
      return digest && *digest == entry.sha256;
    });
  } catch (const std::exception& e) {
    return failure(Kind::Save, fmt::format("hash verification task error: {}", e.what()));
  }
  if (!matches) return failure(Kind::Integrity);
  // Hashing does not look at the flag, so a cancellation made during it is picked up here, at the
  // last point before the file gets its final name.
  if (cancel && cancel->load()) return failure(Kind::Cancelled);
  const std::error_code moved = platform::Runtime::get().run_blocking([&] {
    std::error_code ec;
    fs::rename(partial, destination, ec);
    return ec;
  });
  if (moved) return failure(Kind::Save, fmt::format("could not finalize the download: {}", os_error_text(moved)));
  if (guard) guard->keep();
  const std::string path = path_text(destination);
  json::OrderedJson completed = event("completed");
  completed["path"] = path;
  send(events, std::move(completed));
  return path;
}

// Failures before the hub lookup, including a model that is already downloading, are only
// returned; from the lookup on they are also sent as an "error" or "cancelled" event.
std::expected<std::string, std::string> download_model(const std::string& model_id, const EventSink& events) {
  const auto catalogue = model_catalogue();
  const auto entry = std::find_if(catalogue.begin(), catalogue.end(),
                                  [&](const CatalogueModel& m) { return m.id == model_id; });
  if (entry == catalogue.end()) return std::unexpected(fmt::format("Unknown model: {}", model_id));
  if (auto origin = model_origin(); !origin) return std::unexpected(std::move(origin.error()));
  auto folder = models_dir();
  if (!folder) return std::unexpected(std::move(folder.error()));
  // The name comes from the catalogue's URL, not from the one the hub lookup returns, so that the
  // listing can match the file to its entry.
  const fs::path destination = *folder / file_name_of_url(entry->download_url);
  // A valid file already in place is reported as completed at once, without registering or using
  // the network.
  if (check_model_file(destination, catalogue)) {
    const std::string path = path_text(destination);
    json::OrderedJson completed = event("completed");
    completed["path"] = path;
    send(events, std::move(completed));
    return path;
  }
  std::expected<std::string, std::string> answer;
  {
    auto registration = Registration::take(model_id);
    if (!registration) return std::unexpected(fmt::format("{} is already downloading.", entry->name));
    // What is fetched, and what it must be, comes from the hub's own metadata before any byte of it.
    auto hub_file = resolve_hub_file(*entry);
    if (!hub_file) {
      json::OrderedJson error = event("error");
      error["message"] = hub_file.error();
      send(events, std::move(error));
      return std::unexpected(std::move(hub_file.error()));
    }
    // Only the URL and digest are replaced in the copy; the size still comes from the catalogue,
    // so the transfer is checked against both sources.
    CatalogueModel resolved = *entry;
    resolved.download_url = std::move(hub_file->url);
    resolved.sha256 = std::move(hub_file->sha256);
    auto outcome = transfer_model(destination, resolved, registration->flag(), events);
    if (outcome) {
      answer = std::move(*outcome);
    } else if (outcome.error().kind == ModelDownloadError::Kind::Cancelled) {
      send(events, event("cancelled"));
      answer = std::unexpected(std::string("Download cancelled"));
    } else {
      const std::string text = error_text(outcome.error(), *folder);
      json::OrderedJson error = event("error");
      error["message"] = text;
      send(events, std::move(error));
      answer = std::unexpected(text);
    }
  }  // the id is free again before the caller learns the outcome
  return answer;
}

// Cancels every running download, not a chosen one. It only raises the flags and returns without
// waiting. A download still in its hub lookup is already registered, so transfer_model sees its
// flag afterwards.
void cancel_downloads() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (const auto& weak : r.flags) {
    if (auto flag = weak.lock()) flag->store(true);
  }
}

std::vector<std::string> active_downloads() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.ids;
}

// First takes the entry with the highest memory threshold that fits, and turns to the fallback
// entries if none does. With the built-in catalogue, 16000 MB gives the 14B (15000), 8192 MB the
// Ministral 8B (7783), and 4096 MB the Ministral 3B as fallback. ManualOnly entries are not picked
// by either pass.
std::optional<std::string> recommended_model(std::uint64_t vram_mb, const std::vector<CatalogueModel>& catalogue) {
  using Kind = AutoPick::Kind;
  using Model = CatalogueModel;
  const Model* best = nullptr;
  for (const auto& model : catalogue) {
    if (!model.supports_tool_use || model.auto_pick.kind != Kind::MinVramMb || model.auto_pick.min_vram_mb > vram_mb)
      continue;
    // With equal thresholds the later entry wins.
    if (!best || model.auto_pick.min_vram_mb >= best->auto_pick.min_vram_mb) best = &model;
  }
  if (best) return best->id;
  // Ranks by share of attempted runs, then by the lower share of malformed calls, then by smaller
  // size. It dereferences the evidence and divides by runs and calls, so both models must have
  // passed the checks in the loop below.
  const auto better = [](const Model& a, const Model& b) {  // a strictly better than b
    const auto& ea = *a.evidence;
    const auto& eb = *b.evidence;
    const double share_a = static_cast<double>(ea.attempted) / ea.runs;
    const double share_b = static_cast<double>(eb.attempted) / eb.runs;
    if (share_a != share_b) return share_a > share_b;
    const double malformed_a = static_cast<double>(ea.malformed) / ea.calls;
    const double malformed_b = static_cast<double>(eb.malformed) / eb.calls;
    if (malformed_a != malformed_b) return malformed_a < malformed_b;
    return a.size_bytes < b.size_bytes;
  };
  for (const auto& model : catalogue) {
    if (!model.supports_tool_use || model.auto_pick.kind != Kind::Fallback || !model.evidence) continue;
    // Keeps the divisions in better() away from zero; an entry without runs or calls has nothing
    // to compare.
    if (model.evidence->runs == 0 || model.evidence->calls == 0) continue;
    // A full tie replaces the current best, so here too the later entry wins.
    if (!best || !better(*best, model)) best = &model;
  }
  return best ? std::optional<std::string>(best->id) : std::nullopt;
}

}  // namespace morvantix::ai::model_manager
