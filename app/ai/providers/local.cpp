/*
 * Decides where a local chat turn runs and carries it out, and manages the Ollama service beside
 * it. The configured model text makes the choice: an existing .gguf file goes to the built-in
 * engine, another name goes to Ollama at the configured or default endpoint. `chat_with_tools`
 * checks privacy, then the model, then readies the chosen server before it sends the conversation.
 * The service functions share the same client setup and start logic, working from a copy of the
 * stored Local provider entry. The one piece of mutable shared state here is the Ollama launcher,
 * guarded by its mutex.
 */
#include "app/ai/providers/local.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "app/ai/engine/llama_server.hpp"
#include "app/ai/providers/engine_chat.hpp"
#include "app/platform/http_client.hpp"
#include "app/platform/process.hpp"
#include "app/platform/runtime.hpp"
#include "app/platform/url.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai {

// Looks only at the last five characters, ignoring ASCII case: "M.GGUF" passes, "m.gguf.part" does
// not. Nothing is said about whether the file exists or what it holds.
bool is_gguf_path(std::string_view text) {
  if (text.size() < 5) return false;
  return unicode::ascii_to_lower(text.substr(text.size() - 5)) == ".gguf";
}

bool path_exists(std::string_view path) {
  // A NUL inside the text would end the C string early, and `stat` would answer for a shorter path
  // than the one given.
  if (path.find('\0') != std::string_view::npos) return false;
  struct stat info {};
  // Any failure of `stat` counts as absent, including a folder on the way that may not be
  // searched. Links are followed, so a dangling one is absent, while a directory counts as
  // existing.
  return ::stat(std::string(path).c_str(), &info) == 0;
}

std::string_view json_name(LocalBackend backend) {
  switch (backend) {
    case LocalBackend::Builtin: return "builtin";
    case LocalBackend::Ollama: return "ollama";
    // Leaves the switch for the shared return below, which also gives a value outside the enum a
    // name.
    case LocalBackend::Unset: break;
  }
  return "unset";
}

// The file is looked up on each call, so the answer can change while the settings stay the same.
// "qwen2.5:14b" gives Ollama; "/models/a.gguf" gives Builtin while the file exists and Unset once
// it is gone, rather than being taken for an Ollama model name.
LocalBackend local_backend_of(const ProviderConfig& config) {
  const std::string_view model = config.model ? std::string_view(*config.model) : std::string_view();
  if (is_gguf_path(model) && path_exists(model)) return LocalBackend::Builtin;
  if (model.empty()) return LocalBackend::Unset;
  if (!is_gguf_path(model)) return LocalBackend::Ollama;
  return LocalBackend::Unset;
}

