// @vitest-environment jsdom
import { describe, expect, test } from "vitest";
import { outlinePixels } from "../plot/gating/geometry";
import { ViewportTransform } from "../plot/viewport";
import type { ExportScene, FigureSettings, Scene2D, SceneHistogram } from "../plot/figureScene";
import { buildFigureSvg, estimateWidth, figureLayout, hex, type FigureEnv, type RasterContext } from "./svg";
import { svgNumber as num, svgText as escapeText } from "./svgText";

/** A figure environment without a canvas: estimated widths, rasters recorded instead of drawn. */
function recordingEnv() {
  const rasters: { width: number; height: number; rects: number; styles: Set<string>; alphas: Set<number> }[] = [];
  const env: FigureEnv = {
    measure: (text, size) => estimateWidth(text, size),
    raster: (width, height, draw) => {
      const record = { width, height, rects: 0, styles: new Set<string>(), alphas: new Set<number>() };
      const ctx: RasterContext = {
        fillStyle: "",
        globalAlpha: 1,
        fillRect() {
          record.rects += 1;
          record.styles.add(this.fillStyle);
          record.alphas.add(this.globalAlpha);
        },
      };
      draw(ctx);
      rasters.push(record);
      return "data:image/png;base64,UkFTVEVS";
    },
    bitmap: (image, scale) => `data:image/png;base64,${image.width * scale}x${image.height * scale}`,
  };
  return { env, rasters };
}

const settings = (extra: Partial<FigureSettings> = {}): FigureSettings => ({ width: 400, height: 300, dpi: 300, background: "white", title: "", ...extra });

function scatter(extra: Partial<Scene2D> = {}): Scene2D {
  return {
    kind: "2d",
    x: { label: "FSC-A", type: "linear", min: 0, max: 1000 },
    y: { label: "SSC-A", type: "linear", min: 0, max: 1000 },
    view: { viewport: { x: 60, y: 20, width: 600, height: 400 }, scale: { x: 1, y: 1 }, offset: { x: 0, y: 0 } },
    events: [{ kind: "points", role: "main", x: [100, 500, 900, 2000], y: [100, 500, 900, 500], colors: null }],
    contours: [],
    gates: [],
    ...extra,
  };
}

const parse = (svg: string) => new DOMParser().parseFromString(svg, "image/svg+xml");

function wellFormed(svg: string): Document {
  const doc = parse(svg);
  expect(doc.getElementsByTagName("parsererror")).toHaveLength(0);
  return doc;
}

describe("the figure's text rules", () => {
  test.each([
    [1.005, "1"],
    [12.3456, "12.35"],
    [-0.001, "0"],
    [-0, "0"],
    [Number.NaN, "0"],
    [Number.POSITIVE_INFINITY, "0"],
    [-7.5, "-7.5"],
  ])("number %s is written %s", (value, text) => expect(num(value)).toBe(text));

  test("colours are six lower-case hexadecimal digits", () => {
    expect(hex(0x4fc3f7)).toBe("#4fc3f7");
    expect(hex("#ABC")).toBe("#aabbcc");
    expect(hex("#3B82F6")).toBe("#3b82f6");
    expect(hex("rgb(33, 63, 255)")).toBe("#213fff");
  });

  test("a gate label with markup and a control character is escaped and cleaned", () => {
    expect(escapeText('CD4<8 & "x"\u0007\uffff')).toBe("CD4&lt;8 &amp; &quot;x&quot;");
    const svg = buildFigureSvg(
      scatter({
        gates: [
          {
            gate: { type: "rectangle", x_param_index: 0, y_param_index: 1, x_min: 100, x_max: 400, y_min: 100, y_max: 400 },
            color: "#3B82F6",
            label: ["CD4<8\u0001", "12.3%"],
          },
        ],
      }),
      settings(),
      recordingEnv().env,
    );
    const doc = wellFormed(svg);
    expect(svg).toContain("CD4&lt;8</tspan>");
    expect(svg).not.toContain("\u0001");
    expect(doc.getElementById("gate-1")?.tagName).toBe("rect");
    expect(doc.getElementById("gate-1")?.getAttribute("stroke")).toBe("#3b82f6");
  });
});

