import { describe, expect, test } from "vitest";
import { englishText } from "../gates/texts";
import { elapsedText, modelGatePlan, shortModelName, suggestionGate } from "./gatingPanel";
import type { SuggestedModelGate } from "./prediction";
import type { GateSuggestion } from "./types";

const t = (key: string, params?: Record<string, unknown>) => englishText(key, params);

describe("the AI-guided gating panel", () => {
  test.each([
    [3, 0, "3s"],
    [3, 10, "3s / ~10s"],
    [10, 10, "10s / ~10s"],
    [11, 10, "11s — longer than expected"],
  ])("elapsed %d of an estimate of %d reads %s", (elapsed, estimate, text) => {
    expect(elapsedText(elapsed, estimate, t)).toBe(text);
  });

  test("a model gate whose parent population got no gate is left out, and so are the gates below it", () => {
    const gate = (population: string, parent_population = ""): SuggestedModelGate => ({
      population,
      label: population.toUpperCase(),
      parent_population,
      x_param_index: 0,
      y_param_index: 1,
      x_name: "FSC-A",
      y_name: "SSC-A",
      vertices: [
        [0, 0],
        [1, 0],
        [1, 1],
      ],
      captured_fraction: 0.9,
      contamination_fraction: 0.1,
      usable: true,
    });
    const plan = modelGatePlan([gate("lymph"), gate("t", "lymph"), gate("b", "missing"), gate("bnaive", "b"), gate("cd4", "t")]);
    expect(plan.map((p) => [p.gate.population, p.parent])).toEqual([
      ["lymph", null],
      ["t", 0],
      ["cd4", 1],
    ]);
  });

  const suggestion = (gate_type: string, coordinates: unknown, y: number | null = 1): GateSuggestion => ({
    name: "Lymphocytes",
    gate_type,
    x_parameter_index: 0,
    y_parameter_index: y,
    coordinates,
    rationale: "",
  });

  test.each([
    [
      "rectangle",
      { x_min: 1, x_max: 2, y_min: 3, y_max: 4 },
      { type: "rectangle", x_param_index: 0, y_param_index: 1, x_min: 1, x_max: 2, y_min: 3, y_max: 4 },
    ],
    ["ellipse", { center_x: 5, center_y: 6, radius_x: 2, radius_y: 1 }, { type: "ellipse", center_x: 5, center_y: 6, radius_x: 2, radius_y: 1, rotation: 0 }],
    ["range", { min: 10, max: 20 }, { type: "range", param_index: 0, min: 10, max: 20 }],
    [
      "polygon",
      { vertices: [[0, 0], { x: 4, y: 0 }, [4, 4]] },
      {
        type: "polygon",
        vertices: [
          [0, 0],
          [4, 0],
          [4, 4],
        ],
      },
    ],
  ])("a %s suggestion becomes its gate", (type, coordinates, gate) => {
    expect(suggestionGate(suggestion(type, coordinates), t)).toMatchObject(gate);
  });

  // Nothing is invented: a suggestion without its coordinates is refused with the reason.
  test.each([
    ["rectangle", { x_min: 1, x_max: 2 }, 1, "“Lymphocytes” was not created: the suggestion has no y_min, y_max."],
    ["rectangle", { x_min: 1, x_max: 2, y_min: 0, y_max: 1 }, null, "“Lymphocytes” was not created: the suggestion has no y_parameter_index."],
    ["ellipse", {}, 1, "“Lymphocytes” was not created: the suggestion has no center_x, center_y, radius_x, radius_y."],
    ["range", { min: 1 }, 1, "“Lymphocytes” was not created: the suggestion has no max."],
    [
      "polygon",
      {
        vertices: [
          [0, 0],
          [1, 1],
        ],
      },
      1,
      "“Lymphocytes” was not created: the suggestion has no vertices.",
    ],
    [
      "polygon",
      {
        vertices: [
          [0, 0],
          [1, "a"],
          [2, 2],
        ],
      },
      1,
      "“Lymphocytes” was not created: the suggestion has no vertices.",
    ],
    ["spline", {}, 1, "Unsupported gate type: spline"],
  ])("a %s suggestion with %j is refused", (type, coordinates, y, text) => {
    expect(suggestionGate(suggestion(type, coordinates, y), t)).toBe(text);
  });

  test.each([
    ["models/qwen2.5-7b-instruct-q4_k_m.gguf", "qwen2.5-7b-instruct-q4_k_m"],
    ["claude-sonnet-4", "claude-sonnet-4"],
    ["", ""],
  ])("model %s is recorded as %s", (model, short) => {
    expect(shortModelName(model)).toBe(short);
  });
});
