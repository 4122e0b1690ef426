// Names of gates: the default "Gate {n}", names made unique on import, copies, and quadrant
// names taken from the markers on the two axes.

export function defaultGateName(n: number): string {
  return `Gate ${n}`;
}

/** One more than the larger of the highest "Gate {n}" and the number of names. */
export function nextGateNumber(names: readonly string[]): number {
  let highest = 0;
  for (const name of names) {
    const match = /^Gate (\d+)$/.exec(name);
    if (match) highest = Math.max(highest, Number(match[1]));
  }
  return Math.max(highest, names.length) + 1;
}

/**
 * Incoming names that collide with existing ones become "{name} ({k})" with the smallest free
 * k from 2; every incoming entry with the same colliding name gets the same new name.
 */
export function uniqueImportedNames(names: readonly string[], existingNames: readonly string[]): string[] {
  const existing = new Set(existingNames);
  const incoming = new Set(names);
  const given = new Set<string>();
  const renamed = new Map<string, string>();
  return names.map((name) => {
    if (!existing.has(name)) return name;
    let next = renamed.get(name);
    if (next === undefined) {
      let k = 2;
      while (existing.has(`${name} (${k})`) || incoming.has(`${name} (${k})`) || given.has(`${name} (${k})`)) k++;
      next = `${name} (${k})`;
      renamed.set(name, next);
      given.add(next);
    }
    return next;
  });
}

export function copyName(name: string): string {
  return `${name} (copy)`;
}

const LEVEL_WORD = "(?:bright|high|dim|low|neg|pos|int|hi|lo)";
const CD_WITH_LEVEL = new RegExp(`^CD\\d+[A-Za-z]*${LEVEL_WORD}$`, "i");
const ENDS_IN_LEVEL = new RegExp(`${LEVEL_WORD}$`, "i");
const CD_THEN_WORDS = /^(CD\d+[A-Za-z]*)[\s_-]+([A-Za-z][A-Za-z0-9\s./_-]*)$/i;

function isCleanMarker(text: string): boolean {
  return /^[A-Za-z0-9./]+$/.test(text) && /[A-Za-z]/.test(text) && !CD_WITH_LEVEL.test(text);
}

/** The marker an axis label names ("CD4", "CD3 FITC" → "CD3"), or null ("FITC-A", "CD8lo"). */
export function markerOfLabel(label: string | null | undefined): string | null {
  const text = (label ?? "").trim();
  if (!text) return null;
  if (isCleanMarker(text)) return text;
  const match = CD_THEN_WORDS.exec(text);
  if (!match) return null;
  const [, cd, rest] = match;
  const firstWord = rest.split(/[\s_-]/)[0];
  if (!isCleanMarker(cd) || ENDS_IN_LEVEL.test(firstWord) || /^(?:pos|neg)/i.test(rest)) return null;
  return cd;
}

const FIXED_QUADRANT_NAMES = ["Q1: UR", "Q2: UL", "Q3: LL", "Q4: LR"] as const;

/** Names of quadrants 0 to 3 (upper right, upper left, lower left, lower right). */
export function quadrantNames(axes: { x?: string | null; y?: string | null }): string[] {
  const x = markerOfLabel(axes.x);
  const y = markerOfLabel(axes.y);
  if (!x || !y) return [...FIXED_QUADRANT_NAMES];
  return [`${x}+ ${y}+`, `${x}- ${y}+`, `${x}- ${y}-`, `${x}+ ${y}-`];
}
