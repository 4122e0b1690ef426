// Asking the core for the statistics of every gate on one file in one batch: the request list
// (gates whose definition or ancestors cannot be bound to the file are not sent), and the merge
// of the answer with those uncountable gates, in the gate store's order.

import type { Invoke, SpilloverArgs } from "../bridge/commands";
import { ancestorsOf } from "../gates/hierarchy";
import type { GateStatistics, GateStatsRequest } from "../bridge/wire/statistics";
export type { GateStatistics, GateStatsRequest, ParameterStatistics } from "../bridge/wire/statistics";

export interface StatsGate {
  id: string;
  name: string;
  parentId?: string | null;
  gate?: { type?: string; [key: string]: unknown };
}

export interface StatsGateSource {
  readonly gates: readonly StatsGate[];
  /** The definition to send for this file; throws a message when it cannot be bound. */
  resolveGate(gate: StatsGate["gate"], path: string): unknown;
}

type Translate = (key: string, params?: Record<string, unknown>) => string;

function messageOf(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return typeof failure === "string" ? failure : String(failure);
}

/** Ancestor ids of a gate, parent first. */
export function ancestorIdsOf(gates: readonly StatsGate[], id: string): string[] {
  return ancestorsOf(gates, id).map((g) => g.id);
}

export function uncountedRecord(gateId: string, error: string): GateStatistics {
  return {
    gate_id: gateId,
    count: 0,
    total_events: 0,
    percent_of_total: 0,
    parent_count: null,
    percent_of_parent: null,
    parameter_stats: [],
    error,
  };
}

export function buildBatchRequests(
  source: StatsGateSource,
  path: string,
  parameterIndices: number[] | null,
  t: Translate,
): { requests: GateStatsRequest[]; uncountable: Map<string, string> } {
  const gates = source.gates;
  const resolved = new Map<string, unknown>();
  const uncountable = new Map<string, string>();
  for (const g of gates) {
    try {
      resolved.set(g.id, source.resolveGate(g.gate, path));
    } catch (failure) {
      uncountable.set(g.id, messageOf(failure));
    }
  }
  const byId = new Map(gates.map((g) => [g.id, g]));
  const requests: GateStatsRequest[] = [];
  for (const g of gates) {
    if (!resolved.has(g.id)) continue;
    const ancestors = ancestorIdsOf(gates, g.id);
    const blocked = ancestors.find((id) => !resolved.has(id));
    if (blocked !== undefined) {
      uncountable.set(g.id, t("stats.errors.ancestorNotCounted", { parent: byId.get(blocked)?.name ?? blocked }));
      continue;
    }
    requests.push({ id: g.id, gate: resolved.get(g.id), ancestor_ids: ancestors, parameter_indices: parameterIndices });
  }
  return { requests, uncountable };
}

/** The core's text for a gate inside one it could not count, which names that gate by its id. */
const ANCESTOR_FAILED = /^its parent population '(.*)' could not be counted: /s;

/**
 * The answer and the uncountable gates as one map, in the gate store's order. A gate whose
 * ancestor the core could not count says that ancestor by its name (the ancestor's own row says why).
 */
export function mergeBatch(
  gates: readonly StatsGate[],
  results: readonly GateStatistics[],
  uncountable: Map<string, string>,
  t: Translate,
): Map<string, GateStatistics> {
  const byGate = new Map(results.map((r) => [r.gate_id, r]));
  const byId = new Map(gates.map((g) => [g.id, g]));
  const merged = new Map<string, GateStatistics>();
  for (const g of gates) {
    const error = uncountable.get(g.id);
    if (error !== undefined) merged.set(g.id, uncountedRecord(g.id, error));
    else {
      const result = byGate.get(g.id);
      const ancestor = result?.error ? ANCESTOR_FAILED.exec(result.error) : null;
      const name = ancestor ? byId.get(ancestor[1])?.name : undefined;
      if (result && name !== undefined) merged.set(g.id, { ...result, error: t("stats.errors.ancestorNotCounted", { parent: name }) });
      else if (result) merged.set(g.id, result);
    }
  }
  return merged;
}

/** Asks the statistics of every gate on one file; the merged records in the gate store's order. */
export async function fetchFileStatistics(
  call: Invoke,
  source: StatsGateSource,
  path: string,
  parameterIndices: number[] | null,
  spillover: SpilloverArgs,
  t: Translate,
): Promise<Map<string, GateStatistics>> {
  const gates = [...source.gates];
  const { requests, uncountable } = buildBatchRequests(source, path, parameterIndices, t);
  const answer = requests.length > 0 ? await call("get_batch_gate_statistics", { path, requests, ...spillover }) : { results: [] };
  return mergeBatch(gates, answer.results ?? [], uncountable, t);
}
