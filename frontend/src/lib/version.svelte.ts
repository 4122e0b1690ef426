// The program's version as the shell reports it, and whether it is a pre-release.

import { invoke } from "./bridge";

export class VersionInfo {
  version = $state<string | null>(null);
  isPreview = $derived(this.version !== null && this.version.includes("-"));
  /** "beta.2" for 0.5.0-beta.2; empty for a release. */
  channelLabel = $derived(this.isPreview && this.version ? this.version.split("-").slice(1).join("-") : "");

  /** Asks the shell once; a failure leaves the version unknown. */
  async load(ask: () => Promise<unknown> = () => invoke("plugin:app|version")): Promise<void> {
    try {
      const answer = await ask();
      this.version = typeof answer === "string" ? answer : null;
    } catch {
      this.version = null;
    }
  }
}
