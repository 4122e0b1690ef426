// Every catalogue key the page's code names exists in the English catalogue.
import { describe, expect, test } from "vitest";
import { COMMAND_SPECS } from "../shell/palette";
import { englishKeys } from "./language.svelte";

const NAMESPACES = "common|settings|app|workspace|gating|compensation|plots|stats|analysis|aiSettings|copilot|aiPanels|updater|errors|tutor";

// The page's own sources (the catalogue and the tests left out).
const files = import.meta.glob<string>(["../../**/*.{ts,svelte}", "!**/*.test.ts", "!**/i18n/en/**", "!**/testing/**"], {
  query: "?raw",
  import: "default",
  eager: true,
});

const keys = englishKeys();
const texts = Object.entries(files).map(([path, text]) => ({ path, text }));

describe("the English catalogue", () => {
  test("is checked against the page's sources", () => {
    expect(texts.some(({ path }) => path.endsWith("MainPage.svelte"))).toBe(true);
  });

  test("has every key written out in the page's code", () => {
    const literal = new RegExp(`["'\`]((?:${NAMESPACES})\\.[A-Za-z0-9_]+(?:\\.[A-Za-z0-9_]+)*)["'\`]`, "g");
    const missing = texts.flatMap(({ path, text }) =>
      [...text.matchAll(literal)]
        .map((m) => m[1])
        .filter((key) => !keys.has(key))
        .map((key) => `${key} (${path})`),
    );
    expect(missing).toEqual([]);
  });

  test("has a key for every key built from a template", () => {
    const template = new RegExp(`\`((?:${NAMESPACES})\\.[^\`]*\\$\\{[^\`]*)\``, "g");
    const unmatched = texts.flatMap(({ path, text }) =>
      [...text.matchAll(template)]
        .map((m) => m[1])
        .filter((pattern) => {
          const regex = new RegExp(
            `^${pattern
              .split(/\$\{[^}]*\}/)
              .map((p) => p.replace(/\./g, "\\."))
              .join("[A-Za-z0-9_]+")}$`,
          );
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
