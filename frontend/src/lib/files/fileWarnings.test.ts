import { expect, test } from "vitest";
import { LanguageStore } from "../i18n/language.svelte";
import { warningLine } from "./fileWarnings";

const { t } = new LanguageStore({ preferredLanguages: () => ["en"], priorInstall: false, durable: false, injectedState: null });

test.each([
  [
    {
      kind: "spillover_unreadable",
      message: "m",
      keyword: "$SPILLOVER",
      problem: { kind: "wrong_entry_count", n: 6, expected: 43, actual: 7 },
      used_instead: null,
    },
    "The spillover matrix in this file ($SPILLOVER) could not be read: it declares 6 channels, which needs 43 entries, but has 7. Compensation was not applied.",
  ],
  [
    { kind: "spillover_unreadable", message: "m", keyword: "SPILL", problem: { kind: "duplicate_channel", channel: "FL1-A" }, used_instead: "$SPILLOVER" },
    "The spillover matrix in this file (SPILL) could not be read: channel “FL1-A” is listed twice. $SPILLOVER is used instead.",
  ],
  [{ kind: "spillover_unreadable", message: "The core's own words", keyword: "SPILL", problem: { kind: "new_kind" } }, "The core's own words"],
  [
    { kind: "legacy_comp_unsupported", message: "m" },
    "This file stores its compensation only in the legacy $COMP keyword, which is not supported. Compensation was not applied.",
  ],
  [{ kind: "something_else" }, ""],
])("%j", (warning, line) => {
  expect(warningLine(warning, t)).toBe(line);
});
