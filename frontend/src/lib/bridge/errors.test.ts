import { afterEach, describe, expect, it } from "vitest";
import { errorMessage, errorText, setMessageCatalogue, translateCoreMessage, type MessageCatalogue } from "./index";
import { englishErrorTexts } from "./coreErrors";

const german: Record<string, string> = {
  "errors.compensation.applyFailed": "Kompensation fehlgeschlagen: {reason}",
  "errors.fcs.singularMatrix": "Die Matrix ist singulär",
  "errors.file.couldNotRead": "{path} nicht lesbar ({detail})",
  "errors.stats.needTwoGroups": "Mindestens 2 Gruppen",
  "errors.stats.groupEmpty": "Gruppe {group} hat keine Ereignisse",
  "errors.embedding.gateOnEmbedding": "Kein Gating auf {axes}",
  "errors.fcs.dimensionMismatch": "erwartet {expected}, erhalten {actual}",
};
const germanCatalogue: MessageCatalogue = {
  language: () => "de",
  text: (key, params) => (german[key] ?? englishErrorTexts[key]).replace(/\{(\w+)\}/g, (_, n: string) => params[n]),
  joinList: (items) => items.join(" und "),
};
const english = { ...germanCatalogue, language: () => "en" };

afterEach(() => setMessageCatalogue(english));

describe("errorText", () => {
  it("takes the one text of any failure", () => {
    expect(errorText(new Error("boom"))).toBe("boom");
    expect(errorText("Command x not found")).toBe("Command x not found");
    expect(errorText({ message: "inner" })).toBe("inner");
    expect(errorText({ message: 5 })).toBe("[object Object]");
    expect(errorText(42)).toBe("42");
  });
});

describe("core error translation", () => {
  it("leaves core texts unchanged in English", () => {
    setMessageCatalogue(english);
    const text = "Failed to apply compensation: Matrix is singular and cannot be inverted";
    expect(errorMessage(text)).toBe(text);
  });

  it("translates nested core texts", () => {
    setMessageCatalogue(germanCatalogue);
    expect(errorMessage("Failed to apply compensation: Matrix is singular and cannot be inverted")).toBe(
      "Kompensation fehlgeschlagen: Die Matrix ist singulär",
    );
  });

  it("splits a path at its first colon and blank", () => {
    setMessageCatalogue(germanCatalogue);
    expect(translateCoreMessage("Could not read /a: b/c.fcs: No such file (os error 2)")).toBe("/a nicht lesbar (b/c.fcs: No such file (os error 2))");
  });

  it("knows both forms of a text and digits-only captures", () => {
    setMessageCatalogue(germanCatalogue);
    expect(translateCoreMessage("Need at least 2 groups for comparison")).toBe("Mindestens 2 Gruppen");
    expect(translateCoreMessage("Need at least 2 groups")).toBe("Mindestens 2 Gruppen");
    expect(translateCoreMessage("Group 'A' has no values")).toBe("Gruppe A hat keine Ereignisse");
    expect(translateCoreMessage("Dimension mismatch: expected 3, got 4")).toBe("erwartet 3, erhalten 4");
    expect(translateCoreMessage("Dimension mismatch: expected three, got 4")).toBe("Dimension mismatch: expected three, got 4");
  });

  it("re-joins the axes of the embedding rule in the interface language", () => {
    setMessageCatalogue(germanCatalogue);
    const core =
      "Gating on UMAP1 and UMAP2 is not available yet. They are computed from a subsample of this file, so a gate drawn there would report a percentage of the whole file and read far lower than what you see. Use the embedding to explore, and gate on measured parameters.";
    expect(translateCoreMessage(core)).toBe("Kein Gating auf UMAP1 und UMAP2");
  });

  it("returns a text no rule knows unchanged", () => {
    setMessageCatalogue(germanCatalogue);
    expect(errorMessage("Claude API error (401): invalid key")).toBe("Claude API error (401): invalid key");
  });
});
