import { describe, expect, test } from "vitest";
import { cardView, contaminationWarns, type ModelPrediction, type SuggestedModelGate } from "./prediction";

const gate = (label: string, usable: boolean): SuggestedModelGate => ({
  population: label,
  label,
  parent_population: "",
  x_param_index: 0,
  y_param_index: 1,
  x_name: "FSC-A",
  y_name: "SSC-A",
  vertices: [],
  captured_fraction: 0.9,
  contamination_fraction: 0.1,
  usable,
});

const prediction = (more: Partial<ModelPrediction>): ModelPrediction => ({
  verdict: "answer",
  distribution_status: "typical",
  novel_fraction: 0.01,
  reasons: [],
  recommended_action: "",
  calibration_caveat: "",
  populations: [],
  suggested_gates: [gate("Lymphocytes", true), gate("Monocytes", false)],
  chain_proposals: [],
  not_trained: [],
  sample_id: "s",
  n_cells: 10,
  model_provenance: "",
  markers_read: [],
  markers_unreadable: [],
  ...more,
});

const steps = (...ids: string[]) => ids.map((id) => ({ id }));

describe("the prediction card", () => {
  test.each([
    ["answer", "answer"],
    ["abstain", "abstain"],
    ["qualified", "qualified"],
    ["maybe", "qualified"],
  ])("verdict %s is shown as %s", (verdict, shown) => {
    const view = cardView(prediction({ verdict }), true);
    expect(view.verdict).toBe(shown);
    expect(view.body).toBe(shown !== "abstain");
  });

  test("chain steps replace the create button; without a create action nothing is offered", () => {
    const chained = prediction({ chain_proposals: [{ steps: steps("a", "b") }, { steps: steps("a", "c") }] as never });
    expect(cardView(chained, true)).toMatchObject({ stepCount: 3, creatable: [] });
    expect(cardView(prediction({}), true).creatable.map((g) => g.label)).toEqual(["Lymphocytes"]);
    expect(cardView(prediction({}), false).creatable).toEqual([]);
    expect(cardView(prediction({}), false).unusable).toEqual(["Monocytes"]);
  });

  test.each([
    [0.25, false],
    [0.26, true],
  ])("contamination %d warns: %s", (fraction, warns) => {
    expect(contaminationWarns(fraction)).toBe(warns);
  });
});
