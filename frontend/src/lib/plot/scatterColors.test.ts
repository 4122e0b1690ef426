import { describe, expect, it } from "vitest";
import { alignedParameterColors, colorsFromMasks, gateMask, labelMask, parameterColors, rampColor, UNGATED_COLOR, type MaskGate } from "./scatterColors";

describe("colour by parameter", () => {
  it("runs blue, cyan, green, yellow, red", () => {
    const cases: [number, number][] = [
      [0, 0x0000ff],
      [0.125, 0x0080ff],
      [0.25, 0x00ffff],
      [0.5, 0x00ff00],
      [0.75, 0xffff00],
      [1, 0xff0000],
      [-3, 0x0000ff],
      [9, 0xff0000],
    ];
    for (const [t, color] of cases) expect(rampColor(t)).toBe(color);
  });

  it("places values between min and max, the middle when the span is empty", () => {
    expect([...parameterColors([0, 50, 100], 0, 100)]).toEqual([0x0000ff, 0x00ff00, 0xff0000]);
    expect([...parameterColors([7, 9], 5, 5)]).toEqual([0x00ff00, 0x00ff00]);
  });
});

describe("colour by gate", () => {
  const points = { xIndex: 2, yIndex: 3, xs: [1, 5, 9, 5], ys: [1, 5, 9, 1] };
  const none = () => undefined;
  const mask = (gate: MaskGate, lookup: (id: string) => MaskGate | undefined = none) => [...gateMask(gate, points, lookup)];
  const rect: MaskGate = { type: "rectangle", x_param_index: 2, y_param_index: 3, x_min: 0, x_max: 5, y_min: 0, y_max: 5 };

  it("tests shapes against the displayed points, inclusive at the edges", () => {
    expect(mask(rect)).toEqual([1, 1, 0, 1]);
    // The same rectangle drawn with the axes swapped.
    expect(mask({ ...rect, x_param_index: 3, y_param_index: 2, x_max: 1 })).toEqual([1, 0, 0, 1]);
    const ellipse: MaskGate = {
      type: "ellipse",
      x_param_index: 2,
      y_param_index: 3,
      center_x: 5,
      center_y: 5,
      radius_x: 6,
      radius_y: 1,
      rotation: Math.PI / 4,
    };
    expect(mask(ellipse)).toEqual([1, 1, 1, 0]);
    const quadrants = [0, 1, 2, 3].map((q) => mask({ type: "quadrant", x_param_index: 2, y_param_index: 3, center_x: 5, center_y: 5, quadrant_index: q }));
    expect(quadrants).toEqual([
      [0, 1, 1, 0],
      [0, 0, 0, 0],
      [1, 0, 0, 0],
      [0, 0, 0, 1],
    ]);
    const triangle: MaskGate = {
      type: "polygon",
      x_param_index: 2,
      y_param_index: 3,
      vertices: [
        [0, 0],
        [10, 0],
        [10, 4],
      ],
    };
    expect(mask(triangle)).toEqual([0, 0, 0, 1]);
    expect(mask({ type: "range", param_index: 3, min: 0, max: 2 })).toEqual([1, 0, 0, 1]);
    expect(mask({ type: "range", param_index: 7, min: 0, max: 2 })).toEqual([0, 0, 0, 0]);
  });

  it("combines operands of boolean gates", () => {
    const high: MaskGate = { type: "range", param_index: 2, min: 5, max: 10 };
    const lookup = (id: string) => ({ r: rect, h: high })[id as "r" | "h"];
    expect(mask({ type: "boolean", operation: "and", gate_ids: ["r", "h"] }, lookup)).toEqual([0, 1, 0, 1]);
    expect(mask({ type: "boolean", operation: "or", gate_ids: ["r", "h"] }, lookup)).toEqual([1, 1, 1, 1]);
    expect(mask({ type: "boolean", operation: "not", gate_ids: ["r", "h"] }, lookup)).toEqual([0, 0, 1, 0]);
    expect(mask({ type: "boolean", operation: "or", gate_ids: [] }, lookup)).toEqual([0, 0, 0, 0]);
    // A boolean gate that refers to itself ends instead of recursing for ever.
    const loop: MaskGate = { type: "boolean", operation: "or", gate_ids: ["self"] };
    expect(mask(loop, () => loop)).toEqual([0, 0, 0, 0]);
  });

  it("colours each point by the last mask containing it", () => {
    const first = new Uint8Array([1, 1, 0, 0]);
    const second = new Uint8Array([0, 1, 1, 0]);
    expect([
      ...colorsFromMasks(4, [
        { mask: first, color: 0xaa },
        { mask: second, color: 0xbb },
      ])!,
    ]).toEqual([0xaa, 0xbb, 0xbb, UNGATED_COLOR]);
    expect(colorsFromMasks(4, [])).toBeNull();
    expect([...labelMask([3, 1, 3], 3)]).toEqual([1, 0, 1]);
  });
});

describe("colours matched to the displayed points", () => {
  const answer = { x_values: [1, 2, 3], y_values: [4, 5, 6], color_values: [0, 5, 10], color_min: 0, color_max: 10 };

  it("colour the points when the answer holds the same events", () => {
    expect([...alignedParameterColors([1, 2, 3], [4, 5, 6], answer)!]).toEqual([0x0000ff, 0x00ff00, 0xff0000]);
  });

  it("refuse colours of other events", () => {
    // The population or matrix in force picked other events than the colour answer.
    expect(alignedParameterColors([1, 3], [4, 6], answer)).toBeNull();
    expect(alignedParameterColors([1, 2, 3], [4, 5, 7], answer)).toBeNull();
  });
});
