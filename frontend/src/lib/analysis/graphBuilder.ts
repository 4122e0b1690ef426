// The Graph Builder's choices and the rules between them, the results it keeps, the significance
// brackets drawn from them and the chart description handed to the chart renderer. Pure
// functions of the dialog's state; the dialog and the requests to the core live elsewhere.

import { fixedText, pageNumber, percentText as languagePercent } from "../format";
import type { CenterType, ChartBracket, ChartModel, ChartSummary, ChartType, ErrorBarType, LabelStyle } from "../charts/chartRenderer";
import { bracketLevels, formatBracketLabel, requiredChartHeight } from "../charts/chartRenderer";
import type { PairwiseComparison, TestResult } from "../bridge/wire/analysis";
export type { NormalityEntry, PairwiseComparison, PairwiseResult, StatTestGroup, TestResult, ValueGroup } from "../bridge/wire/analysis";

type Translate = (key: string, params?: Record<string, unknown>) => string;

export type Measure = "parameter" | "percent_of_parent" | "percent_of_total" | "count";
export type CompareBy = "files" | "groups";
export type TestId = "t-test" | "mann-whitney" | "anova" | "kruskal-wallis" | "paired-t" | "wilcoxon";
export type ParametricPostHoc = "tukey" | "dunnett" | "holm-sidak" | "fdr-bh" | "welch-bonferroni";
export type RankPostHoc = "dunn-bonferroni" | "dunn-control" | "dunn-holm" | "mann-whitney-bonferroni";
export type PostHocId = ParametricPostHoc | RankPostHoc;
export type BracketMode = "significant" | "all" | "chosen";

export const MEASURES: Measure[] = ["parameter", "percent_of_parent", "percent_of_total", "count"];
export const CHART_TYPES: ChartType[] = ["bar", "box", "violin", "scatter"];
export const TESTS: TestId[] = ["t-test", "mann-whitney", "anova", "kruskal-wallis", "paired-t", "wilcoxon"];
export const PARAMETRIC_POST_HOC: ParametricPostHoc[] = ["tukey", "dunnett", "holm-sidak", "fdr-bh", "welch-bonferroni"];
export const RANK_POST_HOC: RankPostHoc[] = ["dunn-bonferroni", "dunn-control", "dunn-holm", "mann-whitney-bonferroni"];
export const LABEL_STYLES: LabelStyle[] = ["stars-p", "stars", "p"];
export const BRACKET_MODES: BracketMode[] = ["significant", "all", "chosen"];

/** One group the analyst listed: a file (by its position among the open files) and a gate or all events. */
export interface GraphGroup {
  id: string;
  label: string;
  fileIndex: number;
  gateId: string | null;
}

export interface GraphOptions {
  measure: Measure;
  compareBy: CompareBy;
  conditionGate: string | null;
  parameterIndex: number;
  groups: GraphGroup[];
  chartType: ChartType;
  center: CenterType;
  errorBars: ErrorBarType;
  test: TestId;
  parametricPostHoc: ParametricPostHoc;
  rankPostHoc: RankPostHoc;
  control: string | null;
  labelStyle: LabelStyle;
  bracketMode: BracketMode;
  chosenPairs: string[] | null;
  showPoints: boolean;
  showN: boolean;
  title: string;
}

export function defaultOptions(): GraphOptions {
  return {
    measure: "parameter",
    compareBy: "files",
    conditionGate: null,
    parameterIndex: 0,
    groups: [],
    chartType: "bar",
    center: "mean",
    errorBars: "sem",
    test: "t-test",
    parametricPostHoc: "tukey",
    rankPostHoc: "dunn-bonferroni",
    control: null,
    labelStyle: "stars-p",
    bracketMode: "significant",
    chosenPairs: null,
    showPoints: false,
    showN: true,
    title: "",
  };
}

// ---- derived values ----

