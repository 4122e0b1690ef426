// The page's one proposed-steps store, wired to the gate store, the main plot and the core.

import { invoke } from "../bridge";
import { confirmGx4Compensation } from "../compensation/gx4";
import { plotViews } from "./plotServices.svelte";
import { compensation, gates, openFiles, t } from "./services.svelte";
import { ProposedStepsStore } from "../gates/proposedSteps.svelte";

/** The gating model's threshold-chain steps waiting for the analyst. */
export const proposedSteps = new ProposedStepsStore({
  gates,
  requestAxes: (xParamIndex, yParamIndex) => {
    plotViews.requestedParams = { xParamIndex, yParamIndex };
  },
  confirmCompensation: async (path) => {
    const info = openFiles.files.find((f) => f.path === path)?.info;
    return info ? confirmGx4Compensation(compensation, path, info, t) : true;
  },
  refit: (filePath, overrides) => invoke("ai_refit_chain", { filePath, overrides }),
  t,
});
gates.gateAddedHook = (id) => proposedSteps.claimDrawnGate(id);
