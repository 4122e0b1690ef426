import { untrack } from "svelte";
import type { LatestRequest } from "./requests";

/**
 * Makes a plot ask again for its data whenever its file's compensation changes (the request's key
 * does not hold the matrix). Call during component setup, before the effect that sends the request.
 */
export function askAgainOnCompensationChange(version: () => number, latest: LatestRequest): void {
  $effect(() => {
    void version();
    untrack(() => latest.clear());
  });
}
