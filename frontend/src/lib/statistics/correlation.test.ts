import { describe, expect, test } from "vitest";
import { englishText as t } from "../gates/texts";
import { cellColors, cellText, cellTooltip, correlationChannels, correlationScales, scatterToggleShown, scopeLine } from "./correlation";

const channels = ["FSC-A", "SSC-A", "Time", "FL1-A", "FL2-A"].map((short_name, index) => ({ index, short_name }));

describe("the channels and scales of the correlation panel", () => {
  test("scatter and time are left out unless asked for", () => {
    expect(correlationChannels(channels, false).map((c) => c.short_name)).toEqual(["FL1-A", "FL2-A"]);
    expect(correlationChannels(channels, true)).toHaveLength(5);
    expect(scatterToggleShown(channels, false)).toBe(true);
    const markers = channels.slice(3);
    expect(scatterToggleShown(markers, false)).toBe(false);
    expect(scatterToggleShown(markers, true)).toBe(true);
    // Only one fluorescence channel left: fewer than two to correlate.
    expect(correlationChannels([...channels.slice(0, 3), channels[3]], false)).toHaveLength(1);
  });

  test("the view's axes take its transforms, other channels the suggestion, else linear", () => {
    const view = { xParamIndex: 3, yParamIndex: 4, xTransform: "logicle", yTransform: "asinh" } as const;
    expect(
      correlationScales(
        [0, 3, 4, 2],
        view,
        new Map([
          [0, "log"],
          [3, "linear"],
        ]),
      ),
    ).toEqual(["log", "logicle", "asinh", "linear"]);
  });
});

describe("cells of the matrix", () => {
  test.each([
    [-0.004, "0.00"],
    [0.004, "0.00"],
    [-0.005, "-0.01"],
    [-0.0, "0.00"],
  ])("%d reads %s", (value, text) => {
    expect(cellText(value, false)).toBe(text);
  });

  test.each([
    { value: 0.8765, diagonal: false, text: "0.88", background: "rgb(41.67, 71.67, 255)", color: "white" },
    { value: -0.25, diagonal: false, text: "-0.25", background: "rgb(255, 113.33, 83.33)", color: "#ccc" },
    { value: 1, diagonal: true, text: "1.0", background: "rgb(33.33, 63.33, 255)", color: "white" },
    { value: 0, diagonal: false, text: "0.00", background: "rgb(255, 130, 100)", color: "#ccc" },
    { value: null, diagonal: true, text: "-", background: "transparent", color: "#ccc" },
    { value: Number.NaN, diagonal: false, text: "-", background: "transparent", color: "#ccc" },
  ])("$value", ({ value, diagonal, text, background, color }) => {
    expect(cellText(value, diagonal)).toBe(text);
    expect(cellColors(value)).toEqual({ background, text: color });
  });

  test("a constant channel's cell says why it has no value", () => {
    expect(cellTooltip("CD3", "CD4", null, t)).toBe("CD3 vs CD4: undefined (a channel does not vary)");
    expect(cellTooltip("CD3", "CD4", 0.12345, t)).toBe("CD3 vs CD4: 0.123");
  });
});

describe("the scope line", () => {
  const format = (n: number) => n.toLocaleString("en");
  const answer = (n_events: number, population_events?: number) => ({ param_names: [], param_indices: [], values: [], size: 0, n_events, population_events });
  test.each([
    { result: answer(10000, 50000), line: "Lymphocytes · n = 10,000 (random sample of 50,000)" },
    { result: answer(8000, 8000), line: "Lymphocytes · n = 8,000" },
    { result: answer(8000), line: "Lymphocytes · n = 8,000" },
    { result: null, line: "Lymphocytes" },
  ])("$line", ({ result, line }) => {
    expect(scopeLine("Lymphocytes", result, t, format)).toBe(line);
  });
});
