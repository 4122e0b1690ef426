// Gates are stored by parameter index, but files order their columns differently. Next to each
// index a gate records the channel it meant (name and marker); before the gate is counted on a
// file that reference is bound to the file's parameters, or the gate is not counted there, with
// a message that says why.

import { englishText } from "./texts";
import type { ChannelParameter, ChannelRef, GateRecord, GateSpec, Translate, TwoAxisSpec } from "./types";
import { otherGateKind } from "./types";

export class GateChannelError extends Error {
  override name = "GateChannelError";
}

const trimmed = (text: string | null | undefined) => (text ?? "").trim();
const markerOf = (p: ChannelParameter) => trimmed(p.long_name);
const sameMarker = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

/** "{name} ({marker})" or "{name}". */
export function refLabel(ref: ChannelRef): string {
  const marker = trimmed(ref.marker);
  return marker ? `${ref.name} (${marker})` : ref.name;
}

export function parameterLabel(p: ChannelParameter): string {
  const marker = markerOf(p);
  return marker ? `${p.short_name} (${marker})` : p.short_name;
}

/** The parameter at a position when its index matches, else the one carrying that index. */
export function parameterAt(parameters: readonly ChannelParameter[], index: number): ChannelParameter | undefined {
  const at = parameters[index];
  return at && at.index === index ? at : parameters.find((p) => p.index === index);
}

function markerCompatible(ref: ChannelRef, p: ChannelParameter): boolean {
  const a = trimmed(ref.marker);
  const b = markerOf(p);
  return a === "" || b === "" || sameMarker(a, b);
}

/** The index the reference means in this parameter list; throws `GateChannelError`. */
export function resolveChannel(ref: ChannelRef | undefined, savedIndex: number, parameters: readonly ChannelParameter[], t: Translate = englishText): number {
  if (!ref) return savedIndex;
  const name = trimmed(ref.name);
  const channel = refLabel(ref);
  const atSaved = parameterAt(parameters, savedIndex);
  const fail = (key: string, params: Record<string, unknown>): never => {
    throw new GateChannelError(t(`gating.channels.${key}`, { channel, ...params }));
  };
  if (ref.inferred) {
    if (atSaved && trimmed(atSaved.short_name) === name) return savedIndex;
    return fail("legacyMismatch", {
      n: savedIndex + 1,
      actual: atSaved ? parameterLabel(atSaved) : t("gating.channels.noColumn"),
    });
  }
  if (atSaved && trimmed(atSaved.short_name) === name && markerCompatible(ref, atSaved)) return savedIndex;
  const marker = trimmed(ref.marker);
  const byName = parameters.filter((p) => trimmed(p.short_name) === name);
  const byMarker = marker ? parameters.filter((p) => sameMarker(markerOf(p), marker)) : [];
  if (byName.length === 1) {
    const named = byName[0];
    if (markerCompatible(ref, named)) return named.index;
    const elsewhere = byMarker.filter((p) => p !== named);
    if (elsewhere.length === 0) return named.index;
    return fail("conflict", { named: parameterLabel(named), marker, elsewhere: elsewhere.map(parameterLabel).join(", ") });
  }
  if (byName.length > 1) return fail("duplicateName", { name: ref.name });
  if (byMarker.length === 1) return byMarker[0].index;
  if (byMarker.length > 1) {
    return fail("ambiguousMarker", { name: ref.name, marker, channels: byMarker.map(parameterLabel).join(", ") });
  }
  return fail("missing", {});
}

/** The gate with its indices bound to this file (the same object when nothing moves); throws `GateChannelError`. */
export function bindGateToFile<G extends GateSpec>(gate: G, parameters: readonly ChannelParameter[] | undefined, t: Translate = englishText): G {
  if (!parameters) return gate;
  const bindTwoAxes = (two: G & TwoAxisSpec): G => {
    const x = resolveChannel(two.x_channel, two.x_param_index, parameters, t);
    const y = resolveChannel(two.y_channel, two.y_param_index, parameters, t);
    return x === two.x_param_index && y === two.y_param_index ? two : { ...two, x_param_index: x, y_param_index: y };
  };
  switch (gate.type) {
    case "range": {
      const index = resolveChannel(gate.channel, gate.param_index, parameters, t);
      return index === gate.param_index ? gate : { ...gate, param_index: index };
    }
    case "boolean":
    case "label":
      return gate;
    case "rectangle":
    case "polygon":
    case "ellipse":
    case "quadrant":
      return bindTwoAxes(gate as G & TwoAxisSpec);
    default:
      return otherGateKind(gate, bindTwoAxes(gate as G & TwoAxisSpec));
  }
}

export function hasChannelRefs(gate: GateSpec): boolean {
  const twoRefs = (two: TwoAxisSpec) => two.x_channel !== undefined && two.y_channel !== undefined;
  switch (gate.type) {
    case "range":
      return gate.channel !== undefined;
    case "boolean":
    case "label":
      return true;
    case "rectangle":
    case "polygon":
    case "ellipse":
    case "quadrant":
      return twoRefs(gate);
    default:
      return otherGateKind(gate, twoRefs(gate as TwoAxisSpec));
  }
}

export function makeChannelRef(parameters: readonly ChannelParameter[], index: number, inferred = false): ChannelRef | undefined {
  const p = parameterAt(parameters, index);
  if (!p) return undefined;
  const ref: ChannelRef = { name: p.short_name };
  const marker = markerOf(p);
  if (marker) ref.marker = marker;
  if (inferred) ref.inferred = true;
  return ref;
}

