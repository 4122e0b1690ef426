import { describe, expect, it } from "vitest";
import { eventCountText, footerLayout } from "./axisLayout";
import { filterParameters } from "./axisPicker";
import { hintKey, nextCompact, plotTitle } from "./panelForm";
import { coloredScatterRequest, densityRequest, histogramRequest, LatestRequest, scatterRequest } from "./requests";
import { loadSuggestions, suggestedChanges } from "./transformSuggestions";
import { newRootView } from "./viewState";

const matrix = { spilloverChannels: ["FL1", "FL2"], spilloverValues: [1, 0.1, 0, 1] };
const scatter = { path: "/a.fcs", xIndex: 0, yIndex: 1, gate: null, maxEvents: 50000, labelSetId: null, spillover: {} };

describe("plot requests", () => {
  it("use the compensated command only with a matrix, and carry it", () => {
    expect(scatterRequest(scatter).command).toBe("get_gated_scatter_data");
    const compensated = scatterRequest({ ...scatter, spillover: matrix });
    expect(compensated.command).toBe("get_compensated_scatter_data");
    expect(compensated.args).toMatchObject(matrix);
    const density = densityRequest({ ...scatter, bins: 256, xScale: "logicle", yScale: "linear", spillover: matrix });
    expect(density.command).toBe("get_compensated_density_data");
    expect(density.args).toMatchObject({ xBins: 256, yBins: 256, xScale: "logicle", yScale: "linear" });
  });

  it("ask again only when what they show changes", () => {
    const key = scatterRequest(scatter).key;
    expect(scatterRequest({ ...scatter, spillover: {} }).key).toBe(key);
    const gate = { type: "range", param_index: 0, min: 1, max: 2 };
    expect(scatterRequest({ ...scatter, gate }).key).not.toBe(key);
    expect(scatterRequest({ ...scatter, gate: { ...gate } }).key).toBe(scatterRequest({ ...scatter, gate }).key);
    expect(scatterRequest({ ...scatter, labelSetId: "labels-1" }).key).not.toBe(key);
    // Density bins are made on the transformed axes: a transform is part of the key.
    const d = { ...scatter, bins: 256, xScale: "linear" as const, yScale: "linear" as const };
    expect(densityRequest({ ...d, yScale: "logicle" }).key).not.toBe(densityRequest(d).key);
  });

  it("send the shared axis of overlay series", () => {
    const h = { path: "/a.fcs", parameterIndex: 3, gate: null, scale: "log" as const, bins: 256, spillover: {} };
    expect(histogramRequest(h).args).not.toHaveProperty("axisMin");
    expect(histogramRequest({ ...h, axis: { min: 1, max: 9 } }).args).toMatchObject({ axisMin: 1, axisMax: 9 });
  });

  it("colour the displayed events: same population and matrix as the points", () => {
    const gate = { type: "range", param_index: 0, min: 1, max: 2 };
    const colored = coloredScatterRequest({ ...scatter, gate, spillover: matrix }, 5);
    expect(colored.command).toBe("get_colored_scatter_data");
    expect(colored.args).toMatchObject({ colorIndex: 5, gate, ...matrix, maxEvents: 50000 });
  });

  it("keep only the latest answer", () => {
    const latest = new LatestRequest();
    const first = latest.begin("a")!;
    expect(latest.begin("a")).toBeNull();
    const second = latest.begin("b")!;
    expect([first(), second()]).toEqual([false, true]);
    latest.clear();
    expect(latest.begin("b")).not.toBeNull();
  });
});

