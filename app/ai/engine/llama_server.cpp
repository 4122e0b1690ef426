/*
 * Holds the process-wide engine state and the operations on a running engine: building requests to
 * it, publishing its address, stopping it, and handing out the control functions. Two levels of
 * lock are at work: the state lock guards which engine is current, and an engine's child_lock
 * guards its process. shutdown takes them in that order, so code that holds child_lock must not
 * wait for the state lock. The small fields of an engine sit behind a separate mutex, held within
 * a single accessor.
 */
#include "app/ai/engine/llama_server.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/ai/engine/system.hpp"
#include "core/common/unicode.hpp"

namespace morvantix::ai::llama_server {

platform::HttpRequest engine_request(const EngineAddress& address, std::string_view method, std::string_view path) {
  platform::HttpRequest request;
  request.method = std::string(method);
  request.url = fmt::format("http://127.0.0.1:{}{}", address.port, path);
  if (!address.api_key.empty()) {
    platform::SecretString value("Bearer ");
    value.append(address.api_key.view());
    request.add_header("authorization", std::move(value));
  }
  if (method == "POST") request.add_header("content-type", "application/json");
  return request;
}

// Port and key come from one address snapshot, so a restart in between cannot pair the old port
// with the new key.
platform::HttpRequest engine_request(const RunningEngine& engine, std::string_view method, std::string_view path) {
  return engine_request(*engine.address(), method, path);
}

// Compares pointers, not contents: publish_address stores a new object on each call, so a restart
// on the same port still counts. The pointer passed as used has to be the one the request was
// built from.
bool started_again_since(const RunningEngine& engine, const std::shared_ptr<const EngineAddress>& used, int status) {
  return (status == 0 || status == 401) && !engine.stopping.load() && engine.address() != used;
}

RunningEngine::~RunningEngine() {
  // Does not wait: if another holder has the lock, the child is left alone here.
  auto guard = child_lock.try_lock();
  if (!guard || !child) return;
  if (!child->try_wait_status()) child->kill();
  child.reset();
}

std::optional<std::string> RunningEngine::last_error() const {
  std::lock_guard lock(fields_mutex_);
  return last_error_;
}
void RunningEngine::set_last_error(std::optional<std::string> text) {
  std::lock_guard lock(fields_mutex_);
  last_error_ = std::move(text);
}
std::optional<std::chrono::steady_clock::time_point> RunningEngine::starting_since() const {
  std::lock_guard lock(fields_mutex_);
  return starting_since_;
}
void RunningEngine::set_starting_since(std::optional<std::chrono::steady_clock::time_point> instant) {
  std::lock_guard lock(fields_mutex_);
  starting_since_ = instant;
}
std::optional<EngineLaunchPlan> RunningEngine::launch_plan() const {
  std::lock_guard lock(fields_mutex_);
  return launch_plan_;
}
void RunningEngine::set_launch_plan(std::optional<EngineLaunchPlan> plan) {
  std::lock_guard lock(fields_mutex_);
  launch_plan_ = plan;
}
std::shared_ptr<const EngineAddress> RunningEngine::address() const {
  std::lock_guard lock(fields_mutex_);
  // The first call stores the address it makes, so later calls return the same pointer until
  // publish_address replaces it; a new object per call would make started_again_since report a
  // restart that did not happen.
  if (!address_) {
    auto first = std::make_shared<EngineAddress>();
    first->port = port.load();
    address_ = std::move(first);
  }
  return address_;
}
void RunningEngine::publish_address(std::uint16_t at, platform::SecretString api_key) {
  auto next = std::make_shared<EngineAddress>();
  next->port = at;
  next->api_key = std::move(api_key);
  std::lock_guard lock(fields_mutex_);
  address_ = std::move(next);
}
EngineLaunchPlan RunningEngine::plan_in_force() const {
  return launch_plan().value_or(default_plan(n_gpu_layers, ctx_size));
}

EngineState& engine_state() {
  static EngineState* state = new EngineState();
  return *state;
}

platform::AsyncLock::Guard engine_state_lock() { return engine_state().lock.lock(); }

// The returned shared_ptr keeps the engine object alive after the lock is released, even if
// shutdown empties the slot meanwhile; its process may be stopped by then.
std::expected<std::shared_ptr<RunningEngine>, std::string> current_engine() {
  auto guard = engine_state_lock();
  if (!engine_state().running)
    return std::unexpected(std::string("llama-server not initialized. Select a model first."));
  return engine_state().running;
}

void stop_server(RunningEngine& engine) {
  engine.stopping.exchange(true);  // before queueing for the lock, so a start under way sees it
  auto guard = engine.child_lock.lock();
  if (engine.child) {
    if (engine.child->kill()) engine.child->wait_status();
    engine.child.reset();
  }
  engine.set_starting_since(std::nullopt);
}

void shutdown() {
  auto guard = engine_state_lock();
  auto engine = std::exchange(engine_state().running, nullptr);
  if (!engine) return;
  stop_server(*engine);
}

// ---- the control the local provider calls ----

namespace {

struct ControlSlot {
  std::mutex mutex;
  EngineControl control;
};
ControlSlot& control_slot() {
  static ControlSlot* slot = new ControlSlot();
  return *slot;
}

// One filled member is enough for the installed control to be used whole: members left empty are
// not filled in from builtin_control. Installing a control with all five empty brings the built-in
// one back.
bool empty_control(const EngineControl& c) {
  return !c.find_engine_binary && !c.probe_gpu_memory_mb && !c.suggest_gpu_layers && !c.ensure_engine_for_model &&
         !c.ensure_started;
}

}  // namespace

void install_engine_control(EngineControl control) {
  std::lock_guard lock(control_slot().mutex);
  control_slot().control = std::move(control);
}

EngineControl engine_control() {
  {
    std::lock_guard lock(control_slot().mutex);
    if (!empty_control(control_slot().control)) return control_slot().control;
  }
  return builtin_control();
}

EngineControl builtin_control() {
  EngineControl control;
  control.find_engine_binary = [] { return find_engine_binary(); };
  control.probe_gpu_memory_mb = [] {
    std::vector<std::uint64_t> memory;
    for (const auto& gpu : system::probe_gpus().gpus) memory.push_back(gpu.vram_mb);
    return memory;
  };
  control.suggest_gpu_layers = [](std::uint64_t vram, std::uint64_t bytes) { return engine_uses_gpu(vram, bytes); };
  control.ensure_engine_for_model = [](const fs::path& model, std::int32_t layers) {
    return chat_via_engine(model, layers);
  };
  control.ensure_started = [](RunningEngine& engine) { return ensure_started(engine); };
  return control;
}

}  // namespace morvantix::ai::llama_server
