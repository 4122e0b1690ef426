// Gates leaving and entering the workspace through files: gate templates (.mgt) and Gating-ML
// 2.0 documents, with the import report completed in the page (parents that were not imported,
// fresh ids, the offer to switch the file to the compensation the gates were drawn in).

import { errorMessage, type Invoke } from "../bridge";
import { sameMatrix, type FileCompensation } from "../compensation/matrix";
import { gateExportSpace } from "../compensation/status";
import type { FcsInfo, SpilloverMatrix } from "../files/fcsInfo";
import type { FileFilter } from "../bridge/shell";
import type { GateStore } from "./gateStore.svelte";
import { makeOrigin } from "./origin";
import { parseGateTemplate } from "./records";
import type { GateRecord, Translate } from "./types";
import type { DrawnSpace, GatingMlReport, ReportGate, SkippedGate, SkipReason } from "../bridge/wire/gates";
export type { DrawnSpace, GatingMlReport, ReportGate, SkippedGate, SkipReason } from "../bridge/wire/gates";

export interface ExchangeFile {
  path: string;
  info: FcsInfo;
}

export interface ExchangeDeps {
  t: Translate;
  invoke: Invoke;
  gates: Pick<GateStore, "gates" | "exportGateTemplate" | "importGateTemplate" | "importedNames" | "addGate" | "asOneStep" | "resolveGate">;
  compensation: {
    loadEmbedded(path: string): Promise<SpilloverMatrix | null>;
    stateOf(path: string): FileCompensation | undefined;
    useAcquisition(path: string): Promise<boolean>;
    useMatrix(path: string, matrix: { channels: string[]; values: number[] }): Promise<boolean>;
    setAppliedFor(path: string, on: boolean): void;
  };
  dialogs: {
    save(options: { filters: FileFilter[]; defaultPath?: string }): Promise<string | null>;
    open(options: { filters: FileFilter[]; multiple: boolean }): Promise<string[]>;
    /** A warning question with two buttons; true for the first. */
    confirm(options: { title: string; message: string; ok: string; cancel: string }): Promise<boolean>;
  };
  showExportFailure(what: string, error: unknown): Promise<void>;
  makeId: () => string;
  now?: () => Date;
}

// ---- gate templates ----

function templateFilter(t: Translate): FileFilter {
  return { name: t("gating.list.templateFilter"), extensions: ["mgt"] };
}

/** The template file's text: every gate without who made it, indented by two spaces. */
export function templateText(records: readonly GateRecord[]): string {
  return JSON.stringify(records, null, 2);
}

export async function exportGateTemplate(deps: ExchangeDeps): Promise<void> {
  const { t } = deps;
  try {
    const path = await deps.dialogs.save({ filters: [templateFilter(t)], defaultPath: "gates.mgt" });
    if (!path) return;
    await deps.invoke("write_gate_template", { path, contents: templateText(deps.gates.exportGateTemplate()) });
  } catch (failure) {
    await deps.showExportFailure(t("gating.list.templateExport"), failure);
  }
}

export async function importGateTemplate(deps: ExchangeDeps): Promise<void> {
  const { t } = deps;
  try {
    const [path] = await deps.dialogs.open({ filters: [templateFilter(t)], multiple: false });
    if (!path) return;
    const text = await deps.invoke("read_gate_template", { path });
    deps.gates.importGateTemplate(parseGateTemplate(text, t));
  } catch (failure) {
    await deps.showExportFailure(t("gating.list.templateImport"), failure);
  }
}

// ---- Gating-ML export ----

function gatingMlFilter(): FileFilter {
  return { name: "Gating-ML 2.0", extensions: ["xml"] };
}

