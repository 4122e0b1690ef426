// The experiment context the analyst can give the Copilot: the choices of each list (the value
// stored is the English word, shown by its catalogue key), and the one-line summary of what is set.

import type { ExperimentContext } from "../ai/systemPrompt";

type Translate = (key: string) => string;

export type ContextChoices = readonly (readonly [word: string, key: string])[];

export const EXPERIMENT_TYPES: ContextChoices = [
  ["Immunophenotyping", "immunophenotyping"],
  ["Cell Cycle", "cellCycle"],
  ["Apoptosis", "apoptosis"],
  ["Proliferation", "proliferation"],
  ["Intracellular Cytokine Staining", "ics"],
  ["Receptor Occupancy", "receptorOccupancy"],
  ["Rare Event Detection", "rareEvent"],
  ["Other", "other"],
];
export const SAMPLE_TYPES: ContextChoices = [
  ["PBMC", "pbmc"],
  ["Whole Blood", "wholeBlood"],
  ["Bone Marrow", "boneMarrow"],
  ["Spleen", "spleen"],
  ["Lymph Node", "lymphNode"],
  ["Tumor", "tumor"],
  ["Cell Line", "cellLine"],
  ["Other", "other"],
];
export const SPECIES: ContextChoices = [
  ["Human", "human"],
  ["Mouse", "mouse"],
  ["Rat", "rat"],
  ["Non-human Primate", "nhp"],
  ["Other", "other"],
];

/** The lists of the context form: the field each sets, its label and the catalogue group of its choices. */
export const CONTEXT_LISTS = [
  { field: "experimentType", label: "copilot.context.experimentType", group: "experimentTypes", options: EXPERIMENT_TYPES },
  { field: "sampleType", label: "copilot.context.sampleType", group: "sampleTypes", options: SAMPLE_TYPES },
  { field: "species", label: "copilot.context.species", group: "speciesOptions", options: SPECIES },
] as const;

/** A stored choice in the interface language; a word not in the list as it is. */
export function choiceLabel(group: string, options: ContextChoices, value: string | undefined, t: Translate): string {
  const key = options.find(([word]) => word === value)?.[1];
  return key ? t(`copilot.context.${group}.${key}`) : (value ?? "");
}

/** "Species | Sample type | Experiment type", of the ones set. */
export function contextSummary(context: ExperimentContext, t: Translate): string {
  return [
    choiceLabel("speciesOptions", SPECIES, context.species, t),
    choiceLabel("sampleTypes", SAMPLE_TYPES, context.sampleType, t),
    choiceLabel("experimentTypes", EXPERIMENT_TYPES, context.experimentType, t),
  ]
    .filter((s) => s !== "")
    .join(" | ");
}

export function contextIsSet(context: ExperimentContext): boolean {
  return Object.values(context).some((v) => v !== undefined && v !== null && v !== "");
}
