// The first frame of a renderer made ahead: a few points, filled and stroked shapes, a text and
// a mask, drawn once so that every shader program a plot uses is compiled before a plot needs it.

import { Container, Graphics, Text, type Application } from "pixi.js";
import type { PlotTheme } from "../../theme.svelte";
import { ViewportTransform } from "../viewport";
import { PointLayer } from "./pointLayer";
import { PLOT_FONT } from "./textPool";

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
  points.update(transform);
  const shapes = new Graphics().rect(0, 0, 1, 1).fill(0x808080).moveTo(0, 0).lineTo(1, 1).stroke({ width: 1, color: 0xffffff });
  const text = new Text({ text: "0", resolution, style: { fontFamily: PLOT_FONT, fontSize: 11, fill: 0xffffff } });
  clip.addChild(points.container, shapes);
  clip.mask = mask;
  scene.addChild(clip, mask, text);
  try {
    app.renderer.render({ container: scene });
  } finally {
    points.destroy();
    scene.destroy({ children: true, texture: true, textureSource: true });
  }
}
