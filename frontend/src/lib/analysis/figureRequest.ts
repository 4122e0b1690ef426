// The Graph Builder's operations for figure requests: configuring the dialog from a request,
// generating as its Generate button does, and answering with a report of what was built; the
// export of the current figure at a requested size, and its SVG text.

import type { CenterType, ChartModel, ChartType, ErrorBarType, LabelStyle } from "../charts/chartRenderer";
import type { GraphBuilderState } from "./graphBuilder.svelte";
import {
  bracketKey,
  bracketReport,
  isCondition,
  type BracketMode,
  type CompareBy,
  type GraphGroup,
  type GraphOptions,
  type GraphResults,
  type Measure,
  type PostHocId,
  type TestId,
} from "./graphBuilder";
import { exportFigure, figureSvg, type ExportReport, type ExportRequest, type FigureExportDeps } from "./graphExport";

type Translate = (key: string, params?: Record<string, unknown>) => string;

export interface FigureRequest {
  measure?: Measure;
  parameter_index?: number | null;
  freq_group_by?: CompareBy;
  condition_gate_id?: string | null;
  groups?: { file_path: string; gate_id?: string | null; label: string }[];
  chart_type?: ChartType;
  center?: CenterType;
  error_bars?: ErrorBarType;
  test?: TestId | null;
  post_hoc?: PostHocId | null;
  control?: string | null;
  label_style?: LabelStyle;
  brackets?: BracketMode;
  bracket_pairs?: [string, string][];
  show_n?: boolean;
  show_points?: boolean;
  title?: string | null;
}

type Num = number | null;

export interface FigureReport {
  ok: boolean;
  error: string | null;
  warnings: string[];
  groups: { label: string; n: number; mean: Num; median: Num; sd: Num; sem: Num; ci95_half_width: Num; q1: Num; q3: Num }[];
  test: {
    name: string;
    statistic: Num;
    df: Num;
    df2: Num;
    p_value: Num;
    p_formatted: string;
    significance: string;
    method: string | null;
    difference: Num;
  } | null;
  normality: { label: string; n: number; w: Num; p_value: Num; refusal: string | null }[];
  post_hoc: { method_name: string; comparisons: { a: string; b: string; p_adjusted: Num; p_formatted: string; significance: string }[] } | null;
  brackets: { a: string; b: string; label: string }[];
  chart_type: ChartType | null;
  center: CenterType | null;
  error_bars: ErrorBarType | null;
}

export function failureReport(error: string): FigureReport {
  return {
    ok: false,
    error,
    warnings: [],
    groups: [],
    test: null,
    normality: [],
    post_hoc: null,
    brackets: [],
    chart_type: null,
    center: null,
    error_bars: null,
  };
}

const num = (v: unknown): Num => (typeof v === "number" && Number.isFinite(v) ? v : null);

const baseName = (path: string) => path.split(/[/\\]/).pop() || path;

/**
 * The request's groups as listed groups on the open files; a file that is not open or a gate that
 * does not exist is the failure text instead.
 */
export function requestGroups(
  request: FigureRequest,
  files: readonly { path: string }[],
  samePath: (a: string, b: string) => boolean,
  gateExists: (id: string) => boolean,
  newId: () => string,
  t: Translate,
): GraphGroup[] | string {
  const groups: GraphGroup[] = [];
  for (const g of request.groups ?? []) {
    const fileIndex = files.findIndex((f) => f.path === g.file_path || samePath(f.path, g.file_path));
    if (fileIndex < 0) return `file not open: ${baseName(g.file_path)}`;
    if (g.gate_id && !gateExists(g.gate_id)) return `${g.label}: ${t("analysis.graph.errors.gateNotFound")}`;
    groups.push({ id: newId(), label: g.label, fileIndex, gateId: g.gate_id ?? null });
  }
  return groups;
}

/** The ticked pairs of "chosen" mode: each pair of labels as the key of its two groups; unknown labels dropped. */
export function requestedPairs(pairs: readonly [string, string][], idOf: (label: string) => string | undefined): string[] {
  const keys: string[] = [];
  for (const [a, b] of pairs) {
    const ia = idOf(a);
    const ib = idOf(b);
    if (ia && ib) keys.push(bracketKey(ia, ib));
  }
  return keys;
}

