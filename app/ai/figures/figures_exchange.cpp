// The exchange with Graph Builder: each figure request goes to the pages as one event with a fresh
// id, and its waiter is parked in one process-wide table until the page answers through
// ai_figure_reply, the time limit passes, or the request is given up. The table's lock is held only
// for one insert or removal, never while an event is sent or a waiter waits; an answer is handed
// over after the lock is released.

#include <sys/random.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>

#include "app/ai/figures/figures.hpp"
#include "app/platform/call_cancel.hpp"
#include "app/platform/events.hpp"
#include "core/common/json_writer.hpp"
#include "core/common/poison_lock.hpp"

namespace morvantix::ai::figures {

namespace {

// How often a wait for the page looks whether the request's caller has gone.
constexpr auto kCallerCheckInterval = std::chrono::milliseconds(200);

// One answer from the page to one waiting request.
struct OneShot {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<Json> value;
  bool sender_gone = false;    // the table's entry was dropped without an answer
  bool receiver_gone = false;  // the waiter has finished; later answers are dropped
};

// The sending half kept in the table; dropping it unanswered tells the waiter so.
class Sender {
 public:
  explicit Sender(std::shared_ptr<OneShot> state) : state_(std::move(state)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&&) noexcept = default;
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->sender_gone = true;
    }
    state_->ready.notify_all();
  }

  // Hands the value over, or drops it when the waiter is gone.
  void send(Json value) && {
    auto state = std::move(state_);
    {
      std::lock_guard lock(state->mutex);
      if (!state->receiver_gone) state->value = std::move(value);
      state->sender_gone = true;
    }
    state->ready.notify_all();
  }

 private:
  std::shared_ptr<OneShot> state_;
};

struct PendingFigureReplies {
  common::PoisonLock lock;
  std::unordered_map<std::string, Sender> waiting;  // guarded by lock
};

PendingFigureReplies& pending_replies() {
  static auto* table = new PendingFigureReplies();  // kept until the process ends
  return *table;
}

// The sender of the id taken out of the table (none when there is none); the poisoned-lock text
// when the table cannot be used.
std::expected<std::optional<Sender>, std::string> take_pending(std::string_view request_id) {
  auto& table = pending_replies();
  auto guard = table.lock.lock();
  if (!guard) return std::unexpected(std::string(common::kPoisonedLockText));
  const auto it = table.waiting.find(std::string(request_id));
  if (it == table.waiting.end()) return std::optional<Sender>();
  std::optional<Sender> sender(std::move(it->second));
  table.waiting.erase(it);
  return sender;
}

std::expected<void, std::string> emit_to_webviews(std::string_view event, const Json& payload) {
  try {
    // Kept in the sorted key order of `payload`.
    const json::OrderedJson ordered = json::OrderedJson::parse(payload.dump());
    if (platform::EventHub::get().emit(event, ordered) == 0) {
      return std::unexpected(std::string("no window of the program is open to receive it"));
    }
    return {};
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

}  // namespace

std::string new_request_id() {
  unsigned char bytes[16];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  std::string id;
  id.reserve(36);
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id.push_back('-');
    id += fmt::format("{:02x}", bytes[i]);
  }
  return id;
}

void drop_pending_reply(std::string_view request_id) {
  // The sender, when there was one, is dropped here, outside the table's lock.
  (void)take_pending(request_id);
}

std::expected<void, std::string> deliver_figure_reply(std::string_view request_id, Json reply) {
  auto sender = take_pending(request_id);
  if (!sender) return std::unexpected(sender.error());
  if (*sender) std::move(**sender).send(std::move(reply));
  return {};
}

