// Generating the Graph Builder's results: the core's group summaries, values, test and post hoc
// comparisons for per-event parameter values; a gate's frequency per file; and a gate's frequency
// compared between sample groups of files. Failures become the dialog's message line.

import type { Invoke } from "../bridge/commands";
import type { ChartSummary } from "../charts/chartRenderer";
import { makeChannelRef, resolveChannel } from "../gates/channels";
import type { ChannelParameter, GateSpec } from "../gates/types";
import type { GateStatistics } from "../statistics/batch";
import {
  effectiveControl,
  isCondition,
  isFrequency,
  isPaired,
  minimumGroups,
  needsControl,
  postHocOf,
  upgradedTest,
  type GraphOptions,
  type GraphResults,
  type Measure,
  type PairRow,
  type SampleGroup,
} from "./graphBuilder";

type Translate = (key: string, params?: Record<string, unknown>) => string;

export interface GraphFile {
  path: string;
  name: string;
  parameters: readonly ChannelParameter[];
}

export interface GenerateDeps {
  invoke: Invoke;
  t: Translate;
  /** The open files, in the order of the Files panel. */
  files: readonly GraphFile[];
  /** The parameters of the active file, whose parameter the chart shows. */
  activeParameters: readonly ChannelParameter[];
  sampleGroups: readonly SampleGroup[];
  gateExists: (id: string) => boolean;
  /** The gate's own definition for this file; throws a message when it cannot be bound. */
  resolveGate: (id: string, path: string) => GateSpec;
  /** Its ancestors joined into one population, or null; throws a message. */
  ancestorChain: (id: string, path: string) => GateSpec | null;
  spillover: (path: string) => { spilloverChannels?: string[]; spilloverValues?: number[] };
}

export interface Generated {
  results: GraphResults | null;
  message: string | null;
}

type GateStatisticsAnswer = Pick<GateStatistics, "count" | "percent_of_total" | "parent_count" | "percent_of_parent">;

const messageOf = (failure: unknown) => (failure instanceof Error ? failure.message : typeof failure === "string" ? failure : String(failure));

const finiteOrNull = (v: number | null | undefined) => (typeof v === "number" && Number.isFinite(v) ? v : null);

/** The value a frequency chart draws for a gate on one file. */
export function frequencyValue(measure: Measure, stats: GateStatisticsAnswer): number | null {
  if (measure === "count") return finiteOrNull(stats.count);
  if (measure === "percent_of_total" || stats.parent_count === null || stats.parent_count === undefined) {
    return finiteOrNull(stats.percent_of_total);
  }
  return finiteOrNull(stats.percent_of_parent);
}

/** A summary of one value: every centre equal to it, no spread. */
export function singleValueSummary(label: string, value: number, count: number): ChartSummary {
  return {
    label,
    count,
    mean: value,
    median: value,
    std_dev: null,
    sem: null,
    min: value,
    max: value,
    q1: value,
    q3: value,
    whisker_low: value,
    whisker_high: value,
    outliers: [],
    ci95_half_width: null,
  };
}

/** The active file's parameter bound to another file by channel name and marker; throws a message. */
export function bindParameter(activeParameters: readonly ChannelParameter[], index: number, parameters: readonly ChannelParameter[], t: Translate): number {
  return resolveChannel(makeChannelRef(activeParameters, index), index, parameters, t);
}

function spilloverOf(deps: GenerateDeps, path: string) {
  const args = deps.spillover(path);
  return { spillover_channels: args.spilloverChannels ?? null, spillover_values: args.spilloverValues ?? null };
}

async function gateStatistics(deps: GenerateDeps, gateId: string, path: string): Promise<GateStatisticsAnswer> {
  return deps.invoke("get_gate_statistics", {
    path,
    gate: deps.resolveGate(gateId, path),
    parentGate: deps.ancestorChain(gateId, path),
    parameterIndices: null,
    ...deps.spillover(path),
  });
}

/** Results with nothing in them yet. */
export const emptyResults = (): GraphResults => ({
  summaries: [],
  values: [],
  groupIds: [],
  test: null,
  comparisons: [],
  postHocMethod: null,
  postHocName: null,
  pairs: null,
  frequencyRows: null,
  fileCounts: null,
  postHocChosen: null,
});