namespace local {

// Fails only for a .gguf path without a file. An empty model or an Ollama name passes, since
// neither claims to be a file; `chat_with_tools` handles the empty case itself.
std::expected<void, std::string> check_builtin_model_file(const ProviderConfig& config) {
  const std::string_view model = config.model ? std::string_view(*config.model) : std::string_view();
  if (is_gguf_path(model) && !path_exists(model)) {
    return std::unexpected(fmt::format(
        "The selected built-in model file is missing: {}. It may have been deleted or moved. Download it again or "
        "choose another model in AI Settings.",
        model));
  }
  return {};
}

// Refuses only when all of these hold: the mode is Strict, the model is not a .gguf path, an
// endpoint is configured, and that endpoint is not on this machine. The model is tested first
// because a .gguf model is meant for the built-in engine, so a leftover remote endpoint in the
// settings should not block it.
std::expected<void, std::string> local_endpoint_privacy(PrivacyMode mode, const ProviderConfig& config) {
  if (mode != PrivacyMode::Strict) return {};
  const std::string_view model = config.model ? std::string_view(*config.model) : std::string_view();
  if (is_gguf_path(model)) return {};
  // With no endpoint configured the callers use `kDefaultLocalEndpoint`, which is not checked
  // here.
  if (!config.endpoint) return {};
  if (endpoint_is_loopback(*config.endpoint)) return {};
  return std::unexpected(fmt::format(
      "Privacy mode is Strict / Air-Gapped, and the local AI endpoint {} is not on this machine, so this request would "
      "leave it. Use the built-in engine or an Ollama on localhost, or change the privacy mode in AI settings.",
      *config.endpoint));
}

// Keeps two failures apart: a mode that cannot be read is Refused, while a mode that forbids the
// endpoint is Privacy. Either way the turn stops, so an unreadable setting is not treated as
// permission.
std::expected<void, ProviderError> check_local_endpoint_privacy(const ProviderConfig& config) {
  auto mode = current_privacy_mode();
  if (!mode) return provider_failure(ProviderErrorKind::Refused, std::move(mode.error()));
  auto permitted = local_endpoint_privacy(*mode, config);
  if (!permitted) return provider_failure(ProviderErrorKind::Privacy, std::move(permitted.error()));
  return {};
}

// Advice only; nothing is blocked. Strict mode gives no warning because `local_endpoint_privacy`
// deals with remote endpoints there. An endpoint that does not parse, uses a scheme other than
// http or names this machine gives none either.
std::optional<std::string> endpoint_warning(PrivacyMode mode, const ProviderConfig& config) {
  if (mode == PrivacyMode::Strict || !config.endpoint) return std::nullopt;
  const auto url = platform::parse_url(*config.endpoint);
  if (!url || url->scheme != "http" || url->host.empty() || platform::host_is_loopback(url->host)) return std::nullopt;
  return fmt::format(
      "The Ollama endpoint {} is a plain http address of another machine: conversations sent to it cross the network "
      "unencrypted. Use an https address, or an Ollama on this machine.",
      *config.endpoint);
}

// ---- Ollama ----

namespace {

// The mutex guards `launcher`; hold it only to copy or replace the value, not while calling it.
struct LauncherSlot {
  std::mutex mutex;
  OllamaLauncher launcher;
};
LauncherSlot& launcher_slot() {
  // Allocated once and not deleted, so a thread still running while the program exits does not
  // meet a destroyed mutex. The language makes the first initialisation thread-safe.
  static LauncherSlot* slot = new LauncherSlot();
  return *slot;
}

// Asks for the model list, which makes no model generate anything. A failed exchange and an error
// status both count as not answering, so a different server on that port passes only if it serves
// this path with success.
bool ollama_answers(const platform::HttpClient& probe, const std::string& endpoint) {
  platform::HttpRequest request;
  request.url = endpoint + "/api/tags";
  auto response = probe.send(request);
  return response && response->success();
}

}  // namespace

std::expected<OllamaClient, std::string> ollama_client_from_config(const ProviderConfig& config,
                                                                   const platform::HttpOptions& base) {
  platform::HttpOptions options = base;
  options.connect_timeout = std::chrono::seconds(5);
  // Zero stands for "no limit chosen": a caller's own total limit is kept, and only an unset one
  // becomes the provider's limit. The connect timeout, by contrast, is replaced whatever the
  // caller set.
  if (options.total_timeout.count() == 0) options.total_timeout = provider_time_limit(ProviderType::Local);
  options.use_proxy = true;  // never for an endpoint on this machine
  return OllamaClient{config.endpoint.value_or(std::string(kDefaultLocalEndpoint)), config.model.value_or(""),
                      platform::HttpClient(options)};
}

// Tries the usual install places before PATH, because a program started from a desktop may have a
// shorter PATH than the user's shell.
std::optional<std::filesystem::path> ollama_executable() {
  for (const char* known : {"/usr/local/bin/ollama", "/usr/bin/ollama", "/snap/bin/ollama"}) {
    // `access` with X_OK also succeeds for a directory that can be searched, hence the second test
    // for a regular file.
    if (::access(known, X_OK) == 0 && std::filesystem::is_regular_file(known)) return std::filesystem::path(known);
  }
  return platform::find_on_path("ollama");
}

bool find_ollama_executable() { return ollama_executable().has_value(); }

OllamaLauncher builtin_ollama_launcher() {
  OllamaLauncher launcher;
  launcher.find_executable = find_ollama_executable;
  // Success means only that the process was launched, not that it answers yet;
  // `ollama_ready_for_turn` polls for that. The executable is looked up again here, as it may have
  // gone since `find_executable` was asked.
  launcher.start = []() -> std::expected<void, std::string> {
    const auto program = ollama_executable();
    if (!program) return std::unexpected(std::string("ollama is not installed"));
    platform::LaunchOptions options;
    options.new_session = true;  // it serves on after the program ends
    auto child = platform::launch_process(program->string(), {"serve"}, options);
    if (!child) return std::unexpected(std::move(child.error()));
    child->detach();
    return {};
  };
  return launcher;
}

// Takes effect from the next start onwards; a start already under way goes on with its own copy.
// Installing a launcher with either function empty brings back the built-in one, see
// `ollama_ready_for_turn`.
void install_ollama_launcher(OllamaLauncher launcher) {
  std::lock_guard lock(launcher_slot().mutex);
  launcher_slot().launcher = std::move(launcher);
}

// The same work as `ollama_ready_for_turn` for callers that need only the text; the error kind is
// dropped.
std::expected<bool, std::string> ensure_ollama_running(const std::string& endpoint, OllamaWait wait) {
  auto ready = ollama_ready_for_turn(endpoint, wait);
  if (!ready) return std::unexpected(std::move(ready.error().text));
  return *ready;
}

// The value tells who started the service: false when it already answered, true when it was
// launched here and then came up. Both mean ready. The failure kinds differ by cause: Network for
// a silent remote endpoint, Refused when Ollama is absent or will not launch, Limit when it
// launched but did not answer in time.
std::expected<bool, ProviderError> ollama_ready_for_turn(const std::string& endpoint, OllamaWait wait) {
  using enum ProviderErrorKind;
  platform::HttpOptions options;
  options.connect_timeout = std::chrono::seconds(2);
  // Short limits, so that a port that accepts connections but stays silent delays the turn by at
  // most five seconds for each probe.
  options.total_timeout = std::chrono::seconds(5);
  const platform::HttpClient probe(options);
  if (ollama_answers(probe, endpoint)) return false;
  // Only an Ollama on this machine can be started from here; one on another machine that does not
  // answer is reported as unreachable at its address, whatever is installed here.
  if (!endpoint_is_loopback(endpoint)) return provider_failure(Network, ollama_unreachable_text(endpoint));

  OllamaLauncher launcher;
  {
    std::lock_guard lock(launcher_slot().mutex);
    // Copied under the lock and called outside it: launching and polling can take seconds and
    // would otherwise hold up `install_ollama_launcher`.
    launcher = launcher_slot().launcher;
  }
  // A launcher missing either function is replaced as a whole, so the two functions called below
  // come from the same source.
  if (!launcher.find_executable || !launcher.start) launcher = builtin_ollama_launcher();
  if (!launcher.find_executable()) {
    return provider_failure(
        Refused,
        fmt::format("Ollama is not installed. Download it from {} and install it, then try again.", kOllamaDownload));
  }
  if (auto started = launcher.start(); !started) {
    return provider_failure(Refused, fmt::format("Failed to start Ollama: {}", started.error()));
  }
  // Pauses before each probe, since a process launched a moment ago is rarely listening yet. With
  // `wait.steps` at 0 the service is launched and the failure below follows at once.
  for (int step = 0; step < wait.steps; ++step) {
    std::this_thread::sleep_for(wait.pause);
    if (ollama_answers(probe, endpoint)) return true;
  }
  return provider_failure(
      Limit, "Started Ollama but it did not become ready within 10 seconds. Check ollama logs for errors.");
}

// Recognises one refusal that the user can resolve by choosing another model. It needs both status
// 400 and the exact, case-sensitive phrase; the same phrase under another status gets the general
// text.
std::string ollama_status_failure(std::string_view model, int status, std::string_view body) {
  if (status == 400 && body.find("does not support tools") != std::string_view::npos) {
    return fmt::format(
        "{} cannot call tools, so the assistant can talk but cannot do anything — it drives the app by calling "
        "tools (creating gates, reading statistics, running auto-gating).\n\nChoose a tool-capable model in AI "
        "Settings. Models without tool support are marked there. If none of your installed models qualify, pull "
        "one — for example:\n\n    ollama pull qwen2.5:14b",
        model);
  }
  return status_failure("Ollama error", status, body);
}

std::string ollama_unreachable_text(std::string_view endpoint) {
  return fmt::format(
      "Could not reach Ollama at {}. Make sure Ollama is running on that machine and listens on that address "
      "(OLLAMA_HOST), that no firewall blocks the port, and that the address in AI Settings (Local LLM) is right.",
      endpoint);
}

json::Json build_chat_request(std::string_view model, const ChatTurnRequest& request, bool stream) {
  // The `false` takes the place of the engine profile's `allow_system_role` in `build_chat_body`:
  // for Ollama the system role is not allowed in the converted history, whatever the model.
  json::Json body{{"model", model}, {"messages", provider::to_openai_messages(request, false)}, {"stream", stream}};
  // A streamed reply carries its token counts only when asked for them.
  if (stream) body["stream_options"] = {{"include_usage", true}};
  if (!request.tools.empty()) body["tools"] = provider::openai_tools(request.tools);
  return body;
}

// Looks in two places in order: the OpenAI-style "usage" object, then the counters at the top
// level of the reply. A "usage" object without a readable count does not end the search. One count
// is enough: {"usage": {"prompt_tokens": 12}} gives 12 and 0. With no count at all the result is
// none, which keeps "unknown" distinct from zero tokens.
std::optional<TokenUsage> ollama_usage(const json::Json& reply) {
  const auto count = [](const json::Json& record, const char* key) -> std::optional<std::uint64_t> {
    const auto it = record.find(key);
    if (it == record.end()) return std::nullopt;
    // Negative numbers, fractions and strings are treated as absent, so a cast cannot turn -1 into
    // a huge count.
    if (it->is_number_unsigned()) return it->get<std::uint64_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
      return static_cast<std::uint64_t>(it->get<std::int64_t>());
    return std::nullopt;
  };
  if (!reply.is_object()) return std::nullopt;
  if (const auto usage = reply.find("usage"); usage != reply.end() && usage->is_object()) {
    const auto prompt = count(*usage, "prompt_tokens");
    const auto completion = count(*usage, "completion_tokens");
    if (prompt || completion) return TokenUsage{prompt.value_or(0), completion.value_or(0)};
  }
  const auto prompt = count(reply, "prompt_eval_count");
  const auto completion = count(reply, "eval_count");
  if (prompt || completion) return TokenUsage{prompt.value_or(0), completion.value_or(0)};
  return std::nullopt;
}

platform::HttpRequest ollama_chat_request(const OllamaClient& client, const ChatTurnRequest& request, bool stream) {
  platform::HttpRequest http_request;
  http_request.method = "POST";
  http_request.url = client.endpoint + "/v1/chat/completions";
  http_request.add_header("content-type", "application/json");
  http_request.body = body_text(build_chat_request(client.model, request, stream));
  return http_request;
}

ChatResult ollama_chat_with_tools(const OllamaClient& client, const ChatTurnRequest& request) {
  const platform::HttpRequest http_request = ollama_chat_request(client, request, false);

  const ExchangeTexts texts{
      kOllamaUnreachable, "Failed to parse Ollama response: {}",
      [&](int status, std::string_view body) { return ollama_status_failure(client.model, status, body); }};
  auto response = send_exchange(client.http, http_request, texts);
  if (!response) return std::unexpected(std::move(response.error()));
  auto parsed = platform::parse_reply(response->body);
  // Shares the reader with the built-in engine but leaves usage out: it would look only for the
  // "usage" record, while `ollama_usage` also knows the top-level counters.
  auto reply = parsed ? llama_server::read_local_reply(*parsed, "", false, "OllamaOpenAIResponse")
                      : std::expected<ChatResponse, std::string>(std::unexpected(std::move(parsed.error())));
  if (!reply) {
    return provider_failure(
        ProviderErrorKind::Format,
        fmt::format("Failed to parse Ollama response: error decoding response body: {} for url ({})", reply.error(),
                    http_request.url));
  }
  // `parsed` can be dereferenced here because `reply` holds a value only when parsing succeeded.
  reply->usage = ollama_usage(*parsed);
  return std::move(*reply);
}

// The order of the steps matters. Privacy comes first, before a probe or a message can reach the
// endpoint; the model checks come next, so that no server is started for a turn that cannot run;
// only then is the engine or Ollama made ready.
ChatResult chat_with_tools(const ProviderConfig& config, const ChatTurnRequest& request,
                           const platform::HttpOptions& options) {
  using enum ProviderErrorKind;
  if (auto permitted = check_local_endpoint_privacy(config); !permitted) {
    return std::unexpected(std::move(permitted.error()));
  }
  const std::string model = config.model.value_or(std::string());
  // Has to come before the Ollama branch: a missing .gguf file would otherwise fall through to it,
  // and its path would be sent as a model name.
  if (auto present = check_builtin_model_file(config); !present) {
    return provider_failure(Refused, std::move(present.error()));
  }
  // Trimmed only for this test, so a model of blanks is caught as well; the text passed on stays
  // as configured.
  if (unicode::trim(model).empty()) {
    return provider_failure(
        Refused, "No local model selected. Download one or choose one in AI Settings (Local LLM), then try again.");
  }
  if (is_gguf_path(model) && path_exists(model)) {
    // `engine_chat` works on whatever engine is current, so the engine has to be set up for this
    // model first.
    if (auto ready = prepare_builtin_engine(model); !ready) return provider_failure(Refused, std::move(ready.error()));
    return llama_server::engine_chat(request, options.cancel);
  }

  const std::string endpoint = config.endpoint.value_or(std::string(kDefaultLocalEndpoint));
  // Whether Ollama was already running or was started just now makes no difference here; only the
  // failure counts.
  if (auto running = ollama_ready_for_turn(endpoint); !running) return std::unexpected(std::move(running.error()));
  auto client = ollama_client_from_config(config, options);
  if (!client) return provider_failure(Refused, std::move(client.error()));
  return ollama_chat_with_tools(*client, request);
}

// ---- the Ollama service's models ----

namespace {

struct OllamaModel {
  std::string name;
};
json::ReadStatus read_value(const json::Json& value, OllamaModel& out) {
  return json::read_record(value, "OllamaModel", json::field("name", out.name));
}
struct OllamaTagsResponse {
  std::vector<OllamaModel> models;
};
json::ReadStatus read_value(const json::Json& value, OllamaTagsResponse& out) {
  return json::read_record(value, "OllamaTagsResponse", json::field("models", out.models));
}
struct OllamaShowResponse {
  // Optional, because a service that does not report capabilities must be told apart from one that
  // reports an empty list: the first leads to Unknown, the second to No.
  std::optional<std::vector<std::string>> capabilities;
};
json::ReadStatus read_value(const json::Json& value, OllamaShowResponse& out) {
  return json::read_record(value, "OllamaShowResponse", json::field("capabilities", out.capabilities));
}

// Works for any record with a `read_value` overload above. The object test comes first, so a list
// or a bare string fails as a wrong type before the fields are looked at.
template <class Record>
std::expected<Record, std::string> read_reply(std::string_view body) {
  auto parsed = platform::parse_reply(body);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (!parsed->is_object()) return std::unexpected(json::invalid_type(*parsed, "a map"));
  Record record;
  if (auto read = read_value(*parsed, record); !read) return std::unexpected(std::move(read.error()));
  return record;
}

// A pull can move many gigabytes within one exchange, so it has a client of its own with 1800
// seconds, half an hour, in place of the limits of a chat turn.
platform::HttpClient pull_client(const std::string& endpoint) {
  platform::HttpOptions options;
  options.connect_timeout = std::chrono::seconds(10);
  options.total_timeout = std::chrono::seconds(1800);
  options.stall_timeout = std::chrono::seconds(0);  // a pull answers only when it is done
  options.use_proxy = !endpoint_is_loopback(endpoint);
  return platform::HttpClient(options);
}

}  // namespace

std::string_view json_name(ToolSupport support) {
  switch (support) {
    case ToolSupport::Yes: return "yes";
    case ToolSupport::No: return "no";
    case ToolSupport::Unknown: break;
  }
  return "unknown";
}

json::OrderedJson ollama_models_json(const std::vector<OllamaModelInfo>& models) {
  json::OrderedJson out = json::OrderedJson::array();
  for (const auto& model : models) {
    json::OrderedJson item;
    item["name"] = model.name;
    item["tools"] = json_name(model.tools);
    out.push_back(std::move(item));
  }
  return out;
}

// No is given only on evidence: a readable capability list without "tools". A failed exchange, an
// error status, an unreadable body or a missing list all give Unknown, so a passing fault does not
// mark a model as unable to call tools.
ToolSupport ollama_tool_support(const OllamaClient& client, const std::string& model) {
  platform::HttpRequest request;
  request.method = "POST";
  request.url = client.endpoint + "/api/show";
  request.add_header("content-type", "application/json");
  request.body = json::Json{{"model", model}}.dump();
  auto reply = client.http.send(request);
  if (!reply || !reply->success()) return ToolSupport::Unknown;
  auto show = read_reply<OllamaShowResponse>(reply->body);
  if (!show || !show->capabilities) return ToolSupport::Unknown;
  const auto& list = *show->capabilities;
  return std::find(list.begin(), list.end(), "tools") != list.end() ? ToolSupport::Yes : ToolSupport::No;
}

// One request gets the names, then one query for each model runs on the blocking pool, so the
// queries can overlap. Results are collected in the service's order, whichever query ends first. A
// failed query costs only that model's tool answer, not the list.
std::expected<std::vector<OllamaModelInfo>, std::string> list_ollama_models(const OllamaClient& client) {
  platform::HttpRequest request;
  request.url = client.endpoint + "/api/tags";
  auto reply = client.http.send(request);
  if (!reply) {
    // Status 0 means that no reply arrived, so asking whether Ollama runs makes sense; with a
    // status, something did answer and the text says so.
    if (reply.error().status == 0) {
      return std::unexpected(fmt::format("Failed to connect to Ollama: {}. Is Ollama running?", reply.error().text));
    }
    return std::unexpected(fmt::format("Failed to parse Ollama response: {}", reply.error().text));
  }
  auto tags = read_reply<OllamaTagsResponse>(reply->body);
  if (!tags) {
    return std::unexpected(fmt::format("Failed to parse Ollama response: error decoding response body: {} for url ({})",
                                       tags.error(), request.url));
  }
  std::vector<std::future<ToolSupport>> queries;
  queries.reserve(tags->models.size());
  for (const auto& model : tags->models) {
    queries.push_back(platform::Runtime::get().spawn_blocking(
        [&client, name = model.name] { return ollama_tool_support(client, name); }));
  }
  std::vector<OllamaModelInfo> models;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    ToolSupport tools = ToolSupport::Unknown;
    // `get` waits for the query and rethrows what it threw. Swallowing that keeps the loop going
    // until each future has been waited for; leaving early would let the remaining queries use a
    // client that may be gone.
    try {
      tools = queries[i].get();
    } catch (...) {
    }
    models.push_back({tags->models[i].name, tools});
  }
  return models;
}