export const isFrequency = (o: Pick<GraphOptions, "measure">) => o.measure !== "parameter";
export const isCondition = (o: Pick<GraphOptions, "measure" | "compareBy">) => isFrequency(o) && o.compareBy === "groups";
export const isParametric = (test: TestId) => test === "t-test" || test === "anova" || test === "paired-t";
export const isPaired = (test: TestId) => test === "paired-t" || test === "wilcoxon";
export const postHocOf = (o: Pick<GraphOptions, "test" | "parametricPostHoc" | "rankPostHoc">): PostHocId =>
  isParametric(o.test) ? o.parametricPostHoc : o.rankPostHoc;
export const needsControl = (postHoc: PostHocId) => postHoc === "dunnett" || postHoc === "dunn-control";

/** A sample group of files as the condition mode compares them. */
export interface SampleGroup {
  id: string;
  name: string;
  filePaths: string[];
}

export interface Candidate {
  id: string;
  name: string;
}

export function controlCandidates(o: GraphOptions, sampleGroups: readonly SampleGroup[]): Candidate[] {
  if (isCondition(o)) return sampleGroups.filter((g) => g.filePaths.length > 0).map((g) => ({ id: g.id, name: g.name }));
  return o.groups.map((g) => ({ id: g.id, name: g.label }));
}

export function effectiveControl(o: GraphOptions, sampleGroups: readonly SampleGroup[]): Candidate | null {
  const candidates = controlCandidates(o, sampleGroups);
  return candidates.find((c) => c.id === o.control) ?? candidates[0] ?? null;
}

export function groupCount(o: GraphOptions, sampleGroups: readonly SampleGroup[]): number {
  return isCondition(o) ? sampleGroups.filter((g) => g.filePaths.length > 0).length : o.groups.length;
}

export const minimumGroups = (o: GraphOptions) => (isFrequency(o) ? 1 : 2);

/** The test run: with more than two groups the two-group tests become their many-group forms. */
export function upgradedTest(test: TestId, groups: number): TestId {
  if (groups <= 2) return test;
  if (test === "t-test") return "anova";
  if (test === "mann-whitney") return "kruskal-wallis";
  return test;
}

export function chartTypesOffered(o: GraphOptions): ChartType[] {
  if (isCondition(o)) return ["bar", "scatter"];
  if (isFrequency(o)) return ["bar"];
  return CHART_TYPES;
}

export function errorBarsOffered(center: CenterType): ErrorBarType[] {
  return center === "mean" ? ["sem", "sd", "ci95", "none"] : ["sem", "sd", "iqr", "none"];
}

export function testsOffered(o: GraphOptions): TestId[] {
  return isCondition(o) ? TESTS : TESTS.filter((t) => !isPaired(t));
}

/** The options with every rule between them applied; the same object when nothing changes. */
export function applyOptionRules(o: GraphOptions): GraphOptions {
  const next = { ...o };
  if (!chartTypesOffered(next).includes(next.chartType)) next.chartType = "bar";
  if (isFrequency(next) && !isCondition(next)) next.errorBars = "none";
  else if (isCondition(next) && next.errorBars === "none") next.errorBars = "sem";
  if (next.center === "median" && next.errorBars === "ci95") next.errorBars = "iqr";
  if (next.center === "mean" && next.errorBars === "iqr") next.errorBars = "sd";
  if (!isCondition(next)) {
    if (next.test === "paired-t") next.test = "t-test";
    if (next.test === "wilcoxon") next.test = "mann-whitney";
  }
  const changed = (Object.keys(next) as (keyof GraphOptions)[]).some((k) => next[k] !== o[k]);
  return changed ? next : o;
}

/** Choosing a chart kind: the scatter chart starts from the mean with SD bars. */
export function chooseChartType(o: GraphOptions, chartType: ChartType): GraphOptions {
  if (chartType === "scatter" && o.chartType !== "scatter") return applyOptionRules({ ...o, chartType, center: "mean", errorBars: "sd" });
  return applyOptionRules({ ...o, chartType });
}

