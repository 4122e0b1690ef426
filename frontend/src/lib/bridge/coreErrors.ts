// The core's fixed failure texts and the catalogue keys they translate to. Each rule gives the
// whole core text with its captured parts in braces; a capture spans any characters (line breaks
// included) unless it is listed as digits or as a word, and a "lazy" capture ends at the first
// ": " after it. Captures listed as translated are themselves core texts.

export interface CoreErrorRule {
  pattern: RegExp;
  key: string;
  params?: (match: RegExpExecArray) => Record<string, string>;
}

interface RuleText {
  key: string;
  texts: string[];
  digits?: string[];
  words?: string[];
  lazy?: string[];
  translated?: string[];
  list?: string[];
}

const RULES: RuleText[] = [
  { key: "errors.fcs.openFailed", texts: ["Failed to open FCS file: {reason}"], translated: ["reason"] },
  { key: "errors.fcs.io", texts: ["I/O error: {detail}"] },
  { key: "errors.fcs.parse", texts: ["FCS parsing error: {detail}"] },
  { key: "errors.fcs.unsupportedVersion", texts: ["Unsupported FCS version: {version}"] },
  { key: "errors.fcs.unsupportedDataType", texts: ["Unsupported data type: {type}"] },
  { key: "errors.fcs.missingKeyword", texts: ["Missing required keyword: {keyword}"] },
  { key: "errors.fcs.invalidKeyword", texts: ["Invalid keyword value for {keyword}: {value}"], lazy: ["keyword"] },
  { key: "errors.fcs.singularMatrix", texts: ["Matrix is singular and cannot be inverted"] },
  {
    key: "errors.fcs.dimensionMismatch",
    texts: ["Dimension mismatch: expected {expected}, got {actual}"],
    digits: ["expected", "actual"],
  },
  { key: "errors.file.couldNotRead", texts: ["Could not read {path}: {detail}"], lazy: ["path"] },
  { key: "errors.file.couldNotWrite", texts: ["Could not write {path}: {detail}"], lazy: ["path"] },
  { key: "errors.file.outputNotAbsolute", texts: ["Output path must be absolute: {path}"] },
  { key: "errors.file.parentMissing", texts: ["Parent directory does not exist: {path}"] },
  { key: "errors.file.createFailed", texts: ["Failed to create file: {detail}"] },
  { key: "errors.file.writeFailed", texts: ["Failed to write: {detail}"] },
  { key: "errors.file.writeCsvFailed", texts: ["Failed to write CSV: {detail}"] },
  { key: "errors.file.writePdfFailed", texts: ["Failed to write PDF: {detail}"] },
  { key: "errors.file.generatePdfFailed", texts: ["Failed to generate PDF: {detail}"] },
  {
    key: "errors.file.templateExtension",
    texts: ["Gate templates use the .{ext} extension: {path}"],
    words: ["ext"],
  },
  { key: "errors.file.templateTooLarge", texts: ["{path} is too large to be a gate template."] },
  { key: "errors.workspace.loadFailed", texts: ["Failed to load workspace: {detail}"] },
  { key: "errors.workspace.writeTempFailed", texts: ["Failed to write temporary workspace file: {detail}"] },
  { key: "errors.workspace.finalizeFailed", texts: ["Failed to finalize workspace save: {detail}"] },
  { key: "errors.compensation.readFailed", texts: ["Failed to read compensation file: {detail}"] },
  { key: "errors.compensation.empty", texts: ["Empty compensation file"] },
  { key: "errors.compensation.noChannels", texts: ["No channels found in compensation file header"] },
  {
    key: "errors.compensation.rowCount",
    texts: ["Expected {expected} data rows for {channels} channels, got {actual}"],
    digits: ["expected", "channels", "actual"],
  },
  {
    key: "errors.compensation.invalidNumber",
    texts: ["Invalid number '{value}' at row {row}, col {col}"],
    digits: ["row", "col"],
  },
  { key: "errors.compensation.writeFailed", texts: ["Failed to write compensation file: {detail}"] },
  { key: "errors.compensation.finalizeFailed", texts: ["Failed to finalize compensation save: {detail}"] },
  { key: "errors.compensation.channelMissing", texts: ["Channel '{channel}' not found in FCS file"] },
  {
    key: "errors.compensation.invalidSpillover",
    texts: ["Invalid spillover matrix: expected {expected} values for {channels} channels"],
    digits: ["expected", "channels"],
  },
  {
    key: "errors.compensation.matrixFailed",
    texts: ["Failed to create compensation matrix: {reason}"],
    translated: ["reason"],
  },
  { key: "errors.compensation.applyFailed", texts: ["Failed to apply compensation: {reason}"], translated: ["reason"] },
  { key: "errors.compensation.autoFailed", texts: ["Auto-compensation failed: {reason}"], translated: ["reason"] },
  { key: "errors.compensation.noSingleStain", texts: ["No single-stain controls provided"] },
  { key: "errors.compensation.noDetectors", texts: ["No detector channels specified"] },
  { key: "errors.compensation.noFmo", texts: ["No FMO controls provided"] },
  {
    key: "errors.compensation.fmoFailed",
    texts: ["FMO threshold calculation failed: {reason}"],
    translated: ["reason"],
  },
  { key: "errors.stats.computeFailed", texts: ["Failed to compute statistics: {reason}"], translated: ["reason"] },
  { key: "errors.stats.needTwoGroups", texts: ["Need at least 2 groups for comparison", "Need at least 2 groups"] },
  { key: "errors.stats.groupEmpty", texts: ["Group '{group}' has no events", "Group '{group}' has no values"] },
  { key: "errors.stats.tTestTwoGroups", texts: ["t-test requires exactly 2 groups"] },
  { key: "errors.stats.mannWhitneyTwoGroups", texts: ["Mann-Whitney U test requires exactly 2 groups"] },
  { key: "errors.stats.curveTooFewPoints", texts: ["Need at least 4 data points for curve fitting"] },
  { key: "errors.stats.curveLengthMismatch", texts: ["Concentrations and responses must have same length"] },
  { key: "errors.stats.pairedTwoGroups", texts: ["A paired test compares exactly 2 groups"] },
  {
    key: "errors.stats.pairedLengthMismatch",
    texts: ["A paired test needs the same number of values in both groups: '{first}' has {firstCount}, '{second}' has {secondCount}"],
    digits: ["firstCount", "secondCount"],
  },
  {
    key: "errors.stats.pairedTooFewPairs",
    texts: ["A paired test needs at least {needed} complete pairs; {complete} found"],
    digits: ["needed", "complete"],
  },
  {
    key: "errors.stats.pairedConstant",
    texts: ["Every pair differs by the same amount, so the paired t-test is undefined (the differences have no spread)"],
  },
  {
    key: "errors.stats.pairedAllZero",
    texts: ["Every pair has a difference of zero, so the Wilcoxon test has nothing to rank"],
  },
  {
    key: "errors.labels.notLoadedColour",
    texts: ["Label set '{set}' is not loaded, so these points cannot be coloured by it. Re-import the labels for this file."],
  },
  {
    key: "errors.labels.notLoadedEvaluate",
    texts: ["Label set '{set}' is not loaded, so the population it defines cannot be evaluated. Re-import the labels for this file."],
  },
  {
    key: "errors.labels.otherFile",
    texts: [
      "Label set '{set}' ({source}) was made for {file}, not this file. Labels are addressed by event index, so applying them here would count the wrong cells. Re-import the labels for this file.",
    ],
  },
  {
    key: "errors.labels.eventMismatch",
    texts: ["these labels describe {labels} events and this has {events} -- they were computed for a different file, so they cannot be counted here"],
    digits: ["labels", "events"],
  },
  {
    key: "errors.embedding.gateOnEmbedding",
    texts: [
      "Gating on {axes} is not available yet. They are computed from a subsample of this file, so a gate drawn there would report a percentage of the whole file and read far lower than what you see. Use the embedding to explore, and gate on measured parameters.",
      "Gating on {axes} is not available yet. It is computed from a subsample of this file, so a gate drawn there would report a percentage of the whole file and read far lower than what you see. Use the embedding to explore, and gate on measured parameters.",
    ],
    list: ["axes"],
  },
  {
    key: "errors.embedding.badParameter",
    texts: ["Parameter {index} cannot be embedded on: it is either out of range or itself a computed column. Embed on measured channels."],
    digits: ["index"],
  },
  { key: "errors.embedding.failed", texts: ["Embedding failed: {reason}"], translated: ["reason"] },
];

