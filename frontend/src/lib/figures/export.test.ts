import { describe, expect, test } from "vitest";
import { englishText as t } from "../gates/texts";
import { exportFigure, exportPlots, type FigureDeps } from "./export";
import type { Scene2D } from "../plot/figureScene";
import { estimateWidth } from "./svg";

const scene: Scene2D = {
  kind: "2d",
  x: { label: "A", type: "linear", min: 0, max: 10 },
  y: { label: "B", type: "linear", min: 0, max: 10 },
  view: { viewport: { x: 60, y: 20, width: 100, height: 100 }, scale: { x: 1, y: 1 }, offset: { x: 0, y: 0 } },
  events: [],
  contours: [],
  gates: [],
};

function harness(options: { failOn?: string } = {}) {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const failures: [string, unknown][] = [];
  const deps: FigureDeps = {
    t,
    invoke: (async (command: string, args: Record<string, unknown>) => {
      calls.push({ command, args });
      if (options.failOn && String(args.outputPath ?? args.path).includes(options.failOn)) throw "Failed to write PNG: disk full";
      return null;
    }) as never,
    env: { measure: (text, size) => estimateWidth(text, size), raster: () => "data:,", bitmap: () => "data:," },
    writer: {
      writeExport: async (path, data) => void calls.push({ command: "write_export_text", args: { path, data } }),
      showExportFailure: async (what, error) => void failures.push([what, error]),
    },
    saveDialog: async ({ defaultPath }) => `/out/${defaultPath}`,
  };
  return { deps, calls, failures };
}

const settings = { width: 400, height: 300, dpi: 300, background: "white" as const };

describe("writing figures", () => {
  test.each([
    ["svg", "write_export_text"],
    ["pdf", "svg_to_pdf"],
    ["png", "svg_to_png"],
  ] as const)("%s goes to %s", async (format, command) => {
    const h = harness();
    expect(await exportFigure(h.deps, format, scene, { ...settings, title: "" }, "plot")).toBe(true);
    expect(h.calls.map((c) => c.command)).toEqual([command]);
    const args = h.calls[0].args;
    expect(args.path ?? args.outputPath).toBe(`/out/plot.${format}`);
    if (format === "png") expect(args.dpi).toBe(300);
  });

  test("a plot without a scene shows why, and writes nothing", async () => {
    const h = harness();
    expect(await exportFigure(h.deps, "pdf", null, { ...settings, title: "" }, "plot")).toBe(false);
    expect(h.failures).toEqual([["PDF export", "The plot could not be rendered to an image."]]);
    expect(h.calls).toEqual([]);
  });

  test("four grid plots, the third without data: plots 1, 2 and 4 written, 3 skipped", async () => {
    const h = harness();
    const items = [0, 1, 2, 3].map((index) => ({ index, scene: index === 2 ? null : scene, title: `File: gate ${index}` }));
    const seen: [number, number][] = [];
    const result = await exportPlots(
      h.deps,
      items,
      "png",
      { ...settings, titles: true },
      "/out/",
      (c, n) => seen.push([c, n]),
      () => false,
    );
    expect(result).toEqual({ written: ["/out/plot_1.png", "/out/plot_2.png", "/out/plot_4.png"], skipped: [3] });
    expect(seen).toEqual([
      [1, 4],
      [2, 4],
      [3, 4],
      [4, 4],
    ]);
    expect(String(h.calls[0].args.svgContent)).toContain("<title>File: gate 0</title>");
  });

  test("cancelling after the first plot leaves one file; titles off writes none", async () => {
    const h = harness();
    let asked = 0;
    const items = [0, 1, 2, 3].map((index) => ({ index, scene, title: "T" }));
    const result = await exportPlots(
      h.deps,
      items,
      "svg",
      { ...settings, titles: false },
      "/out",
      () => {},
      () => asked++ > 0,
    );
    expect(result.written).toEqual(["/out/plot_1.svg"]);
    expect(String(h.calls[0].args.data)).not.toContain("<title>");
  });

  test("a write that fails stops the run", async () => {
    const h = harness({ failOn: "plot_2" });
    const items = [0, 1, 2].map((index) => ({ index, scene, title: "" }));
    await expect(
      exportPlots(
        h.deps,
        items,
        "png",
        { ...settings, titles: false },
        "/out",
        () => {},
        () => false,
      ),
    ).rejects.toBe("Failed to write PNG: disk full");
    expect(h.calls).toHaveLength(2);
  });
});
