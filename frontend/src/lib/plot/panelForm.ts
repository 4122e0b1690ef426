// Choices of the plot panel that do not depend on the page: its compact form, its title, and
// the hint under the plot for the drawing tool in use.

export const COMPACT_BELOW = 640;
export const WIDE_FROM = 664;

/** Compact below 640 px, wide again only from 664 px; a width of 0 (not laid out) keeps the form. */
export function nextCompact(compact: boolean, width: number): boolean {
  if (width <= 0) return compact;
  if (compact) return width < WIDE_FROM;
  return width < COMPACT_BELOW;
}

/** "{file}", or "{file}: {gate} / {gate}" while a population is shown. */
export function plotTitle(fileName: string, gateNames: readonly string[]): string {
  return gateNames.length > 0 ? `${fileName}: ${gateNames.join(" / ")}` : fileName;
}

export type DrawingMode = "rectangle" | "polygon" | "ellipse" | "quadrant" | "range" | null;

/** The catalogue key of the footer hint for a plot kind and the drawing tool in use. */
export function hintKey(kind: "two-parameter" | "histogram", mode: DrawingMode): string {
  if (kind === "histogram") return mode === "range" ? "plots.status.drawRange" : "plots.status.navigate";
  switch (mode) {
    case "rectangle":
      return "plots.status.drawRectangle";
    case "polygon":
      return "plots.status.drawPolygon";
    case "ellipse":
      return "plots.status.drawEllipse";
    case "quadrant":
      return "plots.status.drawQuadrant";
    default:
      return "plots.status.navigate";
  }
}
