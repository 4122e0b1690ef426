// A gate as the core counts it on one file: bound to the file's channels, without the keys only
// the page reads, a polygon drawn on non-linear axes densified, boolean operands resolved to
// their whole populations, and the ancestors of a gate joined into one parent population.

import { densifyPolygonForScale } from "./densify";
import { bindGateToFile, stripChannelRefs } from "./channels";
import { ancestorsOf } from "./hierarchy";
import type { BooleanSpec, ChannelParameter, GateRecord, GateSpec, Translate } from "./types";

export interface ResolveContext {
  gates: readonly GateRecord[];
  index: Map<string, GateRecord>;
  parameters: readonly ChannelParameter[] | undefined;
  t: Translate;
}

const and = (operands: GateSpec[]): BooleanSpec => ({ type: "boolean", operation: "and", gate_ids: [], operands });

/** Gates being resolved further up the call: a boolean that reaches itself again is refused. */
type Trail = ReadonlySet<string>;

class BooleanCycleError extends Error {}

export function resolveSpec(gate: GateSpec, ctx: ResolveContext, trail: Trail = new Set()): GateSpec {
  if (gate.type !== "boolean") {
    const bare = stripChannelRefs(bindGateToFile(gate, ctx.parameters, ctx.t));
    return bare.type === "polygon" ? (densifyPolygonForScale(bare) as GateSpec) : bare;
  }
  const operands = (gate.gate_ids ?? []).map((id) => {
    const operand = ctx.index.get(id);
    if (!operand) throw new Error(ctx.t("gating.errors.booleanOperandMissing", { id }));
    if (trail.has(id)) throw new BooleanCycleError(ctx.t("gating.errors.booleanCycle", { name: operand.name }));
    const inner = new Set(trail).add(id);
    const own = resolveSpec(operand.gate, ctx, inner);
    const chain = chainOf(id, ctx, inner);
    return chain === null ? own : and([own, chain]);
  });
  return { type: "boolean", operation: gate.operation, gate_ids: gate.gate_ids ?? [], operands };
}

/** The ancestors of a gate joined by "and" (nearest first), one ancestor alone, or null. */
export function chainOf(id: string, ctx: ResolveContext, trail: Trail = new Set([id])): GateSpec | null {
  const specs = ancestorsOf(ctx.gates, id, ctx.index).map((ancestor) => {
    if (trail.has(ancestor.id)) throw new BooleanCycleError(ctx.t("gating.errors.booleanCycle", { name: ancestor.name }));
    try {
      return resolveSpec(ancestor.gate, ctx, new Set(trail).add(ancestor.id));
    } catch (failure) {
      if (failure instanceof BooleanCycleError) throw failure;
      throw new Error(ctx.t("stats.errors.ancestorNotCounted", { parent: ancestor.name }));
    }
  });
  if (specs.length === 0) return null;
  return specs.length === 1 ? specs[0] : and(specs);
}

/** A stored gate's own definition for the core. */
export function resolveRecord(id: string, ctx: ResolveContext): GateSpec | null {
  const record = ctx.index.get(id);
  return record ? resolveSpec(record.gate, ctx, new Set([id])) : null;
}

/** The gate's own definition and its ancestors: the population every statistic of the gate uses. */
export function populationSpec(id: string, ctx: ResolveContext): GateSpec | null {
  const own = resolveRecord(id, ctx);
  if (own === null) return null;
  const chain = chainOf(id, ctx);
  return chain === null ? own : and([own, chain]);
}
