// What a figure of a plot holds, described apart from the screen: the page builds one
// `ExportScene` from a plot and turns it into an SVG document in points (1 pt = 1/72 inch).

import type { RangeSpec, TwoAxisSpec } from "../gates/types";
import type { TransformKind, TransformSpec } from "../transforms";
import type { DataBounds, Point, Rect } from "./viewport";

export interface SceneAxis {
  /** The axis title (the parameter's display name). */
  label: string;
  type: TransformKind;
  min: number;
  max: number;
}

/** An RGBA bitmap, row by row from the top. */
export interface SceneBitmap {
  width: number;
  height: number;
  data: Uint8ClampedArray;
}

export type SceneEventLayer =
  | { kind: "points"; role: "backgate" | "main"; x: ArrayLike<number>; y: ArrayLike<number>; colors?: ArrayLike<number> | null }
  | { kind: "bins"; image: SceneBitmap; bounds: DataBounds };

export interface SceneContour {
  /** Data coordinates. */
  points: Point[];
  closed: boolean;
  color: string;
  width: number;
}

export interface SceneGate {
  gate: TwoAxisSpec | RangeSpec;
  color: string;
  /** The name, then the percentage line when the gate is counted on the file. */
  label: string[];
  quadrantGroup?: string;
}

export interface Scene2D {
  kind: "2d";
  x: SceneAxis;
  y: SceneAxis;
  /** The zoom of the plot on screen, matched onto the figure's viewport. */
  view: { viewport: Rect; scale: Point; offset: Point };
  events: SceneEventLayer[];
  contours: SceneContour[];
  gates: SceneGate[];
}

export interface HistogramSeries {
  counts: ArrayLike<number>;
  /** "theme" takes the figure's point colour. */
  fill: string;
  fillAlpha: number;
  gap: number;
  outline?: { color: string; width: number; alpha: number };
}

export interface SceneHistogram {
  kind: "histogram";
  xLabel: string;
  yLabel: string;
  axis: TransformSpec;
  maxCount: number;
  yTicks: { value: number; label: string }[];
  series: HistogramSeries[];
  /** Labels of one or more lines, split at line breaks. */
  rangeGates: { min: number; max: number; color: string; label: string }[];
  legend?: { label: string; color: string; alpha: number }[];
}

export type ExportScene = Scene2D | SceneHistogram;

export type FigureBackground = "transparent" | "white" | "black";
export type FigureFormat = "png" | "svg" | "pdf";

export interface FigureSettings {
  /** Points; 100 to 8000 from the fields. */
  width: number;
  height: number;
  dpi: number;
  background: FigureBackground;
  /** Blank for none. */
  title: string;
}

export const DPI_CHOICES = [72, 150, 300] as const;
export const FIGURE_SIZE_LIMITS = { min: 100, max: 8000 } as const;
