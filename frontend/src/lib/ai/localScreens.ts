// What the local engine and models screens show, computed from what the core reports: the
// summary of the running engine, the rows of "Your Models", the action of each engine build, the
// warnings for GPU builds, sizes and the measured record of a catalogue model.

import { fixedText, pageNumber } from "../format";
import type { DownloadedModel, OllamaStatus } from "./providers";
import { TIERS } from "./providers";
import type { CatalogueModel, EngineStatus, EngineVariant, RuntimeStatus, SystemInfo } from "./types";

type Lookup = (key: string, params?: Record<string, unknown>) => string;

// ---- sizes and paths ----

/** Decimal units: GB with one decimal from 10^9 bytes, whole MB from 10^6, else bytes. */
export function formatBytes(bytes: number): string {
  if (bytes >= 1e9) return `${fixedText(pageNumber, bytes / 1e9, 1)} GB`;
  if (bytes >= 1e6) return `${Math.round(bytes / 1e6)} MB`;
  return `${bytes} B`;
}

export const MIB = 1_048_576;

/** Two paths of one model file: slashes either way; a drive path without regard to letter case. */
export function samePath(a: string, b: string): boolean {
  const norm = (p: string) => p.replaceAll("\\", "/");
  const x = norm(a);
  const y = norm(b);
  const drive = /^[A-Za-z]:\//;
  if (drive.test(x) && drive.test(y)) return x.toLowerCase() === y.toLowerCase();
  return x === y;
}

/** The last segment of a path (or the name itself). */
export function lastSegment(value: string): string {
  const parts = value.replaceAll("\\", "/").split("/");
  return parts[parts.length - 1] || value;
}

/** A model's label: the downloaded model's name for its path, else the last part of the path or name. */
export function modelLabel(value: string | null | undefined, downloaded: readonly DownloadedModel[]): string {
  if (!value) return "";
  return downloaded.find((m) => samePath(m.path, value))?.name ?? lastSegment(value);
}

// ---- the runtime box ----

export interface RuntimeSummary {
  heading: string;
  state: "running" | "configured" | "warning" | "empty";
  parts: string[];
  detail: string | null;
  engine: string | null;
  engineWarning: string | null;
  pendingSwitch: string | null;
}

export interface SummaryInputs {
  backend: string;
  configuredModel: string | null | undefined;
  installedVariant: string | null | undefined;
  runtime: RuntimeStatus | null;
  ollamaRunning: boolean | null;
  variantName: (id: string | null | undefined) => string | null;
  downloaded: readonly DownloadedModel[];
  translateError: (text: string) => string;
}