/** Writes every gate, resolved for the file; answers the message strip's text (null: cancelled). */
export async function exportGatingMl(deps: ExchangeDeps, file: ExchangeFile): Promise<string | null> {
  const { t } = deps;
  try {
    const embedded = await deps.compensation.loadEmbedded(file.path);
    const space = gateExportSpace(deps.compensation.stateOf(file.path), embedded, file.info);
    if (space.kind === "mismatch") return t("gating.gatingMl.matrixMismatch");
    // Every gate is placed on the file before anything is asked or written: the tree goes out
    // whole or not at all, and the analyst learns which gate stopped it.
    const gates = [];
    for (const g of deps.gates.gates) {
      try {
        gates.push({ id: g.id, name: g.name, parentId: g.parentId, gate: deps.gates.resolveGate(g.gate, file.path) });
      } catch (failure) {
        return t("gating.gatingMl.unplaceable", { name: g.name, reason: errorMessage(failure) });
      }
    }
    const outPath = await deps.dialogs.save({ filters: [gatingMlFilter()], defaultPath: "gates.xml" });
    if (!outPath) return null;
    const answer = await deps.invoke("export_gating_ml", {
      fcsPath: file.path,
      outPath,
      compensation: space,
      gates,
    });
    const omitted = Array.isArray(answer.omitted) ? answer.omitted : [];
    return omitted.length === 0
      ? t("gating.list.gatingMlWrote", { count: answer.written })
      : t("gating.list.gatingMlWroteOmitted", { count: answer.written, omitted: omitted.join("; ") });
  } catch (failure) {
    return t("gating.gatingMl.exportFailed", { error: errorMessage(failure) });
  }
}

// ---- Gating-ML import ----

/** The name of a compensation space in the import's questions and messages. */
export function spaceText(space: { kind: string; id?: string }, t: Translate): string {
  switch (space.kind) {
    case "uncompensated":
      return t("gating.gatingMl.space.uncompensated");
    case "acquisition":
      return t("gating.gatingMl.space.acquisition");
    default:
      return t("gating.gatingMl.space.matrix", { id: space.id ?? "" });
  }
}

/** The space a file is counted in now. */
export function currentSpaceText(state: FileCompensation | undefined, embedded: SpilloverMatrix | null, t: Translate): string {
  if (!state?.isApplied || !state.matrix) return t("gating.gatingMl.space.uncompensated");
  if (embedded && sameMatrix(embedded, state.matrix)) return t("gating.gatingMl.space.acquisition");
  return t("gating.gatingMl.space.edited");
}

/** Why a gate was left out, in the words of its code. */
export function skipReasonText(reason: SkipReason, t: Translate): string {
  const text = (value: unknown) => (typeof value === "string" ? value : String(value ?? ""));
  switch (reason.code) {
    case "ambiguousMarker":
      return t("gating.gatingMl.skip.ambiguousMarker", {
        channel: text(reason.channel),
        channels: Array.isArray(reason.channels) ? reason.channels.map(text).join(", ") : text(reason.channels),
      });
    case "otherSpace":
      return t("gating.gatingMl.skip.otherSpace", {
        declared: spaceText(reason.declared as DrawnSpace, t),
        chosen: spaceText(reason.chosen as DrawnSpace, t),
      });
    default: {
      const params: Record<string, string> = {};
      for (const [key, value] of Object.entries(reason)) if (key !== "code") params[key] = text(value);
      return t(`gating.gatingMl.skip.${reason.code}`, params);
    }
  }
}

/**
 * The reported gates whose parent chain, followed through the report, reaches a root; the others
 * are added to the skipped list, naming the parent that was not imported or is not in the file.
 */
export function checkParents(report: Pick<GatingMlReport, "gates" | "skipped">): { passed: ReportGate[]; skipped: SkippedGate[] } {
  const byId = new Map(report.gates.map((g) => [g.id, g]));
  const reaches = new Map<string, boolean>();
  const reachesRoot = (id: string): boolean => {
    const path: string[] = [];
    const onPath = new Set<string>();
    let current: string | null = id;
    let answer = false;
    for (;;) {
      if (current === null) {
        answer = true;
        break;
      }
      const known = reaches.get(current);
      if (known !== undefined) {
        answer = known;
        break;
      }
      const gate = byId.get(current);
      if (!gate || onPath.has(current)) break;
      path.push(current);
      onPath.add(current);
      current = gate.parentId;
    }
    for (const step of path) reaches.set(step, answer);
    return answer;
  };
  const passed: ReportGate[] = [];
  const skipped: SkippedGate[] = [...report.skipped];
  for (const gate of report.gates) {
    if (reachesRoot(gate.id)) {
      passed.push(gate);
      continue;
    }
    const parent = gate.parentId !== null ? byId.get(gate.parentId) : undefined;
    skipped.push({
      id: gate.id,
      name: gate.name,
      reason: parent ? { code: "parentSkipped", parent: parent.name } : { code: "parentMissing", parent: gate.parentId ?? "" },
    });
  }
  return { passed, skipped };
}

