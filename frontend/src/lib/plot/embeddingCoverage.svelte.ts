// Which files' embeddings cover every event: the page learns it when an embedding finishes, and
// says "subsample" only of the others (or of a file whose embedding it did not see made).
import { SvelteSet } from "svelte/reactivity";
import type { EmbeddingAnswer } from "./embedding";

const whole = new SvelteSet<string>();

export function noteEmbedding(path: string, answer: EmbeddingAnswer): void {
  if (answer.notEmbedded === 0 && (answer.embedded ?? 0) > 0) whole.add(path);
  else whole.delete(path);
}

export function embeddingCoversEveryEvent(path: string | null | undefined): boolean {
  return !!path && whole.has(path);
}
