import { describe, expect, test } from "vitest";
import { buildArchive, fenced, Redactor, type ExportInput } from "./archive";
import type { CopilotMessage } from "./conversation.svelte";

const A = "/home/ana/study 7/A.fcs";
const B = "/home/ana/study 7/B.fcs";

function input(messages: CopilotMessage[], extra: Partial<ExportInput> = {}): ExportInput {
  return {
    now: new Date("2026-03-04T05:06:07.089Z"),
    conversationId: "conv-1",
    mode: "copilot",
    uiLanguage: "en",
    version: null,
    providerType: "claude",
    assistant: { provider: "Anthropic Claude", model: "claude-x" },
    experimentContext: { species: "Human" },
    knownPaths: [A, B],
    replaceNames: true,
    experimentalFigureText: "Figures from a local model are experimental.",
    messages,
    steps: (m) =>
      (m.pendingActions ?? []).map((action, i) => ({
        action,
        description: `step ${i + 1}`,
        state: [{ status: "skipped" as const }, { status: "error" as const, error: "Not created: no parent." }, undefined][i],
        superseded: i === 2,
        destructive: false,
      })),
    ...extra,
  };
}

const conversation: CopilotMessage[] = [
  { id: "u1", role: "user", content: `Gate ${A} and compare with B.fcs\nthanks`, timestamp: Date.parse("2026-03-04T05:00:00Z") },
  {
    id: "r1",
    role: "assistant",
    content: "Done with A.fcs; key sk-ant-abcdefghijklmnop kept? Bearer abcdefghijklmnopqrstuvwxyz0123",
    modelContent: "Done with A.fcs; key sk-ant-abcdefghijklmnop kept? Bearer abcdefghijklmnopqrstuvwxyz0123",
    timestamp: Date.parse("2026-03-04T05:00:02.500Z"),
    requestStartedAt: Date.parse("2026-03-04T05:00:00Z"),
    usage: { input_tokens: 1200, output_tokens: 30 },
    assistant: { provider: "Anthropic Claude", model: "claude-x" },
    toolExecutions: [
      { tool_name: "list_parameters", arguments: { path: A }, result: "````\n/home/ana/study 7/ has FSC-A", is_error: false, status: "ran", duration_ms: 4 },
      { tool_name: "build_figure", arguments: {}, result: "failed", is_error: true, status: "failed", duration_ms: 2 },
    ],
    pendingActions: [
      { type: "create_gate", definition: { name: "Lymphocytes" } },
      { type: "create_gate", definition: { name: "CD3+" } },
      { type: "create_gate", definition: { name: "CD3+" } },
    ],
    figures: [`<svg><title>${B}</title></svg>`],
  },
];

