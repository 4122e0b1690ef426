// Scatter points on the graphics card: one vertex per point, drawn as a square of 1 or 2 pixels.
// The normalised positions are uploaded once per data, colour or transform change; zoom and pan
// change only four numbers of the shader, so a redraw costs the same for 100,000 points as for ten.

import { Container, Geometry, GlProgram, Mesh, Shader, UniformGroup } from "pixi.js";
import type { PlotTheme } from "../../theme.svelte";
import { buildPointBatch, solidColors, visiblePoints, type PointBatch } from "../pointBatch";
import type { AxisMapping } from "../../transforms";
import type { ViewportTransform } from "../viewport";

const vertex = `#version 300 es
in vec2 aPosition;
in vec4 aColor;
uniform mat3 uProjectionMatrix;
uniform mat3 uWorldTransformMatrix;
uniform mat3 uTransformMatrix;
uniform vec4 uAffine;
uniform float uPointPixels;
out vec4 vColor;
void main() {
  vec2 pixel = vec2(uAffine.x * aPosition.x + uAffine.y, uAffine.z * aPosition.y + uAffine.w);
  mat3 mvp = uProjectionMatrix * uWorldTransformMatrix * uTransformMatrix;
  gl_Position = vec4((mvp * vec3(pixel, 1.0)).xy, 0.0, 1.0);
  gl_PointSize = uPointPixels;
  vColor = aColor;
}`;

const fragment = `#version 300 es
in vec4 vColor;
uniform float uAlpha;
out vec4 finalColor;
void main() {
  finalColor = vec4(vColor.rgb * uAlpha, uAlpha);
}`;

export class PointLayer {
  readonly container = new Container({ label: "point-layer" });
  #xs: ArrayLike<number> = [];
  #ys: ArrayLike<number> = [];
  #colors: ArrayLike<number> | null = null;
  #color: number;
  #alpha: number;
  #resolution: number;
  #batch: PointBatch | null = null;
  #builtFor: { mx: AxisMapping; my: AxisMapping } | null = null;
  #mesh: Mesh<Geometry, Shader> | null = null;
  #uniforms = new UniformGroup({
    uAffine: { value: new Float32Array([1, 0, 1, 0]), type: "vec4<f32>" },
    uPointPixels: { value: 2, type: "f32" },
    uAlpha: { value: 0.5, type: "f32" },
  });
  #shader = new Shader({
    // One program for every point layer: a program of its own would be compiled again for each
    // (the library names each new program apart), under software WebGL most of a second each.
    glProgram: GlProgram.from({ vertex, fragment, name: "scatter-points" }),
    resources: { pointUniforms: this.#uniforms },
  });
  #visible = 0;

  constructor(theme: PlotTheme, resolution: number) {
    this.#color = theme.pointColor;
    this.#alpha = theme.pointAlpha;
    this.#resolution = resolution;
  }

  setData(xs: ArrayLike<number>, ys: ArrayLike<number>): void {
    this.#xs = xs;
    this.#ys = ys;
    this.#invalidate();
  }

  /** One 24-bit colour per value, or null to draw every point in the point colour. */
  setPointColors(colors: ArrayLike<number> | null): void {
    this.#colors = colors;
    this.#invalidate();
  }

  setTheme(theme: PlotTheme): void {
    this.#alpha = theme.pointAlpha;
    this.setColor(theme.pointColor);
  }

  setColor(color: number): void {
    if (color === this.#color) return;
    this.#color = color;
    if (this.#batch && !this.#batch.colors) this.#invalidate();
  }

  setAlpha(alpha: number): void {
    this.#alpha = alpha;
  }

  getData(): { xs: ArrayLike<number>; ys: ArrayLike<number> } {
    return { xs: this.#xs, ys: this.#ys };
  }

  /** The 24-bit colour per value, or null when every point takes the point colour. */
  getPointColors(): ArrayLike<number> | null {
    return this.#colors;
  }

  getTotalCount(): number {
    return Math.min(this.#xs.length, this.#ys.length);
  }

  /** Points drawn inside the plot rectangle at the last update. */
  getVisibleCount(): number {
    return this.#visible;
  }

  getBatch(): PointBatch | null {
    return this.#batch;
  }

  #invalidate(): void {
    this.#builtFor = null;
  }

  #rebuild(mx: AxisMapping, my: AxisMapping): void {
    const batch = buildPointBatch(this.#xs, this.#ys, this.#colors, mx, my);
    this.#batch = batch;
    this.#builtFor = { mx, my };
    const old = this.#mesh;
    this.#mesh = null;
    if (old) {
      this.container.removeChild(old);
      old.geometry.destroy(true);
      old.destroy();
    }
    if (batch.count === 0) return;
    const geometry = new Geometry({
      attributes: {
        aPosition: { buffer: batch.positions, format: "float32x2" },
        aColor: { buffer: batch.colors ?? solidColors(this.#color, batch.count), format: "unorm8x4" },
      },
      topology: "point-list",
    });
    this.#mesh = new Mesh({ geometry, shader: this.#shader });
    this.container.addChild(this.#mesh);
  }

  /** Brings the points up to date with the transform: called on every redraw. */
  update(transform: ViewportTransform): void {
    const mx = transform.xMapping;
    const my = transform.yMapping;
    if (!this.#builtFor || this.#builtFor.mx !== mx || this.#builtFor.my !== my) this.#rebuild(mx, my);
    const batch = this.#batch;
    if (!batch || batch.count === 0) {
      this.#visible = 0;
      return;
    }
    const affine = transform.pixelAffine();
    const u = this.#uniforms.uniforms;
    (u.uAffine as Float32Array).set([affine.ax, affine.bx, affine.ay, affine.by]);
    u.uPointPixels = batch.size * this.#resolution;
    u.uAlpha = this.#alpha;
    this.#uniforms.update();
    this.#visible = visiblePoints(batch, affine, transform.getViewport());
  }

  destroy(): void {
    try {
      if (this.#mesh) this.#mesh.geometry.destroy(true);
      this.container.destroy({ children: true });
      this.#shader.destroy();
    } catch {
      // Ignored: the renderer may be gone already.
    }
  }
}
