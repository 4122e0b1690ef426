// Before the gating model's gates are created on a file, the file is put in the compensation
// space the model fitted them in, when the analyst agrees.

import { messageBox } from "../bridge";
import type { FcsInfo } from "../files/fcsInfo";
import type { CompensationStore } from "./compensation.svelte";
import { gx4CompensationCheck } from "./status";

type Translate = (key: string, params?: Record<string, unknown>) => string;
type Ask = typeof messageBox;

/** True when the gates may be created: the file is, or was just switched to, the model's space. */
export async function confirmGx4Compensation(store: CompensationStore, path: string, info: FcsInfo, t: Translate, ask: Ask = messageBox): Promise<boolean> {
  let embedded = null;
  try {
    embedded = await store.loadEmbedded(path);
  } catch {
    embedded = null;
  }
  const check = gx4CompensationCheck(store.stateOf(path), embedded, info);
  if (check === "ok") return true;
  const acquisition = check === "use-acquisition";
  const accept = t(acquisition ? "compensation.gx4.useAcquisition" : "compensation.gx4.useRaw");
  const answer = await ask({
    title: t("compensation.gx4.title"),
    message: t(acquisition ? "compensation.gx4.needsAcquisition" : "compensation.gx4.needsRaw"),
    kind: "warning",
    buttons: [accept, t("common.cancel")],
  });
  if (answer !== accept) return false;
  if (acquisition) return store.useAcquisition(path);
  store.setAppliedFor(path, false);
  return true;
}
