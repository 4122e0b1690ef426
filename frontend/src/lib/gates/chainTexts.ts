// The gating model's own words in the proposed-steps list, in the interface language: the names
// of its scatter steps, its reasons for a step or population it could not propose, its marker
// states ("CD28 high") and its rule warnings. A text the page does not know is shown unchanged.

type Translate = (key: string, params?: Record<string, unknown>) => string;

const STEP_NAMES: Record<string, string> = {
  Scatter: "gating.proposed.model.scatter",
  Singlets: "gating.proposed.model.singlets",
};

/** The core's reason texts: a pattern and the catalogue key with the names of its parts. */
const REASONS: readonly { pattern: RegExp; key: string; parts: readonly string[] }[] = [
  { pattern: /^not measurable: too few cells survived to fit a cut on$/, key: "gating.proposed.model.tooFewCells", parts: [] },
  { pattern: /^not measurable: the (.+) step matched no cells$/, key: "gating.proposed.model.matchedNone", parts: ["step"] },
  { pattern: /^(.+) is not in this panel$/, key: "gating.proposed.model.notInPanel", parts: ["marker"] },
  { pattern: /^this file has none of the parameter pairs (.+) needs$/, key: "gating.proposed.model.noPairs", parts: ["name"] },
];

/** A step's label: a scatter step's name translated, a marker or population name as it is. */
export function stepLabel(label: string, t: Translate): string {
  const key = STEP_NAMES[label];
  return key ? t(key) : label;
}

/** A reason the model gave for a step it skipped or a population it could not chain. */
export function chainReason(text: string, t: Translate): string {
  for (const { pattern, key, parts } of REASONS) {
    const match = pattern.exec(text);
    if (!match) continue;
    const params: Record<string, string> = {};
    parts.forEach((part, i) => (params[part] = part === "step" ? stepLabel(match[i + 1], t) : match[i + 1]));
    return t(key, params);
  }
  return text;
}

/** A marker state, "{marker} {direction}", with the direction in the interface language. */
export function markerState(marker: string, direction: string, t: Translate): string {
  return t("gating.proposed.cut", {
    marker,
    direction: t(direction === "low" ? "gating.proposed.directionLow" : "gating.proposed.directionHigh"),
  });
}

/** A rule warning: "{gate} cells are not {marker} {direction}" in the interface language. */
export function ruleWarningText(text: string, t: Translate): string {
  const match = /^(.+) cells are not (\S+) (low|high)$/.exec(text);
  if (!match) return text;
  return t("gating.proposed.model.notState", { gate: match[1], state: markerState(match[2], match[3], t) });
}