export async function generateGraph(o: GraphOptions, deps: GenerateDeps): Promise<Generated> {
  const { t } = deps;
  try {
    if (isCondition(o)) return await conditionMode(o, deps);
    if (o.groups.length < minimumGroups(o)) {
      return { results: null, message: t(isFrequency(o) ? "analysis.graph.errors.needOneGroup" : "analysis.graph.errors.needTwoGroups") };
    }
    return isFrequency(o) ? await frequencyByFiles(o, deps) : await parameterMode(o, deps);
  } catch (failure) {
    return { results: null, message: messageOf(failure) };
  }
}

async function frequencyByFiles(o: GraphOptions, deps: GenerateDeps): Promise<Generated> {
  const { t } = deps;
  const results = emptyResults();
  results.frequencyRows = [];
  const missing: string[] = [];
  for (const group of o.groups) {
    if (!group.gateId) continue;
    const file = deps.files[group.fileIndex];
    let value: number | null = null;
    let events = 0;
    if (file && deps.gateExists(group.gateId)) {
      try {
        const stats = await gateStatistics(deps, group.gateId, file.path);
        value = frequencyValue(o.measure, stats);
        events = stats.count;
      } catch (failure) {
        console.error("[graph] no value for", group.label, failure);
      }
    }
    if (value === null) {
      missing.push(group.label);
      continue;
    }
    results.summaries.push(singleValueSummary(group.label, value, events));
    results.values.push(undefined);
    results.groupIds.push(group.id);
    results.frequencyRows.push({ label: group.label, events, value });
  }
  const missingText = missing.length > 0 ? t("analysis.graph.errors.noValueFor", { labels: missing.join(", ") }) : null;
  if (results.summaries.length === 0) {
    return { results: null, message: missingText ?? t("analysis.graph.errors.needGateGroup") };
  }
  return { results, message: missingText };
}

async function parameterMode(o: GraphOptions, deps: GenerateDeps): Promise<Generated> {
  const { t } = deps;
  const specs = o.groups.map((group) => {
    try {
      const file = deps.files[group.fileIndex];
      if (!file) throw new Error(t("analysis.graph.errors.fileIndexMissing", { index: group.fileIndex }));
      let gate: GateSpec | null = null;
      let parent: GateSpec | null = null;
      if (group.gateId) {
        if (!deps.gateExists(group.gateId)) throw new Error(t("analysis.graph.errors.gateNotFound"));
        gate = deps.resolveGate(group.gateId, file.path);
        parent = deps.ancestorChain(group.gateId, file.path);
      }
      return {
        label: group.label,
        file_path: file.path,
        gate,
        parent_gate: parent,
        param_index: bindParameter(deps.activeParameters, o.parameterIndex, file.parameters, t),
        ...spilloverOf(deps, file.path),
      };
    } catch (failure) {
      throw new Error(`${group.label}: ${messageOf(failure)}`);
    }
  });
  const [summaries, values] = await Promise.all([
    deps.invoke("get_group_summary", { groups: specs }),
    deps.invoke("get_group_values", { groups: specs, maxPoints: 500 }),
  ]);
  const results = emptyResults();
  results.summaries = summaries;
  results.values = values.map((v) => (v.values ?? []).filter((x): x is number => typeof x === "number"));
  results.groupIds = o.groups.map((g) => g.id);
  const testType = upgradedTest(o.test, specs.length);
  try {
    results.test = await deps.invoke("run_statistical_test", { testType, groups: specs });
    if (specs.length > 2) {
      const postHoc = postHocOf(o);
      const control = effectiveControl(o, deps.sampleGroups);
      const position = control
        ? Math.max(
            0,
            o.groups.findIndex((g) => g.id === control.id),
          )
        : 0;
      const pairwise = await deps.invoke("run_pairwise_tests", { testType, groups: specs, postHoc, control: position });
      results.comparisons = pairwise.comparisons ?? [];
      results.postHocMethod = pairwise.method ?? null;
      results.postHocName = pairwise.method_name ?? null;
      results.postHocChosen = postHoc;
    }
  } catch (failure) {
    results.comparisons = [];
    return { results, message: t("analysis.graph.errors.testFailed", { reason: messageOf(failure) }) };
  }
  return { results, message: null };
}