// Takes the first Local entry; later ones are ignored. Moving it out is fine because `providers`
// is this function's own copy, so the stored settings are untouched.
std::expected<ProviderConfig, std::string> local_provider_config() {
  auto providers = copy_providers();
  if (!providers) return std::unexpected(std::move(providers.error()));
  for (auto& entry : *providers) {
    if (entry.provider_type == ProviderType::Local) return std::move(entry);
  }
  return std::unexpected(std::string("Local provider not configured"));
}

// Reports without starting anything. A service that does not answer is a normal result with
// "running" false and no models; only a missing configuration or client is a failure. "installed"
// concerns this machine alone, so it can be false while a remote Ollama runs.
std::expected<json::OrderedJson, std::string> ollama_status() {
  auto config = local_provider_config();
  if (!config) return std::unexpected(std::move(config.error()));
  auto client = ollama_client_from_config(*config);
  if (!client) return std::unexpected(std::move(client.error()));
  const bool installed = find_ollama_executable();
  platform::HttpRequest probe;
  probe.url = client->endpoint + "/api/tags";
  const auto reply = client->http.send(probe);
  const bool running = reply && reply->success();
  std::vector<OllamaModelInfo> models;
  if (running) {
    // If the listing fails after the probe succeeded, the models stay empty and "running" stays
    // true.
    if (auto listed = list_ollama_models(*client)) models = std::move(*listed);
  }
  json::OrderedJson out;
  out["installed"] = installed;
  out["running"] = running;
  out["models"] = ollama_models_json(models);
  out["model_ready"] = std::any_of(models.begin(), models.end(),
                                   [&](const OllamaModelInfo& m) { return m.name == client->model; });
  out["configured_model"] = client->model;
  return out;
}

