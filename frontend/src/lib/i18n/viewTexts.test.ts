// Every text a view shows comes from the catalogue: no component's markup holds words of its own,
// in its text or in the attributes a reader sees (title, aria-label, placeholder, alt, label).
// Words that are the same in every language are listed below with what they are.
import { parse } from "svelte/compiler";
import { describe, expect, test } from "vitest";

/** Every component of the page, by its path under src, as its source text. */
const COMPONENTS = import.meta.glob<string>(["../../**/*.svelte"], { query: "?raw", import: "default", eager: true });

const SAME_IN_EVERY_LANGUAGE = new Set([
  "Morvantix FCS", // the product's name
  "SVG", // file formats
  "PDF",
  "PNG",
  "UMAP", // the embedding method
  "AND", // the boolean operations, written as the gate definitions name them
  "OR",
  "NOT",
  "DPI", // a unit
]);

/** Elements whose text is a technical word as written: key names and code. */
const TECHNICAL = new Set(["kbd", "code"]);
const READ_ATTRIBUTES = new Set(["title", "aria-label", "placeholder", "alt", "label"]);

type Node = { type?: string; name?: string; data?: string; value?: unknown; [key: string]: unknown };

/** The literal words of a component's markup: its text nodes and the read attributes' fixed parts. */
function literals(source: string): string[] {
  const found: string[] = [];
  const words = (text: string) => {
    const trimmed = text.trim();
    // A word of two letters or more: a lone letter is a symbol ("k=1").
    if (/\p{L}{2,}/u.test(trimmed) && !SAME_IN_EVERY_LANGUAGE.has(trimmed)) found.push(trimmed);
  };
  const walk = (node: unknown): void => {
    if (Array.isArray(node)) return node.forEach(walk);
    if (!node || typeof node !== "object") return;
    const n = node as Node;
    if (n.type === "Attribute") {
      if (READ_ATTRIBUTES.has(n.name ?? "") && Array.isArray(n.value)) for (const part of n.value as Node[]) if (part.type === "Text") words(part.data ?? "");
      return;
    }
    // Style and class directives hold no text for a reader.
    if (n.type === "StyleDirective" || n.type === "ClassDirective") return;
    if (n.type === "RegularElement" && TECHNICAL.has(n.name ?? "")) return;
    if (n.type === "Text") words(n.data ?? "");
    for (const [key, value] of Object.entries(n)) if (key !== "metadata" && key !== "parent") walk(value);
  };
  walk(parse(source, { modern: true }).fragment);
  return found;
}

describe("the views' texts", () => {
  test("a literal in markup is found, words the same in every language are not", () => {
    const markup = '<button title="Open file" class="btn" style:width="10px">Open</button> <kbd>Ctrl+K</kbd> <h3>Morvantix FCS</h3> <p>{t("x")} ·</p>';
    expect(literals(markup).sort()).toEqual(["Open", "Open file"]);
  });

  test("no view shows words that are not from the catalogue", () => {
    const found = Object.entries(COMPONENTS).flatMap(([path, source]) => literals(source).map((text) => `${path.replace(/^(\.\.\/)+/, "")}: ${text}`));
    expect(Object.keys(COMPONENTS).some((path) => path.endsWith("views/MainPage.svelte"))).toBe(true);
    expect(found).toEqual([]);
  });
});