describe("plot panel choices", () => {
  it("switches to the compact form below 640 px and back only from 664 px", () => {
    let compact = false;
    const widths = [700, 630, 650, 0, 670];
    const forms = widths.map((w) => (compact = nextCompact(compact, w)));
    expect(forms).toEqual([false, true, true, true, false]);
  });

  it("titles the plot with the file and the population path", () => {
    expect(plotTitle("a.fcs", [])).toBe("a.fcs");
    expect(plotTitle("a.fcs", ["Lymphocytes", "CD4+"])).toBe("a.fcs: Lymphocytes / CD4+");
  });

  it("hints at the drawing tool in use", () => {
    expect(hintKey("two-parameter", null)).toBe("plots.status.navigate");
    expect(hintKey("two-parameter", "polygon")).toBe("plots.status.drawPolygon");
    expect(hintKey("histogram", "range")).toBe("plots.status.drawRange");
    expect(hintKey("histogram", "rectangle")).toBe("plots.status.navigate");
  });

  it("counts events in the drawing form only when fewer are shown than the population holds", () => {
    const t = (key: string, p?: Record<string, unknown>) => `${key} ${JSON.stringify(p)}`;
    const format = (n: number) => n.toLocaleString("en");
    expect(eventCountText(t, format, 80000, 12000)).toBe('plots.events.drawing {"count":80000,"population":"80,000","shown":"12,000"}');
    expect(eventCountText(t, format, 9000, 9000)).toBe('plots.events.count {"count":9000,"shown":"9,000"}');
  });

  it("moves the count left of the title when it does not fit at the right, hiding the hint", () => {
    // A 500 px footer with the title centred at 270: 150 px of title leave 139 px at the right.
    expect(footerLayout(500, 270, 150, 100, 200)).toEqual({ countAtRight: true, showHint: true });
    expect(footerLayout(500, 270, 150, 160, 200)).toEqual({ countAtRight: false, showHint: false });
    // 179 px left of the title: a hint needs min(its width, 96 px) of it.
    expect(footerLayout(500, 270, 150, 100, 0)).toEqual({ countAtRight: true, showHint: false });
    expect(footerLayout(300, 170, 150, 20, 300)).toEqual({ countAtRight: true, showHint: false });
  });
});

describe("axis picker and transform suggestions", () => {
  const params = [
    { index: 0, displayName: "FSC-A", shortName: "FSC-A" },
    { index: 3, displayName: "CD4", shortName: "V655-A" },
    { index: 4, displayName: "CD45RO", shortName: "R660-A" },
  ];

  it("finds parameters by display name or short name, trimmed and in any case", () => {
    expect(filterParameters(params, "  cd4 ").map((p) => p.index)).toEqual([3, 4]);
    expect(filterParameters(params, "v655").map((p) => p.index)).toEqual([3]);
    expect(filterParameters(params, "")).toHaveLength(3);
    expect(filterParameters(params, "zzz")).toEqual([]);
  });

  it("puts a parameter named exactly as searched first, so that Enter picks it", () => {
    const panel = [
      { index: 6, displayName: "CD45RO", shortName: "R660-A" },
      { index: 7, displayName: "CD8", shortName: "V800-A" },
      { index: 8, displayName: "CD4", shortName: "V655-A" },
      { index: 9, displayName: "CD40", shortName: "FL4-A" },
    ];
    expect(filterParameters(panel, "cd4").map((p) => p.index)).toEqual([8, 6, 9]);
    expect(filterParameters(panel, "FL4-A").map((p) => p.index)).toEqual([9]);
    expect(filterParameters(panel, "-a").map((p) => p.index)).toEqual([6, 7, 8, 9]);
  });

  it("apply suggestions to axes the analyst did not choose", () => {
    const suggestions = new Map([
      [0, "linear" as const],
      [1, "logicle" as const],
      [3, "logicle" as const],
    ]);
    expect(suggestedChanges(newRootView(0, 1), suggestions)).toEqual([{ axis: "y", kind: "logicle" }]);
    const chosen = { ...newRootView(3, 1), xTransform: "log" as const, xScaleChosen: true as const };
    expect(suggestedChanges(chosen, suggestions)).toEqual([{ axis: "y", kind: "logicle" }]);
    // After another parameter is picked the mark is gone, so the suggestion applies.
    expect(suggestedChanges({ ...chosen, xScaleChosen: undefined }, suggestions)).toContainEqual({ axis: "x", kind: "logicle" });
  });

  it("read the core's suggestions, and none when it fails", async () => {
    const answer = [
      { param_index: 0, suggested_transform: "linear" },
      { param_index: 2, suggested_transform: "logicle" },
      { param_index: 3, suggested_transform: "probit" },
    ];
    const ok = await loadSuggestions("/a.fcs", async <T>() => answer as T);
    expect([...ok]).toEqual([
      [0, "linear"],
      [2, "logicle"],
    ]);
    const failed = await loadSuggestions("/a.fcs", () => Promise.reject("Failed to get values for parameter 2"));
    expect(failed.size).toBe(0);
  });
});