/** A post hoc choice is kept in the family of the current test. */
export function choosePostHoc(o: GraphOptions, postHoc: PostHocId): GraphOptions {
  if (isParametric(o.test)) {
    return (PARAMETRIC_POST_HOC as string[]).includes(postHoc) ? { ...o, parametricPostHoc: postHoc as ParametricPostHoc } : o;
  }
  return (RANK_POST_HOC as string[]).includes(postHoc) ? { ...o, rankPostHoc: postHoc as RankPostHoc } : o;
}

/** The inputs whose change makes the shown results stale. */
export function resultsKey(o: GraphOptions, compensationKey: string): string {
  return JSON.stringify([o.measure, o.compareBy, o.conditionGate, compensationKey]);
}

// ---- the requests and answers of the core ----

export interface PairRow {
  a: string | null;
  b: string | null;
  complete: boolean;
}

/** One bar of a frequency chart over files: the group, its gate's event count and the value. */
export interface FrequencyRow {
  label: string;
  events: number;
  value: number;
}

export interface GraphResults {
  summaries: ChartSummary[];
  /** Per group, the plotted values (none for a frequency chart over files). */
  values: (number[] | undefined)[];
  /** The id of each summary's group (a listed group, or a sample group in condition mode). */
  groupIds: string[];
  test: TestResult | null;
  comparisons: PairwiseComparison[];
  postHocMethod: string | null;
  postHocName: string | null;
  pairs: PairRow[] | null;
  frequencyRows: FrequencyRow[] | null;
  /** Condition mode: the files behind each value group. */
  fileCounts: number[] | null;
  /** The post hoc asked for, for the caption. */
  postHocChosen: PostHocId | null;
}

// ---- brackets ----

function groupKey(results: GraphResults, position: number): string {
  return results.groupIds[position] ?? `#${position}:${results.summaries[position]?.label ?? ""}`;
}

export function bracketKey(a: string, b: string): string {
  return JSON.stringify([a, b].sort());
}

/** Every bracket the results can draw: the single test of two groups, else one per comparison. */
export function allBrackets(results: GraphResults | null): ChartBracket[] {
  if (!results) return [];
  if (results.summaries.length === 2 && results.test) {
    const t = results.test;
    return [
      {
        key: bracketKey(groupKey(results, 0), groupKey(results, 1)),
        a: 0,
        b: 1,
        labelA: t.group_labels[0] ?? results.summaries[0].label,
        labelB: t.group_labels[1] ?? results.summaries[1].label,
        significance: t.significance,
        pFormatted: t.p_value_formatted,
        significant: t.significant,
        always: true,
      },
    ];
  }
  return results.comparisons.map((c) => {
    const a = Math.min(c.group_a_index, c.group_b_index);
    const b = Math.max(c.group_a_index, c.group_b_index);
    const swapped = c.group_a_index > c.group_b_index;
    return {
      key: bracketKey(groupKey(results, a), groupKey(results, b)),
      a,
      b,
      labelA: swapped ? c.group_b : c.group_a,
      labelB: swapped ? c.group_a : c.group_b,
      significance: c.significance,
      pFormatted: c.p_value_formatted,
      significant: c.significant,
      always: false,
    };
  });
}

const shownWhenSignificant = (b: ChartBracket) => b.significant || b.always;

/** The keys ticked in "chosen" mode: the analyst's, or those "significant" mode would show. */
export function tickedPairs(brackets: readonly ChartBracket[], chosen: readonly string[] | null): Set<string> {
  return new Set(chosen ?? brackets.filter(shownWhenSignificant).map((b) => b.key));
}

export function shownBrackets(brackets: readonly ChartBracket[], mode: BracketMode, chosen: readonly string[] | null): ChartBracket[] {
  if (mode === "all") return [...brackets];
  if (mode === "chosen") {
    const ticked = tickedPairs(brackets, chosen);
    return brackets.filter((b) => ticked.has(b.key));
  }
  return brackets.filter(shownWhenSignificant);
}

