import { describe, expect, it } from "vitest";
import type { ChartItem } from "../charts/chartRenderer";
import { CHART_THEMES } from "../theme.svelte";
import { generationRows, generationScene, metricRows, unassignedNotes, type ProliferationResult } from "./proliferation";

const t = (key: string, params?: Record<string, unknown>) => `${key}${params ? JSON.stringify(params) : ""}`;
const group = (n: number) => n.toLocaleString("en-US");
const theme = CHART_THEMES.dark;

function result(over: Partial<ProliferationResult> = {}): ProliferationResult {
  return {
    division_index: 1.32567,
    proliferation_index: null,
    percent_divided: 67.14,
    expansion_index: Number.NaN,
    replication_index: 5.3411,
    precursor_count: 5112.6,
    peak_ratio: 0.4991,
    total_events: 20000,
    unassigned_events: 0,
    generations_modelled: 3,
    generations: [
      { number: 0, event_count: 1000, fraction: 0.1, peak_intensity: 60304.4, mean_intensity: 60525, std_dev: null, precursors: 1000 },
      { number: 1, event_count: 4000, fraction: 0.4, peak_intensity: 30188, mean_intensity: 30275, std_dev: 2407.4, precursors: 2000 },
      { number: 2, event_count: 5000, fraction: 0.5, peak_intensity: 15152, mean_intensity: 15188, std_dev: 1212, precursors: 1250 },
    ],
    ...over,
  };
}

describe("proliferation results", () => {
  it("shows each index in its format and a missing one as -", () => {
    expect(metricRows(result(), t, group).map((m) => m.value)).toEqual(["1.326", "-", "67.1%", "-", "5.341", "5,113", "0.499", "20,000"]);
  });

  it("notes unassigned events, and asks to raise the maximum when every generation was used", () => {
    expect(unassignedNotes(result(), 8, t, group)).toEqual([]);
    const dim = result({ unassigned_events: 1234, generations_modelled: 8 });
    expect(unassignedNotes(dim, 8, t, group)).toEqual([
      'analysis.proliferation.unassigned{"last":7,"events":"1,234","percent":"6.2%"}',
      "analysis.proliferation.raiseMaxHint",
    ]);
    expect(unassignedNotes(dim, 10, t, group)).toHaveLength(1);
  });

  it("draws one bar per generation in the ramp's colours, a single generation in its end colour", () => {
    const of = (scene: ReturnType<typeof generationScene>) => scene.items.filter((i): i is Extract<ChartItem, { kind: "rect" }> => i.kind === "rect").slice(1);
    const bars = of(generationScene(result(), 400, 220, theme, t));
    expect(bars.map((b) => b.fill)).toEqual([theme.sequential.from, "#6490b9", theme.sequential.to]);
    // The largest share fills the plot height (220 − 30 − 40).
    expect(bars[2].h).toBeCloseTo(150, 9);
    expect(bars[0].h).toBeCloseTo(30, 9);
    const one = of(generationScene(result({ generations: result().generations.slice(0, 1) }), 400, 220, theme, t));
    expect(one.map((b) => b.fill)).toEqual([theme.sequential.to]);
    expect(Math.min(...bars.map((b) => b.w))).toBeLessThanOrEqual(50);
  });

  it("tabulates the generations", () => {
    expect(generationRows(result(), theme, t, group)[0]).toMatchObject({
      label: 'analysis.proliferation.generation{"n":0}',
      events: "1,000",
      percent: "10.0",
      peak: "60,304",
      sd: "-",
    });
  });
});
