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

/**
 * What English left in `language` looks like: each English text of the catalogues (a placeholder
 * standing for any text) whose key the language translates to something else, and the language's
 * own texts, which a shown text may match instead (the same words may be English and the
 * language's: a name, an abbreviation kept in English). Resolves with a function that answers the
 * English texts among shown ones, each with its key.
 */
export async function englishLeftIn(root, language) {
  const load = async (path) => (await runnerImport(join(root, "src/lib/i18n", path), { root, configFile: false })).module;
  const [{ CATALOGUES, KEPT_IN_ENGLISH }, { flattenCatalogue }] = await Promise.all([load("catalogues.ts"), load("catalogue.ts")]);
  const english = flattenCatalogue(CATALOGUES.en);
  const theirs = flattenCatalogue(CATALOGUES[language]);
  const forms = (entry) => (typeof entry === "string" ? [entry] : Object.values(entry ?? {}));
  const worded = (text) => /\p{L}{2,}/u.test(text.replace(/\{\w+\}/g, ""));
  const escape = (part) => part.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  const pattern = (text) =>
    new RegExp(
      "^" +
        text
          .split(/\{\w+\}/)
          .map(escape)
          .join(".+?") +
        "$",
      "s",
    );
  const englishTexts = [];
  for (const [key, entry] of english) {
    if (KEPT_IN_ENGLISH[language].has(key)) continue;
    const own = forms(theirs.get(key));
    for (const text of forms(entry)) if (worded(text) && !own.includes(text)) englishTexts.push([key, pattern(text)]);
  }
  const ownTexts = [...theirs.values()].flatMap(forms).filter(worded).map(pattern);
  return (shown) =>
    shown.flatMap((text) => {
      const hit = englishTexts.find(([, p]) => p.test(text));
      return hit && !ownTexts.some((p) => p.test(text)) ? [`"${text}" (${hit[0]})`] : [];
    });
}

/**
 * The texts a reader sees in a part of the page (all of it without `scope`): the text of each
 * visible element, the option a list shows, and the titles, labels and placeholders.
 */
export function shownTexts(page, scope) {
  return page.evaluate((selector) => {
    const within = selector ? [...document.querySelectorAll(selector)] : [document.body];
    const out = new Set();
    for (const root of within) {
      for (const el of root.querySelectorAll("*")) {
        const box = el.getBoundingClientRect();
        if (box.width < 1 || box.height < 1 || getComputedStyle(el).visibility === "hidden") continue;
        for (const node of el.childNodes) if (node.nodeType === Node.TEXT_NODE && node.textContent.trim()) out.add(node.textContent.trim());
        if (el instanceof HTMLSelectElement && el.selectedOptions[0]) out.add(el.selectedOptions[0].textContent.trim());
        for (const name of ["title", "aria-label", "placeholder"]) if (el.getAttribute(name)?.trim()) out.add(el.getAttribute(name).trim());
      }
    }
    return [...out];
  }, scope);
}

/**
 * Switches the page from the language `from` to `to` in the Preferences dialog (`text` gives a
 * key's text in a language, as `catalogueTexts` answers it). Resolves with the dialog, found by
 * its title in the new language; it is closed again unless `keepOpen`.
 */
export async function chooseLanguage(page, text, from, to, { keepOpen = false } = {}) {
  await page.getByRole("button", { name: text(from, "app.toolbar.preferences"), exact: true }).click();
  await page.getByRole("dialog", { name: text(from, "settings.title") }).locator("#pref-language").selectOption(to);
  await page.waitForFunction((lang) => document.documentElement.lang === lang, to);
  const dialog = page.getByRole("dialog", { name: text(to, "settings.title") });
  if (!keepOpen) {
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
  }
  return dialog;
}

/** Two animation frames, so that what the page last changed is laid out and drawn. */
export function frames(page) {
  return page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}
