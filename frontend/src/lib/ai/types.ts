// The records the core's AI commands answer, as far as the page reads them; keys are the core's.

export type * from "../bridge/wire/ai";
