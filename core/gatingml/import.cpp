#include "core/gatingml/import.hpp"

#include <unordered_map>

#include "core/common/json_writer.hpp"
#include "core/gatingml/read_document.hpp"

namespace morvantix::gatingml {

json::OrderedJson GatingMlImport::to_json() const {
  json::OrderedJson out = json::OrderedJson::object();
  json::OrderedJson gates_json = json::OrderedJson::array();
  for (const auto& gate : gates) {
    json::OrderedJson entry = json::OrderedJson::object();
    entry["id"] = gate.id;
    entry["name"] = gate.name;
    entry["parentId"] = json::value_or_null(gate.parent_id);
    entry["gate"] = gating::to_json(gate.gate);
    gates_json.push_back(std::move(entry));
  }
  json::OrderedJson skipped_json = json::OrderedJson::array();
  for (const auto& gate : skipped) {
    json::OrderedJson entry = json::OrderedJson::object();
    entry["id"] = gate.id;
    entry["name"] = gate.name;
    entry["reason"] = gate.reason.to_json();
    skipped_json.push_back(std::move(entry));
  }
  json::OrderedJson markers_json = json::OrderedJson::array();
  for (const auto& binding : marker_bindings) {
    json::OrderedJson entry = json::OrderedJson::object();
    entry["gate"] = binding.gate;
    entry["marker"] = binding.marker;
    entry["channel"] = binding.channel;
    markers_json.push_back(std::move(entry));
  }
  out["gates"] = std::move(gates_json);
  out["skipped"] = std::move(skipped_json);
  out["markerBindings"] = std::move(markers_json);
  out["switchTo"] = switch_to ? switch_to->to_json() : json::OrderedJson(nullptr);
  out["switchMatrix"] = switch_matrix ? switch_matrix->to_json() : json::OrderedJson(nullptr);
  return out;
}

namespace read {

namespace {

using Issue = GatingMlIssueKind;

struct Candidate {
  std::optional<std::size_t> matrix;              // none: uncompensated
  std::optional<CompensationSpace> switch_space;  // absent for the current state
};

CompensationSpace space_of(const MatrixRegistry& registry, std::optional<std::size_t> matrix) {
  return matrix ? registry.matrices[*matrix].space : CompensationSpace::uncompensated();
}

std::vector<Candidate> candidates_of(const ImportContext& context) {
  std::vector<Candidate> candidates;
  candidates.push_back({context.current_position, std::nullopt});
  const auto& acquisition = context.acquisition;
  if (acquisition.state == AcquisitionRecord::State::Usable &&
      (!context.current_position || *context.current_position != acquisition.position)) {
    candidates.push_back({acquisition.position, CompensationSpace::acquisition()});
  }
  if (context.current_position) candidates.push_back({std::nullopt, CompensationSpace::uncompensated()});
  for (const std::size_t position : context.registry.document_list) {
    const bool seen = std::any_of(candidates.begin(), candidates.end(),
                                  [&](const Candidate& c) { return c.matrix == std::optional<std::size_t>(position); });
    if (!seen) candidates.push_back({position, context.registry.matrices[position].space});
  }
  return candidates;
}

std::size_t importable_count(const std::vector<Outcome>& outcomes) {
  return static_cast<std::size_t>(std::count_if(
      outcomes.begin(), outcomes.end(), [](const Outcome& o) { return std::holds_alternative<std::monostate>(o); }));
}

}  // namespace

bool fits_space(const MatrixRegistry& registry, std::span<const DimensionBinding> bindings,
                std::optional<std::size_t> matrix) {
  if (!matrix) {
    return std::none_of(bindings.begin(), bindings.end(), [](const DimensionBinding& b) { return b.compensated; });
  }
  const auto& covered = registry.matrices[*matrix].covered;
  for (const auto& binding : bindings) {
    if (binding.compensated ? binding.position != *matrix : covered.contains(binding.parameter)) return false;
  }
  return true;
}

std::vector<Outcome> resolve_outcomes(std::span<const GateRecord> records, const MatrixRegistry& registry,
                                      std::optional<std::size_t> candidate) {
  const std::size_t n = records.size();
  std::unordered_map<std::string_view, std::size_t> by_id;
  for (std::size_t i = 0; i < n; ++i) by_id.try_emplace(records[i].id, i);

  constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);
  constexpr std::size_t kMissingParent = static_cast<std::size_t>(-2);
  std::vector<std::size_t> parent(n, kNoParent);
  for (std::size_t i = 0; i < n; ++i) {
    if (!records[i].parent_id) continue;
    const auto found = by_id.find(*records[i].parent_id);
    parent[i] = found == by_id.end() ? kMissingParent : found->second;
  }

