#pragma once
// The local models: the built-in catalogue of downloadable GGUF models, the models folder and what
// lies in it, downloads with progress, a stall limit, cancellation, a length and size check and a
// SHA-256 check against the digest the model hub states for the file (or the catalogue's pinned
// one), and deletion.
//
// A model is named towards the page by its id, never by a path: commands that act on a file look
// the id up in the models-folder listing. A download is written as the final name plus
// ".downloading", checked, and only then moved over the final name; every failure or cancellation
// deletes the partial file.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ai/engine/system.hpp"
#include "core/common/json_reader.hpp"

namespace morvantix::ai::model_manager {

namespace fs = std::filesystem;

struct ModelEvidence {
  std::uint32_t attempted = 0;
  std::uint32_t runs = 0;
  std::uint32_t malformed = 0;
  std::uint32_t calls = 0;
  std::uint32_t hit_turn_limit = 0;
  std::string measured;
  std::optional<double> cd4_f1;
  std::optional<double> cd8_f1;
};

// When the recommended-model choice may pick an entry.
struct AutoPick {
  enum class Kind : std::uint8_t { Fallback, MinVramMb, ManualOnly };
  Kind kind = Kind::ManualOnly;
  std::uint64_t min_vram_mb = 0;  // for MinVramMb
};

struct CatalogueModel {
  std::string id;
  std::string name;
  std::string description;
  std::uint64_t size_bytes = 0;
  system::ModelTier tier = system::ModelTier::Tiny;
  std::string quantization;
  std::string download_url;  // its last "/" segment is the file name in the models folder
  std::string sha256;        // 64 lower-case hex digits pinned here, or empty: the hub's stated digest decides
  bool supports_tool_use = false;
  std::optional<ModelEvidence> evidence;
  std::string license;
  std::string license_source;
  AutoPick auto_pick;
};

// The model hub: MORVANTIX_MODEL_DOWNLOAD_URL when set (a mirror, or a test server), else
// https://huggingface.co; the failure names the variable.
std::expected<std::string, std::string> model_origin();

// The catalogue, in its order (entries whose licence is not MIT, Apache-2.0 or BSD-3-Clause left
// out). `replace_catalogue` puts other entries in its place (for tests); none brings it back.
std::vector<CatalogueModel> model_catalogue();
void replace_catalogue(std::optional<std::vector<CatalogueModel>> entries);
// The written form of `ai_available_models` (no auto_pick).
json::OrderedJson catalogue_json(const std::vector<CatalogueModel>& entries);

// The id of the catalogue model for a machine whose largest GPU has `vram_mb`: the tool-capable
// model with the largest GPU requirement the card meets (the later one on a tie); else, among the
// tool-capable fallbacks with a measured record, the best share of attempted runs, then the fewest
// malformed calls, then the smallest file (the later one on a full tie); else none.
std::optional<std::string> recommended_model(std::uint64_t vram_mb, const std::vector<CatalogueModel>& catalogue);

// ---- the models folder ----

// Whether a file of the models folder can be listed and run: a plain file that starts with the
// GGUF header and, when it carries a catalogue file's name, has that file's length. The failure
// names the file and what to do.
std::expected<void, std::string> check_model_file(const fs::path& path, const std::vector<CatalogueModel>& catalogue);
bool has_gguf_header(const fs::path& path);

// The application-data folder's "models", created when missing.
std::expected<fs::path, std::string> models_dir();

struct DownloadedModel {
  std::string id;
  std::string name;
  std::string path;
  std::uint64_t size_bytes = 0;
  std::string quantization;
};
// One record per ".gguf" entry of the models folder, in the listing's order.
std::expected<std::vector<DownloadedModel>, std::string> list_downloaded_models();
json::OrderedJson downloaded_models_json(const std::vector<DownloadedModel>& models);

// Deletes a listed model by id, refusing the model selected for the local provider and stopping
// the engine that serves it first.
std::expected<void, std::string> delete_model(const std::string& model_id);

// ---- downloads ----

// Receives one download event ({"type": ...}).
using EventSink = std::function<void(json::OrderedJson)>;

struct ModelDownloadError {
  enum class Kind : std::uint8_t {
    Cancelled,
    Stalled,
    Network,
    Save,
    Integrity,
    EndedEarly,
    SizeMismatch,
    AccountRequired
  };
  Kind kind = Kind::Network;
  std::string text;            // carried by Network and Save; the whole message for AccountRequired
  std::uint64_t received = 0;  // EndedEarly, SizeMismatch
  std::uint64_t expected = 0;  // EndedEarly, SizeMismatch
  std::uint64_t seconds = 0;   // Stalled
};
// The error's message; the Save kind names the models folder.
std::string error_text(const ModelDownloadError& error, const fs::path& models_folder);

// The file to download for a catalogue entry as the hub states it: the address at the commit of
// the repository's main branch (or the catalogue's pinned commit) and the SHA-256 it must have. The
// failure is a whole message: why it could not be verified, and what the user can do.
struct HubFile {
  std::string url;
  std::string sha256;
};
std::expected<HubFile, std::string> resolve_hub_file(const CatalogueModel& entry);
// The message for a hub that refuses the entry's metadata or file without an account (HTTP 401 or
// 403); `answer` says who answered what.
std::string account_required_text(const CatalogueModel& entry, std::string_view answer);

// Downloads a catalogue model into the models folder (answering at once when a file of its name
// that passes `check_model_file` is there); the path of the file.
std::expected<std::string, std::string> download_model(const std::string& model_id, const EventSink& events);
// Ends every download running now.
void cancel_downloads();
// The ids being downloaded, in the order they began.
std::vector<std::string> active_downloads();

// The transfer itself, for one catalogue entry into `destination`; raising `cancel` ends it.
std::expected<std::string, ModelDownloadError> transfer_model(const fs::path& destination, const CatalogueModel& entry,
                                                              std::shared_ptr<const std::atomic<bool>> cancel,
                                                              const EventSink& events);

}  // namespace morvantix::ai::model_manager