type SwitchOutcome = "unchanged" | "switched" | "cancelled" | "failed";

async function offerSwitch(deps: ExchangeDeps, file: ExchangeFile, report: GatingMlReport, passed: number): Promise<SwitchOutcome> {
  const target = report.switchTo;
  if (!target || passed === 0) return "unchanged";
  const { t, compensation } = deps;
  const embedded = await compensation.loadEmbedded(file.path).catch(() => null);
  const targetText = spaceText(target, t);
  const agreed = await deps.dialogs.confirm({
    title: t("gating.gatingMl.switchTitle"),
    message: t("gating.gatingMl.switchMessage", {
      target: targetText,
      current: currentSpaceText(compensation.stateOf(file.path), embedded, t),
    }),
    ok: t("gating.gatingMl.switchOk"),
    cancel: t("common.cancel"),
  });
  if (!agreed) return "cancelled";
  switch (target.kind) {
    case "uncompensated":
      compensation.setAppliedFor(file.path, false);
      return "switched";
    case "acquisition":
      return (await compensation.useAcquisition(file.path)) ? "switched" : "failed";
    case "matrix":
      if (!report.switchMatrix) return "failed";
      return (await compensation.useMatrix(file.path, report.switchMatrix)) ? "switched" : "failed";
  }
}

/** Reads a Gating-ML document for the file and adds what it can; answers the strip's text. */
export async function importGatingMl(deps: ExchangeDeps, file: ExchangeFile): Promise<string | null> {
  const { t } = deps;
  try {
    const [xmlPath] = await deps.dialogs.open({ filters: [gatingMlFilter()], multiple: false });
    if (!xmlPath) return null;
    const state = deps.compensation.stateOf(file.path);
    const currentMatrix = state?.isApplied && state.matrix ? { channels: state.matrix.channels, values: state.matrix.values } : null;
    const report = await deps.invoke("import_gating_ml", { fcsPath: file.path, xmlPath, currentMatrix });
    const { passed, skipped } = checkParents({ gates: report.gates ?? [], skipped: report.skipped ?? [] });
    const ids = new Map(passed.map((g) => [g.id, deps.makeId()]));

    const outcome = await offerSwitch(deps, file, report, passed.length);
    const drawnIn = report.switchTo ? spaceText(report.switchTo, t) : "";
    if (outcome === "cancelled") return t("gating.gatingMl.cancelled", { space: drawnIn });
    if (outcome === "failed") return t("gating.gatingMl.switchFailed", { space: drawnIn });

    const names = deps.gates.importedNames(passed.map((g) => g.name));
    const origin = makeOrigin("imported", { format: "Gating-ML" }, deps.now);
    deps.gates.asOneStep(() =>
      passed.forEach((g, i) =>
        deps.gates.addGate({ gate: g.gate, name: names[i], parentId: g.parentId === null ? null : (ids.get(g.parentId) ?? null), id: ids.get(g.id), origin }),
      ),
    );

    const parts = [
      skipped.length === 0
        ? t("gating.list.gatingMlImported", { count: passed.length })
        : t("gating.list.gatingMlImportedSkipped", {
            imported: passed.length,
            count: passed.length + skipped.length,
            skipped: skipped.map((s) => t("gating.gatingMl.skippedGate", { name: s.name, reason: skipReasonText(s.reason, t) })).join("; "),
          }),
    ];
    if (outcome === "switched") parts.push(t("gating.gatingMl.switched", { space: drawnIn }));
    const bindings = report.markerBindings ?? [];
    if (bindings.length > 0) {
      parts.push(
        t("gating.gatingMl.markerBindings", {
          bindings: bindings.map((b) => t("gating.gatingMl.markerBinding", b)).join("; "),
        }),
      );
    }
    return parts.join(" ");
  } catch (failure) {
    return errorMessage(failure);
  }
}
