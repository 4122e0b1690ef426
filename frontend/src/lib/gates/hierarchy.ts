// The gate hierarchy as parent ids express it. Every walk up a parent chain stops at a parent
// that names no gate or at a gate seen before, so a hierarchy read from a file with a loop in
// it neither hangs nor crashes.

import type { GateRecord, HierarchyNode } from "./types";

/** What a walk up the hierarchy needs of a gate. */
interface Linked {
  id: string;
  parentId?: string | null;
}

export function byId<G extends Linked>(gates: readonly G[]): Map<string, G> {
  return new Map(gates.map((g) => [g.id, g]));
}

/** Ancestor records of a gate, nearest first. */
export function ancestorsOf<G extends Linked>(gates: readonly G[], id: string, index = byId(gates)): G[] {
  const out: G[] = [];
  const seen = new Set([id]);
  let parentId = index.get(id)?.parentId ?? null;
  while (parentId !== null && !seen.has(parentId)) {
    const parent = index.get(parentId);
    if (!parent) break;
    out.push(parent);
    seen.add(parentId);
    parentId = parent.parentId ?? null;
  }
  return out;
}

/**
 * The tree: roots are gates without a parent or whose parent does not exist, children in list
 * order. Gates caught in a parent loop are reached from no root; they are listed as roots too,
 * so that none goes missing from the tree.
 */
export function hierarchyOf(gates: readonly GateRecord[]): HierarchyNode[] {
  const index = byId(gates);
  const children = new Map<string, GateRecord[]>();
  for (const g of gates) {
    if (g.parentId !== null && index.has(g.parentId)) children.set(g.parentId, [...(children.get(g.parentId) ?? []), g]);
  }
  const placed = new Set<string>();
  const build = (gate: GateRecord, depth: number): HierarchyNode => {
    placed.add(gate.id);
    const kids = (children.get(gate.id) ?? []).filter((c) => !placed.has(c.id));
    return { gate, depth, children: kids.map((c) => build(c, depth + 1)) };
  };
  const roots = gates.filter((g) => g.parentId === null || !index.has(g.parentId)).map((g) => build(g, 0));
  for (const g of gates) if (!placed.has(g.id)) roots.push(build(g, 0));
  return roots;
}

/** The tree's rows, depth first; the children of collapsed gates left out. */
export function flattenHierarchy(nodes: readonly HierarchyNode[], collapsed: ReadonlySet<string> = new Set()): HierarchyNode[] {
  const out: HierarchyNode[] = [];
  const walk = (node: HierarchyNode) => {
    out.push(node);
    if (!collapsed.has(node.gate.id)) node.children.forEach(walk);
  };
  nodes.forEach(walk);
  return out;
}

/** The given gates and every gate whose count depends on them: children, and booleans over them. */
export function dependentsOf(gates: readonly GateRecord[], ids: Iterable<string>): Set<string> {
  const out = new Set(ids);
  let grew = true;
  while (grew) {
    grew = false;
    for (const g of gates) {
      if (out.has(g.id)) continue;
      const parentIn = g.parentId !== null && out.has(g.parentId);
      const operandIn = g.gate.type === "boolean" && (g.gate.gate_ids ?? []).some((id) => out.has(id));
      if (parentIn || operandIn) {
        out.add(g.id);
        grew = true;
      }
    }
  }
  return out;
}