// Unlike `ollama_status`, a service that cannot be listed is a failure here, so an empty array
// means that Ollama has no models.
std::expected<json::OrderedJson, std::string> list_local_models() {
  auto config = local_provider_config();
  if (!config) return std::unexpected(std::move(config.error()));
  auto client = ollama_client_from_config(*config);
  if (!client) return std::unexpected(std::move(client.error()));
  auto models = list_ollama_models(*client);
  if (!models) return std::unexpected(std::move(models.error()));
  return ollama_models_json(*models);
}

std::expected<std::string, std::string> ensure_ollama_service() {
  auto config = local_provider_config();
  if (!config) return std::unexpected(std::move(config.error()));
  auto started = ensure_ollama_running(config->endpoint.value_or(std::string(kDefaultLocalEndpoint)));
  if (!started) return std::unexpected(std::move(started.error()));
  return std::string(*started ? "Ollama started successfully" : "Ollama is already running");
}

std::expected<std::string, std::string> pull_ollama_model(const std::string& model) {
  auto config = local_provider_config();
  if (!config) return std::unexpected(std::move(config.error()));
  auto client = ollama_client_from_config(*config);
  if (!client) return std::unexpected(std::move(client.error()));
  // Comes before the pull because the download is done by the service itself; this can launch
  // Ollama and wait for it.
  if (auto running = ensure_ollama_running(config->endpoint.value_or(std::string(kDefaultLocalEndpoint))); !running) {
    return std::unexpected(std::move(running.error()));
  }
  platform::HttpRequest request;
  request.method = "POST";
  request.url = client->endpoint + "/api/pull";
  request.add_header("content-type", "application/json");
  json::OrderedJson body;
  body["name"] = model;
  // Without streaming the service sends one answer at the end instead of progress records, so one
  // exchange covers the whole download.
  body["stream"] = false;
  request.body = body.dump();
  const auto http = pull_client(client->endpoint);
  auto reply = http.send(request);
  if (!reply && reply.error().status == 0) {
    return std::unexpected(fmt::format("Failed to pull model: {}. Is Ollama running?", reply.error().text));
  }
  const int status = reply ? reply->status : reply.error().status;
  if (status >= 200 && status <= 299) return fmt::format("Model '{}' is ready", model);
  // The body may hold any bytes; lossy decoding keeps the message valid UTF-8.
  const std::string text = reply ? unicode::decode_utf8_lossy(reply->body) : std::string();
  return std::unexpected(fmt::format("Ollama pull error ({}): {}", platform::status_line(status), text));
}

