// The workspace changes a Copilot turn proposes (the `actions` of its answer): the core's record
// (app/ai/tooling/assistant_action), one tagged kind each, with its fields typed by
// ASSISTANT_ACTION_FIELDS. A create_gate action's definition comes as the core sends it, with its
// keys as they came; the proposed gate's record is read from it (readProposedGate).

import { ASSISTANT_ACTION_FIELDS } from "./assistantActionFields";

type FieldValues = {
  /** An object: the proposed gate as the tool call and the core described it. */
  definition: Record<string, unknown>;
  /** A parameter index, a whole number from 0. */
  index: number;
  text: string;
  flag: boolean;
  /** Left out to ask for the other state (records of earlier versions wrote null). */
  flag_or_absent: boolean | null;
};

type Fields = typeof ASSISTANT_ACTION_FIELDS;
export type AssistantActionType = keyof Fields;

type Simplify<T> = { [K in keyof T]: T[K] };
type Value<F, K extends keyof F> = F[K] extends keyof FieldValues ? FieldValues[F[K]] : never;
type Sometimes<F> = { [K in keyof F]: F[K] extends "flag_or_absent" ? K : never }[keyof F];
type Always<F> = Exclude<keyof F, Sometimes<F>>;
type ActionOf<T extends AssistantActionType> = Simplify<
  { type: T } & { [K in Always<Fields[T]>]: Value<Fields[T], K> } & { [K in Sometimes<Fields[T]>]?: Value<Fields[T], K> }
>;

/** One proposed change: a kind the core's record gains becomes a case every switch over `type` must name. */
export type AssistantAction = { [T in AssistantActionType]: ActionOf<T> }[AssistantActionType];

export type ActionOfType<T extends AssistantActionType> = Extract<AssistantAction, { type: T }>;

/**
 * The last arm of a switch over the kinds of action, which names every kind before it: `action` is
 * then `never`, so a kind the core's record gains and the switch does not handle fails to compile
 * here. An action of no known kind at run time gets `fallback`.
 */
export function otherActionKind<T>(action: never, fallback: T): T {
  void action;
  return fallback;
}
