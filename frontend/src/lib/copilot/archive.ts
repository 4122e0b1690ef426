// The conversation archive: the record ("conversation.json"), the readable transcript and the
// figures, built in memory with every credential-shaped text removed and, on request, file names
// and folder paths replaced by placeholders that stay the same throughout one archive.

import type { ToolExecution } from "../ai/types";
import type { AssistantAction, StepState } from "./actions";
import type { CopilotMessage } from "./conversation.svelte";

export interface ZipEntry {
  name: string;
  contents: string;
}

// ---- the redactor ----

const REDACTED = "<redacted-key>";
const CREDENTIALS: [RegExp, string][] = [
  [/sk-ant-[A-Za-z0-9_-]{10,}/g, REDACTED],
  [/sk-(?:proj-)?[A-Za-z0-9_-]{20,}/g, REDACTED],
  [/\b(?:AKIA|ASIA)[A-Z0-9]{16}\b/g, REDACTED],
  [/AIza[A-Za-z0-9_-]{35}/g, REDACTED],
  [/hf_[A-Za-z0-9]{20,}/g, REDACTED],
  [/(Bearer\s+)[A-Za-z0-9._~+/-]{20,}=*/g, `$1${REDACTED}`],
  [/((?:x[-_]?api[-_]?key|api[-_]?key|(?:aws[-_]?)?secret[-_]?access[-_]?key|session[-_]?token)["']?\s*[:=]\s*["']?)[^\s"',;]{8,}/gi, `$1${REDACTED}`],
];

const DATA_EXTENSIONS = ["fcs", "lmd", "wsp", "wspt", "acs", "mqd", "cyt", "mgt", "mgws"];
const KNOWN_EXTENSIONS = [...DATA_EXTENSIONS, "csv", "tsv", "txt", "json", "svg", "png", "pdf", "zip", "xls", "xlsx", "doc", "docx", "xml", "gml"];
const COMMON_STEMS = new Set(
  "control controls unstained stained sample samples blank beads compensation comp single singles test data tube tubes specimen isotype negative positive live dead viability baseline stimulated unstimulated treated untreated experiment panel export".split(
    " ",
  ),
);
const ROOTS = "Users|home|Volumes|mnt|media|private|tmp|var|opt|srv|data|root|net|run|Library|Applications";
const EXT = KNOWN_EXTENSIONS.join("|");

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
/** A literal path as a pattern: any run of separators matches a separator. */
const pathPattern = (path: string) =>
  path
    .split(/[/\\]+/)
    .map(escape)
    .join("[/\\\\]+");
const lastSegment = (path: string) =>
  path
    .split(/[/\\]+/)
    .filter((s) => s !== "")
    .pop() ?? path;
const extensionOf = (name: string) => /\.([A-Za-z0-9]{1,12})$/.exec(name)?.[1]?.toLowerCase();
const BEFORE = "(?<![A-Za-z0-9_.\\-])";
const AFTER = "(?![A-Za-z0-9_\\-])";

export class Redactor {
  readonly #replace: boolean;
  readonly #placeholders = new Map<string, string>();
  readonly #paths: string[];
  readonly #folders: string[];
  readonly #names: string[];

  constructor(replace: boolean, knownPaths: readonly string[]) {
    this.#replace = replace;
    const known = knownPaths.filter((p) => p !== "");
    for (const p of known) this.#fileName(lastSegment(p));
    const byLength = (a: string, b: string) => b.length - a.length;
    this.#paths = [...new Set(known.filter((p) => /[/\\]/.test(p)))].sort(byLength);
    const folders = new Set<string>();
    for (const p of this.#paths) {
      const parts = p.split(/[/\\]+/);
      for (let n = parts.length - 1; n >= 2; n--) {
        const folder = p.slice(0, p.length - parts.slice(n).join("/").length).replace(/[/\\]+$/, "");
        if (folder.length > 3 && /[/\\]/.test(folder)) folders.add(folder);
      }
    }
    this.#folders = [...folders].sort(byLength);
    this.#names = [...new Set(known.map(lastSegment))].sort(byLength);
  }

  get placeholderCount(): number {
    return this.#replace ? this.#placeholders.size : 0;
  }

  #fileName(name: string): string {
    const key = name.toLowerCase();
    let placeholder = this.#placeholders.get(key);
    if (!placeholder) {
      const ext = extensionOf(name);
      placeholder = `file-${this.#placeholders.size + 1}${ext ? `.${ext}` : ""}`;
      this.#placeholders.set(key, placeholder);
    }
    return placeholder;
  }

  #pathPlaceholder(path: string): string {
    const last = lastSegment(path);
    return extensionOf(last) ? `<folder>/${this.#fileName(last)}` : "<folder>";
  }

  text(input: string): string {
    let out = input;
    for (const [pattern, replacement] of CREDENTIALS) out = out.replace(pattern, replacement);
    if (!this.#replace) return out;
    for (const path of this.#paths) out = out.replace(new RegExp(pathPattern(path), "gi"), this.#pathPlaceholder(path));
    for (const folder of this.#folders)
      out = out.replace(new RegExp(`(?<![A-Za-z0-9_.:\\\\/-])${pathPattern(folder)}(?![A-Za-z0-9_-])([/\\\\]*)`, "gi"), (_m, sep: string) =>
        sep ? "<folder>/" : "<folder>",
      );
    // Absolute paths the known list does not hold; drive-letter folders may hold a few words.
    const word = `[^\\s/\\\\"'<>|*?]+`;
    out = out.replace(new RegExp(`[A-Za-z]:[/\\\\](?:${word}(?: ${word}){0,5}[/\\\\])*${word}\\.(?:${EXT})${AFTER}`, "gi"), (match) =>
      this.#pathPlaceholder(match),
    );
    const absolute = new RegExp(
      `(?:file:/{2,3})?(?:[A-Za-z]:[/\\\\]|\\\\{2,4}[A-Za-z0-9_.$-]+[/\\\\]|~[/\\\\]|/(?:${ROOTS})[/\\\\])[^\\s"'<>|*?\`]{0,260}`,
      "g",
    );
    out = out.replace(absolute, (match) => {
      let body = match;
      let tail = "";
      while (/[.,:;!?)\]}]$/.test(body)) {
        tail = body.slice(-1) + tail;
        body = body.slice(0, -1);
      }
      body = body.replace(/^file:\/{2,3}/, "");
      if (body.startsWith("<folder>") || body === "") return match;
      return this.#pathPlaceholder(body) + tail;
    });
    out = out.replace(new RegExp(`(?<![A-Za-z0-9_.<-])/(?:[^\\s/"'<>]+/)+[^\\s/"'<>]+\\.(?:${EXT})${AFTER}`, "gi"), (match) => this.#pathPlaceholder(match));
    for (const name of this.#names) {
      out = out.replace(new RegExp(`${BEFORE}${escape(name)}${AFTER}`, "gi"), this.#fileName(name));
    }
    for (const name of this.#names) {
      const ext = extensionOf(name);
      const stem = ext ? name.slice(0, -(ext.length + 1)) : name;
      if (stem === name || !distinctive(stem)) continue;
      const placeholder = this.#fileName(name).replace(/\.[^.]+$/, "");
      const wordLike = !/[0-9 _-]/.test(stem);
      out = out.replace(new RegExp(`${BEFORE}${escape(stem)}${AFTER}`, wordLike ? "g" : "gi"), placeholder);
    }
    out = out.replace(new RegExp(`${BEFORE}[A-Za-z0-9_][A-Za-z0-9_.-]*?\\.(?:${DATA_EXTENSIONS.join("|")})${AFTER}(?!\\.[A-Za-z])`, "gi"), (match) =>
      /^file-\d+\.[a-z0-9]+$/i.test(match) ? match : this.#fileName(match),
    );
    return out;
  }

  /** Every text in the value, object keys included, at any depth. */
  value<T>(value: T): T {
    if (typeof value === "string") return this.text(value) as T;
    if (Array.isArray(value)) return value.map((v) => this.value(v)) as T;
    if (value && typeof value === "object") {
      return Object.fromEntries(Object.entries(value).map(([k, v]) => [this.text(k), this.value(v)])) as T;
    }
    return value;
  }
}

function distinctive(stem: string): boolean {
  if (stem.length < 4) return false;
  if (/[0-9 _-]/.test(stem) && !/^[0-9 _-]+$/.test(stem)) return true;
  return !/^[A-Z0-9]+$/.test(stem) && !COMMON_STEMS.has(stem.toLowerCase());
}

// ---- the record ----

export interface ExportStep {
  action: AssistantAction;
  description: string;
  state: StepState | undefined;
  superseded: boolean;
  destructive: boolean;
}

export interface ExportInput {
  now: Date;
  conversationId: string;
  mode: "copilot" | "tutor";
  uiLanguage: string;
  version: string | null;
  providerType: string | null;
  assistant: { provider: string; model: string | null };
  experimentContext: Record<string, string | undefined> | null;
  knownPaths: string[];
  replaceNames: boolean;
  experimentalFigureText: string;
  messages: CopilotMessage[];
  steps: (message: CopilotMessage) => ExportStep[];
}

const iso = (ms: number) => new Date(ms).toISOString();

function toolStatus(e: ToolExecution): string {
  if (e.status) return e.status;
  if (!e.is_error && e.result.startsWith("Not run:")) return "not_run";
  return e.is_error ? "failed" : "ran";
}

function stepStatus(state: StepState | undefined): string {
  switch (state?.status) {
    case "applied":
      return "applied";
    case "skipped":
      return "rejected";
    case "error":
      return "failed";
    default:
      return "pending";
  }
}

function predictionSummary(p: Record<string, unknown>) {
  const list = (v: unknown) => (Array.isArray(v) ? v : []);
  return {
    n_cells: p.n_cells ?? null,
    verdict: p.verdict ?? null,
    headline: p.headline ?? null,
    reasons: p.reasons ?? [],
    recommended_action: p.recommended_action ?? null,
    novel_fraction: p.novel_fraction ?? null,
    distribution_status: p.distribution_status ?? null,
    calibration_caveat: p.calibration_caveat ?? null,
    markers_read: p.markers_read ?? [],
    markers_unreadable: p.markers_unreadable ?? [],
    not_trained: p.not_trained ?? [],
    populations: list(p.populations).map((x: Record<string, unknown>) => ({
      population: x.population ?? null,
      label: x.label ?? null,
      percent_of_total: x.percent_of_total ?? null,
      event_count: x.event_count ?? null,
      mean_probability: x.mean_probability ?? null,
      blocked_by: x.blocked_by ?? null,
    })),
    suggested_gates: list(p.suggested_gates).length,
    chain_proposals: list(p.chain_proposals).length,
    model_provenance: p.model_provenance ?? null,
  };
}

/** The archive's entries in order: the record, the transcript, then every figure. */
export function buildArchive(input: ExportInput): { entries: ZipEntry[]; record: Record<string, unknown> } {
  const redactor = new Redactor(input.replaceNames, input.knownPaths);
  const figures: ZipEntry[] = [];
  const figureNames = new Map<string, string[]>();
  for (const m of input.messages) {
    for (const svg of m.figures ?? []) {
      const name = `figures/figure-${figures.length + 1}.svg`;
      figures.push({ name, contents: redactor.text(svg) });
      figureNames.set(m.id, [...(figureNames.get(m.id) ?? []), name]);
    }
  }
  let toolCalls = 0;
  let inputTokens = 0;
  let outputTokens = 0;
  const messages = input.messages.map((m, i) => {
    const common = {
      index: i + 1,
      role: m.role,
      kind: m.role === "user" ? "message" : m.gx4Prediction ? "gx4_result" : "reply",
      text: m.content,
      text_from_backend: m.modelContent !== undefined && m.modelContent !== m.content ? m.modelContent : null,
      timestamp: iso(m.timestamp),
    };
    if (m.role === "user") {
      const intent =
        !m.intent && !m.intentHint
          ? null
          : {
              intent: m.intent?.intent ?? m.intentHint ?? "unknown",
              source: m.intent?.source ?? "hint",
              latency_ms: m.intent?.latency_ms ?? 0,
              hint: m.intentHint ?? null,
            };
      return { ...common, intent };
    }
    toolCalls += m.toolExecutions?.length ?? 0;
    inputTokens += m.usage?.input_tokens ?? 0;
    outputTokens += m.usage?.output_tokens ?? 0;
    const reply: Record<string, unknown> = {
      ...common,
      assistant: m.assistant ?? null,
      request:
        m.gx4Prediction || m.requestStartedAt === undefined
          ? null
          : { sent_at: iso(m.requestStartedAt), duration_ms: Math.max(0, m.timestamp - m.requestStartedAt) },
      usage: m.usage ?? null,
      tool_calls: (m.toolExecutions ?? []).map((e) => ({
        name: e.tool_name,
        arguments: e.arguments,
        result: e.result,
        status: toolStatus(e),
        duration_ms: e.duration_ms ?? null,
      })),
      proposals: input.steps(m).map((s, n) => {
        const { type, ...proposal } = s.action;
        const status = stepStatus(s.state);
        return {
          index: n + 1,
          type: type ?? null,
          description: s.description,
          proposal,
          status,
          error: s.state?.error ?? null,
          superseded: status === "pending" && s.superseded,
          destructive: s.destructive,
        };
      }),
      notices: {
        moved_gates: m.movedGates ?? [],
        unmatched_numbers: m.unmatchedNumbers ?? [],
        experimental_figure: m.localFigure ? input.experimentalFigureText : null,
      },
    };
    if (m.gx4Prediction) reply.gx4 = predictionSummary(m.gx4Prediction);
    if (figureNames.has(m.id)) reply.figures = figureNames.get(m.id);
    return reply;
  });
  const ranBuildFigure = input.messages.some((m) => m.toolExecutions?.some((e) => e.tool_name === "build_figure"));
  const context = input.experimentContext;
  const record = redactor.value({
    schema: "morvantix.copilot-conversation/1",
    app: { name: "Morvantix FCS", version: input.version ?? "unknown" },
    exported_at: input.now.toISOString(),
    conversation_id: input.conversationId,
    mode: input.mode,
    ui_language: input.uiLanguage,
    assistant: { provider_type: input.providerType, provider: input.assistant.provider, model: input.assistant.model },
    privacy: {
      file_names_and_paths: input.replaceNames ? "replaced" : "kept",
      file_placeholders: 0,
      event_data: "never_included",
      credentials: "never_included",
    },
    experiment_context:
      input.mode === "copilot" && context
        ? {
            experimentType: context.experimentType ?? null,
            sampleType: context.sampleType ?? null,
            species: context.species ?? null,
            researchQuestion: context.researchQuestion ?? null,
          }
        : null,
    totals: { messages: input.messages.length, tool_calls: toolCalls, input_tokens: inputTokens, output_tokens: outputTokens },
    figures: {
      included: figures.length,
      note:
        figures.length > 0
          ? "Each figure as Graph Builder drew it when the Copilot built it (figures/)."
          : ranBuildFigure
            ? "The figures built in this conversation were not available to export; the build_figure calls record how each was made."
            : "No figures were built in this conversation.",
    },
    messages,
  });
  (record.privacy as { file_placeholders: number }).file_placeholders = redactor.placeholderCount;
  return {
    record,
    entries: [
      { name: "conversation.json", contents: `${JSON.stringify(record, null, 2)}\n` },
      { name: "transcript.md", contents: transcript(record) },
      ...figures,
    ],
  };
}

// ---- the transcript ----

const count = (n: unknown) => (typeof n === "number" ? n.toLocaleString("en-US") : String(n ?? 0));
const readableTime = (text: string) => text.replace("T", " ").replace(/\.\d+Z$|Z$/, " UTC");

/** A fence one backtick longer than the longest run inside, at least three. */
export function fenced(text: string, language = ""): string {
  const body = text.replace(/[\r\n]+$/, "");
  const longest = Math.max(0, ...[...body.matchAll(/`+/g)].map((m) => m[0].length));
  const fence = "`".repeat(Math.max(3, longest + 1));
  return `${fence}${language}\n${body}\n${fence}`;
}

const INTENT_SOURCES: Record<string, string> = {
  hint: "suggestion chip",
  fast_path: "fast path",
  model: "model",
  cached: "model (cached)",
  fallback: "default: classifier unsure",
  timed_out: "default: classifier timed out",
  skipped: "default: not classified",
};
const TOOL_STATUS: Record<string, string> = { ran: "ran", not_run: "not run", refused: "refused", failed: "failed" };

type Json = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

export function transcript(record: Json): string {
  const lines: string[] = ["# Morvantix Copilot conversation", ""];
  const assistant = record.assistant as Json;
  lines.push(
    `- Exported: ${readableTime(record.exported_at)}`,
    `- App: ${record.app.name} ${record.app.version}`,
    `- Mode: ${record.mode === "tutor" ? "Tutor" : "Copilot"}`,
    `- Assistant: ${assistant.provider}${assistant.model ? ` (${assistant.model})` : ""}`,
    `- UI language: ${record.ui_language}`,
    `- File names and folder paths: ${record.privacy.file_names_and_paths === "replaced" ? "replaced with placeholders" : "kept as they were"}`,
    `- Tokens: ${count(record.totals.input_tokens)} in / ${count(record.totals.output_tokens)} out`,
    `- Figures: ${record.figures.note}`,
  );
  const context = record.experiment_context as Json | null;
  const set = context ? Object.entries(context).filter(([, v]) => v !== null && v !== "") : [];
  if (set.length > 0) lines.push("", "**Experiment context**", "", ...set.map(([k, v]) => `- ${k}: ${v}`));
  lines.push("", "Event-level data is never included. Tool results are shown as the model received them.", "");
  for (const m of record.messages as Json[]) {
    const who = m.role === "user" ? "You" : m.kind === "gx4_result" ? "Morvantix gating model (GX-4)" : "Copilot";
    const meta = [readableTime(m.timestamp)];
    if (m.request) meta.push(`${(m.request.duration_ms / 1000).toFixed(1)} s`);
    if (m.usage) meta.push(`${count(m.usage.input_tokens)} in / ${count(m.usage.output_tokens)} out tokens`);
    if (m.assistant) meta.push(`${m.assistant.provider}${m.assistant.model ? ` ${m.assistant.model}` : ""}`);
    const quote = (text: string) => text.split("\n").map((l) => (l === "" ? ">" : `> ${l}`));
    lines.push("---", "", `### ${m.index}. ${who}`, "", `_${meta.join(" · ")}_`, "");
    lines.push(...(m.role === "user" ? quote(m.text) : [m.text]), "");
    if (m.intent) lines.push(`_Intent: ${m.intent.intent} (${INTENT_SOURCES[m.intent.source] ?? m.intent.source})_`, "");
    if (m.text_from_backend) lines.push("Backend wording (shown translated above):", "", ...quote(m.text_from_backend), "");
    if (m.gx4) lines.push("**GX-4 result**", "", fenced(JSON.stringify(m.gx4, null, 2), "json"), "");
    const notes: string[] = [];
    for (const g of m.notices?.moved_gates ?? []) notes.push(`Moved "${g.gate}" under "${g.parent}".`);
    if (m.notices?.unmatched_numbers?.length)
      notes.push(`Numbers in this reply that match nothing the app computed: ${m.notices.unmatched_numbers.join(", ")}`);
    if (m.notices?.experimental_figure) notes.push(m.notices.experimental_figure);
    if (notes.length > 0) lines.push("**Notes shown under the reply**", "", ...notes.map((n) => `- ${n}`), "");
    if (m.tool_calls?.length) {
      lines.push("**Tool calls**", "");
      m.tool_calls.forEach((c: Json, n: number) => {
        const ms = c.duration_ms !== null && c.duration_ms !== undefined ? `, ${c.duration_ms} ms` : "";
        lines.push(`${n + 1}. \`${c.name}\` — ${TOOL_STATUS[c.status] ?? c.status}${ms}`, "");
        lines.push("Arguments:", "", fenced(JSON.stringify(c.arguments ?? {}, null, 2), "json"), "", "Result:", "", fenced(String(c.result ?? "")), "");
      });
    }
    if (m.proposals?.length) {
      lines.push("**Proposed steps**", "");
      for (const p of m.proposals as Json[]) {
        const flags = [p.superseded ? "superseded" : "", p.destructive ? "deletes a gate made elsewhere" : ""].filter((f) => f !== "");
        lines.push(`${p.index}. ${p.description} — **${p.status}**${flags.length ? ` (${flags.join(", ")})` : ""}`);
        if (p.error) lines.push(`   - Error: ${p.error}`);
      }
      lines.push("");
    }
    if (m.figures?.length) lines.push("**Figures**", "", ...m.figures.map((f: string) => `![${f}](${f})`), "");
  }
  return `${lines
    .join("\n")
    .split("\n")
    .map((l) => l.replace(/\s+$/, ""))
    .join("\n")
    .replace(/\n+$/, "")}\n`;
}

/** "copilot-conversation-YYYY-MM-DD-HHMM.zip" in local time. */
export function defaultArchiveName(now: Date): string {
  const two = (n: number) => String(n).padStart(2, "0");
  return `copilot-conversation-${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}-${two(now.getHours())}${two(now.getMinutes())}.zip`;
}