bool llama_server_is_installed() {
  const auto control = llama_server::engine_control();
  // The lookup itself may be unset, which counts as not installed; calling it without that test
  // would fail.
  return control.find_engine_binary && control.find_engine_binary().has_value();
}

// Gathers what the engine needs to load this file: that its binary exists, and how many layers to
// give the GPU. The GPU and size lookups are optional help and fall back to 0; only a missing
// binary, a missing `ensure_engine_for_model` or that call's own failure stops the turn.
std::expected<void, std::string> prepare_builtin_engine(const std::string& model) {
  if (!llama_server_is_installed()) {
    return std::unexpected(std::string(
        "GGUF model selected but llama-server is not installed. Download it from the Local AI settings, or switch to "
        "Ollama mode."));
  }
  const auto control = llama_server::engine_control();
  std::uint64_t vram_mb = 0;
  if (control.probe_gpu_memory_mb) {
    // The largest single card counts, not the sum: 8192 and 24576 give 24576. With no card
    // reported it stays 0.
    for (std::uint64_t memory : control.probe_gpu_memory_mb()) vram_mb = std::max(vram_mb, memory);
  }
  std::error_code error;
  // This overload reports through `error` instead of throwing. On failure `length` holds the
  // largest possible value, so it must not be used before `error` is checked.
  const auto length = std::filesystem::file_size(model, error);
  const std::uint64_t model_bytes = error ? 0 : static_cast<std::uint64_t>(length);
  // The units differ: memory goes in as megabytes, the model size as bytes. Without a suggestion
  // function no layers go to the GPU.
  const std::int32_t gpu_layers = control.suggest_gpu_layers ? control.suggest_gpu_layers(vram_mb, model_bytes) : 0;
  if (!control.ensure_engine_for_model) {
    return std::unexpected(std::string("llama-server not initialized. Select a model first."));
  }
  return control.ensure_engine_for_model(model, gpu_layers);
}

}  // namespace local

}  // namespace morvantix::ai
