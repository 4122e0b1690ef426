// The helpers of the screens shown in other languages: the catalogues' texts, and whether a
// screen's texts fit their boxes.
import assert from "node:assert/strict";
import { join } from "node:path";
import { runnerImport } from "vite";

/**
 * The catalogues as the page has them, read from the page's sources under `root`; resolves with
 * the text of a key in a language (English where the language lacks it), placeholders filled.
 */
export async function catalogueTexts(root) {
  const load = async (path) => (await runnerImport(join(root, "src/lib/i18n", path), { root, configFile: false })).module;
  const [{ CATALOGUES }, { flattenCatalogue }] = await Promise.all([load("catalogues.ts"), load("catalogue.ts")]);
  const catalogues = Object.fromEntries(Object.entries(CATALOGUES).map(([tag, tree]) => [tag, flattenCatalogue(tree)]));
  return (language, key, params = {}) => {
    const entry = catalogues[language].get(key) ?? catalogues.en.get(key);
    assert.equal(typeof entry, "string", key);
    return entry.replace(/\{(\w+)\}/g, (whole, name) => (name in params ? String(params[name]) : whole));
  };
}

/**
 * Texts that do not fit: an element whose own text is wider or taller than its box, either
 * spilling over its neighbours or cut off without an ellipsis; and a page wider than the window.
 * Texts shortened with an ellipsis on purpose (file names, paths, summaries clamped to a few lines)
 * are listed apart.
 */
export function misfits(page, scope) {
  return page.evaluate((selector) => {
    const within = selector ? document.querySelector(selector) : document.body;
    const found = { spilled: [], clipped: [], ellipsized: [], pageWider: document.documentElement.scrollWidth > window.innerWidth };
    for (const el of within.querySelectorAll("*")) {
      const own = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== "");
      if (!own || el.closest("svg, canvas, option, select, textarea, [aria-hidden='true']")) continue;
      const box = el.getBoundingClientRect();
      // Visually hidden texts (kept for assistive technology) are not shown at all.
      if (box.width <= 2 || box.height <= 2) continue;
      const style = getComputedStyle(el);
      if (style.visibility === "hidden") continue;
      const wide = el.scrollWidth > el.clientWidth + 1;
      const tall = el.scrollHeight > el.clientHeight + 1 && style.overflowY !== "auto" && style.overflowY !== "scroll";
      if (!wide && !tall) continue;
      const entry = `${el.tagName.toLowerCase()}${el.className ? "." + String(el.className).trim().split(/\s+/).join(".") : ""}: ${el.textContent.trim().slice(0, 80)}`;
      // A text clamped to a number of lines ends in an ellipsis as well.
      const clamped = style.webkitLineClamp && style.webkitLineClamp !== "none";
      if (style.textOverflow === "ellipsis" || clamped) found.ellipsized.push(entry);
      else if (style.overflowX === "visible" && style.overflowY === "visible") found.spilled.push(entry);
      else if (style.overflowX !== "auto" && style.overflowX !== "scroll") found.clipped.push(entry);
    }
    return found;
  }, scope);
}

/** Two animation frames, so that what the page last changed is laid out and drawn. */
export function frames(page) {
  return page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}
