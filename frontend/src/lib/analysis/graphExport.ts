// Writing a statistical chart to a file: SVG text drawn with the export theme, a PDF and a PNG
// converted from it by the core, or, from the dialog's button, a PNG painted on a canvas at three
// times the size on screen. Each answers the outcome the figure requests report.

import { buildChartScene, EMPTY_SVG, paintScene, sceneToSvg, type ChartModel } from "../charts/chartRenderer";
import { EXPORT_CHART_THEME } from "../theme.svelte";
import { lastPathSegment } from "../paths";
import type { Invoke } from "../bridge/commands";
import type { ExportWriter } from "../exports/writeExport";
import { exportChartSize } from "./graphBuilder";

import type { FigureFormat } from "../plot/figureScene";

export type { FigureFormat };

export interface ExportRequest {
  format: FigureFormat;
  width?: number | null;
  height?: number | null;
  dpi?: number | null;
}

export type ExportOutcome = "saved" | "cancelled" | "no_figure" | "failed";

export interface ExportReport {
  outcome: ExportOutcome;
  file_name?: string;
  error?: string;
}

export interface FigureExportDeps {
  writer: ExportWriter;
  invoke: Invoke;
  t: (key: string, params?: Record<string, unknown>) => string;
  saveDialog: (options: { filters: { name: string; extensions: string[] }[]; defaultPath?: string }) => Promise<string | null>;
  /** A fresh canvas of the given pixel size, or null where there is none. */
  makeCanvas: (width: number, height: number) => HTMLCanvasElement | OffscreenCanvas | null;
}

/** The figure as SVG text at the requested size, with room for its brackets; an empty root without a chart. */
export function figureSvg(model: ChartModel | null, width?: number | null, height?: number | null): string {
  if (!model) return EMPTY_SVG;
  const size = exportChartSize(model, width, height);
  return sceneToSvg(buildChartScene(model, size.width, size.height, EXPORT_CHART_THEME));
}

const WHAT: Record<FigureFormat, string> = {
  svg: "analysis.exportFailed.svg",
  pdf: "analysis.exportFailed.pdf",
  png: "analysis.exportFailed.png",
};
const TYPE: Record<FigureFormat, string> = { svg: "analysis.fileTypes.svg", pdf: "analysis.fileTypes.pdf", png: "analysis.fileTypes.png" };

async function canvasPng(model: ChartModel, screen: { width: number; height: number }, deps: FigureExportDeps): Promise<Uint8Array> {
  const scale = 3;
  const canvas = deps.makeCanvas(Math.round(screen.width * scale), Math.round(screen.height * scale));
  const ctx = canvas?.getContext("2d") as CanvasRenderingContext2D | null | undefined;
  if (!canvas || !ctx) throw new Error(deps.t("analysis.graph.errors.renderFailed"));
  ctx.scale(scale, scale);
  paintScene(ctx, buildChartScene(model, screen.width, screen.height, EXPORT_CHART_THEME));
  const blob =
    "convertToBlob" in canvas
      ? await canvas.convertToBlob({ type: "image/png" }).catch(() => null)
      : await new Promise<Blob | null>((resolve) => (canvas as HTMLCanvasElement).toBlob(resolve, "image/png"));
  if (!blob) throw new Error(deps.t("analysis.graph.errors.imageFailed"));
  return new Uint8Array(await blob.arrayBuffer());
}

/**
 * Exports the chart. `screen` is its size on screen (the button's PNG is painted at three times
 * it); a request that names a width, height or DPI converts the SVG in the core instead.
 */
export async function exportFigure(
  model: ChartModel | null,
  screen: { width: number; height: number } | null,
  request: ExportRequest,
  deps: FigureExportDeps,
): Promise<ExportReport> {
  if (!model || !screen) return { outcome: "no_figure" };
  const { format } = request;
  const what = deps.t(WHAT[format]);
  const path = await deps.saveDialog({
    filters: [{ name: deps.t(TYPE[format]), extensions: [format] }],
    defaultPath: `graph.${format}`,
  });
  if (!path) return { outcome: "cancelled" };
  const saved: ExportReport = { outcome: "saved", file_name: lastPathSegment(path) };
  const svg = () => figureSvg(model, request.width, request.height);
  if (format === "svg") {
    return (await deps.writer.tryWriteExport(what, path, svg)) ? saved : { outcome: "failed" };
  }
  const sized = request.width != null || request.height != null || request.dpi != null;
  if (format === "png" && !sized) {
    let failure: string | undefined;
    const ok = await deps.writer.tryWriteExport(what, path, async () => {
      try {
        return await canvasPng(model, screen, deps);
      } catch (error) {
        failure = error instanceof Error ? error.message : String(error);
        throw error;
      }
    });
    return ok ? saved : { outcome: "failed", error: failure };
  }
  try {
    if (format === "pdf") await deps.invoke("svg_to_pdf", { svgContent: svg(), outputPath: path });
    else await deps.invoke("svg_to_png", { svgContent: svg(), outputPath: path, dpi: request.dpi ?? 216 });
    return saved;
  } catch (error) {
    await deps.writer.showExportFailure(what, error);
    return { outcome: "failed", error: error instanceof Error ? error.message : String(error) };
  }
}