export function runtimeSummary(inputs: SummaryInputs, t: Lookup): RuntimeSummary {
  const label = modelLabel(inputs.configuredModel, inputs.downloaded);
  const base = { detail: null, engine: null, engineWarning: null, pendingSwitch: null };
  const r = t("aiSettings.local.runtime.runningOn");
  const configured = t("aiSettings.local.runtime.configured");
  if (inputs.backend === "ollama") {
    const running = inputs.ollamaRunning === true;
    return {
      ...base,
      heading: running ? r : configured,
      state: running ? "running" : "configured",
      parts: ["Ollama", label].filter((p) => p !== ""),
      detail: inputs.ollamaRunning === false ? t("aiSettings.local.runtime.ollamaNotRunning") : null,
    };
  }
  if (inputs.backend !== "builtin") {
    return { ...base, heading: configured, state: label ? "configured" : "empty", parts: label ? [label] : [] };
  }
  const runtime = inputs.runtime;
  const builtin = t("aiSettings.local.runtime.builtinEngine");
  const shown = runtime?.model_path ? modelLabel(runtime.model_path, inputs.downloaded) : label;
  const running = runtime?.running === true;
  const runningVariant = inputs.variantName(runtime?.variant ?? inputs.installedVariant);
  const gpuEngine = runningVariant ?? t("aiSettings.local.runtime.gpu");
  let summary: RuntimeSummary;
  if (running && runtime.verdict === "verified_gpu") {
    const count = runtime.offloaded_layers ?? 0;
    summary = {
      ...base,
      heading: r,
      state: "running",
      parts: [builtin, gpuEngine, shown],
      detail:
        runtime.total_layers != null
          ? t("aiSettings.local.runtime.layersOnGpu", { count, total: runtime.total_layers })
          : t("aiSettings.local.runtime.layersOnGpuNoTotal", { count }),
    };
  } else if (running && runtime.verdict === "cpu") {
    summary = { ...base, heading: r, state: "running", parts: [builtin, t("aiSettings.local.runtime.cpu"), shown] };
  } else if (running && runtime.verdict === "gpu_not_verified") {
    const reason =
      runtime.runtime_incomplete && !runtime.runtime_from_path
        ? t("aiSettings.local.runtime.runtimeMissing", { engine: gpuEngine })
        : runtime.gpu_ignored
          ? t("aiSettings.local.runtime.gpuIgnored", { engine: gpuEngine })
          : runtime.offloaded_layers === 0
            ? runtime.total_layers != null
              ? t("aiSettings.local.runtime.zeroOffloaded", { total: runtime.total_layers, engine: gpuEngine })
              : t("aiSettings.local.runtime.zeroOffloadedNoTotal", { engine: gpuEngine })
            : t("aiSettings.local.runtime.noOffloadEvidence", { engine: gpuEngine });
    summary = {
      ...base,
      heading: t("aiSettings.local.runtime.gpuNotVerified"),
      state: "warning",
      parts: [builtin, shown],
      detail: t("aiSettings.local.runtime.withLog", { reason, logPath: runtime.log_path ?? "" }),
    };
  } else if (!running && runtime && runtime.verdict !== "starting" && runtime.runtime_incomplete && !runtime.runtime_from_path && !runtime.cpu_fallback) {
    summary = {
      ...base,
      heading: t("aiSettings.local.runtime.needsRepairHeading"),
      state: "warning",
      parts: [builtin, shown],
      detail: t("aiSettings.local.runtime.runtimeMissing", { engine: inputs.variantName(inputs.installedVariant) ?? "NVIDIA CUDA" }),
    };
  } else if (!running && runtime && runtime.verdict !== "starting" && runtime.last_error) {
    summary = {
      ...base,
      heading: t("aiSettings.local.runtime.engineFailed"),
      state: "warning",
      parts: [builtin, shown],
      detail: inputs.translateError(runtime.last_error),
    };
  } else {
    summary = {
      ...base,
      heading: configured,
      state: "configured",
      parts: [builtin, inputs.variantName(inputs.installedVariant) ?? "", label].filter((p) => p !== ""),
      detail: runtime?.verdict === "starting" ? t("aiSettings.local.runtime.starting") : t("aiSettings.local.runtime.notStarted"),
    };
  }
  if (running && runtime.engine) {
    const ctx = runtime.engine.n_ctx;
    if (ctx != null) {
      const k = runtime.engine.cache_type_k;
      const v = runtime.engine.cache_type_v;
      const kv = k && v ? (k === v ? k : `${k}/${v}`) : (k ?? v ?? "?");
      const fa = runtime.engine.flash_attention;
      const key = fa === true ? "engineConfigFaOn" : fa === false ? "engineConfigFaOff" : "engineConfig";
      summary.engine = t(`aiSettings.local.runtime.${key}`, { ctx, kv });
      if (runtime.planned_ctx_size != null && ctx < runtime.planned_ctx_size) {
        summary.engineWarning = t("aiSettings.local.runtime.contextShort", { actual: ctx, planned: runtime.planned_ctx_size });
      }
    }
  }
  if (running && inputs.configuredModel && runtime.model_path && !samePath(inputs.configuredModel, runtime.model_path)) {
    summary.pendingSwitch = t("aiSettings.local.runtime.switchesOnNext", { model: label });
  }
  return summary;
}

// ---- "Your Models" ----

export interface LocalModelEntry {
  value: string;
  source: "builtin" | "ollama";
  name: string;
  builtinId: string | null;
  sizeBytes: number | null;
  quantization: string | null;
  tools: "yes" | "no" | "unknown" | null;
  inUse: boolean;
  problem: "file_missing" | "ollama_not_running" | null;
}

