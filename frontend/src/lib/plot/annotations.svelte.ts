// Text labels and arrows the analyst places on a plot. They belong to the plot's file, kind and
// axes (not to the population shown, so they stay put while drilling down) and live only in
// memory: opening a workspace clears them, and figures do not carry them.

import { newId } from "../ids";
import { scaleMapping, type TransformKind } from "../transforms";

export interface TextAnnotation {
  id: string;
  type: "text";
  text: string;
  /** Pixels in the plot area when placed. */
  x: number;
  y: number;
  dataX?: number;
  dataY?: number;
  fontSize: number;
  color: string;
}

export interface ArrowAnnotation {
  id: string;
  type: "arrow";
  fromX: number;
  fromY: number;
  toX: number;
  toY: number;
  dataFromX?: number;
  dataFromY?: number;
  dataToX?: number;
  dataToY?: number;
  color: string;
  label?: string;
}

export type Annotation = TextAnnotation | ArrowAnnotation;
export type NewAnnotation = Omit<TextAnnotation, "id"> | Omit<ArrowAnnotation, "id">;

/** What a click on the plot area does: nothing special, or place a text or an arrow. */
export type AnnotationMode = "none" | "text" | "arrow";

export const ANNOTATION_DEFAULTS = { fontSize: 13, color: "#ffffff" } as const;

/** "{file path}::{plot kind}::{X index}::{Y index}". */
export function annotationKey(path: string, kind: string, xIndex: number, yIndex: number): string {
  return `${path}::${kind}::${xIndex}::${yIndex}`;
}

export class AnnotationStore {
  all = $state.raw<ReadonlyMap<string, readonly Annotation[]>>(new Map());
  readonly #makeId: () => string;

  constructor(makeId: () => string = newId) {
    this.#makeId = makeId;
  }

  getAnnotations(key: string): readonly Annotation[] {
    return this.all.get(key) ?? [];
  }

  #set(key: string, list: readonly Annotation[]): void {
    const next = new Map(this.all);
    if (list.length === 0) next.delete(key);
    else next.set(key, list);
    this.all = next;
  }

  addAnnotation(key: string, annotation: NewAnnotation): string {
    const id = this.#makeId();
    this.#set(key, [...this.getAnnotations(key), { ...annotation, id } as Annotation]);
    return id;
  }

  removeAnnotation(key: string, id: string): void {
    this.#set(
      key,
      this.getAnnotations(key).filter((a) => a.id !== id),
    );
  }

  updateAnnotation(key: string, id: string, changes: Partial<Annotation>): void {
    this.#set(
      key,
      this.getAnnotations(key).map((a) => (a.id === id ? ({ ...a, ...changes, id, type: a.type } as Annotation) : a)),
    );
  }

  clearAnnotations(key: string): void {
    this.#set(key, []);
  }

  clearAll(): void {
    this.all = new Map();
  }
}

/** An axis of the annotation area: its transform over 0 to the parameter's range ($PnR). */
export interface AnnotationAxis {
  type: TransformKind;
  /** The parameter's range; 262144 when the file does not say. */
  range: number | undefined;
}

const DEFAULT_RANGE = 262144;

function mapping(axis: AnnotationAxis) {
  return scaleMapping({ type: axis.type, min: 0, max: axis.range && axis.range > 0 ? axis.range : DEFAULT_RANGE });
}

/** The data point under a press at (px, py) in an area of `width` × `height`. */
export function pixelToData(px: number, py: number, width: number, height: number, x: AnnotationAxis, y: AnnotationAxis): { x: number; y: number } {
  return { x: mapping(x).inverse(px / width), y: mapping(y).inverse(1 - py / height) };
}

export function dataToPixel(dx: number, dy: number, width: number, height: number, x: AnnotationAxis, y: AnnotationAxis): { x: number; y: number } {
  return { x: width * mapping(x).forward(dx), y: height * (1 - mapping(y).forward(dy)) };
}

/** Where an annotation is drawn: from its data position on the current axes, else its pixels. */
export function placed(a: Annotation, width: number, height: number, x: AnnotationAxis, y: AnnotationAxis): Annotation {
  const at = (dx: number | undefined, dy: number | undefined, fx: number, fy: number) =>
    dx !== undefined && dy !== undefined && Number.isFinite(dx) && Number.isFinite(dy) ? dataToPixel(dx, dy, width, height, x, y) : { x: fx, y: fy };
  if (a.type === "text") {
    const p = at(a.dataX, a.dataY, a.x, a.y);
    return { ...a, x: p.x, y: p.y };
  }
  const from = at(a.dataFromX, a.dataFromY, a.fromX, a.fromY);
  const to = at(a.dataToX, a.dataToY, a.toX, a.toY);
  return { ...a, fromX: from.x, fromY: from.y, toX: to.x, toY: to.y };
}