  auto own_outcome = [&](std::size_t g) -> Outcome {
    const GateRecord& record = records[g];
    if (record.issue) return *record.issue;
    if (fits_space(registry, record.bindings, candidate)) return std::monostate{};
    return Issue::other_space(space_of(registry, record.own_matrix), CompensationSpace::uncompensated());
  };

  std::vector<Outcome> outcomes(n);
  std::vector<Outcome> own(n);
  std::vector<std::uint8_t> decided(n, 0), in_progress(n, 0);
  std::vector<std::size_t> stack;  // the gates being decided, each waiting for its parent
  for (std::size_t start = 0; start < n; ++start) {
    if (decided[start]) continue;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::size_t g = stack.back();
      const std::size_t p = parent[g];
      if (!in_progress[g]) {
        own[g] = own_outcome(g);
        in_progress[g] = 1;
        if (p < n && !decided[p] && !in_progress[p]) {
          stack.push_back(p);
          continue;
        }
      }
      std::optional<Issue> parent_issue;
      if (p == kMissingParent) {
        parent_issue = Issue::parent_missing(*records[g].parent_id);
      } else if (p < n && in_progress[p]) {
        parent_issue = Issue::of(Issue::Kind::ParentCycle);
      } else if (p < n && !std::holds_alternative<std::monostate>(outcomes[p])) {
        parent_issue = Issue::parent_skipped(records[p].name);
      }
      in_progress[g] = 0;
      decided[g] = 1;
      if (!std::holds_alternative<std::monostate>(own[g])) {
        outcomes[g] = std::move(own[g]);
      } else if (parent_issue) {
        outcomes[g] = std::move(*parent_issue);
      }
      stack.pop_back();
    }
  }
  return outcomes;
}

Result<GatingMlImport> import_gating_ml(std::string_view document, std::span<const ImportChannel> channels,
                                        const std::optional<fcs::Spillover>& acquisition,
                                        const std::optional<MatrixJson>& current) {
  auto parsed = parse_document(document);
  if (!parsed) return fail(parsed.error());
  ImportContext context = build_context(channels, acquisition, current);
  read_spectrum_matrices(parsed->root, context);

  std::vector<GateRecord> records = read_gate_records(parsed->root, context);
  for (auto& record : records) {
    if (record.issue || fits_space(context.registry, record.bindings, record.own_matrix)) continue;
    record.issue = Issue::of(Issue::Kind::MixedCompensation);
    record.bindings.clear();
    record.markers.clear();
    record.gate = {};
  }

  const std::vector<Candidate> candidates = candidates_of(context);
  std::size_t chosen = 0;
  std::size_t best = 0;
  std::vector<Outcome> outcomes;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    auto candidate_outcomes = resolve_outcomes(records, context.registry, candidates[i].matrix);
    const std::size_t count = importable_count(candidate_outcomes);
    if (i == 0 || count > best) {
      chosen = i;
      best = count;
      outcomes = std::move(candidate_outcomes);
    }
  }
  const CompensationSpace chosen_space = space_of(context.registry, candidates[chosen].matrix);

  GatingMlImport report;
  for (std::size_t i = 0; i < records.size(); ++i) {
    GateRecord& record = records[i];
    if (std::holds_alternative<std::monostate>(outcomes[i])) {
      for (auto& marker : record.markers) {
        report.marker_bindings.push_back({record.name, std::move(marker.marker), std::move(marker.channel)});
      }
      report.gates.push_back({record.id, record.name, record.parent_id, std::move(record.gate)});
      continue;
    }
    Issue reason = std::get<Issue>(std::move(outcomes[i]));
    if (reason.kind == Issue::Kind::OtherSpace) reason.chosen = chosen_space;
    report.skipped.push_back({std::move(reason), record.id, record.name});
  }
  if (!report.gates.empty() && chosen != 0) {
    report.switch_to = candidates[chosen].switch_space;
    if (report.switch_to->kind == CompensationSpace::Kind::Matrix) {
      const auto& matrix = context.registry.matrices[*candidates[chosen].matrix];
      report.switch_matrix = MatrixJson{matrix.channels, matrix.values};
    }
  }
  return report;
}

}  // namespace read
}  // namespace morvantix::gatingml
