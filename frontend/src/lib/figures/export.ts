// Writing figures: one plot to a file the analyst names, or several plots into one folder with
// progress and cancellation. SVG is written as text; PDF and PNG are converted by the core.

import type { FileFilter } from "../bridge/shell";
import type { Invoke } from "../bridge";
import type { ExportWriter } from "../exports/writeExport";
import { joinFolder } from "../exports/events";
import { buildFigureSvg, type FigureEnv } from "./svg";
import type { ExportScene, FigureFormat, FigureSettings } from "../plot/figureScene";

type Translate = (key: string, params?: Record<string, unknown>) => string;

export interface FigureDeps {
  t: Translate;
  invoke: Invoke;
  env: FigureEnv;
  writer: Pick<ExportWriter, "writeExport" | "showExportFailure">;
  saveDialog(options: { filters: FileFilter[]; defaultPath?: string }): Promise<string | null>;
}

const WHAT: Record<FigureFormat, string> = { png: "plots.exportFile.pngExport", svg: "plots.exportFile.svgExport", pdf: "plots.exportFile.pdfExport" };
const FILTER: Record<FigureFormat, string> = { png: "plots.exportFile.pngFilter", svg: "plots.exportFile.svgFilter", pdf: "plots.exportFile.pdfFilter" };

/** Writes the figure's document in the format: as text, or converted by the core. */
export async function writeFigure(deps: FigureDeps, format: FigureFormat, path: string, scene: ExportScene, settings: FigureSettings): Promise<void> {
  const svg = buildFigureSvg(scene, settings, deps.env);
  if (format === "svg") await deps.writer.writeExport(path, svg);
  else if (format === "pdf") await deps.invoke("svg_to_pdf", { svgContent: svg, outputPath: path });
  else await deps.invoke("svg_to_png", { svgContent: svg, outputPath: path, dpi: settings.dpi });
}

/** One plot: the save dialog, then the file; every failure is shown in the export failure dialog. */
export async function exportFigure(
  deps: FigureDeps,
  format: FigureFormat,
  scene: ExportScene | null,
  settings: FigureSettings,
  defaultName: string,
): Promise<boolean> {
  const what = deps.t(WHAT[format]);
  if (!scene) {
    await deps.writer.showExportFailure(what, deps.t("plots.exportFile.renderFailed"));
    return false;
  }
  try {
    const path = await deps.saveDialog({ filters: [{ name: deps.t(FILTER[format]), extensions: [format] }], defaultPath: `${defaultName}.${format}` });
    if (!path) return false;
    await writeFigure(deps, format, path, scene, settings);
    return true;
  } catch (failure) {
    await deps.writer.showExportFailure(what, failure);
    return false;
  }
}

export interface PlotItem {
  index: number;
  scene: ExportScene | null;
  title: string;
}

/**
 * Several plots into one folder, "plot_{n}.{ext}" each: plots without a scene are skipped,
 * `cancelled` is asked before each plot; a write failure stops the run (it is thrown).
 */
export async function exportPlots(
  deps: FigureDeps,
  items: readonly PlotItem[],
  format: FigureFormat,
  settings: Omit<FigureSettings, "title"> & { titles: boolean },
  folder: string,
  progress: (current: number, total: number) => void,
  cancelled: () => boolean,
): Promise<{ written: string[]; skipped: number[] }> {
  const written: string[] = [];
  const skipped: number[] = [];
  for (const [i, item] of items.entries()) {
    if (cancelled()) break;
    progress(i + 1, items.length);
    if (!item.scene) {
      skipped.push(item.index + 1);
      continue;
    }
    const path = joinFolder(folder, `plot_${item.index + 1}.${format}`);
    await writeFigure(deps, format, path, item.scene, { ...settings, title: settings.titles ? item.title : "" });
    written.push(path);
  }
  return { written, skipped };
}