describe("the conversation archive", () => {
  test("entries, record and transcript with names replaced identically everywhere", () => {
    const { entries, record } = buildArchive(input(conversation));
    expect(entries.map((e) => e.name)).toEqual(["conversation.json", "transcript.md", "figures/figure-1.svg"]);
    const all = entries.map((e) => e.contents).join("\n");
    for (const secret of ["A.fcs", "B.fcs", "ana", "study 7", "sk-ant-", "abcdefghijklmnopqrstuvwxyz0123"]) expect(all).not.toContain(secret);
    expect(entries[2].contents).toBe("<svg><title><folder>/file-2.fcs</title></svg>");
    const json = JSON.parse(entries[0].contents);
    expect(entries[0].contents.endsWith("}\n")).toBe(true);
    expect(json).toEqual(record);
    expect(json.messages[0].text).toBe("Gate <folder>/file-1.fcs and compare with file-2.fcs\nthanks");
    expect(json.messages[1].text).toBe("Done with file-1.fcs; key <redacted-key> kept? Bearer <redacted-key>");
    expect(json.messages[1].text_from_backend).toBeNull();
    expect(json).toMatchObject({
      schema: "morvantix.copilot-conversation/1",
      app: { name: "Morvantix FCS", version: "unknown" },
      exported_at: "2026-03-04T05:06:07.089Z",
      privacy: { file_names_and_paths: "replaced", file_placeholders: 2 },
      experiment_context: { experimentType: null, sampleType: null, species: "Human", researchQuestion: null },
      totals: { messages: 2, tool_calls: 2, input_tokens: 1200, output_tokens: 30 },
      figures: { included: 1 },
    });
    expect(json.messages[1].request).toEqual({ sent_at: "2026-03-04T05:00:00.000Z", duration_ms: 2500 });
    expect(json.messages[1].proposals.map((p: { status: string; error: string | null; superseded: boolean }) => [p.status, p.error, p.superseded])).toEqual([
      ["rejected", null, false],
      ["failed", "Not created: no parent.", false],
      ["pending", null, true],
    ]);
    expect(json.messages[1].figures).toEqual(["figures/figure-1.svg"]);
    const md = entries[1].contents;
    expect(md).toContain("### 1. You\n\n_2026-03-04 05:00:00 UTC_\n\n> Gate <folder>/file-1.fcs and compare with file-2.fcs\n> thanks");
    expect(md).toContain("_2026-03-04 05:00:02 UTC · 2.5 s · 1,200 in / 30 out tokens · Anthropic Claude claude-x_");
    // A result holding four backticks is fenced with five.
    expect(md).toContain("Result:\n\n`````\n````\n<folder>/ has FSC-A\n`````");
    expect(md).toContain("3. step 3 — **pending** (superseded)\n");
    expect(md).toContain("2. step 2 — **failed**\n   - Error: Not created: no parent.");
    expect(md.endsWith("\n") && !md.endsWith("\n\n")).toBe(true);
    expect(md.split("\n").every((l) => l === l.trimEnd())).toBe(true);
  });

  test("with names kept, credentials still go; a lone gating-model result has no request", () => {
    const gx4: CopilotMessage = {
      id: "g",
      role: "assistant",
      content: "The Morvantix gating model (GX-4) has run on this file.",
      timestamp: 0,
      gx4Prediction: { verdict: "qualified", n_cells: 10, populations: [{ population: "t_cells", label: "" }], chain_proposals: [{}, {}] },
    };
    const key = "AKIAABCDEFGHIJKLMNOP";
    const { record, entries } = buildArchive(
      input([{ ...gx4, content: `${gx4.content} api_key="zzzzzzzzzz" ${key} ${A}` }], { replaceNames: false, mode: "tutor" }),
    );
    const m = (record.messages as Record<string, unknown>[])[0];
    expect(m).toMatchObject({ kind: "gx4_result", request: null, tool_calls: [], proposals: [] });
    expect(m.text).toBe(`The Morvantix gating model (GX-4) has run on this file. api_key="<redacted-key>" <redacted-key> ${A}`);
    expect(m.gx4).toMatchObject({ verdict: "qualified", chain_proposals: 2, populations: [{ population: "t_cells", label: "" }] });
    expect(record).toMatchObject({ privacy: { file_names_and_paths: "kept", file_placeholders: 0 }, experiment_context: null });
    expect((record.figures as { note: string }).note).toBe("No figures were built in this conversation.");
    expect(entries).toHaveLength(2);
    expect(entries[1].contents).toContain("### 1. Morvantix gating model (GX-4)");
  });

  test.each([
    [
      "a figure tool that failed",
      conversation.slice(1).map((m) => ({ ...m, figures: [] })),
      "The figures built in this conversation were not available to export; the build_figure calls record how each was made.",
    ],
  ])("figures note for %s", (_name, messages, note) => {
    expect(buildArchive(input(messages)).record.figures as { note: string; included: number }).toEqual({ included: 0, note });
  });

  test.each([
    ["C:\\Users\\ana\\run 3\\tube_07.fcs is open", "<folder>/file-3.fcs is open"],
    ["see '/data/exp/plate.csv', then", "see '<folder>/file-3.csv', then"],
    ["other file Sample-12.fcs here", "other file file-3.fcs here"],
    ["stem A mentioned, stem study-B too", "stem A mentioned, stem study-B too"],
    ["file-1.fcs stays", "file-1.fcs stays"],
  ])("redacts %s", (text, expected) => {
    const redactor = new Redactor(true, [A, B]);
    expect(redactor.text(text)).toBe(expected);
  });

  test("fences grow past the longest backtick run", () => {
    expect(fenced("a\n\n")).toBe("```\na\n```");
    expect(fenced("x ```` y", "json")).toBe("`````json\nx ```` y\n`````");
  });
});
