// The WebGL canvas of one plot: the renderer sized to its container at the device pixel ratio,
// five layers (axes, backgate points, points, gates, interface) with the plot rectangle as the
// mask of the middle three, and drawing on demand: one frame after something changed. The two
// event layers sit in one container, which a drag moves as one picture (see panPicture.ts).

// The page's security policy allows no evaluated code: this must be loaded before any renderer.
import "pixi.js/unsafe-eval";
import { Application, Container, getMaxFragmentPrecision, getMaxTexturesPerBatch, getTestContext, Graphics, isWebGLSupported } from "pixi.js";
import type { PlotTheme } from "../../theme.svelte";
import { viewportOf, type Rect } from "../viewport";
import { SpareRenderer, whenIdle } from "./spareRenderer";
import { graphicsStarted } from "./warmRenderer";
import { drawWarmScene } from "./warmScene";

export interface PlotLayers {
  axes: Container;
  /** The backgate and the points, in that order. */
  events: Container;
  backgate: Container;
  points: Container;
  gates: Container;
  ui: Container;
}

export class RendererUnavailableError extends Error {}

// Once seen, WebGL stays available: asking makes a context, which costs time under software WebGL.
let webglSeen = false;

function webglAvailable(): boolean {
  if (webglSeen) return true;
  // The graphics library's own question, whose answer it keeps: the renderer's start asks it
  // too, and a context of our own would be one more (each costs a tenth of a second and more
  // under software WebGL while the graphics are busy).
  webglSeen = isWebGLSupported();
  return webglSeen;
}

export class PlotHost {
  readonly app: Application;
  readonly layers: PlotLayers;
  #container: HTMLElement;
  #mask: Graphics;
  #observer: ResizeObserver;
  #resize: ((width: number, height: number) => void) | null = null;
  #frame = 0;
  #destroyed = false;
  #theme: PlotTheme;
  #beforeRender: (() => void) | null = null;
  #waiting = false;
  #held = false;
  #shown = false;

  private constructor(app: Application, container: HTMLElement, theme: PlotTheme) {
    this.app = app;
    this.#container = container;
    this.#theme = theme;
    // The three middle layers share one clipped container: one mask instead of three.
    const clip = new Container({ label: "plot-rectangle" });
    const layer = (label: string, parent: Container) => {
      const c = new Container({ label });
      parent.addChild(c);
      return c;
    };
    const axes = layer("axes", app.stage);
    app.stage.addChild(clip);
    const events = layer("events", clip);
    this.layers = {
      axes,
      events,
      backgate: layer("backgate", events),
      points: layer("points", events),
      gates: layer("gates", clip),
      ui: layer("ui", app.stage),
    };
    this.#mask = new Graphics();
    app.stage.addChild(this.#mask);
    clip.mask = this.#mask;
    this.#drawMask();
    this.#observer = new ResizeObserver(() => this.#onContainerResize());
    this.#observer.observe(container);
    app.canvas.addEventListener("webglcontextrestored", () => this.render());
  }

  /**
   * Creates the renderer inside `container` (the one made ahead at start-up, when it fits).
   * `cancelled` is asked after the asynchronous start: a plot that went away meanwhile gets
   * nothing and the half-built renderer is released.
   */
  static async create(container: HTMLElement, theme: PlotTheme, cancelled: () => boolean): Promise<PlotHost | null> {
    // Before the graphics started at start-up are up, asking for WebGL would hold the page's
    // thread until they are (most of a second under software WebGL): the plot's data is read
    // and the page built meanwhile.
    await graphicsStarted();
    if (cancelled()) return null;
    if (!webglAvailable()) throw new RendererUnavailableError("WebGL is not available");
    const width = Math.max(1, container.clientWidth);
    const height = Math.max(1, container.clientHeight);
    const resolution = window.devicePixelRatio || 1;
    let app = await spare.take((made) => made.renderer.resolution === resolution);
    if (app) {
      app.renderer.resize(width, height);
      app.renderer.background.color = theme.backgroundColor;
    } else {
      app = await startApplication(width, height, theme.backgroundColor, resolution);
    }
    if (cancelled()) {
      releaseApplication(app);
      return null;
    }
    app.canvas.style.display = "block";
    // Hidden until its first frame: a renderer made ahead still holds the frame that prepared it.
    app.canvas.style.visibility = "hidden";
    container.appendChild(app.canvas);
    return new PlotHost(app, container, theme);
  }

  getDimensions(): { width: number; height: number } {
    return { width: this.app.renderer.width, height: this.app.renderer.height };
  }

  getViewport(): Rect {
    const { width, height } = this.getDimensions();
    return viewportOf(width, height);
  }

  getLayers(): PlotLayers {
    return this.layers;
  }

  getCanvas(): HTMLCanvasElement {
    return this.app.canvas;
  }

  get theme(): PlotTheme {
    return this.#theme;
  }

  setTheme(theme: PlotTheme): void {
    this.#theme = theme;
    this.app.renderer.background.color = theme.backgroundColor;
    this.render();
  }

  onResize(callback: (width: number, height: number) => void): void {
    this.#resize = callback;
  }

  /** Called right before each frame is drawn: the plot brings its layers up to date there. */
  onBeforeRender(callback: () => void): void {
    this.#beforeRender = callback;
  }

  #drawMask(): void {
    const v = this.getViewport();
    this.#mask.clear().rect(v.x, v.y, v.width, v.height).fill(0xffffff);
  }