export function localModelEntries(
  configured: string | null | undefined,
  backend: string,
  downloaded: readonly DownloadedModel[],
  ollama: OllamaStatus | null,
): LocalModelEntry[] {
  const current = configured?.trim() ?? "";
  const rows: LocalModelEntry[] = downloaded.map((m) => ({
    value: m.path,
    source: "builtin",
    name: m.name,
    builtinId: m.id,
    sizeBytes: m.size_bytes,
    quantization: m.quantization,
    tools: null,
    inUse: current !== "" && current === m.path,
    problem: null,
  }));
  if (ollama?.running) {
    for (const m of ollama.models) {
      rows.push({
        value: m.name,
        source: "ollama",
        name: m.name,
        builtinId: null,
        sizeBytes: null,
        quantization: null,
        tools: m.tools,
        inUse: current === m.name,
        problem: null,
      });
    }
  }
  if (current !== "" && !rows.some((row) => row.value === current)) {
    const source = backend === "ollama" ? "ollama" : "builtin";
    rows.unshift({
      value: current,
      source,
      name: source === "builtin" ? lastSegment(current) : current,
      builtinId: null,
      sizeBytes: null,
      quantization: null,
      tools: null,
      inUse: true,
      problem: backend === "unset" ? "file_missing" : source === "ollama" && ollama && !ollama.running ? "ollama_not_running" : null,
    });
  }
  return rows;
}

// ---- engine builds ----

export type VariantAction = "repair" | "in_use" | "switch" | "install";

export function variantAction(variant: EngineVariant, status: EngineStatus | null): VariantAction {
  if (status?.available && status.variant === variant.id) return status.runtime_incomplete ? "repair" : "in_use";
  return status?.available ? "switch" : "install";
}

/** The warning a GPU build carries on this machine, or null. */
export function gpuVariantWarning(
  variant: EngineVariant,
  action: VariantAction,
  system: SystemInfo | null,
  catalogue: readonly CatalogueModel[],
  t: Lookup,
  cpuOnly: string,
): string | null {
  if (variant.gpu_support === "none" || action === "repair" || !system) return null;
  const largest = Math.max(0, ...system.gpus.map((g) => g.vram_mb));
  if (largest > 0 && catalogue.length > 0) {
    const smallest = Math.min(...catalogue.map((m) => m.size_bytes)) / MIB;
    if (largest < smallest + 1024) return t("aiSettings.engine.gpuTooSmall", { vram: fixedText(pageNumber, largest / 1024, 1), cpuOnly });
  }
  if (!system.gpus.some((g) => g.vram_known)) return t("aiSettings.engine.gpuMemoryUnknown");
  return null;
}

// ---- the catalogue ----

/** A model of a tier above the one recommended for this machine. */
export function isTooLarge(model: CatalogueModel, recommendedTier: string | undefined): boolean {
  if (!recommendedTier) return false;
  const at = TIERS.indexOf(recommendedTier as (typeof TIERS)[number]);
  return at >= 0 && TIERS.indexOf(model.tier) > at;
}

export function evidenceLine(model: CatalogueModel, t: Lookup, formatNumber: (value: number, options?: Intl.NumberFormatOptions) => string): string {
  const e = model.evidence;
  if (!e) return t("aiSettings.models.notMeasured");
  const values: Record<string, unknown> = {
    date: e.measured,
    attempted: e.attempted,
    runs: e.runs,
    malformed: e.calls > 0 ? Math.round((e.malformed / e.calls) * 100) : 0,
  };
  const f1 = e.cd4_f1 != null && e.cd8_f1 != null;
  if (f1) {
    const two = { minimumFractionDigits: 2, maximumFractionDigits: 2 };
    values.cd4 = formatNumber(e.cd4_f1 as number, two);
    values.cd8 = formatNumber(e.cd8_f1 as number, two);
  }
  const limit = (e.hit_turn_limit ?? 0) > 0;
  if (limit) values.count = e.hit_turn_limit;
  const key = f1 ? (limit ? "evidenceF1TurnLimit" : "evidenceF1") : limit ? "evidenceTurnLimit" : "evidence";
  return t(`aiSettings.models.${key}`, values);
}
