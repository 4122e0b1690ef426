// The first frame of a renderer made ahead: a few points, filled and stroked shapes, a text and
// a mask, drawn once so that every shader program a plot uses is compiled before a plot needs it.
// The frame's commands are sent to the graphics process at once: a canvas that is not on the page
// sends them only with its next frame, and software WebGL compiles the code of each drawing state
// at its first draw there (several tenths of a second on a busy machine), so that the first
// plot's frame did that compiling.
// Before it, the page's own work on a first plot's points (reading the answer's values, building,
// painting and counting the drawn points) runs once over as many points as a plot shows, so that the
// script engine has compiled those loops for the first plot too: run cold, they cost that plot
// several tens of milliseconds.

import { Container, Graphics, Text, type Application, type WebGLRenderer } from "pixi.js";
import type { PlotTheme } from "../../theme.svelte";
import { buildPointBatch, visiblePoints } from "../pointBatch";
import { paintPoints } from "../pointRaster";
import { toFloat64 } from "../plotSource";
import { ViewportTransform } from "../viewport";
import { PointLayer } from "./pointLayer";
import { PLOT_FONT } from "./textPool";

/** The number of points of a first plot (the default display limit). */
const FIRST_PLOT_POINTS = 50_000;

function warmPointPath(transform: ViewportTransform): void {
  const values: number[] = [];
  for (let i = 0; i < FIRST_PLOT_POINTS; i++) values.push((i % 997) / 997);
  const xs = toFloat64(values);
  const ys = toFloat64(values);
  const batch = buildPointBatch(xs, ys, null, transform.xMapping, transform.yMapping);
  paintPoints(batch, transform.pixelAffine(), 1, 0xffffff, 0.5, { x: 0, y: 0, width: 1, height: 1, pixels: new Uint8Array(4) });
  visiblePoints(batch, transform.pixelAffine(), transform.getViewport());
}

export function drawWarmScene(app: Application): void {
  const resolution = app.renderer.resolution;
  const scene = new Container();
  const clip = new Container();
  const mask = new Graphics().rect(0, 0, 1, 1).fill(0xffffff);
  const points = new PointLayer({ pointColor: 0xffffff, pointAlpha: 0.5 } as PlotTheme, resolution);
  points.setData([0, 1], [0, 1]);
  const transform = new ViewportTransform();
  transform.setViewport({ x: 0, y: 0, width: 1, height: 1 });
  transform.setDataBounds(0, 1, 0, 1);
  warmPointPath(transform);
  points.update(transform);
  const shapes = new Graphics().rect(0, 0, 1, 1).fill(0x808080).moveTo(0, 0).lineTo(1, 1).stroke({ width: 1, color: 0xffffff });
  const text = new Text({ text: "0", resolution, style: { fontFamily: PLOT_FONT, fontSize: 11, fill: 0xffffff } });
  clip.addChild(points.container, shapes);
  clip.mask = mask;
  scene.addChild(clip, mask, text);
  try {
    app.renderer.render({ container: scene });
    (app.renderer as WebGLRenderer).gl.flush();
  } finally {
    points.destroy();
    scene.destroy({ children: true, texture: true, textureSource: true });
  }
}
