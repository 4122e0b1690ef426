// Helpers of the gate-suggestion panel and the gate review: the gate types shown by their
// catalogue names, and the gate a suggestion is created under.

import type { GateType } from "../gates/types";
import type { GateSuggestion } from "./types";

/** The kinds with a catalogue name (aiPanels.shared.gateTypes.*): every kind of GateSpec, so a kind added there fails to compile here. */
const NAMED_GATE_TYPES: Record<GateType, true> = {
  rectangle: true,
  polygon: true,
  ellipse: true,
  range: true,
  quadrant: true,
  boolean: true,
  label: true,
};

/** A gate type by its catalogue name; a type word the page does not know as it is. */
export function gateTypeLabel(type: string, t: (key: string) => string): string {
  return Object.hasOwn(NAMED_GATE_TYPES, type) ? t(`aiPanels.shared.gateTypes.${type}`) : type;
}

/**
 * The parent of the suggestion at `index`: {parentId: null} for a top-level one, the id of the
 * gate its named parent resolves to, or null when that name is ambiguous or its gate is gone.
 * `created` maps the index of an earlier suggestion to the id of the gate made from it.
 */
export function resolveSuggestionParent(
  suggestions: readonly Pick<GateSuggestion, "name" | "parent_gate_name">[],
  index: number,
  created: ReadonlyMap<number, string>,
  gates: readonly { id: string; name: string }[],
): { parentId: string | null } | null {
  const parent = suggestions[index]?.parent_gate_name;
  if (!parent) return { parentId: null };
  const earlier = suggestions.slice(0, index).flatMap((s, i) => (s.name === parent ? [i] : []));
  if (earlier.length > 1) return null;
  if (earlier.length === 1) {
    const id = created.get(earlier[0]);
    return id !== undefined && gates.some((g) => g.id === id) ? { parentId: id } : null;
  }
  const named = gates.filter((g) => g.name === parent);
  return named.length === 1 ? { parentId: named[0].id } : null;
}
