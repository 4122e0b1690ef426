// The sidebar in a real browser against the program in browser mode, on 100715.fcs with a gate
// tree four levels deep (a data-driven gate and an edited GX-4 gate with their badges, CD4 × CD8
// quadrants whose shares of their parent are the longest count lines): a hovered gate row shows its
// actions without covering any other row or moving one; and in each of the sixteen languages, at
// 1280 and 1400 px, no text of the sidebar runs past its panel or its own box, and the panel never
// scrolls sideways. Each language leaves a screenshot in MORVANTIX_E2E_SHOTS.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { choosePath } from "./app.mjs";
import { catalogueTexts, chooseLanguage } from "./languagePage.mjs";
import { startWorkbench, workbench } from "./workbenchPage.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "..");
const FILE = resolve(root, "..", "..", "shared", "data", "fcs", "100715.fcs");
const shots = process.env.MORVANTIX_E2E_SHOTS ?? join(tmpdir(), "morvantix-e2e-shots");
mkdirSync(shots, { recursive: true });

// In the order of the Preferences menu.
const LANGUAGES = ["en", "ja", "es", "fr", "de", "it", "pt-PT", "pt-BR", "sv", "sr-Latn", "zh-Hans", "ko", "nl", "da", "pl", "cs"];
// Columns of 100715.fcs.
const FSC_A = 0;
const FSC_H = 1;
const SSC_A = 2;
const CD3 = 4;
const CD8 = 7;
const CD4 = 8;

const at = "2025-01-01T00:00:00.000Z";
const rect = (x, y, [x_min, x_max], [y_min, y_max]) => ({ type: "rectangle", x_param_index: x, y_param_index: y, x_min, x_max, y_min, y_max });
const quadrant = (index) => ({ type: "quadrant", x_param_index: CD4, y_param_index: CD8, center_x: 800, center_y: 800, quadrant_index: index });
const origin = { kind: "drawn", at, tool: "rectangle" };
const GATES = [
  { id: "lymphocytes", name: "Lymphocytes", gate: rect(FSC_A, SSC_A, [30000, 150000], [0, 60000]), color: "#4fc3f7", parentId: null, origin },
  {
    id: "singlets",
    name: "Single cells",
    gate: rect(FSC_A, FSC_H, [30000, 150000], [20000, 140000]),
    color: "#81c784",
    parentId: "lymphocytes",
    dataProvenance: {
      source: "data-driven",
      tool: "find_threshold",
      method: "valley",
      confidence: "low",
      measuredIn: "Lymphocytes",
      cuts: [{ parameter: FSC_H, value: 20000 }],
    },
    origin: { kind: "copilot", at, tool: "propose_singlet_gate" },
  },
  {
    id: "t-cells",
    name: "CD3+ T cells of the single lymphocytes",
    gate: rect(CD3, SSC_A, [1000, 250000], [0, 60000]),
    color: "#ffb74d",
    parentId: "singlets",
    provenance: { source: "gx-4", population: "T cells", modelProvenance: "gx-4", proposedVertices: [], proposedAt: at, editedByUser: true },
    origin: { kind: "gx-4", at },
  },
  ...["CD4+ CD8+", "CD4- CD8+", "CD4- CD8-", "CD4+ CD8-"].map((name, index) => ({
    id: `q${index}`,
    name,
    gate: quadrant(index),
    color: ["#f06292", "#ba68c8", "#4dd0e1", "#aed581"][index],
    parentId: "t-cells",
    quadrant_group_id: "cd4-cd8",
    origin: { kind: "drawn", at, tool: "quadrant" },
  })),
];

let page;
let stop;
let w;
/** The text of a key in a language, placeholders filled. */
let text;

/**
 * What of the sidebar does not fit: each text that ends past the panel's inner edge or past its
 * own element (unless that shortens it with an ellipsis), and each of its boxes that scrolls
 * sideways.
 */
function overflow() {
  return page.evaluate(() => {
    const aside = document.querySelector("aside.sidebar");
    /** Where text must end: the inner edge of its scrolling box (Files, Gates), else of the panel. */
    const edgeOf = (el) => {
      const box = el.closest(".files-box, .gates-box");
      if (!box) return aside.getBoundingClientRect().right;
      return box.getBoundingClientRect().left + box.clientLeft + box.clientWidth - parseFloat(getComputedStyle(box).paddingRight);
    };
    const found = [];
    for (const box of aside.querySelectorAll(".files-box, .gates-box")) {
      if (box.scrollWidth > box.clientWidth) found.push(`${box.className.split(" ")[0]} scrolls sideways (${box.scrollWidth} > ${box.clientWidth} px)`);
    }
    const walker = document.createTreeWalker(aside, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const words = node.textContent.trim();
      if (!words) continue;
      const el = node.parentElement;
      const style = getComputedStyle(el);
      if (style.visibility === "hidden" || style.textOverflow === "ellipsis") continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const rects = [...range.getClientRects()].filter((r) => r.width > 0);
      if (rects.length === 0) continue;
      const right = Math.max(...rects.map((r) => r.right));
      const own = el.getBoundingClientRect().right;
      const edge = edgeOf(el);
      if (right > edge + 0.5 || right > own + 0.5)
        found.push(`"${words.slice(0, 60)}" ends at ${Math.round(right)} px (its box ${Math.round(own)}, the panel ${Math.round(edge)})`);
    }
    return found;
  });
}