function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/** The pattern of a core text with its {placeholders} as captures (anchored at both ends). */
export function compile(rule: Pick<RuleText, "digits" | "words" | "lazy">, text: string): { pattern: RegExp; names: string[] } {
  const names: string[] = [];
  let source = "";
  let last = 0;
  for (const m of text.matchAll(/\{(\w+)\}/g)) {
    source += escapeRegExp(text.slice(last, m.index));
    const name = m[1];
    names.push(name);
    if (rule.digits?.includes(name)) source += "(\\d+)";
    else if (rule.words?.includes(name)) source += "(\\w+)";
    else if (rule.lazy?.includes(name)) source += "([\\s\\S]*?)";
    else source += "([\\s\\S]*)";
    last = (m.index ?? 0) + m[0].length;
  }
  source += escapeRegExp(text.slice(last));
  return { pattern: new RegExp(`^${source}$`), names };
}

export interface MessageCatalogue {
  language(): string;
  text(key: string, params: Record<string, string>): string;
  joinList(items: string[]): string;
}

/** English texts of the rule keys: each is the core text (its first form). */
export const englishErrorTexts: Record<string, string> = Object.fromEntries(RULES.map((r) => [r.key, r.texts[0]]));

export function buildCoreErrorRules(translate: (text: string) => string, catalogue: () => MessageCatalogue) {
  const rules: CoreErrorRule[] = [];
  for (const rule of RULES) {
    for (const text of rule.texts) {
      const { pattern, names } = compile(rule, text);
      rules.push({
        pattern,
        key: rule.key,
        params: (match) => {
          const params: Record<string, string> = {};
          names.forEach((name, i) => {
            const value = match[i + 1];
            if (rule.translated?.includes(name)) params[name] = translate(value);
            else if (rule.list?.includes(name)) params[name] = catalogue().joinList(splitList(value));
            else params[name] = value;
          });
          return params;
        },
      });
    }
  }
  return rules;
}

/** "A", "A and B", "A, B and C" (the core's English list) back into its items. */
export function splitList(text: string): string[] {
  const and = text.lastIndexOf(" and ");
  if (and < 0) return [text];
  return [...text.slice(0, and).split(", "), text.slice(and + 5)];
}