async function conditionMode(o: GraphOptions, deps: GenerateDeps): Promise<Generated> {
  const { t } = deps;
  const groups = deps.sampleGroups.filter((g) => g.filePaths.length > 0);
  if (groups.length < 2) return { results: null, message: t("analysis.graph.errors.needSampleGroups") };
  if (!o.conditionGate) return { results: null, message: t("analysis.graph.errors.selectConditionGate") };
  const gateId = o.conditionGate;
  if (!deps.gateExists(gateId)) return { results: null, message: t("analysis.graph.errors.gateNotFound") };

  const missing: string[] = [];
  const perGroup: { group: SampleGroup; files: string[]; values: (number | null)[] }[] = [];
  for (const group of groups) {
    const entry = { group, files: [] as string[], values: [] as (number | null)[] };
    for (const path of group.filePaths) {
      const file = deps.files.find((f) => f.path === path);
      if (!file) continue;
      entry.files.push(file.name);
      let value: number | null = null;
      try {
        value = frequencyValue(o.measure, await gateStatistics(deps, gateId, file.path));
      } catch (failure) {
        console.error("[graph] no value for", file.name, failure);
      }
      if (value === null) missing.push(file.name);
      entry.values.push(value);
    }
    perGroup.push(entry);
  }

  const valued = perGroup.map((g) => ({ ...g, present: g.values.filter((v): v is number => v !== null) })).filter((g) => g.present.length > 0);
  const messages: string[] = [];
  const results = emptyResults();
  if (valued.length > 0) {
    results.summaries = await deps.invoke("get_value_group_summary", {
      groups: valued.map((g) => ({ label: g.group.name, values: g.present })),
    });
  }
  results.values = valued.map((g) => g.present);
  results.groupIds = valued.map((g) => g.group.id);
  results.fileCounts = valued.map((g) => g.present.length);

  const paired = isPaired(o.test);
  if (valued.length < 2) {
    messages.push(t("analysis.graph.errors.needTwoGroupsWithData"));
  } else {
    const testType = valued.length === 2 || paired ? o.test : upgradedTest(o.test, valued.length);
    try {
      if (paired) {
        if (perGroup.length === 2) results.pairs = pairRows(perGroup[0], perGroup[1]);
        results.test = await deps.invoke("run_paired_test", {
          testType,
          groups: perGroup.map((g) => ({ label: g.group.name, values: g.values })),
        });
      } else {
        results.test = await deps.invoke("run_test_on_value_groups", {
          testType,
          groups: valued.map((g) => ({ label: g.group.name, values: g.present })),
        });
        if (valued.length > 2) {
          const postHoc = postHocOf(o);
          let position = 0;
          let blocked = false;
          if (needsControl(postHoc)) {
            const control = effectiveControl(o, deps.sampleGroups);
            position = control ? valued.findIndex((g) => g.group.id === control.id) : 0;
            if (position < 0) {
              blocked = true;
              messages.push(t("analysis.graph.errors.controlNoValues", { group: control?.name ?? "" }));
            }
          }
          if (!blocked) {
            const pairwise = await deps.invoke("run_pairwise_on_value_groups", {
              testType,
              groups: valued.map((g) => ({ label: g.group.name, values: g.present })),
              postHoc,
              control: position,
            });
            results.comparisons = pairwise.comparisons ?? [];
            results.postHocMethod = pairwise.method ?? null;
            results.postHocName = pairwise.method_name ?? null;
            results.postHocChosen = postHoc;
          }
        }
      }
    } catch (failure) {
      results.test = null;
      results.comparisons = [];
      messages.push(t("analysis.graph.errors.testFailed", { reason: messageOf(failure) }));
    }
  }
  if (missing.length > 0) messages.push(t("analysis.graph.errors.noValueFor", { labels: missing.join(", ") }));
  return { results: results.summaries.length > 0 ? results : null, message: messages.length > 0 ? messages.join(" ") : null };
}

/** Row i pairs the i-th file of each group; a side without a value leaves the pair out. */
function pairRows(a: { files: string[]; values: (number | null)[] }, b: { files: string[]; values: (number | null)[] }): PairRow[] {
  const rows: PairRow[] = [];
  for (let i = 0; i < Math.max(a.files.length, b.files.length); i++) {
    rows.push({
      a: a.files[i] ?? null,
      b: b.files[i] ?? null,
      complete: a.values[i] !== null && a.values[i] !== undefined && b.values[i] !== null && b.values[i] !== undefined,
    });
  }
  return rows;
}
