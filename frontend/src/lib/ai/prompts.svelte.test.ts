import { describe, expect, it } from "vitest";
import { ModelDownloadStore } from "./modelDownloads.svelte";
import { resolveSuggestionParent } from "./suggestions";
import { buildSystemPrompt, gatingModelResultMessage, roleText } from "./systemPrompt";

describe("the system prompt", () => {
  it("is the role text alone in English with nothing set, even with a blank research question", () => {
    expect(buildSystemPrompt("copilot", {}, "")).toBe(roleText("copilot"));
    expect(buildSystemPrompt("copilot", { researchQuestion: "   " }, "")).toBe(roleText("copilot"));
    expect(roleText("copilot").split("\n")[0]).toBe(
      "You are the Morvantix AI Copilot — an expert flow cytometry analysis assistant embedded in the Morvantix FCS desktop application.",
    );
  });

  it("puts the experiment context and the language instruction after the role, in both modes", () => {
    const prompt = buildSystemPrompt("tutor", { experimentType: "Apoptosis", species: "Mouse", researchQuestion: " Does X kill? " }, "Respond in German.");
    expect(prompt).toBe(
      `${roleText("tutor")}\n\n## Experiment Context (provided by user)\nExperiment type: Apoptosis\nSpecies: Mouse\nResearch question: Does X kill?\n\nRespond in German.`,
    );
  });

  it("stands for a gating-model result by its fixed opening, verdict and population names", () => {
    const text = gatingModelResultMessage({ verdict: "qualified", populations: [{ label: "", population: "cd4_t" }, { label: "B cells" }, { label: "" }] });
    expect(text).toBe(
      "The Morvantix gating model (GX-4) has run on this file, and its result is displayed above this message. It answered with qualifications. Populations it addressed: cd4_t, B cells. The figures, competence verdict and any proposed gates are already on screen for the analyst. Do NOT restate percentages, event counts or cut values — refer to what is shown. Help interpret it, or answer follow-up questions about it.",
    );
    expect(gatingModelResultMessage({ verdict: "abstain", populations: [] })).toContain(
      "It ABSTAINED — it will not stand behind gates for this file, and its figures are deliberately not shown. It named no populations.",
    );
  });
});

describe("the parent of a suggested gate", () => {
  const gates = [
    { id: "live", name: "Live" },
    { id: "x1", name: "Twice" },
    { id: "x2", name: "Twice" },
    { id: "made", name: "Lymphocytes" },
  ];
  const suggestions = [
    { name: "Lymphocytes", parent_gate_name: "Live" },
    { name: "Dup", parent_gate_name: null },
    { name: "Dup", parent_gate_name: "" },
    { name: "T cells", parent_gate_name: "Lymphocytes" },
    { name: "B cells", parent_gate_name: "Dup" },
    { name: "NK", parent_gate_name: "Twice" },
    { name: "Mono", parent_gate_name: "Nowhere" },
  ];
  it.each<[number, Map<number, string>, { parentId: string | null } | null]>([
    [1, new Map(), { parentId: null }],
    [0, new Map(), { parentId: "live" }],
    [3, new Map([[0, "made"]]), { parentId: "made" }],
    [3, new Map(), null],
    [3, new Map([[0, "removed"]]), null],
    [4, new Map([[1, "live"]]), null],
    [5, new Map(), null],
    [6, new Map(), null],
  ])("suggestion %i resolves", (index, created, expected) => {
    expect(resolveSuggestionParent(suggestions, index, created, gates)).toEqual(expected);
  });
});

describe("the model download", () => {
  const store = () => new ModelDownloadStore(() => "The download failed for an unknown reason.");

  it("follows the progress events and ends idle, raising its counter", async () => {
    const downloads = store();
    const seen: [number, number, boolean][] = [];
    const after: string[] = [];
    const outcome = await downloads.start(
      "m1",
      async (on) => {
        on({ type: "started", total_bytes: 0 });
        seen.push([downloads.downloaded, downloads.total, downloads.busy]);
        on({ type: "progress", downloaded_bytes: 5, total_bytes: 10 });
        seen.push([downloads.downloaded, downloads.total, downloads.verifying]);
        on({ type: "verifying" });
        seen.push([downloads.downloaded, downloads.total, downloads.verifying]);
        on({ type: "completed" });
      },
      async (id) => void after.push(id),
    );
    expect(outcome).toEqual({ kind: "completed" });
    expect(seen).toEqual([
      [0, 0, true],
      [5, 10, false],
      [5, 10, true],
    ]);
    expect([downloads.modelId, downloads.busy, downloads.verifying, downloads.finished, downloads.error, after]).toEqual([null, false, false, 1, null, ["m1"]]);
  });

  it("ends a cancelled run without an error and a failed one with its reason", async () => {
    const downloads = store();
    const errors = console.error;
    console.error = () => {};
    expect(await downloads.start("m1", async () => Promise.reject("Download cancelled"))).toEqual({ kind: "cancelled" });
    expect(downloads.error).toBeNull();
    await downloads.start("m2", async (on) => {
      on({ type: "error", message: "The download ended early (5 of 10 bytes). Try again." });
      throw "";
    });
    expect(downloads.error).toEqual({ modelId: "m2", message: "The download ended early (5 of 10 bytes). Try again." });
    await downloads.start("m3", async () => Promise.reject(" "));
    console.error = errors;
    expect(downloads.error).toEqual({ modelId: "m3", message: "The download failed for an unknown reason." });
    expect(downloads.finished).toBe(3);
  });

  it("ignores a second start while one runs", async () => {
    const downloads = store();
    let finish!: () => void;
    const first = downloads.start("m1", () => new Promise<void>((r) => (finish = r)));
    expect(await downloads.start("m2", async () => {})).toBeNull();
    expect(downloads.modelId).toBe("m1");
    finish();
    await first;
  });
});
