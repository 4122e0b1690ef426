// Who made a gate and how: the origin records stamped on new gates, the origin of gates saved
// before origins were recorded, and the texts that tell it in the panel and to the Copilot.

import { englishText } from "./texts";
import type { DataDrivenProvenance, GateOrigin, GateRecord, OriginKind, Translate } from "./types";

type OriginFields = Partial<Record<"tool" | "format" | "from" | "provider" | "model" | "conversationId", unknown>>;

/** An origin stamped now; given fields are kept only when they are non-blank texts, trimmed. */
export function makeOrigin(kind: OriginKind, fields: OriginFields = {}, now: () => Date = () => new Date()): GateOrigin {
  const origin: GateOrigin = { kind, at: now().toISOString() };
  for (const [key, value] of Object.entries(fields)) {
    if (typeof value === "string" && value.trim() !== "") origin[key as keyof OriginFields] = value.trim();
  }
  return origin;
}

export function drawnOrigin(tool?: string): GateOrigin | undefined {
  return tool ? makeOrigin("drawn", { tool }) : undefined;
}

/** The recorded origin, else the one the provenance tells. */
export function effectiveOrigin(record: GateRecord): GateOrigin | undefined {
  if (record.origin) return record.origin;
  if (record.provenance?.source === "gx-4") return { kind: "gx-4", at: record.provenance.proposedAt };
  if (record.dataProvenance) return { kind: "copilot", tool: record.dataProvenance.tool, at: "" };
  return undefined;
}

export function madeInConversation(record: GateRecord, conversationId: string | null | undefined): boolean {
  return !!conversationId && record.origin?.conversationId === conversationId;
}

function modelText(origin: GateOrigin): string {
  return [origin.provider, origin.model].filter((part) => part && part.trim() !== "").join(", ");
}

export function originLabel(record: GateRecord, t: Translate = englishText): string {
  const origin = effectiveOrigin(record);
  if (!origin) return t("gating.origin.unknown");
  switch (origin.kind) {
    case "drawn":
      return t(origin.tool === "quadrant" ? "gating.origin.drawnQuadrant" : "gating.origin.drawn");
    case "gx-4":
      return t("gating.origin.gx4");
    case "copilot": {
      const model = modelText(origin);
      return model ? t("gating.origin.copilotNamed", { model }) : t("gating.origin.copilot");
    }
    case "imported":
      return origin.format ? t("gating.origin.importedFormat", { format: origin.format }) : t("gating.origin.imported");
    case "clustering":
      return origin.tool ? t("gating.origin.clusteringMethod", { method: origin.tool }) : t("gating.origin.clustering");
    case "copy":
      return t("gating.origin.copy", { name: origin.from ?? "" });
  }
}

/** The fixed English words the Copilot's workspace context uses. */
export function originTextForCopilot(record: GateRecord): string {
  const origin = effectiveOrigin(record);
  if (!origin) return "not recorded (saved before gates recorded who made them)";
  switch (origin.kind) {
    case "drawn":
      if (origin.tool === "quadrant") return "drawn by hand (quadrant tool)";
      if (origin.tool === "boolean") return "made by hand (boolean of other gates)";
      return "drawn by hand";
    case "gx-4":
      return "GX-4, the gating model";
    case "copilot": {
      const model = modelText(origin);
      return model ? `the Copilot (${model}) in an earlier conversation` : "the Copilot in an earlier conversation";
    }
    case "imported":
      return origin.format ? `imported (${origin.format})` : "imported";
    case "clustering":
      return origin.tool ? `clustering (${origin.tool})` : "clustering";
    case "copy":
      return origin.from ? `a copy the analyst made of '${origin.from}'` : "a copy the analyst made";
  }
}

const text = (value: unknown, fallback: string) => (typeof value === "string" ? value : fallback);

/** The data-driven provenance of a proposed action, with defaults for fields of the wrong kind. */
export function normalizeDataProvenance(action: { provenance?: unknown } | null | undefined): DataDrivenProvenance | undefined {
  const p = action?.provenance as Record<string, unknown> | null | undefined;
  if (!p || typeof p !== "object" || p.source !== "data-driven") return undefined;
  const cuts = Array.isArray(p.cuts)
    ? p.cuts.flatMap((c: unknown) => {
        const cut = c as { parameter?: unknown; value?: unknown } | null;
        return cut && typeof cut.parameter === "number" && typeof cut.value === "number" ? [{ parameter: cut.parameter, value: cut.value }] : [];
      })
    : [];
  const out: DataDrivenProvenance = {
    source: "data-driven",
    tool: text(p.tool, "find_threshold"),
    method: text(p.method, ""),
    confidence: text(p.confidence, ""),
    measuredIn: typeof p.measuredIn === "string" ? p.measuredIn : null,
    cuts,
  };
  if (typeof p.transform === "string") out.transform = p.transform;
  if (p.editedByUser === true) out.editedByUser = true;
  return out;
}