before(async () => {
  text = await catalogueTexts(root);
  let address;
  let data;
  ({ address, data, page, stop } = await startWorkbench());
  w = workbench(page, address);
  const workspace = join(data.dir, "sidebar.mgws");
  writeFileSync(workspace, JSON.stringify({ version: 2, files: { paths: [FILE], activeIndex: 0 }, gates: GATES }));
  await page.getByRole("button", { name: "Load", exact: true }).click();
  await choosePath(page, workspace, "Open");
  await w.drawn("scatter");
  // Every gate counted on the file.
  await page.waitForFunction((n) => document.querySelectorAll("[data-testid='gate-counts'] .count").length === n, GATES.length, { timeout: 30000 });
  // The selected gate shows its actions on a line of its own.
  await w.row("CD3+ T cells of the single lymphocytes").locator(".name").click();
});

after(async () => {
  await stop?.();
});

test("a hovered row's actions cover nothing of another row, and no row moves", async () => {
  await page.setViewportSize({ width: 1280, height: 900 });
  const rows = page.getByTestId("gates-panel").locator("[data-gate-id] > .row");
  const n = await rows.count();
  const layout = () =>
    page.evaluate(() =>
      [...document.querySelectorAll("[data-testid='gates-panel'] [data-gate-id] > .row")].map((r) => {
        const b = r.getBoundingClientRect();
        return [b.top, b.height];
      }),
    );
  await page.mouse.move(700, 450);
  await w.frames();
  const still = await layout();
  const covered = [];
  // The row above the selected one, the selected one and the one below it are among them.
  for (let i = 0; i < n; i++) {
    await rows.nth(i).hover({ position: { x: 30, y: 6 } });
    await w.frames();
    assert.deepEqual(await layout(), still, `hovering row ${i} moves the rows`);
    covered.push(
      ...(await page.evaluate((i) => {
        const all = [...document.querySelectorAll("[data-testid='gates-panel'] [data-gate-id] > .row")];
        const bar = all[i].querySelector(".actions").getBoundingClientRect();
        const own = all[i].getBoundingClientRect();
        const found = [];
        if (bar.width === 0) found.push(`row ${i} shows no actions`);
        if (bar.top < own.top || bar.bottom > own.bottom || bar.left < own.left || bar.right > own.right) found.push(`row ${i}'s actions leave its row`);
        all.forEach((row, j) => {
          if (j === i) return;
          for (const el of row.querySelectorAll(".name, .badge, .count, .swatch")) {
            const b = el.getBoundingClientRect();
            if (b.left < bar.right && bar.left < b.right && b.top < bar.bottom && bar.top < b.bottom) {
              found.push(`row ${i}'s actions cover "${el.textContent.trim() || el.className}" of row ${j}`);
            }
          }
        });
        return found;
      }, i)),
    );
  }
  assert.deepEqual(covered, []);
});

test("no text of the sidebar runs past its panel in any language, at 1280 and 1400 px", async () => {
  const misfits = {};
  const widest = { language: null, width: 0 };
  let from = "en";
  for (const language of LANGUAGES) {
    if (language !== from) await chooseLanguage(page, text, from, language);
    from = language;
    await page.getByRole("heading", { name: text(language, "app.sidebar.gates"), exact: true }).waitFor();
    for (const width of [1280, 1400]) {
      await page.setViewportSize({ width, height: 900 });
      await w.frames();
      const found = await overflow();
      if (found.length) misfits[`${language} at ${width} px`] = found;
    }
    // The longest count line of the tree, to say which language the panel had to fit.
    const longest = await page.evaluate(() =>
      Math.max(
        ...[...document.querySelectorAll("[data-testid='gate-counts'] .count")].map((c) => {
          const range = document.createRange();
          range.selectNodeContents(c);
          return [...range.getClientRects()].reduce((sum, r) => sum + r.width, 0);
        }),
      ),
    );
    if (longest > widest.width) Object.assign(widest, { language, width: longest });
    await page.locator("aside.sidebar").screenshot({ path: join(shots, `sidebar-${language}.png`) });
  }
  console.log(`the longest count line: ${widest.language}, ${widest.width} px`);
  assert.deepEqual(misfits, {});
});
