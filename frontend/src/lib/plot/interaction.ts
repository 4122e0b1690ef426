// Pointer handling of a two-parameter plot: wheel zoom about the pointer, drag to pan, clicks
// and double-clicks, and gestures handed to a gate or drawing tool that claims the press.

import type { Point, ViewportTransform } from "./viewport";

export type InteractionMode = "pan" | "draw";

/** Pixel and data position of a pointer event. */
export type PointerHandler = (pixel: Point, data: Point) => void;

export interface InteractionCallbacks {
  onZoom?: () => void;
  onPan?: () => void;
  /** The end of a drag that panned (after at least one onPan). */
  onPanEnd?: () => void;
  /** Answer true when a gate or a drawing tool takes the gesture. */
  onPointerDown?: (pixel: Point, data: Point) => boolean;
  onPointerMove?: PointerHandler;
  onPointerUp?: PointerHandler;
  onClick?: PointerHandler;
  onDoubleClick?: PointerHandler;
}

/** The part of a canvas element the interaction uses. */
export interface PointerSurface {
  addEventListener(type: string, listener: (event: Event) => void, options?: AddEventListenerOptions): void;
  removeEventListener(type: string, listener: (event: Event) => void): void;
  getBoundingClientRect(): { left: number; top: number };
  setPointerCapture?(id: number): void;
  releasePointerCapture?(id: number): void;
  style: { cursor: string };
}

interface PointerLike {
  clientX: number;
  clientY: number;
  pointerId: number;
  button?: number;
}

interface WheelLike {
  clientX: number;
  clientY: number;
  deltaY: number;
  preventDefault(): void;
}

const CLICK_SLOP = 3;
const CLICK_MOVE_LIMIT = 6;
const DOUBLE_CLICK_MS = 350;
const DOUBLE_CLICK_DISTANCE = 8;
export const WHEEL_ZOOM_OUT = 0.9;
export const WHEEL_ZOOM_IN = 1.1;

export class PlotInteraction {
  #surface: PointerSurface;
  #transform: ViewportTransform;
  #callbacks: InteractionCallbacks;
  #now: () => number;
  #mode: InteractionMode = "pan";
  #pressed = false;
  #owned = false;
  #panned = false;
  #press: Point = { x: 0, y: 0 };
  #last: Point = { x: 0, y: 0 };
  #lastClick: { at: number; pixel: Point } | null = null;
  #listeners: [string, (event: Event) => void][] = [];

  constructor(surface: PointerSurface, transform: ViewportTransform, callbacks: InteractionCallbacks, now: () => number = () => performance.now()) {
    this.#surface = surface;
    this.#transform = transform;
    this.#callbacks = callbacks;
    this.#now = now;
    this.#listen("wheel", (e: WheelLike) => this.#wheel(e), { passive: false });
    this.#listen("pointerdown", (e: PointerLike) => this.#down(e));
    this.#listen("pointermove", (e: PointerLike) => this.#move(e));
    this.#listen("pointerup", (e: PointerLike) => this.#up(e));
    this.#listen("pointercancel", (e: PointerLike) => this.#up(e));
    this.#listen("pointerleave", (e: PointerLike) => this.#up(e));
    surface.style.cursor = this.#modeCursor();
  }

  #listen<E>(type: string, handler: (event: E) => void, options?: AddEventListenerOptions): void {
    const listener = handler as unknown as (event: Event) => void;
    this.#surface.addEventListener(type, listener, options);
    this.#listeners.push([type, listener]);
  }

  #modeCursor(): string {
    return this.#mode === "pan" ? "grab" : "crosshair";
  }

  #pixel(e: { clientX: number; clientY: number }): Point {
    const rect = this.#surface.getBoundingClientRect();
    return { x: e.clientX - rect.left, y: e.clientY - rect.top };
  }

  setMode(mode: InteractionMode): void {
    this.#mode = mode;
    if (!this.#pressed) this.#surface.style.cursor = this.#modeCursor();
  }

  resetView(): void {
    this.#transform.reset();
    this.#callbacks.onZoom?.();
  }

  #wheel(e: WheelLike): void {
    e.preventDefault();
    const p = this.#pixel(e);
    this.#transform.zoom(e.deltaY > 0 ? WHEEL_ZOOM_OUT : WHEEL_ZOOM_IN, p.x, p.y);
    this.#callbacks.onZoom?.();
  }

  #down(e: PointerLike): void {
    if (e.button !== undefined && e.button !== 0) return;
    const p = this.#pixel(e);
    try {
      this.#surface.setPointerCapture?.(e.pointerId);
    } catch {
      // A pointer that is already gone cannot be captured; the gesture still works.
    }
    this.#pressed = true;
    this.#panned = false;
    this.#press = p;
    this.#last = p;
    this.#owned = this.#callbacks.onPointerDown?.(p, this.#transform.pixelToData(p.x, p.y)) === true;
    if (this.#owned) this.#surface.style.cursor = "move";
    else if (this.#mode === "pan") this.#surface.style.cursor = "grabbing";
  }

  #move(e: PointerLike): void {
    if (!this.#pressed) return;
    const p = this.#pixel(e);
    if (this.#owned || this.#mode === "draw") {
      this.#callbacks.onPointerMove?.(p, this.#transform.pixelToData(p.x, p.y));
      return;
    }
    this.#transform.pan(p.x - this.#last.x, p.y - this.#last.y);
    this.#last = p;
    this.#panned = true;
    this.#callbacks.onPan?.();
  }

  #up(e: PointerLike): void {
    if (!this.#pressed) return;
    this.#pressed = false;
    try {
      this.#surface.releasePointerCapture?.(e.pointerId);
    } catch {
      // Released already.
    }
    const p = this.#pixel(e);
    const data = this.#transform.pixelToData(p.x, p.y);
    if (this.#owned || this.#mode === "draw") this.#callbacks.onPointerUp?.(p, data);
    this.#surface.style.cursor = this.#modeCursor();
    if (!this.#owned && Math.abs(p.x - this.#last.x) < CLICK_SLOP && Math.abs(p.y - this.#last.y) < CLICK_SLOP) {
      this.#callbacks.onClick?.(p, data);
    }
    this.#owned = false;
    if (this.#panned) {
      this.#panned = false;
      this.#callbacks.onPanEnd?.();
    }
    this.#detectDoubleClick(p, data);
  }

  #detectDoubleClick(p: Point, data: Point): void {
    if (Math.hypot(p.x - this.#press.x, p.y - this.#press.y) >= CLICK_MOVE_LIMIT) {
      this.#lastClick = null;
      return;
    }
    const now = this.#now();
    const previous = this.#lastClick;
    if (previous && now - previous.at < DOUBLE_CLICK_MS && Math.hypot(p.x - previous.pixel.x, p.y - previous.pixel.y) < DOUBLE_CLICK_DISTANCE) {
      this.#lastClick = null;
      this.#callbacks.onDoubleClick?.(p, data);
      return;
    }
    this.#lastClick = { at: now, pixel: p };
  }

  destroy(): void {
    for (const [type, listener] of this.#listeners) this.#surface.removeEventListener(type, listener);
    this.#listeners = [];
  }
}