describe("2-D figures", () => {
  test("a 400 × 300 pt figure at 300 DPI with a title: its viewport and points raster", () => {
    const { env, rasters } = recordingEnv();
    expect(figureLayout({ width: 400, height: 300, title: "Sample" }).viewport).toEqual({ x: 60, y: 44, width: 320, height: 206 });
    const doc = wellFormed(buildFigureSvg(scatter(), settings({ title: "Sample" }), env));
    expect(rasters).toHaveLength(1);
    expect([rasters[0].width, rasters[0].height]).toEqual([1333, 858]);
    // The point outside the data bounds is left out; three squares in the light theme's point colour.
    expect(rasters[0].rects).toBe(3);
    expect([...rasters[0].styles]).toEqual(["#1565c0"]);
    const svg = doc.documentElement;
    expect([svg.getAttribute("width"), svg.getAttribute("height"), svg.getAttribute("viewBox")]).toEqual(["400pt", "300pt", "0 0 400 300"]);
    expect(doc.querySelector("title")?.textContent).toBe("Sample");
    const image = doc.querySelector("#events image")!;
    expect([image.getAttribute("x"), image.getAttribute("y"), image.getAttribute("width"), image.getAttribute("height")]).toEqual(["60", "44", "320", "206"]);
    expect(doc.querySelector("#axis-titles")?.textContent).toContain("FSC-A");
  });

  test("a plot zoomed 2× on screen shows the same data region in the figure", () => {
    const screen = new ViewportTransform();
    screen.setDataBounds(0, 1000, 0, 1000);
    screen.setViewport({ x: 60, y: 20, width: 600, height: 400 });
    screen.zoom(2, 360, 220);
    const view = { viewport: screen.getViewport(), scale: screen.getScale(), offset: screen.getOffset() };
    const screenCorner = screen.pixelToData(60, 20);
    const { env } = recordingEnv();
    const doc = wellFormed(buildFigureSvg(scatter({ view }), settings(), env));
    const figure = new ViewportTransform();
    figure.setDataBounds(0, 1000, 0, 1000);
    figure.setViewport(figureLayout(settings()).viewport);
    figure.matchZoom(view.scale, view.offset, view.viewport);
    const figureCorner = figure.pixelToData(60, 20);
    expect(figureCorner.x).toBeCloseTo(screenCorner.x, 6);
    expect(figureCorner.y).toBeCloseTo(screenCorner.y, 6);
    expect(screenCorner.x).toBeCloseTo(250, 6);
    // Ticks of the zoomed region only: none of 0 or 1000 is labelled.
    const labels = [...doc.querySelectorAll("#tick-labels text")].map((t) => t.textContent);
    expect(labels).not.toContain("0");
    expect(labels.length).toBeGreaterThan(0);
  });

  test("density brings one bitmap image, contour none; points take the backgate colour and alpha", () => {
    const { env, rasters } = recordingEnv();
    const density = wellFormed(
      buildFigureSvg(
        scatter({
          events: [
            { kind: "bins", image: { width: 64, height: 32, data: new Uint8ClampedArray(64 * 32 * 4) }, bounds: { xMin: 0, xMax: 1000, yMin: 0, yMax: 1000 } },
          ],
        }),
        settings(),
        env,
      ),
    );
    const images = density.querySelectorAll("image");
    expect(images).toHaveLength(1);
    expect(images[0].getAttribute("xlink:href") ?? images[0].getAttributeNS("http://www.w3.org/1999/xlink", "href")).toBe("data:image/png;base64,256x128");
    expect(images[0].getAttribute("preserveAspectRatio")).toBe("none");

    const contour = wellFormed(
      buildFigureSvg(
        scatter({
          events: [],
          contours: [
            {
              points: [
                { x: 1, y: 1 },
                { x: 500, y: 500 },
                { x: 900, y: 100 },
              ],
              closed: true,
              color: "#FF0000",
              width: 1.5,
            },
          ],
        }),
        settings(),
        env,
      ),
    );
    expect(contour.querySelectorAll("image")).toHaveLength(0);
    expect(contour.querySelector("#contours path")?.getAttribute("d")).toMatch(/^M.*L.*L.*Z$/);

    buildFigureSvg(
      scatter({
        events: [
          { kind: "points", role: "backgate", x: [1, 2], y: [1, 2] },
          { kind: "points", role: "main", x: [3], y: [3], colors: [0xff0000] },
        ],
      }),
      settings({ background: "black" }),
      env,
    );
    const last = rasters[rasters.length - 1];
    expect([...last.styles]).toEqual(["#555555", "#ff0000"]);
    expect([...last.alphas]).toEqual([0.3, 0.5]);
  });

  test("a transparent background has neither background rectangle; white and black have both", () => {
    const { env } = recordingEnv();
    for (const [background, present] of [
      ["transparent", false],
      ["white", true],
      ["black", true],
    ] as const) {
      const doc = wellFormed(buildFigureSvg(scatter(), settings({ background }), env));
      expect(doc.getElementById("background") !== null, background).toBe(present);
      expect(doc.getElementById("plot-area") !== null, background).toBe(present);
    }
  });

  test("an ellipse on linear axes is one ellipse element through the screen outline", () => {
    const gate = { type: "ellipse", x_param_index: 0, y_param_index: 1, center_x: 500, center_y: 400, radius_x: 200, radius_y: 80, rotation: 0.6 } as const;
    const doc = wellFormed(buildFigureSvg(scatter({ gates: [{ gate, color: "#00ff00", label: ["E"] }] }), settings(), recordingEnv().env));
    const e = doc.getElementById("gate-1")!;
    expect(e.tagName).toBe("ellipse");
    const [cx, cy, rx, ry] = ["cx", "cy", "rx", "ry"].map((a) => Number(e.getAttribute(a)));
    const angle = (Number(/rotate\(([-\d.]+)/.exec(e.getAttribute("transform") ?? "")?.[1] ?? 0) * Math.PI) / 180;
    const t = new ViewportTransform();
    t.setDataBounds(0, 1000, 0, 1000);
    t.setViewport(figureLayout(settings()).viewport);
    for (const p of outlinePixels(gate, t)) {
      const dx = p.x - cx;
      const dy = p.y - cy;
      const u = dx * Math.cos(angle) + dy * Math.sin(angle);
      const v = -dx * Math.sin(angle) + dy * Math.cos(angle);
      expect((u / rx) ** 2 + (v / ry) ** 2).toBeCloseTo(1, 1);
    }
  });

  test("a quadrant set draws one crosshair and four regions with their pills", () => {
    const quadrant = (q: number) => ({
      gate: { type: "quadrant", x_param_index: 0, y_param_index: 1, center_x: 500, center_y: 500, quadrant_index: q } as const,
      color: "#ff00ff",
      label: [`Q${q + 1}`],
      quadrantGroup: "g",
    });
    const doc = wellFormed(buildFigureSvg(scatter({ gates: [0, 1, 2, 3].map(quadrant) }), settings(), recordingEnv().env));
    expect(doc.querySelectorAll("[id$='-crosshair']")).toHaveLength(1);
    expect(doc.getElementById("gate-1-crosshair")).not.toBeNull();
    expect(doc.querySelectorAll("#gates rect")).toHaveLength(4);
    expect([...doc.querySelectorAll("#gate-labels text")].map((t) => t.textContent)).toEqual(["Q1", "Q2", "Q3", "Q4"]);
  });
});

describe("histogram figures", () => {
  const histogram = (extra: Partial<SceneHistogram> = {}): SceneHistogram => ({
    kind: "histogram",
    xLabel: "CD3",
    yLabel: "Count",
    axis: { type: "linear", min: 0, max: 100 },
    maxCount: 40,
    yTicks: [
      { value: 0, label: "0" },
      { value: 20, label: "20" },
      { value: 40, label: "40" },
    ],
    series: [{ counts: [10, 0, 40, 20], fill: "theme", fillAlpha: 1, gap: 1 }],
    rangeGates: [],
    ...extra,
  });

  test("one closed bar per non-empty bin, scaled to the largest count", () => {
    const doc = wellFormed(buildFigureSvg(histogram(), settings(), recordingEnv().env));
    const bars = doc.querySelector("#histogram path")!.getAttribute("d")!;
    expect(bars.match(/Z/g)).toHaveLength(3);
    // Viewport 60, 20, 320 × 230: bins 80 wide; the bin of 40 fills the height.
    expect(bars).toContain("M220 20h79v230h-79Z");
    expect(doc.querySelector("#histogram path")!.getAttribute("fill")).toBe("#1565c0");
    expect(doc.querySelectorAll("image")).toHaveLength(0);
  });

  test("overlays: translucent series with outlines, a legend, and range gates with pills", () => {
    const scene: ExportScene = histogram({
      series: [
        { counts: [1, 2, 3, 4], fill: "#555555", fillAlpha: 0.3, gap: 0.5 },
        { counts: [4, 3, 2, 1], fill: "#e91e63", fillAlpha: 0.4, gap: 0.5, outline: { color: "#e91e63", width: 1.5, alpha: 0.9 } },
      ],
      rangeGates: [
        { min: 25, max: 75, color: "#00bcd4", label: "Mid" },
        { min: 200, max: 300, color: "#00bcd4", label: "Beyond" },
      ],
      legend: [
        { label: "a.fcs", color: "#555555", alpha: 0.5 },
        { label: "b.fcs", color: "#e91e63", alpha: 0.7 },
      ],
    });
    const doc = wellFormed(buildFigureSvg(scene, settings(), recordingEnv().env));
    const paths = doc.querySelectorAll("#histogram path");
    expect(paths).toHaveLength(3);
    expect(paths[0].getAttribute("fill-opacity")).toBe("0.3");
    expect(paths[2].getAttribute("stroke-opacity")).toBe("0.9");
    expect(doc.querySelectorAll("#legend rect")).toHaveLength(3);
    // The gate beyond the axis has an empty band and is left out.
    expect(doc.getElementById("gate-1")).not.toBeNull();
    expect(doc.getElementById("gate-2")).toBeNull();
    expect([...doc.querySelectorAll("#gate-labels text")].map((t) => t.textContent)).toEqual(["Mid"]);
  });
});
