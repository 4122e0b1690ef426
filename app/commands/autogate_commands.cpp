// Automatic gating commands: k-means, Gaussian-mixture and DBSCAN gates and the cluster-count
// curves. The clustering runs on the blocking pool, never on a command worker.

#include "app/analysis/auto_gate.hpp"
#include "app/commands/command_args.hpp"
#include "app/commands/command_groups.hpp"
#include "app/platform/runtime.hpp"

namespace morvantix::app {

namespace {

// The arguments every automatic-gating command reads around its own ones.
struct Channels {
  // The two indices come straight from the page and are not compared with the file's parameter
  // count here; they go to the analysis functions as sent.
  std::string path;
  std::size_t x = 0;
  std::size_t y = 0;
};

// Each command calls this first and read_sampling last, with its own arguments between them. Where
// several arguments are bad, the one read first is the one reported.
Channels read_channels(const Call& call) {
  Channels c;
  c.path = call.arg<std::string>("path");
  c.x = static_cast<std::size_t>(call.arg<std::uint64_t>("xParamIndex"));
  c.y = static_cast<std::size_t>(call.arg<std::uint64_t>("yParamIndex"));
  return c;
}

struct Sampling {
  // An absent `maxEvents` stays empty and is handed on that way, so no default limit is chosen at
  // this level.
  std::optional<std::uint64_t> max_events;
  std::optional<SpilloverInput> spillover;
  ShownScales scales;  // the plot's axes (`xScale`, `yScale`, named as for the density data)
};

// An absent scale still goes through axis_transform as an empty optional, so that function alone
// decides which axis a plot without a named scale gets.
Sampling read_sampling(const Call& call) {
  Sampling s;
  s.max_events = call.optional_arg<std::uint64_t>("maxEvents");
  s.spillover = optional_spillover_arg(call);
  s.scales.x = transforms::axis_transform(call.optional_arg<std::string>("xScale"));
  s.scales.y = transforms::axis_transform(call.optional_arg<std::string>("yScale"));
  return s;
}

// Runs the clustering job on the blocking pool and waits for its answer.
template <class Job>
CommandResult on_blocking_pool(Job&& job) {
  // The job is captured by reference, as the commands' own lambdas capture their locals. That
  // holds only because run_blocking returns after the job has ended; a call that did not wait
  // would leave these references dangling. The result is also turned into JSON on the pool, so a
  // large answer does not occupy the command worker.
  return platform::Runtime::get().run_blocking([&job]() -> CommandResult {
    auto result = job();
    if (!result) return std::unexpected(std::move(result.error()));
    return to_json(*result);
  });
}

CommandResult auto_gate_command(Call& call) {
  const Channels c = read_channels(call);
  const auto n_clusters = call.arg<std::uint64_t>("nClusters");
  const Sampling s = read_sampling(call);
  return on_blocking_pool([&] { return auto_gate(c.path, c.x, c.y, n_clusters, s.max_events, s.spillover, s.scales); });
}

CommandResult auto_gate_gmm_command(Call& call) {
  const Channels c = read_channels(call);
  const auto n_components = call.arg<std::uint64_t>("nComponents");
  const Sampling s = read_sampling(call);
  return on_blocking_pool(
      [&] { return auto_gate_gmm(c.path, c.x, c.y, n_components, s.max_events, s.spillover, s.scales); });
}

// DBSCAN takes a distance and a neighbour count in place of a number of clusters, which follows
// from the data.
CommandResult auto_gate_dbscan_command(Call& call) {
  const Channels c = read_channels(call);
  const auto eps = call.arg<double>("eps");
  const auto min_samples = call.arg<std::uint64_t>("minSamples");
  const Sampling s = read_sampling(call);
  return on_blocking_pool(
      [&] { return auto_gate_dbscan(c.path, c.x, c.y, eps, min_samples, s.max_events, s.spillover, s.scales); });
}

// Here `maxK` is the upper end of a range of cluster counts, not the count to gate with as
// `nClusters` is.
CommandResult auto_gate_elbow_command(Call& call) {
  const Channels c = read_channels(call);
  const auto max_k = call.arg<std::uint64_t>("maxK");
  const Sampling s = read_sampling(call);
  return on_blocking_pool(
      [&] { return auto_gate_elbow(c.path, c.x, c.y, max_k, s.max_events, s.spillover, s.scales); });
}

CommandResult auto_gate_gmm_bic_command(Call& call) {
  const Channels c = read_channels(call);
  const auto max_k = call.arg<std::uint64_t>("maxK");
  const Sampling s = read_sampling(call);
  return on_blocking_pool(
      [&] { return auto_gate_gmm_bic(c.path, c.x, c.y, max_k, s.max_events, s.spillover, s.scales); });
}

}  // namespace

void register_autogate_commands(CommandTable& table) {
  table.add_async("auto_gate", auto_gate_command);
  table.add_async("auto_gate_gmm", auto_gate_gmm_command);
  table.add_async("auto_gate_dbscan", auto_gate_dbscan_command);
  table.add_async("auto_gate_elbow", auto_gate_elbow_command);
  table.add_async("auto_gate_gmm_bic", auto_gate_gmm_bic_command);
}

}  // namespace morvantix::app
