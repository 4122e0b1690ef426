// The WebGL canvas of one plot: the renderer sized to its container at the device pixel ratio,
// five layers (axes, backgate points, points, gates, interface) with the plot rectangle as the
// mask of the middle three, and drawing on demand: one frame after something changed. The two
// event layers sit in one container, which a drag moves as one picture (see panPicture.ts).

// The page's security policy allows no evaluated code: this must be loaded before any renderer.
import "pixi.js/unsafe-eval";
import { Application, Container, DOMAdapter, getMaxFragmentPrecision, Graphics, isWebGLSupported } from "pixi.js";
import type { PlotTheme } from "../../theme.svelte";
import { viewportOf, type Rect } from "../viewport";
import { SpareRenderer, whenIdle } from "./spareRenderer";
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
    const width = Math.max(1, container.clientWidth);
    const height = Math.max(1, container.clientHeight);
    const resolution = window.devicePixelRatio || 1;
    let app = await spare.take((made) => made.renderer.resolution === resolution);
    if (app) {
      app.renderer.resize(width, height);
      app.renderer.background.color = theme.backgroundColor;
    } else {
      const made = makeCanvas(width, height, resolution);
      if (!made) throw new RendererUnavailableError("WebGL is not available");
      app = await startApplication(made, width, height, theme.backgroundColor, resolution);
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

// The drawing buffer's attributes the graphics library asks for with the options below (an
// opaque background, antialiased, with a stencil), for a context made before it starts.
const CONTEXT_ATTRIBUTES: WebGLContextAttributes = {
  alpha: false,
  premultipliedAlpha: true,
  antialias: true,
  stencil: true,
  preserveDrawingBuffer: false,
  powerPreference: "default",
};

interface MadeCanvas {
  canvas: HTMLCanvasElement;
  gl: WebGL2RenderingContext | WebGLRenderingContext;
}

/**
 * A canvas of the given size with its WebGL context (WebGL 2 where there is one, as the graphics
 * library prefers), or null where there is no WebGL. The buffer is made at its final size: a
 * resize afterwards would make it again.
 */
function makeCanvas(width: number, height: number, resolution: number): MadeCanvas | null {
  const canvas = document.createElement("canvas");
  canvas.width = Math.round(width * resolution);
  canvas.height = Math.round(height * resolution);
  const gl = canvas.getContext("webgl2", CONTEXT_ATTRIBUTES) ?? canvas.getContext("webgl", CONTEXT_ATTRIBUTES);
  if (!gl) return null;
  answerProbes(gl);
  return { canvas, gl };
}

/**
 * The graphics library asks two questions once per page, each on a context of its own made for
 * the question (whether there is WebGL, and the fragment shaders' highest precision); it keeps
 * the answers. Under software WebGL every context made costs round trips to the busy graphics
 * process, a tenth of a second and more each while the page is being drawn: the questions are
 * answered here from the context the renderer will use.
 */
function answerProbes(gl: WebGL2RenderingContext | WebGLRenderingContext): void {
  const browser = DOMAdapter.get();
  const probe = {
    FRAGMENT_SHADER: gl.FRAGMENT_SHADER,
    HIGH_FLOAT: gl.HIGH_FLOAT,
    getContextAttributes: () => gl.getContextAttributes(),
    getShaderPrecisionFormat: (shader: GLenum, precision: GLenum) => gl.getShaderPrecisionFormat(shader, precision),
    isContextLost: () => gl.isContextLost(),
    // Asked for to let a question's context go: this context stays.
    getExtension: () => null,
  };
  const canvas = { getContext: () => probe } as unknown as HTMLCanvasElement;
  DOMAdapter.set({ ...browser, createCanvas: () => canvas });
  try {
    isWebGLSupported();
    getMaxFragmentPrecision();
  } finally {
    DOMAdapter.set(browser);
  }
}

async function startApplication(made: MadeCanvas, width: number, height: number, background: number, resolution: number): Promise<Application> {
  const app = new Application();
  await app.init({
    preference: "webgl",
    canvas: made.canvas,
    // Its type names WebGL 2 only; a WebGL 1 context is taken as such.
    context: made.gl as WebGL2RenderingContext,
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
  // Started as soon as the page is shown. Under software WebGL the graphics process is busy
  // drawing the page's first frames then, and making the context holds the page's thread until
  // they are drawn (a few tenths of a second), while nothing is asked of the page yet. Made
  // later, the context's and the renderer's round trips to the graphics process came behind the
  // frames of the analyst's first steps (the file dialog, a folder's listing), and a file opened
  // quickly still waited for them.
  // In three idle tasks, so that the page answers in between (once a plot waits for it, in the
  // next tasks instead): the context, the renderer, its first frame (not once a plot waits for
  // it). The context's drawing buffer is made at the size the first plot is expected to take:
  // making that buffer costs a tenth of a second and more under software WebGL, which the first
  // plot no longer waits for. A plot of another size resizes it when it takes it, as it would
  // have anyway.
  const hurry = (): boolean => spare.wanted;
  const resolution = window.devicePixelRatio || 1;
  const size = { width: 1, height: 1 };
  const made = await whenIdle(() => {
    Object.assign(size, expectedFirstPlotSize());
    return makeCanvas(size.width, size.height, resolution);
  }, hurry);
  if (!made) return null;
  const app = await whenIdle(() => startApplication(made, size.width, size.height, 0, resolution), hurry);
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