std::expected<Json, std::string> request_graph_builder(std::string_view kind, Json payload,
                                                       std::chrono::seconds limit) {
  const std::string id = new_request_id();
  auto state = std::make_shared<OneShot>();
  {
    auto& table = pending_replies();
    auto guard = table.lock.lock();
    if (!guard) return std::unexpected(std::string(common::kPoisonedLockText));
    std::optional<Sender> replaced;
    if (auto it = table.waiting.find(id); it != table.waiting.end()) {
      replaced.emplace(std::move(it->second));
      table.waiting.erase(it);
    }
    table.waiting.emplace(id, Sender(state));
    guard.reset();  // the replaced sender (never in practice) is dropped after the lock
  }

  Json event = Json::object();
  event["request_id"] = id;
  event["kind"] = std::string(kind);
  event["payload"] = std::move(payload);
  if (auto sent = emit_to_webviews(kFigureRequestEvent, event); !sent) {
    drop_pending_reply(id);
    return std::unexpected(fmt::format("could not reach Graph Builder: {}", sent.error()));
  }

  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::optional<Json> answer;
  bool closed = false;
  bool caller_gone = false;
  {
    std::unique_lock lock(state->mutex);
    // The channel is looked at before the clock, so an answer present at the deadline wins. The
    // wait wakes now and then to see whether the request's caller has gone.
    while (true) {
      if (state->value || state->sender_gone) break;
      if (platform::current_call_cancelled()) {
        caller_gone = true;
        break;
      }
      const auto wake = std::min(deadline, std::chrono::steady_clock::now() + kCallerCheckInterval);
      if (state->ready.wait_until(lock, wake) == std::cv_status::timeout && wake == deadline) {
        if (!state->value && !state->sender_gone) break;
      }
    }
    if (state->value) {
      answer = std::move(state->value);
    } else {
      closed = state->sender_gone;
    }
    state->receiver_gone = true;
  }
  drop_pending_reply(id);
  if (answer) return std::move(*answer);
  if (closed) return std::unexpected(std::string("Graph Builder closed before answering"));
  if (caller_gone)
    return std::unexpected(std::string("the request's caller has gone; Graph Builder was not waited for"));
  return std::unexpected(fmt::format("Graph Builder did not answer within {} s", limit.count()));
}

// ---- payloads and runs ----

Json build_payload(const FigureRequest& request) {
  Json groups = Json::array();
  for (const auto& group : request.groups) {
    Json entry = Json::object();
    entry["label"] = group.label;
    entry["file_path"] = group.file_path;
    entry["gate_id"] = json::value_or_null<Json>(group.gate_id);
    groups.push_back(std::move(entry));
  }
  Json pairs = Json::array();
  for (const auto& [a, b] : request.bracket_pairs) pairs.push_back(Json::array({a, b}));

  Json payload = Json::object();
  payload["measure"] = request.measure;
  payload["parameter_index"] = json::value_or_null<Json>(request.parameter_index);
  payload["freq_group_by"] = request.freq_group_by;
  payload["groups"] = std::move(groups);
  payload["condition_gate_id"] = json::value_or_null<Json>(request.condition_gate_id);
  payload["chart_type"] = request.chart_type;
  payload["center"] = request.center;
  payload["error_bars"] = request.error_bars;
  payload["test"] = json::value_or_null<Json>(request.test);
  payload["post_hoc"] = json::value_or_null<Json>(request.post_hoc);
  payload["control"] = json::value_or_null<Json>(request.control);
  payload["brackets"] = request.brackets;
  payload["bracket_pairs"] = std::move(pairs);
  payload["label_style"] = request.label_style;
  payload["show_n"] = request.show_n;
  payload["show_points"] = request.show_points;
  payload["title"] = json::value_or_null<Json>(request.title);
  return payload;
}

Json export_payload(const ExportRequest& request) {
  Json payload = Json::object();
  payload["format"] = request.format;
  payload["width"] = json::finite_or_null<Json>(request.width);
  payload["height"] = json::finite_or_null<Json>(request.height);
  payload["dpi"] = json::finite_or_null<Json>(request.dpi);
  return payload;
}

std::expected<FigureReport, std::string> run_build_figure(const FigureRequest& request) {
  auto answer = request_graph_builder("build", build_payload(request), kBuildFigureLimit);
  if (!answer) return std::unexpected(std::move(answer.error()));
  auto report = read_figure_report(*answer);
  if (!report) return std::unexpected(fmt::format("unreadable figure report: {}", report.error()));
  return report;
}

std::expected<ExportReport, std::string> run_export_figure(const ExportRequest& request) {
  auto answer = request_graph_builder("export", export_payload(request), kExportFigureLimit);
  if (!answer) return std::unexpected(std::move(answer.error()));
  auto report = read_export_report(*answer);
  if (!report) return std::unexpected(fmt::format("unreadable export report: {}", report.error()));
  return report;
}

std::expected<FigureBuilt, std::string> build_figure_for_model(const Json& arguments, const WorkspaceContext& workspace,
                                                               Channels channels) {
  auto request = read_figure_request(arguments, workspace, channels);
  if (!request) return std::unexpected(std::move(request.error()));
  auto report = run_build_figure(*request);
  if (!report) return std::unexpected(std::move(report.error()));
  if (!report->ok) return FigureBuilt{false, std::move(report->error), {}};
  return FigureBuilt{true, std::nullopt, figure_report_text(*request, *report)};
}

FigureBridge graph_builder_bridge() {
  FigureBridge bridge;
  bridge.build = build_figure_for_model;
  bridge.export_figure = run_export_figure;
  return bridge;
}

}  // namespace morvantix::ai::figures
