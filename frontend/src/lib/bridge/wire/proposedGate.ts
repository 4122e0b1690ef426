// The gate a create_gate action proposes: the core's record (app/ai/tooling/proposed_gate) with
// its fields typed by PROPOSED_GATE_FIELDS, and the one reading of a definition as it arrives (from
// a reply or a saved conversation) into that record.

import { PROPOSED_GATE_FIELDS } from "./proposedGateFields";

type FieldValues = {
  text: string;
  /** A finite number: the core sends parameter indices as whole numbers from 0. */
  index: number;
  /** The texts of the list, in order. */
  texts: string[];
  object: Record<string, unknown>;
};

type Fields = typeof PROPOSED_GATE_FIELDS;

export type ProposedGate = { [K in keyof Fields]?: FieldValues[Fields[K]] };

function isObject(value: unknown): value is Record<string, unknown> {
  return !!value && typeof value === "object" && !Array.isArray(value);
}

/** One reader per kind of value: a kind the core's record gains without a reader here fails to compile. */
const READERS: { [K in keyof FieldValues]: (value: unknown) => FieldValues[K] | undefined } = {
  text: (value) => (typeof value === "string" ? value : undefined),
  index: (value) => (typeof value === "number" && Number.isFinite(value) ? value : undefined),
  texts: (value) => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : undefined),
  object: (value) => (isObject(value) ? value : undefined),
};

/** The record of a definition: each field whose value has the field's kind; anything else is left out. */
export function readProposedGate(definition: unknown): ProposedGate {
  const out: Record<string, unknown> = {};
  if (!isObject(definition)) return out as ProposedGate;
  for (const [key, kind] of Object.entries(PROPOSED_GATE_FIELDS) as [keyof Fields, keyof FieldValues][]) {
    const value = READERS[kind](definition[key]);
    if (value !== undefined) out[key] = value;
  }
  return out as ProposedGate;
}
