// Gate records as files hold them: the plain record written into workspaces and gate templates,
// reading a template, giving its gates fresh ids, and finding quadrant sets saved without a group.

import { englishText } from "./texts";
import type { GateRecord, GateSpec, Translate } from "./types";

/** {id, name, gate, color, parentId}, then the optional keys that are set, in a fixed order. */
export function writeGateRecord(record: GateRecord): GateRecord {
  const out: GateRecord = writeTemplateRecord(record);
  if (record.provenance !== undefined) out.provenance = record.provenance;
  if (record.dataProvenance !== undefined) out.dataProvenance = record.dataProvenance;
  if (record.origin !== undefined) out.origin = record.origin;
  return out;
}

/** The record without who made it: what a gate template holds. */
export function writeTemplateRecord(record: GateRecord): GateRecord {
  const out: GateRecord = {
    id: record.id,
    name: record.name,
    gate: record.gate,
    color: record.color,
    parentId: record.parentId ?? null,
  };
  if (record.visible === false) out.visible = false;
  if (record.quadrant_group_id !== undefined) out.quadrant_group_id = record.quadrant_group_id;
  return out;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

function isTemplateRecord(v: unknown): v is GateRecord {
  return (
    isObject(v) &&
    typeof v.id === "string" &&
    typeof v.name === "string" &&
    typeof v.color === "string" &&
    (v.parentId === null || typeof v.parentId === "string") &&
    isObject(v.gate) &&
    typeof v.gate.type === "string"
  );
}

/** The records of a gate template text; throws one message when the text is not one. */
export function parseGateTemplate(text: string, t: Translate = englishText): GateRecord[] {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw new Error(t("gating.errors.templateNotJson"));
  }
  if (!Array.isArray(value)) throw new Error(t("gating.errors.templateNotList"));
  const bad = value.findIndex((v) => !isTemplateRecord(v));
  if (bad >= 0) throw new Error(t("gating.errors.templateGateMalformed", { n: bad + 1 }));
  return value as GateRecord[];
}

/**
 * Four quadrant gates without a group that share parent, axes and centre and hold each
 * quadrant once get the group "quadrants-{id of quadrant 0}", unless a group has that id already.
 */
export function rebuildQuadrantGroups(records: readonly GateRecord[]): GateRecord[] {
  const groups = new Map<string, GateRecord[]>();
  for (const r of records) {
    const g = r.gate;
    if (g.type !== "quadrant" || r.quadrant_group_id !== undefined) continue;
    const key = JSON.stringify([r.parentId ?? null, g.x_param_index, g.y_param_index, g.center_x, g.center_y]);
    groups.set(key, [...(groups.get(key) ?? []), r]);
  }
  const used = new Set(records.flatMap((r) => (r.quadrant_group_id === undefined ? [] : [r.quadrant_group_id])));
  const assigned = new Map<GateRecord, string>();
  for (const members of groups.values()) {
    if (members.length !== 4) continue;
    const indices = members.map((r) => (r.gate as { quadrant_index: number }).quadrant_index);
    if (![0, 1, 2, 3].every((q) => indices.filter((i) => i === q).length === 1)) continue;
    const first = members[indices.indexOf(0)];
    const id = `quadrants-${first.id}`;
    if (used.has(id)) continue;
    used.add(id);
    for (const r of members) assigned.set(r, id);
  }
  return records.map((r) => {
    const id = assigned.get(r);
    return id === undefined ? r : { ...r, quadrant_group_id: id };
  });
}

/** Template records with fresh ids, their parents, operands and quadrant groups mapped along. */
export function instantiateTemplate(records: readonly GateRecord[], makeId: () => string): GateRecord[] {
  const grouped = rebuildQuadrantGroups(records);
  const ids = new Map(grouped.map((r) => [r.id, makeId()]));
  const groupIds = new Map<string, string>();
  for (const r of grouped) {
    if (r.quadrant_group_id !== undefined && !groupIds.has(r.quadrant_group_id)) groupIds.set(r.quadrant_group_id, makeId());
  }
  return grouped.map((r) => {
    let gate = JSON.parse(JSON.stringify(r.gate)) as GateSpec;
    if (gate.type === "boolean") {
      const { operands: _operands, ...rest } = gate;
      gate = { ...rest, gate_ids: (gate.gate_ids ?? []).map((id) => ids.get(id) ?? id) };
    }
    const out: GateRecord = {
      id: ids.get(r.id)!,
      name: r.name,
      gate,
      color: r.color,
      parentId: r.parentId !== null && ids.has(r.parentId) ? ids.get(r.parentId)! : null,
    };
    if (r.visible === false) out.visible = false;
    if (r.quadrant_group_id !== undefined) out.quadrant_group_id = groupIds.get(r.quadrant_group_id);
    return out;
  });
}