/** Ticking or unticking one pair, starting from the default choice. */
export function togglePair(brackets: readonly ChartBracket[], chosen: readonly string[] | null, key: string): string[] {
  const ticked = tickedPairs(brackets, chosen);
  if (ticked.has(key)) ticked.delete(key);
  else ticked.add(key);
  return brackets.map((b) => b.key).filter((k) => ticked.has(k));
}

// ---- names and numbers ----

const TEST_NAME_KEYS: Record<string, string> = {
  "Welch's t-test": "tTest",
  "Mann-Whitney U": "mannWhitney",
  "One-way ANOVA": "anova",
  "Kruskal-Wallis": "kruskalWallis",
  "Paired t-test": "pairedT",
  "Wilcoxon signed-rank": "wilcoxon",
};

export const TEST_KEYS: Record<TestId, string> = {
  "t-test": "tTest",
  "mann-whitney": "mannWhitney",
  anova: "anova",
  "kruskal-wallis": "kruskalWallis",
  "paired-t": "pairedT",
  wilcoxon: "wilcoxon",
};

/** The core's test name in the interface's words; an unknown name as it comes. */
export function testDisplayName(name: string, t: Translate): string {
  const key = TEST_NAME_KEYS[name];
  return key ? t(`analysis.graph.tests.${key}`) : name;
}

/** "(exact)" or the note of the normal approximation after the test's name, or nothing. */
export function testMethodNote(method: string | null | undefined, t: Translate): string {
  if (method === "exact") return t("analysis.graph.methods.exact");
  if (method === "normal_approximation") return t("analysis.graph.methods.normalApproximation");
  return "";
}

const METHOD_KEYS: Record<string, string> = {
  tukey_hsd: "tukeyHsd",
  tukey_kramer: "tukeyKramer",
  welch_bonferroni: "welchBonferroni",
  dunn_bonferroni: "dunnBonferroni",
  dunn_holm: "dunnHolm",
  mann_whitney_bonferroni: "mannWhitneyBonferroni",
  dunnett: "dunnett",
  holm_sidak: "holmSidak",
  fdr_bh: "fdrBh",
  dunn_control_bonferroni: "dunnControlBonferroni",
};

/** The core's post hoc method id in the interface's words; the control is the first comparison's group A. */
export function postHocDisplayName(method: string, comparisons: readonly PairwiseComparison[], t: Translate): string {
  const key = METHOD_KEYS[method];
  return key ? t(`analysis.graph.postHocMethods.${key}`, { control: comparisons[0]?.group_a ?? "" }) : method;
}

export const POST_HOC_KEYS: Record<PostHocId, string> = {
  tukey: "postHocMethods.tukeyHsd",
  dunnett: "postHocOptions.dunnett",
  "holm-sidak": "postHocMethods.holmSidak",
  "fdr-bh": "postHocMethods.fdrBh",
  "welch-bonferroni": "postHocMethods.welchBonferroni",
  "dunn-bonferroni": "postHocMethods.dunnBonferroni",
  "dunn-control": "postHocOptions.dunnControl",
  "dunn-holm": "postHocMethods.dunnHolm",
  "mann-whitney-bonferroni": "postHocMethods.mannWhitneyBonferroni",
};

export const POST_HOC_HELP_KEYS: Record<PostHocId, string> = {
  tukey: "tukey",
  dunnett: "dunnett",
  "holm-sidak": "holmSidak",
  "fdr-bh": "fdrBh",
  "welch-bonferroni": "welchBonferroni",
  "dunn-bonferroni": "dunnBonferroni",
  "dunn-control": "dunnControl",
  "dunn-holm": "dunnHolm",
  "mann-whitney-bonferroni": "mannWhitneyBonferroni",
};

