// The gating model's own English texts on the prediction card (its population names, the caveat on
// its calibration and the line on what it was trained on) in the interface language. A text the
// model writes that is not one of these is shown as it came.

import { compile } from "../bridge/coreErrors";

type Lookup = (key: string, params?: Record<string, unknown>) => string;

/** The model's population labels and their catalogue keys. */
export const POPULATION_KEYS: Readonly<Record<string, string>> = {
  Lymphocytes: "lymphocytes",
  "Live lymphocytes": "live",
  "CD4+ T cell": "cd4T",
  "CD8+ T cell": "cd8T",
  "B cell": "bCell",
  "NK cell": "nkCell",
  "NK T cell": "nkT",
  Monocyte: "monocyte",
};

/** The data the model's thresholds were fit on, as its bundle names them, and their catalogue keys. */
export const FIT_ON_KEYS: Readonly<Record<string, string>> = {
  "simulated Homo sapiens PBMC immunophenotyping panels (synthetic samples from the program's own simulator, no measured data)": "simulatedPbmc",
};

/** A population's name in the interface language; a name the model does not know is kept. */
export function populationLabel(label: string, t: Lookup): string {
  const key = POPULATION_KEYS[label];
  return key ? t(`aiPanels.card.populations.${key}`) : label;
}

function fitOnText(text: string, t: Lookup): string {
  const key = FIT_ON_KEYS[text];
  return key ? t(`aiPanels.card.fitOn.${key}`) : text;
}

/** The text of `key` with the values the English text of that key captures from `text`, or null when it does not match. */
function rewrite(key: string, text: string, t: Lookup, english: Lookup, params: (captured: Record<string, string>) => Record<string, string>): string | null {
  const { pattern, names } = compile({}, english(key));
  const match = pattern.exec(text);
  if (!match) return null;
  const captured = Object.fromEntries(names.map((name, i) => [name, match[i + 1]]));
  return t(key, params(captured));
}

/** The model's calibration caveat ("Fit on …") in the interface language. */
export function caveatText(text: string, t: Lookup, english: Lookup): string {
  return rewrite("aiPanels.card.caveat", text, t, english, (c) => ({ fitOn: fitOnText(c.fitOn, t) })) ?? text;
}

/** The model's provenance ("trained on …; thresholds fit on …") in the interface language. */
export function provenanceText(text: string, t: Lookup, english: Lookup): string {
  return rewrite("aiPanels.card.provenance", text, t, english, (c) => ({ ...c, fitOn: fitOnText(c.fitOn, t) })) ?? text;
}
