/*
 * Turns a gating prediction into one nested JSON object and makes the copies that the stores keep.
 * to_json writes the sample-level fields itself, passes the populations and suggested gates to
 * file-local helpers, and leaves the chain proposals to their own to_json. Keys come out in the
 * order they are assigned, so moving an assignment changes the output.
 */
#include "app/ai/gating_model/prediction.hpp"

#include "core/common/json_writer.hpp"

namespace morvantix::app::gating_model {

namespace {

using json::OrderedJson;

OrderedJson population_json(const PopulationPrediction& p) {
  OrderedJson o = OrderedJson::object();
  o["population"] = p.population;
  o["label"] = p.label;
  o["percent_of_total"] = json::finite_or_null(p.percent_of_total);
  o["event_count"] = p.event_count;
  OrderedJson chain = OrderedJson::array();
  for (const auto& [gate, threshold] : p.threshold_chain) {
    // A step is written as a two-element array, not as a key and value, so the chain keeps its
    // order and a gate that occurs twice keeps both thresholds.
    chain.push_back(OrderedJson::array({gate, json::float_or_null(threshold)}));
  }
  o["threshold_chain"] = std::move(chain);
  // Assigning the float directly would widen it to double, and 0.1f could then print as
  // 0.10000000149011612.
  o["mean_probability"] = json::float_or_null(p.mean_probability);
  o["blocked_by"] = json::value_or_null(p.blocked_by);
  return o;
}

OrderedJson gate_json(const SuggestedGate& g) {
  OrderedJson o = OrderedJson::object();
  o["population"] = g.population;
  o["parent_population"] = json::value_or_null(g.parent_population);
  o["label"] = g.label;
  o["x_param_index"] = static_cast<std::uint64_t>(g.x_param_index);
  o["y_param_index"] = static_cast<std::uint64_t>(g.y_param_index);
  o["x_name"] = g.x_name;
  o["y_name"] = g.y_name;
  OrderedJson vertices = OrderedJson::array();
  // A coordinate that is not finite becomes null in its place: (inf, 2.5) gives [null, 2.5], so
  // the vertex count stays the same.
  for (const auto& [x, y] : g.vertices)
    vertices.push_back(OrderedJson::array({json::finite_or_null(x), json::finite_or_null(y)}));
  o["vertices"] = std::move(vertices);
  o["captured_fraction"] = json::finite_or_null(g.captured_fraction);
  o["contamination_fraction"] = json::finite_or_null(g.contamination_fraction);
  o["n_model_positive"] = static_cast<std::uint64_t>(g.n_model_positive);
  o["usable"] = g.usable;
  return o;
}

}  // namespace

OrderedJson to_json(const ModelPrediction& p) {
  OrderedJson o = OrderedJson::object();
  o["sample_id"] = p.sample_id;
  o["n_cells"] = p.n_cells;
  o["verdict"] = p.verdict;
  o["headline"] = p.headline;
  o["reasons"] = p.reasons;
  o["recommended_action"] = p.recommended_action;
  o["novel_fraction"] = json::float_or_null(p.novel_fraction);
  o["distribution_status"] = p.distribution_status;
  o["calibration_caveat"] = p.calibration_caveat;
  o["markers_read"] = p.markers_read;
  o["markers_unreadable"] = p.markers_unreadable;
  o["not_trained"] = p.not_trained;
  // Starting from an explicit array makes an empty list come out as [].
  OrderedJson populations = OrderedJson::array();
  for (const auto& population : p.populations) populations.push_back(population_json(population));
  o["populations"] = std::move(populations);
  OrderedJson gates = OrderedJson::array();
  for (const auto& gate : p.suggested_gates) gates.push_back(gate_json(gate));
  o["suggested_gates"] = std::move(gates);
  o["chain_proposals"] = chain_proposal::to_json(p.chain_proposals);
  o["model_provenance"] = p.model_provenance;
  return o;
}

// The implicit copy constructor does the work, so a field added to the struct is copied without a
// change here.
ModelPrediction clone_model_prediction(const ModelPrediction& prediction) { return prediction; }

}  // namespace morvantix::app::gating_model
