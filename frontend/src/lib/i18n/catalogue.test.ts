// Every catalogue key the page's code names exists in the English catalogue.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { COMMAND_SPECS } from "../shell/palette";
import { englishKeys } from "./language.svelte";

const src = join(__dirname, "..", "..");
const NAMESPACES = "common|settings|app|workspace|gating|compensation|plots|stats|analysis|aiSettings|copilot|aiPanels|updater|errors|tutor";

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === "en" || name === "testing" ? [] : sources(path);
    return /\.(svelte|ts)$/.test(name) && !name.endsWith(".test.ts") ? [path] : [];
  });
}

const keys = englishKeys();
const texts = sources(src).map((path) => ({ path, text: readFileSync(path, "utf8") }));

describe("the English catalogue", () => {
  test("has every key written out in the page's code", () => {
    const literal = new RegExp(`["'\`]((?:${NAMESPACES})\\.[A-Za-z0-9_]+(?:\\.[A-Za-z0-9_]+)*)["'\`]`, "g");
    const missing = texts.flatMap(({ path, text }) =>
      [...text.matchAll(literal)].map((m) => m[1]).filter((key) => !keys.has(key)).map((key) => `${key} (${path})`),
    );
    expect(missing).toEqual([]);
  });

  test("has a key for every key built from a template", () => {
    const template = new RegExp(`\`((?:${NAMESPACES})\\.[^\`]*\\$\\{[^\`]*)\``, "g");
    const unmatched = texts.flatMap(({ path, text }) =>
      [...text.matchAll(template)]
        .map((m) => m[1])
        .filter((pattern) => {
          const regex = new RegExp(`^${pattern.split(/\$\{[^}]*\}/).map((p) => p.replace(/\./g, "\\.")).join("[A-Za-z0-9_]+")}$`);
          return ![...keys].some((key) => regex.test(key));
        })
        .map((pattern) => `${pattern} (${path})`),
    );
    expect(unmatched).toEqual([]);
  });

  test("names every palette command and category", () => {
    for (const spec of COMMAND_SPECS) {
      expect(keys.has(`app.commands.${spec.key}`), spec.key).toBe(true);
      expect(keys.has(`app.commands.categories.${spec.category}`), spec.category).toBe(true);
    }
  });

  test("keeps the core's error texts under their rule keys", () => {
    expect(keys.has("errors.fcs.openFailed")).toBe(true);
    expect(keys.has("errors.embedding.failed")).toBe(true);
  });
});
