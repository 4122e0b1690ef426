#pragma once
// The local provider: one configuration, two engines. A model text that names an existing file
// ending in ".gguf" runs on the built-in engine; any other model text is an Ollama model name.
// The small checks that the chat turn, the streamed chat, the connection test and the backend
// report share live here with the turn itself.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ai/providers/provider.hpp"

namespace morvantix::ai {

// True when the text, with ASCII letters in lower case, ends in ".gguf" (never for fewer than
// five bytes). No file-system access.
bool is_gguf_path(std::string_view text);

// True when the file system's metadata lookup of the path succeeds (links followed; a folder
// counts).
bool path_exists(std::string_view path);

enum class LocalBackend : std::uint8_t { Builtin, Ollama, Unset };
std::string_view json_name(LocalBackend backend);  // "builtin", "ollama", "unset"

// From the entry's model text alone: an existing GGUF path is builtin, another non-empty text
// that is not a GGUF path is ollama, anything else (empty, a GGUF path with nothing there) unset.
LocalBackend local_backend_of(const ProviderConfig& config);

namespace local {

// "The selected built-in model file is missing: {model}. ..." when the model is a GGUF path with
// nothing at it.
std::expected<void, std::string> check_builtin_model_file(const ProviderConfig& config);

// Under the strict privacy mode, an Ollama model whose configured endpoint is not on this machine
// is refused (the built-in engine and the default endpoint always are on it): a privacy failure.
std::expected<void, ProviderError> check_local_endpoint_privacy(const ProviderConfig& config);
// The same rule for a given mode (no lock).
std::expected<void, std::string> local_endpoint_privacy(PrivacyMode mode, const ProviderConfig& config);

// With a plain http endpoint that is not on this machine, under a privacy mode that lets it be
// used: the warning the settings answer carries.
std::optional<std::string> endpoint_warning(PrivacyMode mode, const ProviderConfig& config);

// ---- Ollama ----

inline constexpr std::string_view kOllamaDownload = "https://ollama.com/download";

struct OllamaClient {
  std::string endpoint;  // Ollama's base address, unchanged (paths are appended to it)
  std::string model;
  platform::HttpClient http;
};

// The entry's endpoint (or the default on this machine) and model, with a 5-second connect and a
// 300-second request limit, without proxy for an endpoint on this machine; `base` gives the
// stall limit and the cancel flag.
std::expected<OllamaClient, std::string> ollama_client_from_config(const ProviderConfig& config,
                                                                   const platform::HttpOptions& base = {});

// The installed Ollama: the first of the known install folders (/usr/local/bin, /usr/bin,
// /snap/bin) that holds an executable `ollama`, else the first on the absolute folders of PATH.
std::optional<std::filesystem::path> ollama_executable();
bool find_ollama_executable();

// Finding and starting Ollama: `find_executable` answers whether it is installed, `start` runs
// "ollama serve" on its own, in a session of its own that outlives the program (its failure is the
// system's description of why it could not). Tests stand in for it; an empty launcher brings back
// the real one (`builtin_ollama_launcher`).
struct OllamaLauncher {
  std::function<bool()> find_executable;
  std::function<std::expected<void, std::string>()> start;
};
void install_ollama_launcher(OllamaLauncher launcher);
OllamaLauncher builtin_ollama_launcher();

// The wait after a start: `steps` pauses of `pause`, each followed by one probe.
struct OllamaWait {
  int steps = 20;
  std::chrono::milliseconds pause{500};
};

// Makes sure Ollama answers at the endpoint ("{endpoint}/api/tags", within 2 s to connect and 5 s
// in all), starting the installed Ollama when it does not and waiting for it; true when this call
// started it. An endpoint on another machine is never started: one that does not answer fails with
// ollama_unreachable_text.
std::expected<bool, std::string> ensure_ollama_running(const std::string& endpoint, OllamaWait wait = {});
// The same before a turn, its failure of its kind: an endpoint that does not answer is a network
// failure, Ollama not installed or not started a refusal, one not ready within the wait a limit.
std::expected<bool, ProviderError> ollama_ready_for_turn(const std::string& endpoint, OllamaWait wait = {});

// "Could not reach Ollama at {endpoint}. ..." : the failure for an Ollama on another machine that
// does not answer (it is never started from here).
std::string ollama_unreachable_text(std::string_view endpoint);

// {"model", "messages" (the system text inside the first user message), "stream" (false unless
// streamed; a streamed one also asks for the token counts with "stream_options"), "tools" when
// offered}; no output limit.
json::Json build_chat_request(std::string_view model, const ChatTurnRequest& request, bool stream = false);

// The chat request of one turn at "{endpoint}/v1/chat/completions", for the plain and the streamed
// exchange alike.
platform::HttpRequest ollama_chat_request(const OllamaClient& client, const ChatTurnRequest& request, bool stream);

// The token counts of an Ollama reply: the OpenAI-style "usage" (prompt_tokens, completion_tokens),
// else Ollama's own prompt_eval_count and eval_count; none when the reply carries neither.
std::optional<TokenUsage> ollama_usage(const json::Json& reply);

// The failure for an Ollama answer outside 200-299: the tool-capable-model advice for a 400 that
// says the model "does not support tools", else "Ollama error ({status}): {body}".
std::string ollama_status_failure(std::string_view model, int status, std::string_view body);

// The text when Ollama cannot be reached ("Cannot connect to Ollama: {}. ...").
inline constexpr std::string_view kOllamaUnreachable =
    "Cannot connect to Ollama: {}. Make sure Ollama is installed and running (ollama.com). Start it with: ollama serve";

// One chat turn through Ollama's OpenAI-compatible chat path ("{endpoint}/v1/chat/completions").
ChatResult ollama_chat_with_tools(const OllamaClient& client, const ChatTurnRequest& request);

// ---- the Ollama service's models ----

enum class ToolSupport : std::uint8_t { Yes, No, Unknown };
std::string_view json_name(ToolSupport support);  // "yes", "no", "unknown"

struct OllamaModelInfo {
  std::string name;
  ToolSupport tools = ToolSupport::Unknown;
};
json::OrderedJson ollama_models_json(const std::vector<OllamaModelInfo>& models);

// GET "{endpoint}/api/tags" (whatever its status), then one "/api/show" per model, all in flight
// together; the models in the service's order with their tool support.
std::expected<std::vector<OllamaModelInfo>, std::string> list_ollama_models(const OllamaClient& client);
// "yes" when the model's capabilities hold "tools", "no" when they do not, "unknown" when the
// service gave no list (every failure included).
ToolSupport ollama_tool_support(const OllamaClient& client, const std::string& model);

// The first local configuration of the settings (copied; the lock is not held afterwards), or
// "Local provider not configured".
std::expected<ProviderConfig, std::string> local_provider_config();

// The commands on the Ollama service: its status {installed, running, models, model_ready,
// configured_model}; its models; making sure it runs ("Ollama started successfully" / "Ollama is
// already running"); pulling a model ("Model '{}' is ready").
std::expected<json::OrderedJson, std::string> ollama_status();
std::expected<json::OrderedJson, std::string> list_local_models();
std::expected<std::string, std::string> ensure_ollama_service();
std::expected<std::string, std::string> pull_ollama_model(const std::string& model);

// Whether an engine executable is found (the managed engine, or one on the search path).
bool llama_server_is_installed();

// Makes the built-in engine serve the model file (installed engine, GPU layer plan, start or
// reuse), as every local turn on a GGUF model does first.
std::expected<void, std::string> prepare_builtin_engine(const std::string& model);

// The local provider's call: privacy, model checks, then the built-in engine or Ollama.
ChatResult chat_with_tools(const ProviderConfig& config, const ChatTurnRequest& request,
                           const platform::HttpOptions& options = {});

}  // namespace local

}  // namespace morvantix::ai
