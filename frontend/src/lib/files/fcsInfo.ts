// What the core answers about an opened FCS file (the fields the page reads).

export type { FcsInfo, FcsParameter, FileWarning, SpilloverMatrix, SpilloverProblem } from "../bridge/wire/files";
