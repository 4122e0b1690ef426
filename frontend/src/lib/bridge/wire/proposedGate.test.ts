import { describe, expect, test } from "vitest";
import { readProposedGate } from "./proposedGate";
import { PROPOSED_GATE_FIELDS } from "./proposedGateFields";

describe("the gate a create_gate action proposes", () => {
  test("each field keeps a value of its kind; other keys and values of another kind are left out", () => {
    const read = readProposedGate({
      name: "CD3+",
      gate_type: "rectangle",
      x_parameter_index: 3,
      y_parameter_index: Number.NaN,
      coordinates: { x_min: 1, x_max: "2" },
      names: ["a", 5, "b"],
      gate_ids: "g-1",
      parent_gate_name: null,
      provenance: [1],
      from_proposal: "p-1",
    });
    expect(read).toEqual({ name: "CD3+", gate_type: "rectangle", x_parameter_index: 3, coordinates: { x_min: 1, x_max: "2" }, names: ["a", "b"] });
  });

  test("a definition that is not an object reads as a gate of no fields", () => {
    for (const value of [undefined, null, "text", 4, ["name"]]) expect(readProposedGate(value)).toEqual({});
  });

  test("every field the core's record names is read", () => {
    const sample = { text: "t", index: 1, texts: ["t"], object: { k: 1 } } as const;
    const given = Object.fromEntries(Object.entries(PROPOSED_GATE_FIELDS).map(([key, kind]) => [key, sample[kind]]));
    expect(readProposedGate(given)).toEqual(given);
  });
});