  #onContainerResize(): void {
    const width = this.#container.clientWidth;
    const height = this.#container.clientHeight;
    if (this.#destroyed || width <= 0 || height <= 0) return;
    const current = this.getDimensions();
    if (current.width === width && current.height === height) return;
    this.app.renderer.resize(width, height);
    this.#drawMask();
    this.#resize?.(width, height);
    this.render();
  }

  /**
   * While `waiting` (the plot's first answer is on its way), a canvas that has shown nothing yet
   * draws nothing: its first frame is the answer's. An empty frame drawn meanwhile (under
   * software WebGL 50 ms and more of the page's thread, most of it for axis labels that the
   * answer replaces) came between the answer and its frame whenever the answer was there before
   * the page around the plot was built. A frame asked for meanwhile is drawn when the wait ends.
   */
  setWaiting(waiting: boolean): void {
    this.#waiting = waiting;
    if (waiting || !this.#held) return;
    this.#held = false;
    this.render();
  }

  /** Asks for one frame; several requests before it is drawn make one frame. */
  render(): void {
    if (this.#destroyed || this.#frame !== 0) return;
    this.#frame = requestAnimationFrame(() => {
      this.#frame = 0;
      this.#draw();
    });
  }

  /** The page's own time for a frame is left on the canvas (data-frame-ms), for measurements. */
  #draw(): void {
    if (this.#destroyed) return;
    if (this.#waiting && !this.#shown) {
      this.#held = true;
      return;
    }
    const started = performance.now();
    this.#beforeRender?.();
    this.app.render();
    if (!this.#shown) {
      this.#shown = true;
      this.app.canvas.style.visibility = "";
    }
    this.app.canvas.dataset.frameMs = (performance.now() - started).toFixed(2);
  }

  destroy(): void {
    if (this.#destroyed) return;
    this.#destroyed = true;
    if (this.#frame !== 0) cancelAnimationFrame(this.#frame);
    this.#observer.disconnect();
    this.app.canvas.remove();
    releaseApplication(this.app);
  }
}

async function startApplication(width: number, height: number, background: number, resolution: number): Promise<Application> {
  const app = new Application();
  await app.init({
    preference: "webgl",
    width,
    height,
    background,
    antialias: true,
    resolution,
    autoDensity: true,
    autoStart: false,
    sharedTicker: false,
  });
  app.ticker?.stop();
  return app;
}

const spare: SpareRenderer<Application> = new SpareRenderer<Application>(async (): Promise<Application | null> => {
  // In three idle tasks, so that the page answers in between (once a plot waits for it, in the
  // next tasks instead): the graphics library's capability probes, the renderer, its first frame
  // (not once a plot waits for it).
  // The probes share one context when the precision is asked first (the other probe lets the
  // context go), which also tells whether there is WebGL.
  const hurry = (): boolean => spare.wanted;
  const available = await whenIdle(() => {
    if (!getTestContext()) return false;
    webglSeen = true;
    getMaxFragmentPrecision();
    getMaxTexturesPerBatch();
    return true;
  }, hurry);
  if (!available) return null;
  // Its drawing buffer at the size the first plot is expected to take: making that buffer costs
  // a tenth of a second and more under software WebGL, which the first plot no longer waits for.
  // A plot of another size resizes it when it takes it, as it would have anyway.
  const app = await whenIdle(() => {
    const size = expectedFirstPlotSize() ?? { width: 1, height: 1 };
    return startApplication(size.width, size.height, 0, window.devicePixelRatio || 1);
  }, hurry);
  // A plot that waits already compiles the same programs with its own first frame: warming up
  // would only come before that frame.
  if (!hurry()) await whenIdle(() => drawWarmScene(app), hurry);
  // For measurements: when the first plot could have it.
  performance.mark("spare-renderer-ready");
  return app;
}, releaseApplication);

// The page's main area around a file's first plot, in pixels, in the layout a first start shows
// (the file bar, the plot grid's margin, border and header, the plot panel's header and edges).
const FIRST_PLOT_EDGES = { width: 26, height: 136 };

/** The size of the canvas of the first plot in the page's main area, or null before it is laid out. */
function expectedFirstPlotSize(): { width: number; height: number } | null {
  const main = document.querySelector("main.main");
  if (!main) return null;
  const width = main.clientWidth - FIRST_PLOT_EDGES.width;
  const height = main.clientHeight - FIRST_PLOT_EDGES.height;
  return width > 0 && height > 0 ? { width, height } : null;
}

/** Makes a renderer ahead, in idle time, for the first plot (see spareRenderer.ts). */
export function prepareSpareRenderer(): void {
  spare.prepare();
}

/** Destroys the scene and gives the WebGL context back to the browser. */
function releaseApplication(app: Application): void {
  try {
    const gl = (app.renderer as unknown as { gl?: WebGLRenderingContext }).gl;
    app.destroy({ removeView: true }, { children: true, texture: true, textureSource: true });
    gl?.getExtension("WEBGL_lose_context")?.loseContext();
  } catch {
    // Errors while tearing down drawing objects change nothing for the page.
  }
}
