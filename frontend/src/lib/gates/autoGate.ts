// Automatic gates from clustering: the commands of the three algorithms, the suggestions of a
// cluster count from the elbow of k-means inertia and from the Gaussian mixture's BIC, and the
// clusters turned into gates at the root of the hierarchy. The core clusters on the plot's axes:
// on non-linear ones it answers each cluster's ellipse there as an outline in data units, which
// becomes a polygon drawn on those axes, so that the gate counts what the plot shows.

import type { CommandCall } from "../bridge/commands";
import type { TransformKind } from "../transforms";
import type { EllipseSpec, GateOrigin, GateSpec, NewGate, PolygonSpec } from "./types";
import type { AutoAnswer, AutoGate } from "../bridge/wire/gates";
export type { AutoAnswer, AutoGate } from "../bridge/wire/gates";

export type AutoAlgorithm = "kmeans" | "dbscan" | "gmm";

export interface AutoSettings {
  algorithm: AutoAlgorithm;
  clusters: number;
  eps: number;
  minSamples: number;
  components: number;
}

export const AUTO_DEFAULTS: AutoSettings = { algorithm: "kmeans", clusters: 3, eps: 0.05, minSamples: 5, components: 3 };
const AUTO_MAX_EVENTS = 20000;
const SUGGEST_MAX_EVENTS = 10000;
const SUGGEST_MAX_K = 8;
const TOOL_NAMES: Record<AutoAlgorithm, string> = { kmeans: "k-means", dbscan: "DBSCAN", gmm: "GMM" };

type Spillover = { spilloverChannels?: string[]; spilloverValues?: number[] };
/** The transforms of the plot's axes, on which the core clusters. */
export type AxisKinds = { x: TransformKind; y: TransformKind };

function scaleArgs(axes: AxisKinds | undefined): { xScale?: string; yScale?: string } {
  return axes ? { xScale: axes.x, yScale: axes.y } : {};
}

/** The clustering command of a run on the plot's two axes. */
export function autoGateRequest(
  settings: AutoSettings,
  path: string,
  x: number,
  y: number,
  spillover: Spillover,
  axes?: AxisKinds,
): CommandCall<"auto_gate" | "auto_gate_dbscan" | "auto_gate_gmm"> {
  const base = { path, xParamIndex: x, yParamIndex: y, maxEvents: AUTO_MAX_EVENTS, ...spillover, ...scaleArgs(axes) };
  switch (settings.algorithm) {
    case "kmeans":
      return { command: "auto_gate", args: { ...base, nClusters: settings.clusters } };
    case "dbscan":
      return { command: "auto_gate_dbscan", args: { ...base, eps: settings.eps, minSamples: settings.minSamples } };
    case "gmm":
      return { command: "auto_gate_gmm", args: { ...base, nComponents: settings.components } };
  }
}

type Suggested<K> = K extends "elbow" ? "auto_gate_elbow" : "auto_gate_gmm_bic";

export function suggestionRequest<K extends "elbow" | "bic">(
  kind: K,
  path: string,
  x: number,
  y: number,
  spillover: Spillover,
  axes?: AxisKinds,
): CommandCall<Suggested<K>>;
export function suggestionRequest(
  kind: "elbow" | "bic",
  path: string,
  x: number,
  y: number,
  spillover: Spillover,
  axes?: AxisKinds,
): CommandCall<"auto_gate_elbow" | "auto_gate_gmm_bic"> {
  const args = { path, xParamIndex: x, yParamIndex: y, maxK: SUGGEST_MAX_K, maxEvents: SUGGEST_MAX_EVENTS, ...spillover, ...scaleArgs(axes) };
  return kind === "elbow" ? { command: "auto_gate_elbow", args } : { command: "auto_gate_gmm_bic", args };
}

/**
 * The elbow of the inertia curve: the interior point with the largest positive second
 * difference (the first such maximum), else the second point; null with fewer than three points.
 */
export function elbowSuggestion(points: readonly { k: number; inertia: number }[]): number | null {
  if (points.length < 3) return null;
  let best = -1;
  let bestDiff = 0;
  for (let i = 1; i < points.length - 1; i++) {
    const diff = points[i - 1].inertia - 2 * points[i].inertia + points[i + 1].inertia;
    if (diff > bestDiff) {
      bestDiff = diff;
      best = i;
    }
  }
  return points[best >= 0 ? best : 1].k;
}

export interface Bar {
  k: number;
  height: number;
  title: string;
  highlighted: boolean;
}

/** Each point's inertia as a percentage of the first point's. */
export function elbowBars(points: readonly { k: number; inertia: number }[], current: number): Bar[] {
  const first = points[0]?.inertia ?? 0;
  return points.map((p) => ({
    k: p.k,
    height: first > 0 ? (p.inertia / first) * 100 : 0,
    title: `k=${p.k}: ${Math.round(p.inertia)}`,
    highlighted: p.k === current,
  }));
}

/** The lowest BIC is the tallest bar; every bar at least 5 percent high. */
export function bicBars(
  points: readonly { k: number; bic: number }[],
  suggested: number | null,
  current: number,
  bestTitle: (k: number, bic: string) => string,
): Bar[] {
  const values = points.map((p) => p.bic);
  const max = Math.max(...values);
  const min = Math.min(...values);
  const range = max - min || 1;
  return points.map((p) => {
    const bic = String(Math.round(p.bic));
    return {
      k: p.k,
      height: Math.max(5, ((max - p.bic) / range) * 100),
      title: p.k === suggested ? bestTitle(p.k, bic) : `k=${p.k}: BIC=${bic}`,
      highlighted: p.k === current,
    };
  });
}

/** What the gate store needs to add one cluster: an ellipse, or on non-linear axes the polygon of its outline there. */
export function clusterGate(g: AutoGate): EllipseSpec | PolygonSpec {
  if (g.vertices && g.vertices.length >= 3 && g.scale) {
    return { type: "polygon", x_param_index: g.x_param_index, y_param_index: g.y_param_index, vertices: g.vertices, scale: g.scale };
  }
  return {
    type: "ellipse",
    x_param_index: g.x_param_index,
    y_param_index: g.y_param_index,
    center_x: g.center_x,
    center_y: g.center_y,
    radius_x: g.radius_x,
    radius_y: g.radius_y,
    rotation: g.rotation,
  };
}

export interface AutoGateTarget {
  importedNames(names: readonly string[]): string[];
  addGate(added: Pick<NewGate, "gate" | "name" | "origin">): string;
  /** Runs the additions as one undo step. */
  asOneStep?<T>(change: () => T): T;
}

/** Adds the clusters in the order returned, named by their labels made unique, as one undo step; answers the new ids. */
export function addClusterGates(store: AutoGateTarget, answer: AutoAnswer, algorithm: AutoAlgorithm, origin: (tool: string) => GateOrigin): string[] {
  const add = () => {
    const names = store.importedNames(answer.gates.map((g) => g.label));
    return answer.gates.map((g, i) => store.addGate({ gate: clusterGate(g), name: names[i], origin: origin(TOOL_NAMES[algorithm]) }));
  };
  return store.asOneStep ? store.asOneStep(add) : add();
}
