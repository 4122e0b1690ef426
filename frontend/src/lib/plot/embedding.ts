// The embedding's answers as the page reads them, and the stage names of its progress.

export type { EmbeddingAnswer, EmbeddingProgress } from "../bridge/wire/plot";

type Translate = (key: string, params?: Record<string, unknown>) => string;

const STAGES: Record<string, string> = {
  "Finding nearest neighbours": "analysis.embedding.stages.neighbors",
  "Building the neighbour graph": "analysis.embedding.stages.graph",
  "Laying out the embedding": "analysis.embedding.stages.layout",
};

/** The core's stage in the interface language; "Starting" before the first; another text as it is. */
export function embeddingStageText(stage: string | null, t: Translate): string {
  if (!stage) return t("analysis.embedding.starting");
  return STAGES[stage] ? t(STAGES[stage]) : stage;
}
