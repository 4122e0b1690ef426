// A message catalogue: namespaces of nested groups whose leaves are texts or plural entries. It is
// flattened into a key → entry map ("app.toolbar.saveTip") the first time a language is used.

import { isPluralEntry, type Entry } from "./format";

export interface CatalogueTree {
  [name: string]: Entry | CatalogueTree;
}

export function flattenCatalogue(tree: CatalogueTree, prefix = "", into = new Map<string, Entry>()): Map<string, Entry> {
  for (const [name, value] of Object.entries(tree)) {
    const key = prefix ? `${prefix}.${name}` : name;
    if (typeof value === "string" || isPluralEntry(value)) into.set(key, value);
    else flattenCatalogue(value as CatalogueTree, key, into);
  }
  return into;
}

/** The tree of a flat key → text table (the error texts are kept beside their matching rules). */
export function nestKeys(flat: Record<string, string>, strip: string): CatalogueTree {
  const tree: CatalogueTree = {};
  for (const [key, text] of Object.entries(flat)) {
    if (!key.startsWith(`${strip}.`)) continue;
    const path = key.slice(strip.length + 1).split(".");
    let node = tree;
    for (const name of path.slice(0, -1)) node = (node[name] ??= {}) as CatalogueTree;
    node[path[path.length - 1]] = text;
  }
  return tree;
}