export const LABEL_STYLE_KEYS: Record<LabelStyle, string> = { "stars-p": "starsP", stars: "stars", p: "p" };

/** Counts: "-" when missing, "1.2M", "3.4K", three decimals below 1 (but 0), else one decimal. */
export function compactValue(value: number | null | undefined): string {
  if (typeof value !== "number" || !Number.isFinite(value)) return "-";
  const abs = Math.abs(value);
  if (abs >= 1_000_000) return `${fixedText(pageNumber, value / 1_000_000, 1)}M`;
  if (abs >= 1_000) return `${fixedText(pageNumber, value / 1_000, 1)}K`;
  if (abs < 1 && value !== 0) return fixedText(pageNumber, value, 3);
  return fixedText(pageNumber, value, 1);
}

export const percentText = (value: number) => languagePercent(pageNumber, value, 1);

/** The number printed over each bar of a frequency chart. */
export function frequencyFormatter(measure: Measure): ((value: number) => string) | undefined {
  if (measure === "parameter") return undefined;
  return measure === "count" ? compactValue : percentText;
}

export function axisTitle(measure: Measure, parameterName: string, t: Translate): string {
  switch (measure) {
    case "percent_of_parent":
      return t("analysis.stat.percentOfParent");
    case "percent_of_total":
      return t("analysis.stat.percentOfTotal");
    case "count":
      return t("analysis.stat.eventCount");
    default:
      return parameterName;
  }
}

/** The methods caption: the test's name, with the post hoc when comparisons were made. */
export function methodsCaption(results: GraphResults, t: Translate): string {
  if (!results.test) return "";
  const test = testDisplayName(results.test.test_name, t);
  if (results.comparisons.length === 0) return test;
  const postHoc = results.postHocMethod ? postHocDisplayName(results.postHocMethod, results.comparisons, t) : "";
  return t("analysis.graph.methodsCaption", { test, postHoc });
}

export interface ChartInputs {
  options: GraphOptions;
  results: GraphResults;
  parameterName: string;
  t: Translate;
}

export function chartModelOf({ options, results, parameterName, t }: ChartInputs): ChartModel {
  return {
    summaries: results.summaries,
    values: results.values,
    chartType: options.chartType,
    centerType: options.center,
    errorBarType: options.errorBars,
    showPoints: options.showPoints,
    showN: options.showN,
    valueLabel: frequencyFormatter(options.measure),
    brackets: shownBrackets(allBrackets(results), options.bracketMode, options.chosenPairs),
    labelStyle: options.labelStyle,
    caption: methodsCaption(results, t),
    yLabel: axisTitle(options.measure, parameterName, t),
    title: options.title,
  };
}

/** Height of the chart's box on screen: room for its bracket levels, at least 280. */
export function screenChartHeight(model: ChartModel): number {
  const levels = model.brackets.length === 0 ? 0 : Math.max(...bracketLevels(model.brackets)) + 1;
  return requiredChartHeight(levels, 280, 160, (model.title ?? "").trim() !== "");
}

/** Size of an exported figure: the requested width, and a height with room for the brackets. */
export function exportChartSize(model: ChartModel, width?: number | null, height?: number | null): { width: number; height: number } {
  const levels = model.brackets.length === 0 ? 0 : Math.max(...bracketLevels(model.brackets)) + 1;
  const hasTitle = (model.title ?? "").trim() !== "";
  const w = width && width > 0 ? width : 600;
  const h = height && height > 0 ? Math.max(height, requiredChartHeight(levels, 0, 80, hasTitle)) : requiredChartHeight(levels, 400, 220, hasTitle);
  return { width: w, height: h };
}

/** The label of each bracket shown, as the figure report names them. */
export function bracketReport(model: ChartModel): { a: string; b: string; label: string }[] {
  return model.brackets.map((b) => ({ a: b.labelA, b: b.labelB, label: formatBracketLabel(b.significance, b.pFormatted, model.labelStyle) }));
}
