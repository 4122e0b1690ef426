// Text objects of a plot's axes, kept by their text and style so that a redraw moves labels
// instead of rasterising them again.

import { Container, Text } from "pixi.js";

export const PLOT_FONT = "system-ui, -apple-system, sans-serif";
const POOL_LIMIT = 400;

export class TextPool {
  readonly container = new Container({ label: "texts" });
  #texts = new Map<string, Text>();
  #used = new Set<string>();
  /** How often each text was taken in this frame: equal labels need one object each. */
  #taken = new Map<string, number>();
  #resolution: number;

  constructor(resolution: number) {
    this.#resolution = resolution;
  }

  /** Marks every text unused; those not taken again before `finish` are hidden. */
  begin(): void {
    this.#used.clear();
    this.#taken.clear();
  }

  take(text: string, size: number, color: number): Text {
    const base = `${size}|${color}|${text}`;
    const nth = this.#taken.get(base) ?? 0;
    this.#taken.set(base, nth + 1);
    const key = `${base}|${nth}`;
    let item = this.#texts.get(key);
    if (!item) {
      item = new Text({ text, resolution: this.#resolution, style: { fontFamily: PLOT_FONT, fontSize: size, fill: color } });
      this.#texts.set(key, item);
      this.container.addChild(item);
    }
    this.#used.add(key);
    item.visible = true;
    item.rotation = 0;
    item.anchor.set(0, 0);
    return item;
  }

  finish(): void {
    for (const [key, item] of this.#texts) {
      if (this.#used.has(key)) continue;
      if (this.#texts.size > POOL_LIMIT) {
        this.#texts.delete(key);
        item.destroy();
      } else {
        item.visible = false;
      }
    }
  }

  destroy(): void {
    this.container.destroy({ children: true });
    this.#texts.clear();
  }
}