/** What was built: the groups, the test, its normality checks, the comparisons and the brackets shown. */
export function figureReport(
  options: GraphOptions,
  results: GraphResults | null,
  model: ChartModel | null,
  message: string | null,
  t: Translate,
): FigureReport {
  if (!results || results.summaries.length === 0 || !model) return failureReport(message ?? t("analysis.graph.emptyState"));
  const test = results.test;
  return {
    ok: true,
    error: null,
    warnings: message ? [message] : [],
    groups: results.summaries.map((s) => ({
      label: s.label,
      n: s.count,
      mean: num(s.mean),
      median: num(s.median),
      sd: num(s.std_dev),
      sem: num(s.sem),
      ci95_half_width: num(s.ci95_half_width),
      q1: num(s.q1),
      q3: num(s.q3),
    })),
    test: test
      ? {
          name: test.test_name,
          statistic: num(test.statistic),
          df: num(test.degrees_of_freedom),
          df2: num(test.denominator_degrees_of_freedom),
          p_value: num(test.p_value),
          p_formatted: test.p_value_formatted,
          significance: test.significance,
          method: test.method ?? null,
          difference: num(test.difference),
        }
      : null,
    normality: (test?.normality ?? []).map((n) => ({ label: n.label, n: n.n, w: num(n.w), p_value: num(n.p_value), refusal: n.refusal ?? null })),
    post_hoc:
      results.comparisons.length > 0
        ? {
            method_name: results.postHocName || results.postHocMethod || "",
            comparisons: results.comparisons.map((c) => ({
              a: c.group_a,
              b: c.group_b,
              p_adjusted: num(c.p_adjusted),
              p_formatted: c.p_value_formatted,
              significance: c.significance,
            })),
          }
        : null,
    brackets: bracketReport(model),
    chart_type: options.chartType,
    center: options.center,
    error_bars: options.errorBars,
  };
}

export interface FigureHandler {
  build(request: FigureRequest): Promise<FigureReport>;
  export(request: ExportRequest): Promise<ExportReport>;
  /** The current figure as SVG text, or an empty text without one. */
  svg(): string;
}

export interface FigureHandlerDeps {
  files: () => readonly { path: string }[];
  samePath: (a: string, b: string) => boolean;
  gateExists: (id: string) => boolean;
  newId: () => string;
  /** The chart's size on screen, or null before it is drawn. */
  screenSize: () => { width: number; height: number } | null;
  exportDeps: FigureExportDeps;
  t: Translate;
}

/** The size a figure is exported at while its chart has no size on screen yet. */
export const UNDRAWN_CHART_SIZE = { width: 800, height: 600 } as const;

/** The open Graph Builder's operations for the figure bridge. */
export function createFigureHandler(graph: GraphBuilderState, deps: FigureHandlerDeps): FigureHandler {
  return {
    async build(request) {
      const groups = requestGroups(request, deps.files(), deps.samePath, deps.gateExists, deps.newId, deps.t);
      if (typeof groups === "string") return failureReport(groups);
      const first: Partial<GraphOptions> = {};
      if (request.measure) first.measure = request.measure;
      if ((request.measure ?? graph.options.measure) === "parameter" && typeof request.parameter_index === "number")
        first.parameterIndex = request.parameter_index;
      if (request.freq_group_by) first.compareBy = request.freq_group_by;
      if (request.condition_gate_id !== undefined) first.conditionGate = request.condition_gate_id;
      graph.update(first);
      graph.update({ groups });
      if (request.chart_type) graph.chooseChartType(request.chart_type);
      if (request.center) graph.update({ center: request.center });
      if (request.error_bars) graph.update({ errorBars: request.error_bars });
      if (request.test) graph.update({ test: request.test });
      if (request.post_hoc) graph.choosePostHoc(request.post_hoc);
      const condition = isCondition(graph.options);
      const idOf = (label: string) =>
        condition ? graph.sampleGroups.find((g) => g.name === label)?.id : graph.options.groups.find((g) => g.label === label)?.id;
      const bracketMode = request.brackets ?? graph.options.bracketMode;
      graph.update({
        control: request.control ? (idOf(request.control) ?? null) : null,
        ...(request.label_style ? { labelStyle: request.label_style } : {}),
        bracketMode,
        chosenPairs: bracketMode === "chosen" ? requestedPairs(request.bracket_pairs ?? [], idOf) : null,
        ...(request.show_n !== undefined ? { showN: request.show_n } : {}),
        ...(request.show_points !== undefined ? { showPoints: request.show_points } : {}),
        title: request.title ?? "",
      });
      await graph.generate({ explain: true });
      return figureReport(graph.options, graph.results, graph.chartModel, graph.message, deps.t);
    },
    export(request) {
      // A Graph Builder opened again for the export has built the figure but may not have laid it
      // out yet: the figure is there, so it is exported at the default size rather than refused.
      return exportFigure(graph.chartModel, deps.screenSize() ?? UNDRAWN_CHART_SIZE, request, deps.exportDeps);
    },
    svg() {
      const model = graph.chartModel;
      return model ? figureSvg(model) : "";
    },
  };
}