type Axis = { index: "param_index" | "x_param_index" | "y_param_index"; ref: "channel" | "x_channel" | "y_channel" };
const RANGE_AXES: Axis[] = [{ index: "param_index", ref: "channel" }];
const TWO_AXES: Axis[] = [
  { index: "x_param_index", ref: "x_channel" },
  { index: "y_param_index", ref: "y_channel" },
];

function axesOf(gate: GateSpec): Axis[] {
  switch (gate.type) {
    case "range":
      return RANGE_AXES;
    case "boolean":
    case "label":
      return [];
    case "rectangle":
    case "polygon":
    case "ellipse":
    case "quadrant":
      return TWO_AXES;
    default:
      return otherGateKind(gate, TWO_AXES);
  }
}

type Loose = Record<string, unknown>;

/** A copy of the gate with each axis's reference replaced where `choose` answers one. */
function withRefs<G extends GateSpec>(gate: G, choose: (axis: Axis, current: ChannelRef | undefined) => ChannelRef | undefined): G {
  let out: G | null = null;
  for (const axis of axesOf(gate)) {
    const current = (gate as Loose)[axis.ref] as ChannelRef | undefined;
    const next = choose(axis, current);
    if (next !== current && next !== undefined) {
      out ??= { ...gate };
      (out as Loose)[axis.ref] = next;
    }
  }
  return out ?? gate;
}

const indexOf = (gate: GateSpec, axis: Axis) => (gate as Loose)[axis.index] as number;

/** Missing references filled from the parameters at the gate's indices; existing ones kept. */
export function attachChannelRefs<G extends GateSpec>(gate: G, parameters: readonly ChannelParameter[] | undefined): G {
  if (!parameters) return gate;
  return withRefs(gate, (axis, current) => current ?? makeChannelRef(parameters, indexOf(gate, axis)));
}

/**
 * Missing references, and inferred ones whose name matches the column now at their index, become
 * fresh recorded references of that column; recorded references stay.
 */
export function refreshChannelRefs<G extends GateSpec>(gate: G, parameters: readonly ChannelParameter[] | undefined): G {
  if (!parameters) return gate;
  return withRefs(gate, (axis, current) => {
    const index = indexOf(gate, axis);
    if (current && !current.inferred) return current;
    const p = parameterAt(parameters, index);
    if (current?.inferred && (!p || trimmed(p.short_name) !== trimmed(current.name))) return current;
    return makeChannelRef(parameters, index);
  });
}

/**
 * After an edit: the new gate keeps its own references; an axis without one takes the old
 * gate's reference when the index did not change or that reference still means the new index here.
 */
export function carryChannelRefs<G extends GateSpec>(oldGate: GateSpec, newGate: G, parameters: readonly ChannelParameter[] | undefined): G {
  if (axesOf(oldGate) !== axesOf(newGate)) return newGate;
  return withRefs(newGate, (axis, current) => {
    if (current) return current;
    const oldRef = (oldGate as Loose)[axis.ref] as ChannelRef | undefined;
    if (!oldRef) return undefined;
    const oldIndex = indexOf(oldGate, axis);
    const newIndex = indexOf(newGate, axis);
    if (oldIndex === newIndex) return oldRef;
    if (!parameters) return undefined;
    try {
      return resolveChannel(oldRef, oldIndex, parameters) === newIndex ? oldRef : undefined;
    } catch {
      return undefined;
    }
  });
}

/** The gate without its channel references, as the core takes it. */
export function stripChannelRefs<G extends GateSpec>(gate: G): G {
  if (!("channel" in gate) && !("x_channel" in gate) && !("y_channel" in gate)) return gate;
  const { channel: _c, x_channel: _x, y_channel: _y, ...rest } = gate as Loose;
  return rest as G;
}

/** X and Y references exchanged, for a gate shown with its axes swapped. */
export function swapChannelRefs<G extends GateSpec>(gate: G): G {
  if (axesOf(gate) !== TWO_AXES) return gate;
  const { x_channel, y_channel, ...rest } = gate as Loose;
  const out = rest as Loose;
  if (y_channel !== undefined) out.x_channel = y_channel;
  if (x_channel !== undefined) out.y_channel = x_channel;
  return out as G;
}

/**
 * References for gates saved without them: made from the given parameters at the gate's
 * indices, marked inferred unless every open file has a column of that name at that index.
 */
export function fillLegacyChannelRefs(
  records: readonly GateRecord[],
  parameters: readonly ChannelParameter[] | undefined,
  allParameterLists: readonly (readonly ChannelParameter[])[],
): GateRecord[] {
  if (!parameters) return [...records];
  const stable = (index: number) => {
    const name = trimmed(parameterAt(parameters, index)?.short_name);
    return allParameterLists.every((list) => {
      const p = parameterAt(list, index);
      return p !== undefined && trimmed(p.short_name) === name;
    });
  };
  return records.map((record) => {
    if (hasChannelRefs(record.gate)) return record;
    const gate = withRefs(record.gate, (axis, current) => {
      if (current) return current;
      const index = indexOf(record.gate, axis);
      return makeChannelRef(parameters, index, !stable(index));
    });
    return gate === record.gate ? record : { ...record, gate };
  });
}
