import { describe, expect, test } from "vitest";
import type { FcsInfo } from "../files/fcsInfo";
import type { GateCount } from "../gates/types";
import {
  batchListing,
  batchMessage,
  compensationState,
  MIXED_COMPENSATION,
  REPORT_PROMPT,
  reportFileName,
  reportMessage,
  withLanguage,
} from "./analysisPanels";

const info = (events: number, ...names: string[]) =>
  ({ total_events: events, parameters: names.map((short_name, index) => ({ index, short_name, long_name: null })) }) as unknown as FcsInfo;
const matrix = (...channels: string[]) => ({ channels, values: [], size: channels.length, is_valid: true });
const count = (c: number, percent: number, percentOfParent: number | null): GateCount =>
  ({ count: c, total: 100, percent, parentCount: null, percentOfParent }) as GateCount;

describe("the AI analysis panels", () => {
  test.each([
    [undefined, "off"],
    [{ isApplied: false, matrix: matrix("FITC-A") }, "off"],
    [{ isApplied: true, matrix: null }, "off"],
    [{ isApplied: true, matrix: matrix("fitc-a", "PE-A") }, "on"],
    [{ isApplied: true, matrix: matrix("FITC-A", "APC-A") }, "mismatch"],
  ] as const)("compensation %j reads %s", (state, expected) => {
    expect(compensationState(state as never, info(10, "FITC-A", "PE-A"))).toBe(expected);
  });

  test("the batch listing: each file's line, its gate results, and the warning when compensation states differ", () => {
    const files = [
      { path: "/a.fcs", name: "a.fcs", info: info(12345, "FSC-A", "FITC-A") },
      { path: "/b.fcs", name: "b.fcs", info: info(500, "FSC-A", "FITC-A") },
    ];
    const results: Record<string, GateCount> = { "g1|/a.fcs": count(40, 40, null), "g2|/a.fcs": count(10, 10, 25) };
    const sources = {
      compensation: (path: string) => (path === "/a.fcs" ? { isApplied: true, matrix: matrix("FITC-A") } : undefined),
      gates: [
        { id: "g1", name: "Lymphocytes" },
        { id: "g2", name: "T cells" },
      ],
      result: (id: string, path: string) => results[`${id}|${path}`],
      formatCount: (n: number) => new Intl.NumberFormat("en").format(n),
    };
    expect(batchListing(files, sources)).toBe(
      [
        "- a.fcs (12,345 events, 2 params; compensation: ON (counts and MFIs are compensated))",
        "  Gate results:",
        '    Gate "Lymphocytes": 40 events, 40.0% of parent',
        '    Gate "T cells": 10 events, 25.0% of parent',
        "- b.fcs (500 events, 2 params; compensation: OFF (counts and MFIs are RAW, uncompensated))",
        "",
        MIXED_COMPENSATION,
      ].join("\n"),
    );
    const same = batchListing(files, { ...sources, compensation: () => undefined });
    expect(same).not.toContain("IMPORTANT");
    expect(batchMessage(2, "LIST")).toMatch(/^Analyze this batch of 2 FCS files.*\n\nBatch files:\nLIST\n\nUse the available tools/);
  });

  test("report messages, file names and the language instruction", () => {
    expect(reportMessage("summary", "   ")).toBe(
      "Generate a brief summary (3-5 paragraphs):\n## Quick Summary\nSummarize the key findings: what was measured, main populations identified, notable results, and any quality concerns. Keep it concise — this is for a quick overview.",
    );
    expect(reportMessage("qc", " T cells ").endsWith("Suggest improvements if issues are found.\n\nAdditional focus: T cells")).toBe(true);
    expect(reportMessage("references", "")).toContain("statistical approaches.\n## Protocol Recommendations\n");
    expect(reportMessage("references", "")).toContain("to this experiment type.\n\nFor each reference");
    expect(reportFileName("Sample 1.FCS")).toBe("Sample 1_report.md");
    expect(reportFileName("plate.fcs.bak")).toBe("plate.fcs.bak_report.md");
    expect(reportFileName(null)).toBe("report_report.md");
    expect(withLanguage(REPORT_PROMPT, "")).toBe(REPORT_PROMPT);
    expect(withLanguage("P", "Respond in German.")).toBe("P\n\nRespond in German.");
  });
});
