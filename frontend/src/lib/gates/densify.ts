// A polygon drawn on non-linear axes has straight edges on screen, which are curves in data
// space. Replacing each edge by points interpolated on screen lets the core, which tests points
// against straight data-space edges, see the shape the analyst drew.

import { scaleMapping, type AxisScale } from "../transforms";

export interface PolygonGate {
  type: "polygon";
  x_param_index: number;
  y_param_index: number;
  vertices: [number, number][];
  scale?: { x: AxisScale; y: AxisScale };
  [key: string]: unknown;
}

export interface DensePolygon {
  type: "polygon";
  x_param_index: number;
  y_param_index: number;
  vertices: [number, number][];
}

const SEGMENTS_PER_EDGE = 24;

export function densifyPolygonForScale<G extends PolygonGate>(gate: G): G | DensePolygon {
  const scale = gate.scale;
  const n = gate.vertices.length;
  if (!scale || n < 3 || (scale.x.type === "linear" && scale.y.type === "linear")) return gate;
  const mx = scaleMapping(scale.x);
  const my = scaleMapping(scale.y);
  const vertices: [number, number][] = [];
  for (let i = 0; i < n; i++) {
    const [x0, y0] = gate.vertices[i];
    const [x1, y1] = gate.vertices[(i + 1) % n];
    const u0 = mx.forward(x0);
    const u1 = mx.forward(x1);
    const v0 = my.forward(y0);
    const v1 = my.forward(y1);
    for (let k = 0; k < SEGMENTS_PER_EDGE; k++) {
      const f = k / SEGMENTS_PER_EDGE;
      vertices.push([mx.inverse(u0 + (u1 - u0) * f), my.inverse(v0 + (v1 - v0) * f)]);
    }
  }
  return { type: "polygon", x_param_index: gate.x_param_index, y_param_index: gate.y_param_index, vertices };
}
